// Rotation by a quarter turn into a destination the source's height wide and width high.
#include "filters/UCF_ROTATE.h"

#include "filters/FilterFactories.h"
#include "filters/UCFilterCommon.h"

#include <cstring>
#include <new>

namespace
{

// A square of pixels moved at a time: as many source rows are gathered into a small buffer that
// stays in the first-level cache, and its columns become the destination's rows. Reading the
// source a row piece at a time keeps its reads sequential; reading a column of a photo straight
// from memory would touch a new line and page for every pixel.
constexpr int kBlock = 64;

// The source row piece that block row r of the block at destination (ty, tx) gathers.
struct BlockSource {
    const UCPixelLayout& s;
    int direction;
    int y1;

    int Cols(int ty) const { return ty + kBlock < y1 ? kBlock : y1 - ty; }
    int Rows(int tx) const { return tx + kBlock < s.lines ? kBlock : s.lines - tx; }
    const uint8_t* Piece(int ty, int tx, int r) const
    {
        const int row = direction == 0 ? s.lines - 1 - (tx + r) : tx + r;
        const int firstCol = direction == 0 ? ty : s.width - ty - Cols(ty);
        return s.pixels + static_cast<ptrdiff_t>(row) * s.rowStride +
               static_cast<ptrdiff_t>(firstCol) * s.pixelStride;
    }
};

template <int PS, int OFF, int CNT>
void BlockedCore(const UCPixelLayout& s, uint8_t* dst, ptrdiff_t dstStride, int y0, int y1,
                 int direction)
{
    const int dstWidth = s.lines;
    const BlockSource src{s, direction, y1};
    constexpr ptrdiff_t kBlockRow = ptrdiff_t(kBlock) * PS;
    // A 3-byte pixel moves as one 4-byte word whose extra byte lands on the next destination
    // pixel, written later anyway; the block's rows have room for the word's last byte.
    constexpr bool kWide = PS == 3 && CNT == 3;
    alignas(64) uint8_t block[kBlock * kBlockRow + 8];
    for (int ty = y0; ty < y1; ty += kBlock) {
        const int cols = src.Cols(ty);
        for (int tx = 0; tx < dstWidth; tx += kBlock) {
            const int rows = src.Rows(tx);
            // Block row r: the source row that lands at destination pixel tx + r; destination
            // rows ty.. are source columns ty.. (direction 0) or width - 1 - ty down.
            // Gathered in the order of the source rows in memory.
            for (int i = 0; i < rows; ++i) {
                const int r = direction == 0 ? rows - 1 - i : i;
                std::memcpy(block + r * kBlockRow, src.Piece(ty, tx, r),
                            static_cast<size_t>(cols) * PS);
            }
            // The next block's rows are asked for while this one is written out, so that its
            // gathering finds them in the cache.
            const int nextTy = tx + kBlock < dstWidth ? ty : ty + kBlock;
            const int nextTx = tx + kBlock < dstWidth ? tx + kBlock : 0;
            const bool prefetch = nextTy < y1;
            const int nextRows = prefetch ? src.Rows(nextTx) : 0;
            const size_t nextBytes = prefetch ? static_cast<size_t>(src.Cols(nextTy)) * PS : 0;
            // The destination row's last pixel takes no extra byte past the row.
            const int wideRows = tx + rows < dstWidth ? rows : rows - 1;
            for (int c = 0; c < cols; ++c) {
                if (c < nextRows) {
                    const uint8_t* piece =
                        src.Piece(nextTy, nextTx, direction == 0 ? nextRows - 1 - c : c);
                    for (size_t b = 0; b < nextBytes; b += 64)
                        __builtin_prefetch(piece + b);
                }
                const int index = direction == 0 ? c : cols - 1 - c;
                uint8_t* out = dst + static_cast<ptrdiff_t>(ty + c - y0) * dstStride +
                               static_cast<ptrdiff_t>(tx) * PS + OFF;
                const uint8_t* p = block + index * PS + OFF;
                int r = 0;
                if constexpr (kWide)
                    for (; r < wideRows; ++r, out += PS, p += kBlockRow)
                        std::memcpy(out, p, 4);
                for (; r < rows; ++r, out += PS, p += kBlockRow)
                    std::memcpy(out, p, CNT);
            }
        }
    }
}

} // namespace

UCF_ROTATE::UCF_ROTATE(UtilFilter* driver) : UCFilter(driver) {}

UCF_ROTATE::UCF_ROTATE() = default;

