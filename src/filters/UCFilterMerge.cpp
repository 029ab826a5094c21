// Fills the blend tables once per run; every mode's integer formula is evaluated for all
// 65536 pairs and kept in 0..255.
#include "filters/UCFilterMerge.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

namespace
{

int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// The curve that soft light reaches at full blend: a polynomial up to a quarter of the range, then
// a square root. Both give 0.5 at x = 0.25, so they join without a step.
struct SoftLightTable {
    int v[256];
    SoftLightTable()
    {
        for (int i = 0; i < 256; ++i) {
            const double x = i / 255.0;
            const double w = x <= 0.25 ? ((16 * x - 12) * x + 4) * x : std::sqrt(x);
            v[i] = static_cast<int>(std::lround(255 * w));
        }
        // Rounding alone gives 254, as 255 * sqrt(254 / 255) is about 254.4995.
        v[254] = 255;
    }
};

int Blend(int mode, int s, int m)
{
    switch (mode) {
    case 0:
        return m;
    case 1:
        return s > m ? s - m : m - s;
    case 2:
        // Settled first because the formula divides by m. Otherwise s = 200, m = 100 gives 45 *
        // 255 / 100 = 114, and sums below 255 clamp to 0.
        if (m == 0)
            return s == 255 ? 255 : 0;
        return Clamp((s + m - 255) * 255 / m, 0, 255);
    case 3:
        if (m == 255)
            return 255;
        return Clamp(s * 255 / (255 - m), 0, 255);
    case 4:
        return s * m / 255;
    case 5:
        return s < m ? s : m;
    case 6:
        return s > m ? s : m;
    case 7:
        // Both halves return s around m = 128. The clamp is needed at the top, where s = m = 255
        // gives 256.
        return Clamp(m <= 128 ? s * m / 128 : 2 * s + 2 * m - s * m / 128 - 256, 0, 255);
    case 8:
        // Runs from s * s / 255 at m = 0 through s at m = 127 to the curve at m = 255, where s =
        // 64 becomes 128.
        if (m < 128)
            return Clamp(s * s / 255 + m * (s - s * s / 255) / 127, 0, 255);
        return Clamp(s + (UCFilterMerge::SoftLight(s) - s) * (m - 127) / 128, 0, 255);
    case 9:
        return Clamp(s + m - s * m / 255, 0, 255);
    default: // 10
        if (s <= 127)
            return Clamp(s * m / 128, 0, 255);
        if (m >= 128)
            return Clamp(s + (255 - s) * (m - 128) / 127, 0, 255);
        // Rises from 2 * s - 255 at m = 0 to s at m = 127, so s = 200 spans 145 to 200.
        return Clamp(2 * s - 255 + (255 - s) * m / 127, 0, 255);
    }
}

} // namespace

int UCFilterMerge::SoftLight(int i)
{
    static const SoftLightTable table;
    return table.v[Clamp(i, 0, 255)];
}

UCFilterMerge::UCFilterMerge(int mode, int amount, const uint8_t* colour)
    : m_mode(Clamp(mode, 0, 11)), m_amount(Clamp(amount, 0, 100))
{
    if (colour)
        std::memcpy(m_colour, colour, 3);
    m_table = new (std::nothrow) uint8_t[65536];
    m_alpha = new (std::nothrow) int16_t[256];
    // If either allocation fails both are dropped, and the null table makes the merge methods
    // return without writing.
    if (!m_table || !m_alpha) {
        delete[] m_table;
        delete[] m_alpha;
        m_table = nullptr;
        m_alpha = nullptr;
        return;
    }
    if (m_mode == kSolidColour) {
        std::memset(m_table, 0, 65536);
        // The byte block is reused for 16-bit products: 768 of them fit easily, and the largest,
        // 255 * 255 = 65025, fits its type.
        uint16_t* products = reinterpret_cast<uint16_t*>(m_table);
        for (int k = 0; k < 256; ++k) {
            // A blend byte of 0 takes the most colour and 255 none; amount 50 with k = 55 gives
            // 100.
            const int a = m_amount * (255 - k) / 100;
            m_alpha[k] = static_cast<int16_t>(a > 255 ? 255 : a);
        }
        for (int a = 0; a < 256; ++a)
            for (int c = 0; c < 3; ++c)
                products[a * 3 + c] = static_cast<uint16_t>(a * m_colour[c]);
        return;
    }
    for (int k = 0; k < 256; ++k)
        m_alpha[k] = 0;
    // Weights are in 1024ths, so amount 0 keeps s exactly. At amount 25, s = 200 and a blend
    // result of 100 give (768 * 200 + 256 * 100) / 1024 = 175.
    const int cw = (100 - m_amount) * 1024 / 100;
    const int dw = m_amount * 1024 / 100;
    for (int s = 0; s < 256; ++s)
        for (int m = 0; m < 256; ++m)
            m_table[s * 256 + m] = static_cast<uint8_t>((cw * s + dw * Blend(m_mode, s, m)) / 1024);
}

