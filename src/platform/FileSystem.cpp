// File layer over POSIX descriptors. flock stands in for the sharing modes of the callers;
// attribute words, FILETIME values and drive kinds are synthesised from status, the mount
// table and the removable volumes. The run-time folders are held as descriptors and
// everything in them goes through the *at calls.
#include "platform/FileSystem.h"

#include "platform/FailureDetail.h"
#include "platform/UserFolders.h"
#include "platform/Volumes.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <new>
#include <set>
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

// Separators run together and the trailing one dropped, so that one folder has one name.
std::string NormalPath(const std::string& path)
{
    std::string k;
    k.reserve(path.size());
    for (char c : path)
        if (c != '/' || k.empty() || k.back() != '/')
            k.push_back(c);
    while (k.size() > 1 && k.back() == '/')
        k.pop_back();
    return k;
}

// One run-time folder as it was opened and checked.
struct RunFolder {
    RunFolder(std::string p, int d) : path(std::move(p)), fd(d)
    {
        struct stat st {
        };
        if (::fstat(fd, &st) == 0) {
            device = st.st_dev;
            inode = st.st_ino;
        }
    }
    ~RunFolder() { ::close(fd); }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    // True while the folder's path still leads to this very folder, not through a link.
    bool StillAtItsPath() const
    {
        struct stat st {
        };
        return ::fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISDIR(st.st_mode) && st.st_dev == device && st.st_ino == inode;
    }
    const std::string path; // NormalPath
    const int fd;
    dev_t device = 0;
    ino_t inode = 0;
};

// A folder the user names (not made by the program): a real folder of this user's, mode kept.
int OpenUserFolder(const std::string& path, std::string* problem)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        struct stat st {
        };
        if (problem)
            *problem = "the folder " + path +
                       (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)
                            ? std::string(" is a symbolic link")
                            : " cannot be opened: " + std::string(std::strerror(err)));
        return -1;
    }
    struct stat st {
    };
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        if (problem)
            *problem = "the folder " + path + " belongs to another user";
        ::close(fd);
        return -1;
    }
    return fd;
}

class RunFolders
{
  public:
    static RunFolders& Get()
    {
        static RunFolders folders;
        return folders;
    }
    void Add(const std::string& folder)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        added_.insert(NormalPath(folder));
    }
    // Whether the folder is a run-time folder; *own: one the program makes itself.
    bool IsRun(const std::string& normal, bool* own = nullptr) const
    {
        bool mine = false;
        for (const std::string& f : {GetTempsFolder(), GetThumbnailTempsFolder()})
            if (!f.empty() && NormalPath(f) == normal)
                mine = true;
        if (own)
            *own = mine;
        if (mine)
            return true;
        std::lock_guard<std::mutex> lock(mutex_);
        return added_.count(normal) != 0;
    }
    // The held folder. `fresh`: the folder is about to get a new file, so one that has gone or
    // been replaced since it was held is opened anew (and made when it is the program's own);
    // otherwise the folder as held, opened (never made) when it was not held yet. Null, with
    // the reason, when the folder cannot be had.
    std::shared_ptr<RunFolder> Held(const std::string& normal, bool fresh, std::string* problem)
    {
        bool own = false;
        if (!IsRun(normal, &own))
            return nullptr;
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = held_.find(normal);
        if (it != held_.end() && (!fresh || it->second->StillAtItsPath()))
            return it->second;
        const int fd =
            own ? OpenWorkFolder(normal, problem, fresh) : OpenUserFolder(normal, problem);
        if (fd < 0)
            return nullptr;
        auto folder = std::make_shared<RunFolder>(normal, fd);
        held_[normal] = folder;
        return folder;
    }

  private:
    mutable std::mutex mutex_;
    std::set<std::string> added_;
    std::unordered_map<std::string, std::shared_ptr<RunFolder>> held_;
};

// The files the program made, by path (separators run together), with the device and inode
// each got when it was created and the run-time folder it was made in (null outside them).
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::shared_ptr<RunFolder> folder;
};

