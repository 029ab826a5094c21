// Correction curves of the automatic photo correction: integer helpers (hue, saturation,
// square root, logarithm, gamma, spline) and the computation of values and curve sets.
#include "filters/UCF_CLV.h"
#include "filters/UCF_CLVTables.h"

#include <algorithm>
#include <cstring>

namespace
{

// Knot values are multiplied by this before the solve, so integer slopes and coefficients keep six
// decimal places. SplineValue divides it out again at the end.
constexpr int64_t kSplineScale = 1000000;

// Takes 64 bits so that a spline overshoot or a steep level is limited before it is narrowed.
int Clamp255(int64_t v)
{
    return v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v);
}

int ClampTo(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

void Identity(uint8_t* curve)
{
    for (int i = 0; i < 256; ++i)
        curve[i] = static_cast<uint8_t>(i);
}

// Amounts beyond a full level range do nothing useful but could push the spline arithmetic
// out of range; values from a block or print-matching data are held inside it.
constexpr int kAmountLimit = 255;

int ClampAmount(int v)
{
    return ClampTo(v, -kAmountLimit, kAmountLimit);
}

// The levels gain of a black-to-white span, held to what the 8-bit levels can use.
int Gain(const int32_t* t, int span)
{
    // Gains are fixed point with 255 as unity: an output range of 0 to 255 over a span of 200
    // gives 65025 / 200 = 325. The span must not be zero, which callers check first. A negative
    // span gives a negative gain.
    const int64_t g = (static_cast<int64_t>(t[1]) - t[0]) * 255 / span;
    return static_cast<int>(g < -65025 ? -65025 : g > 65025 ? 65025 : g);
}

// The warm set (4) and the highlight set (5), each when its plan step is on, from the master
// set (0) as it stands.
void WarmAndHighlightSets(const int32_t* p, const int32_t* t, UCCorrectionCurves* c)
{
    uint8_t(*set0)[256] = c->sets[0];
    if (p[13] != 0) {
        // Shift at the midpoint for each curve, with the master first: the master stays, the first
        // colour channel goes from 128 to 144, and the other two go to 120.
        static const int kWarm[4] = {0, 16, -8, -8};
        for (int j = 0; j < 4; ++j) {
            const int kx[3] = {0, 128, 255};
            const int ky[3] = {0, 128 + kWarm[j], 255};
            UCF_CLV::SplineMap(kx, ky, 3, set0[j], c->sets[4][j]);
        }
    }
    if (p[14] != 0) {
        // The highlight set is indexed by the already curved value, so it is the bare bend.
        uint8_t identity[256];
        Identity(identity);
        for (int j = 0; j < 4; ++j) {
            const int kx[3] = {0, 192, 255};
            const int ky[3] = {0, 192 + ClampAmount(t[23 + j]), 255};
            UCF_CLV::SplineMap(kx, ky, 3, identity, c->sets[5][j]);
        }
    }
}

} // namespace

// ---- helpers ----------------------------------------------------------------------------------

int UCF_CLV::GetHue(int r, int g, int b)
{
    // Grey has no hue, and returning here also keeps d below from being zero.
    if (r == g && g == b)
        return -1;
    int mx = r, mn = r;
    if (g > mx)
        mx = g;
    if (b > mx)
        mx = b;
    if (g < mn)
        mn = g;
    if (b < mn)
        mn = b;
    const int d = mx - mn;
    int l;
    // Each 60 degree sector spans 256 units, so the full circle is 1536, and the offsets 512 and
    // 1024 place the green and blue sectors.
    if (r == mx)
        l = 256 * (g - b) / d;
    else if (g == mx)
        l = 256 * (b - r) / d + 512;
    else
        l = 256 * (r - g) / d + 1024;
    // Only the red sector can go negative. Adding 92160, which is 1536 * 60, wraps it: for 200,
    // 100, 150 l is -128 and the hue is 330 degrees.
    if (l < 0)
        return (l * 60 + 92160) >> 8;
    if (l > 1536)
        l -= 1536;
    return (l * 60) >> 8;
}

int UCF_CLV::GetSaturation(int r, int g, int b)
{
    int mx = r, mn = r;
    if (g > mx)
        mx = g;
    if (b > mx)
        mx = b;
    if (g < mn)
        mn = g;
    if (b < mn)
        mn = b;
    // Besides giving grey its zero, this keeps white from dividing by 510 - 510 below.
    if (mx == mn)
        return 0;
    // Saturation as in HLS, scaled so that 256 is full; pure red gives 256, which does not fit a
    // byte. The divisor is the largest spread possible at this lightness: 200, 100, 100 gives
    // 25600 / 210 = 121.
    if (mx + mn < 256)
        return ((mx - mn) << 8) / (mx + mn);
    return ((mx - mn) << 8) / (510 - mx - mn);
}

