// The removable volumes from the mount table and sysfs, or from the test folders.
#include "platform/Volumes.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include "platform/UserFolders.h"

namespace
{

// Accepts only plain decimal digits, so a sign, a blank or an empty text is refused. *out is
// written only on success.
bool ParseNumber(const std::string& text, unsigned* out)
{
    // Nine digits give at most 999999999, which fits a 32-bit unsigned, so the loop below needs no
    // overflow check.
    if (text.empty() || text.size() > 9)
        return false;
    unsigned v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    *out = v;
    return true;
}

// Undoes the table's escapes; false for any other backslash, and for a raw tab, which the
// table always writes escaped.
bool DecodeField(const std::string& field, std::string* out)
{
    out->clear();
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\t')
            return false;
        if (field[i] != '\\') {
            out->push_back(field[i]);
            continue;
        }
        // Near the end of the field substr returns fewer than three characters; such a cut-off
        // escape matches no code and the field is refused.
        const std::string code = field.substr(i + 1, 3);
        if (code == "040")
            out->push_back(' ');
        else if (code == "011")
            out->push_back('\t');
        else if (code == "012")
            out->push_back('\n');
        else if (code == "134")
            out->push_back('\\');
        else
            return false;
        // Skips the three digits; the loop's own ++i steps past the backslash. For "My\040Card"
        // the blank is written and reading goes on at "C".
        i += 3;
    }
    return true;
}

// Splits the line at blanks and picks the fields by position. Splitting comes before decoding,
// because a blank inside a path is still written as \040 at that point. On false, *e may be partly
// filled, so the caller has to drop it.
bool ParseLine(const std::string& line, MountEntry* e)
{
    std::vector<std::string> f;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        if (i >= line.size())
            break;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ')
            ++i;
        f.push_back(line.substr(start, i - start));
    }
    // id, parent, major:minor, root, mount point, options, optional fields, "-", type, source.
    size_t dash = 6;
    // The number of optional fields varies from none upward, so the "-" is searched for from index
    // 6 on. In "36 35 8:17 / /media/card rw - vfat /dev/sdb1 rw" it is at index 6, which puts the
    // type at 7 and the source at 8.
    while (dash < f.size() && f[dash] != "-")
        ++dash;
    // Both the type and the source must follow the dash. A line without a dash ends here too,
    // since dash then is at least f.size().
    if (dash + 2 >= f.size())
        return false;
    const std::string& devno = f[2];
    const size_t colon = devno.find(':');
    if (colon == std::string::npos || !ParseNumber(devno.substr(0, colon), &e->major) ||
        !ParseNumber(devno.substr(colon + 1), &e->minor))
        return false;
    return DecodeField(f[3], &e->root) && DecodeField(f[4], &e->mountPoint) &&
           DecodeField(f[dash + 1], &e->fsType) && DecodeField(f[dash + 2], &e->source) &&
           !e->mountPoint.empty() && e->mountPoint[0] == '/';
}

// Reads to the end of the stream instead of asking for a size first, as files under /proc report a
// size of 0. A file that can't be opened gives an empty string, which later parses to no mounts.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads the leading number and ignores what follows it, such as the newline sysfs adds. Only the
// return value tells whether *value is usable.
bool ReadInt(const std::string& path, long long* value)
{
    std::ifstream in(path);
    return static_cast<bool>(in >> *value);
}

