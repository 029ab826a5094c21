// A private CUPS scheduler for the printing tests: its own port and folders, a raw queue whose
// backend captures each job into a folder, and the system's IPP backend for network queues. The
// server address is chosen before it runs, so a test can look for it while it is still down.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace privatecups
{

namespace fs = std::filesystem;

inline int FreePort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

inline bool Run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Waits, within a bound, for a condition that another process makes true.
template <typename Pred> bool WaitFor(Pred pred, int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return pred();
}

class PrivateCups
{
  public:
    ~PrivateCups() { Stop(); }
    bool Start(std::string* why) { return Prepare(why) && Launch(why); }
    // Writes the configuration and points CUPS_SERVER at the server's port; nothing runs yet.
    bool Prepare(std::string* why)
    {
        if (!Run("command -v cupsd") || !Run("command -v lpadmin") || !Run("id lp")) {
            *why = "cupsd, lpadmin or the lp user is missing";
            return false;
        }
        root_ = fs::temp_directory_path() / ("kestrova_cups_" + std::to_string(getpid()));
        fs::remove_all(root_);
        for (const char* d : {"spool", "cache", "state", "log", "out", "bin/backend", "ppd"})
            fs::create_directories(root_ / d);
        port_ = FreePort();
        std::ofstream(root_ / "cupsd.conf")
            << "Listen 127.0.0.1:" << port_ << "\nBrowsing No\nDefaultAuthType None\n"
            << "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
            << "<Location /admin>\nOrder allow,deny\nAllow all\n</Location>\n";
        const std::string r = root_.string();
        std::ofstream(root_ / "cups-files.conf")
            << "ServerRoot " << r << "\nRequestRoot " << r << "/spool\nCacheDir " << r
            << "/cache\nStateDir " << r << "/state\nTempDir " << r << "/spool\nErrorLog " << r
            << "/log/error_log\nAccessLog " << r << "/log/access_log\nPageLog " << r
            << "/log/page_log\nUser lp\nGroup lp\nDataDir /usr/share/cups\nServerBin " << r
            << "/bin\n";
        for (const auto& e : fs::directory_iterator("/usr/lib/cups")) {
            if (e.path().filename() != "backend")
                fs::create_symlink(e.path(), root_ / "bin" / e.path().filename());
        }
        // The backend keeps each job's file and, beside it, the copies the job asked for.
        const fs::path backend = root_ / "bin/backend/capture";
        std::ofstream(backend)
            << "#!/bin/sh\nif [ $# -eq 0 ]; then echo 'direct capture \"Unknown\" \"Capture\"'; "
               "exit 0; fi\nout=\"${DEVICE_URI#capture:}\"\nif [ -n \"$6\" ]; then cp \"$6\" "
               "\"$out/job-$1.part\"; else cat > \"$out/job-$1.part\"; fi\n"
               "echo \"$4\" > \"$out/copies-$1\"\nmv \"$out/job-$1.part\" \"$out/job-$1\"\nexit "
               "0\n";
        fs::permissions(backend, fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
        // Queues on network printers (the printer emulator) go through the system's IPP
        // backend.
        std::error_code linked;
        fs::create_symlink("/usr/lib/cups/backend/ipp", root_ / "bin/backend/ipp", linked);
        Run("chown -R lp:lp " + r);
        Run("chmod 755 " + r);
        // The scheduler runs only backends that belong to root.
        Run("chown -R root:root " + r + "/bin");
        server_ = "127.0.0.1:" + std::to_string(port_);
        setenv("CUPS_SERVER", server_.c_str(), 1);
        return true;
    }
    // Starts the scheduler prepared by Prepare and makes the capture queue.
    bool Launch(std::string* why)
    {
        const std::string r = root_.string();
        pid_ = fork();
        if (pid_ == 0) {
            execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", (r + "/cupsd.conf").c_str(), "-s",
                  (r + "/cups-files.conf").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (!WaitFor([&] { return Run("lpstat -r"); }, 20)) {
            *why = "the private cupsd did not answer";
            return false;
        }
        // A scheduler that answers may still refuse new queues for a moment on a busy machine.
        if (!WaitFor(
                [&] {
                    return Run("lpadmin -p KestrovaCapture -E -v capture:" + r + "/out -m raw");
                },
                20)) {
            *why = "the capture queue could not be made";
            return false;
        }
        return true;
    }
    void Stop()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        unsetenv("CUPS_SERVER");
        if (!root_.empty()) {
            std::error_code ec;
            fs::remove_all(root_, ec);
        }
    }
    fs::path Out() const { return root_ / "out"; }
    fs::path Root() const { return root_; }

  private:
    fs::path root_;
    int port_ = 0;
    pid_t pid_ = -1;
    std::string server_;
};

} // namespace privatecups
