// Rotation by a quarter turn into a destination the source's height wide and width high.
#include "filters/UCF_ROTATE.h"

#include "filters/FilterFactories.h"
#include "filters/UCFilterCommon.h"

#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{

// Source pixel that lands at destination (y, x).
inline const uint8_t* SourcePixel(const UCPixelLayout& s, int direction, int y, int x)
{
    const int row = direction == 0 ? s.lines - 1 - x : x;
    const int col = direction == 0 ? y : s.width - 1 - y;
    return s.pixels + static_cast<ptrdiff_t>(row) * s.rowStride +
           static_cast<ptrdiff_t>(col) * s.pixelStride;
}

// Copies CNT bytes; with `wide` a 3-byte pixel moves as one 4-byte word whose extra byte lands
// on the next destination pixel, which is written later anyway.
template <int PS, int CNT> inline void CopyPixel(uint8_t* d, const uint8_t* p, bool wide)
{
    if constexpr (PS == 3 && CNT == 3) {
        if (wide) {
            uint32_t v;
            std::memcpy(&v, p, 4);
            std::memcpy(d, &v, 4);
            return;
        }
    }
    std::memcpy(d, p, CNT);
}

// Destination pixels per tile row (as many source rows) and destination rows per tile.
constexpr int kTileX = 256;
constexpr int kTileY = 128;
// Destinations at least this large are written past the cache: a turned photo is far larger
// than any cache, and its lines would only be read back from memory before being written.
constexpr size_t kStreamBytes = size_t(8) << 20;

// Writes n bytes from an aligned row buffer to dst, full 16-byte blocks with streaming stores.
void StreamRow(uint8_t* dst, const uint8_t* buffer, size_t n)
{
#if defined(__SSE2__)
    size_t head = (16 - (reinterpret_cast<uintptr_t>(dst) & 15)) & 15;
    if (head > n)
        head = n;
    std::memcpy(dst, buffer, head);
    size_t i = head;
    for (; i + 16 <= n; i += 16)
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + i)));
    std::memcpy(dst + i, buffer + i, n - i);
#else
    std::memcpy(dst, buffer, n);
#endif
}

// Asks for the source lines of the tile that comes next while this one is copied.
void PrefetchTile(const UCPixelLayout& s, int direction, int y, int yEnd, int x, int xEnd)
{
#if defined(__SSE2__)
    const int dstWidth = s.lines;
    if (x >= dstWidth || y >= yEnd)
        return;
    const int colFirst = direction == 0 ? y : s.width - yEnd;
    const size_t bytes = static_cast<size_t>(yEnd - y) * s.pixelStride;
    for (int xx = x; xx < xEnd; ++xx) {
        const int row = direction == 0 ? s.lines - 1 - xx : xx;
        const char* line =
            reinterpret_cast<const char*>(s.pixels + static_cast<ptrdiff_t>(row) * s.rowStride +
                                          static_cast<ptrdiff_t>(colFirst) * s.pixelStride);
        for (size_t b = 0; b < bytes; b += 64)
            _mm_prefetch(line + b, _MM_HINT_T2);
    }
#else
    (void)s, (void)direction, (void)y, (void)yEnd, (void)x, (void)xEnd;
#endif
}

template <int PS, int OFF, int CNT>
void BlockedCore(const UCPixelLayout& s, uint8_t* dst, ptrdiff_t dstStride, int y0, int y1,
                 int direction)
{
    const int dstWidth = s.lines;
    // Stepping one destination pixel right moves one source row up (direction 0) or down.
    const ptrdiff_t srcStepX = direction == 0 ? -s.rowStride : s.rowStride;
    // Formats without alpha gather each tile row in a buffer and stream it out whole; with
    // alpha the destination's own alpha bytes must stay, so pixels go straight in.
    constexpr bool kWhole = OFF == 0 && CNT == PS;
    const bool stream = kWhole && static_cast<size_t>(y1 - y0) * dstWidth * PS >= kStreamBytes;
    alignas(16) uint8_t buffer[kTileX * PS + 16];
    for (int ty = y0; ty < y1; ty += kTileY) {
        const int tyEnd = ty + kTileY < y1 ? ty + kTileY : y1;
        for (int tx = 0; tx < dstWidth; tx += kTileX) {
            const int txEnd = tx + kTileX < dstWidth ? tx + kTileX : dstWidth;
            if (stream) {
                if (txEnd < dstWidth)
                    PrefetchTile(s, direction, ty, tyEnd, txEnd,
                                 txEnd + kTileX < dstWidth ? txEnd + kTileX : dstWidth);
                else if (tyEnd < y1)
                    PrefetchTile(s, direction, tyEnd, tyEnd + kTileY < y1 ? tyEnd + kTileY : y1, 0,
                                 kTileX < dstWidth ? kTileX : dstWidth);
            }
            // The last destination pixel of a row takes no extra byte (unless it goes to the
            // buffer), nor does any pixel read from the source's last column (its word would
            // reach past the image).
            const int wideEnd = (stream || txEnd < dstWidth) ? txEnd : dstWidth - 1;
            for (int y = ty; y < tyEnd; ++y) {
                const int col = direction == 0 ? y : s.width - 1 - y;
                const bool wideRow = col < s.width - 1;
                uint8_t* out = dst + static_cast<ptrdiff_t>(y - y0) * dstStride +
                               static_cast<ptrdiff_t>(tx) * PS;
                uint8_t* d = (stream ? buffer : out) + OFF;
                const uint8_t* p = SourcePixel(s, direction, y, tx) + OFF;
                int x = tx;
                if (wideRow)
                    for (; x < wideEnd; ++x) {
                        CopyPixel<PS, CNT>(d, p, true);
                        d += PS;
                        p += srcStepX;
                    }
                for (; x < txEnd; ++x) {
                    CopyPixel<PS, CNT>(d, p, false);
                    d += PS;
                    p += srcStepX;
                }
                if (stream)
                    StreamRow(out, buffer, static_cast<size_t>(txEnd - tx) * PS);
            }
        }
    }
#if defined(__SSE2__)
    if (stream)
        _mm_sfence();
#endif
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
