// Every file the program touches goes through here: a file object with a retrying open for
// reading (photos may lie on slow or briefly locked media), whole-file and positioned reads
// and writes, unique temporary names and the program's temporary folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Creation dispositions, numbered as the callers know them.
constexpr int CREATE_NEW = 1;
constexpr int CREATE_ALWAYS = 2;
constexpr int OPEN_EXISTING = 3;
constexpr int OPEN_ALWAYS = 4;
constexpr int TRUNCATE_EXISTING = 5;

constexpr size_t kFilePathBytes = 516;
constexpr size_t kTempFolderChars = 2055;

class UtilFile
{
  public:
    explicit UtilFile(const char* path);
    ~UtilFile() { CloseIfOpen(); }
    UtilFile(const UtilFile&) = delete;
    UtilFile& operator=(const UtilFile&) = delete;

    // Reading: shared, up to ten tries 100 ms apart for a busy file. Writing: exclusive, one
    // try. 0 or ERR_OPEN (also for a path longer than the field).
    int Open(bool write, int disposition);
    int Read(void* buffer, size_t count, size_t* bytesRead);           // ERR_READ
    int Write(const void* buffer, size_t count, size_t* bytesWritten); // ERR_WRITE
    // origin 0 begin, 1 current, anything else end. ERR_SEEK.
    int Seek(int64_t distance, int origin);
    void Close();
    void CloseIfOpen();
    bool IsOpen() const { return handle_ >= 0; }
    const char* Path() const { return path_; }

  private:
    char path_[kFilePathBytes];
    bool pathTooLong_ = false;
    int handle_ = -1;
};

// Opens with the given access; -1 after the last try. A write open (shareMode 0), a missing
// file or folder, a drive not ready and permanent errors (no permission, a folder, a link
// loop) end the attempts at once; a busy file is tried again after the pause.
constexpr int kAccessRead = 1;
constexpr int kAccessWrite = 2;
constexpr int kShareRead = 1;
int CreateFileRetry(const char* name, int access, int shareMode, int disposition, int pauseMs,
                    int tries);
// Test hook: replaces the pause between tries (null restores the real sleep).
void SetRetryPauseHook(void (*pause)(int milliseconds));

int ReadFileAt(const char* path, void* buffer, uint32_t offset, uint32_t size, size_t* bytesRead);
// A new buffer of the file's size plus a NUL; the caller frees it with FreeMemory.
int ReadWholeFile(const char* path, uint8_t** buffer, uint32_t* size);
int QueryFileSize(const char* path, uint32_t* size);
// mode 2: create or empty, write at the start; any other mode: open or create, write at
// offset keeping the rest.
int WriteFileAt(const char* path, const void* buffer, uint32_t offset, uint32_t size,
                uint32_t* bytesWritten, int mode);
int RemoveFile(const char* path); // ERR_DELETE; never removes a folder
// A stdio stream ("r", "w", "a", with "+" and "b") over a descriptor of the file layer, so a
// file the program made is opened only as itself (see FsOpen); no sharing lock is taken.
std::FILE* OpenStdioFile(const char* path, const char* mode);
int CloseStdioFile(std::FILE* file);
int CopyFileReplacing(const char* from, const char* to); // ERR_COPY
int MoveFileByCopy(const char* from, const char* to);    // ERR_MOVE
int CreateFolder(const char* path);                      // ERR_CREATE
int CheckFileExists(const char* path);                   // 1 or 0

// Creates a new empty file temporary folder + prefix + six digits + "." + extension and hands
// back its path (outSize bytes at most). ERR_CREATE when no number is free or the folder
// cannot take a new file (the reason, naming the folder, goes to the thread's FailureDetail).
// The per-user "Temps" is made (mode 0700) when missing and refused when it is a link or not
// this user's folder; any other stored folder is taken as it is. The file is one of the
// program's own: every later open of its path checks it is still that file (see FsOpen).
int CreateUniqueTempFile(char* pathOut, size_t outSize, const char* prefix, const char* extension);
inline int CreateUniqueTempFile(char* pathOut, const char* prefix, const char* extension)
{
    return CreateUniqueTempFile(pathOut, 512, prefix, extension);
}

// kind 0: current folder; 1 or 2: the Windows folder (our "Config"); 4: the program's
// temporary folder (our per-user "Temps" when none was stored). Each with a trailing
// separator. Any other kind leaves out unchanged.
void GetSpecialFolder(char* out, size_t outSize, int kind);
inline void GetSpecialFolder(char* out, int kind)
{
    GetSpecialFolder(out, 512, kind);
}
// Only kind 4 is accepted: stores the path and returns 1; else 0.
int SetTempFolder(const char* path, int kind);
