// The photo list's storage.
#include "photos/PhotoList.h"

#include "common/DibImage.h"
#include "common/Result.h"
#include "common/Strings.h"
#include "imaging/PictureGeometry.h"
#include "platform/UserFolders.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

// Keeps photo entries in one array whose size is the room made and whose separate count tells how
// many are in use. Reserve adds zeroed entries, a writer fills them beyond the count, and SetCount
// then brings them within reach of At. Pictures are released by explicit calls, before the storage
// is dropped.
void ClearPhotoEntry(PhotoEntry* entry)
{
    std::memset(static_cast<void*>(entry), 0, sizeof *entry);
}

void ApplyCameraOrientation(PhotoRecord* record, int orientation)
{
    record->cameraOrientation = ValidOrientation(orientation);
}

PhotoList::~PhotoList()
{
    Free();
}

PhotoEntry* PhotoList::At(int index)
{
    return index >= 0 && index < count_ ? &entries_[size_t(index)] : nullptr;
}

const PhotoEntry* PhotoList::At(int index) const
{
    return index >= 0 && index < count_ ? &entries_[size_t(index)] : nullptr;
}

int PhotoList::Reserve(int total)
{
    if (total < 0) {
        return ERR_NOMEMORY;
    }
    if (size_t(total) <= entries_.size()) {
        return 0;
    }
    try {
        PhotoEntry zero;
        ClearPhotoEntry(&zero);
        // Growing may move the array, so pointers taken earlier from At or Storage are no longer
        // valid.
        entries_.resize(size_t(total), zero);
    } catch (const std::bad_alloc&) {
        return ERR_NOMEMORY;
    }
    return 0;
}

void PhotoList::SetCount(int count)
{
    count_ = std::clamp(count, 0, Capacity());
}

void PhotoList::FreePageThumbnails(int topRow, int columns, int rows)
{
    int first = 0;
    int last = count_;
    if (topRow != -1) {
        first = topRow * columns;
        // With topRow 2, 5 columns, 3 rows and 20 photos, entries 10 to 19 are freed; the page's
        // end at 25 is cut to the count.
        last = std::min(count_, first + columns * rows);
    }
    for (int i = std::max(first, 0); i < last; ++i) {
        FreeDibImage(&entries_[size_t(i)].displayPicture);
    }
}

void PhotoList::Free()
{
    for (PhotoEntry& e : entries_) {
        FreeDibImage(&e.displayPicture);
        FreeDibImage(&e.originalPicture);
    }
    // Swapping with an empty vector gives the memory back, which clear() would not.
    std::vector<PhotoEntry>().swap(entries_);
    count_ = 0;
}

void SetPhotoFileName(char fileName[68], const char* path)
{
    const char* slash = FindLastChar(path, kPathSep);
    const char* name = slash ? slash + 1 : path;
    // 65 bytes of room: at most 64 bytes of whole characters and the terminator.
    CopyString(fileName, 65, name);
}
