// Resizing: three methods on fixed-point positions. Positions and sums that can pass 32 bits
// on large pictures are formed in 64 bits; the results are those of the 32-bit formulas
// wherever those do not overflow.
#include "filters/UCF_RESIZE.h"

#include "filters/FilterFactories.h"
#include "filters/UCCubicTable.h"
#include "filters/UCFilterCommon.h"
#include "filters/UCOutputRows.h"

#include <cstring>
#include <new>
#include <vector>

namespace
{

// The sums below are formed in int from these samples.
template <class T> inline int Load(const uint8_t* p)
{
    return static_cast<int>(UCLoadSample<T>(p));
}

// Upper limit for the bicubic result, in 64 bits to match the sum it is compared with.
template <class T> constexpr int64_t MaxOf()
{
    return sizeof(T) == 1 ? 255 : 65535;
}

// The row offset is formed in ptrdiff_t, since y * rowStride can pass 32 bits on a large picture.
inline const uint8_t* RowOf(const UCPixelLayout& l, int y)
{
    return l.pixels + static_cast<ptrdiff_t>(y) * l.rowStride;
}

} // namespace

UCF_RESIZE::UCF_RESIZE(UtilFilter* driver) : UCFilter(driver) {}

UCF_RESIZE::UCF_RESIZE() = default;

UCF_RESIZE::~UCF_RESIZE() = default;

// Splits the exact position x * (src - 1) / (dst - 1) into a whole index and a phase in 64ths.
// From 5 samples to 9, x = 1 gives pos = 32, so index 0 and phase 32, halfway to sample 1; x = 8
// gives index 4 and phase 0, the last sample.
void UCF_RESIZE::CubicPosition(int64_t x, int64_t src, int64_t dst, int32_t* index, uint8_t* phase)
{
    // Also keeps the divisions below from dividing by zero when dst is 1.
    if (dst <= 1) {
        *index = 0;
        *phase = 0;
        return;
    }
    const int64_t pos = x * (src - 1) * 64 / (dst - 1);
    *index = static_cast<int32_t>(x * (src - 1) / (dst - 1));
    *phase = static_cast<uint8_t>(pos % 64);
}

UCResult UCF_RESIZE::GetInfo(const UCImageDesc* src, int paramSize, const void* params,
                             UCFilterInfo* info)
{
    if (!info)
        return UC_ERR_BADARG;
    UCResizeParams p;
    if (!UCReadParams(paramSize, params, &p))
        return UC_ERR_BADARG;
    UCStartInfo(info, "Resizing FILTER", 3, 3, UCPF_MASK_ALL, -1);
    if (p.method == 1 && src) {
        int channels = 0;
        UCGetFormatInfo(src->format, &channels, nullptr);
        const int64_t w = src->width;
        info->memory[0] = 5 * w + 4 * (w + 3) * channels;
    }
    return UC_OK;
}

UCResult UCF_RESIZE::BeginFilter()
{
    m_src = m_driver->GetWorkingSrc();
    m_dst = m_driver->GetWorkingDst();
    if (!m_src || !m_dst)
        return UC_ERR_NOSTATE;
    // The working destination has no pixels before a band-output pass; the client's own
    // destination tells whether there is one.
    const UCImageDesc* clientDst = m_driver->GetDstDesc();
    if (!clientDst || !clientDst->pixels)
        return UC_ERR_NODEST;
    // SetParams may have swapped in another block since its size was checked.
    UCResizeParams p;
    if (const UCResult taken = TakeParams(&p); taken != UC_OK)
        return taken;
    m_method = p.method;
    // Cleared before the method is looked at, so a bicubic FilterBand can tell from m_rowSums
    // whether its tables were built. The other two methods build their column tables inside their
    // own pass and need no work block.
    m_columns = nullptr;
    m_phases = nullptr;
    m_rowSums = nullptr;
    if (m_method != 1)
        return UC_OK;
    int channels = 0;
    if (UCGetFormatInfo(m_src->format, &channels, nullptr) != UC_OK)
        return UC_ERR_UNSUPPORTED;
    if (m_src->width < 1 || m_dst->width < 1)
        return UC_ERR_BADARG;
    const size_t sw = static_cast<size_t>(m_src->width);
    const size_t dw = static_cast<size_t>(m_dst->width);
    // One block holds three arrays: the row sums with three spare columns, then a 4-byte index and
    // a 1-byte phase per destination column. The 4-byte arrays come first so that their offsets
    // stay multiples of 4. A source 100 wide with 3 channels takes 103 * 3 * 4 = 1236 bytes of
    // sums.
    const size_t sums = (sw + 3) * static_cast<size_t>(channels) * 4;
    uint8_t* block = static_cast<uint8_t*>(m_driver->AllocWork(UC_SLOT_TABLES, sums + dw * 5));
    if (!block)
        return UC_ERR_NOMEMORY;
    m_rowSums = reinterpret_cast<int32_t*>(block);
    m_columns = reinterpret_cast<int32_t*>(block + sums);
    m_phases = block + sums + dw * 4;
    // Horizontal positions are the same for all destination rows, so they are worked out once here
    // and looked up in Bicubic.
    for (size_t x = 0; x < dw; ++x)
        CubicPosition(static_cast<int64_t>(x), m_src->width, m_dst->width, &m_columns[x],
                      &m_phases[x]);
    return UC_OK;
}

