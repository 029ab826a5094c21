// File layer over POSIX descriptors. flock stands in for the sharing modes of the callers;
// attribute words, FILETIME values and drive kinds are synthesised from status, the mount
// table and the removable volumes.
#include "platform/FileSystem.h"

#include "platform/FailureDetail.h"
#include "platform/Volumes.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace
{
FsError Classify(int err, const char* path)
{
    switch (err) {
    case 0:
        return FsError::None;
    case ENOENT: {
        // Missing file, or missing folder on the way: look at the parent.
        std::string p = path;
        size_t slash = p.find_last_of('/');
        if (slash == std::string::npos)
            return FsError::NotFound;
        std::string parent = slash == 0 ? "/" : p.substr(0, slash);
        struct stat st {
        };
        if (::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return FsError::NotFound;
        return FsError::FolderMissing;
    }
    case ENOTDIR:
        return FsError::FolderMissing;
    case ENOMEDIUM:
    case ENXIO:
    case ENODEV:
        return FsError::NotReady;
    case EEXIST:
        return FsError::Exists;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:
    case ENAMETOOLONG:
    case EROFS:
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EOVERFLOW:
    case EINVAL:
        return FsError::Permanent;
    default:
        // EWOULDBLOCK from a sharing lock, EBUSY, EIO on a slow card, ETXTBSY ...
        return FsError::Busy;
    }
}

int OpenFlags(int access, FsCreate create)
{
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (access & kFsWrite)
        flags |= (access & kFsRead) ? O_RDWR : O_WRONLY;
    else
        flags |= O_RDONLY;
    switch (create) {
    case FsCreate::CreateNew:
        flags |= O_CREAT | O_EXCL;
        break;
    case FsCreate::CreateAlways:
    case FsCreate::OpenAlways:
        flags |= O_CREAT;
        break;
    default:
        break;
    }
    return flags;
}

uint64_t Ft(int64_t sec, int64_t nsec)
{
    return FsUnixToFileTime(sec, nsec);
}

uint32_t AttributeWord(const char* name, bool folder, mode_t mode)
{
    uint32_t a = 0;
    if (folder)
        a |= kAttrFolder;
    if (name[0] == '.')
        a |= kAttrHidden;
    if ((mode & 0222) == 0)
        a |= kAttrReadOnly;
    if (a == 0)
        a = kAttrNormal;
    return a;
}

const char* BaseName(const char* path)
{
    const char* s = std::strrchr(path, '/');
    // "/a/b/" names b: step back over a trailing separator.
    if (s && s[1] == 0 && s != path) {
        const char* q = s - 1;
        while (q > path && *q != '/')
            --q;
        return *q == '/' ? q + 1 : q;
    }
    return s ? s + 1 : path;
}

std::string ExistingAncestor(std::string p)
{
    struct stat st {
    };
    while (!p.empty() && ::stat(p.c_str(), &st) != 0) {
        size_t s = p.find_last_of('/');
        if (s == std::string::npos)
            return {};
        p = s == 0 ? "/" : p.substr(0, s);
    }
    return p;
}

// The files the program made, by path (separators run together), with the device and inode
// each got when it was created.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};

class OwnFiles
{
  public:
    static OwnFiles& Get()
    {
        static OwnFiles files;
        return files;
    }
    void Remember(const char* path, const struct stat& st)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        files_[Key(path)] = FileIdentity{st.st_dev, st.st_ino};
    }
    void Forget(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        files_.erase(Key(path));
    }
    bool Find(const char* path, FileIdentity* out) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = files_.find(Key(path));
        if (it == files_.end())
            return false;
        *out = it->second;
        return true;
    }

  private:
    static std::string Key(const std::string& path)
    {
        std::string k;
        k.reserve(path.size());
        for (char c : path)
            if (c != '/' || k.empty() || k.back() != '/')
                k.push_back(c);
        return k;
    }
    mutable std::mutex mutex_;
    std::unordered_map<std::string, FileIdentity> files_;
};

void NoteReplaced(const char* path)
{
    FailureDetail::Note(std::string("the file ") + path +
                        " that the program made has been replaced by a link or another file");
}

