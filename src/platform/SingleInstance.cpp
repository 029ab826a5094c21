// Single-instance lock over flock on a per-user lock file in a folder only this user can write.
#include "platform/SingleInstance.h"

#include "platform/UserFolders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
        // The session's runtime folder is the system's to make: it is used only as it stands,
        // and the lock goes into a folder of our own below it.
        folder = run;
        struct stat st {
        };
        const int err =
            ::stat(folder.c_str(), &st) != 0 ? errno : (S_ISDIR(st.st_mode) ? 0 : ENOTDIR);
        if (err != 0) {
            problem_ = "the runtime folder " + folder +
                       " for the lock file cannot be used: " + std::strerror(err);
            return Outcome::Failed;
        }
        if (folder.back() != '/')
            folder.push_back('/');
        folder += "kestrova/";
    } else {
        folder = GetUserCacheFolder();
    }
    if (!EnsureWorkFolder(folder, &problem_)) {
        problem_ = "the lock file's folder cannot be used: " + problem_;
        return Outcome::Failed;
    }
    path_ = folder + name_ + ".lock";
    // Opened below the folder just checked, and never through a link planted at its name: the
    // lock file is only ever one of our own.
    // Without its trailing separator, or the open would follow a link named by the folder.
    std::string opened = folder;
    while (opened.size() > 1 && opened.back() == '/')
        opened.pop_back();
    const int dir = ::open(opened.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int fd =
        dir < 0 ? -1
                : ::openat(dir, (name_ + ".lock").c_str(),
                           O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0600);
    const int openError = errno;
    if (dir >= 0)
        ::close(dir);
    if (fd < 0) {
        problem_ = "the lock file " + path_ + " cannot be opened: " +
                   (openError == ELOOP ? std::string("it is a symbolic link")
                                       : std::string(std::strerror(openError)));
        return Outcome::Failed;
    }
    struct stat st {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        problem_ = "the lock file " + path_ + " is not a file of this user's";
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