UCResult UCF_ROTATE::GetInfo(const UCImageDesc*, int, const void*, UCFilterInfo* info)
{
    if (!info)
        return UC_ERR_BADARG;
    UCStartInfo(info, "Rotate FILTER", 3, 3, UCPF_MASK_ALL, -1);
    return UC_OK;
}

void UCF_ROTATE::RotateReference(const UCPixelLayout& s, uint8_t* dst, ptrdiff_t dstStride, int y0,
                                 int y1, int direction)
{
    const UCMovedBytes m = UCMovedBytesOf(s);
    const int dstWidth = s.lines;
    const ptrdiff_t ps = s.pixelStride;
    // Direction 0 starts at the first pixel of the last source row and walks up; direction 1
    // starts at the last pixel of the first row and walks down.
    for (int y = y0; y < y1; ++y) {
        const uint8_t* p = direction == 0
                               ? s.pixels + static_cast<ptrdiff_t>(s.lines - 1) * s.rowStride +
                                     static_cast<ptrdiff_t>(y) * ps
                               : s.pixels + static_cast<ptrdiff_t>(s.width - 1 - y) * ps;
        uint8_t* d = dst + static_cast<ptrdiff_t>(y - y0) * dstStride;
        for (int x = 0; x < dstWidth; ++x) {
            std::memcpy(d + m.offset, p + m.offset, static_cast<size_t>(m.count));
            d += ps;
            p += direction == 0 ? -s.rowStride : s.rowStride;
        }
    }
}

void UCF_ROTATE::RotateBlocked(const UCPixelLayout& s, uint8_t* dst, ptrdiff_t dstStride, int y0,
                               int y1, int direction)
{
    switch (s.format) {
    case UCPF_Gray8:
        return BlockedCore<1, 0, 1>(s, dst, dstStride, y0, y1, direction);
    case UCPF_Rgb8:
    case UCPF_Bgr8:
        return BlockedCore<3, 0, 3>(s, dst, dstStride, y0, y1, direction);
    case UCPF_Bgra8:
        return BlockedCore<4, 0, 3>(s, dst, dstStride, y0, y1, direction);
    case UCPF_Argb8:
        return BlockedCore<4, 1, 3>(s, dst, dstStride, y0, y1, direction);
    case UCPF_Gray16:
        return BlockedCore<2, 0, 2>(s, dst, dstStride, y0, y1, direction);
    case UCPF_Rgb16:
        return BlockedCore<6, 0, 6>(s, dst, dstStride, y0, y1, direction);
    default:
        return RotateReference(s, dst, dstStride, y0, y1, direction);
    }
}

UCResult UCF_ROTATE::FilterBand()
{
    m_src = m_driver->GetWorkingSrc();
    m_dst = m_driver->GetWorkingDst();
    UCRotateParams p;
    if (const UCResult taken = TakeParams(&p); taken != UC_OK)
        return taken;
    // A negative direction would silently turn as direction 1 does.
    if (p.direction < 0 || p.direction > 1)
        return UC_ERR_BADARG;
    UCPixelLayout s;
    UCPixelLayout d;
    UCResult r = UCGetPixelLayout(m_src, &s);
    if (r != UC_OK)
        return r;
    const bool bands = m_driver->InBandOutput();
    if (!bands && !m_dst->pixels)
        return UC_ERR_NODEST;
    r = UCGetPixelLayout(m_dst, &d);
    if (r != UC_OK)
        return r;
    if (d.format != s.format)
        return UC_ERR_FORMATMISMATCH;
    if (!s.pixels)
        return UC_ERR_NOPIXELS;
    // The destination must be exactly the turned source, or rows would be written outside it.
    if (d.width != s.lines || d.lines != s.width)
        return UC_ERR_BADARG;

    if (!bands) {
        RotateBlocked(s, d.pixels, d.rowStride, 0, d.lines, p.direction);
        return UC_OK;
    }
    int done = 0;
    while (done < d.lines) {
        uint8_t* band = nullptr;
        int n = m_driver->GetOutputBand(&band);
        if (n < 1 || !band)
            break;
        if (n > d.lines - done)
            n = d.lines - done;
        RotateBlocked(s, band, d.rowStride, done, done + n, p.direction);
        r = FlushBand(n);
        if (r != UC_OK)
            return r;
        done += n;
    }
    return UC_OK;
}

UCFilter* CreateFilter_UCF_ROTATE(UtilFilter* driver)
{
    return new (std::nothrow) UCF_ROTATE(driver);
}
