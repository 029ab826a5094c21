// Image-buffer and mask utilities that work on UCImageDesc images directly: rebasing on the
// crop rectangle, allocation, strides, channels, grey conversion and Gray8 mask tools.
#pragma once

#include "filters/UtilFilter.h"

#include <cstddef>
#include <cstdint>

// Rebases `desc` on its crop rectangle (pixel pointer, width, lines; region and crop become
// (0, 0, width, lines)); the byte offset moved goes to `offset` when given. 2102 for a format
// outside the seven, 2006 for a rectangle that is empty or reaches outside the image.
UCResult UCCropImageDesc(UCImageDesc* desc, ptrdiff_t* offset = nullptr);

// Row bytes of a format at a width: alignment 0 packed, 1 padded to 4 bytes, 2 padded to 16
// bytes with room for a few pixels more (see the source). 0 for anything else.
int32_t UCGetRowStride(int format, int width, int alignment);
// 8, 24, 24, 32, 32, 16, 48 for the seven formats, 0 otherwise.
int32_t UCGetBitsPerPixel(int format);

// Allocates bytes per row x lines bytes from the heap (null for 0 bytes or when short).
uint8_t* UCAllocBytes(const UCImageDesc* desc);
// A new image like `src` (descriptor copied, total lines and origin cleared); returns the
// pixels, which `out` also holds.
uint8_t* UCAllocImageLike(const UCImageDesc* src, UCImageDesc* out);
// A new image holding `src`'s crop rectangle; `reserved` must be 0.
uint8_t* UCCopyCropImage(const UCImageDesc* src, UCImageDesc* out, int reserved);
// A new image of a size, format and row alignment.
uint8_t* UCAllocImage(int width, int lines, int format, int alignment, UCImageDesc* out);
// Frees the pixels of an image made here and clears the pointer.
void UCFreeImage(UCImageDesc* desc);

// A packed buffer of one channel's samples (caller frees with delete[]); null for a bad index.
uint8_t* UCExtractChannel(const UCImageDesc* desc, int channel);
// Writes a packed buffer of samples into one channel; 2111 for a bad index.
UCResult UCInsertChannel(UCImageDesc* desc, int channel, const uint8_t* samples);

// A new Gray8 image from an 8-bit colour image: method 0 mean, 1 weighted 77/150/29, 2 mean of
// red and green; other methods leave the grey unfilled. 2102 for another source format, 2106
// without an out descriptor, 2105 when short of memory.
UCResult UCMakeGrayImage(const UCImageDesc* src, UCImageDesc* out, int method);

// Masks: Gray8 (kind 1) or Gray16 (kind 2).
UCResult UCAllocMask(int width, int lines, int kind, UCImageDesc* out, int alignment, int allocate);
UCResult UCFillMask(UCImageDesc* mask, int value);
UCResult UCInvertMask(UCImageDesc* mask);

// A shape of the mask tools: kind 0 ellipse (centre, two radii), 1 circle (centre, radius),
// 2 rectangle (left, top, right, bottom).
struct UCMaskShape {
    int32_t kind = 0;
    int32_t v[4] = {};
};
void UCDescribeShape(int width, int lines, int kind, int percent, UCMaskShape* out);
// Fills, clipped to the image (Gray8 and Gray16 masks; value taken modulo the sample range).
UCResult UCDrawDisc(UCImageDesc* mask, int cx, int cy, int radius, int value);
UCResult UCDrawRect(UCImageDesc* mask, int x0, int y0, int x1, int y1, int value);
UCResult UCDrawEllipse(UCImageDesc* mask, int cx, int cy, int rx, int ry, int value);
// Blurs a Gray8 mask in place with the stepped-triangle kernel (edges repeated, divisor the
// square of the kernel sum); radius 2 to 64, else 2006.
UCResult UCBlurMask(UCImageDesc* mask, int radius);
// A new Gray8 mask of `src`'s size with the shape: background 0 and shape 255, or the other
// way round with `invert`; blurred when the radius is above 1.
UCResult UCMakeShapeMask(const UCImageDesc* src, const UCMaskShape* shape, int blurRadius,
                         int invert, UCImageDesc* out);
// Ramp of `length` entries: 0 up to softness percent of the length, then a straight rise
// towards 254 at the end.
void UCMakeRampTable(uint8_t* table, int length, int softnessPercent);
