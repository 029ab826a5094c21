// Automatic photo correction: the sampling analysis, the correction block held for the
// client, the recompute sequence, and the filter pass chained through the unsharp mask.
#include "filters/UCF_CLV.h"

#include "filters/FilterFactories.h"
#include "filters/UCF_NEWMEMC.h"
#include "filters/UCF_USM.h"
#include "filters/UCFilterCommon.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

// Samples an 8-bit colour picture, condenses the samples into statistics, derives correction
// curves from them and applies these in a pass run by an inner unsharp mask. The counts here live
// in the analysis slot from BeginAnalysis to FreeAnalysis; Summarize reduces them to m_stats, and
// EndAnalysis writes statistics, curves and tuning into the correction block in the result slot.
// RecomputeInto rebuilds the curves from that block, so BeginFilter can start from an analysis or
// from a block given to SetResult. m_resultHeld says whether the block counts as a result,
// m_filterReady whether the inner mask has started.
struct UCClvSampling {
    uint32_t valid;
    uint32_t neutral;
    uint32_t valid2;
    uint32_t zoneCount[13];
    uint32_t green, sky, skin, red;
    uint32_t satCount;
    uint32_t edgeCount;
    uint32_t hist[4][256]; // luma, red, green, blue
    uint32_t luma2[256];
    uint32_t zone[13][256];
    uint32_t neutralH[4][256]; // mean level, red, green, blue
    uint32_t greenH[4][256];   // luma, red, green, blue
    uint32_t skyH[4][256];
    uint32_t skinH[4][256];
    uint32_t redH[4][256];
    uint32_t sat[257];
    uint32_t reserved[256];
    uint32_t edge[256];
    uint32_t hue[360];
    // Luma of the current line. BeginAnalysis allocates the extra bytes, so the block is larger
    // than sizeof tells.
    uint8_t rowBuffer[1]; // one byte per sampled column follows
};

