// Image-buffer and mask utilities: every size is checked and computed in size_t before any
// pixel is touched, so a bad descriptor gives a result code rather than a stray write.
#include "filters/UCImageUtil.h"

#include "filters/UCCubicTable.h"
#include "filters/UCF_FLIP.h"
#include "filters/UCF_RESIZE.h"
#include "filters/UCF_ROTATE.h"
#include "filters/UCF_SGAUSS.h"
#include "filters/UCFilter.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace
{

// Zero means a null descriptor or a stride or line count below 1, so callers need one failure
// test. The signs are checked before the casts because a negative stride would turn into a huge
// size_t.
size_t ImageBytes(const UCImageDesc* d)
{
    if (!d || d->bytesPerRow <= 0 || d->lines <= 0)
        return 0;
    return static_cast<size_t>(d->bytesPerRow) * static_cast<size_t>(d->lines);
}

// A null pointer counts as no mask, so callers that test with this need no null check of their
// own.
bool IsMask(const UCImageDesc* m)
{
    return m && (m->format == UCPF_Gray8 || m->format == UCPF_Gray16);
}

// A whole image of width x lines with its crop rectangle on all of it, still without pixels.
UCImageDesc WholeImageDesc(int width, int lines, int format, int alignment, int32_t stride)
{
    // Right and bottom lie one past the last column and row, unlike the inclusive corners of
    // UCRect16.
    UCImageDesc d;
    d.alignment = alignment;
    d.right = d.cropRight = d.width = width;
    d.bottom = d.cropBottom = d.lines = lines;
    d.bytesPerRow = stride;
    d.format = format;
    d.totalLines = lines;
    return d;
}

// Nothing is clipped here: callers keep x and y inside the mask. The value is in the format's own
// units and is cut to 8 or 16 bits.
void PutMask(UCImageDesc* m, int x, int y, int value)
{
    uint8_t* row = m->pixels + static_cast<ptrdiff_t>(y) * m->bytesPerRow;
    if (m->format == UCPF_Gray8) {
        row[x] = static_cast<uint8_t>(value);
    } else {
        const uint16_t v = static_cast<uint16_t>(value);
        // Copying bytes avoids a uint16_t access at an address that may be odd.
        std::memcpy(row + 2 * static_cast<ptrdiff_t>(x), &v, 2);
    }
}

} // namespace

// Only the descriptor changes: no pixel moves and the stride stays that of the full image. A
// shifted pixel pointer is no longer the start of the allocation, so it must not go to
// UCFreeImage.
UCResult UCCropImageDesc(UCImageDesc* desc, ptrdiff_t* offset)
{
    if (!desc)
        return UC_ERR_NULLDESC;
    int channels = 0;
    int bps = 0;
    if (UCGetFormatInfo(desc->format, &channels, &bps) != UC_OK)
        return UC_ERR_UNSUPPORTED;
    const int l = desc->cropLeft, t = desc->cropTop, r = desc->cropRight, b = desc->cropBottom;
    // A rectangle outside the image would point the descriptor at memory it does not own.
    if (l < 0 || t < 0 || r <= l || b <= t || r > desc->width || b > desc->lines)
        return UC_ERR_BADARG;
    // With 3 channels of 1 byte, a stride of 100, cropTop 2 and cropLeft 10, the shift is 2 * 100
    // + 10 * 3 * 1 = 230 bytes.
    const ptrdiff_t moved =
        static_cast<ptrdiff_t>(t) * desc->bytesPerRow + static_cast<ptrdiff_t>(l) * channels * bps;
    // A descriptor without pixels can be cropped too; the caller can then use the reported offset.
    if (desc->pixels)
        desc->pixels += moved;
    desc->width = r - l;
    desc->lines = b - t;
    // The crop rectangle is restated from the new origin, so a second call moves nothing and
    // reports offset 0.
    desc->left = desc->cropLeft = 0;
    desc->top = desc->cropTop = 0;
    desc->right = desc->cropRight = desc->width;
    desc->bottom = desc->cropBottom = desc->lines;
    if (offset)
        *offset = moved;
    return UC_OK;
}

int32_t UCGetBitsPerPixel(int format)
{
    return UCPixelBytes(format) * 8;
}

// Zero is the failure value, for an unknown format or alignment, a negative width or a stride that
// does not fit in int32_t. Callers must test for it before they allocate.
int32_t UCGetRowStride(int format, int width, int alignment)
{
    const int64_t bits = UCGetBitsPerPixel(format);
    if (bits == 0 || width < 0)
        return 0;
    const int64_t w = width;
    int64_t stride = 0;
    switch (alignment) {
    case 0:
        // Rows are packed without padding; bits is a multiple of 8, so the division is exact.
        stride = w * bits / 8;
        break;
    case 1:
        // Rounds up to whole 4-byte words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
        // words, so 16 bytes.
        stride = (w * bits + 31) / 32 * 4;
        break;
    case 2:
        // These two formats get at least 4 spare bytes per row before rounding up to 16. An 8-bit
        // row of 12 pixels takes 16 bytes, one of 13 takes 32.
        if (format == UCPF_Gray8)
            stride = (w + 4 + 15) / 16 * 16;
        else if (format == UCPF_Argb8)
            stride = (4 * w + 4 + 15) / 16 * 16;
        else
            stride = (w * bits + 31) / 32 * 4;
        break;
    default:
        return 0;
    }
    return stride > INT32_MAX ? 0 : static_cast<int32_t>(stride);
}