uint32_t UCF_CLV::ISqrt(uint32_t n)
{
    if (n == 0)
        return 0;
    // Start from a power of two at least the root, then Newton steps down to the floor.
    int bits = 0;
    for (uint32_t v = n; v; v >>= 1)
        ++bits;
    // For n = 60 there are 6 bits, so the search starts at 8, steps to 7 and stops there.
    uint64_t x = uint64_t{1} << ((bits + 1) / 2);
    for (;;) {
        const uint64_t y = (x + n / x) / 2;
        // Starting at or above the root, the steps fall until they reach the floor, so the first
        // one that does not fall ends the search.
        if (y >= x)
            return static_cast<uint32_t>(x);
        x = y;
    }
}

int UCF_CLV::IntLog(int n)
{
    // Zero must not reach the loop below: it is divisible by everything, so the division would
    // never end.
    if (n <= 1)
        return 0;
    int sum = 0;
    // The logarithm of a product is the sum of the logarithms of its factors. The first nine
    // primes may divide n repeatedly; what remains is looked up once as a single prime.
    for (int i = 0; i < 9; ++i) {
        const int p = kClvPrimes[i];
        while (n % p == 0) {
            n /= p;
            sum += kClvPrimeLogs[i];
        }
    }
    if (n == 1)
        return sum;
    for (int i = 9; i < kClvPrimeCount; ++i)
        if (kClvPrimes[i] == n)
            return sum + kClvPrimeLogs[i];
    return sum; // a rest that is no prime up to 509 adds nothing
}

void UCF_CLV::MakeGammaTable(int exponent, uint8_t* table)
{
    // A non-positive exponent would let the search below run past the last odd step.
    const int64_t a = exponent < 1 ? 1 : exponent;
    // The power function is solved in the logarithm domain, so no floating point is needed. The
    // target for input i is a times its logarithm, and b puts the candidate outputs on the same
    // scale.
    const int64_t b = a * 27706 - 63855256;
    int64_t c = 1;
    int64_t d = b;
    table[0] = 0;
    table[255] = 255;
    for (int i = 1; i < 255; ++i) {
        const int64_t target = a * IntLog(i);
        // c is odd, 2k + 1, and stands for the half step between outputs k and k + 1, so c / 2 is
        // the table entry. c is not reset between inputs, which makes the whole table one forward
        // walk. The limit of 511 caps the entry at 255.
        while (d <= target && c < 511) {
            c += 2;
            d = static_cast<int64_t>(IntLog(static_cast<int>(c))) * 2048 + b;
        }
        table[i] = static_cast<uint8_t>(c / 2);
    }
}

void UCF_CLV::SplineSetup(const int64_t* x, int64_t* y, int64_t* m, int n)
{
    // The integer solve is the reference: its truncations shape every curve of the system.
    int64_t h[8], s[8], diag[8];
    // The caller's y array is changed here, and SplineValue expects it scaled. The work arrays
    // hold eight entries, so n must not exceed 8.
    for (int i = 0; i < n; ++i)
        y[i] *= kSplineScale;
    for (int i = 0; i + 1 < n; ++i) {
        // s is stored one place later than h: s[i + 1] is the slope of segment i. Two knots at the
        // same x get slope 0 instead of a division by zero.
        h[i] = x[i + 1] - x[i];
        s[i + 1] = h[i] != 0 ? (y[i + 1] - y[i]) / h[i] : 0;
    }
    // The end coefficients stay zero, which is the natural end condition. With fewer than three
    // knots they are all zero and the result is a straight line.
    for (int i = 0; i < n; ++i)
        m[i] = 0;
    if (n < 3)
        return;
    m[1] = s[2] - s[1];
    diag[1] = 2 * (x[2] - x[0]);
    for (int i = 2; i <= n - 2; ++i) {
        // This division is done in integers before the multiplication, so for rising knots it
        // gives 0. With the contrast knots 0, 64, 192, 255 it is 128 / 384 = 0, and the
        // neighbour's influence enters only in the back substitution below. Multiplying first
        // would change every curve with four knots.
        const int64_t q = diag[i - 1] != 0 ? h[i - 1] / diag[i - 1] : 0;
        m[i] = s[i + 1] - s[i] - m[i - 1] * q;
        diag[i] = 2 * (x[i + 1] - x[i - 1]) - h[i - 1] * q;
    }
    // Runs from the last inner knot down, because each coefficient needs the final value of the
    // one after it.
    for (int i = n - 2; i >= 1; --i)
        m[i] = diag[i] != 0 ? (m[i] - h[i] * m[i + 1]) / diag[i] : 0;
}

