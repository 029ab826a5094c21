// Ini-style reader: bounded fields, whole-character cuts, a UTF-8 BOM skipped, and a
// case-folded index that keeps first-match order.
#include "common/UtilIniFile.h"

#include "common/Memory.h"
#include "common/Paths.h"
#include "common/Result.h"
#include "common/Strings.h"
#include "common/UtilFile.h"
#include "platform/CodePage.h"
#include "platform/UserFolders.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <unistd.h>

namespace
{
// Reads an ini file once, on first use, into a list of entries that lookups and changes then work
// on. Parse fills entries_, while index_ leads from a folded section and key to a position in that
// list and sections_ holds the positions belonging to each section. These positions stay valid
// because entries are only appended, or all cleared together. SetString changes the list in
// memory, and Flush, called at the latest by the destructor, writes it back. The base folder for
// files given by name alone is shared by all objects under g_baseMutex.
std::mutex g_baseMutex;
// Empty until SetBaseFolder or the first constructor that takes a bare name fills it.
char g_baseFolder[512] = "";

// Folds as CompareNoCase compares: single-byte a-z only, never a byte inside a multi-byte
// character (a Shift-JIS trail byte may be an ASCII letter).
std::string Fold(const char* s)
{
    std::string r;
    for (const char* p = s; *p;) {
        int len = CharLength(p);
        if (len == 1)
            r.push_back((*p >= 'a' && *p <= 'z') ? static_cast<char>(*p - 32) : *p);
        else
            r.append(p, static_cast<size_t>(len));
        p += len;
    }
    return r;
}

// Position of the first single-byte c in s, stepping over whole characters.
size_t FindChar(const std::string& s, char c)
{
    for (size_t i = 0; i < s.size();) {
        // i stands on the first byte of a character each time, so a trail byte with the value of c
        // is never taken for it.
        if (s[i] == c)
            return i;
        i += static_cast<size_t>(CharLength(s.c_str() + i));
    }
    return std::string::npos;
}

std::string IndexKey(const char* section, const char* key)
{
    // The separator keeps pairs apart that would join to the same text: "ab" with "c" and "a" with
    // "bc" would both be "ABC" without it.
    return Fold(section) + '\x01' + Fold(key);
}

void CopyField(char* out, size_t outSize, const std::string& s)
{
    CopyString(out, outSize, s.c_str());
}
} // namespace

void UtilIniFile::SetBaseFolder(const char* folder)
{
    std::lock_guard<std::mutex> lock(g_baseMutex);
    CopyString(g_baseFolder, sizeof g_baseFolder, folder ? folder : "");
}

void UtilIniFile::GetBaseFolder(char* out, size_t outSize)
{
    std::lock_guard<std::mutex> lock(g_baseMutex);
    CopyString(out, outSize, g_baseFolder);
}

UtilIniFile::UtilIniFile(const char* name)
{
    char base[512];
    {
        std::lock_guard<std::mutex> lock(g_baseMutex);
        // The configuration folder is looked up once and kept, so a later SetBaseFolder affects
        // only objects constructed after it.
        if (!g_baseFolder[0])
            CopyString(g_baseFolder, sizeof g_baseFolder, GetConfigFolder().c_str());
        // A private copy taken under the lock lets the path be joined after the lock is released.
        CopyString(base, sizeof base, g_baseFolder);
    }
    // A path that cannot be joined is left empty, which Load treats as a missing file.
    if (JoinPath(path_, sizeof path_, base, name ? name : "") != 0)
        path_[0] = 0;
}

UtilIniFile::UtilIniFile(FullPath, const char* path)
{
    CopyString(path_, sizeof path_, path ? path : "");
}

UtilIniFile::UtilIniFile(FullPath, const char* path, FsInputKind kind) : kind_(kind)
{
    CopyString(path_, sizeof path_, path ? path : "");
}

UtilIniFile::~UtilIniFile()
{
    // The result is lost here, so a caller that must know whether the changes reached the disk has
    // to call Flush itself beforehand.
    Flush();
}

void UtilIniFile::Index(size_t i)
{
    // emplace leaves an existing key alone, so the first of several equal entries answers lookups.
    // The section list takes duplicates too, and they show in CountKeys and GetSection. The entry
    // must already be in entries_.
    index_.emplace(IndexKey(entries_[i].section, entries_[i].key), i);
    sections_[Fold(entries_[i].section)].push_back(i);
}