namespace
{

// Zones of the five-by-five grid, in the order of their statistics words.
enum Zone : int {
    // SampleBand adds the column to kRow2Left and kRow3Left, so those triples must stay in left,
    // middle, right order; row 1 is ordered differently and is chosen by name. The inner zones
    // must stay below 9, the limit Summarize tests.
    kRow3Left = 0,
    kRow3Middle,
    kRow3Right,
    kRow2Left,
    kRow2Middle,
    kRow2Right,
    kRow1Middle,
    kRow1Left,
    kRow1Right,
    kOuterLowLeft,
    kOuterLowRight,
    kOuterHighLeft,
    kOuterHighRight,
};

// Average bin index, rounded down. An empty class gives 0, which cannot be told from a true mean
// of 0.
uint32_t Mean(const uint32_t* h, int bins, uint32_t count)
{
    if (count == 0)
        return 0;
    uint64_t sum = 0;
    for (int i = 0; i < bins; ++i)
        sum += static_cast<uint64_t>(i) * h[i];
    return static_cast<uint32_t>(sum / count);
}

uint32_t Total(const uint32_t* h, int bins)
{
    uint64_t sum = 0;
    for (int i = 0; i < bins; ++i)
        sum += h[i];
    return static_cast<uint32_t>(sum);
}

// The clip count of a tuning divisor; the division is unsigned.
uint32_t ClipCount(uint32_t n, int32_t divisor)
{
    if (divisor == 0)
        return n; // never exceeded: no clipping
    return n / static_cast<uint32_t>(divisor);
}

int ClampInt(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

uint8_t Clamp8(int v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

void IdentityCurve(uint8_t* c)
{
    for (int i = 0; i < 256; ++i)
        c[i] = static_cast<uint8_t>(i);
}

} // namespace

UCF_CLV::UCF_CLV(UtilFilter* driver) : UCFilter(driver) {}

UCF_CLV::UCF_CLV() = default;

UCF_CLV::~UCF_CLV()
{
    ReleaseInner();
}

namespace
{

// Ends an inner filter's pass and drops it.
template <class F> void DropInner(std::unique_ptr<F>& inner)
{
    if (!inner)
        return;
    inner->Command(UCCMD_EndFilter, nullptr);
    inner->Command(UCCMD_Terminate, nullptr);
    inner.reset();
}

} // namespace

void UCF_CLV::ReleaseInner()
{
    DropInner(m_usm);
    DropInner(m_memc);
    m_filterReady = false;
}

// Looks the block up afresh because BeginAnalysis and SetResult replace it. A block alone is not a
// result: the slot is already filled while an analysis runs, so callers test m_resultHeld as well.
UCCorrectionBlock* UCF_CLV::HeldBlock() const
{
    return m_driver ? static_cast<UCCorrectionBlock*>(m_driver->GetWork(UC_SLOT_RESULT)) : nullptr;
}

UCResult UCF_CLV::GetInfo(const UCImageDesc*, int paramSize, const void*, UCFilterInfo* info)
{
    if (!info)
        return UC_ERR_BADARG;
    UCStartInfo(info, "Clarivo FILTER", 1, 1, UCPF_MASK_COLOR8, 4);
    m_sampling = nullptr;
    m_curves = UCCorrectionCurves{};
    if (paramSize != static_cast<int>(sizeof(UCCorrectionParams)))
        return UC_ERR_BADARG;
    return UC_OK;
}

UCResult UCF_CLV::Initialize()
{
    UCResult r = UCFilter::Initialize();
    if (r != UC_OK)
        return r;
    m_driver->FreeWork(UC_SLOT_RESULT);
    m_resultHeld = false;
    for (int i = 0; i < 256; ++i) {
        // The weights add up to 128, so white gives 255 * 128 = 32640 and a shift by 7 brings the
        // sum back to 0..255.
        m_lumaR[i] = i * 38;
        m_lumaG[i] = i * 76;
        m_lumaB[i] = i * 14;
    }
    m_width = m_srcCopy.width;
    // When the source is one band of a taller image, the total line count is used, so the zones
    // cover the whole image.
    m_lines = m_srcCopy.totalLines > m_srcCopy.lines ? m_srcCopy.totalLines : m_srcCopy.lines;
    if (!m_params)
        return UC_ERR_NOPARAMS;
    return UC_OK;
}

// ---- analysis ----------------------------------------------------------------------------------

void UCF_CLV::SetupSampling(int width, int lines)
{
    m_portrait = lines < width ? 0 : 1;
    // Keeps the shorter side below a thousand samples: 3000 x 2000 gives step 3, 1000 columns, 666
    // rows, and bounds 200 columns and 133 rows apart. Rows and columns left over by the divisions
    // lie beyond the last bound and fall to the outer zones.
    m_step = (width < lines ? width : lines) / 1000 + 1;
    m_sampledCols = width / m_step;
    m_sampledRows = lines / m_step;
    for (int k = 0; k <= 5; ++k) {
        m_colBound[k] = k * (m_sampledCols / 5);
        m_rowBound[k] = k * (m_sampledRows / 5);
    }
    m_halfCols = width / m_step / 2;
    m_halfRows = lines / m_step / 2;
    m_rowCount = 0;
}

UCResult UCF_CLV::BeginAnalysis()
{
    m_driver->FreeWork(UC_SLOT_RESULT);
    m_resultHeld = false;
    auto* block = static_cast<UCCorrectionBlock*>(
        m_driver->AllocWork(UC_SLOT_RESULT, sizeof(UCCorrectionBlock)));
    if (!block)
        return UC_ERR_NOMEMORY;
    // Fields that SetDefaultParams leaves alone start at 0. The block does not count as a result
    // until EndAnalysis has filled it.
    std::memset(static_cast<void*>(block), 0, sizeof(*block));
    SetDefaultParams(&m_plan, &m_tuning, block);
    const UCImageDesc* src = m_driver->GetWorkingSrc();
    const int width = src->width;
    const int lines = src->totalLines > src->lines ? src->totalLines : src->lines;
    m_width = width;
    m_lines = lines;
    SetupSampling(width, lines);
    const size_t bytes = sizeof(UCClvSampling) + static_cast<size_t>(m_sampledCols);
    m_sampling = static_cast<UCClvSampling*>(m_driver->AllocWork(UC_SLOT_ANALYSIS, bytes));
    if (!m_sampling)
        return UC_ERR_ALLOC;
    std::memset(m_sampling, 0, bytes);
    return UC_OK;
}

UCResult UCF_CLV::AccumulateHistogram(UCFilterJob* job)
{
    if (!m_sampling || !job)
        return UC_ERR_NOSTATE;
    const UCPixelLayout& l = job->src;
    if (l.bytesPerSample != 1 || l.channels < 3 || !l.pixels)
        return UC_ERR_FORMAT;
    const int originY = job->originY;
    for (int y = 0; y + 1 < l.lines; ++y) {
        // The counter carries on from job to job, so with step 3 the third, sixth and ninth
        // counted lines are sampled wherever a band begins.
        ++m_rowCount;
        if (m_rowCount % m_step != 0)
            continue;
        const int sampledRow = originY / m_step + y / m_step;
        SampleBand(l, l.pixels + static_cast<ptrdiff_t>(y) * l.rowStride, sampledRow, job->originX);
    }
    return UC_OK;
}

void UCF_CLV::SampleBand(const UCPixelLayout& l, const uint8_t* line, int g, int originX)
{
    UCClvSampling& sp = *m_sampling;
    const int d = m_step;
    const int cols = m_sampledCols;
    const int* xb = m_colBound;
    const int* yb = m_rowBound;
    // The zone row of this line does not change along it.
    const bool innerRow = yb[1] < g && g < yb[4];
    const int innerRowBase = g < yb[2] ? kRow1Middle : g < yb[3] ? kRow2Left : kRow3Left;
    const bool highHalf = g < m_halfRows;
    for (int i = 0; i < cols; ++i) {
        const uint8_t* px = line + static_cast<ptrdiff_t>(i) * d * l.pixelStride;
        const int R = px[l.offR], G = px[l.offG], B = px[l.offB];
        const int e = m_lumaR[R] + m_lumaG[G] + m_lumaB[B];
        const int Y = e >> 7;
        // The first column has no left neighbour and takes a fixed 15, which passes the edge test
        // below.
        const int step = i == 0 ? 15 : Abs(Y - sp.rowBuffer[i - 1]);
        // Stored before the skip below, so the next column is compared with this one even if this
        // one is not counted.
        sp.rowBuffer[i] = static_cast<uint8_t>(Y);
        // e below 128 is luma 0. Both ends of the luma scale are thus kept out of the counts that
        // follow.
        if (e < 128 || Y == 255)
            continue;
        const int S = GetSaturation(R, G, B);
        const int H = GetHue(R, G, B);
        ++sp.valid;
        ++sp.hist[0][Y];
        ++sp.hist[1][R];
        ++sp.hist[2][G];
        ++sp.hist[3][B];
        if (S > 32) {
            // Hues 60 to 120 count as green and 180 to 240 as sky, each with its own floor for the
            // leading channel.
            if (G > 32 && 59 < H && H <= 120) {
                ++sp.green;
                ++sp.greenH[0][Y], ++sp.greenH[1][R], ++sp.greenH[2][G], ++sp.greenH[3][B];
            }
            if (B > 128 && 179 < H && H <= 240) {
                ++sp.sky;
                ++sp.skyH[0][Y], ++sp.skyH[1][R], ++sp.skyH[2][G], ++sp.skyH[3][B];
            }
        }
        bool skin = false;
        // Skin and the red class below share a hue range that wraps through 0. Saturation parts
        // them, and the value 128 belongs to neither.
        if (S <= 127 && R >= 129 && (H >= 345 || H <= 45)) {
            skin = true;
            ++sp.skin;
            ++sp.skinH[0][Y], ++sp.skinH[1][R], ++sp.skinH[2][G], ++sp.skinH[3][B];
        }
        if (S > 128 && R > 128 && (H > 344 || H <= 45)) {
            ++sp.red;
            ++sp.redH[0][Y], ++sp.redH[1][R], ++sp.redH[2][G], ++sp.redH[3][B];
        }
        ++sp.luma2[Y];
        ++sp.valid2;
        const int f = i + originX;
        int zone;
        // A sample on the outermost of these bounds is not inside: with columns 200 apart, index
        // 200 is outer and 201 inner.
        if (innerRow && xb[1] < f && f < xb[4]) {
            const int col = f < xb[2] ? 0 : f < xb[3] ? 1 : 2;
            if (innerRowBase == kRow1Middle)
                zone = col == 0 ? kRow1Left : col == 1 ? kRow1Middle : kRow1Right;
            else
                zone = innerRowBase + col;
        } else {
            const bool left = f < m_halfCols;
            zone = highHalf ? (left ? kOuterHighLeft : kOuterHighRight)
                            : (left ? kOuterLowLeft : kOuterLowRight);
        }
        ++sp.zone[zone][Y];
        ++sp.zoneCount[zone];
        // Skin stays out of the neutral, saturation and edge counts, so a portrait does not shift
        // those averages.
        if (!skin) {
            if (45 < H && H < 300 && S < 50 && Y > 64) {
                ++sp.neutral;
                ++sp.neutralH[0][(R + G + B) / 3], ++sp.neutralH[1][R], ++sp.neutralH[2][G],
                    ++sp.neutralH[3][B];
            }
            if (S > 64 && Y > 64 && S != 256) {
                ++sp.sat[S];
                ++sp.satCount;
            }
            if (step > 4) {
                ++sp.edge[step];
                ++sp.edgeCount;
            }
        }
        if (H >= 0 && H < 360)
            ++sp.hue[H];
    }
}

bool UCF_CLV::HasEnoughData() const
{
    if (!m_sampling || m_sampling->valid == 0)
        return false;
    // A large but flat picture is refused too: at least 64 different luma levels must occur,
    // however many pixels were counted. Level 255 needs no look because SampleBand skips it.
    int levels = 0;
    for (int i = 0; i < 255; ++i)
        if (m_sampling->hist[0][i] != 0)
            ++levels;
    return levels >= 64;
}

void UCF_CLV::Summarize()
{
    const UCClvSampling& sp = *m_sampling;
    int32_t* w = m_stats.w;
    const uint32_t n = sp.valid;
    if (n == 0)
        return;
    const uint32_t blackClip = ClipCount(n, m_tuning.w[2]);
    const uint32_t whiteClip = ClipCount(n, m_tuning.w[3]);
    for (int c = 0; c < 4; ++c) {
        const uint32_t* h = sp.hist[c];
        int black = 0;
        uint64_t run = 0;
        for (int i = 0; i < 256; ++i) {
            run += h[i];
            // The point lies one level outside the one that crosses the limit. With a limit of 100
            // and counts of 60 at level 10 and 50 at level 12, the run reaches 110 at 12 and black
            // is 11. The white search mirrors this from the top.
            if (run > blackClip) {
                black = i - 1;
                break;
            }
        }
        int white = 255;
        run = 0;
        for (int i = 255; i >= 0; --i) {
            run += h[i];
            if (run > whiteClip) {
                white = i + 1;
                break;
            }
        }
        w[UCST_BLACK + c] = black;
        w[UCST_WHITE + c] = white;
        w[UCST_MEAN + c] = static_cast<int32_t>(Mean(h, 256, n));
        w[UCST_NEUTRAL + c] =
            static_cast<int32_t>(Mean(sp.neutralH[c], 256, Total(sp.neutralH[c], 256)));
    }
    int minBlack = w[0], maxWhite = w[4];
    for (int c = 1; c < 4; ++c) {
        if (w[UCST_BLACK + c] < minBlack)
            minBlack = w[UCST_BLACK + c];
        if (w[UCST_WHITE + c] > maxWhite)
            maxWhite = w[UCST_WHITE + c];
    }
    // Taken before the lines below move the stored ends to at most 12 and at least 236, so the
    // zone comparison uses the measured spread.
    const int range = maxWhite - minBlack;
    w[UCST_BLACK] = minBlack < 12 ? minBlack : 12;
    w[UCST_WHITE] = maxWhite > 236 ? maxWhite : 236;

    // Contrast: the luma standard deviation, with the integer steps of the formula.
    const int64_t mean = w[UCST_MEAN];
    uint64_t var = 0;
    // Deviations of up to 3 levels count as 0, because the square is divided by 10 first. With
    // half the samples 20 below the mean and half 20 above, 400 / 10 averages to 40, times 10 is
    // 400, and the contrast is 20.
    for (int j = 0; j < 256; ++j)
        var += static_cast<uint64_t>((j - mean) * (j - mean) / 10) * sp.hist[0][j];
    w[UCST_CONTRAST] = static_cast<int32_t>(ISqrt(static_cast<uint32_t>(var / n * 10)));

    w[UCST_SUBJECT] = static_cast<int32_t>(Mean(sp.luma2, 256, sp.valid2));
    for (int z = 0; z < 13; ++z)
        w[UCST_ZONES + z] = static_cast<int32_t>(Mean(sp.zone[z], 256, sp.zoneCount[z]));
    const int32_t* zm = w + UCST_ZONES;
    int key;
    // The key is the darkest mean in the middle of the picture: across the middle row in a wide
    // image, down the middle column in an upright or square one.
    if (m_portrait == 0) {
        key = zm[kRow2Left];
        if (zm[kRow2Middle] < key)
            key = zm[kRow2Middle];
        if (zm[kRow2Right] < key)
            key = zm[kRow2Right];
    } else {
        key = zm[kRow3Middle];
        if (zm[kRow2Middle] < key)
            key = zm[kRow2Middle];
        if (zm[kRow1Middle] < key)
            key = zm[kRow1Middle];
    }
    int64_t sum = 0;
    int weight = 0;
    // Zones at the key level weigh 3, inner zones near it 2, and outer zones 1 within half that
    // distance. With range 200 and key 90, means of 90, inner 160 and outer 120 give (270 + 320 +
    // 120) / 6 = 118, while an outer 140 is 50 away and drops out. Empty zones are skipped so that
    // their mean of 0 does not pull the result down.
    for (int z = 0; z < 13; ++z) {
        if (sp.zoneCount[z] == 0)
            continue;
        const int m = zm[z];
        const int diff = Abs(m - key);
        if (m == key) {
            sum += 3 * m;
            weight += 3;
        } else if (z < 9 && diff < (range / 5) * 2) {
            sum += 2 * m;
            weight += 2;
        } else if (z >= 9 && diff < range / 5) {
            sum += m;
            weight += 1;
        }
    }
    w[UCST_SUBJECT] = weight > 0 ? static_cast<int32_t>(sum / weight) : m_tuning.w[4];

    const uint32_t(*classes[4])[256] = {sp.greenH, sp.skyH, sp.skinH, sp.redH};
    const uint32_t counts[4] = {sp.green, sp.sky, sp.skin, sp.red};
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 4; ++c)
            w[UCST_GREEN + 4 * k + c] = static_cast<int32_t>(Mean(classes[k][c], 256, counts[k]));
    w[UCST_SATURATION] = static_cast<int32_t>(Mean(sp.sat, 257, sp.satCount));
    w[UCST_EDGESTEP] = static_cast<int32_t>(Mean(sp.edge, 256, sp.edgeCount));
    w[UCST_EDGEPERCENT] = static_cast<int32_t>(static_cast<uint64_t>(sp.edgeCount) * 100 / n);
    // Without neutral samples the channel means are set to the luma mean, so a comparison between
    // them shows no colour cast.
    if (sp.neutral == 0) {
        for (int c = 1; c < 4; ++c)
            w[UCST_MEAN + c] = w[UCST_MEAN];
        for (int c = 0; c < 4; ++c)
            w[UCST_NEUTRAL + c] = 0;
    }
}

UCResult UCF_CLV::EndAnalysis()
{
    UCCorrectionBlock* block = HeldBlock();
    if (!block || !m_sampling)
        return UC_ERR_NOSTATE;
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 256; ++i)
            block->histogram[c][i] = static_cast<int32_t>(m_sampling->hist[c][i]);
    block->sampleCount = static_cast<int32_t>(m_sampling->valid);
    block->refuse = 0;
    if (!HasEnoughData()) {
        // m_resultHeld stays false on this path, so GetResult reports no result for a refused
        // picture.
        block->refuse = 1;
        return UC_ERR_TOOLITTLEDATA;
    }
    m_stats = UCCorrectionStats{};
    Summarize();
    ComputeCorrection(m_width, m_lines, &m_stats, &m_curves, &m_plan, &m_tuning);
    CurvesToValues(&m_curves, &m_values);
    WriteResult(block, &m_curves, &m_plan, false);
    m_resultHeld = true;
    std::memcpy(block->curves, m_curves.sets, sizeof(block->curves));
    ValuesToBlock(&m_values, block);
    // RecomputeInto reads statistics and tuning from the block, which lets it work after
    // FreeAnalysis has dropped the counts.
    std::memcpy(block->stats, m_stats.w, sizeof(block->stats));
    std::memcpy(block->tuning, m_tuning.w, sizeof(block->tuning));
    return UC_OK;
}

