// Small fixtures of the drawing helper tests: surfaces with pixel probes and pictures built in
// code.
#pragma once

#include <cstring>
#include <vector>

#include "common/DibSurface.h"
#include "common/DrawHelpers.h"

namespace drawtest
{

constexpr COLORREF kBlack = MakeColorRef(0, 0, 0);
constexpr COLORREF kWhite = MakeColorRef(255, 255, 255);
constexpr COLORREF kRed = MakeColorRef(255, 0, 0);
constexpr COLORREF kGreen = MakeColorRef(0, 160, 0);
constexpr COLORREF kBlue = MakeColorRef(0, 0, 255);

// A 24-bit surface released at the end of the test.
struct TestSurface {
    DibSurface s;
    // A black fill is skipped, so the fixture counts on a new surface starting out black.
    TestSurface(int32_t w, int32_t h, COLORREF fill = kBlack)
    {
        if (CreateDibSurface(&s, SIZE{w, h}, 24) == 0 && fill != kBlack)
            s.dc->FillRect(RECT{0, 0, w, h}, fill);
    }
    ~TestSurface() { DestroyDibSurface(&s); }
    // The destructor destroys `s`, so a copy would release the same surface twice.
    TestSurface(const TestSurface&) = delete;
    TestSurface& operator=(const TestSurface&) = delete;

    int32_t W() const { return s.header.biWidth; }
    int32_t H() const { return s.header.biHeight; }
    // Rows are padded to a multiple of 4 bytes: 10 pixels take 30 bytes, stored as 32.
    size_t Stride() const { return GetDibStride(static_cast<size_t>(W()) * 24); }
    // Rows are stored bottom-up, so y = 0 is the last row in memory. The position is not
    // range-checked.
    const uint8_t* Pixel(int32_t x, int32_t y) const
    {
        return s.pixels + (H() - 1 - y) * Stride() + 3 * x;
    }
    COLORREF At(int32_t x, int32_t y) const
    {
        const uint8_t* p = Pixel(x, y);
        // Bytes lie in the order blue, green, red.
        return MakeColorRef(p[2], p[1], p[0]);
    }
    // Includes the row padding, so comparing two results compares those bytes too.
    std::vector<uint8_t> Bytes() const { return {s.pixels, s.pixels + Stride() * H()}; }
    int Count(COLORREF c) const
    {
        int n = 0;
        for (int32_t y = 0; y < H(); ++y)
            for (int32_t x = 0; x < W(); ++x)
                n += At(x, y) == c;
        return n;
    }
    // Bounding box of every pixel that differs from `background`; empty when none does.
    RECT InkBox(COLORREF background) const
    {
        // Starts inside out, so a blank surface returns left > right; check left < right before
        // using the box. Right and bottom are exclusive: a lone pixel at (3, 4) gives {3, 4, 4,
        // 5}.
        RECT box{W(), H(), 0, 0};
        for (int32_t y = 0; y < H(); ++y)
            for (int32_t x = 0; x < W(); ++x)
                if (At(x, y) != background) {
                    box.left = std::min(box.left, x);
                    box.top = std::min(box.top, y);
                    box.right = std::max(box.right, x + 1);
                    box.bottom = std::max(box.bottom, y + 1);
                }
        return box;
    }
};

// A bottom-up picture whose pixel (x, y) is (red x * 6, green y * 8, blue 200), with an
// optional mask computed per pixel.
struct TestPicture {
    // `image` points into these vectors, so the picture must outlive its use, and a copy's `image`
    // would still point at the original's buffers.
    std::vector<uint8_t> pixels, mask;
    DibImage image;
    // `maskAt` gets top-down coordinates, while the mask is stored bottom-up, one byte a pixel
    // without row padding. In a 40 by 30 picture, (0, 0) goes to index 29 * 40 = 1160.
    template <typename MaskFn> TestPicture(int32_t w, int32_t h, MaskFn maskAt)
    {
        Build(w, h);
        mask.resize(static_cast<size_t>(w) * h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                mask[(h - 1 - y) * w + x] = maskAt(x, y);
        image.mask = mask.data();
    }
    TestPicture(int32_t w, int32_t h) { Build(w, h); }
    static COLORREF ColorAt(int32_t x, int32_t y)
    {
        // The casts wrap: x = 42 gives 252 but x = 43 gives 2. Colours stay distinct up to 43
        // columns and 32 rows.
        return MakeColorRef(uint8_t(x * 6), uint8_t(y * 8), 200);
    }

  private:
    void Build(int32_t w, int32_t h)
    {
        FillBitmapInfoHeader(&image.header, SIZE{w, h}, 24);
        const size_t stride = GetDibStride(static_cast<size_t>(w) * 24);
        pixels.assign(stride * h, 0);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint8_t* p = pixels.data() + (h - 1 - y) * stride + 3 * x;
                const COLORREF c = ColorAt(x, y);
                p[0] = ColorBlue(c);
                p[1] = ColorGreen(c);
                p[2] = ColorRed(c);
            }
        // Set only after `assign`, which allocates the buffer.
        image.pixels = pixels.data();
    }
};

inline DrawFont MakeDrawFont(const char* face, int32_t height, COLORREF color = kWhite)
{
    DrawFont f;
    // The last byte of `face` is never written, so a name that is too long is cut by bytes and
    // relies on that byte already being zero.
    std::strncpy(f.face, face, sizeof f.face - 1);
    f.height = height;
    f.color[0] = ColorRed(color);
    f.color[1] = ColorGreen(color);
    f.color[2] = ColorBlue(color);
    return f;
}

} // namespace drawtest
