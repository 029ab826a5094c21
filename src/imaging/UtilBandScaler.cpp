// The banded scaler: every destination row is computed from the source rows its kernel
// needs, found either in the rows carried over from the previous band or in the new band, so
// that a banded run gives the same bytes as one pass over the whole picture.
#include "imaging/UtilBandScaler.h"

#include "filters/UCCubicTable.h"

#include <cstring>
#include <new>

namespace
{

// Scales a picture that arrives in bands from top to bottom, keeping its progress between calls.
// Init checks the sizes and depth and builds an Engine per kernel, holding the window starts and
// weights for both axes. ScaleBand then joins the carried rows to the new band, finds which
// destination rows have all their source rows, and computes each with a vertical pass followed by
// a horizontal one. Rounding happens once, after both passes. The last source rows are kept for
// the next call, so Init must succeed first and bands must follow each other without gaps.
inline int Load(const uint8_t* p, int bytesPerSample)
{
    if (bytesPerSample == 1)
        return *p;
    uint16_t v;
    // Copying the bytes avoids a misaligned 16-bit access, since a row may start at any address.
    // Samples are in the machine's own byte order.
    std::memcpy(&v, p, 2);
    return v;
}

// The cast only drops high bits, so 256 would be stored as 0 in an 8-bit sample; the caller must
// clamp first.
inline void Store(uint8_t* p, int bytesPerSample, int64_t v)
{
    if (bytesPerSample == 1) {
        *p = static_cast<uint8_t>(v);
        return;
    }
    const uint16_t w = static_cast<uint16_t>(v);
    std::memcpy(p, &w, 2);
}

// The pixel depths the scaler takes: grey or RGB, 8 bits a sample or 12/16 in two bytes.
struct PixelDepth {
    int bitsPerPixel;
    int samples;
    int bytesPerSample;
    int maxValue;
};

// 12-bit samples are not packed: a 36-bit pixel takes 3 samples of 2 bytes, so 6 bytes, and its
// results are clamped to 4095.
constexpr PixelDepth kDepths[] = {
    {8, 1, 1, 255},   {24, 3, 1, 255},   {12, 1, 2, 4095},
    {36, 3, 2, 4095}, {16, 1, 2, 65535}, {48, 3, 2, 65535},
};

const PixelDepth* FindDepth(int bitsPerPixel)
{
    for (const PixelDepth& d : kDepths)
        if (d.bitsPerPixel == bitsPerPixel)
            return &d;
    return nullptr;
}

} // namespace

CubicWeightTable::CubicWeightTable()
{
    const UCCubicRow* t = UCGetCubicTable();
    for (int r = 0; r <= 64; ++r)
        for (int k = 0; k < 4; ++k)
            w[r][k] = t[r][k];
    // Each row sums to 1024, the same scale as the nearest and bilinear weights. The rows are
    // stored in order of factor from kBox2 on, so kBox3 and kBox4 must be the next two indices for
    // Axis to find them.
    const int16_t box[3][4] = {{0, 512, 512, 0}, {341, 342, 341, 0}, {256, 256, 256, 256}};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 4; ++k)
            w[kBox2 + r][k] = box[r][k];
}

const CubicWeightTable& GetCubicWeightTable()
{
    // Built on the first call and shared by all engines afterwards; the language makes this
    // initialisation happen once even with several threads.
    static const CubicWeightTable table;
    return table;
}

// One axis of an engine: for each destination position the first source index of the kernel
// window (may lie before 0 or past the end; clamped when read) and the weights.
struct UtilBandScaler::Engine {
    int method = 0;
    int taps = 1;
    std::vector<int32_t> colFirst;
    std::vector<int16_t> colWeights; // taps per destination column
    std::vector<int32_t> rowFirst;
    std::vector<int16_t> rowWeights;