int64_t UCF_CLV::SplineValue(const int64_t* x, const int64_t* y, const int64_t* m, int n, int64_t v)
{
    int i = 0;
    // Values at or below the first knot use the first segment, and values beyond the last knot
    // continue the last one, so the result can leave 0 to 255 and SplineMap clamps it.
    if (v > x[0]) {
        int lo = 0, hi = n - 1; // the last knot with x < v, by bisection
        while (hi - lo > 1) {
            const int mid = (lo + hi) / 2;
            if (x[mid] < v)
                lo = mid;
            else
                hi = mid;
        }
        i = lo;
    }
    if (i > n - 2)
        i = n - 2;
    const int64_t t = v - x[i];
    const int64_t h = x[i + 1] - x[i];
    if (h == 0)
        return y[i] / kSplineScale;
    // The cubic of the segment in Horner form, with t counted from the left knot. The order of
    // multiplications and divisions decides the truncation, so rearranging it can move results by
    // a level.
    const int64_t r = (((((m[i + 1] - m[i]) * t / h + 3 * m[i]) * t + (y[i + 1] - y[i]) / h -
                         (m[i + 1] + 2 * m[i]) * h) *
                            t +
                        y[i]) /
                       kSplineScale);
    return r;
}

void UCF_CLV::SplineMap(const int* kx, const int* ky, int n, const uint8_t* src, uint8_t* dst)
{
    int64_t x[8], y[8], m[8];
    for (int i = 0; i < n; ++i) {
        x[i] = kx[i];
        y[i] = ky[i];
    }
    // The spline is applied to the output of src, not to the index, so successive calls with the
    // same table chain their bends on top of each other.
    SplineSetup(x, y, m, n);
    uint8_t out[256];
    for (int i = 0; i < 256; ++i)
        out[i] = static_cast<uint8_t>(Clamp255(SplineValue(x, y, m, n, src[i])));
    std::memcpy(dst, out, 256);
}

// ---- values and block --------------------------------------------------------------------------

void UCF_CLV::ValuesToCurves(const UCCorrectionValues* values, UCCorrectionCurves* c)
{
    const int32_t* v = values->w;
    c->black = ClampTo(v[0], -255, 255);
    // The value is how much is cut from the top, while the curves hold the white point itself: a
    // cut of 10 becomes white 245.
    c->white = 255 - ClampTo(v[1], -255, 255);
    c->contrast = ClampAmount(v[2]);
    c->brightness = ClampAmount(v[3]);
    // Words 4 and 8 are the master entries of balance and tone. The curves have only three colour
    // channels there, so these two are not read.
    for (int i = 0; i < 3; ++i) {
        c->balance[i] = ClampAmount(v[5 + i]);
        c->tone[i] = ClampAmount(v[9 + i]);
    }
    for (int i = 0; i < 4; ++i) {
        c->saturation[i] = ClampAmount(v[12 + i]);
        c->green[i] = ClampAmount(v[18 + i]);
        c->sky[i] = ClampAmount(v[22 + i]);
        c->skin[i] = ClampAmount(v[26 + i]);
    }
    // The amount is held to the range of a signed byte and the threshold to that of an unsigned
    // one.
    c->sharpAmount = ClampTo(v[16], -128, 127);
    c->sharpThreshold = ClampTo(v[17], 0, 255);
}

void UCF_CLV::CurvesToValues(const UCCorrectionCurves* c, UCCorrectionValues* values)
{
    int32_t* v = values->w;
    v[0] = c->black;
    v[1] = 255 - c->white;
    v[2] = c->contrast;
    v[3] = c->brightness;
    // The master balance word carries the brightness, so a block written from these values shows
    // it in balance[0].
    v[4] = c->brightness;
    v[8] = c->toneMaster;
    for (int i = 0; i < 3; ++i) {
        v[5 + i] = c->balance[i];
        v[9 + i] = c->tone[i];
    }
    for (int i = 0; i < 4; ++i) {
        v[12 + i] = c->saturation[i];
        v[18 + i] = c->green[i];
        v[22 + i] = c->sky[i];
        v[26 + i] = c->skin[i];
    }
    v[16] = c->sharpAmount;
    v[17] = c->sharpThreshold;
}