UCFilterMerge::~UCFilterMerge()
{
    delete[] m_table;
    delete[] m_alpha;
}

void UCFilterMerge::MergeLine(const uint8_t* src, int srcR, int srcG, int srcB, int srcStep,
                              const uint8_t* blend, uint8_t* dst, int dstR, int dstG, int dstB,
                              int dstStep, int pixels) const
{
    if (!m_table)
        return;
    if (m_mode == kSolidColour) {
        const uint16_t* products = reinterpret_cast<const uint16_t*>(m_table);
        for (int x = 0; x < pixels; ++x, src += srcStep, dst += dstStep) {
            const int a = m_alpha[blend[x]];
            const uint16_t* p = products + a * 3;
            const int r = src[srcR], g = src[srcG], b = src[srcB];
            // The weights add up to 256, so a = 0 leaves the sample unchanged; a = 100, r = 200
            // and colour 100 give 41200 / 256 = 160.
            dst[dstR] = static_cast<uint8_t>((r * (256 - a) + p[0]) / 256);
            dst[dstG] = static_cast<uint8_t>((g * (256 - a) + p[1]) / 256);
            dst[dstB] = static_cast<uint8_t>((b * (256 - a) + p[2]) / 256);
        }
        return;
    }
    for (int x = 0; x < pixels; ++x, src += srcStep, dst += dstStep) {
        const int m = blend[x];
        // All three lookups finish before the first store, so a pixel can be merged in place even
        // when the channel orders differ.
        const uint8_t r = m_table[src[srcR] * 256 + m];
        const uint8_t g = m_table[src[srcG] * 256 + m];
        const uint8_t b = m_table[src[srcB] * 256 + m];
        dst[dstR] = r;
        dst[dstG] = g;
        dst[dstB] = b;
    }
}

void UCFilterMerge::MergePixel(uint8_t* samples, const uint8_t* blend) const
{
    if (!m_table)
        return;
    for (int c = 0; c < 3; ++c)
        samples[c] = m_table[samples[c] * 256 + blend[c]];
}

void UCFilterMerge::MergeLineTiled(const uint8_t* tile, uint8_t* dst, const uint8_t*, int tileWidth,
                                   int pixels, int pixelStep, int off0, int off1, int off2) const
{
    if (!m_table || tileWidth < 1)
        return;
    // Equal offsets mean a single grey sample, which three lookups would blend three times over.
    const bool grey = off0 == off1 && off1 == off2;
    for (int x = 0; x < pixels; ++x, dst += pixelStep) {
        // The tile repeats along the row: at width 4, x = 6 reads tile pixel 2.
        const uint8_t* t = tile + static_cast<ptrdiff_t>(x % tileWidth) * pixelStep;
        if (grey) {
            dst[off0] = m_table[dst[off0] * 256 + t[off0]];
            continue;
        }
        dst[off0] = m_table[dst[off0] * 256 + t[off0]];
        dst[off1] = m_table[dst[off1] * 256 + t[off1]];
        dst[off2] = m_table[dst[off2] * 256 + t[off2]];
    }
}