// The trailing parentheses zero the buffer, and other functions here count on that for padding and
// blank images. The caller owns the result and frees it with delete[] or UCFreeImage; null means
// either an empty descriptor or no memory.
uint8_t* UCAllocBytes(const UCImageDesc* desc)
{
    const size_t bytes = ImageBytes(desc);
    if (bytes == 0)
        return nullptr;
    return new (std::nothrow) uint8_t[bytes]();
}

// Geometry, format, stride and crop rectangle are carried over, while the band and origin fields
// are cleared. No pixel is copied, and when the allocation fails out is still overwritten, with
// null pixels.
uint8_t* UCAllocImageLike(const UCImageDesc* src, UCImageDesc* out)
{
    if (!src || !out)
        return nullptr;
    *out = *src;
    out->totalLines = 0;
    out->originValid = 0;
    out->bandFirstLine = 0;
    out->originX = 0;
    out->originY = 0;
    out->pixels = UCAllocBytes(out);
    return out->pixels;
}

// Cropping works on a local copy, so the source descriptor keeps its rectangle, and out is written
// only on success. The result keeps the source's stride, so a narrow crop still takes a full
// source row of memory per line.
uint8_t* UCCopyCropImage(const UCImageDesc* src, UCImageDesc* out, int reserved)
{
    if (!src || !out || reserved != 0 || !src->pixels)
        return nullptr;
    UCImageDesc crop = *src;
    if (UCCropImageDesc(&crop) != UC_OK)
        return nullptr;
    uint8_t* pixels = UCAllocBytes(&crop);
    if (!pixels)
        return nullptr;
    // The copy runs from the crop's first pixel over whole rows of the source's stride, but
    // never past the source's own last byte.
    const size_t rowBytes = static_cast<size_t>(crop.width) * UCPixelBytes(crop.format);
    // Only the crop's own bytes of each row are copied; the rest stays zero. In the last row of a
    // shifted crop, fewer than a whole stride of source bytes may remain, so copying full strides
    // would read beyond the image.
    for (int y = 0; y < crop.lines; ++y)
        std::memcpy(pixels + static_cast<size_t>(y) * crop.bytesPerRow,
                    crop.pixels + static_cast<ptrdiff_t>(y) * crop.bytesPerRow, rowBytes);
    *out = crop;
    out->pixels = pixels;
    return pixels;
}

// Bad arguments leave out untouched, but a failed allocation still fills it in, with null pixels.
// The returned pointer is the same buffer that out owns, so it must be freed just once.
uint8_t* UCAllocImage(int width, int lines, int format, int alignment, UCImageDesc* out)
{
    if (!out || width <= 0 || lines <= 0)
        return nullptr;
    const int32_t stride = UCGetRowStride(format, width, alignment);
    if (stride <= 0)
        return nullptr;
    UCImageDesc d = WholeImageDesc(width, lines, format, alignment, stride);
    d.pixels = UCAllocBytes(&d);
    *out = d;
    return d.pixels;
}

// The pointer must be the one the allocation returned. Clearing it makes a second call on the same
// descriptor harmless, but other copies of the descriptor still hold the old address.
void UCFreeImage(UCImageDesc* desc)
{
    if (!desc)
        return;
    delete[] desc->pixels;
    desc->pixels = nullptr;
}

// Returns the samples packed without row padding, width * lines * bps bytes, which the caller
// releases with delete[]. The channel number is a position in memory order, not a colour.
uint8_t* UCExtractChannel(const UCImageDesc* desc, int channel)
{
    int channels = 0, bps = 0;
    if (!desc || !desc->pixels || UCGetFormatInfo(desc->format, &channels, &bps) != UC_OK)
        return nullptr;
    if (channel < 0 || channel >= channels || desc->width <= 0 || desc->lines <= 0)
        return nullptr;
    const size_t n = static_cast<size_t>(desc->width) * desc->lines * bps;
    // The buffer is not zeroed because the loops below write every byte of it.
    uint8_t* out = new (std::nothrow) uint8_t[n];
    if (!out)
        return nullptr;
    uint8_t* q = out;
    for (int y = 0; y < desc->lines; ++y) {
        const uint8_t* p = desc->pixels + static_cast<ptrdiff_t>(y) * desc->bytesPerRow +
                           static_cast<ptrdiff_t>(channel) * bps;
        for (int x = 0; x < desc->width; ++x, p += channels * bps, q += bps)
            std::memcpy(q, p, bps);
    }
    return out;
}

// Expects the packed layout that UCExtractChannel returns. No length is passed, so the caller must
// supply width * lines * bps bytes.
UCResult UCInsertChannel(UCImageDesc* desc, int channel, const uint8_t* samples)
{
    int channels = 0, bps = 0;
    if (!desc || !desc->pixels || !samples)
        return UC_ERR_NOPIXELS;
    if (UCGetFormatInfo(desc->format, &channels, &bps) != UC_OK)
        return UC_ERR_UNSUPPORTED;
    if (channel < 0 || channel >= channels)
        return UC_ERR_CHANNEL;
    const uint8_t* q = samples;
    for (int y = 0; y < desc->lines; ++y) {
        uint8_t* p = desc->pixels + static_cast<ptrdiff_t>(y) * desc->bytesPerRow +
                     static_cast<ptrdiff_t>(channel) * bps;
        for (int x = 0; x < desc->width; ++x, p += channels * bps, q += bps)
            std::memcpy(p, q, bps);
    }
    return UC_OK;
}

