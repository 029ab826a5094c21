// A picture's geometry against its stored pixels (a mirror and a quarter turn), the geometry a
// camera's EXIF orientation gives a photo, and the making of a picture in a geometry.
#pragma once

#include "common/DibImage.h"
#include "platform/Types.h"

#include <cstddef>
#include <cstdint>
#include <utility>

class UtilImageFile;

// The stored pixels mirrored left to right first when `mirror`, then turned clockwise by `turn`
// degrees (0, 90, 180 or 270). Each of the eight ways a camera stores a photo is one of these,
// and a further turn keeps the mirror and adds to the turn.
struct PictureGeometry {
    bool mirror = false;
    int turn = 0;
    bool Across() const { return turn == 90 || turn == 270; }
    bool Plain() const { return !mirror && turn == 0; }
};

// The geometry that makes a photo upright from its EXIF orientation: 1 none, 2 mirrored, 3 a
// half turn, 4 mirrored and a half turn (upside down), 5 mirrored and 270, 6 90, 7 mirrored
// and 90, 8 270. Any other value (0: the file gives none) is none.
PictureGeometry CameraGeometry(int orientation);
// An orientation of 1 to 8 as it stands, any other value 0.
int ValidOrientation(int orientation);
// `geometry` followed by a further clockwise turn (any multiple of 90, negative too).
PictureGeometry TurnedFurther(PictureGeometry geometry, int turn);

// The sides of a picture once it is in `geometry`; equally the box a read of its stored pixels
// takes so that it comes out in `geometry` within the given box.
inline void SidesInGeometry(PictureGeometry geometry, int32_t* width, int32_t* height)
{
    if (geometry.Across())
        std::swap(*width, *height);
}

// The picture in `geometry`, as a new bottom-up picture (its mask too) that the caller frees
// with FreeDibImage. 0; ERR_UNSUPPORTED for an empty source or a turn that is no quarter;
// ERR_NOMEMORY (dst empty).
int MakePictureInGeometry(DibImage* dst, const DibImage& src, PictureGeometry geometry);
// Replaces `picture` (freed with FreeDibImage) by itself in the camera geometry of
// `orientation`; nothing to do for an upright one. On failure the picture is left as it was.
int MakePictureUpright(DibImage* picture, int orientation);

// The scaled read of an open photo (UtilImageFile::ReadScaled) made upright by the camera
// geometry of `orientation`: the box and the sides it gives back are the upright ones. The
// same results as ReadScaled; a picture that cannot be made upright is a failure (image empty).
int ReadScaledUpright(UtilImageFile* file, int orientation, DibImage* image, int32_t* boxWidth,
                      int32_t* boxHeight);
// LoadImageDib made upright the same way (`box` null: the whole picture).
int LoadImageDibUpright(const char* path, int orientation, DibImage* image, SIZE* box);

// Reverses the order of the pixels of `count` rows of `width` pixels of `bytesPerPixel` bytes,
// rows `stride` bytes apart, in place.
void MirrorPixelRows(uint8_t* rows, int32_t width, int32_t count, size_t stride, int bytesPerPixel);
// The same geometry over packed top-down rows (width x height pixels of `bytesPerPixel`
// bytes) into `dst`, whose sides are the turned ones.
void ArrangePixels(uint8_t* dst, const uint8_t* src, int32_t width, int32_t height,
                   int bytesPerPixel, PictureGeometry geometry);