// "/" itself is kept, so the root never turns into an empty path.
std::string WithoutTrailingSlash(std::string p)
{
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

// Expects a path without a trailing slash; "/" gives an empty name.
std::string BaseName(const std::string& p)
{
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Compares whole path components: "/media/card2" is not under "/media/card", because the character
// after the prefix is "2" and not "/". A folder counts as under itself.
bool IsUnder(const std::string& path, const std::string& folder)
{
    // The root needs its own case, since the test below would look for a second "/" right after
    // the first.
    if (folder == "/")
        return !path.empty() && path[0] == '/';
    return path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

// The whole disk behind a block device: its sysfs folder and name. A partition's folder is
// below its disk's and holds a "partition" file.
bool DiskOf(const std::string& sysfs, unsigned major, unsigned minor, std::string* diskFolder)
{
    char devno[32];
    std::snprintf(devno, sizeof devno, "/dev/block/%u:%u", major, minor);
    const std::string link = sysfs + devno;
    char real[PATH_MAX];
    // The link <sysfs>/dev/block/major:minor leads to the device's real folder. Resolving it
    // matters because a partition's disk is found by going one folder up, and because the caller
    // compares the results as text.
    if (::realpath(link.c_str(), real) == nullptr)
        return false;
    std::string folder = real;
    struct stat st {
    };
    // For a partition, ".../block/sdb/sdb1" is cut to ".../block/sdb"; a whole disk has no
    // "partition" file and keeps its folder.
    if (::stat((folder + "/partition").c_str(), &st) == 0) {
        const size_t slash = folder.rfind('/');
        if (slash == std::string::npos || slash == 0)
            return false;
        folder.resize(slash);
    }
    *diskFolder = folder;
    return true;
}

// SD slots often call themselves fixed, so an mmc disk counts whatever its flag says.
bool IsRemovableDisk(const std::string& diskFolder)
{
    if (BaseName(diskFolder).rfind("mmcblk", 0) == 0)
        return true;
    long long flag = 0;
    return ReadInt(diskFolder + "/removable", &flag) && flag == 1;
}

// Identifies a mounted file system's device, whatever folder it is mounted on.
struct DeviceId {
    unsigned major, minor;
    bool operator==(const DeviceId&) const = default;
};

bool Contains(const std::vector<DeviceId>& ids, unsigned major, unsigned minor)
{
    return std::find(ids.begin(), ids.end(), DeviceId{major, minor}) != ids.end();
}

// Gives the order the header promises: mounted volumes by mount point, then slots by device name.
// The first test puts the volume with a mount point ahead, so an empty one never sorts first.
void SortVolumes(std::vector<RemovableVolume>* volumes)
{
    std::stable_sort(volumes->begin(), volumes->end(),
                     [](const RemovableVolume& a, const RemovableVolume& b) {
                         if (a.mountPoint.empty() != b.mountPoint.empty())
                             return b.mountPoint.empty();
                         if (a.mountPoint != b.mountPoint)
                             return a.mountPoint < b.mountPoint;
                         return a.device < b.device;
                     });
}

// Makes one volume per distinct folder, comparing after trailing slashes are removed, so "/a/" and
// "/a" count once. Device name and numbers stay at their defaults.
std::vector<RemovableVolume> TestFolderVolumes(const std::vector<std::string>& folders)
{
    std::vector<RemovableVolume> out;
    for (const std::string& f : folders) {
        RemovableVolume v;
        v.mountPoint = WithoutTrailingSlash(f);
        v.label = BaseName(v.mountPoint);
        struct stat st {
        };
        // A missing path, or one that is not a folder, stays in the list as an empty slot.
        v.hasMedium = ::stat(v.mountPoint.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        const bool listed = std::any_of(out.begin(), out.end(), [&](const RemovableVolume& o) {
            return o.mountPoint == v.mountPoint;
        });
        if (!listed)
            out.push_back(std::move(v));
    }
    return out;
}

} // namespace

std::vector<MountEntry> ParseMountInfo(const char* text, size_t size)
{
    std::vector<MountEntry> out;
    if (text == nullptr)
        return out;
    size_t start = 0;
    while (start < size) {
        const void* nl = std::memchr(text + start, '\n', size - start);
        // The last line may lack its newline; it then ends at size, and start moves past size to
        // end the loop.
        const size_t end = nl ? static_cast<size_t>(static_cast<const char*>(nl) - text) : size;
        std::string line(text + start, end - start);
        // A NUL can only come from a damaged file; the line ends there.
        line.resize(std::strlen(line.c_str()));
        MountEntry e;
        if (ParseLine(line, &e))
            out.push_back(std::move(e));
        start = end + 1;
    }
    return out;
}

// Reverses DecodeField, so a path with blanks can be written into a mount table and read back
// unchanged.
std::string EscapeMountInfoField(const std::string& field)
{
    std::string out;
    for (char c : field) {
        switch (c) {
        case ' ':
            out += "\\040";
            break;
        case '\t':
            out += "\\011";
            break;
        case '\n':
            out += "\\012";
            break;
        case '\\':
            out += "\\134";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

std::string CanonicalPath(const std::string& path)
{
    char real[PATH_MAX];
    // realpath fails for a path that does not exist; the text is then kept, with only its trailing
    // slashes removed.
    if (!path.empty() && ::realpath(path.c_str(), real) != nullptr)
        return real;
    return WithoutTrailingSlash(path);
}

VolumeSources ReadVolumeSources()
{
    VolumeSources s;
    if (const char* list = std::getenv("KESTROVA_PHOTO_DEVICES")) {
        s.testFolders = true;
        const std::string text = list;
        size_t start = 0;
        // The "<=" lets the loop take the piece after the last colon, even an empty one. Empty and
        // relative pieces are dropped, so "/a::b:/c" gives "/a" and "/c".
        while (start <= text.size()) {
            size_t colon = text.find(':', start);
            if (colon == std::string::npos)
                colon = text.size();
            const std::string folder = text.substr(start, colon - start);
            if (!folder.empty() && folder[0] == '/')
                s.folders.push_back(folder);
            start = colon + 1;
        }
    }
    const char* mountinfo = std::getenv("KESTROVA_MOUNTINFO");
    const std::string table =
        ReadFile(mountinfo && *mountinfo ? mountinfo : "/proc/self/mountinfo");
    s.mounts = ParseMountInfo(table.data(), table.size());
    const char* sysfs = std::getenv("KESTROVA_SYSFS");
    s.sysfs = WithoutTrailingSlash(sysfs && *sysfs ? sysfs : "/sys");
    if (const char* home = std::getenv("HOME"); home && *home)
        s.neverCards.push_back(home);
    s.neverCards.push_back(GetInstallFolder());
    return s;
}

// The result points into mounts, so it is valid only as long as that vector is unchanged. Null
// when no mount point contains the path.
const MountEntry* MountHolding(const std::vector<MountEntry>& mounts, const std::string& path)
{
    const MountEntry* best = nullptr;
    size_t bestLength = 0;
    for (const MountEntry& m : mounts) {
        const std::string mp = WithoutTrailingSlash(m.mountPoint);
        if (IsUnder(path, mp) && (best == nullptr || mp.size() >= bestLength)) {
            best = &m;
            bestLength = mp.size();
        }
    }
    return best;
}

std::vector<RemovableVolume> RemovableVolumesOf(const VolumeSources& sources, bool emptySlots)
{
    // emptySlots has no effect here: listed folders that do not exist are returned as slots either
    // way.
    if (sources.testFolders) {
        std::vector<RemovableVolume> folders = TestFolderVolumes(sources.folders);
        SortVolumes(&folders);
        return folders;
    }

    // Exclusion goes by device number and not by path, so another mount of the same device, such
    // as a bind mount of the home volume, is left out as well.
    std::vector<DeviceId> excluded;
    for (const MountEntry& m : sources.mounts) {
        if (m.mountPoint == "/")
            excluded.push_back({m.major, m.minor});
    }
    for (const std::string& p : sources.neverCards) {
        if (const MountEntry* m = MountHolding(sources.mounts, CanonicalPath(p)))
            excluded.push_back({m->major, m->minor});
    }

    std::vector<RemovableVolume> out;
    std::vector<std::string> disksSeen;
    for (const MountEntry& m : sources.mounts) {
        // Only block devices are cards: tmpfs, network and other virtual mounts use major 0.
        if (m.major == 0 || Contains(excluded, m.major, m.minor))
            continue;
        std::string disk;
        if (!DiskOf(sources.sysfs, m.major, m.minor, &disk) || !IsRemovableDisk(disk))
            continue;
        // Noted before duplicates are dropped, so the slot scan below can skip every disk that
        // already has a mounted card.
        disksSeen.push_back(disk);
        RemovableVolume v;
        v.mountPoint = WithoutTrailingSlash(m.mountPoint);
        v.label = BaseName(v.mountPoint);
        v.device = BaseName(disk);
        v.major = m.major;
        v.minor = m.minor;
        // One volume per device: a second mount of it (a bind mount) gives no second card,
        // and the mount of the whole file system wins over one of its folders.
        auto same = std::find_if(out.begin(), out.end(), [&](const RemovableVolume& o) {
            return o.major == v.major && o.minor == v.minor;
        });
        if (same == out.end())
            out.push_back(std::move(v));
        else if (m.root == "/" && same->mountPoint > v.mountPoint)
            *same = std::move(v);
    }

    if (emptySlots) {
        const std::string blocks = sources.sysfs + "/block";
        if (DIR* dir = ::opendir(blocks.c_str())) {
            while (dirent* e = ::readdir(dir)) {
                const std::string name = e->d_name;
                if (name.empty() || name[0] == '.')
                    continue;
                char real[PATH_MAX];
                const std::string folder = blocks + "/" + name;
                // The entries of <sysfs>/block are usually links; resolving them gives the same
                // form of path as DiskOf, which the disksSeen lookup depends on.
                const std::string disk = ::realpath(folder.c_str(), real) ? real : folder;
                // The defaults are values that fail the tests below; a slot needs both files
                // readable, removable 1 and size 0. A card that is inserted but not mounted has a
                // size above 0 and is not listed.
                long long removable = 0, size = -1;
                if (!ReadInt(disk + "/removable", &removable) || removable != 1 ||
                    !ReadInt(disk + "/size", &size) || size != 0)
                    continue;
                if (std::find(disksSeen.begin(), disksSeen.end(), disk) != disksSeen.end())
                    continue;
                RemovableVolume v;
                v.device = name;
                v.hasMedium = false;
                out.push_back(std::move(v));
            }
            ::closedir(dir);
        }
    }
    SortVolumes(&out);
    return out;
}

std::vector<RemovableVolume> ListRemovableVolumes()
{
    return RemovableVolumesOf(ReadVolumeSources(), true);
}

// Only the mount point is resolved here; path is compared as given, so it should already be
// canonical. Slots without a medium never match.
bool IsOnVolume(const std::vector<RemovableVolume>& volumes, const std::string& path)
{
    for (const RemovableVolume& v : volumes) {
        if (v.hasMedium && !v.mountPoint.empty() && IsUnder(path, CanonicalPath(v.mountPoint)))
            return true;
    }
    return false;
}