UCResult UCMakeGrayImage(const UCImageDesc* src, UCImageDesc* out, int method)
{
    if (!out)
        return UC_ERR_NOPIXELS;
    // The layout gives the byte offset of each colour, so the loop does not depend on the channel
    // order of the format.
    UCPixelLayout s;
    if (!src || UCGetPixelLayout(src, &s) != UC_OK || (src->format & UCPF_MASK_COLOR8) == 0)
        return UC_ERR_UNSUPPORTED;
    if (!s.pixels)
        return UC_ERR_NOPIXELS;
    if (!UCAllocImage(src->width, src->lines, UCPF_Gray8, 0, out))
        return UC_ERR_ALLOC;
    // An unknown method is not an error: the caller receives the new image still all zero.
    if (method < 0 || method > 2)
        return UC_OK;
    for (int y = 0; y < s.lines; ++y) {
        const uint8_t* p = s.pixels + static_cast<ptrdiff_t>(y) * s.rowStride;
        uint8_t* q = out->pixels + static_cast<ptrdiff_t>(y) * out->bytesPerRow;
        for (int x = 0; x < s.width; ++x, p += s.pixelStride) {
            // For red 200, green 100, blue 50, method 0 gives 350 / 3 = 116, method 1 gives 31850
            // / 256 = 124 and method 2 gives 150. The weights 77, 150 and 29 add up to 256, so
            // white stays 255.
            const int r = p[s.offR], g = p[s.offG], b = p[s.offB];
            q[x] = static_cast<uint8_t>(method == 0   ? (r + g + b) / 3
                                        : method == 1 ? (77 * r + 150 * g + 29 * b) / 256
                                                      : (r + g) / 2);
        }
    }
    return UC_OK;
}

// Kind 1 is an 8-bit mask, kind 2 a 16-bit one. With allocate zero the caller gets a complete
// descriptor with null pixels. Unlike UCAllocImage, out stays untouched on every failure,
// including lack of memory.
UCResult UCAllocMask(int width, int lines, int kind, UCImageDesc* out, int alignment, int allocate)
{
    if (!out)
        return UC_ERR_NOPIXELS;
    const int format = kind == 2 ? UCPF_Gray16 : UCPF_Gray8;
    if (width <= 0 || lines <= 0 || (kind != 1 && kind != 2))
        return UC_ERR_BADARG;
    const int32_t stride = UCGetRowStride(format, width, alignment);
    if (stride <= 0)
        return UC_ERR_BADARG;
    UCImageDesc d = WholeImageDesc(width, lines, format, alignment, stride);
    if (allocate) {
        d.pixels = UCAllocBytes(&d);
        if (!d.pixels)
            return UC_ERR_ALLOC;
    }
    *out = d;
    return UC_OK;
}

UCResult UCFillMask(UCImageDesc* mask, int value)
{
    if (!IsMask(mask))
        return UC_ERR_UNSUPPORTED;
    if (!mask->pixels)
        return UC_ERR_NOPIXELS;
    for (int y = 0; y < mask->lines; ++y)
        for (int x = 0; x < mask->width; ++x)
            PutMask(mask, x, y, value);
    return UC_OK;
}

UCResult UCInvertMask(UCImageDesc* mask)
{
    if (!IsMask(mask))
        return UC_ERR_UNSUPPORTED;
    if (!mask->pixels)
        return UC_ERR_NOPIXELS;
    // Complementing 16-bit samples byte by byte gives 65535 - v in either byte order, so one loop
    // serves both formats. Row padding is left alone, and a second call restores the mask.
    const size_t rowBytes = static_cast<size_t>(mask->width) * UCPixelBytes(mask->format);
    for (int y = 0; y < mask->lines; ++y) {
        uint8_t* row = mask->pixels + static_cast<ptrdiff_t>(y) * mask->bytesPerRow;
        for (size_t i = 0; i < rowBytes; ++i)
            row[i] = static_cast<uint8_t>(~row[i]);
    }
    return UC_OK;
}

