// Free rotation: every destination pixel maps back to a source position in 1/1024 pixel;
// bilinear weights use 9-bit fractions, the interior may use the shared cubic table. The
// border rules (white neighbours left of column 0 and above row 0) are part of the output.
#include "filters/UCF_AFFINE.h"

#include "filters/FilterFactories.h"
#include "filters/UCCubicTable.h"
#include "filters/UCFilterCommon.h"
#include "filters/UCOutputRows.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{

// Rotates an image about its centre by working backwards from each destination pixel to a source
// position. FilterBand checks the images and parameters, sets the members m_u, m_v, m_cx and m_cy,
// and then has UCWriteOutputRows call TurnRow for the rows; TurnRow only reads those members, so
// they must be set first. The destination keeps the size it was given: positions outside the
// source become white, and parts that do not fit are cut off. UCGetTurnedSize separately computes
// the size that holds the whole turned picture.
constexpr double kDegToRad = 0.017453292519943295;

} // namespace

UCF_AFFINE::UCF_AFFINE(UtilFilter* driver) : UCFilter(driver) {}

UCF_AFFINE::UCF_AFFINE() = default;

UCF_AFFINE::~UCF_AFFINE() = default;

// The answer does not depend on the image or the parameters, so both may be null.
UCResult UCF_AFFINE::GetInfo(const UCImageDesc*, int, const void*, UCFilterInfo* info)
{
    if (!info)
        return UC_ERR_BADARG;
    UCStartInfo(info, "Affine FILTER", 3, 3, UCPF_MASK_ALL, -1);
    return UC_OK;
}

// T is the sample type and must match the layouts' bytes per sample. Method 1 takes the pixel
// holding the position, method 2 is cubic where its neighbours exist, and everything else is
// bilinear.
template <class T>
void UCF_AFFINE::TurnRow(const UCPixelLayout& s, const UCPixelLayout& d, int y, uint8_t* out,
                         int method) const
{
    constexpr int64_t kWhite = sizeof(T) == 1 ? 255 : 65535;
    int first = 0, count = 0;
    UCColourSamples(d, &first, &count);
    // Rgb16 and the grey formats have no alpha: every sample is written.
    const int bps = s.bytesPerSample;
    const int64_t w = d.width, h = d.lines;
    const UCCubicRow* table = UCGetCubicTable();
    auto pixel = [&](int col, int row) {
        return s.pixels + static_cast<ptrdiff_t>(row) * s.rowStride +
               static_cast<ptrdiff_t>(col) * s.pixelStride;
    };
    for (int x = 0; x < d.width; ++x) {
        // Doubled distances from the centre times 1/512 factors give 1/1024 pixel without halving
        // odd sizes. At angle 0 and both widths 100, x = 10 gives 512 * (20 - 100) + 51200 =
        // 10240, which is column 10.
        const int64_t X = m_u * (2 * x - w) - m_v * (2 * static_cast<int64_t>(y) - h) + m_cx;
        const int64_t Y = m_v * (2 * x - w) + m_u * (2 * static_cast<int64_t>(y) - h) + m_cy;
        uint8_t* q = out + static_cast<ptrdiff_t>(x) * d.pixelStride;
        // Division truncates towards zero, so without this test -1 to -1023 would count as column
        // 0.
        const int64_t col = X >= 0 ? X / 1024 : -1;
        const int64_t row = Y >= 0 ? Y / 1024 : -1;
        if (col < 0 || row < 0 || col >= s.width || row >= s.lines) {
            for (int c = first; c < first + count; ++c)
                UCStoreSample<T>(q + c * bps, kWhite);
            continue;
        }
        const int ci = static_cast<int>(col), ri = static_cast<int>(row);
        if (method == 1) {
            const uint8_t* p = pixel(ci, ri);
            for (int c = first; c < first + count; ++c)
                UCStoreSample<T>(q + c * bps, UCLoadSample<T>(p + c * bps));
            continue;
        }
        const int64_t fx = (X / 2) % 512, fy = (Y / 2) % 512;
        // The cubic reads from one pixel before to two after in both directions; nearer the edge
        // the bilinear code below takes over.
        if (method == 2 && ci >= 2 && ci < s.width - 2 && ri >= 2 && ri < s.lines - 2) {
            // The 1/512 fraction becomes one of the phases 0 to 63.
            const int16_t* cx = table[fx / 8];
            const int16_t* cy = table[fy / 8];
            for (int c = first; c < first + count; ++c) {
                int64_t sum = 0;
                for (int k = 0; k < 4; ++k) {
                    int64_t vs = 0;
                    for (int j = 0; j < 4; ++j)
                        vs += cy[j] * UCLoadSample<T>(pixel(ci - 1 + k, ri - 1 + j) + c * bps);
                    sum += cx[k] * vs;
                }
                // Both weight sets sum to 1024, hence the division by 1024 * 1024 with half added.
                // Negative weights can push the result out of range, so it is clamped. 16-bit
                // samples need the 64-bit sum.
                int64_t v = (sum + (1 << 19)) / (1 << 20);
                v = v < 0 ? 0 : v > kWhite ? kWhite : v;
                UCStoreSample<T>(q + c * bps, v);
            }
            continue;
        }
        const bool hasRight = ci + 1 < s.width;
        const bool hasBelow = ri + 1 < s.lines;
        const bool leftWhite = ci == 0;
        // Column 0 is left out, so at the top left corner the right-hand neighbour still comes
        // from the picture.
        const bool topWhite = !leftWhite && ri == 0;
        for (int c = first; c < first + count; ++c) {
            const int o = c * bps;
            const int64_t tl =
                (leftWhite || topWhite) ? kWhite : UCLoadSample<T>(pixel(ci, ri) + o);
            const int64_t tr =
                (topWhite || !hasRight) ? kWhite : UCLoadSample<T>(pixel(ci + 1, ri) + o);
            const int64_t bl =
                (leftWhite || !hasBelow) ? kWhite : UCLoadSample<T>(pixel(ci, ri + 1) + o);
            const int64_t br =
                (!hasRight || !hasBelow) ? kWhite : UCLoadSample<T>(pixel(ci + 1, ri + 1) + o);
            // The upper and lower pairs are truncated separately, and joining them would change
            // the output: four samples of 255 with fy = 1 give 254 + 0 = 254, not 255.
            const int64_t v = ((512 - fx) * (512 - fy) * tl + fx * (512 - fy) * tr) / (1 << 18) +
                              ((512 - fx) * fy * bl + fx * fy * br) / (1 << 18);
            UCStoreSample<T>(q + o, v);
        }
    }
}

