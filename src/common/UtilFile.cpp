// Files over POSIX descriptors. flock stands in for the sharing modes, so that a file one of
// our threads or processes writes reads as busy to another.
#include "common/UtilFile.h"

#include "common/Memory.h"
#include "common/Result.h"
#include "common/Strings.h"
#include "platform/UserFolders.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
std::atomic<void (*)(int)> g_pauseHook{nullptr};

void Pause(int ms)
{
    if (auto hook = g_pauseHook.load())
        hook(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::mutex g_tempMutex;
char g_tempFolder[kTempFolderChars + 1] = "";

int OpenFlags(int access, int disposition)
{
    int flags = O_CLOEXEC;
    flags |= (access & kAccessWrite) ? ((access & kAccessRead) ? O_RDWR : O_WRONLY) : O_RDONLY;
    switch (disposition) {
    case CREATE_NEW:
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        flags |= O_TRUNC;
        break;
    default:
        break;
    }
    return flags;
}

// Errors after which another try cannot help.
bool Permanent(int err)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ENOMEDIUM:
    case ENXIO:
    case ENODEV:
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:
    case ENAMETOOLONG:
    case EEXIST:
    case EROFS:
        return true;
    default:
        return false;
    }
}

int OpenOnce(const char* name, int access, int shareMode, int disposition, int* err)
{
    int fd = ::open(name, OpenFlags(access, disposition), 0666);
    if (fd < 0) {
        *err = errno;
        return -1;
    }
    struct stat st {
    };
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        *err = EISDIR;
        return -1;
    }
    int lock = (access & kAccessWrite) ? LOCK_EX : LOCK_SH;
    (void)shareMode;
    if (::flock(fd, lock | LOCK_NB) != 0) {
        ::close(fd);
        *err = EWOULDBLOCK;
        return -1;
    }
    *err = 0;
    return fd;
}

bool ReadAll(int fd, void* buffer, size_t count, size_t* got)
{
    size_t done = 0;
    auto* p = static_cast<uint8_t*>(buffer);
    while (done < count) {
        ssize_t r = ::read(fd, p + done, count - done);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            *got = done;
            return false;
        }
        if (r == 0)
            break;
        done += static_cast<size_t>(r);
    }
    *got = done;
    return true;
}

bool WriteAll(int fd, const void* buffer, size_t count, size_t* put)
{
    size_t done = 0;
    auto* p = static_cast<const uint8_t*>(buffer);
    while (done < count) {
        ssize_t r = ::write(fd, p + done, count - done);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            *put = done;
            return false;
        }
        done += static_cast<size_t>(r);
    }
    *put = done;
    return true;
}

int OpenForRead(const char* path)
{
    return CreateFileRetry(path, kAccessRead, kShareRead, OPEN_EXISTING, 100, 10);
}
} // namespace

void SetRetryPauseHook(void (*pause)(int))
{
    g_pauseHook.store(pause);
}

int CreateFileRetry(const char* name, int access, int shareMode, int disposition, int pauseMs,
                    int tries)
{
    if (!name || !*name)
        return -1;
    for (int i = 0; i < tries; ++i) {
        int err = 0;
        int fd = OpenOnce(name, access, shareMode, disposition, &err);
        if (fd >= 0)
            return fd;
        if (shareMode == 0 || Permanent(err))
            return -1;
        if (i + 1 < tries)
            Pause(pauseMs);
    }
    return -1;
}

UtilFile::UtilFile(const char* path)
{
    const char* p = path ? path : "";
    pathTooLong_ = std::strlen(p) >= sizeof path_;
    CopyString(path_, sizeof path_, p);
}

int UtilFile::Open(bool write, int disposition)
{
    CloseIfOpen();
    if (pathTooLong_)
        return ERR_OPEN;
    if (write)
        handle_ = CreateFileRetry(path_, kAccessWrite, 0, disposition, 0, 1);
    else
        handle_ = CreateFileRetry(path_, kAccessRead, kShareRead, disposition, 100, 10);
    return handle_ >= 0 ? 0 : ERR_OPEN;
}

int UtilFile::Read(void* buffer, size_t count, size_t* bytesRead)
{
    size_t got = 0;
    bool ok = handle_ >= 0 && ReadAll(handle_, buffer, count, &got);
    if (bytesRead)
        *bytesRead = got;
    return ok ? 0 : ERR_READ;
}

int UtilFile::Write(const void* buffer, size_t count, size_t* bytesWritten)
{
    size_t put = 0;
    bool ok = handle_ >= 0 && WriteAll(handle_, buffer, count, &put);
    if (bytesWritten)
        *bytesWritten = put;
    return ok ? 0 : ERR_WRITE;
}

int UtilFile::Seek(int64_t distance, int origin)
{
    if (handle_ < 0)
        return ERR_SEEK;
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    return ::lseek(handle_, static_cast<off_t>(distance), whence) < 0 ? ERR_SEEK : 0;
}

void UtilFile::Close()
{
    if (handle_ >= 0)
        ::close(handle_);
    handle_ = -1;
}

void UtilFile::CloseIfOpen()
{
    Close();
}

int ReadFileAt(const char* path, void* buffer, uint32_t offset, uint32_t size, size_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    int fd = OpenForRead(path);
    if (fd < 0)
        return ERR_OPEN;
    size_t got = 0;
    bool ok = ::lseek(fd, offset, SEEK_SET) >= 0 && ReadAll(fd, buffer, size, &got);
    ::close(fd);
    if (bytesRead)
        *bytesRead = got;
    return ok ? 0 : ERR_READ;
}

