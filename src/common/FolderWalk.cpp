// Folder walk over the platform folder listing; folder links are never followed.
#include "common/FolderWalk.h"

#include "common/Result.h"
#include "common/Strings.h"
#include "platform/FileSystem.h"
#include "platform/UserFolders.h"

#include <cstring>
#include <string>

namespace
{
const char* BaseName(const char* path)
{
    const char* s = FindLastChar(path, kPathSep);
    return s ? s + 1 : path;
}

int Walk(const std::string& folder, const WalkExtension* table, int count, WalkCallback cb,
         void* user, bool recurse)
{
    FsFolderReader reader;
    if (!reader.Open(folder.c_str()))
        return ERR_OPEN;
    std::string prefix = folder;
    if (prefix.empty() || prefix.back() != kPathSep)
        prefix.push_back(kPathSep);
    std::string name;
    while (reader.Next(&name)) {
        if (name == "." || name == "..")
            continue;
        std::string full = prefix + name;
        FsEntryInfo info;
        // Unreadable entries, dangling links and files that are exactly hidden are skipped.
        if (!FsStat(full.c_str(), &info) || info.attributes == kAttrHidden)
            continue;
        if (info.isFolder) {
            // Links to folders are not folders here, so a link loop cannot recurse.
            if (recurse)
                Walk(full, table, count, cb, user, recurse);
            continue;
        }
        if (!info.isFile || !MatchExtension(name.c_str(), table, count))
            continue;
        if (full.size() >= sizeof(PhotoFileRecord::path))
            continue; // a path the record cannot hold is never reported cut
        PhotoFileRecord r;
        r.creationTime = FileTime::FromValue(info.creationTime);
        r.sortDate = FileTime::FromValue(info.lastAccessTime);
        r.lastWriteTime = FileTime::FromValue(info.lastWriteTime);
        r.fileSize = FileTime::FromValue(info.size);
        std::memcpy(r.path, full.c_str(), full.size() + 1);
        cb(r, user);
    }
    return 0;
}
} // namespace

int MatchExtension(const char* name, const WalkExtension* table, int count)
{
    if (count == 0)
        return 1;
    const char* dot = FindLastChar(BaseName(name), '.');
    if (!dot)
        return 0;
    for (int i = 0; i < count; ++i) {
        if (CompareNoCase(dot + 1, table[i]) == 0)
            return 1;
    }
    return 0;
}

uint32_t GetFileAttributeWord(const char* path)
{
    return FsAttributes(path);
}

int WalkFolder(const char* folder, const WalkExtension* table, int count, WalkCallback callback,
               void* user, bool recurse)
{
    if (!folder || !callback)
        return ERR_OPEN;
    if (count < 0)
        count = 0;
    if (count > kMaxWalkExtensions)
        count = kMaxWalkExtensions;
    return Walk(folder, table, count, callback, user, recurse);
}

int ParseExtensionList(const char* list, WalkExtension* table, int capacity)
{
    int n = 0;
    const char* p = list ? list : "";
    while (*p && n < capacity) {
        const char* end = std::strchr(p, ';');
        size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
        if (!end && len == 0)
            break;
        if (len <= 4) {
            std::memcpy(table[n], p, len);
            table[n][len] = 0;
            ++n;
        }
        if (!end)
            break;
        p = end + 1;
    }
    return n;
}

int WalkFolderByList(const char* folder, const char* list, WalkCallback callback, void* user,
                     bool recurse)
{
    WalkExtension table[kMaxWalkExtensions];
    int n = ParseExtensionList(list, table, kMaxWalkExtensions);
    return WalkFolder(folder, table, n, callback, user, recurse);
}
