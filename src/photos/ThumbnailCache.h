// The on-disk thumbnail cache: its file names, writing a photo's thumbnail into a cache file,
// and clearing the cache folder.
#pragma once

#include "common/DibImage.h"
#include "imaging/PictureGeometry.h"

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
// A cache file named now and written later, from the first decode of its photo that needs one
// (a print's), or from the photo itself when something reads the cache first. A print without
// panels shows no thumbnail, so its photos are not decoded for one before they print.
struct DeferredThumbnail {
    std::string photoPath;
    int orientation = 0;  // the photo's EXIF orientation: the thumbnail is upright in it
    int32_t box[2] = {};  // the box WriteThumbnailFile is given (upright)
    int32_t size[2] = {}; // the thumbnail's sides in the stored pixels' geometry
    // The sides of the picture the scaled read of the stored pixels picks the thumbnail from (a
    // JPEG's reduced decode), so that one made from another decode takes the same parts of it.
    int32_t pickedFrom[2] = {};
};
// Names the cache file at `cachePath` (made by MakeThumbnailCacheName) as owed a thumbnail of the
// open photo, the one WriteThumbnailFile would write there for its EXIF `orientation` without
// the embedded thumbnail; the box receives the upright thumbnail's sides. 0; ERR_READ when the
// photo's sides cannot be read, or when its scaled read would take a thumbnail of its own
// (nothing is owed: write it now).
int DeferThumbnailFile(const char* cachePath, UtilImageFile* photo, const char* photoPath,
                       int orientation, int32_t box[2]);
// Takes over the thumbnail owed to `cachePath`: true, and nobody else writes it; false when none
// is owed (written already, never owed, or the cache was cleared).
bool TakeDeferredThumbnail(const char* cachePath, DeferredThumbnail* owed);
// Writes a thumbnail taken over by TakeDeferredThumbnail from its photo; WriteThumbnailFile's
// answer (a failed write removes the file).
int WriteOwedThumbnailFromPhoto(const char* cachePath, const DeferredThumbnail& owed);
// Writes the thumbnail owed to `cachePath` now, from its photo, for a reader of the cache; 0
// when none is owed, else WriteThumbnailFile's answer (a failed write removes the file).
int WriteDeferredThumbnail(const char* cachePath);
// Forgets the thumbnail owed to `cachePath`, whose file is being removed.
void DropDeferredThumbnail(const char* cachePath);
// A decoded picture of the photo: packed R, G, B rows (`width` x `height`) of its stored pixels
// decoded at `storedWidth` x `storedHeight` (smaller or larger than the photo itself) and then
// put in `geometry` (a mirror and a turn: the camera's, and a frame's turn on top).
struct DecodedPhotoView {
    const uint8_t* rows = nullptr;
    size_t stride = 0;
    int32_t width = 0;
    int32_t height = 0;
    PictureGeometry geometry;
    int32_t storedWidth = 0;
    int32_t storedHeight = 0;
};
// Writes an owed thumbnail from a decode of its photo made for another use: each thumbnail pixel
// is the mean of the decoded pixels over the part of the photo that the scaled read's pixel
// stands for. 0, ERR_BADFILE for a view that does not fit, ERR_NOMEMORY or ERR_WRITE (the file is
// then removed).
int WriteThumbnailFromDecoded(const char* cachePath, const DeferredThumbnail& owed,
                              const DecodedPhotoView& picture);

// Deletes the cache's own files (of every version) of the cache folder, never a folder and
// nothing through a link; empties every entry's cachePath and resets the counter. cacheName
// is left as it was. Owed thumbnails are forgotten.
void ClearThumbnailCache(ThumbnailCache* cache, PhotoList* list);