UCResult UCF_CLV::FreeAnalysis()
{
    m_driver->FreeWork(UC_SLOT_ANALYSIS);
    m_sampling = nullptr;
    return UC_OK;
}

// ---- the block
// -----------------------------------------------------------------------------------

UCResult UCF_CLV::GetResult(UCDataRef* ref)
{
    if (!ref)
        return UC_ERR_BADARG;
    // The block itself is lent, so edits made through the pointer are seen by the next
    // BeginFilter, and the pointer lasts only until the slot is freed. On failure ref is cleared
    // so that no old pointer stays in it.
    UCCorrectionBlock* block = HeldBlock();
    if (!m_resultHeld || !block) {
        ref->size = 0;
        ref->data = nullptr;
        return UC_ERR_NORESULT;
    }
    ref->size = UC_CORRECTION_BLOCK_SIZE;
    ref->data = block;
    return UC_OK;
}

UCResult UCF_CLV::SetResult(UCDataRef* ref)
{
    if (!ref || ref->size != UC_CORRECTION_BLOCK_SIZE || !ref->data)
        return UC_ERR_BADARG;
    UCCorrectionBlock* held = HeldBlock();
    if (ref->data == held) {
        // The very block lent out: it already is the result.
        m_resultHeld = true;
        return UC_OK;
    }
    // Copy before the old block goes, so that a block overlapping it is never read freed.
    void* copy = std::malloc(sizeof(UCCorrectionBlock));
    if (!copy)
        return UC_ERR_NOMEMORY;
    std::memcpy(copy, ref->data, sizeof(UCCorrectionBlock));
    m_driver->FreeWork(UC_SLOT_RESULT);
    m_resultHeld = false;
    void* block = m_driver->AllocWork(UC_SLOT_RESULT, sizeof(UCCorrectionBlock));
    if (!block) {
        std::free(copy);
        return UC_ERR_NOMEMORY;
    }
    std::memcpy(block, copy, sizeof(UCCorrectionBlock));
    std::free(copy);
    m_resultHeld = true;
    return UC_OK;
}