UCResult UCF_AFFINE::FilterBand()
{
    m_src = m_driver->GetWorkingSrc();
    m_dst = m_driver->GetWorkingDst();
    if (!m_src || !m_dst)
        return UC_ERR_NOSTATE;
    UCAffineParams p;
    if (const UCResult taken = TakeParams(&p); taken != UC_OK)
        return taken;
    // With band output the destination may have no pixels of its own.
    if (!m_driver->InBandOutput() && !m_dst->pixels)
        return UC_ERR_NODEST;
    // An angle that is not finite would make the casts to int32_t below undefined.
    if (p.interpolation < 0 || p.interpolation > 2 || !std::isfinite(p.angle))
        return UC_ERR_BADARG;
    UCPixelLayout s, d;
    UCResult r = UCGetPixelLayout(m_src, &s);
    if (r != UC_OK)
        return r;
    r = UCGetPixelLayout(m_dst, &d);
    if (r != UC_OK)
        return r;
    // Samples are copied one for one: another destination format would be read past its end.
    if (s.format != d.format)
        return UC_ERR_FORMATMISMATCH;
    if (!s.pixels)
        return UC_ERR_NOPIXELS;
    const double rad = p.angle * kDegToRad;
    // Truncated, not rounded: 30 degrees gives 443 from 443.4.
    m_u = static_cast<int32_t>(std::cos(rad) * 512);
    m_v = static_cast<int32_t>(std::sin(rad) * 512);
    m_cx = 512 * static_cast<int64_t>(s.width);
    m_cy = 512 * static_cast<int64_t>(s.lines);
    // A half turn maps x = 0 exactly onto the source width, one column too far. With width 100,
    // 102400 less 1 gives column 99, and x = 99 gives 1023, column 0. Rows behave alike.
    if (p.angle == 180.0 || p.angle == -180.0) {
        m_cx -= 1;
        m_cy -= 1;
    }
    const int method = p.interpolation;
    const bool eight = s.bytesPerSample == 1;
    return UCWriteOutputRows(m_driver, d, [&](int y, uint8_t* out) {
        if (eight)
            TurnRow<uint8_t>(s, d, y, out, method);
        else
            TurnRow<uint16_t>(s, d, y, out, method);
    });
}

// Turns the four corners about the centre and measures their extent, rounded to the nearest pixel:
// 100 by 50 at 90 degrees gives 50 by 100. The direction of the turn does not affect the result.
// Either output pointer may be null.
void UCGetTurnedSize(double angle, int width, int height, int16_t* outWidth, int16_t* outHeight)
{
    const double rad = angle * kDegToRad;
    const double c = std::cos(rad), s = std::sin(rad);
    const double hw = width / 2.0, hh = height / 2.0;
    const double xs[4] = {-hw, hw, hw, -hw};
    const double ys[4] = {-hh, -hh, hh, hh};
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        const double x = xs[i] * c - ys[i] * s;
        const double y = xs[i] * s + ys[i] * c;
        if (i == 0 || x < minX)
            minX = x;
        if (i == 0 || x > maxX)
            maxX = x;
        if (i == 0 || y < minY)
            minY = y;
        if (i == 0 || y > maxY)
            maxY = y;
    }
    if (outWidth)
        *outWidth = static_cast<int16_t>(static_cast<int>(maxX - minX + 0.5));
    if (outHeight)
        *outHeight = static_cast<int16_t>(static_cast<int>(maxY - minY + 0.5));
}

UCFilter* CreateFilter_UCF_AFFINE(UtilFilter* driver)
{
    return new (std::nothrow) UCF_AFFINE(driver);
}
