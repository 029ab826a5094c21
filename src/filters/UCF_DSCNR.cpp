// Camera noise reduction over a ring of converted rows (Y, Cr, Cb ints): direction-aware
// averages, the luma blend, and the mean or median of the colour differences.
#include "filters/UCF_DSCNR.h"

#include "filters/FilterFactories.h"
#include "filters/UCFilterCommon.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{

// Smooths noise by splitting each pixel into luma and two colour differences and filtering these
// over a square window. BeginFilter fixes the level and builds the luma tables, then PrepareFilter
// allocates and primes the ring, whose rows LoadRow converts. For each line FilterBand advances
// the ring, lets CoreRow compute one RGB row from it, stores that row in the destination's channel
// order and rotates the ring. Results never go back into the ring, so filtered pixels do not
// influence their neighbours. EndFilter drops the ring and the pointers into work memory.
uint8_t Clamp8(int v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The mean divides by the number of values summed, so that a flat area keeps its colour.
constexpr int kMeanDivisor[4] = {0, 9, 49, 81};

} // namespace

UCF_DSCNR::UCF_DSCNR(UtilFilter* driver) : UCFilter(driver) {}

UCF_DSCNR::UCF_DSCNR() = default;

// Returns the window's reach on each side of the centre, so levels 1, 2 and 3 use 3x3, 7x7 and 9x9
// pixels. The -1 for other levels is what BeginFilter tests to reject them.
int UCF_DSCNR::HalfSize(int level)
{
    return level == 1 ? 1 : level == 2 ? 3 : level == 3 ? 4 : -1;
}

// The longer side decides, so 400 by 1200 gets level 2.
int UCF_DSCNR::LevelForSize(int width, int lines)
{
    const int longer = width > lines ? width : lines;
    return longer <= 499 ? 1 : longer <= 1499 ? 2 : 3;
}

UCResult UCF_DSCNR::GetInfo(const UCImageDesc* src, int paramSize, const void* params,
                            UCFilterInfo* info)
{
    if (!info)
        return UC_ERR_BADARG;
    UCDscnrParams p;
    if (!UCReadParams(paramSize, params, &p))
        return UC_ERR_BADARG;
    UCStartInfo(info, "DSC Noize Reduction", 1, 1, UCPF_MASK_ALL8);
    const int k = HalfSize(p.level);
    info->overlap = k;
    const int64_t width = src ? src->width : 0;
    // Three tables of 256 four-byte entries, as BeginFilter allocates them.
    info->memory[0] = 3072;
    info->memory[1] = (2 * k + 1) * width * 12 + width * 3;
    // Lines this narrow have no inner pixels; the end pixels would overlap.
    if (src && src->width < kMinWidth)
        return UC_ERR_BADARG;
    return UC_OK;
}

UCResult UCF_DSCNR::BeginFilter()
{
    UCDscnrParams p;
    if (!UCReadParams(m_driver->GetParamSize(), m_params, &p))
        return UC_ERR_BADARG;
    if (HalfSize(p.level) < 0)
        return UC_ERR_BADARG;
    m_level = p.level;
    m_k = HalfSize(p.level);
    m_width = m_srcCopy.width;
    if (m_width < kMinWidth)
        return UC_ERR_BADARG;
    m_luma = static_cast<int32_t*>(m_driver->AllocWork(UC_SLOT_TABLES, 3 * 256 * sizeof(int32_t)));
    if (!m_luma)
        return UC_ERR_NOMEMORY;
    for (int i = 0; i < 256; ++i) {
        // The weights 38, 76 and 14 add up to 128, which the shift by 7 in LoadRow divides out. A
        // grey pixel thus keeps its value as luma, and white gives exactly 255.
        m_luma[i] = i * 38;
        m_luma[256 + i] = i * 76;
        m_luma[512 + i] = i * 14;
    }
    return UC_OK;
}

