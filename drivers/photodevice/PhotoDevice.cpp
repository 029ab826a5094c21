// Photo-device library: the removable volumes as devices with drive letters, each telling
// whether its medium is there and whether it seems to hold photos.
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "photos/PhotoDeviceApi.h"
#include "platform/CodePage.h"
#include "platform/Volumes.h"

namespace
{

// The photo search stops at the first hit and is bounded, so that a card of many files costs
// no more than a small one: the panel asks every time it is shown.
constexpr int kSearchDepth = 4;      // folder levels below the root
constexpr int kSearchEntries = 2000; // names read in all
constexpr size_t kLabelMax = kPhotoDeviceInfoSize - kPhotoDeviceLabelOffset - 1;

struct Device {
    uint32_t flags = 0;
    char info[kPhotoDeviceInfoSize] = {};
};

std::mutex g_lock;
std::vector<std::string> g_extensions; // lower case, with the dot
std::vector<Device> g_devices;

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        if (Lower(*a) != Lower(*b))
            return false;
    }
    return *a == *b;
}

bool HasPhotoExtension(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr)
        return false;
    for (const std::string& e : g_extensions) {
        if (EqualNoCase(dot, e.c_str()))
            return true;
    }
    return false;
}

enum class Search { Found, NotFound, Bounded };

struct Walk {
    int entries = 0;
    bool bounded = false;
};

// What an entry is without following a link to a folder: 'f' file (a link to a file counts),
// 'd' folder, anything else '-'.
char EntryKind(const std::string& folder, const dirent* e)
{
    if (e->d_type == DT_REG)
        return 'f';
    if (e->d_type == DT_DIR)
        return 'd';
    if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN)
        return '-';
    const std::string path = folder + "/" + e->d_name;
    struct stat st {
    };
    if (::lstat(path.c_str(), &st) != 0)
        return '-';
    if (S_ISDIR(st.st_mode))
        return 'd';
    if (S_ISLNK(st.st_mode))
        return (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ? 'f' : '-';
    return S_ISREG(st.st_mode) ? 'f' : '-';
}

bool IsCameraFolder(const char* name)
{
    return EqualNoCase(name, "DCIM");
}

// Depth first below folder, the camera folder before the others; skip names a folder of the
// root that was searched already.
Search SearchFolder(const std::string& folder, int depth, Walk* walk, const char* skip)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return Search::NotFound;
    std::vector<std::string> folders;
    Search result = Search::NotFound;
    while (dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        if (++walk->entries > kSearchEntries) {
            walk->bounded = true;
            result = Search::Bounded;
            break;
        }
        const char kind = EntryKind(folder, e);
        if (kind == 'f' && HasPhotoExtension(e->d_name)) {
            result = Search::Found;
            break;
        }
        if (kind != 'd' || (skip != nullptr && std::strcmp(e->d_name, skip) == 0))
            continue;
        if (depth >= kSearchDepth) {
            walk->bounded = true;
            continue;
        }
        // The camera folder goes first: that is where the photos are.
        if (IsCameraFolder(e->d_name))
            folders.insert(folders.begin(), e->d_name);
        else
            folders.push_back(e->d_name);
    }
    ::closedir(dir);
    if (result != Search::NotFound)
        return result;
    for (const std::string& name : folders) {
        const Search s = SearchFolder(folder + "/" + name, depth + 1, walk, nullptr);
        if (s != Search::NotFound)
            return s;
    }
    return walk->bounded ? Search::Bounded : Search::NotFound;
}

// True unless the whole medium was searched without finding a photo file. When the bound
// cuts the search short the answer is yes, and the folder add decides.
bool MayHoldPhotos(const std::string& root)
{
    Walk walk;
    const std::string top = root == "/" ? std::string() : root;
    // A camera folder is opened straight away, before the root is read.
    const char* searched = nullptr;
    for (const char* name : {"DCIM", "dcim"}) {
        const std::string dcim = top + "/" + name;
        struct stat st {
        };
        if (::lstat(dcim.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            const Search s = SearchFolder(dcim, 1, &walk, nullptr);
            if (s != Search::NotFound)
                return true;
            searched = name;
            break;
        }
    }
    return SearchFolder(top.empty() ? "/" : top, 0, &walk, searched) != Search::NotFound;
}

bool IsListable(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return false;
    ::closedir(dir);
    return true;
}

void CopyWhole(char* out, const std::string& text, size_t maxBytes)
{
    const size_t n = WholeCharPrefix(text.c_str(), maxBytes);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void SetExtentions(int count, char** extensions)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_extensions.clear();
    for (int i = 0; extensions != nullptr && i < count; ++i) {
        if (extensions[i] == nullptr)
            continue;
        std::string e = extensions[i];
        for (char& c : e)
            c = Lower(c);
        g_extensions.push_back(std::move(e));
    }
}

__attribute__((visibility("default"))) int MakePhotoDeviceList(void)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_devices.clear();
    char letter = 'E';
    for (const RemovableVolume& v : ListRemovableVolumes()) {
        if (letter > 'Z')
            break;
        // A mount point that does not fit the record is left out rather than cut.
        if (v.mountPoint.size() > kPhotoDeviceMountMax)
            continue;
        Device d;
        d.info[0] = letter++;
        d.info[1] = ':';
        std::memcpy(d.info + kPhotoDeviceMountOffset, v.mountPoint.data(), v.mountPoint.size());
        CopyWhole(d.info + kPhotoDeviceLabelOffset, v.label, kLabelMax);
        if (v.hasMedium && !v.mountPoint.empty() && IsListable(v.mountPoint)) {
            d.flags |= PHOTODEVICE_MOUNTED;
            if (MayHoldPhotos(v.mountPoint))
                d.flags |= PHOTODEVICE_HASPHOTOS;
        }
        g_devices.push_back(d);
    }
    return static_cast<int>(g_devices.size());
}

__attribute__((visibility("default"))) int GetPhotoDevice(int index, int request, uint32_t* flags,
                                                          char* info)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (request != kPhotoDeviceRequest || flags == nullptr || info == nullptr || index < 0 ||
        static_cast<size_t>(index) >= g_devices.size())
        return 0;
    const Device& d = g_devices[static_cast<size_t>(index)];
    *flags = d.flags;
    std::memcpy(info, d.info, kPhotoDeviceInfoSize);
    return 1;
}

} // extern "C"
