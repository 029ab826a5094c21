// A driverless photo printer for the printing tests: ippeveprinter on a port of its own with
// our attribute file of a photo printer (borderless 4x6 and 5x7, A4 with margins, three media
// types, three qualities), keeping every job's document in its spool folder and, beside it,
// the job's IPP attributes; and a queue on the private scheduler made for it the driverless
// way (lpadmin -m everywhere). ippeveprinter insists on a D-Bus system bus for its DNS-SD
// client even with advertising off, so it gets a private bus of its own.
#pragma once

#include <cups/cups.h>
#include <cups/raster.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "PrivateCups.h"

namespace privatecups
{

// One job the emulator received: its document and its job attributes by name, as the
// emulator hands them to its print command ("media-col", "print-quality", "copies", ...).
struct EmulatorJob {
    fs::path document;
    std::map<std::string, std::string> attributes;
    std::string Attribute(const std::string& name) const
    {
        const auto it = attributes.find(name);
        return it == attributes.end() ? std::string() : it->second;
    }
};

// One page of a raster document (the emulator's job files are raster, made by the
// scheduler's filters): its size in points, its resolution and its pixels, RGB top-down.
struct RasterPage {
    unsigned pageWidth = 0; // points
    unsigned pageHeight = 0;
    unsigned resolutionX = 0;
    unsigned resolutionY = 0;
    unsigned width = 0;
    unsigned height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* Pixel(unsigned x, unsigned y) const
    {
        return rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
    }
};

inline std::vector<RasterPage> ReadRasterPages(const fs::path& file)
{
    std::vector<RasterPage> pages;
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return pages;
    cups_raster_t* r = cupsRasterOpen(fd, CUPS_RASTER_READ);
    cups_page_header2_t h;
    while (r != nullptr && cupsRasterReadHeader2(r, &h) != 0) {
        RasterPage p;
        p.pageWidth = h.PageSize[0];
        p.pageHeight = h.PageSize[1];
        p.resolutionX = h.HWResolution[0];
        p.resolutionY = h.HWResolution[1];
        p.width = h.cupsWidth;
        p.height = h.cupsHeight;
        std::vector<uint8_t> line(h.cupsBytesPerLine);
        const bool rgb = h.cupsBitsPerPixel == 24;
        p.rgb.resize(static_cast<size_t>(p.width) * p.height * 3);
        for (unsigned y = 0; y < p.height; ++y) {
            if (cupsRasterReadPixels(r, line.data(), h.cupsBytesPerLine) != h.cupsBytesPerLine)
                break;
            for (unsigned x = 0; x < p.width; ++x)
                for (int c = 0; c < 3; ++c)
                    p.rgb[(static_cast<size_t>(y) * p.width + x) * 3 + c] =
                        rgb ? line[x * 3 + c] : line[x];
        }
        pages.push_back(std::move(p));
    }
    if (r != nullptr)
        cupsRasterClose(r);
    close(fd);
    return pages;
}

class PhotoPrinterEmulator
{
  public:
    static constexpr const char* kQueue = "KestrovaPhoto";

    ~PhotoPrinterEmulator() { Stop(); }