// The open under FsOpen and FsOpenUnlocked. errno keeps the system's reason of a failure.
int OpenFile(const char* path, int access, FsCreate create, bool lock, FsError& e)
{
    if (!path || !*path) {
        e = FsError::NotFound;
        errno = ENOENT;
        return -1;
    }
    FileIdentity made;
    const bool own = create != FsCreate::CreateNew && OwnFiles::Get().Find(path, &made);
    int flags = OpenFlags(access, create);
    // A file of our own is made only where nothing stands, not even a link; once made it is
    // opened again only as itself.
    if (create == FsCreate::CreateNew)
        flags |= O_NOFOLLOW;
    if (own)
        flags = (flags & ~O_CREAT) | O_NOFOLLOW;
    const int fd = ::open(path, flags, 0666);
    if (fd < 0) {
        const int err = errno;
        e = own && err == ELOOP ? FsError::Replaced : Classify(err, path);
        if (e == FsError::Replaced)
            NoteReplaced(path);
        errno = err;
        return -1;
    }
    struct stat st {
    };
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        e = FsError::Permanent;
        errno = EISDIR;
        return -1;
    }
    if (own && (!S_ISREG(st.st_mode) || st.st_dev != made.device || st.st_ino != made.inode)) {
        ::close(fd);
        e = FsError::Replaced;
        NoteReplaced(path);
        errno = ESTALE;
        return -1;
    }
    // Blocking reads and writes from here on; the open itself must not wait on a FIFO.
    int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0)
        ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    int lockKind = (access & kFsWrite) ? LOCK_EX : LOCK_SH;
    if (lock && ::flock(fd, lockKind | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        e = FsError::Busy;
        errno = err;
        return -1;
    }
    // Emptied only now that no other open of ours holds the file, so a busy file keeps its
    // bytes, and a file that is not ours is never emptied.
    bool truncate = create == FsCreate::CreateAlways || create == FsCreate::TruncateExisting;
    if (truncate && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
        int err = errno;
        ::close(fd);
        e = Classify(err, path);
        errno = err;
        return -1;
    }
    if (create == FsCreate::CreateNew)
        OwnFiles::Get().Remember(path, st);
    e = FsError::None;
    return fd;
}

} // namespace

uint64_t FsUnixToFileTime(int64_t seconds, int64_t nanoseconds)
{
    int64_t s = seconds + 11644473600LL;
    if (s < 0)
        return 0;
    return static_cast<uint64_t>(s) * 10000000ULL + static_cast<uint64_t>(nanoseconds / 100);
}

int FsOpen(const char* path, int access, FsCreate create, FsError* error)
{
    FsError dummy;
    return OpenFile(path, access, create, true, error ? *error : dummy);
}

int FsOpenUnlocked(const char* path, int access, FsCreate create, FsError* error)
{
    FsError dummy;
    return OpenFile(path, access, create, false, error ? *error : dummy);
}

bool FsIsOwnFile(const char* path)
{
    FileIdentity made;
    return path && OwnFiles::Get().Find(path, &made);
}

bool FsRead(int fd, void* buffer, size_t count, size_t* done)
{
    size_t got = 0;
    auto* p = static_cast<uint8_t*>(buffer);
    bool ok = fd >= 0;
    while (ok && got < count) {
        ssize_t r = ::read(fd, p + got, count - got);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        if (r == 0)
            break;
        got += static_cast<size_t>(r);
    }
    if (done)
        *done = got;
    return ok;
}

bool FsWrite(int fd, const void* buffer, size_t count, size_t* done)
{
    size_t put = 0;
    auto* p = static_cast<const uint8_t*>(buffer);
    bool ok = fd >= 0;
    while (ok && put < count) {
        ssize_t r = ::write(fd, p + put, count - put);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        put += static_cast<size_t>(r);
    }
    if (done)
        *done = put;
    return ok;
}

bool FsSeek(int fd, int64_t distance, int origin, int64_t* position)
{
    if (fd < 0)
        return false;
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    off_t r = ::lseek(fd, static_cast<off_t>(distance), whence);
    if (r < 0)
        return false;
    if (position)
        *position = static_cast<int64_t>(r);
    return true;
}

bool FsSize(int fd, uint64_t* size)
{
    struct stat st {
    };
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size < 0)
        return false;
    *size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool FsClose(int fd)
{
    return fd >= 0 && ::close(fd) == 0;
}

bool FsRemoveFile(const char* path)
{
    if (!path || !*path)
        return false;
    // Whatever happens, the name no longer holds a file the program made.
    OwnFiles::Get().Forget(path);
    // unlink never removes a folder, which callers that skip folders rely on.
    return ::unlink(path) == 0;
}

int FsRemoveFilesIn(const char* folder, const std::function<bool(const char* name)>& matches)
{
    if (!folder || !*folder)
        return 0;
    std::string path = folder;
    // A trailing separator would make the open follow a link named by the path.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const int dfd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dfd < 0)
        return 0;
    const int listFd = ::dup(dfd);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        ::close(dfd);
        return 0;
    }
    std::vector<std::string> names;
    while (struct dirent* e = ::readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0 &&
            matches(e->d_name))
            names.emplace_back(e->d_name);
    ::closedir(dir);
    int removed = 0;
    const uid_t self = ::geteuid();
    for (const std::string& name : names) {
        struct stat st {
        };
        // A link is removed itself, never what it points to; folders and other users' files
        // stay.
        if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode) ||
            st.st_uid != self)
            continue;
        OwnFiles::Get().Forget(path + "/" + name);
        if (::unlinkat(dfd, name.c_str(), 0) == 0)
            ++removed;
    }
    ::close(dfd);
    return removed;
}

