// Bilinear resampling with one column and one row table of positions and fractions, and the
// byte-order and row-order helpers.
#include "imaging/PictureOps.h"

#include "common/Memory.h"
#include "common/Result.h"
#include "imaging/UtilImageFile.h"

#include <cstring>
#include <vector>

namespace
{

// Resizes 24-bit pictures and rearranges packed rows in place. The resize turns each axis into a
// table of Taps, a source index with an 8-bit weight, then blends four source pixels for each
// output pixel through the two tables and fills the header last. The red/blue exchange and the row
// flip keep no state between calls and can run in either order on the same block.
struct Tap {
    int32_t index;    // first of the two source positions
    int32_t fraction; // weight of the second, 0..255
};

std::vector<Tap> Taps(int32_t out, int32_t in)
{
    std::vector<Tap> taps(static_cast<size_t>(out));
    for (int32_t i = 0; i < out; ++i) {
        // Centres of output pixels mapped onto source pixel centres, in 1/256.
        int64_t pos = ((2 * int64_t(i) + 1) * in * 256 / (2 * int64_t(out))) - 128;
        // Enlarging puts the first centre before the source: 2 pixels to 4 gives -64, 64, 192 and
        // 320, and -64 is held at 0 so the shift cannot give index -1.
        if (pos < 0) {
            pos = 0;
        }
        int32_t index = int32_t(pos >> 8);
        int32_t fraction = int32_t(pos & 255);
        // The last source pixel has no neighbour to blend with: 320 is index 1, fraction 64, and
        // becomes 1 and 0.
        if (index >= in - 1) {
            index = in - 1;
            fraction = 0;
        }
        taps[size_t(i)] = Tap{index, fraction};
    }
    return taps;
}

} // namespace

int ResampleDibBilinear(DibImage* out, const DibImage* source, int32_t width, int32_t height)
{
    *out = DibImage{};
    const int32_t sw = source->header.biWidth, sh = source->header.biHeight;
    const size_t bytes = DibPixelBytes(width, height);
    if (!source->pixels || sw <= 0 || sh <= 0 || bytes == 0) {
        return ERR_NOMEMORY;
    }
    std::vector<Tap> cols, rows;
    // The tables come before the pixels, so a throw here leaves nothing to free.
    try {
        cols = Taps(width, sw);
        rows = Taps(height, sh);
    } catch (...) {
        return ERR_NOMEMORY;
    }
    out->pixels = static_cast<uint8_t*>(AllocZeroMemory(bytes));
    if (!out->pixels) {
        return ERR_NOMEMORY;
    }
    const size_t srcStride = GetDibStride(size_t(sw) * 24);
    const size_t outStride = GetDibStride(size_t(width) * 24);
    for (int32_t y = 0; y < height; ++y) {
        const Tap& ry = rows[size_t(y)];
        const int32_t y2 = ry.index + 1 < sh ? ry.index + 1 : ry.index;
        const uint8_t* r0 = source->pixels + size_t(ry.index) * srcStride;
        const uint8_t* r1 = source->pixels + size_t(y2) * srcStride;
        uint8_t* dst = out->pixels + size_t(y) * outStride;
        for (int32_t x = 0; x < width; ++x) {
            const Tap& cx = cols[size_t(x)];
            const int32_t x2 = cx.index + 1 < sw ? cx.index + 1 : cx.index;
            for (int k = 0; k < 3; ++k) {
                const int32_t a = r0[3 * cx.index + k], b = r0[3 * x2 + k];
                const int32_t c = r1[3 * cx.index + k], d = r1[3 * x2 + k];
                const int32_t top = a * (256 - cx.fraction) + b * cx.fraction;
                const int32_t bottom = c * (256 - cx.fraction) + d * cx.fraction;
                // The weights of each pass sum to 256, so the sum is scaled by 65536, and 32768
                // rounds it to the nearest value.
                const int32_t v = (top * (256 - ry.fraction) + bottom * ry.fraction + 32768) >> 16;
                dst[3 * x + k] = uint8_t(v > 255 ? 255 : v);
            }
        }
    }
    FillBmpInfoHeader(&out->header, width, height, 24);
    return 0;
}

void SwapRedBlueRows(uint8_t* rows, int32_t width, int32_t rowsCount, size_t stride)
{
    for (int32_t y = 0; y < rowsCount; ++y) {
        uint8_t* p = rows + size_t(y) * stride;
        for (int32_t x = 0; x < width; ++x, p += 3) {
            uint8_t t = p[0];
            p[0] = p[2];
            p[2] = t;
        }
    }
}

void FlipRows(uint8_t* rows, int32_t rowsCount, size_t stride)
{
    std::vector<uint8_t> temp(stride);
    // The middle row of an odd count stays where it is, and no rows means no pass.
    for (int32_t top = 0, bottom = rowsCount - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = rows + size_t(top) * stride;
        uint8_t* b = rows + size_t(bottom) * stride;
        std::memcpy(temp.data(), a, stride);
        std::memcpy(a, b, stride);
        std::memcpy(b, temp.data(), stride);
    }
}
