// Photos of every camera orientation for oracle tests: a picture stored the way a camera held
// at that orientation stores it and tagged with it, beside the same picture stored upright with
// no tag, in every placement of the EXIF segment that cameras and phones write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "photos/PhotoLoader.h"

// Where and how the EXIF segment stands: after a JFIF APP0 or right after SOI, its byte
// order, and whether it carries a thumbnail of the stored picture.
struct ExifPlacement {
    bool jfif = false;
    bool bigEndian = false;
    bool thumbnail = false;
};
// The eight placements.
std::vector<ExifPlacement> AllExifPlacements();
// "jfif-be-thumb", "exif-le-plain" ...
std::string PlacementName(const ExifPlacement& placement);

// A picture as the eye sees it: w x h, top-down R, G, B; smooth (red grows to the right,
// green downwards, a soft blue patch in the upper left) so that it survives JPEG and scaling,
// and no two of the eight orientations of it alike.
struct OrientedPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};
OrientedPicture UprightTestPicture(int width, int height);

// The pixels a camera stores for this upright picture when it tags them with `orientation`
// (1 to 8): the stored picture's row 0 and column 0 are the sides of the upright picture that
// the orientation names (2: row 0 top, column 0 right; 6: row 0 right, column 0 top; ...).
OrientedPicture StoredForOrientation(const OrientedPicture& upright, int orientation);

// Writes `picture` as a JPEG (quality 95, no chroma subsampling) whose EXIF segment stands as
// `placement` says and carries `orientation` (0: no tag) and, when asked, a 160-pixel thumbnail
// of the picture itself (or of `thumbnailOf`). False when a writer failed.
bool WriteOrientedJpeg(const std::string& path, const OrientedPicture& picture, int orientation,
                       const ExifPlacement& placement,
                       const OrientedPicture* thumbnailOf = nullptr);

// Writes the tagged photo of `upright` for `orientation` to `taggedPath` and the same picture
// stored upright without a tag (same placement) to `uprightPath`.
bool WriteOrientationPair(const std::string& taggedPath, const std::string& uprightPath,
                          const OrientedPicture& upright, int orientation,
                          const ExifPlacement& placement);

// Fills the entry of a photo as the loader does, with boxes of 96 pixels: its cached thumbnail
// written into `cache` (null: none), the drive kind given by `drive`, and the grid's picture
// into `grid` (null: none). FillPhotoEntry's result.
int FillOrientedPhoto(const std::string& path, ThumbnailCache* cache,
                      int (*drive)(const char* path), DibImage* grid, PhotoEntry* entry);

// The largest difference of one channel between the means of the blocks of `block` x `block`
// pixels of two pictures of the same size (top-down R, G, B, rows `stride` bytes apart).
int LargestBlockDifference(const uint8_t* a, const uint8_t* b, int width, int height, size_t stride,
                           int block);
