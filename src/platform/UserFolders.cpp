// Install and per-user folders.
#include "platform/UserFolders.h"

#include "platform/FileSystem.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Where a standard install keeps the data and the libraries, from its bin/ folder (the build
// defines them from its install directories).
#ifndef KESTROVA_DATA_FROM_BIN
#define KESTROVA_DATA_FROM_BIN "../share/kestrova"
#endif
#ifndef KESTROVA_DRIVERS_FROM_BIN
#define KESTROVA_DRIVERS_FROM_BIN "../lib/kestrova"
#endif

namespace
{
std::string WithSep(std::string s)
{
    if (s.empty() || s.back() != kPathSep)
        s.push_back(kPathSep);
    return s;
}

std::string WithoutSep(std::string s)
{
    while (s.size() > 1 && s.back() == kPathSep)
        s.pop_back();
    return s;
}

// Empty when no home folder is known, so that no per-user path is made up.
std::string XdgOr(const char* var, const char* fallbackBelowHome)
{
    const char* v = std::getenv(var);
    if (v && *v == '/')
        return WithSep(v);
    const std::string home = GetHomeFolder();
    if (home.empty())
        return std::string();
    return WithSep(home + "/" + fallbackBelowHome);
}

bool Fail(std::string* problem, const std::string& text)
{
    if (problem)
        *problem = text;
    return false;
}

// Makes every missing folder of the path (mode 0700); the last one is checked by the caller.
bool MakeMissing(const std::string& path, std::string* problem)
{
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != kPathSep)
            continue;
        const std::string part = path.substr(0, i);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return Fail(problem, "the folder " + part + " cannot be made: " + std::strerror(errno));
    }
    return true;
}

// Opens `name` below dirFd (AT_FDCWD: a path) as a work folder: a real folder of this user's,
// never reached through a link; group and others lose their access. `shown` names it in the
// reason. The descriptor, or -1.
int OpenOwnFolderAt(int dirFd, const std::string& name, const std::string& shown,
                    std::string* problem)
{
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        struct stat st {
        };
        const bool there = ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (there && S_ISLNK(st.st_mode))
            Fail(problem, "the work folder " + shown + " is a symbolic link");
        else if (err == ENOTDIR || (there && !S_ISDIR(st.st_mode)))
            Fail(problem, "the work folder " + shown + " is not a folder");
        else
            Fail(problem, "the work folder " + shown + " cannot be opened: " + std::strerror(err));
        return -1;
    }
    struct stat st {
    };
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) {
        Fail(problem, "the work folder " + shown + " cannot be read: " + std::strerror(errno));
    } else if (st.st_uid != ::geteuid()) {
        ok = Fail(problem, "the work folder " + shown + " belongs to another user");
    } else if ((st.st_mode & 077) != 0 && ::fchmod(fd, st.st_mode & 0700) != 0) {
        ok = Fail(problem,
                  "the work folder " + shown + " cannot be made private: " + std::strerror(errno));
    }
    if (!ok) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The work folder at an absolute path, made first when `make` is set.
int OpenOne(const std::string& path, bool make, std::string* problem)
{
    if (make && !MakeMissing(path, problem))
        return -1;
    return OpenOwnFolderAt(AT_FDCWD, path, path, problem);
}
// The folder of the running program itself (symbolic links resolved), with a trailing
// separator; empty when the system does not say.
std::string ProgramFolder()
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return std::string();
    buf[n] = 0;
    const std::string exe(buf);
    const size_t slash = exe.rfind(kPathSep);
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

