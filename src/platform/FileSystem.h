// The file layer under every file the program touches: opening with error classes and
// sharing locks, reads and writes, the bounded reader of files that come from outside, the
// program's run-time folders held by descriptor, folder listings with Windows-like attribute
// words and times, drive kinds and free space. POSIX underneath.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Why an open failed, in the classes the retrying open needs.
enum class FsError {
    None,
    NotFound,      // the file itself is missing
    FolderMissing, // a folder on the way is missing or is not a folder
    NotReady,      // no medium, or the device is gone
    Busy,          // another open of ours holds the file (sharing lock), or a passing error
    Exists,        // CREATE_NEW of a name that is taken
    Permanent,     // no permission, a folder or anything else that is not a regular file, a
                   // link loop, a name too long, read-only volume
    Replaced,      // a file the program made is no longer the one at its name
};

// Access bits and creation dispositions (numbered as the Windows callers know them).
constexpr int kFsRead = 1;
constexpr int kFsWrite = 2;
enum class FsCreate {
    CreateNew = 1,       // fails when the name exists
    CreateAlways = 2,    // creates or empties
    OpenExisting = 3,    // fails when missing
    OpenAlways = 4,      // opens or creates
    TruncateExisting = 5 // empties an existing file
};

// Opens a regular file and takes its sharing lock (a folder, a device, a FIFO or a socket is
// refused as Permanent, never read and never waited on): shared for read-only access, exclusive
// when writing, so a file that one of our threads or processes writes reads as busy to
// another (and the other way round). A file is emptied only after its lock is held.
// Returns the descriptor, or -1 with the error class in *error (when error is not null) and
// the system's reason in errno.
//
// CreateNew makes a file of the program's own (a temporary, a cache file, a scanned image):
// never through a link planted at its name, and remembered by its path with the device and
// inode it got. Every later open of that path (this one, FsOpenUnlocked, and the streams and
// libraries fed from them) refuses a link and any file that is not the one made (Replaced),
// never makes the file again, and empties it only once it is known to be that file. The
// remembered name goes when the file is removed through FsRemoveFile or FsRemoveFilesIn.
//
// A path whose folder is one of the run-time folders (below) is opened relative to the folder's
// held descriptor and never through a link at the file's name; a file of the program's own is
// reached through the folder it was made in, wherever that folder has been moved since.
int FsOpen(const char* path, int access, FsCreate create, FsError* error = nullptr);
// The same without the sharing lock: the descriptor for a stdio stream or a library that
// takes one (streams never took the lock).
int FsOpenUnlocked(const char* path, int access, FsCreate create, FsError* error = nullptr);
// True when `path` names a file the program made (CreateNew) and has not removed.
bool FsIsOwnFile(const char* path);
// Whole reads and writes (short counts and EINTR handled); *done gets the bytes moved.
// A read that meets the end of the file early is no failure.
bool FsRead(int fd, void* buffer, size_t count, size_t* done);
bool FsWrite(int fd, const void* buffer, size_t count, size_t* done);
// origin 0 begin, 1 current, anything else end. *position (when not null) gets the new
// offset.
bool FsSeek(int fd, int64_t distance, int origin, int64_t* position = nullptr);
bool FsSize(int fd, uint64_t* size);
// Closes; false when the close reports an error (a lost delayed write).
bool FsClose(int fd);

// Deletes a file; never a folder. Inside a run-time folder the name is removed from the held
// folder (a link there goes itself), never from wherever the folder's path leads now.
bool FsRemoveFile(const char* path);
// Deletes the entries of a folder whose names `matches` accepts, except folders and entries of
// other users; a link is deleted itself, never what it points to. A folder that is itself a
// symbolic link loses nothing; a run-time folder is listed and cleared through its held
// descriptor. Returns the number deleted.
int FsRemoveFilesIn(const char* folder, const std::function<bool(const char* name)>& matches);
// Renames within or between folders; a name inside a run-time folder is taken relative to the
// held folder.
bool FsRename(const char* from, const char* to);
// Makes one folder with the given mode (0777 & umask when left).
bool FsMakeFolder(const char* path, unsigned mode = 0777);
bool FsIsFolder(const char* path);
bool FsIsFile(const char* path);
// The current folder with a trailing separator, or empty when it cannot be read.
std::string FsCurrentFolder();

// Windows-like attribute words synthesised from the file's status.
constexpr uint32_t kAttrReadOnly = 0x01;      // no write permission bit
constexpr uint32_t kAttrHidden = 0x02;        // name begins with '.'
constexpr uint32_t kAttrFolder = 0x10;        // a folder
constexpr uint32_t kAttrNormal = 0x80;        // a plain file with none of the above
constexpr uint32_t kAttrInvalid = 0xFFFFFFFF; // status cannot be read

// Times are Windows FILETIME values: 100 ns units since 1601-01-01 UTC.
uint64_t FsUnixToFileTime(int64_t seconds, int64_t nanoseconds);

struct FsEntryInfo {
    uint32_t attributes = kAttrInvalid;
    bool isFolder = false;     // a real folder (a link to a folder is not one)
    bool isFile = false;       // a regular file, or a link to one
    bool isLink = false;       // the entry itself is a symbolic link
    uint64_t creationTime = 0; // birth time, or the last-write time where there is none
    uint64_t lastAccessTime = 0;
    uint64_t lastWriteTime = 0;
    uint64_t size = 0;
};