// Green is not stored, because emit in CoreRow can rebuild it from luma and the two differences.
// These are signed, which is one reason the ring holds ints.
void UCF_DSCNR::LoadRow(const uint8_t* line, uint8_t* ringRow) const
{
    const UCPixelLayout& l = m_srcLayout;
    int32_t* q = reinterpret_cast<int32_t*>(ringRow);
    for (int x = 0; x < m_width; ++x, q += 3) {
        const uint8_t* p = line + static_cast<ptrdiff_t>(x) * l.pixelStride;
        const int R = p[l.offR], G = p[l.offG], B = p[l.offB];
        const int Y = (m_luma[R] + m_luma[256 + G] + m_luma[512 + B]) >> 7;
        q[0] = Y;
        q[1] = R - Y;
        q[2] = B - Y;
    }
}

UCResult UCF_DSCNR::PrepareFilter()
{
    if (!m_luma || !m_driver->GetWork(UC_SLOT_TABLES))
        return UC_ERR_NOMEMORY;
    UCResult r = TakeWorkingSource(&m_srcLayout);
    if (r != UC_OK)
        return r;
    if (m_srcLayout.bytesPerSample != 1)
        return UC_ERR_UNSUPPORTED;
    const size_t rowBytes = static_cast<size_t>(m_width) * 3 * sizeof(int32_t);
    // Behind the ring: column sums, minima and maxima of both colour differences, then the
    // output row.
    const size_t extra =
        static_cast<size_t>(m_width) * 3 + static_cast<size_t>(m_width) * 6 * sizeof(int32_t);
    r = m_ring.Allocate(m_driver, m_k, rowBytes, extra);
    if (r != UC_OK)
        return r == UC_ERR_NOMEMORY ? UC_ERR_NOMEMORY : r;
    // The six int arrays come first and the byte row last, so the row's odd length cannot misalign
    // the ints. FilterBand finds the row by the same offset.
    m_colSum = reinterpret_cast<int32_t*>(m_ring.Extra());
    return PrimeRing(m_ring, [this](const uint8_t* line, uint8_t* row) { LoadRow(line, row); });
}

