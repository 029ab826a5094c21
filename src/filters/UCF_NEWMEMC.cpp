// Memory-colour correction: membership tables over hue, saturation and value, and the
// weighted HSV shift of each pixel, in hue units of 1/255 degree.
#include "filters/UCF_NEWMEMC.h"

#include "filters/FilterFactories.h"
#include "filters/UCFilterCommon.h"

#include <cstring>
#include <new>

namespace
{

// Both are multiples of 255: 60 * 255 for a sextant and 360 * 255 for the full turn, so H / 255 is
// a whole degree.
constexpr int64_t kSextant = 15300;
constexpr int64_t kCircle = 91800;

// Builds a trapezoid over 0..100 percent: 255 from lo to hi, with a straight ramp of 20 entries on
// either side. With lo = 40 and hi = 60, entry 30 gets 10 * 255 / 20 = 127 and entry 70 gets 255 -
// 127 = 128.
void RangeTable(uint8_t* table, int lo, int hi)
{
    for (int i = 0; i <= 100; ++i) {
        int v;
        if (i < lo - 20)
            v = 0;
        else if (i < lo)
            v = (i - (lo - 20)) * 255 / 20;
        else if (i <= hi)
            v = 255;
        else if (i <= hi + 20)
            v = 255 - (i - hi) * 255 / 20;
        else
            v = 0;
        table[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

} // namespace

UCF_NEWMEMC::UCF_NEWMEMC(UtilFilter* driver) : UCFilter(driver) {}

UCF_NEWMEMC::UCF_NEWMEMC() = default;

UCResult UCF_NEWMEMC::GetInfo(const UCImageDesc*, int paramSize, const void* params,
                              UCFilterInfo* info)
{
    if (!info)
        return UC_ERR_BADARG;
    UCStartInfo(info, "New Memory color FILTER", 1, 1, UCPF_MASK_COLOR8);
    // The words are read at int 4: a shorter block would be read past its end.
    Block block;
    if (!UCReadParams(paramSize, params, &block, UCParamFit::AtLeast))
        return UC_ERR_BADARG;
    return UC_OK;
}

UCResult UCF_NEWMEMC::Setup(const UCMemColorParams& p)
{
    // Cleared first, so that a rejected set cannot run on with the tables of an earlier one:
    // ProcessRows then refuses and ApplyRow leaves its row as it is.
    m_ready = false;
    if (p.hueShift == 0 && p.saturationChange == 0 && p.valueChange == 0)
        return UC_ERR_BADARG;
    // Far beyond any useful change, and inside what the 64-bit products carry.
    m_hueShift = Clamp(p.hueShift, -36000, 36000);
    m_satChange = Clamp(p.saturationChange, -100000, 100000);
    m_valChange = Clamp(p.valueChange, -100000, 100000);
    const int start = p.hueStart, end = p.hueEnd;
    for (int i = 0; i <= 360; ++i) {
        bool inside;
        // A start above the end means a range through 0 degrees: 340 to 20 takes in both 350 and
        // 10. Equal ends select a single degree.
        if (start < end)
            inside = start <= i && i <= end;
        else if (start > end)
            inside = i <= end || i >= start;
        else
            inside = i == start;
        if (inside) {
            m_hue[i] = 255;
            continue;
        }
        // % keeps the sign of a negative operand, so 360 is added and the remainder taken again.
        // With start 10 and i = 350, -340 becomes 20 degrees, and the ramp below gives 255 * 30 /
        // 50 = 153.
        const int before = (((start - i) % 360) + 360) % 360; // degrees up to the start
        const int after = (((i - end) % 360) + 360) % 360;    // degrees past the end
        int v = 0;
        if (before > 0 && before <= 50)
            v = 255 * (50 - before) / 50;
        // Where the gap outside the range is under 100 degrees, both ramps reach the same hue and
        // the stronger one counts.
        if (after > 0 && after <= 50) {
            const int fall = 255 * (50 - after) / 50;
            v = fall > v ? fall : v;
        }
        m_hue[i] = static_cast<uint8_t>(v);
    }
    RangeTable(m_sat, p.satMin, p.satMax);
    RangeTable(m_val, p.valMin, p.valMax);
    m_ready = true;
    return UC_OK;
}

UCResult UCF_NEWMEMC::BeginFilter()
{
    Block block;
    if (!UCReadParams(m_driver->GetParamSize(), m_params, &block, UCParamFit::AtLeast))
        return UC_ERR_NOPARAMS;
    return Setup(block.memColor);
}

UCResult UCF_NEWMEMC::EndFilter()
{
    return UC_OK;
}

// Goes to integer HSV, shifts hue and raises saturation there, returns to RGB, and applies the
// value change and any saturation cut on the channels. Inputs must lie in 0..255, because V and S
// become table indexes.
void UCF_NEWMEMC::Transform(int& R, int& G, int& B) const
{
    const int V = R > G ? (R > B ? R : B) : (G > B ? G : B);
    const int m = R < G ? (R < B ? R : B) : (G < B ? G : B);
    int64_t S = 0, H = 0;
    // Grey skips the divisions by V - m, which would be by zero, and keeps S = 0 and H = 0; it is
    // still weighted, through the table entries for those zeros.
    if (V != m) {
        S = static_cast<int64_t>(V - m) * 255 / V;
        if (B == V)
            H = static_cast<int64_t>(R - G) * kSextant / (V - m) + 4 * kSextant;
        else if (G == V)
            H = static_cast<int64_t>(B - R) * kSextant / (V - m) + 2 * kSextant;
        else
            H = static_cast<int64_t>(G - B) * kSextant / (V - m);
        if (H < 0)
            H += kCircle;
    }
    // The three memberships multiply, so a zero in one of them leaves the pixel untouched; full
    // membership gives 255 * 255 * 255 = 16581375.
    const int64_t w =
        static_cast<int64_t>(m_val[V * 100 / 255]) * m_sat[S * 100 / 255] * m_hue[H / 255];
    if (w == 0)
        return;
    // At full weight w / 255 is 65025, so a shift of 10 adds 10 * 65025 / 255 = 2550 units, which
    // is 10 degrees.
    H += m_hueShift * (w / 255) / 255;
    int64_t v = m_valChange * w / 16581375;
    const int64_t s = m_satChange * w / 16581375;
    // A raise is made on S: at full weight a change of 20 adds 51, which is 20 percent of 255. A
    // cut that reaches a whole percent waits until the channels are back in RGB.
    if (s >= 0)
        S += m_satChange * w / 6502500;
    S = S < 0 ? 0 : S > 255 ? 255 : S;
    H %= kCircle;
    if (H < 0)
        H += kCircle;
    int64_t r, g, b;
    if (S == 0) {
        r = g = b = V;
    } else {
        const int64_t sector = H / kSextant;
        const int64_t f = H % kSextant;
        // p is the lowest channel, q falls and t rises across the sextant; 3901500 is 255 * 15300,
        // the full scale of S times f.
        const int64_t p = (255 - S) * V / 255;
        const int64_t q = (3901500 - f * S) * V / 3901500;
        const int64_t t = (3901500 - (kSextant - f) * S) * V / 3901500;
        switch (sector) {
        case 0:
            r = V, g = t, b = p;
            break;
        case 1:
            r = q, g = V, b = p;
            break;
        case 2:
            r = p, g = V, b = t;
            break;
        case 3:
            r = p, g = q, b = V;
            break;
        case 4:
            r = t, g = p, b = V;
            break;
        default:
            r = V, g = p, b = q;
            break;
        }
    }
    const int64_t M = r > g ? (r > b ? r : b) : (g > b ? g : b);
    const int64_t N = r < g ? (r < b ? r : b) : (g < b ? g : b);
    // The value change closes the gap to the highest or lowest channel, so a grey pixel keeps its
    // level. With 200, 100, 50 and v = 50 the result is 200, 150, 125; the limit of 100 stops a
    // channel from passing its goal.
    v = v < -100 ? -100 : v > 100 ? 100 : v;
    int64_t* xs[3] = {&r, &g, &b};
    for (int64_t* x : xs) {
        if (v >= 0)
            *x += (M - *x) * v / 100;
        else
            *x += (*x - N) * v / 100;
    }
    // Pulls the channels towards the midpoint of M and N, both taken before the value step. s has
    // no limit of its own here, so the final clamps must keep the results in 0..255.
    if (s < 0) {
        const int64_t h = (N + M) / 2;
        for (int64_t* x : xs)
            *x += (*x - h) * s / 100;
    }
    R = static_cast<int>(r < 0 ? 0 : r > 255 ? 255 : r);
    G = static_cast<int>(g < 0 ? 0 : g > 255 ? 255 : g);
    B = static_cast<int>(b < 0 ? 0 : b > 255 ? 255 : b);
}

void UCF_NEWMEMC::ApplyRow(uint8_t* rgb, int pixels)
{
    if (!m_ready)
        return;
    for (int i = 0; i < pixels; ++i, rgb += 3) {
        int r = rgb[0], g = rgb[1], b = rgb[2];
        Transform(r, g, b);
        rgb[0] = static_cast<uint8_t>(r);
        rgb[1] = static_cast<uint8_t>(g);
        rgb[2] = static_cast<uint8_t>(b);
    }
}

UCResult UCF_NEWMEMC::ProcessRows(UCFilterJob* job)
{
    if (!job || !m_ready)
        return UC_ERR_NOSTATE;
    const UCPixelLayout& s = job->src;
    const UCPixelLayout& d = job->dst;
    // Different formats cannot be converted pixel by pixel here: say so, not success.
    if (!job->sameFormat || s.bytesPerSample != 1 || s.channels < 3)
        return UC_ERR_FORMATMISMATCH;
    const int lines = job->hasDest ? (d.lines < s.lines ? d.lines : s.lines) : s.lines;
    for (int y = 0; y < lines; ++y) {
        const uint8_t* sp = s.pixels + static_cast<ptrdiff_t>(y) * s.rowStride;
        uint8_t* dp = d.pixels + static_cast<ptrdiff_t>(y) * d.rowStride;
        for (int x = 0; x < s.width; ++x) {
            const uint8_t* a = sp + static_cast<ptrdiff_t>(x) * s.pixelStride;
            uint8_t* o = dp + static_cast<ptrdiff_t>(x) * d.pixelStride;
            // The layout offsets let RGB and BGR orders share this loop. A fourth channel is not
            // written.
            int r = a[s.offR], g = a[s.offG], b = a[s.offB];
            Transform(r, g, b);
            o[d.offR] = static_cast<uint8_t>(r);
            o[d.offG] = static_cast<uint8_t>(g);
            o[d.offB] = static_cast<uint8_t>(b);
        }
        if (CountRow() != UC_OK)
            return UC_ERR_PROGRESSCANCEL;
    }
    return UC_OK;
}

UCFilter* CreateFilter_UCF_NEWMEMC(UtilFilter* driver)
{
    return new (std::nothrow) UCF_NEWMEMC(driver);
}
