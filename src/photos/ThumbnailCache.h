// The on-disk thumbnail cache: its file names, writing a photo's thumbnail into a cache file,
// and clearing the cache folder.
#pragma once

#include "common/DibImage.h"

#include <cstdint>
#include <string>

class PhotoList;
class UtilImageFile;

// The thumbnail cache: JPEG files "temp%06d.v%d.jpg" (running number, version) in the
// per-user "ThumbnailTemps" folder. Used by one thread at a time (the loader or the start-up
// list builder).
struct ThumbnailCache {
    std::string folder; // with a trailing separator
    int counter = 0;    // the next number to try, 0 to 999999
};
constexpr int kThumbnailCacheLimit = 999999;
// What a cached picture holds: 2, the photo upright in its camera's geometry. The first cache
// ("temp%06d.jpg", no version) held the stored pixels; a name of another version than this one
// is never read as a thumbnail, so no cached picture shows a geometry the program no longer
// gives the photo.
constexpr int kThumbnailCacheVersion = 2;
// A cache file name (or a path ending in one) of this version.
bool IsCurrentThumbnailCacheName(const char* name);
bool IsCurrentThumbnailCachePath(const char* path);

// The cache of the per-user "ThumbnailTemps" folder, counter 0.
ThumbnailCache DefaultThumbnailCache();

// Creates a new empty cache file under the next free number and puts its path (512 bytes)
// into `pathOut`. Names already taken are skipped; ERR_CREATE when the numbers are used up or
// the folder cannot take a new file (missing, not writable), in which case the counter keeps
// its value. The per-user "ThumbnailTemps" is made (mode 0700) when missing and refused when
// it is a link or not this user's folder.
int MakeThumbnailCacheName(ThumbnailCache* cache, char* pathOut);
// Writes the photo scaled into the box (in: the box; out: the picture's size) as a JPEG file
// at `cachePath`, upright in the camera geometry of its EXIF `orientation` (the box and the
// size are the upright picture's). With `useEmbedded` the reader's scaled read is used (for a
// JPEG with EXIF data, its thumbnail). 0, ERR_BADFILE, ERR_READ or ERR_NOMEMORY.
int WriteThumbnailFile(const char* cachePath, const char* photoPath, int orientation,
                       int32_t box[2], int useEmbedded);
// The same from a photo already open (`photoType` its SniffImageFormat answer). With `shown`,
// the cached picture is also given read into the box `shownBox` (in: the box; out: the
// picture's size) as a reading of the cache file would give it, but from the pixels in memory
// (before the file's compression); free it with FreeDibImage. Nothing is shown on failure.
int WriteThumbnailFile(const char* cachePath, UtilImageFile* photo, int photoType, int orientation,
                       int32_t box[2], int useEmbedded, DibImage* shown = nullptr,
                       int32_t* shownBox = nullptr);
// The picture of an open file scaled by nearest neighbour into the box, keeping its shape, as
// top-down RGB rows of exactly width x 3 bytes (and width mask bytes a row when the file has
// a mask). The buffers come from AllocMemory; free them with FreeDibImage. 0, ERR_READ or
// ERR_NOMEMORY.
int ScaleImageToBitmap(UtilImageFile* file, DibImage* out, int32_t box[2]);
// Deletes the cache's own files (of every version) of the cache folder, never a folder and
// nothing through a link; empties every entry's cachePath and resets the counter. cacheName
// is left as it was.
void ClearThumbnailCache(ThumbnailCache* cache, PhotoList* list);