bool FsRename(const char* from, const char* to)
{
    return from && to && ::rename(from, to) == 0;
}

bool FsMakeFolder(const char* path, unsigned mode)
{
    return path && *path && ::mkdir(path, static_cast<mode_t>(mode)) == 0;
}

bool FsIsFolder(const char* path)
{
    struct stat st {
    };
    return path && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool FsIsFile(const char* path)
{
    struct stat st {
    };
    return path && ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

std::string FsCurrentFolder()
{
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf))
        return {};
    std::string s = buf;
    if (s.empty() || s.back() != '/')
        s.push_back('/');
    return s;
}

bool FsStat(const char* path, FsEntryInfo* info)
{
    *info = FsEntryInfo{};
    if (!path || !*path)
        return false;
    struct statx lx {
    };
    if (::statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &lx) != 0)
        return false;
    struct statx x = lx;
    info->isLink = S_ISLNK(lx.stx_mode);
    if (info->isLink) {
        // A link counts as what it points to, but a link to a folder is never a folder.
        if (::statx(AT_FDCWD, path, 0, STATX_BASIC_STATS | STATX_BTIME, &x) != 0)
            return false;
        if (S_ISDIR(x.stx_mode)) {
            info->attributes = AttributeWord(BaseName(path), false, x.stx_mode);
            return true;
        }
    }
    info->isFolder = S_ISDIR(x.stx_mode);
    info->isFile = S_ISREG(x.stx_mode);
    info->attributes = AttributeWord(BaseName(path), info->isFolder, x.stx_mode);
    info->lastWriteTime = Ft(x.stx_mtime.tv_sec, x.stx_mtime.tv_nsec);
    info->lastAccessTime = Ft(x.stx_atime.tv_sec, x.stx_atime.tv_nsec);
    info->creationTime = (x.stx_mask & STATX_BTIME) ? Ft(x.stx_btime.tv_sec, x.stx_btime.tv_nsec)
                                                    : info->lastWriteTime;
    info->size = x.stx_size;
    return true;
}

uint32_t FsAttributes(const char* path)
{
    struct stat st {
    };
    if (!path || !*path || ::stat(path, &st) != 0)
        return kAttrInvalid;
    return AttributeWord(BaseName(path), S_ISDIR(st.st_mode), st.st_mode);
}

bool FsFolderReader::Open(const char* folder)
{
    Close();
    if (!folder || !*folder)
        return false;
    dir_ = ::opendir(folder);
    return dir_ != nullptr;
}

bool FsFolderReader::Next(std::string* name)
{
    if (!dir_)
        return false;
    struct dirent* e = ::readdir(static_cast<DIR*>(dir_));
    if (!e)
        return false;
    *name = e->d_name;
    return true;
}

void FsFolderReader::Close()
{
    if (dir_)
        ::closedir(static_cast<DIR*>(dir_));
    dir_ = nullptr;
}

DriveKind FsDriveKind(const char* path)
{
    if (!path || !*path)
        return DriveKind::Unknown;
    struct stat st {
    };
    if (::stat(path, &st) != 0)
        return DriveKind::Unknown;
    // The cards are the photo-device library's list, so a photo the card button brought in is
    // on a removable drive here too.
    const VolumeSources sources = ReadVolumeSources();
    const std::vector<RemovableVolume> cards = RemovableVolumesOf(sources, false);
    const std::string canonical = CanonicalPath(path);
    if (IsOnVolume(cards, canonical))
        return DriveKind::Removable;
    const MountEntry* mount = MountHolding(sources.mounts, canonical);
    if (mount == nullptr)
        return DriveKind::Fixed;
    for (const RemovableVolume& v : cards) {
        if (v.major != 0 && v.major == mount->major && v.minor == mount->minor)
            return DriveKind::Removable;
    }
    return FsDriveKindOf(mount->fsType, false);
}

DriveKind FsDriveKindOf(const std::string& fstype, bool removableBlock)
{
    if (fstype == "iso9660" || fstype == "udf")
        return DriveKind::Removable;
    if (fstype.rfind("nfs", 0) == 0 || fstype == "cifs" || fstype == "smb3" || fstype == "smbfs" ||
        fstype == "fuse.sshfs" || fstype == "9p" || fstype == "afs")
        return DriveKind::Remote;
    if (fstype == "tmpfs" || fstype == "ramfs")
        return DriveKind::RamDisk;
    if (removableBlock)
        return DriveKind::Removable;
    return DriveKind::Fixed;
}

bool FsDiskSpace(const char* path, uint64_t* total, uint64_t* available)
{
    std::string p = ExistingAncestor(path ? path : "");
    struct statvfs vs {
    };
    if (p.empty() || ::statvfs(p.c_str(), &vs) != 0)
        return false;
    if (total)
        *total = static_cast<uint64_t>(vs.f_blocks) * vs.f_frsize;
    if (available)
        *available = static_cast<uint64_t>(vs.f_bavail) * vs.f_frsize;
    return true;
}
