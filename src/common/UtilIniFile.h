// Reader of the ini-style text files that hold all configuration (VRKS3.CFG, ui.def, the
// printer capability files, the start file). A file is read whole on the first lookup and
// kept as a flat list of (section, key, value) entries; lookups ignore ASCII case, and the
// first of duplicate entries wins.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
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
    ~UtilIniFile();
    UtilIniFile(const UtilIniFile&) = delete;
    UtilIniFile& operator=(const UtilIniFile&) = delete;

    // 1 when found, 0 otherwise; out gets the default first, then the value, cut at a whole
    // character to outSize bytes with the NUL.
    int GetString(const char* section, const char* key, const char* def, char* out, size_t outSize);
    int GetInt(const char* section, const char* key, int def);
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

  private:
    int Load();
    void Index(size_t i);
    const IniEntry* Find(const char* section, const char* key);

    char path_[512];
    bool loaded_ = false;
    bool modified_ = false;
    std::vector<IniEntry> entries_;
    // Case-folded "section\x01key" to the first entry with that section and key.
    std::unordered_map<std::string, size_t> index_;
    // Case-folded section name to its entries, in file order.
    std::unordered_map<std::string, std::vector<size_t>> sections_;
};
