// Pictures on drawing targets: plain and stretched copies, blending through the picture's mask
// (also after a nearest-neighbour scaling), and a quarter-turned copy of a surface.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "common/DrawHelpers.h"
#include "common/Result.h"

namespace
{

// Widened to 64 bits before subtracting: a rectangle from -2000000000 to 2000000000 is 4000000000
// wide, which an int32_t could not hold. A reversed rectangle gives a negative size, which callers
// test for.
int64_t Width(const RECT& r)
{
    return int64_t(r.right) - r.left;
}
int64_t Height(const RECT& r)
{
    return int64_t(r.bottom) - r.top;
}

// Row y (top-down) of a picture's mask: one byte per pixel, rows in the pixels' order.
const uint8_t* MaskRow(const DibImage& image, const PixelView& view, int32_t y)
{
    // The mask has no direction of its own and follows the pixels. In a bottom-up picture 4 rows
    // high, top-down row 0 is memory row 3. Rows are exactly `width` bytes, without the padding
    // pixel rows have.
    const int32_t memoryRow = view.bottomUp ? view.height - 1 - y : y;
    return image.mask + static_cast<size_t>(memoryRow) * static_cast<size_t>(view.width);
}

// The nearest-neighbour row step: out[i] = source pixel columns[i] (3 bytes each).
void CopyPixelsByColumns(uint8_t* out, const uint8_t* row, const std::vector<int32_t>& columns)
{
    for (size_t i = 0; i < columns.size(); ++i, out += 3)
        std::memcpy(out, row + 3 * static_cast<size_t>(columns[i]), 3);
}

// Must use the same `columns` as CopyPixelsByColumns, so that each scaled pixel keeps the mask
// byte of the source pixel it came from.
void CopyMaskByColumns(uint8_t* out, const uint8_t* row, const std::vector<int32_t>& columns)
{
    for (size_t i = 0; i < columns.size(); ++i)
        out[i] = row[columns[i]];
}

// Blends `w` x `h` top-down rows (pixels with a stride, mask unpadded) onto the surface at
// (x, y) through the mask, all of it on the surface.
int BlendOnto(DibSurface surface, int32_t x, int32_t y, int32_t w, int32_t h,
              const uint8_t* const* pixelRows, const uint8_t* const* maskRows)
{
    // The background is read straight from the surface's memory, with no bounds check here;
    // callers must already have cut x, y, w and h to the surface.
    const PixelView target = SurfacePixelView(surface);
    // GetDibStride takes the row length in bits, hence 24 per pixel.
    const size_t stride = GetDibStride(static_cast<size_t>(w) * 24);
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(stride * static_cast<size_t>(h));
    } catch (const std::bad_alloc&) {
        return ERR_NOMEMORY;
    }
    // The buffer is bottom-up like every picture handed to the target.
    for (int32_t row = 0; row < h; ++row) {
        // Input rows count from the top, the buffer from the bottom: with h = 3, row 0 is written
        // at stride offset 2. This has to agree with `bottomUp = true` in the view below.
        uint8_t* out = buffer.data() + static_cast<size_t>(h - 1 - row) * stride;
        const uint8_t* back = target.Row(y + row) + 3 * static_cast<size_t>(x);
        const uint8_t* front = pixelRows[row];
        const uint8_t* mask = maskRows[row];
        for (int32_t col = 0; col < w; ++col) {
            // The weights m and 256 - m add up to 256, so the shift by 8 divides exactly by their
            // sum and the result cannot exceed 255. Mask 0 gives the background unchanged; mask
            // 128 over p = 200, s = 100 gives (25600 + 12800) >> 8 = 150.
            const unsigned m = mask[col];
            for (int c = 0; c < 3; ++c) {
                const unsigned p = front[3 * col + c], s = back[3 * col + c];
                // An opaque mask copies; the blend alone would leave 1/256 of the background.
                out[3 * col + c] = m == 255 ? static_cast<uint8_t>(p)
                                            : static_cast<uint8_t>((m * p + (256 - m) * s) >> 8);
            }
        }
    }
    PixelView view;
    view.pixels = buffer.data();
    view.width = w;
    view.height = h;
    view.stride = stride;
    view.bottomUp = true;
    // The surface is written only now, after the whole block has been blended, so a failed
    // allocation above leaves it as it was.
    surface.dc->PutPixels(x, y, w, h, view, 0, 0);
    return ERR_OK;
}

} // namespace

