// Single-instance lock over flock on a per-user lock file.
#include "platform/SingleInstance.h"

#include "platform/UserFolders.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

SingleInstance::SingleInstance(const char* name)
{
    std::string folder;
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    if (run && *run == '/') {
        folder = run;
        if (folder.back() != '/')
            folder.push_back('/');
    } else {
        EnsureUserFolders();
        folder = GetUserCacheFolder();
    }
    std::string n = name ? name : "instance";
    for (char& c : n)
        if (c == '/')
            c = '_';
    path_ = folder + n + ".lock";
}

SingleInstance::~SingleInstance()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool SingleInstance::Acquire()
{
    if (fd_ >= 0)
        return true;
    int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}