UCResult UCF_CLV::FreeResult()
{
    m_driver->FreeWork(UC_SLOT_RESULT);
    m_resultHeld = false;
    return UC_OK;
}

UCResult UCF_CLV::Terminate()
{
    ReleaseInner();
    return UC_OK;
}

// ---- recompute
// -----------------------------------------------------------------------------------

UCResult UCF_CLV::Recompute(UCCorrectionBlock* block)
{
    if (!block)
        return UC_ERR_BADARG;
    RecomputeInto(block, false);
    return UC_OK;
}

void UCF_CLV::WriteBlock(UCCorrectionBlock* block) const
{
    std::memcpy(block->plan, m_plan.w, 15 * sizeof(int32_t));
    ValuesToBlock(&m_values, block);
    std::memcpy(block->curves, m_curves.sets, sizeof(block->curves));
    std::memcpy(block->tuning, m_tuning.w, sizeof(block->tuning));
    // Plan words 10 to 13 switch sets 1 to 4. An unused set goes out as identity curves, while
    // m_curves keeps its own content.
    for (int set = 1; set <= 4; ++set)
        if (m_plan.w[9 + set] == 0)
            for (int ch = 1; ch < 4; ++ch)
                IdentityCurve(block->curves[set][ch]);
}

int UCF_CLV::RecomputeInto(UCCorrectionBlock* block, bool filterStart)
{
    // The block is changed before its plan is read below, so what the client put in these words
    // counts only when editFlag is set.
    if (block->editFlag == 0)
        for (int i : {1, 4, 5, 6, 7, 8})
            block->plan[i] = 255;
    // The block comes from the client: its statistics and tuning are held to ranges that the
    // integer formulas can carry.
    for (int i = 0; i < 56; ++i)
        m_stats.w[i] = ClampInt(block->stats[i], -65535, 65535);
    for (int i = 0; i < 31; ++i)
        m_tuning.w[i] = ClampInt(block->tuning[i], -65535, 65535);
    m_plan.w[0] = 1;
    for (int i = 1; i < 16; ++i)
        m_plan.w[i] = block->plan[i];
    m_plan.w[2] = ClampInt(m_plan.w[2], 0, 10);
    // The order matters: the block's values become curves, the two scene steps adjust them,
    // ComputeCorrection works on the outcome, and only then are the values taken back for
    // WriteBlock.
    BlockToValues(block, &m_values);
    ValuesToCurves(&m_values, &m_curves);
    ApplySceneType(&m_curves, &m_plan, &m_tuning);
    ApplySubScene(&m_curves, &m_plan, &m_tuning);
    const int failed = ComputeCorrection(m_width, m_lines, &m_stats, &m_curves, &m_plan, &m_tuning);
    CurvesToValues(&m_curves, &m_values);
    // The client's main curves go in after the values are taken, so m_values still describes the
    // computed curves while the pass uses the client's.
    if (block->userCurves == 1)
        std::memcpy(m_curves.sets[0], block->curves[0], sizeof(m_curves.sets[0]));
    if (failed && filterStart) {
        // The pass runs on without colour curves, curve memory colours, channel saturation
        // and sharpening.
        for (int ch = 1; ch < 4; ++ch)
            IdentityCurve(m_curves.sets[0][ch]);
        // With these words at 0 ApplyCurves mixes in no colour set, and WriteBlock stores sets 1
        // to 4 as identity.
        for (int i = 10; i <= 14; ++i)
            m_plan.w[i] = 0;
        for (int ch = 1; ch < 4; ++ch)
            m_curves.saturation[ch] = 0;
        m_curves.sharpAmount = m_curves.sharpThreshold = 0;
        CurvesToValues(&m_curves, &m_values);
        block->sharpRadius = 0;
    }
    WriteBlock(block);
    // A recompute leaves the block its computed curves; only the filter falls back.
    if (failed && !filterStart)
        for (int ch = 1; ch < 4; ++ch)
            IdentityCurve(m_curves.sets[0][ch]);
    if (m_plan.w[4] == 30) {
        uint8_t identity[256];
        IdentityCurve(identity);
        // ApplyCurves runs samples through preCurves under the same test on plan word 4. Point
        // rows 1 to 3 serve red, green and blue.
        const int n = ClampInt(m_curves.preCount, 2, 5);
        for (int ch = 0; ch < 3; ++ch)
            SplineMap(m_curves.preX[1 + ch], m_curves.preY[1 + ch], n, identity,
                      block->preCurves[ch]);
    }
    if (block->writeBack)
        WriteResult(block, &m_curves, &m_plan, true);
    return failed;
}