// Turns a percentage into the numbers UCMakeShapeMask reads from v, whose meaning depends on kind:
// centre and radius, two corners, or centre and two semi-axes.
void UCDescribeShape(int width, int lines, int kind, int percent, UCMaskShape* out)
{
    if (!out)
        return;
    percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    UCMaskShape s;
    s.kind = kind;
    const int cx = width / 2, cy = lines / 2;
    if (kind == 1) {
        const int longer = width > lines ? width : lines;
        s.v[0] = cx;
        s.v[1] = cy;
        // The radius is measured against the whole longer side: 200 x 100 at 50 percent gives 100.
        // The 64-bit product prevents overflow before the division.
        s.v[2] = static_cast<int>(static_cast<int64_t>(percent) * longer / 100);
    } else if (kind == 2) {
        // For 200 x 100 at 50 percent, hx is 50 and hy is 25, so the corners are 50, 25 and 150,
        // 75. The second corner is exclusive; UCMakeShapeMask subtracts 1 from it before drawing.
        const int hx = static_cast<int>(static_cast<int64_t>(percent) * (width / 2) / 100);
        const int hy = static_cast<int>(static_cast<int64_t>(percent) * (lines / 2) / 100);
        s.v[0] = cx - hx;
        s.v[1] = cy - hy;
        s.v[2] = cx + hx;
        s.v[3] = cy + hy;
    } else {
        // Any other kind is stored as 0, the ellipse.
        s.kind = 0;
        s.v[0] = cx;
        s.v[1] = cy;
        // Dividing by 70 makes the ellipse touch the image edges at 70 percent. At 100 percent a
        // 200 x 100 image gets semi-axes 142 and 71, enough to take in the corners.
        s.v[2] = static_cast<int>(static_cast<int64_t>(percent) * (width / 2) / 70);
        s.v[3] = static_cast<int>(static_cast<int64_t>(percent) * (lines / 2) / 70);
    }
    *out = s;
}

UCResult UCDrawEllipse(UCImageDesc* mask, int cx, int cy, int rx, int ry, int value)
{
    if (!IsMask(mask))
        return UC_ERR_UNSUPPORTED;
    if (!mask->pixels)
        return UC_ERR_NOPIXELS;
    if (rx < 0 || ry < 0)
        return UC_ERR_BADARG;
    // A pixel is inside when (dx / rx)^2 + (dy / ry)^2 <= 1, tested in integers.
    const int64_t rx2 = static_cast<int64_t>(rx) * rx, ry2 = static_cast<int64_t>(ry) * ry;
    // Both sides of the test are multiplied by rx2 * ry2, so nothing is divided and a zero radius
    // is allowed: rx 0 paints one column, both 0 a single pixel. The sums fit in int64_t while rx
    // * ry is below 2^31.
    const int64_t lim = rx2 * ry2;
    // Clipping the bounding box first keeps PutMask inside the mask. A shape wholly outside leaves
    // an empty range, which draws nothing and still returns UC_OK.
    const int y0 = cy - ry < 0 ? 0 : cy - ry;
    const int y1 = cy + ry >= mask->lines ? mask->lines - 1 : cy + ry;
    const int x0 = cx - rx < 0 ? 0 : cx - rx;
    const int x1 = cx + rx >= mask->width ? mask->width - 1 : cx + rx;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const int64_t dx = x - cx, dy = y - cy;
            if (dx * dx * ry2 + dy * dy * rx2 <= lim)
                PutMask(mask, x, y, value);
        }
    return UC_OK;
}

UCResult UCDrawDisc(UCImageDesc* mask, int cx, int cy, int radius, int value)
{
    return UCDrawEllipse(mask, cx, cy, radius, radius, value);
}

UCResult UCDrawRect(UCImageDesc* mask, int x0, int y0, int x1, int y1, int value)
{
    if (!IsMask(mask))
        return UC_ERR_UNSUPPORTED;
    if (!mask->pixels)
        return UC_ERR_NOPIXELS;
    // Corners may come in any order. The swap must precede the clipping, which treats x0 as the
    // low end and x1 as the high end.
    if (x0 > x1)
        std::swap(x0, x1);
    if (y0 > y1)
        std::swap(y0, y1);
    // Corners inclusive, clipped to the image.
    x0 = x0 < 0 ? 0 : x0;
    y0 = y0 < 0 ? 0 : y0;
    x1 = x1 >= mask->width ? mask->width - 1 : x1;
    y1 = y1 >= mask->lines ? mask->lines - 1 : y1;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            PutMask(mask, x, y, value);
    return UC_OK;
}

namespace
{

// The stepped-triangle blur of one 8-bit plane in place (separable, edges repeated; the weights
// are the smoothing filter's, the divisor the square of their sum).
UCResult BlurPlane8(uint8_t* pixels, ptrdiff_t stride, int w, int n, int radius)
{
    // A radius uses 2 * radius - 1 weights, so this size suffices up to kMaxSize. The caller must
    // have checked the radius.
    int weights[2 * UCF_SGAUSS::kMaxSize];
    const int sum = UCF_SGAUSS::ComputeWeights(radius, weights);
    const int h = radius - 1;
    std::vector<uint32_t> tmp;
    try {
        tmp.assign(static_cast<size_t>(w) * n, 0);
    } catch (...) {
        return UC_ERR_ALLOC;
    }
    // Coordinates beyond the plane repeat the nearest edge sample, so the borders do not darken.
    auto at = [&](int x, int y) {
        x = x < 0 ? 0 : x >= w ? w - 1 : x;
        y = y < 0 ? 0 : y >= n ? n - 1 : y;
        return pixels[static_cast<ptrdiff_t>(y) * stride + x];
    };
    // The vertical pass fills tmp completely before the horizontal pass writes to pixels; mixing
    // the two would blur samples that were already blurred.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t s = 0;
            for (int i = -h; i <= h; ++i)
                s += static_cast<uint32_t>(weights[i + h]) * at(x, y + i);
            tmp[static_cast<size_t>(y) * w + x] = s;
        }
    // Neither pass is normalised on its own, so precision is lost in just one division at the end.
    // A flat area of value v sums to v * norm and comes back as exactly v.
    const uint64_t norm = static_cast<uint64_t>(sum) * sum;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < w; ++x) {
            uint64_t s = 0;
            for (int i = -h; i <= h; ++i) {
                int xx = x + i;
                xx = xx < 0 ? 0 : xx >= w ? w - 1 : xx;
                s += static_cast<uint64_t>(weights[i + h]) * tmp[static_cast<size_t>(y) * w + xx];
            }
            pixels[static_cast<ptrdiff_t>(y) * stride + x] = static_cast<uint8_t>(s / norm);
        }
    return UC_OK;
}

} // namespace

