// Grey by channel average, 8-bit formats and Rgb16 (honouring its byte-order flag); Gray16
// rows are already grey and are only copied when a separate destination is given.
#include "filters/UCF_MONO.h"

#include "filters/FilterFactories.h"
#include "filters/UCFilterCommon.h"

#include <cstring>
#include <new>

namespace
{
// Nonzero swap exchanges the two bytes, turning 0x0102 into 0x0201, so that arithmetic sees the
// real value.
inline uint16_t Get16(const uint8_t* p, int swap)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return swap ? static_cast<uint16_t>((v >> 8) | (v << 8)) : v;
}
inline void Put16(uint8_t* p, uint16_t v, int swap)
{
    if (swap)
        v = static_cast<uint16_t>((v >> 8) | (v << 8));
    std::memcpy(p, &v, 2);
}
} // namespace

UCF_MONO::UCF_MONO(UtilFilter* driver) : UCFilter(driver) {}

UCF_MONO::UCF_MONO() = default;

UCResult UCF_MONO::GetInfo(const UCImageDesc*, int, const void*, UCFilterInfo* info)
{
    if (!info)
        return UC_ERR_BADARG;
    UCStartInfo(info, "Monolize FILTER", 1, 3, UCPF_MASK_ALL);
    return UC_OK;
}

// One stride and one set of offsets serve both rows, so they must share a layout. Bytes outside
// the three offsets are not written.
void UCF_MONO::AverageRow8(const uint8_t* src, uint8_t* dst, int pixels, int offR, int offG,
                           int offB, int pixelStride)
{
    for (int x = 0; x < pixels; ++x, src += pixelStride, dst += pixelStride) {
        // The sum is formed as int, so it cannot wrap, and the division rounds down: 10, 20 and 31
        // give 20. If the three offsets coincide, the sample keeps its value.
        const uint8_t m = static_cast<uint8_t>((src[offR] + src[offG] + src[offB]) / 3);
        dst[offR] = dst[offG] = dst[offB] = m;
    }
}

// Offsets count samples, hence the factor 2 to reach bytes, while pixelStride is in bytes.
void UCF_MONO::AverageRow16(const uint8_t* src, uint8_t* dst, int pixels, int offR, int offG,
                            int offB, int pixelStride, int byteOrder)
{
    for (int x = 0; x < pixels; ++x, src += pixelStride, dst += pixelStride) {
        // Three samples can add up to 196605, which needs more than 16 bits. Swapping must come
        // before the addition, since carries between bytes would otherwise run the wrong way.
        const uint32_t sum = static_cast<uint32_t>(Get16(src + 2 * offR, byteOrder)) +
                             Get16(src + 2 * offG, byteOrder) + Get16(src + 2 * offB, byteOrder);
        const uint16_t m = static_cast<uint16_t>(sum / 3);
        // Written back in the source's byte order, so the destination is taken to use the same
        // one.
        Put16(dst + 2 * offR, m, byteOrder);
        Put16(dst + 2 * offG, m, byteOrder);
        Put16(dst + 2 * offB, m, byteOrder);
    }
}

UCResult UCF_MONO::ProcessRows(UCFilterJob* job)
{
    // Rows of another format cannot take these samples: refuse rather than report success.
    int lines = 0, width = 0;
    const UCResult extent = UCJobExtent(*job, &lines, &width);
    if (extent != UC_OK)
        return extent;
    const UCPixelLayout& s = job->src;
    const UCPixelLayout& d = job->dst;
    for (int y = 0; y < lines; ++y) {
        const uint8_t* srow = s.pixels + static_cast<ptrdiff_t>(y) * s.rowStride;
        uint8_t* drow = d.pixels + static_cast<ptrdiff_t>(y) * d.rowStride;
        if (s.format == UCPF_Gray16) {
            // Without a destination the row is already in place. memmove allows the two rows to
            // overlap.
            if (job->hasDest)
                std::memmove(drow, srow, static_cast<size_t>(width) * 2);
        } else if (s.format == UCPF_Rgb16) {
            AverageRow16(srow, drow, width, s.offR, s.offG, s.offB, s.pixelStride, s.byteOrder);
        } else {
            AverageRow8(srow, drow, width, s.offR, s.offG, s.offB, s.pixelStride);
        }
        // Counted for each row, including Gray16 rows that needed no work. A cancel stops here
        // with the earlier rows already converted.
        if (CountRow() != UC_OK)
            return UC_ERR_PROGRESSCANCEL;
    }
    return UC_OK;
}

UCFilter* CreateFilter_UCF_MONO(UtilFilter* driver)
{
    return new (std::nothrow) UCF_MONO(driver);
}
