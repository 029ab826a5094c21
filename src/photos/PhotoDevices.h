// The photo-device queries (is there a device, which drive letters, what state has a drive)
// over the photo-device library, and the steps of adding a memory card that follow from them.
// The library is loaded from the install folder's drivers/ folder for every query and freed
// again; a missing library, or one without all three entry points, is simply absent.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Device states of GetPhotoDeviceState.
constexpr int PHOTODEVICE_READY = 0;    // mounted, and photo files may be on it
constexpr int PHOTODEVICE_NONE = 1;     // no valid device has this letter
constexpr int PHOTODEVICE_NOPHOTOS = 2; // mounted, but no photo file on it
constexpr int PHOTODEVICE_NOMEDIUM = 3; // nothing mounted there

constexpr int kMaxExtensionItems = 16;

// The extension array of the FileExtension setting: up to *count (at most 16) items, each an
// item that ends in ';' with a '.' in front, their starts stored in items. Returns the buffer
// that holds them (FreeExtensionArray frees it) with *count set to the items stored, or null
// when *count is not positive, memory is short or the setting holds no item, for a library
// told of no photo type is of no use.
char* BuildExtensionArray(const char* fileExtension, char** items, int* count);
void FreeExtensionArray(char* buffer);

// The full path the library is loaded from.
std::string PhotoDeviceLibraryPath();

// 1 when the library could be used, else 0 with *count 0. With letters (capacity + 1 bytes,
// zero-filled here): the drive letters of the valid devices in list order, at most capacity
// of them; without: only their count.
int EnumPhotoDevices(const char* fileExtension, char* letters, int capacity, int* count);
// 1 when at least one valid device exists (0 also when the library is absent).
int HasPhotoDevice(const char* fileExtension);
// 1 when the library could be used, *state then one of the states above (the letter matches
// in either case); else 0 with *state untouched.
int GetPhotoDeviceState(const char* fileExtension, char letter, int* state);
// 1 with the volume root that stands for the drive letter (the device's mount point, an
// absolute path); 0 when the library is absent, no device has the letter, it reports no
// mount point or the path does not fit rootSize.
int GetPhotoDeviceRoot(const char* fileExtension, char letter, char* root, size_t rootSize);

// One device as the drive-choice dialog describes it.
struct PhotoDeviceDescription {
    char letter = 0;
    std::string label;
    std::string mountPoint;
};
// The valid devices in list order; 0 when the library could not be used.
int DescribePhotoDevices(const char* fileExtension,
                         std::function<void(const PhotoDeviceDescription&)> each);

// ---- Adding a memory card ------------------------------------------------------------------

// What the card add asks of the devices and of the user; the select-photo panel passes the
// library's answers and its drive-choice dialog, tests a fake.
class PhotoDeviceAccess
{
  public:
    virtual ~PhotoDeviceAccess() = default;
    virtual int Enum(char* letters, int capacity, int* count) = 0;
    // Shows the drive choice for the letters; 1 (OK) with the chosen entry ("E:") in result.
    virtual int ChooseDrive(const char* letters, int count, char* result, size_t resultSize) = 0;
    virtual int State(char letter, int* state) = 0;
    virtual int Root(char letter, char* root, size_t rootSize) = 0;
};

// The library's answers, with the dialog left to the caller.
class LibraryPhotoDevices : public PhotoDeviceAccess
{
  public:
    using Chooser = std::function<int(const char* letters, int count, char* result, size_t size)>;
    LibraryPhotoDevices(std::string fileExtension, Chooser chooser)
        : fileExtension_(std::move(fileExtension)), chooser_(std::move(chooser))
    {
    }
    int Enum(char* letters, int capacity, int* count) override;
    int ChooseDrive(const char* letters, int count, char* result, size_t resultSize) override;
    int State(char letter, int* state) override;
    int Root(char letter, char* root, size_t rootSize) override;

  private:
    std::string fileExtension_;
    Chooser chooser_;
};

constexpr int kMessageNoMedium = 46; // no card in the drive
constexpr int kMessageNoPhotos = 47; // no photo found

struct MemoryCardStep {
    enum Kind { Nothing, Message, AddFolder };
    Kind kind = Nothing;
    int message = 0;    // kMessageNoMedium or kMessageNoPhotos
    std::string folder; // the card's root without a trailing '/': AddFolder (folder, 1, 1),
                        // where adding it again gives message 48
};

// The card add up to the folder add: one device is taken at once, none or several go
// through the drive choice; the chosen drive's state then says which message follows or
// which folder is added.
MemoryCardStep PlanMemoryCardAdd(PhotoDeviceAccess& devices);