UCResult UCBlurMask(UCImageDesc* mask, int radius)
{
    if (!mask || mask->format != UCPF_Gray8)
        return UC_ERR_UNSUPPORTED;
    if (!mask->pixels)
        return UC_ERR_NOPIXELS;
    // Radius 2 is the smallest that reaches a neighbour; UCMakeShapeMask skips the call for less.
    if (radius < 2 || radius > UCF_SGAUSS::kMaxSize)
        return UC_ERR_BADARG;
    const int w = mask->width, n = mask->lines;
    // UCRect16 holds 16-bit coordinates, which sets the upper limit on both sides.
    if (w < 1 || n < 1 || w > 32767 || n > 32767)
        return UC_ERR_BADARG;
    // The blur runs on a square of half the mask's width: reduced with the fixed codes, blurred,
    // and enlarged back with the cubic phases.
    const int side = w / 2 > 0 ? w / 2 : 1;
    std::vector<uint8_t> square;
    try {
        square.assign(static_cast<size_t>(side) * side, 0);
    } catch (...) {
        return UC_ERR_ALLOC;
    }
    const UCRect16 whole{0, 0, static_cast<int16_t>(w - 1), static_cast<int16_t>(n - 1)};
    const UCRect16 half{0, 0, static_cast<int16_t>(side - 1), static_cast<int16_t>(side - 1)};
    // The mask is written only by the last of the three steps, so an error in any of them leaves
    // it unchanged.
    UCResult r = UCResamplePacked8(mask->pixels, static_cast<int>(mask->bytesPerRow), whole,
                                   square.data(), side, half);
    if (r == UC_OK)
        r = BlurPlane8(square.data(), side, side, side, radius);
    if (r == UC_OK)
        r = UCResamplePacked8(square.data(), side, half, mask->pixels,
                              static_cast<int>(mask->bytesPerRow), whole);
    return r;
}

// Only the width and line count of src are used. On success the caller owns the pixels of out; if
// drawing or blurring fails they are freed here and the pointer is null.
UCResult UCMakeShapeMask(const UCImageDesc* src, const UCMaskShape* shape, int blurRadius,
                         int invert, UCImageDesc* out)
{
    if (!src || !shape || !out)
        return UC_ERR_BADARG;
    UCResult r = UCAllocMask(src->width, src->lines, 1, out, 0, 1);
    if (r != UC_OK)
        return r;
    const int background = invert ? 255 : 0;
    const int fill = invert ? 0 : 255;
    UCFillMask(out, background);
    const int* v = shape->v;
    if (shape->kind == 1)
        r = UCDrawDisc(out, v[0], v[1], v[2], fill);
    else if (shape->kind == 2)
        r = UCDrawRect(out, v[0], v[1], v[2] - 1, v[3] - 1, fill);
    else
        r = UCDrawEllipse(out, v[0], v[1], v[2], v[3], fill);
    if (r == UC_OK && blurRadius > 1)
        r = UCBlurMask(out, blurRadius);
    if (r != UC_OK)
        UCFreeImage(out);
    return r;
}

// The first softnessPercent of the entries are 0, the rest climb to 254. Length 10 at 40 percent
// gives four zeros, then 1 * 254 / 6 = 42 up to 6 * 254 / 6 = 254. At 100 percent the whole table
// is zero.
void UCMakeRampTable(uint8_t* table, int length, int softnessPercent)
{
    if (!table || length <= 0)
        return;
    softnessPercent = softnessPercent < 0 ? 0 : softnessPercent > 100 ? 100 : softnessPercent;
    const int flat = static_cast<int>(static_cast<int64_t>(length) * softnessPercent / 100);
    const int rise = length - flat;
    for (int i = 0; i < length; ++i)
        table[i] = i < flat ? 0
                            : static_cast<uint8_t>(static_cast<int64_t>(i - flat + 1) * 254 /
                                                   (rise > 0 ? rise : 1));
}

// ---- single-channel resampling ---------------------------------------------------------------

