// Mirroring of whole images. Alpha samples are never written: a separate destination keeps
// its own, and in place every pixel keeps its alpha while its colour samples move.
#include "filters/UCF_FLIP.h"

#include "filters/FilterFactories.h"
#include "filters/UCFilterCommon.h"

#include <cstring>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KESTROVA_FLIP_SHUFFLE 1
#endif

namespace
{

#if defined(KESTROVA_FLIP_SHUFFLE)
// Reverses pixels of ps bytes (1, 2 or 3) from src into dst sixteen bytes at a time: destination
// pixels 1 to the returned one (excluded); the caller moves the others. Each store's bytes past
// its whole pixels land on pixels written after it, and no load or store leaves the rows.
__attribute__((target("ssse3"))) int ReverseShuffled(uint8_t* dst, const uint8_t* src, int width,
                                                     int ps)
{
    const int n = 16 / ps;
    const __m128i mask =
        ps == 1   ? _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
        : ps == 2 ? _mm_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1)
                  : _mm_setr_epi8(12, 13, 14, 9, 10, 11, 6, 7, 8, 3, 4, 5, 0, 1, 2, 15);
    int x = 1;
    for (; x + n < width; x += n) {
        const __m128i v = _mm_loadu_si128(
            reinterpret_cast<const __m128i*>(src + static_cast<ptrdiff_t>(width - n - x) * ps));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + static_cast<ptrdiff_t>(x) * ps),
                         _mm_shuffle_epi8(v, mask));
    }
    return x;
}

bool CanShuffle()
{
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    return ssse3;
}
#endif

template <int PS, int CNT>
void CopyPixels(uint8_t* dst, const uint8_t* src, int width, int offset, bool reverse)
{
    int x = 0;
#if defined(KESTROVA_FLIP_SHUFFLE)
    if constexpr (PS == CNT && PS <= 3)
        if (reverse && CanShuffle()) {
            // The first pixel here, those from the returned one on below.
            x = ReverseShuffled(dst, src, width, PS);
            std::memcpy(dst, src + static_cast<ptrdiff_t>(width - 1) * PS, PS);
        }
#endif
    const uint8_t* p =
        (reverse ? src + static_cast<ptrdiff_t>(width - 1 - x) * PS : src + x * PS) + offset;
    const ptrdiff_t step = reverse ? -PS : PS;
    dst += static_cast<ptrdiff_t>(x) * PS + offset;
    for (; x < width; ++x) {
        std::memcpy(dst, p, CNT);
        dst += PS;
        p += step;
    }
}

// Copies one row of `width` pixels, reversed or not; only the moved bytes of each pixel.
void CopyRow(uint8_t* dst, const uint8_t* src, int width, int ps, UCMovedBytes m, bool reverse)
{
    if (!reverse && m.count == ps) {
        std::memcpy(dst, src, static_cast<size_t>(width) * ps);
        return;
    }
    switch (ps * 8 + m.count) {
    case 1 * 8 + 1:
        return CopyPixels<1, 1>(dst, src, width, m.offset, reverse);
    case 2 * 8 + 2:
        return CopyPixels<2, 2>(dst, src, width, m.offset, reverse);
    case 3 * 8 + 3:
        return CopyPixels<3, 3>(dst, src, width, m.offset, reverse);
    case 4 * 8 + 3:
        return CopyPixels<4, 3>(dst, src, width, m.offset, reverse);
    case 6 * 8 + 6:
        return CopyPixels<6, 6>(dst, src, width, m.offset, reverse);
    default:
        break;
    }
    const uint8_t* p = reverse ? src + static_cast<ptrdiff_t>(width - 1) * ps : src;
    const ptrdiff_t step = reverse ? -ps : ps;
    for (int x = 0; x < width; ++x) {
        std::memcpy(dst + m.offset, p + m.offset, static_cast<size_t>(m.count));
        dst += ps;
        p += step;
    }
}

} // namespace

UCF_FLIP::UCF_FLIP(UtilFilter* driver) : UCFilter(driver) {}

UCF_FLIP::UCF_FLIP() = default;

UCResult UCF_FLIP::GetInfo(const UCImageDesc*, int, const void*, UCFilterInfo* info)
{
    if (!info)
        return UC_ERR_BADARG;
    UCStartInfo(info, "Flip FILTER", 3, 3, UCPF_MASK_ALL, -1);
    return UC_OK;
}

