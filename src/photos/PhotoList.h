// The photo list: the gathered photos in load order, the on-disk thumbnail cache, and the
// drawing of one photo's thumbnail into a grid cell.
#pragma once

#include "common/DibImage.h"
#include "photos/PhotoEntry.h"
#include "platform/Types.h"

#include <cstddef>
#include <string>
#include <vector>

class DrawTarget;
class UtilImageFile;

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

// The thumbnail cache: JPEG files "temp%06d.jpg" in the per-user "ThumbnailTemps" folder with
// one running number. Used by one thread at a time (the loader or the start-up list builder).
struct ThumbnailCache {
    std::string folder; // with a trailing separator
    int counter = 0;    // the next number to try, 0 to 999999
};
constexpr int kThumbnailCacheLimit = 999999;

// The cache of the per-user "ThumbnailTemps" folder, counter 0.
ThumbnailCache DefaultThumbnailCache();

// Creates a new empty cache file under the next free number and puts its path (512 bytes)
// into `pathOut`. Names already taken are skipped; ERR_CREATE when the numbers are used up or
// the folder cannot take a new file (missing, not writable), in which case the counter keeps
// its value. The per-user "ThumbnailTemps" is made (mode 0700) when missing and refused when
// it is a link or not this user's folder.
int MakeThumbnailCacheName(ThumbnailCache* cache, char* pathOut);
// Writes the photo scaled into the box (in: the box; out: the picture's size) as a JPEG file
// at `cachePath`. With `useEmbedded` the reader's scaled read is used (for a JPEG with EXIF
// data, its thumbnail). 0, ERR_BADFILE, ERR_READ or ERR_NOMEMORY.
int WriteThumbnailFile(const char* cachePath, const char* photoPath, int32_t box[2],
                       int useEmbedded);
// The picture of an open file scaled by nearest neighbour into the box, keeping its shape, as
// top-down RGB rows of exactly width x 3 bytes (and width mask bytes a row when the file has
// a mask). The buffers come from AllocMemory; free them with FreeDibImage. 0, ERR_READ or
// ERR_NOMEMORY.
int ScaleImageToBitmap(UtilImageFile* file, DibImage* out, int32_t box[2]);
// Draws one photo centred in a grid cell: the kept picture when it holds one, else the cache
// file, else the photo itself read into the box; a kept slot that was empty receives the
// picture read. Turned by `rotation` before drawing. 0, ERR_BADFILE when the photo does not
// open, or the reading error.
int DrawThumbnail(DrawTarget* dc, const RECT& cell, int rotation, int32_t size[2],
                  const char* cachePath, const char* photoPath, DibImage* kept);
// Deletes the cache's own files ("temp%06d.jpg") of the cache folder, never a folder and
// nothing through a link; empties every entry's cachePath and resets the counter. cacheName
// is left as it was.
void ClearThumbnailCache(ThumbnailCache* cache, PhotoList* list);

// The part of `path` after its last separator, at most 64 bytes of whole characters.
void SetPhotoFileName(char fileName[68], const char* path);