// ---- the filter pass
// -------------------------------------------------------------------------------

int UCF_CLV::GetOverlap()
{
    // The result -1 means that no correction is held to size the overlap from. The radius is held
    // to the same 0..30 as in BeginFilter, so the overlap fits the mask that will run.
    const UCCorrectionBlock* block = HeldBlock();
    if (!m_resultHeld || !block)
        return -1;
    return UCUsmHalfSize(ClampInt(block->sharpRadius, 0, 30));
}

UCResult UCF_CLV::BeginFilter()
{
    ReleaseInner();
    UCCorrectionBlock* block = HeldBlock();
    if (!m_resultHeld || !block)
        return UC_ERR_NORESULT;
    if (block->refuse)
        return UC_ERR_CORRECTIONREFUSED;
    // The block is rewritten below for the inner filters; SetParams may have swapped in a
    // shorter one since its size was checked.
    UCCorrectionParams params = {};
    if (const UCResult taken = TakeParams(&params); taken != UC_OK)
        return taken;
    RecomputeInto(block, true);

    m_usm.reset(new (std::nothrow) UCF_USM(m_driver));
    if (!m_usm)
        return UC_ERR_ALLOC;
    m_usm->SetOwnerFilter(this);
    params.usm[0] = ClampInt(block->sharpRadius, 0, 30);
    // The amount is held to a signed byte and then scaled, giving -512..508. Plan word 8 at 0
    // turns it off while the radius stays.
    params.usm[1] = m_plan.w[8] != 0 ? ClampInt(block->sharpAmount, -128, 127) * 4 : 0;
    params.usm[2] = block->sharpThreshold < 0 ? 0 : block->sharpThreshold;
    params.usm[3] = block->kernelSelect;
    // The new values must be in the shared block before Initialize is sent. The memory colours
    // follow in a second write, once the mask has started.
    std::memcpy(m_params, &params, sizeof(params));
    UCResult r = m_usm->Command(UCCMD_Initialize, nullptr);
    if (r == UC_OK)
        r = m_usm->Command(UCCMD_BeginFilter, nullptr);
    if (r != UC_OK)
        return r;
    // Set only after both commands succeed, so PrepareFilter and FilterBand refuse a mask that
    // exists but was not started.
    m_filterReady = true;
    if (block->memColorFlag != 1)
        return UC_OK;

    std::memcpy(params.memColor, &block->memColor, sizeof(params.memColor));
    std::memcpy(m_params, &params, sizeof(params));
    m_memc.reset(new (std::nothrow) UCF_NEWMEMC(m_driver));
    if (!m_memc)
        return UC_ERR_ALLOC;
    r = m_memc->Command(UCCMD_Initialize, nullptr);
    if (r != UC_OK)
        return r;
    // No change asked for: the pass goes on without memory colours.
    if (m_memc->Command(UCCMD_BeginFilter, nullptr) != UC_OK)
        DropInner(m_memc);
    return UC_OK;
}

