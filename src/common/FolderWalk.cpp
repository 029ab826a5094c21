// Folder walk over opendir/readdir with lstat, so folder links are never followed.
#include "common/FolderWalk.h"

#include "common/Result.h"
#include "common/Strings.h"
#include "platform/UserFolders.h"

#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
uint64_t Ft(const struct timespec& t)
{
    return UnixToFileTime(t.tv_sec, t.tv_nsec);
}

uint32_t AttributesOf(const char* name, const struct stat& st)
{
    uint32_t a = 0;
    if (S_ISDIR(st.st_mode))
        a |= 0x10;
    if (name[0] == '.')
        a |= 0x02;
    if ((st.st_mode & 0222) == 0)
        a |= 0x01;
    if (a == 0)
        a = 0x80;
    return a;
}

const char* BaseName(const char* path)
{
    const char* s = FindLastChar(path, kPathSep);
    return s ? s + 1 : path;
}

int Walk(const std::string& folder, const WalkExtension* table, int count, WalkCallback cb,
         void* user, bool recurse)
{
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return ERR_OPEN;
    std::string prefix = folder;
    if (prefix.empty() || prefix.back() != kPathSep)
        prefix.push_back(kPathSep);
    while (struct dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        std::string full = prefix + e->d_name;
        struct stat lst {
        };
        if (::lstat(full.c_str(), &lst) != 0)
            continue;
        struct stat st = lst;
        if (S_ISLNK(lst.st_mode)) {
            if (::stat(full.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
                continue; // dangling link, or a link to a folder: not followed
        }
        uint32_t attr = AttributesOf(e->d_name, st);
        if (attr == 0x02)
            continue;
        if (S_ISDIR(st.st_mode)) {
            if (recurse)
                Walk(full, table, count, cb, user, recurse);
            continue;
        }
        if (!S_ISREG(st.st_mode))
            continue;
        if (!MatchExtension(e->d_name, table, count))
            continue;
        if (full.size() >= sizeof(PhotoFileRecord::path))
            continue; // a path the record cannot hold is never reported cut
        PhotoFileRecord r;
        r.creationTime = FileTime::FromValue(Ft(st.st_mtim));
        r.sortDate = FileTime::FromValue(Ft(st.st_atim));
        r.lastWriteTime = FileTime::FromValue(Ft(st.st_mtim));
        r.fileSize = FileTime::FromValue(static_cast<uint64_t>(st.st_size));
        std::memcpy(r.path, full.c_str(), full.size() + 1);
        cb(r, user);
    }
    ::closedir(d);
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
    struct stat st {
    };
    if (!path || ::stat(path, &st) != 0)
        return 0xFFFFFFFFu;
    return AttributesOf(BaseName(path), st);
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