UCResult UCF_RESIZE::EndFilter()
{
    // The three pointers point into this block, so they are dropped along with it; a bicubic
    // FilterBand without a new BeginFilter then returns UC_ERR_NOSTATE.
    m_driver->FreeWork(UC_SLOT_TABLES);
    m_columns = nullptr;
    m_phases = nullptr;
    m_rowSums = nullptr;
    return UC_OK;
}

UCResult UCF_RESIZE::FilterBand()
{
    m_src = m_driver->GetWorkingSrc();
    m_dst = m_driver->GetWorkingDst();
    if (!m_src || !m_dst)
        return UC_ERR_NOSTATE;
    // In band output the rows go to the driver's bands, so missing destination pixels are an error
    // only outside that mode.
    if (!m_driver->InBandOutput() && !m_dst->pixels)
        return UC_ERR_NODEST;
    UCPixelLayout s, d;
    UCResult r = UCGetPixelLayout(m_src, &s);
    if (r != UC_OK)
        return r;
    r = UCGetPixelLayout(m_dst, &d);
    if (r != UC_OK)
        return r;
    // BeginFilter lets an unknown method through; it is refused here, which also leaves 2 as the
    // one value that can reach the default case below.
    if (m_method < 0 || m_method > 2)
        return UC_ERR_BADARG;
    // The loops read the destination with the source's sample layout.
    if (d.format != s.format)
        return UC_ERR_FORMATMISMATCH;
    if (!s.pixels)
        return UC_ERR_NOPIXELS;
    // The sizes are divisors in the methods below, and the edge clamps need at least one source
    // row and column.
    if (s.width < 1 || s.lines < 1 || d.width < 1 || d.lines < 1)
        return UC_ERR_BADARG;
    const bool eight = s.bytesPerSample == 1;
    switch (m_method) {
    case 0:
        return eight ? Bilinear<uint8_t>(s, d) : Bilinear<uint16_t>(s, d);
    case 1:
        if (!m_rowSums || d.width != m_dst->width)
            return UC_ERR_NOSTATE;
        return eight ? Bicubic<uint8_t>(s, d) : Bicubic<uint16_t>(s, d);
    default:
        return eight ? AreaAverage<uint8_t>(s, d) : AreaAverage<uint16_t>(s, d);
    }
}

// Steps through the source in 1024ths of a pixel. From 4 columns to 8 the step is 512, so x = 3
// lies at 1536: column 1 with fraction 512, halfway to column 2. Unlike the bicubic positions,
// these run from the left edge by a fixed step and do not pin the last column to the last sample.
template <class T> UCResult UCF_RESIZE::Bilinear(const UCPixelLayout& s, const UCPixelLayout& d)
{
    int first = 0, count = 0;
    UCColourSamples(s, &first, &count);
    const int64_t stepX = static_cast<int64_t>(s.width) * 1024 / d.width;
    const int64_t stepY = static_cast<int64_t>(s.lines) * 1024 / d.lines;
    // Per destination column: byte offsets of the two source columns and the fraction.
    std::vector<ptrdiff_t> left, right;
    std::vector<int32_t> frac;
    // An allocation failure becomes a result code here instead of leaving the filter as an
    // exception.
    try {
        left.resize(d.width);
        right.resize(d.width);
        frac.resize(d.width);
    } catch (...) {
        return UC_ERR_NOMEMORY;
    }
    for (int x = 0; x < d.width; ++x) {
        const int64_t X = x * stepX;
        int c0 = static_cast<int>(X / 1024);
        if (c0 > s.width - 1)
            c0 = s.width - 1;
        // Past the last column the right neighbour is that column itself, so x = 7 of the 4 to 8
        // case blends column 3 with column 3.
        const int c1 = c0 + 1 > s.width - 1 ? s.width - 1 : c0 + 1;
        left[x] = static_cast<ptrdiff_t>(c0) * s.pixelStride;
        right[x] = static_cast<ptrdiff_t>(c1) * s.pixelStride;
        frac[x] = static_cast<int32_t>(X % 1024);
    }
    const int bps = s.bytesPerSample;
    // A row depends on y alone, with no state carried over from the row before.
    return UCWriteOutputRows(m_driver, d, [&](int y, uint8_t* out) {
        const int64_t Y = y * stepY;
        int r0 = static_cast<int>(Y / 1024);
        if (r0 > s.lines - 1)
            r0 = s.lines - 1;
        const int r1 = r0 + 1 > s.lines - 1 ? s.lines - 1 : r0 + 1;
        const int64_t fy = Y % 1024;
        const uint8_t* top = RowOf(s, r0);
        const uint8_t* bottom = RowOf(s, r1);
        for (int x = 0; x < d.width; ++x) {
            const int64_t fx = frac[x];
            uint8_t* q = out + static_cast<ptrdiff_t>(x) * d.pixelStride;
            for (int c = first; c < first + count; ++c) {
                const ptrdiff_t o = static_cast<ptrdiff_t>(c) * bps;
                const int64_t tl = Load<T>(top + left[x] + o), tr = Load<T>(top + right[x] + o);
                const int64_t bl = Load<T>(bottom + left[x] + o);
                const int64_t br = Load<T>(bottom + right[x] + o);
                // The four weights add up to 1 << 20, which with 16-bit samples needs more than 32
                // bits. The upper and lower halves are truncated separately; joining them under
                // one division would change some results by one.
                const int64_t v = ((1024 - fy) * ((1024 - fx) * tl + fx * tr)) / (1 << 20) +
                                  (fy * ((1024 - fx) * bl + fx * br)) / (1 << 20);
                UCStoreSample<T>(q + o, v);
            }
        }
    });
}