// One output row of R, G, B bytes from the ring (centre slot k).
void UCF_DSCNR::CoreRow(uint8_t* out) const
{
    const int k = m_k;
    const int n = m_width;
    const int taps = 2 * k + 1;
    // Nine entries are enough for the largest window, 2 * 4 + 1 rows.
    const int32_t* rows[9];
    for (int i = 0; i < taps; ++i)
        rows[i] = reinterpret_cast<const int32_t*>(m_ring.Row(i));
    const int32_t* centre = rows[k];
    // Takes window coordinates: r and c run from 0 to 2k, and c = k is column x itself.
    auto at = [&](int r, int c, int x, int ch) { return rows[r][3 * (x - k + c) + ch]; };

    auto emit = [&](int x, int Y, int Cr, int Cb) {
        uint8_t* o = out + 3 * x;
        o[0] = Clamp8(Y + Cr);
        // Solving the luma equation for green gives about Y - Cr/2 - 3Cb/16. For R, G, B = 200,
        // 100, 50 the ring holds 124, 76, -74, and 124 - (1544 >> 6) gives 100 again.
        o[1] = Clamp8(Y - ((32 * Cr + 12 * Cb) >> 6));
        o[2] = Clamp8(Y + Cb);
    };
    for (int x = 0; x < n; ++x)
        if (x < 4 || x >= n - 4)
            emit(x, centre[3 * x], centre[3 * x + 1], centre[3 * x + 2]);
    // With fewer than nine pixels the two margins already cover the row, and the sums below would
    // read beyond it.
    if (n < 9)
        return;

    // Column sums of the colour differences over the window's rows.
    int32_t* colCr = m_colSum;
    int32_t* colCb = m_colSum + n;
    for (int j = 0; j < n; ++j) {
        int32_t a = 0, b = 0;
        for (int i = 0; i < taps; ++i) {
            a += rows[i][3 * j + 1];
            b += rows[i][3 * j + 2];
        }
        colCr[j] = a;
        colCb[j] = b;
    }
    // Minima and maxima of each column over the rows of the range test: every row at level
    // 1, the even rows at levels 2 and 3 (level 2 adds the centre itself below).
    int32_t* vmin[2] = {m_colSum + 2 * n, m_colSum + 3 * n};
    int32_t* vmax[2] = {m_colSum + 4 * n, m_colSum + 5 * n};
    const int rowStep = m_level == 1 ? 1 : 2;
    for (int ch = 0; ch < 2; ++ch)
        for (int j = 0; j < n; ++j) {
            int lo = rows[0][3 * j + 1 + ch], hi = lo;
            for (int i = rowStep; i < taps; i += rowStep) {
                const int v = rows[i][3 * j + 1 + ch];
                lo = v < lo ? v : lo;
                hi = v > hi ? v : hi;
            }
            vmin[ch][j] = lo;
            vmax[ch][j] = hi;
        }
    // Start with the window around x = 4; the loop then adds the column entering on the right and
    // subtracts the one leaving on the left, so the cost per pixel does not grow with k.
    int32_t sumCr = 0, sumCb = 0;
    for (int j = 4 - k; j <= 4 + k; ++j) {
        sumCr += colCr[j];
        sumCb += colCb[j];
    }
    const int divisor = kMeanDivisor[m_level];
    for (int x = 4; x < n - 4; ++x) {
        if (x > 4) {
            sumCr += colCr[x + k] - colCr[x - k - 1];
            sumCb += colCb[x + k] - colCb[x - k - 1];
        }
        // Direction and the averages of Y, Cr, Cb.
        int avg[3];
        // Stays 0 at level 2, which has no direction test.
        int dir = 0; // 1 along one diagonal, 2 along the other
        if (m_level == 1) {
            // Compares left plus top with right plus bottom. If those are 200 each against 100
            // each, o is 200 and t is 0: the edge runs from top right to bottom left, and
            // direction 1 averages along it instead of across it.
            const int o =
                std::abs(at(1, 0, x, 0) + at(0, 1, x, 0) - at(1, 2, x, 0) - at(2, 1, x, 0));
            const int t =
                std::abs(at(1, 2, x, 0) + at(0, 1, x, 0) - at(1, 0, x, 0) - at(2, 1, x, 0));
            // The difference must exceed 128 and be the larger one; a tie or a weak edge falls
            // back to the average over all neighbours.
            if (t < o && o > 128)
                dir = 1;
            else if (o < t && t > 128)
                dir = 2;
        } else if (m_level == 3) {
            auto Y = [&](int r, int c) { return at(r, c, x, 0); };
            const int o = std::abs(Y(2, 5) - Y(3, 6) - Y(6, 3) + Y(5, 2) - Y(4, 5) - Y(5, 4) +
                                   Y(4, 3) + Y(3, 4));
            const int t = std::abs(Y(5, 6) - Y(6, 5) - Y(3, 2) + Y(2, 3) - Y(4, 3) - Y(5, 4) +
                                   Y(4, 5) + Y(3, 4));
            if (t < o && o > 128)
                dir = 1;
            else if (o < t && t > 128)
                dir = 2;
        }
        for (int ch = 0; ch < 3; ++ch) {
            const int c = at(k, k, x, ch);
            if (dir == 1) {
                avg[ch] = (at(k - 1, k + 1, x, ch) + at(k + 1, k - 1, x, ch) + c) / 3;
            } else if (dir == 2) {
                avg[ch] = (at(k - 1, k - 1, x, ch) + at(k + 1, k + 1, x, ch) + c) / 3;
            } else {
                int s = 0;
                for (int dr = -1; dr <= 1; ++dr)
                    for (int dc = -1; dc <= 1; ++dc)
                        if (dr || dc)
                            s += at(k + dr, k + dc, x, ch);
                // Eight neighbours and 24 times the centre make 32 parts, so the centre keeps
                // three quarters of the weight. A centre of 100 among neighbours of 132 becomes
                // 108.
                avg[ch] = (s + 24 * c) >> 5;
            }
        }
        const int cY = at(k, k, x, 0);
        const int a = avg[0];
        // Apart from rounding this is the mean of the averaged and the original luma, since the
        // two products cancel to a + cY - 255. For a = 108 and cY = 100 it is (42 - 89 + 256) >> 1
        // = 104.
        const int Yn = ((a * cY + 128) / 255 - ((255 - a) * (255 - cY) + 128) / 255 + 256) >> 1;

        int result[2];
        for (int ch = 1; ch <= 2; ++ch) {
            const int c = at(k, k, x, ch);
            // At level 2 the centre lies at row and column 3, which the even steps skip, so it has
            // to seed the range itself.
            int lo = m_level == 2 ? c : vmin[ch - 1][x - k];
            int hi = m_level == 2 ? c : vmax[ch - 1][x - k];
            for (int cc = 0; cc <= 2 * k; cc += rowStep) {
                const int a = vmin[ch - 1][x - k + cc], b = vmax[ch - 1][x - k + cc];
                lo = a < lo ? a : lo;
                hi = b > hi ? b : hi;
            }
            if (hi - lo <= 32) {
                const int sum = ch == 1 ? sumCr : sumCb;
                // The averaged value takes the centre's place in the sum, so the number of values
                // still matches the divisor. This mean is used only where the colour range is at
                // most 32; across a larger step it would bleed one colour into the other.
                result[ch - 1] = (sum - c + avg[ch]) / divisor;
            } else {
                // The median set: the eight neighbours at level 1, else the even positions
                // without the centre; the average of step 3 joins it.
                int values[26];
                int count = 0;
                for (int r = 0; r <= 2 * k; r += rowStep)
                    for (int cc = 0; cc <= 2 * k; cc += rowStep)
                        if (r != k || cc != k)
                            values[count++] = at(r, cc, x, ch);
                // The count becomes 9, 17 or 25 for levels 1, 2 and 3. It is odd each time, so
                // count / 2 is the true middle, and it fits the array.
                values[count++] = avg[ch];
                int* mid = values + count / 2;
                // Only the middle element has to be in its sorted place, so a full sort is not
                // needed.
                std::nth_element(values, mid, values + count);
                result[ch - 1] = *mid;
            }
        }
        emit(x, Yn, result[0], result[1]);
    }
}

