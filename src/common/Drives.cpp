// Drive kinds from the mount table and /sys/block, free space from statvfs.
#include "common/Drives.h"

#include "common/Result.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

namespace
{
std::string ExistingAncestor(std::string p)
{
    struct stat st {
    };
    while (!p.empty() && ::stat(p.c_str(), &st) != 0) {
        size_t s = p.find_last_of('/');
        if (s == std::string::npos)
            return {};
        p = s == 0 ? "/" : p.substr(0, s);
    }
    return p;
}

bool StartsWith(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

bool BlockRemovable(unsigned maj, unsigned min)
{
    char link[64];
    std::snprintf(link, sizeof link, "/sys/dev/block/%u:%u", maj, min);
    for (const char* rel : {"/removable", "/../removable"}) {
        std::ifstream f(std::string(link) + rel);
        int v = 0;
        if (f >> v)
            return v == 1;
    }
    return false;
}
} // namespace

int GetDriveKind(const char* path)
{
    if (!path || !*path)
        return DRIVEKIND_UNKNOWN;
    struct stat st {
    };
    if (::stat(path, &st) != 0)
        return DRIVEKIND_UNKNOWN;
    std::ifstream mi("/proc/self/mountinfo");
    std::string line;
    std::string fstype;
    std::string source;
    unsigned bestMaj = 0, bestMin = 0;
    while (std::getline(mi, line)) {
        std::istringstream in(line);
        std::string id, parent, devno, root, mountPoint;
        in >> id >> parent >> devno >> root >> mountPoint;
        unsigned maj = 0, min = 0;
        if (std::sscanf(devno.c_str(), "%u:%u", &maj, &min) != 2)
            continue;
        if (makedev(maj, min) != st.st_dev)
            continue;
        std::string tok;
        while (in >> tok && tok != "-") {
        }
        in >> fstype >> source;
        bestMaj = maj;
        bestMin = min;
    }
    if (fstype.empty())
        return DRIVEKIND_FIXED;
    if (fstype == "iso9660" || fstype == "udf")
        return DRIVEKIND_REMOVABLE;
    if (StartsWith(fstype, "nfs") || fstype == "cifs" || fstype == "smb3" ||
        fstype == "fuse.sshfs" || fstype == "9p")
        return DRIVEKIND_REMOTE;
    if (fstype == "tmpfs" || fstype == "ramfs")
        return DRIVEKIND_RAMDISK;
    if (bestMaj != 0 && BlockRemovable(bestMaj, bestMin))
        return DRIVEKIND_REMOVABLE;
    return DRIVEKIND_FIXED;
}

int GetDiskSpace(const char* path, uint64_t* total, uint64_t* available)
{
    std::string p = ExistingAncestor(path ? path : "");
    struct statvfs vs {
    };
    if (p.empty() || ::statvfs(p.c_str(), &vs) != 0)
        return ERR_DISKQUERY;
    if (total)
        *total = static_cast<uint64_t>(vs.f_blocks) * vs.f_frsize;
    if (available)
        *available = static_cast<uint64_t>(vs.f_bavail) * vs.f_frsize;
    return 0;
}