int UtilIniFile::Load()
{
    if (loaded_)
        return 0;
    // Set before the read, so that a missing or refused file is not tried again at each lookup.
    loaded_ = true;
    std::string data;
    std::string why;
    result_ =
        path_[0] ? FsReadInputFile(path_, kind_, &data, &why, &identity_) : FsInputResult::Missing;
    // A missing file is not an error, nor is a refused one: lookups give their defaults.
    if (result_ == FsInputResult::Missing)
        return 0;
    if (result_ != FsInputResult::Read) {
        reason_ = why;
        problem_ = FsInputRefusal(path_, kind_, why);
        return 0;
    }
    try {
        Parse(data);
    } catch (const std::bad_alloc&) {
        // Setting a reason is enough: the block below then drops whatever Parse had already
        // indexed.
        why = "there is not enough memory for its entries";
        entries_.clear();
    }
    if (entries_.size() > kMaxIniEntries)
        why = "it holds more than " + std::to_string(kMaxIniEntries) + " entries";
    if (!why.empty()) {
        // The list, the index, the section lists and the cut marks are emptied together, since the
        // last three hold positions in the first. Lookups then give their defaults, as for a
        // missing file.
        entries_.clear();
        entries_.shrink_to_fit();
        index_.clear();
        sections_.clear();
        cutValues_.clear();
        result_ = FsInputResult::TooLarge;
        reason_ = why;
        problem_ = FsInputRefusal(path_, kind_, why);
    }
    return 0;
}

FsInputResult UtilIniFile::LoadResult()
{
    Load();
    return result_;
}

const std::string& UtilIniFile::Problem()
{
    Load();
    return problem_;
}

const std::string& UtilIniFile::Reason()
{
    Load();
    return reason_;
}

const FsFileIdentity& UtilIniFile::Identity()
{
    Load();
    return identity_;
}

void UtilIniFile::Parse(const std::string& data)
{
    entries_.reserve(1024);
    const char* p = data.data();
    const char* end = p + data.size();
    size_t size = data.size();
    // Without this step the mark would become part of the first line, and a section header there
    // would not be recognised.
    if (size >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
        p += 3;
    std::string section;
    bool haveSection = false;
    while (p < end) {
        // Skip blanks, tabs and line ends before a line's first character.
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n'))
            ++p;
        if (p >= end)
            break;
        const char* lineEnd = p;
        while (lineEnd < end && *lineEnd != '\r' && *lineEnd != '\n')
            ++lineEnd;
        // A NUL inside a line ends its text there.
        std::string line(p, static_cast<size_t>(lineEnd - p));
        line = line.c_str();
        p = lineEnd;
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            // Searched by whole characters because "]" can be the second byte of a Shift-JIS
            // character.
            size_t close = FindChar(line, ']');
            // A header without its bracket is skipped, and the lines after it still count towards
            // the section before it.
            if (close == std::string::npos)
                continue;
            // For "[Main]" close is 5, so four characters are taken from position 1.
            section = line.substr(1, close - 1);
            haveSection = true;
            continue;
        }
        // The first "=" splits the line, so "a=b=c" has the key "a" and the value "b=c". A plain
        // search is enough, as Shift-JIS trail bytes start at 0x40, above "=".
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        // Key: tabs dropped; blanks dropped only where nothing but blanks and tabs follow.
        std::string rawKey = line.substr(0, eq);
        std::string key;
        for (size_t i = 0; i < rawKey.size(); ++i) {
            char c = rawKey[i];
            if (c == '\t')
                continue;
            if (c == ' ') {
                // Looks ahead to tell a blank inside the key from one at its end: "Max Size  ="
                // gives "Max Size".
                size_t j = i + 1;
                while (j < rawKey.size() && (rawKey[j] == ' ' || rawKey[j] == '\t'))
                    ++j;
                if (j == rawKey.size())
                    continue;
            }
            key.push_back(c);
        }
        size_t v = eq + 1;
        while (v < line.size() && (line[v] == ' ' || line[v] == '\t'))
            ++v;
        std::string value = line.substr(v);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.pop_back();
        // An entry without a value is not stored, so its lookup gives the default and a later line
        // with the same key can still supply the value. Lines before the first header, or under
        // "[]", are dropped as well.
        if (value.empty() || !haveSection || section.empty())
            continue;
        IniEntry e;
        CopyField(e.section, sizeof e.section, section);
        CopyField(e.key, sizeof e.key, key);
        CopyField(e.value, sizeof e.value, value);
        // One past the cap is enough to refuse the file.
        if (entries_.size() > kMaxIniEntries)
            return;
        // A value as long as the field has already lost its last byte to the terminator. The size
        // before the append is the position the new entry will have.
        if (value.size() >= sizeof e.value)
            cutValues_.insert(entries_.size());
        entries_.push_back(e);
        Index(entries_.size() - 1);
    }
}

const IniEntry* UtilIniFile::Find(const char* section, const char* key)
{
    Load();
    auto it = index_.find(IndexKey(section ? section : "", key ? key : ""));
    if (it == index_.end())
        return nullptr;
    // The pointer leads into the vector, so it must not be kept across a SetString, whose append
    // may move the entries.
    return &entries_[it->second];
}