UCResult UCF_FLIP::FlipInPlace(const UCPixelLayout& s, int type)
{
    if (!m_driver)
        return UC_ERR_NODRIVER;
    const int ps = s.pixelStride;
    const size_t rowBytes = static_cast<size_t>(s.width) * ps;
    uint8_t* buffer = static_cast<uint8_t*>(m_driver->AllocWork(UC_SLOT_TABLES, rowBytes));
    if (!buffer)
        return UC_ERR_ALLOC; // nothing touched yet
    const UCMovedBytes m = UCMovedBytesOf(s);
    auto row = [&s](int y) { return s.pixels + static_cast<ptrdiff_t>(y) * s.rowStride; };
    if (type == 0) {
        for (int y = 0; y < s.lines; ++y) {
            std::memcpy(buffer, row(y), rowBytes);
            CopyRow(row(y), buffer, s.width, ps, m, true);
        }
    } else {
        const bool reverse = type == 2;
        for (int i = 0; i < s.lines / 2; ++i) {
            uint8_t* a = row(i);
            uint8_t* b = row(s.lines - 1 - i);
            std::memcpy(buffer, a, rowBytes);
            CopyRow(a, b, s.width, ps, m, reverse);
            CopyRow(b, buffer, s.width, ps, m, reverse);
        }
        if (reverse && (s.lines & 1)) {
            uint8_t* mid = row(s.lines / 2);
            std::memcpy(buffer, mid, rowBytes);
            CopyRow(mid, buffer, s.width, ps, m, true);
        }
    }
    m_driver->FreeWork(UC_SLOT_TABLES);
    return UC_OK;
}

UCResult UCF_FLIP::FilterBand()
{
    m_src = m_driver->GetWorkingSrc();
    m_dst = m_driver->GetWorkingDst();
    UCFlipParams p;
    if (const UCResult taken = TakeParams(&p); taken != UC_OK)
        return taken;
    // A negative type would do nothing and still report success.
    if (p.type < 0 || p.type > 2)
        return UC_ERR_BADARG;
    UCPixelLayout s;
    UCResult r = UCGetPixelLayout(m_src, &s);
    if (r != UC_OK)
        return r;
    if (!s.pixels)
        return UC_ERR_NOPIXELS;
    const bool bands = m_driver->InBandOutput();
    if (!bands && !m_dst->pixels)
        return FlipInPlace(s, p.type);

    UCPixelLayout d;
    r = UCGetPixelLayout(m_dst, &d);
    if (r != UC_OK)
        return r;
    if (d.format != s.format)
        return UC_ERR_FORMATMISMATCH;
    if (d.width < s.width || d.lines < s.lines)
        return UC_ERR_BADARG;
    const UCMovedBytes m = UCMovedBytesOf(s);
    const bool reverse = p.type != 1;
    // Destination row y comes from source row y (type 0) or from the mirrored row.
    auto source = [&](int y) {
        const int sy = p.type == 0 ? y : s.lines - 1 - y;
        return s.pixels + static_cast<ptrdiff_t>(sy) * s.rowStride;
    };
    if (!bands) {
        // A mirrored row is read from its end: through a row buffer in the cache both the
        // reads and the writes of memory run forward, which the processor streams best.
        const size_t rowBytes = static_cast<size_t>(s.width) * s.pixelStride;
        uint8_t* buffer = p.type == 0 && m_driver
                              ? static_cast<uint8_t*>(m_driver->AllocWork(UC_SLOT_TABLES, rowBytes))
                              : nullptr;
        for (int y = 0; y < s.lines; ++y) {
            const uint8_t* from = source(y);
            if (buffer) {
                std::memcpy(buffer, from, rowBytes);
                from = buffer;
            }
            CopyRow(d.pixels + static_cast<ptrdiff_t>(y) * d.rowStride, from, s.width,
                    s.pixelStride, m, reverse);
        }
        if (buffer)
            m_driver->FreeWork(UC_SLOT_TABLES);
        return UC_OK;
    }
    int done = 0;
    while (done < s.lines) {
        uint8_t* band = nullptr;
        int n = m_driver->GetOutputBand(&band);
        if (n < 1 || !band)
            break;
        if (n > s.lines - done)
            n = s.lines - done;
        for (int y = 0; y < n; ++y)
            CopyRow(band + static_cast<ptrdiff_t>(y) * d.rowStride, source(done + y), s.width,
                    s.pixelStride, m, reverse);
        r = FlushBand(n);
        if (r != UC_OK)
            return r;
        done += n;
    }
    return UC_OK;
}

UCFilter* CreateFilter_UCF_FLIP(UtilFilter* driver)
{
    return new (std::nothrow) UCF_FLIP(driver);
}
