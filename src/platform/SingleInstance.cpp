// Single-instance lock over flock on a per-user lock file.
#include "platform/SingleInstance.h"

#include "platform/UserFolders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

SingleInstance::SingleInstance(const char* name) : name_(name ? name : "instance")
{
    for (char& c : name_)
        if (c == '/')
            c = '_';
}

SingleInstance::~SingleInstance()
{
    if (fd_ >= 0)
        ::close(fd_);
}

SingleInstance::Outcome SingleInstance::Lock()
{
    if (fd_ >= 0)
        return Outcome::Acquired;
    problem_.clear();
    std::string folder;
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    if (run && *run == '/') {
        folder = run;
        if (folder.back() != '/')
            folder.push_back('/');
    } else {
        folder = GetUserCacheFolder();
        if (!EnsureWorkFolder(folder, &problem_))
            return Outcome::Failed;
    }
    path_ = folder + name_ + ".lock";
    int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        problem_ = "the lock file " + path_ + " cannot be opened: " + std::strerror(errno);
        return Outcome::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return Outcome::HeldElsewhere;
        problem_ = "the lock file " + path_ + " cannot be locked: " + std::strerror(err);
        return Outcome::Failed;
    }
    fd_ = fd;
    return Outcome::Acquired;
}
