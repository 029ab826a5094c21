// Folder walk over the platform folder listing; folder links are never followed.
#include "common/FolderWalk.h"

#include "common/Result.h"
#include "common/Strings.h"
#include "platform/FileSystem.h"
#include "platform/UserFolders.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Far beyond any path a record holds, and the most the system takes; deeper folders are not
// entered, so that the walk stays bounded however the folders are mounted.
constexpr size_t kMaxWalkPath = 4096;

const char* BaseName(const char* path)
{
    const char* s = FindLastChar(path, kPathSep);
    return s ? s + 1 : path;
}

PseudoFolderTest g_pseudoFolderTest = nullptr;

bool IsPseudoFolder(const char* folder)
{
    return g_pseudoFolderTest ? g_pseudoFolderTest(folder) : FsIsPseudoFileSystem(folder);
}

struct FolderId {
    uint64_t device, inode;
};

struct WalkJob {
    const WalkExtension* table;
    int count;
    WalkCallback cb;
    void* user;
    bool recurse;
    WalkTooLongCallback tooLong;
    std::vector<FolderId> above; // the folders being walked, outermost first
};

int Walk(WalkJob& job, const std::string& folder, const FolderId& id)
{
    if (IsPseudoFolder(folder.c_str()))
        return 0;
    FsFolderReader reader;
    if (!reader.Open(folder.c_str()))
        return ERR_OPEN;
    job.above.push_back(id);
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
            // Links to folders are not folders here, so a link loop cannot recurse; a bind
            // mount of a folder above would, and is recognised by its identity.
            const bool seen =
                std::any_of(job.above.begin(), job.above.end(), [&](const FolderId& a) {
                    return a.device == info.device && a.inode == info.inode;
                });
            if (job.recurse && !seen && full.size() < kMaxWalkPath)
                Walk(job, full, FolderId{info.device, info.inode});
            continue;
        }
        if (!info.isFile || !MatchExtension(name.c_str(), job.table, job.count))
            continue;
        if (full.size() >= sizeof(PhotoFileRecord::path)) {
            // A path the record cannot hold is never reported cut, but it is told.
            if (job.tooLong)
                job.tooLong(prefix.substr(0, prefix.size() - 1), name.c_str(), job.user);
            continue;
        }
        PhotoFileRecord r;
        r.creationTime = FileTime::FromValue(info.creationTime);
        r.sortDate = FileTime::FromValue(info.lastAccessTime);
        r.lastWriteTime = FileTime::FromValue(info.lastWriteTime);
        r.fileSize = FileTime::FromValue(info.size);
        std::memcpy(r.path, full.c_str(), full.size() + 1);
        job.cb(r, job.user);
    }
    job.above.pop_back();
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

void SetPseudoFolderTest(PseudoFolderTest test)
{
    g_pseudoFolderTest = test;
}

int WalkFolder(const char* folder, const WalkExtension* table, int count, WalkCallback callback,
               void* user, bool recurse, WalkTooLongCallback tooLong)
{
    if (!folder || !callback)
        return ERR_OPEN;
    if (count < 0)
        count = 0;
    if (count > kMaxWalkExtensions)
        count = kMaxWalkExtensions;
    FsEntryInfo info;
    const FolderId id = FsStat(folder, &info) ? FolderId{info.device, info.inode} : FolderId{0, 0};
    WalkJob job{table, count, callback, user, recurse, tooLong, {}};
    return Walk(job, folder, id);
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
                     bool recurse, WalkTooLongCallback tooLong)
{
    WalkExtension table[kMaxWalkExtensions];
    int n = ParseExtensionList(list, table, kMaxWalkExtensions);
    return WalkFolder(folder, table, n, callback, user, recurse, tooLong);
}