class OwnFiles
{
  public:
    static OwnFiles& Get()
    {
        static OwnFiles files;
        return files;
    }
    void Remember(const char* path, const struct stat& st, std::shared_ptr<RunFolder> folder)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        files_[Key(path)] = FileIdentity{st.st_dev, st.st_ino, std::move(folder)};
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

// Where an operation on a path takes place: relative to a held run-time folder (dirFd, leaf),
// or the path itself (AT_FDCWD).
struct Place {
    int dirFd = AT_FDCWD;
    std::string name;                  // the leaf inside the folder, or the whole path
    std::shared_ptr<RunFolder> folder; // keeps dirFd open while the place is used
    bool inRunFolder = false;
    bool usable = true; // false: a run-time folder that cannot be had (errno and the reason)
};

// The place of `path`. `made`: the folder the file was made in, when it is one of ours;
// `fresh`: a new name is about to be made there.
Place PlaceOf(const char* path, const std::shared_ptr<RunFolder>& made, bool fresh)
{
    Place p;
    p.name = path;
    const char* slash = std::strrchr(path, '/');
    if (!slash || slash[1] == 0)
        return p;
    const std::string leaf = slash + 1;
    if (leaf == "." || leaf == "..")
        return p;
    std::shared_ptr<RunFolder> folder = made;
    if (!folder) {
        const std::string dir =
            NormalPath(slash == path ? std::string("/") : std::string(path, slash - path));
        if (!RunFolders::Get().IsRun(dir))
            return p;
        std::string problem;
        folder = RunFolders::Get().Held(dir, fresh, &problem);
        if (!folder) {
            FailureDetail::Note(problem);
            p.inRunFolder = true;
            p.usable = false;
            errno = ENOENT;
            return p;
        }
    }
    p.dirFd = folder->fd;
    p.name = leaf;
    p.folder = std::move(folder);
    p.inRunFolder = true;
    return p;
}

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
    const Place place = PlaceOf(path, made.folder, (flags & O_CREAT) != 0);
    if (!place.usable) {
        e = FsError::FolderMissing;
        errno = ENOENT;
        return -1;
    }
    // Nothing in a run-time folder is reached through a link.
    if (place.inRunFolder)
        flags |= O_NOFOLLOW;
    const int fd = ::openat(place.dirFd, place.name.c_str(), flags, 0666);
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
    // Only a regular file is read or written: a device would feed bytes for ever, and a FIFO
    // would hold the reader until someone writes.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        e = FsError::Permanent;
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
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
        OwnFiles::Get().Remember(path, st, place.folder);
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
    FileIdentity made;
    OwnFiles::Get().Find(path, &made);
    // Whatever happens, the name no longer holds a file the program made.
    OwnFiles::Get().Forget(path);
    const Place place = PlaceOf(path, made.folder, false);
    // unlinkat without AT_REMOVEDIR never removes a folder, which callers that skip folders
    // rely on.
    return place.usable && ::unlinkat(place.dirFd, place.name.c_str(), 0) == 0;
}