void UCF_CLV::BlockToValues(const UCCorrectionBlock* b, UCCorrectionValues* values)
{
    // Copies without limits; ValuesToCurves does the clamping. The word order here must match
    // ValuesToBlock and the two curve conversions.
    int32_t* v = values->w;
    v[0] = b->blackLevel;
    v[1] = b->whiteCut;
    v[2] = b->contrast;
    v[3] = b->brightness;
    for (int i = 0; i < 4; ++i) {
        v[4 + i] = b->balance[i];
        v[8 + i] = b->tone[i];
        v[12 + i] = b->saturation[i];
        v[18 + i] = b->green[i];
        v[22 + i] = b->sky[i];
        v[26 + i] = b->skin[i];
    }
    v[16] = b->sharpAmount;
    v[17] = b->sharpThreshold;
}

void UCF_CLV::ValuesToBlock(const UCCorrectionValues* values, UCCorrectionBlock* b)
{
    const int32_t* v = values->w;
    b->blackLevel = v[0];
    b->whiteCut = v[1];
    b->contrast = v[2];
    b->brightness = v[3];
    for (int i = 0; i < 4; ++i) {
        b->balance[i] = v[4 + i];
        b->tone[i] = v[8 + i];
        b->saturation[i] = v[12 + i];
        b->green[i] = v[18 + i];
        b->sky[i] = v[22 + i];
        b->skin[i] = v[26 + i];
    }
    b->sharpAmount = v[16];
    b->sharpThreshold = v[17];
}

void UCF_CLV::WriteResult(UCCorrectionBlock* block, const UCCorrectionCurves* curves,
                          const UCCorrectionPlan* plan, bool writeBack)
{
    int peak = 0;
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 128; ++i) {
            // Takes every second bin rather than summing pairs. The output histogram below does
            // the same, so the two are comparable.
            block->inHistogram[c][i] = block->histogram[c][2 * i];
            if (block->inHistogram[c][i] > peak)
                peak = block->inHistogram[c][i];
        }
    // Caps the peak at 2 percent of the samples, so one tall spike does not set the scale: 10000
    // samples give at most 200.
    const int cap = block->sampleCount / 50;
    block->histogramPeak = peak < cap ? peak : cap;
    if (!writeBack)
        return;
    // Without colour, the master histogram feeds all four outputs.
    const bool mono = plan->w[0] == 0;
    for (int c = 0; c < 4; ++c) {
        int64_t bins[256] = {};
        const int32_t* h = block->histogram[mono ? 0 : c];
        // Moves each input count to the level its curve maps it to. Many levels can merge into
        // one, hence the 64-bit bins and the limit when they are stored.
        for (int i = 0; i < 256; ++i)
            bins[curves->sets[0][c][i]] += h[i];
        for (int i = 0; i < 128; ++i) {
            const int64_t v = bins[2 * i];
            block->outHistogram[c][i] = v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
        }
    }
}

void UCF_CLV::QualityScore(UCCorrectionStats* stats)
{
    int32_t* w = stats->w;
    // The measured tonal range is the divisor of most scores below. When it is zero, words 50 to
    // 55 keep their old contents.
    int r = w[UCST_WHITE] - w[UCST_BLACK];
    if (r == 0)
        return;
    auto clamp = [](int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; };
    w[51] = r * 100 / 255;
    const int subject = w[UCST_SUBJECT];
    // Peaks at 100 for a subject of 128, losing one point per level below and half a point per
    // level above: 100 scores 72 and 200 scores 64.
    w[52] = subject <= 128 ? subject - 28 : 100 - (subject - 128) / 2;
    if (w[52] < 0)
        w[52] = 0;
    int dev = 0;
    for (int i = 0; i < 3; ++i)
        dev += Abs(w[UCST_NEUTRAL] - w[UCST_NEUTRAL + 1 + i]);
    // Colour cast relative to the tonal range: a summed deviation of 20 over a range of 200 costs
    // 25 points and scores 75.
    w[53] = 100 - dev * 256 / r;
    if (w[53] < 0)
        w[53] = 0;
    w[54] = clamp(w[UCST_SATURATION] * 256 / r - 60, 0, 100);
    w[55] = clamp(w[UCST_EDGESTEP] * 1280 / r, 0, 100);
    // Range, subject and neutrality weigh six times as much as saturation and edges. Five scores
    // of 100 give 2000 * 5 / 10 = 1000.
    w[50] = clamp((w[55] + 6 * (w[51] + w[52] + w[53]) + w[54]) * 5 / 10, 0, 1000);
}

