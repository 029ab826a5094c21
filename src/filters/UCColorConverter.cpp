// Builds the product tables from the conversion matrix in 1/16384, so that a pixel costs nine
// table reads, three additions of the rounding term and a clamp look-up.
#include "filters/UCColorConverter.h"

#include <cmath>
#include <new>

namespace
{

// Rows are outputs, columns inputs.
constexpr double kToYcc[3][3] = {
    {0.299, 0.587, 0.114}, {-0.168736, -0.331264, 0.5}, {0.5, -0.418688, -0.081312}};
constexpr double kToRgb[3][3] = {{1.0, 0.0, 1.402}, {1.0, -0.344136, -0.714136}, {1.0, 1.772, 0.0}};

} // namespace

UCColorConverter::UCColorConverter(int kind)
{
    // The tables stay null, which is what Usable and ConvertRow test.
    if (kind != RgbToYcc && kind != YccToRgb)
        return;
    m_products = new (std::nothrow) int32_t[3 * 768];
    m_clamp = new (std::nothrow) uint8_t[1024];
    if (!m_products || !m_clamp) {
        // Both tables or neither: the later tests look at m_products alone.
        delete[] m_products;
        delete[] m_clamp;
        m_products = nullptr;
        m_clamp = nullptr;
        return;
    }
    const double(*m)[3] = kind == RgbToYcc ? kToYcc : kToRgb;
    // Green (input 1) of 200 adds 0.587 * 200 * 16384, rounded to 1923482, to the luminance; it
    // stands at 768 + 600 + 0 = 1368.
    for (int in = 0; in < 3; ++in)
        for (int v = 0; v < 256; ++v)
            for (int out = 0; out < 3; ++out)
                m_products[in * 768 + v * 3 + out] =
                    static_cast<int32_t>(std::lround(m[out][in] * v * 16384));
    if (kind == RgbToYcc) {
        // Luminance keeps offset 0; chrominance is shifted to centre on 128.
        m_offset[1] = m_offset[2] = 128 * 16384;
    } else {
        // The chrominance samples are stored around 128.
        for (int out = 0; out < 3; ++out)
            m_offset[out] =
                -static_cast<int32_t>(std::lround((m[out][1] + m[out][2]) * 128 * 16384));
    }
    // Index 0 stands for -384 and index 1023 for 639.
    for (int i = 0; i < 1024; ++i) {
        const int v = i - 384;
        m_clamp[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

UCColorConverter::~UCColorConverter()
{
    delete[] m_products;
    delete[] m_clamp;
}

int UCColorConverter::ConvertRow(const uint8_t* in, uint8_t* out, int pixels, int step) const
{
    if (!m_products || !in || !out)
        return 1;
    for (int x = 0; x < pixels; ++x, in += step, out += step) {
        // All three samples are looked up before out is written, which is what lets in equal out.
        // With a step above 3 the further bytes of out stay untouched.
        const int32_t* a = m_products + in[0] * 3;
        const int32_t* b = m_products + 768 + in[1] * 3;
        const int32_t* c = m_products + 1536 + in[2] * 3;
        int v[3];
        for (int o = 0; o < 3; ++o) {
            // 8192 is one half. Division truncates towards zero, which matters only for negative
            // sums, and those clamp to 0 anyway.
            int sum = (a[o] + b[o] + c[o] + m_offset[o] + 8192) / 16384;
            // Keeps the index inside the 1024 clamp entries.
            sum = sum < -384 ? -384 : sum > 639 ? 639 : sum;
            v[o] = m_clamp[sum + 384];
        }
        out[0] = static_cast<uint8_t>(v[0]);
        out[1] = static_cast<uint8_t>(v[1]);
        out[2] = static_cast<uint8_t>(v[2]);
    }
    return 0;
}