    // Fills one axis independently of the other, so CubicBox may use a box across the width and
    // the cubic table down the height. The arrays hold dst starts and dst times taps weights.
    static void Axis(int method, int src, int dst, std::vector<int32_t>& first,
                     std::vector<int16_t>& weights)
    {
        const int taps = method == Nearest ? 1 : method == Bilinear ? 2 : 4;
        first.assign(dst, 0);
        weights.assign(static_cast<size_t>(dst) * taps, 0);
        const CubicWeightTable& table = GetCubicWeightTable();
        // The step is cut to 1/1024 of a sample. For 5 samples to 3 it is 1706, so bilinear
        // position 2 is 3412: first sample 3, weights 684 and 340.
        const int64_t step = static_cast<int64_t>(src) * 1024 / dst;
        // Stays 0 unless src is an exact multiple of dst; ratios other than 2, 3 and 4 fall
        // through to the cubic table.
        const int factor = src % dst == 0 ? src / dst : 0;
        for (int i = 0; i < dst; ++i) {
            int16_t* w = &weights[static_cast<size_t>(i) * taps];
            if (method == Nearest) {
                first[i] = static_cast<int32_t>(static_cast<int64_t>(i) * src / dst);
                w[0] = 1024;
            } else if (method == Bilinear) {
                const int64_t pos = i * step;
                first[i] = static_cast<int32_t>(pos / 1024);
                const int f = static_cast<int>(pos % 1024);
                w[0] = static_cast<int16_t>(1024 - f);
                w[1] = static_cast<int16_t>(f);
            } else if (method == CubicBox && factor >= 2 && factor <= 4) {
                // The box covers the factor source samples of this destination sample.
                const int row = factor == 2   ? CubicWeightTable::kBox2
                                : factor == 3 ? CubicWeightTable::kBox3
                                              : CubicWeightTable::kBox4;
                // The window starts one before the sample position: reductions by 2 weigh
                // its second and third samples, by 3 its first three, by 4 all four.
                first[i] = factor == 2 ? 2 * i - 1 : i * factor;
                for (int k = 0; k < 4; ++k)
                    w[k] = table.w[row][k];
            } else {
                int64_t pos = 0;
                // Maps the first and last destination samples onto the first and last source
                // samples, in 1/64 steps. For 6 samples to 4, position 1 is 5 * 64 / 3 = 106:
                // sample 1 with phase 42, so the window starts at 0, one before it.
                if (dst > 1)
                    pos = static_cast<int64_t>(i) * (src - 1) * 64 / (dst - 1);
                first[i] = static_cast<int32_t>(pos / 64) - 1;
                for (int k = 0; k < 4; ++k)
                    w[k] = table.w[pos % 64][k];
            }
        }
    }

    Engine(int m, const UtilBandScalerParams& p) : method(m)
    {
        // Must agree with the count in Axis, which sets the spacing of the weights, and with
        // KernelRows.
        taps = m == Nearest ? 1 : m == Bilinear ? 2 : 4;
        Axis(m, p.srcWidth, p.dstWidth, colFirst, colWeights);
        Axis(m, p.srcHeight, p.dstHeight, rowFirst, rowWeights);
    }

    // The source rows destination row y reads, clamped into the picture.
    void RowRange(int y, int srcHeight, int* lo, int* hi) const
    {
        // A window starting at -1 with four taps becomes rows 0 to 2. The pixel loop clamps each
        // tap the same way, so it reads only rows inside this range.
        int a = rowFirst[y], b = rowFirst[y] + taps - 1;
        a = a < 0 ? 0 : a > srcHeight - 1 ? srcHeight - 1 : a;
        b = b < 0 ? 0 : b > srcHeight - 1 ? srcHeight - 1 : b;
        *lo = a;
        *hi = b;
    }
};

UtilBandScaler::UtilBandScaler() = default;

UtilBandScaler::~UtilBandScaler() = default;

int UtilBandScaler::KernelRows() const
{
    return m_method == Nearest ? 1 : m_method == Bilinear ? 2 : 4;
}