int FsRemoveFilesIn(const char* folder, const std::function<bool(const char* name)>& matches)
{
    if (!folder || !*folder)
        return 0;
    std::string path = folder;
    // A trailing separator would make the open follow a link named by the path.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // A run-time folder is cleared where the program holds it, wherever its path leads now.
    int dfd = -1;
    const std::string normal = NormalPath(path);
    if (RunFolders::Get().IsRun(normal)) {
        const std::shared_ptr<RunFolder> held = RunFolders::Get().Held(normal, false, nullptr);
        if (held)
            dfd = ::openat(held->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else {
        dfd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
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
    if (!from || !to || !*from || !*to)
        return false;
    FileIdentity made;
    const bool own = OwnFiles::Get().Find(from, &made);
    const Place source = PlaceOf(from, made.folder, false);
    // A name in the same folder as the source is given in the folder the source is in.
    const char* fromSlash = std::strrchr(from, '/');
    const char* toSlash = std::strrchr(to, '/');
    const bool sameFolder = source.folder && fromSlash && toSlash && toSlash[1] != 0 &&
                            NormalPath(std::string(from, fromSlash - from + 1)) ==
                                NormalPath(std::string(to, toSlash - to + 1));
    const Place target = sameFolder ? Place{source.dirFd, toSlash + 1, source.folder, true, true}
                                    : PlaceOf(to, nullptr, true);
    if (!source.usable || !target.usable ||
        ::renameat(source.dirFd, source.name.c_str(), target.dirFd, target.name.c_str()) != 0)
        return false;
    if (own)
        OwnFiles::Get().Forget(from);
    return true;
}

bool FsHoldRunFolder(const std::string& folder, std::string* problem)
{
    const std::string normal = NormalPath(folder);
    if (!RunFolders::Get().IsRun(normal))
        return true;
    return RunFolders::Get().Held(normal, true, problem) != nullptr;
}

void FsAddRunFolder(const std::string& folder)
{
    if (!folder.empty())
        RunFolders::Get().Add(folder);
}

bool FsIsRunFolder(const std::string& folder)
{
    return !folder.empty() && RunFolders::Get().IsRun(NormalPath(folder));
}

const char* FsInputName(FsInputKind kind)
{
    switch (kind) {
    case FsInputKind::Settings:
        return "settings file";
    case FsInputKind::Definition:
        return "definition file";
    case FsInputKind::Picture:
        return "picture file";
    case FsInputKind::Layout:
        return "layout file";
    case FsInputKind::StartFile:
        return "start file";
    case FsInputKind::Order:
        return "print order";
    }
    return "file";
}

FsInputResult FsReadInputFile(const char* path, FsInputKind kind, std::string* bytes,
                              std::string* why, FsFileIdentity* identity)
{
    std::string dummyWhy;
    std::string& reason = why ? *why : dummyWhy;
    reason.clear();
    if (identity)
        *identity = FsFileIdentity{};
    bytes->clear();
    if (!path || !*path) {
        reason = "no file is named";
        return FsInputResult::Missing;
    }
    // Never waits: a FIFO opens at once and is refused below.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        reason = std::strerror(err);
        struct stat st {
        };
        if (err == ENXIO && ::stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
            reason = "not a regular file";
            return FsInputResult::NotRegular;
        }
        return err == ENOENT ? FsInputResult::Missing : FsInputResult::Failed;
    }
    struct stat st {
    };
    if (::fstat(fd, &st) != 0) {
        reason = std::strerror(errno);
        ::close(fd);
        return FsInputResult::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = S_ISDIR(st.st_mode) ? "a folder, not a file" : "not a regular file";
        ::close(fd);
        return FsInputResult::NotRegular;
    }
    if (identity)
        *identity = FsFileIdentity{uint64_t(st.st_dev), uint64_t(st.st_ino), true};
    const uint64_t cap = FsInputCap(kind);
    const std::string tooLarge = "larger than " + std::to_string(cap / (1024 * 1024)) + " MB";
    if (st.st_size < 0 || uint64_t(st.st_size) > cap) {
        reason = tooLarge;
        ::close(fd);
        return FsInputResult::TooLarge;
    }
    FsInputResult result = FsInputResult::Read;
    try {
        // The size is only a hint: the file may grow while it is read, and is never read past
        // the cap.
        bytes->reserve(size_t(st.st_size) + 1);
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                reason = std::strerror(errno);
                result = FsInputResult::Failed;
                break;
            }
            if (n == 0)
                break;
            if (bytes->size() + size_t(n) > cap) {
                reason = tooLarge;
                result = FsInputResult::TooLarge;
                break;
            }
            bytes->append(chunk, size_t(n));
        }
    } catch (const std::bad_alloc&) {
        reason = "there is not enough memory to read it";
        result = FsInputResult::Failed;
    }
    ::close(fd);
    if (result != FsInputResult::Read) {
        bytes->clear();
        bytes->shrink_to_fit();
    }
    return result;
}

std::string FsInputRefusal(const char* path, FsInputKind kind, const std::string& why)
{
    return std::string("the ") + FsInputName(kind) + " " + (path ? path : "") +
           " is not read: " + why;
}

bool FsRemoveFileIfSame(const char* path, const FsFileIdentity& identity)
{
    struct stat st {
    };
    if (!path || !*path || !identity.known || ::lstat(path, &st) != 0 || !S_ISREG(st.st_mode) ||
        uint64_t(st.st_dev) != identity.device || uint64_t(st.st_ino) != identity.inode)
        return false;
    return FsRemoveFile(path);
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