int DrawDib(DrawTarget* dc, const RECT& dst, const DibImage& image, const RECT& src)
{
    // The mask is refused rather than ignored, since a plain copy would paint the pixels it is
    // meant to hide. DrawDibMasked relies on this split and comes here only without a mask.
    if (image.mask != nullptr)
        return ERR_UNSUPPORTED;
    const PixelView view = DibPixelView(image);
    if (dc == nullptr || view.pixels == nullptr)
        return ERR_UNSUPPORTED;
    int64_t w = Width(src), h = Height(src);
    // A destination size above zero only limits the copy and never scales it; an empty one sets no
    // limit, which BlitRotated uses to draw its block at full size. A source 100 wide into a
    // destination 60 wide copies 60 columns.
    if (Width(dst) > 0)
        w = std::min(w, Width(dst));
    if (Height(dst) > 0)
        h = std::min(h, Height(dst));
    if (w <= 0 || h <= 0)
        return ERR_OK;
    // The 64-bit sizes are capped before the cast, as a larger value would wrap, possibly to a
    // negative size.
    dc->PutPixels(dst.left, dst.top, static_cast<int32_t>(std::min<int64_t>(w, INT32_MAX)),
                  static_cast<int32_t>(std::min<int64_t>(h, INT32_MAX)), view, src.left, src.top);
    return ERR_OK;
}

int DrawDibStretched(DrawTarget* dc, const RECT& dst, const DibImage& image, const RECT& src)
{
    if (image.mask != nullptr)
        return ERR_UNSUPPORTED;
    const PixelView view = DibPixelView(image);
    if (dc == nullptr || view.pixels == nullptr)
        return ERR_UNSUPPORTED;
    // Both rectangles go on uncut, because the target derives the scale from their sizes; cutting
    // one alone would change the stretch.
    dc->StretchPixels(dst, view, src);
    return ERR_OK;
}

int DrawDibMasked(DibSurface surface, const RECT& dst, const DibImage& image, const RECT& src)
{
    // Without a mask there is nothing to blend, and DrawDib's rules apply, including its result
    // codes and its reading of an empty destination as no limit.
    if (image.mask == nullptr)
        return DrawDib(surface.dc, dst, image, src);
    const PixelView view = DibPixelView(image);
    const PixelView target = SurfacePixelView(surface);
    if (surface.dc == nullptr || view.pixels == nullptr || target.pixels == nullptr)
        return ERR_OK;
    // The destination is cut to the surface and the source shifted and cut to match, and
    // both to the picture itself.
    int64_t dl = dst.left, dt = dst.top;
    // The smaller size wins on each axis, since nothing is scaled. Unlike in DrawDib, an empty
    // destination gives size 0 here and draws nothing.
    int64_t w = std::min(Width(dst), Width(src)), h = std::min(Height(dst), Height(src));
    int64_t sl = src.left, st = src.top;
    auto cut = [](int64_t& d, int64_t& s, int64_t& size, int64_t dLimit, int64_t sLimit) {
        // The larger overhang past zero on either side moves both origins, which keeps source and
        // destination pixels paired. With d = -10, s = 0, size = 50 the skip is 10, leaving d = 0,
        // s = 10, size = 40; the limits then trim the far end.
        int64_t skip = std::max<int64_t>({0, -d, -s});
        d += skip;
        s += skip;
        size -= skip;
        size = std::min({size, dLimit - d, sLimit - s});
    };
    cut(dl, sl, w, target.width, view.width);
    cut(dt, st, h, target.height, view.height);
    if (w <= 0 || h <= 0)
        return ERR_OK;
    // Only row pointers are collected; the pixels stay in the picture, which must outlive the
    // BlendOnto call.
    std::vector<const uint8_t*> pixelRows(static_cast<size_t>(h)), maskRows(static_cast<size_t>(h));
    for (int64_t row = 0; row < h; ++row) {
        const int32_t y = static_cast<int32_t>(st + row);
        pixelRows[static_cast<size_t>(row)] = view.Row(y) + 3 * static_cast<size_t>(sl);
        maskRows[static_cast<size_t>(row)] = MaskRow(image, view, y) + static_cast<size_t>(sl);
    }
    return BlendOnto(surface, static_cast<int32_t>(dl), static_cast<int32_t>(dt),
                     static_cast<int32_t>(w), static_cast<int32_t>(h), pixelRows.data(),
                     maskRows.data());
}