UCResult UCF_CLV::PrepareFilter()
{
    if (!m_usm || !m_filterReady)
        return UC_ERR_NOINNER;
    return m_usm->Command(UCCMD_PrepareFilter, nullptr);
}

UCResult UCF_CLV::FilterBand()
{
    if (!m_usm || !m_filterReady)
        return UC_ERR_NOINNER;
    return m_usm->Command(UCCMD_FilterBand, nullptr);
}

UCResult UCF_CLV::EndFilter()
{
    ReleaseInner();
    return UC_OK;
}

void UCF_CLV::ApplyCurves(uint8_t* rgb, int pixels) const
{
    const int32_t* p = m_plan.w;
    const uint8_t* cr = m_curves.sets[0][1];
    const uint8_t* cg = m_curves.sets[0][2];
    const uint8_t* cb = m_curves.sets[0][3];
    const bool mono = p[0] == 0;
    const UCCorrectionBlock* block = HeldBlock();
    const bool negative = p[4] == 30 && block;
    const bool memory = p[10] || p[11] || p[12] || p[13] || p[14];
    if (!mono && !negative && !memory) {
        for (int i = 0; i < pixels; ++i, rgb += 3) {
            rgb[0] = cr[rgb[0]];
            rgb[1] = cg[rgb[1]];
            rgb[2] = cb[rgb[2]];
        }
        return;
    }
    const auto& sets = m_curves.sets;
    for (int i = 0; i < pixels; ++i, rgb += 3) {
        int x[3] = {rgb[0], rgb[1], rgb[2]};
        if (mono)
            x[0] = x[1] = x[2] = (59 * rgb[1] + 30 * rgb[0] + 11 * rgb[2]) / 100;
        // The pre-curves run after the grey conversion and before the main curves, so x holds the
        // input of the main curves and X1 their output.
        if (negative)
            for (int c = 0; c < 3; ++c)
                x[c] = block->preCurves[c][x[c]];
        const int X1[3] = {cr[x[0]], cg[x[1]], cb[x[2]]};
        if (!memory) {
            rgb[0] = static_cast<uint8_t>(X1[0]);
            rgb[1] = static_cast<uint8_t>(X1[1]);
            rgb[2] = static_cast<uint8_t>(X1[2]);
            continue;
        }
        const int R1 = X1[0], G1 = X1[1], B1 = X1[2];
        // Each active class below adds a whole pixel to sum and one to k, and the result is the
        // average. A class that does not fit the pixel must therefore add the plain one, or the
        // average would come out too dark.
        int sum[3] = {0, 0, 0};
        int k = 0;
        auto plain = [&]() {
            for (int c = 0; c < 3; ++c)
                sum[c] += X1[c];
        };
        auto blend = [&](int q, int set) {
            for (int c = 0; c < 3; ++c)
                sum[c] += ((256 - q) * X1[c] + q * sets[set][1 + c][x[c]]) >> 8;
        };
        if (p[10]) {
            ++k;
            // The green excess is the weight, capped at 256 so that the other share cannot go
            // negative. R1 60, G1 120 and B1 80 give q = 100; with a set value of 150 the green
            // sample becomes (156 * 120 + 100 * 150) >> 8 = 131.
            int q = G1 != 0 ? 2 * G1 - R1 - B1 : 0;
            q = q > 256 ? 256 : q;
            q >= 1 ? blend(q, 1) : plain();
        }
        if (p[11]) {
            ++k;
            int q = B1 != 0 ? 2 * B1 - R1 - G1 : 0;
            q = q > 256 ? 256 : q;
            q >= 1 ? blend(q, 2) : plain();
        }
        if (p[12]) {
            ++k;
            const int q = 2 * R1 - G1 - B1;
            if (q > 0 && q < 256) {
                // The set counts fully at q = 128 and fades towards both ends: at q = 64, w is 64
                // and the two shares are equal. The shares add up to 128, hence the shift by 7.
                const int w = Abs(128 - q);
                for (int c = 0; c < 3; ++c)
                    sum[c] += (sets[3][1 + c][x[c]] * (128 - w) + w * X1[c]) >> 7;
            } else {
                plain();
            }
        }
        if (p[13]) {
            ++k;
            int q = 0;
            // Word 13 also picks the weight: 2 takes the red excess, 4 the red sample itself.
            // Another nonzero value leaves q at 0 and adds the plain pixel.
            if (p[13] == 2 && R1 != 0)
                q = 2 * R1 - G1 - B1;
            else if (p[13] == 4)
                q = R1;
            q = q > 256 ? 256 : q;
            q >= 1 ? blend(q, 4) : plain();
        }
        if (p[14]) {
            ++k;
            // Bright pixels with little saturation get the most of set 5: a mean of 200 and a
            // saturation of 10 give t = 66, so the set weighs 190 of 256. Unlike sets 1 to 4, this
            // one is looked up with the curve output X1.
            const int t = GetSaturation(R1, G1, B1) + 256 - (R1 + G1 + B1) / 3;
            if (t < 256) {
                for (int c = 0; c < 3; ++c)
                    sum[c] += (sets[5][1 + c][X1[c]] * (256 - t) + t * X1[c]) >> 8;
            } else {
                plain();
            }
        }
        // k is at least 1 here, since this point is reached only with one of the five plan words
        // nonzero.
        for (int c = 0; c < 3; ++c)
            rgb[c] = Clamp8(sum[c] / k);
    }
}