// Works in two passes: four source rows are blended into one row of unscaled sums, then four
// neighbouring sums are blended for each destination pixel. Rounding and clamping wait until the
// end, so the first pass loses no precision.
template <class T> UCResult UCF_RESIZE::Bicubic(const UCPixelLayout& s, const UCPixelLayout& d)
{
    int first = 0, count = 0;
    UCColourSamples(s, &first, &count);
    const UCCubicRow* table = UCGetCubicTable();
    const int bps = s.bytesPerSample;
    const int sw = s.width;
    // The sums hold one column left of the first and two right of the last, `count` samples
    // per column.
    int32_t* sums = m_rowSums;
    // Position of the sums now held; -1 matches no real row, so the first call fills them. The
    // buffer and these two values are shared by successive calls, so rows must be made one at a
    // time.
    int lastRow = -1, lastPhase = -1;
    return UCWriteOutputRows(m_driver, d, [&](int y, uint8_t* out) {
        int32_t row = 0;
        uint8_t phase = 0;
        CubicPosition(y, s.lines, d.lines, &row, &phase);
        // Strong enlargement repeats positions: from 2 lines to 129, rows 0 and 1 both give index
        // 0 and phase 0, and the second reuses the sums.
        if (row != lastRow || phase != lastPhase) {
            const int16_t* cy = table[phase];
            const uint8_t* rows[4];
            for (int k = 0; k < 4; ++k) {
                // Rows beyond the picture repeat its edge row: at row 0 the four taps read rows 0,
                // 0, 1 and 2.
                int r = row - 1 + k;
                r = r < 0 ? 0 : r > s.lines - 1 ? s.lines - 1 : r;
                rows[k] = RowOf(s, r);
            }
            int32_t* sum = sums + count;
            for (int j = 0; j < sw; ++j) {
                const ptrdiff_t px = static_cast<ptrdiff_t>(j) * s.pixelStride;
                for (int c = 0; c < count; ++c) {
                    const ptrdiff_t o = px + static_cast<ptrdiff_t>(first + c) * bps;
                    sum[j * count + c] =
                        cy[0] * Load<T>(rows[0] + o) + cy[1] * Load<T>(rows[1] + o) +
                        cy[2] * Load<T>(rows[2] + o) + cy[3] * Load<T>(rows[3] + o);
                }
            }
            // Repeats the edge columns so that the horizontal pass needs no bounds checks. With sw
            // = 4, columns 1 to 4 of the buffer are real, 0 copies the first, and 5 and 6 copy the
            // last.
            for (int c = 0; c < count; ++c) {
                sums[c] = sum[c];
                sum[sw * count + c] = sum[(sw - 1) * count + c];
                sum[(sw + 1) * count + c] = sum[(sw - 1) * count + c];
            }
            lastRow = row;
            lastPhase = phase;
        }
        for (int x = 0; x < d.width; ++x) {
            const int16_t* cx = table[m_phases[x]];
            // sums + col * count is the column before the sample: index col - 1 + 1.
            const int32_t* p = sums + static_cast<ptrdiff_t>(m_columns[x]) * count;
            uint8_t* q = out + static_cast<ptrdiff_t>(x) * d.pixelStride;
            for (int c = 0; c < count; ++c) {
                // The product of two weights and a sample can pass 32 bits, hence the casts. 1 <<
                // 19 is half the divisor and rounds to nearest.
                int64_t v = static_cast<int64_t>(cx[0]) * p[c] +
                            static_cast<int64_t>(cx[1]) * p[count + c] +
                            static_cast<int64_t>(cx[2]) * p[2 * count + c] +
                            static_cast<int64_t>(cx[3]) * p[3 * count + c] + (1 << 19);
                v /= (1 << 20);
                // Cubic weights can be negative, so a sharp edge may overshoot the sample range on
                // either side; without the clamp the stored sample could wrap.
                v = v < 0 ? 0 : v > MaxOf<T>() ? MaxOf<T>() : v;
                UCStoreSample<T>(q + static_cast<ptrdiff_t>(first + c) * bps, v);
            }
        }
    });
}