int ReadWholeFile(const char* path, uint8_t** buffer, uint32_t* size)
{
    *buffer = nullptr;
    *size = 0;
    int fd = OpenForRead(path);
    if (fd < 0)
        return ERR_OPEN;
    struct stat st {
    };
    if (::fstat(fd, &st) != 0 || st.st_size < 0 ||
        static_cast<uint64_t>(st.st_size) >= 0xFFFFFFFFull) {
        ::close(fd);
        return ERR_SEEK;
    }
    size_t n = static_cast<size_t>(st.st_size);
    auto* b = static_cast<uint8_t*>(AllocMemory(n + 1));
    if (!b) {
        ::close(fd);
        return ERR_NOMEMORY;
    }
    size_t got = 0;
    bool ok = ReadAll(fd, b, n, &got) && got == n;
    ::close(fd);
    if (!ok) {
        FreeMemory(b);
        return ERR_READ;
    }
    b[n] = 0;
    *buffer = b;
    *size = static_cast<uint32_t>(n);
    return 0;
}

int QueryFileSize(const char* path, uint32_t* size)
{
    int fd = OpenForRead(path);
    if (fd < 0)
        return ERR_OPEN;
    struct stat st {
    };
    int r = 0;
    if (::fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) > 0xFFFFFFFFull)
        r = ERR_SEEK;
    else
        *size = static_cast<uint32_t>(st.st_size);
    ::close(fd);
    return r;
}

int WriteFileAt(const char* path, const void* buffer, uint32_t offset, uint32_t size,
                uint32_t* bytesWritten, int mode)
{
    if (bytesWritten)
        *bytesWritten = 0;
    int fd = CreateFileRetry(path, kAccessWrite, 0, mode == 2 ? CREATE_ALWAYS : OPEN_ALWAYS, 0, 1);
    if (fd < 0)
        return ERR_OPEN;
    if (::lseek(fd, mode == 2 ? 0 : offset, SEEK_SET) < 0) {
        ::close(fd);
        return ERR_SEEK;
    }
    size_t put = 0;
    bool ok = WriteAll(fd, buffer, size, &put);
    if (::close(fd) != 0)
        ok = false;
    if (bytesWritten)
        *bytesWritten = static_cast<uint32_t>(put);
    return ok ? 0 : ERR_WRITE;
}

int RemoveFile(const char* path)
{
    return (path && ::unlink(path) == 0) ? 0 : ERR_DELETE;
}

std::FILE* OpenStdioFile(const char* path, const char* mode)
{
    return (path && mode) ? std::fopen(path, mode) : nullptr;
}

int CloseStdioFile(std::FILE* file)
{
    return file ? std::fclose(file) : 0;
}

int CopyFileReplacing(const char* from, const char* to)
{
    int in = OpenForRead(from);
    if (in < 0)
        return ERR_COPY;
    std::string tmp = std::string(to) + ".partial";
    int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        ::close(in);
        return ERR_COPY;
    }
    char buf[65536];
    bool ok = true;
    for (;;) {
        size_t got = 0;
        if (!ReadAll(in, buf, sizeof buf, &got)) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        size_t put = 0;
        if (!WriteAll(out, buf, got, &put)) {
            ok = false;
            break;
        }
    }
    ::close(in);
    if (::close(out) != 0)
        ok = false;
    if (!ok || ::rename(tmp.c_str(), to) != 0) {
        ::unlink(tmp.c_str());
        return ERR_COPY;
    }
    return 0;
}

int MoveFileByCopy(const char* from, const char* to)
{
    if (CopyFileReplacing(from, to) != 0)
        return ERR_MOVE;
    return ::unlink(from) == 0 ? 0 : ERR_MOVE;
}

int CreateFolder(const char* path)
{
    return (path && ::mkdir(path, 0777) == 0) ? 0 : ERR_CREATE;
}

int CheckFileExists(const char* path)
{
    struct stat st {
    };
    return (path && ::stat(path, &st) == 0 && S_ISREG(st.st_mode)) ? 1 : 0;
}

int CreateUniqueTempFile(char* pathOut, size_t outSize, const char* prefix, const char* extension)
{
    char folder[kTempFolderChars + 1];
    GetSpecialFolder(folder, sizeof folder, 4);
    for (int i = 0; i <= 999999; ++i) {
        int n = std::snprintf(pathOut, outSize, "%s%s%06d%s%s", folder, prefix ? prefix : "", i,
                              extension ? "." : "", extension ? extension : "");
        if (n < 0 || static_cast<size_t>(n) >= outSize)
            return ERR_CREATE;
        int fd = ::open(pathOut, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return 0;
        }
        // Only a taken name is worth another number; a missing or read-only folder is not.
        if (errno != EEXIST)
            return ERR_CREATE;
    }
    return ERR_CREATE;
}

void GetSpecialFolder(char* out, size_t outSize, int kind)
{
    std::string folder;
    switch (kind) {
    case 0: {
        char buf[4096];
        if (!::getcwd(buf, sizeof buf))
            return;
        folder = buf;
        if (folder.back() != kPathSep)
            folder.push_back(kPathSep);
        break;
    }
    case 1:
    case 2:
        folder = GetConfigFolder();
        break;
    case 4: {
        std::lock_guard<std::mutex> lock(g_tempMutex);
        folder = g_tempFolder[0] ? std::string(g_tempFolder) : GetTempsFolder();
        break;
    }
    default:
        return;
    }
    CopyString(out, outSize, folder.c_str());
}

int SetTempFolder(const char* path, int kind)
{
    if (kind != 4)
        return 0;
    std::lock_guard<std::mutex> lock(g_tempMutex);
    CopyString(g_tempFolder, sizeof g_tempFolder, path ? path : "");
    return 1;
}