void UCF_CLV::ApplyRow(uint8_t* rgb, int pixels)
{
    ApplyCurves(rgb, pixels);
    const int sr = m_curves.saturation[1], sg = m_curves.saturation[2], sb = m_curves.saturation[3];
    if (sr || sg || sb) {
        uint8_t* px = rgb;
        for (int i = 0; i < pixels; ++i, px += 3) {
            const int R = px[0], G = px[1], B = px[2];
            const int m = (R + G + B) / 3;
            // The distance from the pixel's mean is scaled in percent: with sr 50, R 200 and m 150
            // the sample becomes 225, while sr -100 would leave the mean itself. The samples are
            // read before the first write, so the three channels share one mean.
            px[0] = Clamp8(R + sr * (R - m) / 100);
            px[1] = Clamp8(G + sg * (G - m) / 100);
            px[2] = Clamp8(B + sb * (B - m) / 100);
        }
    }
    // Memory colours come last and work on the corrected samples. The flag alone does not decide,
    // because BeginFilter drops m_memc when that filter declines to start.
    const UCCorrectionBlock* block = HeldBlock();
    if (m_memc && block && block->memColorFlag == 1)
        m_memc->ApplyRow(rgb, pixels);
}

UCFilter* CreateFilter_UCF_CLV(UtilFilter* driver)
{
    return new (std::nothrow) UCF_CLV(driver);
}
