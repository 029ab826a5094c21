// Files over the platform file layer, whose sharing locks make a file that one of our
// threads or processes writes read as busy to another.
#include "common/UtilFile.h"

#include "common/Memory.h"
#include "common/Result.h"
#include "common/Strings.h"
#include "platform/FailureDetail.h"
#include "platform/FileSystem.h"
#include "platform/UserFolders.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace
{
// Opens, reads, writes, copies and names files through the platform layer and turns its answers
// into the program's result codes. Locked opens for reading pass through CreateFileRetry, which
// pauses and tries again while a file is busy, whereas opens for writing get one try. The
// whole-file and positioned functions open and close their descriptor within one call, while a
// UtilFile keeps its own until it is closed, reopened or destroyed. Threads share the atomic pause
// hook and the temporary folder, which SetTempFolder stores and CreateUniqueTempFile reads by way
// of GetSpecialFolder.
std::atomic<void (*)(int)> g_pauseHook{nullptr};

void Pause(int ms)
{
    if (auto hook = g_pauseHook.load())
        hook(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Held for each read and write of g_tempFolder, so that no thread copies a half-written path.
std::mutex g_tempMutex;
// Empty means that none was stored, and GetSpecialFolder then falls back to the per-user folder.
char g_tempFolder[kTempFolderChars + 1] = "";

FsCreate ToCreate(int disposition)
{
    switch (disposition) {
    case CREATE_NEW:
        return FsCreate::CreateNew;
    case CREATE_ALWAYS:
        return FsCreate::CreateAlways;
    case OPEN_ALWAYS:
        return FsCreate::OpenAlways;
    case TRUNCATE_EXISTING:
        return FsCreate::TruncateExisting;
    // OPEN_EXISTING and unknown numbers both land here, so an unexpected disposition can neither
    // create nor empty a file.
    default:
        return FsCreate::OpenExisting;
    }
}

int ToAccess(int access)
{
    // The two flag sets are translated bit by bit because their values are defined separately;
    // bits other than read and write are dropped.
    return ((access & kAccessRead) ? kFsRead : 0) | ((access & kAccessWrite) ? kFsWrite : 0);
}

bool ReadAll(int fd, void* buffer, size_t count, size_t* got)
{
    return FsRead(fd, buffer, count, got);
}

bool WriteAll(int fd, const void* buffer, size_t count, size_t* put)
{
    return FsWrite(fd, buffer, count, put);
}

int OpenForRead(const char* path)
{
    // Ten tries have nine pauses between them, so a file that stays busy costs about 900 ms before
    // the open fails.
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
    // With tries at 0 or below nothing is opened and the result is -1.
    for (int i = 0; i < tries; ++i) {
        FsError err = FsError::None;
        int fd = FsOpen(name, ToAccess(access), ToCreate(disposition), &err);
        if (fd >= 0)
            return fd;
        // Only a busy file is worth another try; a missing file or folder, a drive that is
        // not ready and permanent errors (no permission, a folder) fail at once.
        if (shareMode == 0 || err != FsError::Busy)
            return -1;
        // No pause follows the last try, as nothing would come after it.
        if (i + 1 < tries)
            Pause(pauseMs);
    }
    return -1;
}

UtilFile::UtilFile(const char* path)
{
    const char* p = path ? path : "";
    // Noted before the copy, which would cut the path: opening a cut path could reach a different
    // file, so Open refuses it. A path of 515 bytes still fits beside its terminator.
    pathTooLong_ = std::strlen(p) >= sizeof path_;
    CopyString(path_, sizeof path_, p);
}

int UtilFile::Open(bool write, int disposition)
{
    // A second Open on the same object would otherwise lose the earlier descriptor. When the new
    // open fails, the object is left closed.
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
    // Starts at 0 so that the caller gets a defined count even when no file is open and the read
    // is never attempted.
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
    return FsSeek(handle_, distance, origin) ? 0 : ERR_SEEK;
}

void UtilFile::Close()
{
    if (handle_ >= 0)
        FsClose(handle_);
    // Resetting the handle lets Close run again, as it does from the destructor after an explicit
    // Close, without closing a descriptor number that may by then belong to another file.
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
    // A file that ends early can still count as success, so the caller has to compare bytesRead
    // with the size it asked for.
    bool ok = FsSeek(fd, offset, 0) && ReadAll(fd, buffer, size, &got);
    FsClose(fd);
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
    uint64_t length = 0;
    // Sizes are 32-bit; a bigger file is refused rather than read in part.
    if (!FsSize(fd, &length) || length >= 0xFFFFFFFFull) {
        FsClose(fd);
        return ERR_SEEK;
    }
    size_t n = static_cast<size_t>(length);
    // One byte more than the file, for the NUL set below. The largest accepted length, 0xFFFFFFFE,
    // still gives an n + 1 that fits in 32 bits.
    auto* b = static_cast<uint8_t*>(AllocMemory(n + 1));
    if (!b) {
        FsClose(fd);
        return ERR_NOMEMORY;
    }
    size_t got = 0;
    // A file that shrank after its size was taken delivers fewer bytes and is a failure here, so
    // the caller never gets a partly filled buffer.
    bool ok = ReadAll(fd, b, n, &got) && got == n;
    FsClose(fd);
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
    uint64_t length = 0;
    int r = 0;
    // 0xFFFFFFFF itself is accepted, unlike in ReadWholeFile, because no extra byte is needed
    // here. On failure size is left unchanged.
    if (!FsSize(fd, &length) || length > 0xFFFFFFFFull)
        r = ERR_SEEK;
    else
        *size = static_cast<uint32_t>(length);
    FsClose(fd);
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
    // Mode 2 ignores offset: the file has just been emptied, and data placed further on would
    // leave a gap before it.
    if (!FsSeek(fd, mode == 2 ? 0 : offset, 0)) {
        FsClose(fd);
        return ERR_SEEK;
    }
    size_t put = 0;
    bool ok = WriteAll(fd, buffer, size, &put);
    // Some write errors are reported only when the file is closed, so a failed close makes the
    // whole write a failure.
    if (!FsClose(fd))
        ok = false;
    if (bytesWritten)
        *bytesWritten = static_cast<uint32_t>(put);
    return ok ? 0 : ERR_WRITE;
}

int RemoveFile(const char* path)
{
    return FsRemoveFile(path) ? 0 : ERR_DELETE;
}

std::FILE* OpenStdioFile(const char* path, const char* mode)
{
    if (!path || !mode)
        return nullptr;
    // The stream is fed from a descriptor of the file layer, so a file the program made is
    // opened only as itself, as every other open of it is.
    const bool update = std::strchr(mode, '+') != nullptr;
    int access = update ? (kFsRead | kFsWrite) : kFsRead;
    FsCreate create = FsCreate::OpenExisting;
    // fdopen neither creates nor empties a file, so what fopen would do for each mode letter has
    // to be done by the open below. The access must also suit the mode, or fdopen refuses the
    // descriptor.
    switch (mode[0]) {
    case 'r':
        break;
    case 'w':
        access = update ? access : kFsWrite;
        create = FsCreate::CreateAlways;
        break;
    case 'a':
        access = update ? access : kFsWrite;
        create = FsCreate::OpenAlways;
        break;
    default:
        return nullptr;
    }
    const int fd = FsOpenUnlocked(path, access, create);
    if (fd < 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, mode);
    // On success the stream owns the descriptor and fclose closes it; only after a failure is it
    // still ours to close.
    if (!file)
        FsClose(fd);
    return file;
}

int CloseStdioFile(std::FILE* file)
{
    return file ? std::fclose(file) : 0;
}

int CopyFileReplacing(const char* from, const char* to)
{
    if (!from || !to)
        return ERR_COPY;
    int in = OpenForRead(from);
    if (in < 0)
        return ERR_COPY;
    // Copied beside the target and renamed over it, so a failed copy leaves the old file.
    std::string tmp = std::string(to) + ".partial";
    int out = FsOpen(tmp.c_str(), kFsWrite, FsCreate::CreateAlways);
    if (out < 0) {
        FsClose(in);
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
        // A successful read of no bytes marks the end of the file. An empty source therefore
        // yields an empty target.
        if (got == 0)
            break;
        size_t put = 0;
        if (!WriteAll(out, buf, got, &put)) {
            ok = false;
            break;
        }
    }
    FsClose(in);
    // Closed before the rename, so that an error which shows only at closing keeps the incomplete
    // copy from replacing the target.
    if (!FsClose(out))
        ok = false;
    if (!ok || !FsRename(tmp.c_str(), to)) {
        FsRemoveFile(tmp.c_str());
        return ERR_COPY;
    }
    return 0;
}

int MoveFileByCopy(const char* from, const char* to)
{
    if (CopyFileReplacing(from, to) != 0)
        return ERR_MOVE;
    // The source is removed only after the copy has taken its final name. When the removal fails,
    // both files exist and the caller gets ERR_MOVE.
    return FsRemoveFile(from) ? 0 : ERR_MOVE;
}

int CreateFolder(const char* path)
{
    return FsMakeFolder(path) ? 0 : ERR_CREATE;
}

int CheckFileExists(const char* path)
{
    return FsIsFile(path) ? 1 : 0;
}

int CreateUniqueTempFile(char* pathOut, size_t outSize, const char* prefix, const char* extension)
{
    if (!pathOut || outSize == 0)
        return ERR_CREATE;
    char folder[kTempFolderChars + 1];
    GetSpecialFolder(folder, sizeof folder, 4);
    // The per-user Temps may have gone while the program runs (a cache cleaner): it is made
    // again, and refused when something other than our own folder stands in its place.
    std::string problem;
    if (!EnsureWorkFolderIfOwn(folder, &problem)) {
        FailureDetail::Note(problem);
        pathOut[0] = 0;
        return ERR_CREATE;
    }
    for (int i = 0; i <= 999999; ++i) {
        // Nothing is put between folder and prefix, so the folder must end in a separator. Prefix
        // "scan", extension "bmp" and number 7 give the folder followed by "scan000007.bmp".
        int n = std::snprintf(pathOut, outSize, "%s%s%06d%s%s", folder, prefix ? prefix : "", i,
                              extension ? "." : "", extension ? extension : "");
        // A cut path would name some other file, so one that does not fit ends the search. The
        // failure exits in this function leave pathOut empty.
        if (n < 0 || static_cast<size_t>(n) >= outSize) {
            pathOut[0] = 0;
            return ERR_CREATE;
        }
        FsError err = FsError::None;
        // CreateNew tests for the name and takes it in one step, so two threads or processes
        // cannot both get the same number. The empty file then holds the name after it is closed.
        int fd = FsOpen(pathOut, kFsWrite, FsCreate::CreateNew, &err);
        if (fd >= 0) {
            FsClose(fd);
            return 0;
        }
        // Only a taken name is worth another number; a missing or read-only folder is not.
        if (err != FsError::Exists) {
            FailureDetail::Note(std::string("the folder ") + folder +
                                " cannot take a new file: " + std::strerror(errno));
            pathOut[0] = 0;
            return ERR_CREATE;
        }
    }
    FailureDetail::Note(std::string("the folder ") + folder + " has no free temporary name left");
    pathOut[0] = 0;
    return ERR_CREATE;
}

void GetSpecialFolder(char* out, size_t outSize, int kind)
{
    std::string folder;
    switch (kind) {
    case 0:
        folder = FsCurrentFolder();
        // With no current folder known, out keeps what the caller had in it.
        if (folder.empty())
            return;
        break;
    case 1:
    case 2:
        folder = GetConfigFolder();
        break;
    case 4: {
        // The lock covers only the copy into the local string, so out is filled after it has been
        // released.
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
    // A null path clears the stored folder, which brings the per-user one back into use.
    CopyString(g_tempFolder, sizeof g_tempFolder, path ? path : "");
    // The print temporaries and scanned images go there: it is held as a run-time folder.
    FsAddRunFolder(g_tempFolder);
    return 1;
}