int DrawDibScaledMasked(DibSurface surface, const RECT& dst, const DibImage& image, const RECT& src)
{
    if (image.mask == nullptr)
        return DrawDibStretched(surface.dc, dst, image, src);
    const PixelView view = DibPixelView(image);
    const PixelView target = SurfacePixelView(surface);
    const int64_t dw = Width(dst), dh = Height(dst), sw = Width(src), sh = Height(src);
    // The sizes must be positive before the loops below, which divide by dw and dh.
    if (surface.dc == nullptr || view.pixels == nullptr || target.pixels == nullptr || dw <= 0 ||
        dh <= 0 || sw <= 0 || sh <= 0)
        return ERR_OK;
    // Only the part of the destination on the surface is scaled, so the buffers never exceed
    // the surface however far the picture is zoomed.
    const int64_t vl = std::max<int64_t>(dst.left, 0), vt = std::max<int64_t>(dst.top, 0);
    const int64_t vr = std::min<int64_t>(dst.right, target.width),
                  vb = std::min<int64_t>(dst.bottom, target.height);
    if (vr <= vl || vb <= vt)
        return ERR_OK;
    const size_t w = static_cast<size_t>(vr - vl), h = static_cast<size_t>(vb - vt);
    std::vector<int32_t> columns;
    std::vector<uint8_t> pixels, mask;
    try {
        columns.resize(w);
        // Scaled rows are packed without padding, which works because BlendOnto takes a pointer
        // per row and not a stride.
        pixels.resize(w * 3 * h);
        mask.resize(w * h);
    } catch (const std::bad_alloc&) {
        return ERR_NOMEMORY;
    }
    for (size_t j = 0; j < w; ++j) {
        // The offset is counted from the full destination's left edge, not the visible part's, so
        // cutting does not shift the picture. Scaling 2 source columns to 4 with dst.left = -1
        // leaves j = 0, 1, 2 visible, which take source columns 0, 1, 1.
        const int64_t sx = src.left + (vl - dst.left + int64_t(j)) * sw / dw;
        // A source rectangle reaching outside the picture repeats the picture's edge pixels
        // instead of reading past them.
        columns[j] = static_cast<int32_t>(std::clamp<int64_t>(sx, 0, view.width - 1));
    }
    std::vector<const uint8_t*> pixelRows(h), maskRows(h);
    for (size_t i = 0; i < h; ++i) {
        const int64_t sy = src.top + (vt - dst.top + int64_t(i)) * sh / dh;
        const int32_t y = static_cast<int32_t>(std::clamp<int64_t>(sy, 0, view.height - 1));
        CopyPixelsByColumns(pixels.data() + i * w * 3, view.Row(y), columns);
        CopyMaskByColumns(mask.data() + i * w, MaskRow(image, view, y), columns);
        pixelRows[i] = pixels.data() + i * w * 3;
        maskRows[i] = mask.data() + i * w;
    }
    return BlendOnto(surface, static_cast<int32_t>(vl), static_cast<int32_t>(vt),
                     static_cast<int32_t>(w), static_cast<int32_t>(h), pixelRows.data(),
                     maskRows.data());
}

int BlitRotated(DrawTarget* dc, const RECT& dst, DibSurface source, const RECT& src, int angle)
{
    const PixelView view = SurfacePixelView(source);
    if (dc == nullptr || view.pixels == nullptr)
        return ERR_OK;
    // Any other angle copies unturned, with the same size rules as DrawDib, but straight from the
    // surface's pixels.
    if (angle != 90) {
        int64_t w = Width(src), h = Height(src);
        if (Width(dst) > 0)
            w = std::min(w, Width(dst));
        if (Height(dst) > 0)
            h = std::min(h, Height(dst));
        if (w > 0 && h > 0)
            dc->PutPixels(dst.left, dst.top, static_cast<int32_t>(std::min<int64_t>(w, INT32_MAX)),
                          static_cast<int32_t>(std::min<int64_t>(h, INT32_MAX)), view, src.left,
                          src.top);
        return ERR_OK;
    }
    // A quarter turn counter-clockwise on the screen: source (x, y) goes to (y, width - 1 - x).
    const int64_t l = std::max<int64_t>(src.left, 0), t = std::max<int64_t>(src.top, 0);
    const int64_t r = std::min<int64_t>(src.right, view.width),
                  b = std::min<int64_t>(src.bottom, view.height);
    if (r <= l || b <= t)
        return ERR_OK;
    const int32_t sw = static_cast<int32_t>(r - l), sh = static_cast<int32_t>(b - t);
    // Width and height change places in a quarter turn: a 3 x 2 source becomes a block 2 wide and
    // 3 high.
    const int32_t ow = sh, oh = sw;
    const size_t stride = GetDibStride(static_cast<size_t>(ow) * 24);
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(stride * static_cast<size_t>(oh));
    } catch (const std::bad_alloc&) {
        return ERR_NOMEMORY;
    }
    for (int32_t y = 0; y < sh; ++y) {
        const uint8_t* row = view.Row(static_cast<int32_t>(t + y)) + 3 * static_cast<size_t>(l);
        for (int32_t x = 0; x < sw; ++x) {
            // In that 3 x 2 source the top right pixel (2, 0) lands at (0, 0) and the top left one
            // (0, 0) at (0, 2). The row is then flipped again for the bottom-up buffer.
            const int32_t ox = y, oy = sw - 1 - x;
            std::memcpy(buffer.data() + static_cast<size_t>(oh - 1 - oy) * stride +
                            3 * static_cast<size_t>(ox),
                        row + 3 * static_cast<size_t>(x), 3);
        }
    }
    DibImage turned;
    // The picture only points into `buffer`, which therefore has to live until DrawDib has
    // returned.
    turned.pixels = buffer.data();
    FillBitmapInfoHeader(&turned.header, SIZE{ow, oh}, 24);
    // An empty destination size leaves the turned block's own size in charge.
    return DrawDib(dc, RECT{dst.left, dst.top, dst.left, dst.top}, turned, RECT{0, 0, ow, oh});
}

int DrawDibStretchedMasked(DrawTarget*, const RECT&, const DibImage&, const RECT&)
{
    return ERR_UNSUPPORTED;
}

// No argument is looked at, so callers have to test the result before using `out`.
int CopySurfaceRect24(DibSurface, const RECT&, DibImage*)
{
    return ERR_UNSUPPORTED;
}
