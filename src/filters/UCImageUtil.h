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
// square of the kernel sum) on a square of half the mask's width: the mask is reduced to it,
// blurred there and enlarged back. Against a blur at full size the result is softer (the
// kernel spans twice as many mask pixels) and detail finer than two pixels is lost; a flat
// mask stays flat. Radius 2 to 64, else 2006.
UCResult UCBlurMask(UCImageDesc* mask, int radius);
// A new Gray8 mask of `src`'s size with the shape: background 0 and shape 255, or the other
// way round with `invert`; blurred when the radius is above 1.
UCResult UCMakeShapeMask(const UCImageDesc* src, const UCMaskShape* shape, int blurRadius,
                         int invert, UCImageDesc* out);
// Ramp of `length` entries: 0 up to softness percent of the length, then a straight rise
// towards 254 at the end.
void UCMakeRampTable(uint8_t* table, int length, int softnessPercent);

// A rectangle of the single-channel resamplers, corners inclusive.
struct UCRect16 {
    int16_t left = 0;
    int16_t top = 0;
    int16_t right = 0;
    int16_t bottom = 0;
};
// Resampling of one 8-bit channel from a source rectangle onto a destination rectangle, per
// direction: enlarging (or keeping the size) with the 64-phase cubic table, corners mapped onto
// corners; reducing with a fixed code by the factor: the mean of two samples up to 2, of three
// up to 3, of four above 3, over the first samples the output sample covers. Samples of a row are `step`
// bytes apart; rows are `stride` bytes apart. 2105 when a buffer cannot be had, 2006 for an
// empty or inverted rectangle.
UCResult UCResampleChannel8(const uint8_t* src, int srcStride, int srcStep, const UCRect16& srcRect,
                            uint8_t* dst, int dstStride, int dstStep, const UCRect16& dstRect);
// The three forms: both sides packed, source samples a fixed step apart, destination samples a
// fixed step apart.
UCResult UCResamplePacked8(const uint8_t* src, int srcStride, const UCRect16& srcRect, uint8_t* dst,
                           int dstStride, const UCRect16& dstRect);
UCResult UCResampleFromStep8(const uint8_t* src, int srcStride, int srcStep,
                             const UCRect16& srcRect, uint8_t* dst, int dstStride,
                             const UCRect16& dstRect);
UCResult UCResampleToStep8(const uint8_t* src, int srcStride, const UCRect16& srcRect, uint8_t* dst,
                           int dstStride, int dstStep, const UCRect16& dstRect);

// A placeholder entry of the library's surface; always 0.
int UCImageUtilStub();

// Turns a mask made by these functions by a quarter turn (direction 0 or 1, into a new image
// that replaces the old; 2006 for formats other than Gray8 and Gray16) or, for any other
// direction, by a half turn in place.
UCResult UCTurnMaskQuarter(UCImageDesc* mask, int direction);
// Turns a Gray8 mask made by these functions by any angle (degrees) about its centre into a
// new mask of the same size that replaces the old: bilinear with 8-bit fractions, 255 outside.
UCResult UCTurnMask(UCImageDesc* mask, double angle);

// Each pixel inside the disc (ellipse) gets the ramp entry of its distance from the centre,
// the ramp having `length` entries from the centre to the rim.
UCResult UCDrawRampDisc(UCImageDesc* mask, int cx, int cy, int radius, const uint8_t* ramp,
                        int length);
UCResult UCDrawRampEllipse(UCImageDesc* mask, int cx, int cy, int rx, int ry, const uint8_t* ramp,
                           int length);
// Fills a Gray8 destination mask with a soft vignette: a radial ramp ellipse of percent of the
// half sizes, flat up to softness percent, drawn on a mask several times the destination's
// size (8 times for radii up to 64, 6 up to 128, 4 up to 256, else 3, fewer when the large
// mask would pass 64 MB), turned by the angle when one is given and percent is not 100, and
// reduced to the destination by area average.
UCResult UCMakeSoftVignette(UCImageDesc* dst, int radius, int softness, double angle, int percent);