// Status of a path. A link is described by what it points to, except that a link to a
// folder is never reported as a folder (walks do not follow folder links). False when the
// status cannot be read (info->attributes is then kAttrInvalid).
bool FsStat(const char* path, FsEntryInfo* info);
// The attribute word alone (kAttrInvalid on failure).
uint32_t FsAttributes(const char* path);

// Lists one folder, "." and ".." included, in the order the file system gives.
class FsFolderReader
{
  public:
    FsFolderReader() = default;
    ~FsFolderReader() { Close(); }
    FsFolderReader(const FsFolderReader&) = delete;
    FsFolderReader& operator=(const FsFolderReader&) = delete;

    bool Open(const char* folder);
    // The next entry's name; false at the end.
    bool Next(std::string* name);
    void Close();

  private:
    void* dir_ = nullptr;
};

// The run-time folders: the folders the program creates, writes and deletes files in ("Temps"
// and "ThumbnailTemps" of the user's cache folder, and any folder named with FsAddRunFolder).
// Each is opened once, checked and kept as a descriptor; everything inside it is created,
// opened, renamed and deleted relative to that descriptor, so a folder swapped for a link
// while the program runs never leads a write or a delete out of it. The per-user folders are
// made when missing (mode 0700) and must be real folders of this user's, reached from a cache
// root that is one too; group and others lose any access. A folder added with FsAddRunFolder
// must be a real folder of this user's and keeps its mode.
//
// Opens (or checks again) the run-time folder `folder` and holds it; a folder that has gone
// or been replaced since it was held is opened anew. False with the reason (naming the
// folder) in *problem. Any other folder than a run-time one: true, nothing held.
bool FsHoldRunFolder(const std::string& folder, std::string* problem = nullptr);
// Makes `folder` a run-time folder of the user's own choosing (not made by the program).
void FsAddRunFolder(const std::string& folder);
// True when `folder` (with or without its trailing separator) is a run-time folder.
bool FsIsRunFolder(const std::string& folder);

// Kinds of file that come from outside the program, each read with a size cap of its own.
enum class FsInputKind {
    Settings,   // the registry files of the user's and the machine's settings
    Definition, // VRKS3.CFG, ui.def, the printer capability files, the driver profiles
    Picture,    // the pictures ui.def names
    Layout,     // layout files
    StartFile,  // start files handed over with "-f"
    Order,      // a camera's print order
};
// The largest file of the kind that is read, in bytes, and the kind's name in words
// ("settings file"). The settings and definitions are a few kilobytes; the caps leave room
// for files many times that size and keep what a refused file can cost bounded.
constexpr uint64_t FsInputCap(FsInputKind kind)
{
    constexpr uint64_t kMiB = 1024 * 1024;
    switch (kind) {
    case FsInputKind::Settings:
        return 1 * kMiB;
    case FsInputKind::Picture:
        return 32 * kMiB;
    case FsInputKind::Definition:
    case FsInputKind::Layout:
    case FsInputKind::StartFile:
    case FsInputKind::Order:
        return 4 * kMiB;
    }
    return 0;
}
const char* FsInputName(FsInputKind kind);

// What a file read from outside was: its device and inode, and whether there was one.
struct FsFileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool known = false;
};

enum class FsInputResult {
    Read,       // the whole file is in *bytes
    Missing,    // nothing at the path
    NotRegular, // a folder, a device, a FIFO or a socket: never read, never waited on
    TooLarge,   // larger than the kind's cap: not read
    Failed,     // it cannot be opened or read (no permission, an I/O error, no memory)
};
// Reads a whole file from outside: opened without waiting (a FIFO never holds the program),
// checked to be a regular file on the descriptor that is read, read up to the kind's cap and
// never past it (a file that grows while it is read is refused too). No allocation failure
// leaves the call. *why (when not null) gets the reason in words when the result is not Read
// ("not a regular file", "larger than 4 MB", the system's reason); *identity the file read.
FsInputResult FsReadInputFile(const char* path, FsInputKind kind, std::string* bytes,
                              std::string* why = nullptr, FsFileIdentity* identity = nullptr);
// "the settings file PATH is not read: WHY", the one line every refusal of an outside file is
// told in.
std::string FsInputRefusal(const char* path, FsInputKind kind, const std::string& why);
// Deletes the file at path only while it is still the one described by identity (the name
// may have been given to another file since it was read). False when it is not, or when the
// delete fails.
bool FsRemoveFileIfSame(const char* path, const FsFileIdentity& identity);

// Kind of the volume that holds a path.
enum class DriveKind {
    Unknown = 0,   // the path does not exist or its volume cannot be told
    Removable = 2, // removable block device or optical disc
    Fixed = 3,
    Remote = 4, // network file systems
    RamDisk = 5 // tmpfs, ramfs
};
DriveKind FsDriveKind(const char* path);
// The kind a mount's file-system type gives; removableBlock tells that its block device
// says it is removable.
DriveKind FsDriveKindOf(const std::string& fstype, bool removableBlock);

// Size of the volume that holds path (or its nearest existing parent) and the bytes
// available to this user on it. False when it cannot be read.
bool FsDiskSpace(const char* path, uint64_t* total, uint64_t* available);