namespace
{

// Both corners are inclusive, so a rectangle of one sample has right equal to left, and the size
// is right - left + 1.
bool ValidRect(const UCRect16& r)
{
    return r.left >= 0 && r.top >= 0 && r.right >= r.left && r.bottom >= r.top;
}

// The fixed codes of a reduction: box weights over two, three or four source samples (before,
// at, after and two after the position), each row summing to 1024.
constexpr int16_t kReduceBy2[4] = {0, 512, 512, 0};
// The middle tap takes the odd unit, as 1024 does not divide by 3.
constexpr int16_t kReduceBy3[4] = {341, 342, 341, 0};
constexpr int16_t kReduceBy4[4] = {256, 256, 256, 256};

// The first tap's source index and the four weights of output sample i. Enlarging (or the same
// size) takes the 64-phase cubic row at the position, corners mapped onto corners; reducing
// takes the fixed code of the factor (up to 2, up to 3, above 3) over the samples the output
// sample covers.
void Taps(int i, int srcCount, int dstCount, int* index, const int16_t** weights)
{
    // The index names the second tap; the four taps run from index - 1 to index + 2. The factor 2
    // code therefore uses start itself, while the wider codes use start + 1 to put their first tap
    // on start. Reducing 8 to 4, sample 3 averages sources 6 and 7; reducing 9 to 3, sample 1
    // averages 3, 4 and 5.
    if (dstCount < srcCount) {
        const int start = static_cast<int>(static_cast<int64_t>(i) * srcCount / dstCount);
        if (srcCount <= 2 * dstCount) {
            *index = start;
            *weights = kReduceBy2;
        } else if (srcCount <= 3 * dstCount) {
            *index = start + 1;
            *weights = kReduceBy3;
        } else {
            *index = start + 1;
            *weights = kReduceBy4;
        }
        return;
    }
    const UCCubicRow* table = UCGetCubicTable();
    // A single output sample would make the divisor below zero.
    if (dstCount <= 1) {
        *index = 0;
        *weights = table[0];
        return;
    }
    // The position is in 1/64 sample. Enlarging 5 to 9, sample 3 gives 3 * 4 * 64 / 8 = 96, which
    // is index 1 and phase 32, halfway between sources 1 and 2. The last sample gives 256, exactly
    // source 4.
    const int64_t pos = static_cast<int64_t>(i) * (srcCount - 1) * 64 / (dstCount - 1);
    *index = static_cast<int>(pos / 64);
    *weights = table[pos % 64];
}

} // namespace

// Filters one channel, first down the columns, then along the row. The steps let it work within
// interleaved pixels without touching neighbouring channels. Both pointers refer to the sample at
// coordinate 0, 0, not to the rectangle's corner, and the buffers must not overlap, since the
// source is read while output is written.
UCResult UCResampleChannel8(const uint8_t* src, int srcStride, int srcStep, const UCRect16& sr,
                            uint8_t* dst, int dstStride, int dstStep, const UCRect16& dr)
{
    if (!src || !dst || !ValidRect(sr) || !ValidRect(dr) || srcStep < 1 || dstStep < 1)
        return UC_ERR_BADARG;
    const int sw = sr.right - sr.left + 1, sh = sr.bottom - sr.top + 1;
    const int dw = dr.right - dr.left + 1, dh = dr.bottom - dr.top + 1;
    std::vector<int32_t> sums;
    try {
        sums.resize(static_cast<size_t>(sw));
    } catch (...) {
        return UC_ERR_ALLOC;
    }
    // Clamping is to the source rectangle, not to the image, so samples outside the rectangle
    // never bleed in.
    auto at = [&](int x, int y) {
        x = x < 0 ? 0 : x >= sw ? sw - 1 : x;
        y = y < 0 ? 0 : y >= sh ? sh - 1 : y;
        return static_cast<int32_t>(src[static_cast<ptrdiff_t>(sr.top + y) * srcStride +
                                        static_cast<ptrdiff_t>(sr.left + x) * srcStep]);
    };
    for (int y = 0; y < dh; ++y) {
        int row = 0;
        const int16_t* cy = nullptr;
        Taps(y, sh, dh, &row, &cy);
        // Holds one vertically filtered row at source width, still scaled by 1024 and unrounded,
        // and is rebuilt for each output row.
        for (int x = 0; x < sw; ++x)
            sums[x] = cy[0] * at(x, row - 1) + cy[1] * at(x, row) + cy[2] * at(x, row + 1) +
                      cy[3] * at(x, row + 2);
        uint8_t* out = dst + static_cast<ptrdiff_t>(dr.top + y) * dstStride +
                       static_cast<ptrdiff_t>(dr.left) * dstStep;
        for (int x = 0; x < dw; ++x) {
            int col = 0;
            const int16_t* cx = nullptr;
            Taps(x, sw, dw, &col, &cx);
            auto s = [&](int c) {
                return static_cast<int64_t>(sums[c < 0 ? 0 : c >= sw ? sw - 1 : c]);
            };
            // Two passes of 1024 make a scale of 2^20; adding 2^19 rounds to nearest.
            int64_t v = (cx[0] * s(col - 1) + cx[1] * s(col) + cx[2] * s(col + 1) +
                         cx[3] * s(col + 2) + (1 << 19)) /
                        (1 << 20);
            // Without the clamp a sum outside 0..255 would wrap round in the cast to a byte.
            v = v < 0 ? 0 : v > 255 ? 255 : v;
            out[static_cast<ptrdiff_t>(x) * dstStep] = static_cast<uint8_t>(v);
        }
    }
    return UC_OK;
}

UCResult UCResamplePacked8(const uint8_t* src, int srcStride, const UCRect16& srcRect, uint8_t* dst,
                           int dstStride, const UCRect16& dstRect)
{
    return UCResampleChannel8(src, srcStride, 1, srcRect, dst, dstStride, 1, dstRect);
}

