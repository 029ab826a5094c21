// Install and per-user folders.
#include "platform/UserFolders.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string WithSep(std::string s)
{
    if (s.empty() || s.back() != kPathSep)
        s.push_back(kPathSep);
    return s;
}

std::string Home()
{
    const char* h = std::getenv("HOME");
    return (h && *h) ? h : "/tmp";
}

std::string XdgOr(const char* var, const char* fallbackBelowHome)
{
    const char* v = std::getenv(var);
    if (v && *v == '/')
        return WithSep(v);
    return WithSep(Home() + "/" + fallbackBelowHome);
}

bool MakeDirs(const std::string& path, mode_t mode)
{
    std::string cur;
    for (size_t i = 0; i < path.size(); ++i) {
        cur.push_back(path[i]);
        if (path[i] == kPathSep || i + 1 == path.size()) {
            if (cur.size() <= 1)
                continue;
            if (::mkdir(cur.c_str(), mode) != 0 && errno != EEXIST)
                return false;
        }
    }
    struct stat st {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
} // namespace

std::string GetInstallFolder()
{
    const char* env = std::getenv("KESTROVA_INSTALL_DIR");
    if (env && *env)
        return WithSep(env);
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return WithSep(".");
    buf[n] = 0;
    std::string exe(buf);
    return exe.substr(0, exe.rfind(kPathSep) + 1);
}

std::string GetConfigFolder()
{
    return GetInstallFolder() + "Config/";
}
std::string GetUserCacheFolder()
{
    return XdgOr("XDG_CACHE_HOME", ".cache") + "kestrova/";
}
std::string GetTempsFolder()
{
    return GetUserCacheFolder() + "Temps/";
}
std::string GetThumbnailTempsFolder()
{
    return GetUserCacheFolder() + "ThumbnailTemps/";
}
std::string GetSharedLayoutFolder()
{
    return XdgOr("XDG_DATA_HOME", ".local/share") + "VARNO/KVT/";
}

bool EnsureUserFolders()
{
    return MakeDirs(GetUserCacheFolder(), 0700) && MakeDirs(GetTempsFolder(), 0700) &&
           MakeDirs(GetThumbnailTempsFolder(), 0700);
}