// ---- the computation -------------------------------------------------------------------------

int UCF_CLV::ComputeCorrection(int width, int lines, const UCCorrectionStats* stats,
                               UCCorrectionCurves* c, UCCorrectionPlan* plan,
                               const UCCorrectionTuning* tuning)
{
    // The step words 4 to 8 share a convention: 0 skips the automatic step, 255 keeps the amounts
    // already in the curves, and other values compute them from the statistics.
    const int32_t* p = plan->w;
    const int32_t* t = tuning->w;
    const int32_t* st = stats->w;
    // Strength comes from outside (print-matching data): held to its documented range.
    const int s = ClampTo(p[2], 0, 10);
    uint8_t(*set0)[256] = c->sets[0];

    // 1, 2: reset what the automatic steps recompute.
    if (p[3] == 0) {
        // This reset is skipped when p[3] is set. The automatic steps add to the existing amounts,
        // so a repeated run without the reset accumulates.
        if (p[4] != 255) {
            c->black = 0;
            c->white = 255;
            c->gain = 255;
            c->offset = 0;
            c->contrast = 0;
        }
        if (p[5] != 255)
            c->brightness = 0;
        if (p[6] != 255)
            for (int i = 0; i < 3; ++i)
                c->balance[i] = c->tone[i] = 0;
        if (p[7] != 255 && p[1] != 10)
            for (int& v : c->saturation)
                v = 0;
        if (p[8] != 255)
            c->sharpAmount = c->sharpThreshold = c->reserved = 0;
    }
    // The memory-colour shifts do not depend on p[3]; only 255 in their own plan word preserves
    // them.
    if (p[10] != 255)
        std::memset(c->green, 0, sizeof(c->green));
    if (p[11] != 255)
        std::memset(c->sky, 0, sizeof(c->sky));
    if (p[12] != 255)
        std::memset(c->skin, 0, sizeof(c->skin));
    // 3
    if (p[4] != 255 && p[6] != 255)
        for (auto& set : c->sets)
            for (auto& curve : set)
                Identity(curve);

    // 4: levels.
    if (p[4] != 0 && p[4] != 255) {
        // Strength 5 applies the measurement as it is, 0 leaves the levels alone and 10 doubles
        // the correction. The same s / 5 factor scales the later steps.
        int black = st[UCST_BLACK] * s / 5;
        int white = 255 - (255 - st[UCST_WHITE]) * s / 5;
        if (p[12] == 2)
            black = -5;
        const int d = white - black;
        // A span of zero or less cannot be stretched. The early return comes before the curves are
        // computed.
        if (d <= 0 || d >= 512) {
            c->black = 0;
            c->white = 255;
            return 1;
        }
        c->black = black;
        c->white = white;
        // With black 20, white 235 and a full output range, the gain is 65025 / 215 = 302 and the
        // offset 23. Input 20 then maps to 23 - 23 = 0 and input 235 to 278 - 23 = 255.
        c->gain = Gain(t, d);
        c->offset = c->gain * black / 255;
        const int m = static_cast<int>(static_cast<int64_t>(st[UCST_CONTRAST]) * c->gain / 255);
        // Contrast is judged after the levels stretch, and only a flat photo is changed. For m =
        // 48, t[5] = 12 and strength 5, the root of 16 is 4 and the added amount is 4 * 12 / 4 =
        // 12.
        if (m < 64) {
            // Signed: some sub-scenes give a negative contrast gain, a slight reduction. In
            // 64 bits, so that a gain from a block cannot overflow before the amount is held.
            const int64_t term =
                static_cast<int64_t>(ISqrt(static_cast<uint32_t>(64 - m))) * t[5] / 4 * s / 5;
            c->contrast = static_cast<int>(
                std::clamp<int64_t>(c->contrast + term, -kAmountLimit, kAmountLimit));
        }
    } else {
        // Here the levels come from the block or the reset, so the span must be checked before
        // Gain divides by it.
        if (c->black == c->white)
            return 1;
        c->gain = Gain(t, c->white - c->black);
        c->offset = c->black * c->gain / 255;
    }
    c->contrast = ClampAmount(c->contrast);

    // 5: levels curves.
    for (int i = 0; i < 256; ++i) {
        const uint8_t v = static_cast<uint8_t>(
            Clamp255(static_cast<int64_t>(i) * c->gain / 255 + t[0] - c->offset));
        // All four curves stay equal until the colour-balance step, which is why contrast and
        // brightness bend the master and copy it.
        for (int ch = 0; ch < 4; ++ch)
            set0[ch][i] = v;
    }
    // 6: contrast.
    if (c->contrast != 0) {
        const int a = c->contrast;
        // An S curve around the quarter points: an amount of 12 moves 64 to 52 and 192 to 204, and
        // a negative amount flattens instead.
        const int kx[4] = {0, 64, 192, 255};
        const int ky[4] = {0, 64 - a, 192 + a, 255};
        SplineMap(kx, ky, 4, set0[0], set0[0]);
        for (int ch = 1; ch < 4; ++ch)
            std::memcpy(set0[ch], set0[0], 256);
    }
    // 7: automatic brightness.
    if (p[5] != 0 && p[5] != 255) {
        // The span is derived again from the statistics because the levels step may have been off
        // or kept by 255. The black point of -5 matches the one used there.
        const int f = p[12] == 2 ? -5 : s * st[UCST_BLACK] / 5;
        const int d = 255 - (255 - st[UCST_WHITE]) * s / 5 - f;
        if (d <= 0)
            return 1;
        const int g = Gain(t, d);
        const int m = static_cast<int>(static_cast<int64_t>(g) * st[UCST_CONTRAST] / 255);
        // The distance from the target to the subject as it looks after the levels, so c->gain and
        // c->offset must be final by now.
        const int h = t[4] + c->offset -
                      static_cast<int>(static_cast<int64_t>(st[UCST_SUBJECT]) * c->gain / 255);
        // A subject brighter than its target darkens: the root keeps the sign of h.
        const int l =
            h > 0 ? static_cast<int>(ISqrt(static_cast<uint32_t>(4 * static_cast<int64_t>(h))))
                  : -static_cast<int>(ISqrt(static_cast<uint32_t>(-static_cast<int64_t>(h))));
        if (m == 0)
            return 1;
        c->brightness = ClampAmount(c->brightness + (l * 64 / m) * s / 5);
    }
    // 8: brightness curve.
    if (c->brightness != 0) {
        const int b = c->brightness;
        // Brightening bends the curve in the shadows and darkening bends it in the highlights. An
        // amount of 10 takes 64 to 74 and, through the spline, 128 to 140.
        const int k = b > 0 ? 64 : 192;
        const int kx[3] = {0, k, 255};
        const int ky[3] = {0, k + b, 255};
        SplineMap(kx, ky, 3, set0[0], set0[0]);
        for (int ch = 1; ch < 4; ++ch)
            std::memcpy(set0[ch], set0[0], 256);
    }
    // 9: automatic colour balance.
    if (p[6] != 0 && p[6] != 255 && p[0] != 0) {
        for (int ch = 0; ch < 3; ++ch) {
            // Half the difference between the overall neutral and the channel's, after the gain:
            // 130 against 120 at unity gain, with t[6] and strength at 5, gives 10 * 255 / 510 =
            // 5.
            const int64_t e = static_cast<int64_t>(st[UCST_NEUTRAL] - st[UCST_NEUTRAL + 1 + ch]) *
                              c->gain / 510 * t[6] / 5 * s / 5;
            const int ev = static_cast<int>(e < -100000 ? -100000 : e > 100000 ? 100000 : e);
            c->balance[ch] = ClampAmount(c->balance[ch] + ev);
        }
        // These two modes replace computed channels with fixed amounts. The adjustment after them
        // still applies, so mode 5 together with p[12] == 2 ends at 6.
        if (p[6] == 1) {
            c->balance[0] = 4;
            c->balance[2] = -2;
        } else if (p[6] == 5) {
            c->balance[1] = 10;
        }
        if (p[12] == 2)
            c->balance[1] -= 4;
    }
    // 10: colour-balance curves, then the master as the luma of the three.
    for (int ch = 0; ch < 3; ++ch) {
        // Clamped again because the subtraction above can leave the limit. The balance bends the
        // curve around 192, while the tone shifts it as a whole; with both at zero the spline is a
        // straight line and changes nothing.
        const int b = ClampAmount(c->balance[ch]);
        const int o = ClampAmount(c->tone[ch]);
        const int kx[3] = {0, 192, 255};
        const int ky[3] = {o, 192 + b + o, 255 + o};
        SplineMap(kx, ky, 3, set0[1 + ch], set0[1 + ch]);
    }
    // The weights sum to 100, so three equal curves give the same master back.
    for (int i = 0; i < 256; ++i)
        set0[0][i] =
            static_cast<uint8_t>((30 * set0[1][i] + 59 * set0[2][i] + 11 * set0[3][i]) / 100);
    // 11: gamma.
    if (t[30] != 100) {
        uint8_t gamma[256];
        // The tuning word is a percentage and 2048 is an exponent of one: 120 becomes 2457.
        MakeGammaTable(static_cast<int>(static_cast<int64_t>(t[30] < 1 ? 1 : t[30]) * 2048 / 100),
                       gamma);
        for (int ch = 0; ch < 4; ++ch)
            for (uint8_t& v : set0[ch])
                v = gamma[v];
    }
    // 12: memory-colour curve sets.
    struct Memory {
        // word is the plan word that switches the colour on, and target and stat are the first of
        // four consecutive tuning and statistics words, one per curve. add tells whether the
        // automatic shift is computed or only the existing one applied.
        int word;
        int32_t* shift;
        int target;
        int divisor;
        int knot;
        int set;
        int stat;
        bool add;
    };
    const Memory memories[3] = {
        {10, c->green, 7, 8, 64, 1, UCST_GREEN, p[1] == 3 || p[1] == 6 || p[10] == 2 || p[10] == 4},
        {11, c->sky, 11, 8, 192, 2, UCST_SKY, p[1] == 3 || p[11] == 2 || p[11] == 4},
        {12, c->skin, 15, 6, 192, 3, UCST_SKIN,
         p[1] == 2 || p[1] == 11 || p[12] == 2 || p[12] == 4},
    };
    for (const Memory& mc : memories) {
        if (p[mc.word] == 0)
            continue;
        for (int j = 0; j < 4; ++j) {
            const int idx = ClampTo(st[mc.stat + j], 0, 255);
            // Looks up where the finished master set puts the measured colour, so this must follow
            // balance and gamma. With a target of 150, a current value of 110, divisor 8 and
            // strength 5, the shift grows by 40 / 8 = 5.
            const int cur = set0[j][idx];
            if (mc.add)
                mc.shift[j] =
                    ClampAmount(mc.shift[j] + (t[mc.target + j] - cur) / mc.divisor * s / 5);
            const int kx[3] = {0, mc.knot, 255};
            const int ky[3] = {0, mc.knot + mc.shift[j], 255};
            // Each memory set starts from set 0 and so already contains the whole general
            // correction; it replaces set 0 rather than following it.
            SplineMap(kx, ky, 3, set0[j], c->sets[mc.set][j]);
        }
    }
    WarmAndHighlightSets(p, t, c);
    // 13: saturation.
    if (p[7] != 0 && p[7] != 255) {
        int a = static_cast<int>(
            (t[27] - ((static_cast<int64_t>(st[UCST_SATURATION]) * c->gain) >> 8)) / 2);
        // The automatic step only adds saturation. With t[27] = 100, a measured 60 and gain 302,
        // the stretched value is 70 and the addition 15; a photo already above the target gets
        // none.
        if (a < 0)
            a = 0;
        a = a * s / 5;
        for (int& v : c->saturation)
            v = ClampAmount(v + a + (p[9] != 0 ? 10 : 0));
    }
    // 14: sharpening.
    if (p[8] != 0 && p[8] != 255) {
        const int64_t de = (static_cast<int64_t>(st[UCST_EDGESTEP]) * c->gain) >> 8;
        // The softer the edges after the gain, the larger the amount. An edge step of zero gives
        // no sharpening instead of a division by zero.
        const int e = de > 0 ? static_cast<int>(t[28] / de) : 0;
        const int64_t dt = (static_cast<int64_t>(st[UCST_EDGEPERCENT]) * c->gain) >> 8;
        const int thr = dt > 0 ? static_cast<int>(t[29] / dt) : 0;
        c->sharpThreshold = ClampTo(thr, 0, 30);
        const int shorter = width < lines ? width : lines;
        // Scales with the shorter image side, reaching the full value at 2500 pixels: e = 20 at
        // 2000 pixels gives 16.
        const int h = ClampTo(static_cast<int>(static_cast<int64_t>(e) * shorter / 2500), 0, 50);
        c->sharpAmount = ClampTo(c->sharpAmount + h * s / 5, -128, 127);
    }
    // 15
    if (p[8] == 10)
        c->sharpAmount = c->sharpThreshold = 0;
    return 0;
}