int UtilBandScaler::Init(const UtilBandScalerParams& params, int method)
{
    if (method < Nearest || method > CubicBox)
        return BadMethod;
    const PixelDepth* depth = FindDepth(params.bitsPerPixel);
    if (depth == nullptr)
        return BadDepth;
    m_samples = depth->samples;
    m_bytesPerSample = depth->bytesPerSample;
    m_maxValue = depth->maxValue;
    // A side of 1 is refused as well as zero and negative ones, which also keeps the divisions by
    // dst and dst - 1 in Axis valid.
    if (params.srcWidth <= 1 || params.srcHeight <= 1 || params.dstWidth <= 1 ||
        params.dstHeight <= 1)
        return TooSmall;
    // Sizes beyond this would make the position products and row buffers unreasonable.
    constexpr int kMaxSide = 1 << 20;
    if (params.srcWidth > kMaxSide || params.srcHeight > kMaxSide || params.dstWidth > kMaxSide ||
        params.dstHeight > kMaxSide)
        return TooSmall;
    m_p = params;
    m_method = method;
    m_bytesPerPixel = m_samples * m_bytesPerSample;
    // At the largest side and 6 bytes a pixel this is 6291456, well within an int.
    m_dstRowBytes = params.dstWidth * m_bytesPerPixel;
    // Progress starts over here, so one object can scale another picture after a new Init.
    m_first = true;
    m_srcDone = 0;
    m_dstDone = 0;
    m_carryRows = 0;
    try {
        // Four rows are room for the widest kernel, whatever the method.
        m_carry.assign(static_cast<size_t>(4) * params.srcWidth * m_bytesPerPixel, 0);
        m_engines[0] = std::make_unique<Engine>(Nearest, params);
        m_engines[1] = std::make_unique<Engine>(Bilinear, params);
        m_engines[2] = std::make_unique<Engine>(method == CubicBox ? CubicBox : Cubic, params);
    } catch (...) {
        // With the engines gone, ScaleBand answers NoMemory instead of running on a partial set.
        for (auto& e : m_engines)
            e.reset();
        return NoMemory;
    }
    return Ok;
}