int UtilIniFile::GetString(const char* section, const char* key, const char* def, char* out,
                           size_t outSize)
{
    // The default goes in first, so out is filled whether or not the key is found. A null out
    // makes this a mere test for the key.
    if (out && outSize)
        CopyString(out, outSize, def ? def : "");
    const IniEntry* e = Find(section, key);
    if (!e)
        return 0;
    if (out && outSize)
        CopyString(out, outSize, e->value);
    return 1;
}

int UtilIniFile::GetInt(const char* section, const char* key, int def)
{
    const IniEntry* e = Find(section, key);
    // The default stands in only for an absent key: a value without digits, such as "yes", gives
    // 0.
    return e ? ParseDecimal(e->value) : def;
}

int UtilIniFile::CountKeys(const char* section)
{
    Load();
    const auto it = sections_.find(Fold(section ? section : ""));
    return it != sections_.end() ? static_cast<int>(it->second.size()) : 0;
}

int UtilIniFile::GetSection(IniKeyValue** items, int* count, const char* section)
{
    Load();
    *items = nullptr;
    *count = 0;
    // Counted from the same section list that the loop below walks, so k ends at n and stays
    // within the array.
    int n = CountKeys(section);
    auto* arr =
        static_cast<IniKeyValue*>(AllocZeroMemory(sizeof(IniKeyValue) * static_cast<size_t>(n)));
    if (!arr)
        return ERR_NOMEMORY;
    int k = 0;
    if (const auto it = sections_.find(Fold(section ? section : "")); it != sections_.end()) {
        for (const size_t i : it->second) {
            const IniEntry& e = entries_[i];
            // Copies as many bytes as the target field has, so the fields of IniEntry must be at
            // least as large as those of IniKeyValue.
            std::memcpy(arr[k].key, e.key, sizeof arr[k].key);
            std::memcpy(arr[k].value, e.value, sizeof arr[k].value);
            ++k;
        }
    }
    *items = arr;
    *count = n;
    return 0;
}

bool UtilIniFile::ValueWasCut(const char* section, const char* key)
{
    const IniEntry* e = Find(section, key);
    // The cut marks are kept by position, which the distance from the start of the list gives
    // back.
    return e != nullptr && cutValues_.count(static_cast<size_t>(e - entries_.data())) != 0;
}

size_t UtilIniFile::EntryCount()
{
    Load();
    return entries_.size();
}

void UtilIniFile::SetString(const char* section, const char* key, const char* value)
{
    // The file must be read before the first change, or Flush would write the changed keys alone
    // and lose the others.
    Load();
    auto it = index_.find(IndexKey(section ? section : "", key ? key : ""));
    if (it != index_.end()) {
        CopyString(entries_[it->second].value, sizeof entries_[it->second].value,
                   value ? value : "");
        // The mark described the value read from the file, which has just been replaced.
        cutValues_.erase(it->second);
    } else {
        IniEntry e;
        CopyString(e.section, sizeof e.section, section ? section : "");
        CopyString(e.key, sizeof e.key, key ? key : "");
        CopyString(e.value, sizeof e.value, value ? value : "");
        entries_.push_back(e);
        Index(entries_.size() - 1);
    }
    modified_ = true;
}

void UtilIniFile::SetInt(const char* section, const char* key, int value)
{
    // The longest int, "-2147483648", takes 12 bytes with its terminator.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", value);
    SetString(section, key, buf);
}

int UtilIniFile::Flush()
{
    if (!modified_)
        return 0;
    std::vector<const IniEntry*> order;
    for (const auto& e : entries_)
        order.push_back(&e);
    // Brings entries of one section together even when the file had its header twice: [B] x, [A]
    // y, [B] z is written as [A] y, [B] x, z. The sort must be stable, because among equal keys of
    // a section the first one answers lookups and has to stay first.
    std::stable_sort(order.begin(), order.end(), [](const IniEntry* a, const IniEntry* b) {
        return std::strcmp(a->section, b->section) < 0;
    });
    // The text is built from the entries alone, so comment lines and blank lines, which Parse
    // skips, are not written back.
    std::string text;
    const char* current = nullptr;
    for (const IniEntry* e : order) {
        // The null test makes the first entry write its header, even when its section name is
        // empty.
        if (!current || std::strcmp(current, e->section) != 0) {
            text += "[" + std::string(e->section) + "]\n";
            current = e->section;
        }
        text += std::string(e->key) + "=" + e->value + "\n";
    }
    // Write beside the file and rename, so a failed write never loses the old file.
    std::string tmp = std::string(path_) + ".new";
    uint32_t put = 0;
    if (WriteFileAt(tmp.c_str(), text.data(), 0, static_cast<uint32_t>(text.size()), &put, 2) !=
            0 ||
        put != text.size() || std::rename(tmp.c_str(), path_) != 0) {
        ::unlink(tmp.c_str());
        return ERR_WRITE;
    }
    // Cleared only after the rename, so after a failure a later Flush, or the destructor, tries
    // again.
    modified_ = false;
    return 0;
}
