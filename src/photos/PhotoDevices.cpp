// The photo-device queries, each loading and freeing the library, and the card add's steps.
#include "photos/PhotoDevices.h"

#include <cstdlib>
#include <cstring>

#include "photos/PhotoDeviceApi.h"
#include "platform/SharedLibrary.h"
#include "platform/UserFolders.h"

namespace
{

// Every device query loads the photo-device library afresh, tells it the photo extensions, has it
// build its device list and passes the valid entries one by one to a callback. The public queries
// differ only in that callback: it counts devices, collects letters, or looks for one letter and
// takes its state or mount point. The memory card add runs on top through the PhotoDeviceAccess
// interface: enumerate, choose a drive, check its state, resolve its root. No device data is kept
// between queries, so a device can vanish from one step to the next.
struct DeviceRecord {
    uint32_t flags = 0;
    char info[kPhotoDeviceInfoSize] = {};
};

// One use of the library: load, the three entry points, the extensions, the device list;
// each valid device goes to visit until it answers false. 0 when the library is absent or
// cannot be used.
int QueryDevices(const char* fileExtension, const std::function<bool(const DeviceRecord&)>& visit)
{
    // Lives until the function returns, since the three function pointers below are valid only
    // while the library is loaded.
    SharedLibrary library;
    if (!library.Load(PhotoDeviceLibraryPath().c_str()))
        return 0;
    const auto make = library.Function<MakePhotoDeviceListFn>("MakePhotoDeviceList");
    const auto get = library.Function<GetPhotoDeviceFn>("GetPhotoDevice");
    const auto set = library.Function<SetExtentionsFn>("SetExtentions");
    if (make == nullptr || get == nullptr || set == nullptr)
        return 0;
    char* items[kMaxExtensionItems] = {};
    int count = kMaxExtensionItems;
    char* buffer = BuildExtensionArray(fileExtension, items, &count);
    if (buffer == nullptr)
        return 0;
    set(count, items);
    // The extensions have to be set before this call, and the indexes passed to get are those of
    // the list built here.
    const int n = make();
    for (int i = 0; i < n; ++i) {
        DeviceRecord r;
        // An entry that is not valid is skipped without ending the loop; only a visitor answering
        // false stops it early.
        if (get(i, kPhotoDeviceRequest, &r.flags, r.info) == 1 && !visit(r))
            break;
    }
    // The items handed to the library point into this buffer, so it is freed only after the last
    // device call.
    FreeExtensionArray(buffer);
    return 1;
}

// Setting bit 0x20 maps an ASCII capital to its small letter: 'E' (0x45) and 'e' (0x65) both give
// 0x65.
bool SameLetter(char a, char b)
{
    return (a | 0x20) == (b | 0x20);
}

// The mounted flag is tested first, so the photo flag counts only on a mounted medium: 0x6000000
// is ready, 0x4000000 has no photos, and 0x2000000 alone is no medium.
int StateOf(uint32_t flags)
{
    if ((flags & PHOTODEVICE_MOUNTED) == 0)
        return PHOTODEVICE_NOMEDIUM;
    if ((flags & PHOTODEVICE_HASPHOTOS) == 0)
        return PHOTODEVICE_NOPHOTOS;
    return PHOTODEVICE_READY;
}

std::string MountPointOf(const DeviceRecord& r)
{
    const char* p = r.info + kPhotoDeviceMountOffset;
    // The length is bounded by the field, so a mount point filling all 200 bytes without a zero
    // does not run on into the label.
    return std::string(p, strnlen(p, kPhotoDeviceMountMax));
}

std::string LabelOf(const DeviceRecord& r)
{
    const char* p = r.info + kPhotoDeviceLabelOffset;
    return std::string(p, strnlen(p, kPhotoDeviceInfoSize - kPhotoDeviceLabelOffset));
}

} // namespace

// Copies the text once, turning each ';' into a terminator and starting the next item with a '.'.
// "jpg;tif;" gives ".jpg" and ".tif" with a count of 2; in "jpg;tif" the last item has no ';' and
// is not counted.
char* BuildExtensionArray(const char* fileExtension, char** items, int* count)
{
    if (count == nullptr || items == nullptr || *count <= 0)
        return nullptr;
    const int largest = *count < kMaxExtensionItems ? *count : kMaxExtensionItems;
    const char* text = fileExtension != nullptr ? fileExtension : "";
    const size_t length = std::strlen(text);
    // Every item gets a '.' in front, and there are at most 16 of them.
    char* buffer = static_cast<char*>(std::calloc(length + kMaxExtensionItems + 1, 1));
    if (buffer == nullptr) {
        *count = 0;
        return nullptr;
    }
    int stored = 0;
    char* out = buffer;
    char* itemStart = out;
    *out++ = '.';
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p != ';') {
            *out++ = *p;
            continue;
        }
        *out++ = '\0';
        items[stored++] = itemStart;
        if (stored == largest)
            break;
        itemStart = out;
        *out++ = '.';
    }
    *count = stored;
    // Reached for an empty or null setting and for text without any ';'. The count is already 0
    // here.
    if (stored == 0) {
        std::free(buffer);
        return nullptr;
    }
    return buffer;
}

void FreeExtensionArray(char* buffer)
{
    std::free(buffer);
}

