// The photo list: the gathered photos in load order.
#pragma once

#include "common/DibImage.h"
#include "photos/PhotoEntry.h"

#include <cstddef>
#include <vector>

// At most this many photos are ever loaded.
constexpr int kMaxPhotos = 999;

// The list of photos. Only the user-interface thread changes the count. A loader run first
// enlarges the storage (Reserve), then writes entries at and beyond the count while the
// user-interface thread keeps reading those below it; the new count is published when the
// run has ended.
class PhotoList
{
  public:
    PhotoList() = default;
    ~PhotoList();
    PhotoList(const PhotoList&) = delete;
    PhotoList& operator=(const PhotoList&) = delete;

    int Count() const { return count_; }
    bool Empty() const { return count_ == 0; }
    PhotoEntry& operator[](int index) { return entries_[static_cast<size_t>(index)]; }
    const PhotoEntry& operator[](int index) const { return entries_[static_cast<size_t>(index)]; }
    // The entry at `index` when it is below the count, else null.
    PhotoEntry* At(int index);
    const PhotoEntry* At(int index) const;

    // Makes room for `total` entries without changing the count (new ones zeroed). Must not
    // be called while a loader run writes into the storage. 0 or ERR_NOMEMORY (unchanged).
    int Reserve(int total);
    // The storage a loader run writes into, and its size.
    PhotoEntry* Storage() { return entries_.empty() ? nullptr : entries_.data(); }
    int Capacity() const { return static_cast<int>(entries_.size()); }
    // Publishes the count after a run (clamped to the storage).
    void SetCount(int count);

    // Frees the display pictures of the grid page whose first row is `topRow` (columns and
    // rows of the grid), or of the whole list for -1.
    void FreePageThumbnails(int topRow, int columns, int rows);
    // Frees every picture and the storage; the count becomes 0.
    void Free();

  private:
    std::vector<PhotoEntry> entries_;
    int count_ = 0;
};

// The part of `path` after its last separator, at most 64 bytes of whole characters.
void SetPhotoFileName(char fileName[68], const char* path);