int UtilBandScaler::ScaleBand(const UtilScaleBand& src, UtilScaleBand* dst)
{
    if (m_method < Nearest || m_method > CubicBox)
        return BadMethod;
    // Relies on Nearest being 1 and Bilinear 2; Cubic and CubicBox share the third slot, which
    // Init filled for the chosen one.
    const int engineIndex = m_method >= Cubic ? 2 : m_method - 1;
    const Engine* e = m_engines[engineIndex].get();
    if (!e || !dst)
        return NoMemory;
    if (src.bitsPerPixel != m_p.bitsPerPixel)
        return BadDepth;
    if (!src.pixels || src.width != m_p.srcWidth || src.lines < 0 ||
        src.rowBytes < m_p.srcWidth * m_bytesPerPixel)
        return TooSmall;
    if (src.lines > m_p.srcHeight - m_srcDone)
        return TooSmall;
    // The first band has no carried rows to lean on, so it must hold a full kernel unless it is
    // the whole picture.
    if (m_first && src.lines < KernelRows() && src.lines < m_p.srcHeight)
        return TooSmall;

    const int end = m_srcDone + src.lines; // source rows received so far
    const bool last = end >= m_p.srcHeight;
    // The picture row that rows[0] stands for. With 16 rows done, 4 carried and 8 new ones, it is
    // 12 and `end` is 24.
    const int joinedFirst = m_srcDone - m_carryRows;
    std::vector<const uint8_t*> rows;
    try {
        rows.resize(static_cast<size_t>(m_carryRows) + src.lines);
    } catch (...) {
        return NoMemory;
    }
    // Carried rows are packed at this width, while the incoming band keeps its own rowBytes, which
    // may include padding.
    const size_t srcRowBytes = static_cast<size_t>(m_p.srcWidth) * m_bytesPerPixel;
    for (int i = 0; i < m_carryRows; ++i)
        rows[i] = m_carry.data() + i * srcRowBytes;
    for (int i = 0; i < src.lines; ++i)
        rows[m_carryRows + i] = src.pixels + static_cast<ptrdiff_t>(i) * src.rowBytes;

    // Destination rows that this band completes.
    int produce = 0;
    for (int y = m_dstDone; y < m_p.dstHeight; ++y) {
        int lo = 0, hi = 0;
        e->RowRange(y, m_p.srcHeight, &lo, &hi);
        // Window starts never decrease with y, so the first row that must wait ends the search.
        // With `end` at 16, a window of rows 12 to 15 is ready and one of 13 to 16 waits.
        if (hi >= end && !last)
            break;
        if (lo < joinedFirst)
            return TooSmall; // a band too short for the carried rows to bridge
        ++produce;
    }
    try {
        // A band that completes no row still gets room for one, so the returned pointer is not
        // null although lines is 0.
        m_out.resize(static_cast<size_t>(produce > 0 ? produce : 1) * m_dstRowBytes);
    } catch (...) {
        return NoMemory;
    }

    // At equal sizes the cubic methods copy rows unchanged and skip the weights. A row still waits
    // until its whole window has arrived.
    const bool copyRows =
        m_method >= Cubic && m_p.srcWidth == m_p.dstWidth && m_p.srcHeight == m_p.dstHeight;
    std::vector<int64_t> vertical;
    try {
        // Holds one source-wide row of sums left at 1024 times the sample value. Rounding here
        // would add a second error, and the 64-bit type leaves room for 16-bit samples times both
        // weights.
        vertical.resize(static_cast<size_t>(m_p.srcWidth) * m_samples);
    } catch (...) {
        return NoMemory;
    }
    const int taps = e->taps;
    for (int i = 0; i < produce; ++i) {
        const int y = m_dstDone + i;
        uint8_t* out = m_out.data() + static_cast<size_t>(i) * m_dstRowBytes;
        if (copyRows) {
            std::memcpy(out, rows[y - joinedFirst], srcRowBytes);
            continue;
        }
        const int16_t* rw = &e->rowWeights[static_cast<size_t>(y) * taps];
        const uint8_t* taps_rows[4];
        for (int k = 0; k < taps; ++k) {
            int r = e->rowFirst[y] + k;
            r = r < 0 ? 0 : r > m_p.srcHeight - 1 ? m_p.srcHeight - 1 : r;
            taps_rows[k] = rows[r - joinedFirst];
        }
        const int n = m_p.srcWidth * m_samples;
        for (int j = 0; j < n; ++j) {
            int64_t s = 0;
            for (int k = 0; k < taps; ++k)
                s += static_cast<int64_t>(rw[k]) *
                     Load(taps_rows[k] + static_cast<size_t>(j) * m_bytesPerSample,
                          m_bytesPerSample);
            vertical[j] = s;
        }
        for (int x = 0; x < m_p.dstWidth; ++x) {
            const int16_t* cw = &e->colWeights[static_cast<size_t>(x) * taps];
            for (int c = 0; c < m_samples; ++c) {
                int64_t s = 0;
                for (int k = 0; k < taps; ++k) {
                    int col = e->colFirst[x] + k;
                    col = col < 0 ? 0 : col > m_p.srcWidth - 1 ? m_p.srcWidth - 1 : col;
                    s += static_cast<int64_t>(cw[k]) *
                         vertical[static_cast<size_t>(col) * m_samples + c];
                }
                // Both passes scale by 1024, together 2^20, so adding half of that rounds to
                // nearest: a weighted mean of 100.5 becomes 101.
                int64_t v = (s + (1 << 19)) >> 20;
                v = v < 0 ? 0 : v > m_maxValue ? m_maxValue : v;
                Store(out + (static_cast<size_t>(x) * m_samples + c) * m_bytesPerSample,
                      m_bytesPerSample, v);
            }
        }
    }

    // Keep the last rows (at most four) for the next band.
    if (!last) {
        // Four rows are enough: the next destination row waits because its window reaches `end` or
        // beyond, and with at most four taps it starts no earlier than end - 3.
        const int keep = static_cast<int>(rows.size()) < 4 ? static_cast<int>(rows.size()) : 4;
        std::vector<uint8_t> next;
        try {
            // The rows to keep may themselves lie in m_carry when the band is short, so they are
            // gathered apart before it is overwritten.
            next.resize(static_cast<size_t>(keep) * srcRowBytes);
        } catch (...) {
            return NoMemory;
        }
        for (int i = 0; i < keep; ++i)
            std::memcpy(next.data() + i * srcRowBytes, rows[rows.size() - keep + i], srcRowBytes);
        std::memcpy(m_carry.data(), next.data(), next.size());
        m_carryRows = keep;
    } else {
        m_carryRows = 0;
    }
    // Progress moves only here, after the last failure return, so a band refused for lack of
    // memory can be passed again.
    m_first = false;
    m_srcDone = end;
    m_dstDone += produce;
    // The result points into m_out, which belongs to the scaler and is overwritten by the next
    // band; the caller must use or copy the rows before then.
    dst->pixels = m_out.data();
    dst->width = m_p.dstWidth;
    dst->lines = produce;
    dst->rowBytes = m_dstRowBytes;
    dst->bitsPerPixel = m_p.bitsPerPixel;
    return Ok;
}