std::string PhotoDeviceLibraryPath()
{
    return GetDriversFolder() + kPhotoDeviceLibraryName;
}

int EnumPhotoDevices(const char* fileExtension, char* letters, int capacity, int* count)
{
    int found = 0;
    // Clears one byte more than capacity, so a completely filled list still ends in a zero.
    if (letters != nullptr)
        std::memset(letters, 0, static_cast<size_t>(capacity > 0 ? capacity : 0) + 1);
    const int used = QueryDevices(fileExtension, [&](const DeviceRecord& r) {
        if (letters == nullptr) {
            ++found;
            return true;
        }
        // Needed for a capacity of 0, where the first device must not be stored; otherwise the
        // return below stops the search once the list is full.
        if (found >= capacity)
            return false;
        letters[found++] = r.info[0];
        return found < capacity;
    });
    if (count != nullptr)
        *count = used ? found : 0;
    return used;
}

int HasPhotoDevice(const char* fileExtension)
{
    int count = 0;
    return EnumPhotoDevices(fileExtension, nullptr, 0, &count) == 1 && count != 0 ? 1 : 0;
}

int GetPhotoDeviceState(const char* fileExtension, char letter, int* state)
{
    // Stays the answer when the search runs through the whole list without meeting the letter.
    int found = PHOTODEVICE_NONE;
    const int used = QueryDevices(fileExtension, [&](const DeviceRecord& r) {
        if (!SameLetter(r.info[0], letter))
            return true;
        found = StateOf(r.flags);
        return false;
    });
    if (used && state != nullptr)
        *state = found;
    return used;
}

int GetPhotoDeviceRoot(const char* fileExtension, char letter, char* root, size_t rootSize)
{
    std::string path;
    const int used = QueryDevices(fileExtension, [&](const DeviceRecord& r) {
        if (!SameLetter(r.info[0], letter))
            return true;
        path = MountPointOf(r);
        return false;
    });
    // The terminating zero counts towards rootSize, and root is written only after all these
    // checks pass.
    if (!used || path.empty() || path[0] != '/' || root == nullptr || path.size() + 1 > rootSize)
        return 0;
    std::memcpy(root, path.c_str(), path.size() + 1);
    return 1;
}

int DescribePhotoDevices(const char* fileExtension,
                         std::function<void(const PhotoDeviceDescription&)> each)
{
    return QueryDevices(fileExtension, [&](const DeviceRecord& r) {
        PhotoDeviceDescription d;
        d.letter = r.info[0];
        d.label = LabelOf(r);
        d.mountPoint = MountPointOf(r);
        // An empty callback is allowed; the return value then still tells whether the library
        // could be used.
        if (each)
            each(d);
        return true;
    });
}

int LibraryPhotoDevices::Enum(char* letters, int capacity, int* count)
{
    return EnumPhotoDevices(fileExtension_.c_str(), letters, capacity, count);
}

int LibraryPhotoDevices::ChooseDrive(const char* letters, int count, char* result,
                                     size_t resultSize)
{
    // Without a chooser the answer is 0, which the card add treats like a cancelled choice.
    return chooser_ ? chooser_(letters, count, result, resultSize) : 0;
}

int LibraryPhotoDevices::State(char letter, int* state)
{
    return GetPhotoDeviceState(fileExtension_.c_str(), letter, state);
}

int LibraryPhotoDevices::Root(char letter, char* root, size_t rootSize)
{
    return GetPhotoDeviceRoot(fileExtension_.c_str(), letter, root, rootSize);
}

MemoryCardStep PlanMemoryCardAdd(PhotoDeviceAccess& devices)
{
    MemoryCardStep step;
    constexpr int kLetters = 26;
    char letters[kLetters + 1] = {};
    int count = 0;
    if (devices.Enum(letters, kLetters, &count) == 0)
        return step;
    char letter = 0;
    // A count of 0 also takes the other branch, so the drive choice is shown even with no letters
    // to offer.
    if (count == 1) {
        letter = letters[0];
    } else {
        char result[8] = {};
        // Anything but 1 with a non-empty result leaves the step at Nothing. Of an entry such as
        // "E:" only the first character is used.
        if (devices.ChooseDrive(letters, count, result, sizeof result) != 1 || result[0] == '\0')
            return step;
        letter = result[0];
    }
    int state = -1;
    if (devices.State(letter, &state) == 1) {
        // The device was listed a moment ago but is gone now, so the add ends without a message.
        if (state == PHOTODEVICE_NONE)
            return step;
        if (state == PHOTODEVICE_NOPHOTOS || state == PHOTODEVICE_NOMEDIUM) {
            step.kind = MemoryCardStep::Message;
            step.message = state == PHOTODEVICE_NOPHOTOS ? kMessageNoPhotos : kMessageNoMedium;
            return step;
        }
    }
    // Any other state, or no answer because the library went away since the list: the drive
    // is added as it stands, as long as its root can still be told.
    char root[512] = {};
    // This is a new query, so it can fail even after a good state; no folder is added then.
    if (devices.Root(letter, root, sizeof root) != 1 || root[0] == '\0')
        return step;
    std::string folder = root;
    // One spelling of the card's folder, the one the folder dialog gives, so that adding the
    // card and adding its folder meet in the source set.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    step.kind = MemoryCardStep::AddFolder;
    step.folder = std::move(folder);
    return step;
}