UCResult UCF_DSCNR::FilterBand()
{
    UCResult r = BeginRingBand(m_ring.Ready() && m_luma);
    if (r != UC_OK)
        return r;
    const UCPixelLayout& s = m_job.src;
    const UCPixelLayout& d = m_job.dst;
    if (s.bytesPerSample != 1 || d.bytesPerSample != 1)
        return UC_ERR_UNSUPPORTED;
    int lines = 0;
    r = RingBandLines(m_ring, m_width, &lines);
    if (r != UC_OK)
        return r;
    uint8_t* row = m_ring.Extra() + static_cast<size_t>(m_width) * 6 * sizeof(int32_t);
    auto load = [this](const uint8_t* line, uint8_t* ringRow) { LoadRow(line, ringRow); };
    for (int y = 0; y < lines; ++y) {
        // Advance has to precede CoreRow, which needs the newest row in the window, and Rotate has
        // to follow it, as it changes which row each slot refers to.
        r = m_ring.Advance(*m_src, load);
        if (r != UC_OK)
            return r;
        CoreRow(row);
        uint8_t* out = d.pixels + static_cast<ptrdiff_t>(y) * d.rowStride;
        for (int x = 0; x < m_width; ++x) {
            uint8_t* px = out + static_cast<ptrdiff_t>(x) * d.pixelStride;
            // Only the three colour bytes are written; any further byte of a destination pixel
            // keeps its value.
            px[d.offR] = row[3 * x];
            px[d.offG] = row[3 * x + 1];
            px[d.offB] = row[3 * x + 2];
        }
        m_ring.Rotate();
        ++m_rowCounter;
    }
    return UC_OK;
}

UCResult UCF_DSCNR::EndFilter()
{
    ReleaseRing(m_ring);
    // Both pointers refer to memory this object does not own itself. Clearing them makes the
    // readiness checks on m_luma fail until BeginFilter runs again.
    m_luma = nullptr;
    m_colSum = nullptr;
    return UC_OK;
}

UCFilter* CreateFilter_UCF_DSCNR(UtilFilter* driver)
{
    return new (std::nothrow) UCF_DSCNR(driver);
}