// Takes one channel out of interleaved pixels into a plane of its own; UCResampleToStep8 goes the
// other way.
UCResult UCResampleFromStep8(const uint8_t* src, int srcStride, int srcStep,
                             const UCRect16& srcRect, uint8_t* dst, int dstStride,
                             const UCRect16& dstRect)
{
    return UCResampleChannel8(src, srcStride, srcStep, srcRect, dst, dstStride, 1, dstRect);
}

UCResult UCResampleToStep8(const uint8_t* src, int srcStride, const UCRect16& srcRect, uint8_t* dst,
                           int dstStride, int dstStep, const UCRect16& dstRect)
{
    return UCResampleChannel8(src, srcStride, 1, srcRect, dst, dstStride, dstStep, dstRect);
}

int UCImageUtilStub()
{
    return 0;
}

// ---- turning masks ---------------------------------------------------------------------------

UCResult UCTurnMaskQuarter(UCImageDesc* mask, int direction)
{
    if (!IsMask(mask))
        return UC_ERR_BADARG;
    if (!mask->pixels)
        return UC_ERR_NOPIXELS;
    // Any direction other than 0 and 1 goes to the flip filter, which runs in place with no
    // destination, so the mask keeps its size and buffer.
    if (direction != 0 && direction != 1) {
        UCFlipParams p;
        p.type = 2;
        UtilFilter f(mask, nullptr, UCFID_FLIP, sizeof(p), &p);
        if (f.LastError() != UC_OK)
            return f.LastError();
        return f.Run(nullptr, UCRUN_FILTER, 0);
    }
    UCImageDesc turned;
    // Width and line count are exchanged, as a quarter turn needs. The mask itself is not touched
    // until the rotation has succeeded.
    if (!UCAllocImage(mask->lines, mask->width, mask->format, mask->alignment, &turned))
        return UC_ERR_ALLOC;
    UCRotateParams p;
    p.direction = direction;
    UCResult r;
    {
        // The inner block ends the filter's life before the buffer it works on is freed or handed
        // over.
        UtilFilter f(mask, &turned, UCFID_ROTATE, sizeof(p), &p);
        r = f.LastError() != UC_OK ? f.LastError() : f.Run(nullptr, UCRUN_FILTER, 0);
    }
    if (r != UC_OK) {
        UCFreeImage(&turned);
        return r;
    }
    // The old buffer goes first, then the mask takes over the new one together with its size and
    // stride. Pixel pointers the caller saved earlier are no longer valid.
    UCFreeImage(mask);
    *mask = turned;
    return UC_OK;
}

// The angle is in degrees, and a positive one turns clockwise when row 0 is at the top. The size
// stays the same, so parts turned beyond the edges are lost.
UCResult UCTurnMask(UCImageDesc* mask, double angle)
{
    if (!mask || mask->format != UCPF_Gray8)
        return UC_ERR_UNSUPPORTED;
    if (!mask->pixels)
        return UC_ERR_NOPIXELS;
    if (!std::isfinite(angle))
        return UC_ERR_BADARG;
    UCImageDesc out;
    if (!UCAllocImage(mask->width, mask->lines, UCPF_Gray8, mask->alignment, &out))
        return UC_ERR_ALLOC;
    const double rad = angle * 0.017453292519943295;
    // Sine and cosine are held in 1/256 units: 30 degrees gives c = 222 and s = 128.
    const int64_t c = static_cast<int64_t>(std::lround(std::cos(rad) * 256));
    const int64_t s = static_cast<int64_t>(std::lround(std::sin(rad) * 256));
    const int w = mask->width, h = mask->lines;
    // Positions in 1/256 pixel about the centre; the destination pixel maps back by the
    // inverse turn.
    const int64_t cx = static_cast<int64_t>(w) * 128, cy = static_cast<int64_t>(h) * 128;
    // Outside the mask counts as 255, the background UCMakeSoftVignette fills in before it turns
    // the image.
    auto at = [&](int64_t x, int64_t y) -> int64_t {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return 255;
        return mask->pixels[y * mask->bytesPerRow + x];
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The added 128 aims at the pixel's middle: in a row of 4, pixel 0 lies at 128 - 512 =
            // -384, or 1.5 pixels left of the centre. Subtracting 128 again below makes a turn by
            // 0 an exact copy.
            const int64_t dx = 256 * static_cast<int64_t>(x) + 128 - cx;
            const int64_t dy = 256 * static_cast<int64_t>(y) + 128 - cy;
            const int64_t X = (c * dx + s * dy) / 256 + cx - 128;
            const int64_t Y = (-s * dx + c * dy) / 256 + cy - 128;
            // Integer division rounds toward zero, so negative positions need this to round down.
            // X = -1 gives column -1 with fx 255; plain division would give column 0 with a
            // negative fx.
            const int64_t col = X >= 0 ? X / 256 : (X - 255) / 256;
            const int64_t row = Y >= 0 ? Y / 256 : (Y - 255) / 256;
            const int64_t fx = X - col * 256, fy = Y - row * 256;
            // The four weights add up to 256 * 256 = 65536, which the shift by 16 divides out.
            const int64_t v =
                ((256 - fx) * (256 - fy) * at(col, row) + fx * (256 - fy) * at(col + 1, row) +
                 (256 - fx) * fy * at(col, row + 1) + fx * fy * at(col + 1, row + 1)) >>
                16;
            out.pixels[static_cast<ptrdiff_t>(y) * out.bytesPerRow + x] = static_cast<uint8_t>(v);
        }
    // The source is read until the last pixel, so the buffers can be exchanged only here.
    UCFreeImage(mask);
    *mask = out;
    return UC_OK;
}