    // Starts the emulator and makes its queue on the running private scheduler. False with the
    // reason when this machine cannot run it.
    bool Start(const PrivateCups& cups, std::string* why)
    {
        if (!Run("command -v ippeveprinter") || !Run("command -v dbus-daemon")) {
            *why = "ippeveprinter (cups-ipp-utils) or dbus-daemon is missing";
            return false;
        }
        root_ = cups.Root() / "emulator";
        fs::create_directories(root_ / "spool");
        // The print command keeps the job's attributes beside its document.
        const fs::path command = root_ / "keep-attributes";
        std::ofstream(command) << "#!/bin/sh\nenv | grep '^IPP_' | sort > \"$1.attrs.part\" && "
                                  "mv \"$1.attrs.part\" \"$1.attrs\"\n";
        fs::permissions(command, fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
        const std::string bus = (root_ / "bus").string();
        bus_ = Spawn({"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + bus}, {},
                     root_ / "bus.log");
        if (!WaitFor([&] { return fs::exists(bus); }, 20)) {
            *why = "the emulator's private D-Bus did not start";
            return false;
        }
        port_ = FreePort();
        const fs::path log = root_ / "emulator.log";
        printer_ = Spawn({"ippeveprinter", "-p", std::to_string(port_), "-n", "localhost", "-d",
                          (root_ / "spool").string(), "-k", "-r", "off", "-a",
                          std::string(KESTROVA_FIXTURES) + "/printers/photo-printer.conf", "-c",
                          command.string(), "Kestrova Test PhotoJet"},
                         {"DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + bus}, log);
        const bool up = WaitFor(
            [&] {
                int status = 0;
                if (waitpid(printer_, &status, WNOHANG) == printer_) {
                    printer_ = -1;
                    return true;
                }
                return Listening(port_);
            },
            20);
        if (!up || printer_ < 0) {
            std::ifstream in(log);
            std::stringstream said;
            said << in.rdbuf();
            *why = "ippeveprinter did not start here (" + said.str() + ")";
            return false;
        }
        const std::string uri = "ipp://localhost:" + std::to_string(port_) + "/ipp/print";
        if (!WaitFor(
                [&] {
                    return Run(std::string("lpadmin -p ") + kQueue + " -E -v " + uri +
                               " -m everywhere");
                },
                30)) {
            *why = "the driverless queue could not be made on the emulator";
            return false;
        }
        // The scheduler describes a new queue a moment after making it.
        if (!WaitFor([] { return Described(); }, 30)) {
            *why = "the scheduler does not describe the driverless queue";
            return false;
        }
        return true;
    }

    void Stop()
    {
        for (pid_t* pid : {&printer_, &bus_}) {
            if (*pid > 0) {
                kill(*pid, SIGTERM);
                int status = 0;
                waitpid(*pid, &status, 0);
                *pid = -1;
            }
        }
    }

    fs::path Spool() const { return root_ / "spool"; }

    // The jobs whose attributes are written, in the order of their ids.
    std::vector<EmulatorJob> Jobs() const
    {
        std::vector<std::pair<int, EmulatorJob>> found;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(Spool(), ec)) {
            const std::string name = e.path().filename().string();
            if (e.path().extension() != ".attrs")
                continue;
            EmulatorJob job;
            job.document = e.path().parent_path() / e.path().stem();
            std::ifstream in(e.path());
            std::string line;
            while (std::getline(in, line)) {
                const size_t eq = line.find('=');
                if (eq == std::string::npos || line.rfind("IPP_", 0) != 0)
                    continue;
                std::string key = line.substr(4, eq - 4);
                std::transform(key.begin(), key.end(), key.begin(), [](char c) {
                    return c == '_' ? '-' : static_cast<char>(std::tolower(c));
                });
                job.attributes[key] = line.substr(eq + 1);
            }
            found.emplace_back(std::atoi(name.c_str()), std::move(job));
        }
        std::sort(found.begin(), found.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<EmulatorJob> jobs;
        for (auto& f : found)
            jobs.push_back(std::move(f.second));
        return jobs;
    }

    // Waits, within a bound, until `count` jobs have arrived; the jobs there are then.
    std::vector<EmulatorJob> WaitForJobs(size_t count, int seconds) const
    {
        WaitFor([&] { return Jobs().size() >= count; }, seconds);
        return Jobs();
    }

  private:
    // True once the scheduler lists the queue's media types, the last thing it learns.
    static bool Described()
    {
        cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, kQueue, nullptr);
        if (dest == nullptr)
            return false;
        cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
        ipp_attribute_t* types =
            info != nullptr ? cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, "media-type")
                            : nullptr;
        const bool described = types != nullptr && ippGetCount(types) >= 3;
        if (info != nullptr)
            cupsFreeDestInfo(info);
        cupsFreeDests(1, dest);
        return described;
    }

    static bool Listening(int port)
    {
        const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
        close(s);
        return ok;
    }

    static pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
                       const fs::path& log)
    {
        const pid_t pid = fork();
        if (pid == 0) {
            // A test that dies leaves no printer or bus running behind it.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            for (const std::string& e : env)
                putenv(const_cast<char*>(e.c_str()));
            const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out >= 0) {
                dup2(out, 1);
                dup2(out, 2);
            }
            std::vector<char*> argv;
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        return pid;
    }

    fs::path root_;
    int port_ = 0;
    pid_t bus_ = -1;
    pid_t printer_ = -1;
};

} // namespace privatecups