void UCF_CLV::SimpleRecompute(UCCorrectionCurves* c, UCCorrectionPlan* plan,
                              UCCorrectionTuning* tuning)
{
    const int32_t* p = plan->w;
    int32_t* t = tuning->w;
    uint8_t(*set0)[256] = c->sets[0];
    for (int set = 0; set <= 4; ++set)
        for (int ch = 0; ch < 4; ++ch)
            Identity(c->sets[set][ch]);
    // Writes the full output range into the caller's tuning, so the change outlasts this call.
    t[0] = 0;
    t[1] = 255;
    // Must run before the balance step, which bends the three colour curves separately and then
    // rebuilds the master from them.
    auto spreadMaster = [&]() {
        for (int ch = 1; ch < 4; ++ch)
            std::memcpy(set0[ch], set0[0], 256);
    };
    if (p[4] != 0) {
        const int span = c->white - c->black;
        // An empty span falls back to unity gain, as this method has no failure result.
        const int gain = span != 0 ? ClampTo(65025 / span, -65025, 65025) : 255;
        for (int i = 0; i < 256; ++i)
            set0[0][i] = static_cast<uint8_t>(
                Clamp255((static_cast<int64_t>(i) - c->black) * gain / 255 + t[0]));
        spreadMaster();
        const int a = ClampAmount(c->contrast);
        if (a != 0) {
            const int kx[4] = {0, 64, 192, 255};
            const int ky[4] = {0, 64 - a, 192 + a, 255};
            SplineMap(kx, ky, 4, set0[0], set0[0]);
            spreadMaster();
        }
    }
    if (p[5] != 0) {
        const int b = ClampAmount(c->brightness);
        if (b != 0) {
            const int k = b > 0 ? 64 : 192;
            const int kx[3] = {0, k, 255};
            const int ky[3] = {0, k + b, 255};
            SplineMap(kx, ky, 3, set0[0], set0[0]);
            spreadMaster();
        }
    }
    if (p[6] != 0) {
        for (int ch = 0; ch < 3; ++ch) {
            const int b = ClampAmount(c->balance[ch]);
            const int o = ClampAmount(c->tone[ch]);
            const int kx[3] = {0, 192, 255};
            const int ky[3] = {o, 192 + b + o, 255 + o};
            SplineMap(kx, ky, 3, set0[1 + ch], set0[1 + ch]);
        }
        for (int i = 0; i < 256; ++i)
            set0[0][i] =
                static_cast<uint8_t>((30 * set0[1][i] + 59 * set0[2][i] + 11 * set0[3][i]) / 100);
    }
    if (p[4] == 30) {
        // The knot count is held between a straight line and five knots, within SplineMap's
        // arrays. The master was mixed before this and does not take up the post-curves.
        const int n = ClampTo(c->postCount, 2, 5);
        for (int ch = 1; ch < 4; ++ch)
            SplineMap(c->postX[ch], c->postY[ch], n, set0[ch], set0[ch]);
    }
    if (t[30] != 100) {
        uint8_t gamma[256];
        MakeGammaTable(static_cast<int>(static_cast<int64_t>(t[30] < 1 ? 1 : t[30]) * 2048 / 100),
                       gamma);
        for (int ch = 0; ch < 4; ++ch)
            for (uint8_t& v : set0[ch])
                v = gamma[v];
    }
    // The order green, sky, skin must match plan words 10 to 12 and curve sets 1 to 3, because m
    // indexes all of them.
    const int32_t* shifts[3] = {c->green, c->sky, c->skin};
    const int knots[3] = {64, 192, 192};
    for (int m = 0; m < 3; ++m) {
        if (p[10 + m] == 0)
            continue;
        for (int j = 0; j < 4; ++j) {
            const int kx[3] = {0, knots[m], 255};
            // Without statistics there is no target to compare with, so the stored shifts are used
            // as they are.
            const int ky[3] = {0, knots[m] + ClampAmount(shifts[m][j]), 255};
            SplineMap(kx, ky, 3, set0[j], c->sets[1 + m][j]);
        }
    }
    WarmAndHighlightSets(p, t, c);
    if (p[8] == 10)
        c->sharpAmount = c->sharpThreshold = 0;
}