// Averages a box of whole source pixels per destination pixel, without partial weights at the box
// edges. It handles reduction or equal size; a destination larger than the source in either
// direction makes a ratio of 0 and is refused.
template <class T> UCResult UCF_RESIZE::AreaAverage(const UCPixelLayout& s, const UCPixelLayout& d)
{
    const int ratioX = s.width / d.width;
    const int ratioY = s.lines / d.lines;
    if (ratioX == 0 || ratioY == 0)
        return UC_ERR_UNSUPPORTED;
    int first = 0, count = 0;
    UCColourSamples(s, &first, &count);
    const int64_t stepX = static_cast<int64_t>(s.width) * 1024 / d.width;
    const int64_t stepY = static_cast<int64_t>(s.lines) * 1024 / d.lines;
    // Gives the half-open range a..b of source pixels for destination index i. The last range
    // takes exactly ratio pixels, which keeps it inside the source. From 10 to 4 the step is 2560
    // and the ranges are 0..2, 2..5, 5..7 and 7..9.
    auto span = [](int i, int n, int64_t step, int ratio, int* a, int* b) {
        *a = static_cast<int>(i * step / 1024);
        *b = i == n - 1 ? *a + ratio : static_cast<int>((i + 1) * step / 1024);
    };
    std::vector<int> colA, colB;
    // One 64-bit sum per destination column and colour sample, so that large boxes of 16-bit
    // samples do not overflow.
    std::vector<uint64_t> acc;
    try {
        colA.resize(d.width);
        colB.resize(d.width);
        acc.resize(static_cast<size_t>(d.width) * count);
    } catch (...) {
        return UC_ERR_NOMEMORY;
    }
    for (int x = 0; x < d.width; ++x)
        span(x, d.width, stepX, ratioX, &colA[x], &colB[x]);
    const int bps = s.bytesPerSample;
    return UCWriteOutputRows(m_driver, d, [&](int y, uint8_t* out) {
        int ya = 0, yb = 0;
        span(y, d.lines, stepY, ratioY, &ya, &yb);
        std::fill(acc.begin(), acc.end(), 0);
        // Source rows are read one after another, each adding to the sums of the whole destination
        // row, which keeps memory access sequential.
        for (int r = ya; r < yb; ++r) {
            const uint8_t* line = RowOf(s, r);
            for (int x = 0; x < d.width; ++x) {
                uint64_t* a = &acc[static_cast<size_t>(x) * count];
                const uint8_t* p = line + static_cast<ptrdiff_t>(colA[x]) * s.pixelStride +
                                   static_cast<ptrdiff_t>(first) * bps;
                for (int j = colA[x]; j < colB[x]; ++j, p += s.pixelStride)
                    for (int c = 0; c < count; ++c)
                        a[c] += static_cast<uint64_t>(Load<T>(p + c * bps));
            }
        }
        for (int x = 0; x < d.width; ++x) {
            // Boxes differ in size, so the count is taken per pixel. It is at least 1, because a
            // step of 1024 or more moves b past a. The mean is truncated: a sum of 1001 over 4
            // pixels gives 250.
            const uint64_t n = static_cast<uint64_t>(yb - ya) * (colB[x] - colA[x]);
            uint8_t* q = out + static_cast<ptrdiff_t>(x) * d.pixelStride +
                         static_cast<ptrdiff_t>(first) * bps;
            for (int c = 0; c < count; ++c)
                UCStoreSample<T>(q + c * bps,
                                 static_cast<int64_t>(acc[static_cast<size_t>(x) * count + c] / n));
        }
    });
}

UCFilter* CreateFilter_UCF_RESIZE(UtilFilter* driver)
{
    // Gives a null pointer, not an exception, when memory runs out, so the caller must test the
    // result.
    return new (std::nothrow) UCF_RESIZE(driver);
}