bool IsFolder(const std::string& path)
{
    struct stat st {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// `relative` below `folder`, with "." and ".." worked out, ending in a separator.
std::string Below(const std::string& folder, const char* relative)
{
    return WithSep(std::filesystem::path(folder + relative).lexically_normal().string());
}

struct InstallLayout {
    std::string install; // the data: Config, MANUAL, registry, Examples
    std::string drivers; // our stand-in libraries; empty: none may be loaded
};

// Where the install folder and the drivers are. The build lays out one folder that holds the
// program beside its "Config"; an install puts the program in bin/, its data and libraries in
// share/kestrova/ and lib/kestrova/ of the same prefix, found from the program's own place so
// that a moved prefix still works. The place is never taken from the working folder.
InstallLayout FindInstallLayout()
{
    // Not honoured by a program that runs with more rights than its caller.
    const char* env = ::secure_getenv("KESTROVA_INSTALL_DIR");
    if (env && *env) {
        const std::string folder = WithSep(env);
        return {folder, folder + "drivers/"};
    }
    const std::string program = ProgramFolder();
    if (program.empty())
        return {WithSep("."), std::string()};
    if (!IsFolder(program + "Config")) {
        const std::string data = Below(program, KESTROVA_DATA_FROM_BIN);
        if (IsFolder(data))
            return {data, Below(program, KESTROVA_DRIVERS_FROM_BIN)};
    }
    return {program, program + "drivers/"};
}
} // namespace

std::string GetInstallFolder()
{
    return FindInstallLayout().install;
}

std::string GetDriversFolder()
{
    return FindInstallLayout().drivers;
}

std::string GetConfigFolder()
{
    return GetInstallFolder() + "Config/";
}

std::string GetHomeFolder()
{
    const char* h = std::getenv("HOME");
    if (h && *h == '/')
        return WithoutSep(h);
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry {
    };
    struct passwd* found = nullptr;
    while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (found && found->pw_dir && found->pw_dir[0] == '/')
        return WithoutSep(found->pw_dir);
    return std::string();
}

std::string GetUserCacheFolder()
{
    const std::string base = XdgOr("XDG_CACHE_HOME", ".cache");
    return base.empty() ? base : base + "kestrova/";
}
std::string GetTempsFolder()
{
    const std::string root = GetUserCacheFolder();
    return root.empty() ? root : root + "Temps/";
}
std::string GetThumbnailTempsFolder()
{
    const std::string root = GetUserCacheFolder();
    return root.empty() ? root : root + "ThumbnailTemps/";
}
std::string GetSharedLayoutFolder()
{
    const std::string base = XdgOr("XDG_DATA_HOME", ".local/share");
    return base.empty() ? base : base + "VARNO/KVT/";
}

int OpenWorkFolder(const std::string& folder, std::string* problem, bool make)
{
    if (folder.empty()) {
        Fail(problem, "no home folder is known (HOME is not set and the password database has "
                      "no entry for this user)");
        return -1;
    }
    const std::string path = WithoutSep(folder);
    const std::string cacheRoot = GetUserCacheFolder();
    const std::string root = WithoutSep(cacheRoot);
    if (cacheRoot.empty() || path == root || path.compare(0, cacheRoot.size(), cacheRoot) != 0)
        return OpenOne(path, make, problem);
    // Below the cache root every step is taken from the folder before it, so no link swapped
    // in on the way between the checks and the use leads elsewhere.
    int fd = OpenOne(root, make, problem);
    std::string shown = root;
    size_t at = cacheRoot.size();
    while (fd >= 0 && at < path.size()) {
        size_t next = path.find(kPathSep, at);
        if (next == std::string::npos)
            next = path.size();
        const std::string name = path.substr(at, next - at);
        at = next + 1;
        if (name.empty())
            continue;
        shown += kPathSep + name;
        if (make && ::mkdirat(fd, name.c_str(), 0700) != 0 && errno != EEXIST) {
            Fail(problem, "the folder " + shown + " cannot be made: " + std::strerror(errno));
            ::close(fd);
            return -1;
        }
        const int below = OpenOwnFolderAt(fd, name, shown, problem);
        ::close(fd);
        fd = below;
    }
    return fd;
}

bool EnsureWorkFolder(const std::string& folder, std::string* problem)
{
    // The run-time folders stay open once checked: everything in them goes through the
    // descriptor.
    if (!folder.empty() && FsIsRunFolder(folder))
        return FsHoldRunFolder(folder, problem);
    const int fd = OpenWorkFolder(folder, problem, true);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool EnsureWorkFolderIfOwn(const std::string& folder, std::string* problem)
{
    return FsHoldRunFolder(folder, problem);
}

bool EnsureUserFolders(std::string* problem)
{
    const std::string root = GetUserCacheFolder();
    return EnsureWorkFolder(root, problem) && EnsureWorkFolder(GetTempsFolder(), problem) &&
           EnsureWorkFolder(GetThumbnailTempsFolder(), problem);
}