// ---- ramps and vignettes ---------------------------------------------------------------------

UCResult UCDrawRampEllipse(UCImageDesc* mask, int cx, int cy, int rx, int ry, const uint8_t* ramp,
                           int length)
{
    if (!mask || mask->format != UCPF_Gray8)
        return UC_ERR_UNSUPPORTED;
    if (!mask->pixels)
        return UC_ERR_NOPIXELS;
    // The radii are divisors below, so zero is refused here although UCDrawEllipse accepts it.
    if (!ramp || length < 1 || rx < 1 || ry < 1)
        return UC_ERR_BADARG;
    const int y0 = cy - ry < 0 ? 0 : cy - ry;
    const int y1 = cy + ry >= mask->lines ? mask->lines - 1 : cy + ry;
    const int x0 = cx - rx < 0 ? 0 : cx - rx;
    const int x1 = cx + rx >= mask->width ? mask->width - 1 : cx + rx;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const double nx = static_cast<double>(x - cx) / rx;
            const double ny = static_cast<double>(y - cy) / ry;
            const double d = std::sqrt(nx * nx + ny * ny);
            // The distance is 0 at the centre and 1 on the rim. Pixels on or beyond the rim keep
            // their old value, whereas UCDrawEllipse paints the rim.
            if (d >= 1.0)
                continue;
            // With 100 entries a distance of 0.5 picks entry 50. A distance just under 1 can round
            // up to length in the product, which the limit on the index catches.
            const int i = static_cast<int>(d * length);
            mask->pixels[static_cast<ptrdiff_t>(y) * mask->bytesPerRow + x] =
                ramp[i < length ? i : length - 1];
        }
    return UC_OK;
}

UCResult UCDrawRampDisc(UCImageDesc* mask, int cx, int cy, int radius, const uint8_t* ramp,
                        int length)
{
    return UCDrawRampEllipse(mask, cx, cy, radius, radius, ramp, length);
}

// Draws the vignette several times too large, turns it, and lets the resize filter bring it down
// into the existing pixels of dst, which smooths the steps. The radius only chooses the
// enlargement; the extent comes from percent.
UCResult UCMakeSoftVignette(UCImageDesc* dst, int radius, int softness, double angle, int percent)
{
    if (!dst || dst->format != UCPF_Gray8)
        return UC_ERR_UNSUPPORTED;
    if (!dst->pixels)
        return UC_ERR_NOPIXELS;
    if (dst->width < 1 || dst->lines < 1 || !std::isfinite(angle))
        return UC_ERR_BADARG;
    percent = percent < 1 ? 1 : percent > 100 ? 100 : percent;
    int factor = radius <= 64 ? 8 : radius <= 128 ? 6 : radius <= 256 ? 4 : 3;
    // Lowers the factor until the work image has at most 64 * 2^20 pixels. For 4000 x 3000, factor
    // 3 would need 108 million, so 2 is used with 48 million. At factor 1 the loop stops whatever
    // the size.
    while (factor > 1 &&
           static_cast<uint64_t>(dst->width) * factor * dst->lines * factor > (uint64_t(64) << 20))
        --factor;
    UCImageDesc big;
    UCResult r = UCAllocMask(dst->width * factor, dst->lines * factor, 1, &big, 0, 1);
    if (r != UC_OK)
        return r;
    UCFillMask(&big, 255);
    const int rx = static_cast<int>(static_cast<int64_t>(big.width / 2) * percent / 100);
    const int ry = static_cast<int>(static_cast<int64_t>(big.lines / 2) * percent / 100);
    // Sizing the ramp by the longer semi-axis gives about one entry per pixel along it.
    const int length = rx > ry ? rx : ry;
    std::vector<uint8_t> ramp;
    try {
        ramp.resize(static_cast<size_t>(length > 0 ? length : 1));
    } catch (...) {
        UCFreeImage(&big);
        return UC_ERR_ALLOC;
    }
    UCMakeRampTable(ramp.data(), static_cast<int>(ramp.size()), softness);
    // On a tiny image a small percentage can round an axis down to 0; the result is then plain
    // 255.
    if (rx > 0 && ry > 0)
        r = UCDrawRampEllipse(&big, big.width / 2, big.lines / 2, rx, ry, ramp.data(),
                              static_cast<int>(ramp.size()));
    // The turn is skipped when the ellipse fills the image, so at 100 percent the angle has no
    // effect.
    if (r == UC_OK && angle != 0.0 && percent != 100)
        r = UCTurnMask(&big, angle);
    if (r == UC_OK) {
        UCResizeParams p;
        p.method = 2;
        UtilFilter f(&big, dst, UCFID_RESIZE, sizeof(p), &p);
        r = f.LastError() != UC_OK ? f.LastError() : f.Run(nullptr, UCRUN_FILTER, 0);
    }
    // UCTurnMask may have replaced the buffer, so it is freed through the descriptor, which holds
    // the current one on success and on failure.
    UCFreeImage(&big);
    return r;
}
