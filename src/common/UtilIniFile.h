// Reader of the ini-style text files that hold all configuration (VRKS3.CFG, ui.def, the
// printer capability files, the start file). A file is read whole on the first lookup and
// kept as a flat list of (section, key, value) entries; lookups ignore ASCII case, and the
// first of duplicate entries wins. Every file is read through the file layer's bounded reader
// of outside files: a file that is not a regular file, is larger than its kind's cap or holds
// more than kMaxIniEntries entries is refused as a whole (lookups give their defaults) and the
// refusal is kept in words.
#pragma once

#include "platform/FileSystem.h"

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct IniEntry {
    char section[34];
    char key[130];
    char value[258];
};

struct IniKeyValue {
    char key[130];
    char value[258];
};

// The most entries one file may hold (their memory stays bounded whatever a file holds).
constexpr size_t kMaxIniEntries = 131072;

class UtilIniFile
{
  public:
    // The folder that relative file names are joined to (process-wide; set at start-up).
    static void SetBaseFolder(const char* folder);
    static void GetBaseFolder(char* out, size_t outSize);

    // name is joined to the base folder; nothing is read yet.
    explicit UtilIniFile(const char* name);
    // A full path, not joined to the base folder.
    struct FullPath {
    };
    UtilIniFile(FullPath, const char* path);
    // A full path read as a file of the given kind (its size cap and its name in a refusal);
    // the other constructors read a definition file.
    UtilIniFile(FullPath, const char* path, FsInputKind kind);
    ~UtilIniFile();
    UtilIniFile(const UtilIniFile&) = delete;
    UtilIniFile& operator=(const UtilIniFile&) = delete;

    // 1 when found, 0 otherwise; out gets the default first, then the value, cut at a whole
    // character to outSize bytes with the NUL.
    int GetString(const char* section, const char* key, const char* def, char* out, size_t outSize);
    int GetInt(const char* section, const char* key, int def);
    // True when the entry is there and the file's value was longer than an entry holds, so that
    // GetString gives only its beginning (a caller to whom a cut value means something else,
    // such as a path, can refuse it).
    bool ValueWasCut(const char* section, const char* key);
    int CountKeys(const char* section);
    // A new array (FreeMemory) of the section's entries in file order. 0, ERR_OPEN, ERR_NOMEMORY.
    int GetSection(IniKeyValue** items, int* count, const char* section);

    // The writer: replaces the first entry whose section and key match as lookups do, or
    // appends one. Flush rewrites a modified file through a temporary file and a rename.
    void SetString(const char* section, const char* key, const char* value);
    void SetInt(const char* section, const char* key, int value);
    int Flush();

    const char* Path() const { return path_; }
    // Number of entries held (loads the file when needed).
    size_t EntryCount();
    // How the read went (loads the file when needed): Read, Missing (no file: not an error),
    // or a refusal whose reason Problem() tells in one line naming the file ("the definition
    // file PATH is not read: not a regular file"); empty after a read or a missing file.
    FsInputResult LoadResult();
    const std::string& Problem();
    // The reason alone, without the file ("not a regular file"); empty as Problem() is.
    const std::string& Reason();
    // The file that was read (known only after a read).
    const FsFileIdentity& Identity();

  private:
    int Load();
    void Parse(const std::string& data);
    void Index(size_t i);
    const IniEntry* Find(const char* section, const char* key);

    char path_[512];
    FsInputKind kind_ = FsInputKind::Definition;
    FsInputResult result_ = FsInputResult::Missing;
    std::string problem_;
    std::string reason_;
    FsFileIdentity identity_;
    bool loaded_ = false;
    bool modified_ = false;
    std::vector<IniEntry> entries_;
    // The entries whose value in the file did not fit and was cut.
    std::unordered_set<size_t> cutValues_;
    // Case-folded "section\x01key" to the first entry with that section and key.
    std::unordered_map<std::string, size_t> index_;
    // Case-folded section name to its entries, in file order.
    std::unordered_map<std::string, std::vector<size_t>> sections_;
};
