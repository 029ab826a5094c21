// Tests of the automatic photo correction: helpers, curves, plan tables, analysis, the block
// round trip, the filter pass whole and in bands, and hostile blocks and sizes.
#include "CorrectionTestUtil.h"
#include "filters/UCF_CLV.h"
#include "filters/UCF_CLVTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

using corrtest::TestImage;

namespace
{

// Fills the table that maps each value to itself, used as the neutral input of the spline so that
// its output shows the spline alone.
void Identity(uint8_t* c)
{
    for (int i = 0; i < 256; ++i)
        c[i] = static_cast<uint8_t>(i);
}

// Sets just the statistics that the curve computation is tested with; the four channel means are
// put at a neutral 128 and all other words stay 0.
UCCorrectionStats FlatStats(int black, int white, int contrast, int subject)
{
    UCCorrectionStats st{};
    st.w[UCST_BLACK] = black;
    st.w[UCST_WHITE] = white;
    st.w[UCST_CONTRAST] = contrast;
    st.w[UCST_SUBJECT] = subject;
    for (int c = 0; c < 4; ++c)
        st.w[UCST_MEAN + c] = 128;
    return st;
}

// Starts a test from the filter's default plan and tuning with all curve values at 0. Each test
// needs its own instance, because the scene, sub-scene and compute steps write into all three
// members.
struct Defaults {
    UCCorrectionPlan plan;
    UCCorrectionTuning tuning;
    UCCorrectionCurves curves{};
    Defaults() { UCF_CLV::SetDefaultParams(&plan, &tuning, nullptr); }
};

// Mean and 5 to 95 percent spread of the luma of a picture.
void LumaSpread(const TestImage& img, double* mean, int* spread)
{
    UCPixelLayout l;
    UCGetPixelLayout(&img.desc, &l);
    std::vector<int> hist(256, 0);
    int64_t sum = 0;
    const int64_t n = static_cast<int64_t>(img.Width()) * img.Lines();
    for (int y = 0; y < img.Lines(); ++y)
        for (int x = 0; x < img.Width(); ++x) {
            const uint8_t* p = img.Pixel(x, y);
            // The weights add up to 100, so the result stays within 0 to 255 and can index the
            // histogram.
            const int v = (30 * p[l.offR] + 59 * p[l.offG] + 11 * p[l.offB]) / 100;
            ++hist[v];
            sum += v;
        }
    *mean = static_cast<double>(sum) / n;
    int64_t run = 0;
    int lo = -1, hi = -1;
    for (int i = 0; i < 256; ++i) {
        run += hist[i];
        // Whole-number forms of the 5 and 95 percent marks: run / n >= 1/20 and run / n >= 19/20.
        // For 100 pixels the low mark is the value at which the 5th pixel is reached, the high
        // mark that of the 95th.
        if (lo < 0 && run * 20 >= n)
            lo = i;
        if (hi < 0 && run * 20 >= n * 19)
            hi = i;
    }
    *spread = hi - lo;
}

} // namespace

TEST(CorrectionHelpers, HueSaturationAndRootMatchTheirDefinitions)
{
    // Hue is in degrees, with -1 for greys, which have none. Saturation runs to 256 and divides
    // the spread by the distance to the nearer end: (100, 50, 50) gives 50 x 256 / 150 = 85, and
    // (200, 100, 100), whose extremes sum to more than 255, gives 100 x 256 / (510 - 300) = 121.
    struct Case {
        int r, g, b, hue, sat;
    } cases[] = {
        {255, 0, 0, 0, 256},     {0, 255, 0, 120, 256},  {0, 0, 255, 240, 256},
        {128, 128, 128, -1, 0},  {255, 255, 0, 60, 256}, {255, 0, 255, 300, 256},
        {200, 100, 100, 0, 121}, {100, 50, 50, 0, 85},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UCF_CLV::GetHue(c.r, c.g, c.b), c.hue) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(UCF_CLV::GetSaturation(c.r, c.g, c.b), c.sat) << c.r << "," << c.g << "," << c.b;
    }
    // The root is rounded down, as 15 gives 3 and 17 gives 4. The largest 32-bit value must not
    // overflow on the way to 65535.
    const uint32_t roots[][2] = {
        {0, 0}, {1, 1}, {15, 3}, {16, 4}, {17, 4}, {65025, 255}, {4294967295u, 65535}};
    for (const auto& r : roots)
        EXPECT_EQ(UCF_CLV::ISqrt(r[0]), r[1]) << r[0];
}

TEST(CorrectionHelpers, IntegerLogarithmAndGammaTableReproduceTheirValues)
{
    EXPECT_EQ(UCF_CLV::IntLog(1), 0);
    // The scale is 5000 times the natural logarithm: 0.6931 x 5000 rounds to 3466. Zero, which has
    // no logarithm, gives 0.
    EXPECT_EQ(UCF_CLV::IntLog(2), 3466);
    EXPECT_EQ(UCF_CLV::IntLog(255), 27706);
    EXPECT_EQ(UCF_CLV::IntLog(509), 31162);
    EXPECT_EQ(UCF_CLV::IntLog(0), 0);
    EXPECT_EQ(UCF_CLV::IntLog(1021), 0); // a prime beyond the table adds nothing
    uint8_t gamma[256];
    // An exponent of 2048 stands for 1.0 and gives the identity. With 2498, about 1.22, the value
    // 64 becomes 255 x (64 / 255) ^ 1.22, which is 47.
    UCF_CLV::MakeGammaTable(2048, gamma);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(gamma[i], i);
    UCF_CLV::MakeGammaTable(2498, gamma);
    EXPECT_EQ(gamma[64], 47);
    EXPECT_EQ(gamma[128], 110);
    EXPECT_EQ(gamma[192], 181);
    // Exponents of zero, below zero or far too large must still give a table that does not fall,
    // since a falling one would swap dark and light tones.
    for (int e : {1, 0, -100, 1 << 20}) {
        UCF_CLV::MakeGammaTable(e, gamma);
        for (int i = 1; i < 256; ++i)
            EXPECT_GE(gamma[i], gamma[i - 1]) << e;
    }
}

TEST(CorrectionHelpers, SplineReproducesTheBrightnessCurves)
{
    uint8_t id[256], out[256];
    Identity(id);
    const int kx[3] = {0, 64, 255};
    const int up[3] = {0, 94, 255};
    // The curve has to pass through its inner knot: 64 is lifted by 30 to 94, and in the second
    // case 192 is lowered by 30 to 162.
    UCF_CLV::SplineMap(kx, up, 3, id, out);
    EXPECT_EQ(out[64], 94);
    EXPECT_EQ(out[0], 0);
    const int kx2[3] = {0, 192, 255};
    const int down[3] = {0, 162, 255};
    UCF_CLV::SplineMap(kx2, down, 3, id, out);
    EXPECT_EQ(out[192], 162);
    const int k5[5] = {0, 64, 128, 192, 255};
    // Knots on a straight line must give back that line exactly, at each of the 256 places and not
    // just at the knots.
    UCF_CLV::SplineMap(k5, k5, 5, id, out);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(out[i], i);
    // A contrast far out of range stays inside the arithmetic (checked under UBSan).
    const int kx4[4] = {0, 64, 192, 255};
    const int wild[4] = {0, 64 - 1600, 192 + 1600, 255};
    UCF_CLV::SplineMap(kx4, wild, 4, id, out);
    EXPECT_EQ(out[0], 0);
}

// The block is handed over as raw bytes with its size beside it, and SetResult turns down any
// other size. Adding or reordering members in a way that changes these sizes would make the blocks
// of existing callers unusable.
TEST(CorrectionBlock, HasTheExchangedSize)
{
    EXPECT_EQ(sizeof(UCCorrectionBlock), 16028u);
    EXPECT_EQ(sizeof(UCCorrectionParams), 56u);
}

TEST(CorrectionCurves, LevelsFollowTheStatistics)
{
    // A flat photo (contrast statistic 0) gets the contrast term of the levels step: the root
    // of 64 times the contrast gain, which the sub-scenes 53, 54 and 526 make negative (a
    // slight reduction, in signed arithmetic).
    struct Case {
        // The gain stretches the range between black and white to 255: for 10 and 245 it is 255 x
        // 255 / 235 = 276, and the offset is the black level. At strength 0 the same picture gets
        // the neutral 255 and 0.
        int black, white, strength, gain, offset;
        int subScene, contrastStat, contrast;
    } cases[] = {
        {0, 255, 5, 255, 0, 0, 80, 0},    {10, 245, 5, 276, 10, 0, 80, 0},
        {10, 245, 0, 255, 0, 0, 80, 0},   {0, 255, 5, 255, 0, 0, 0, 8},
        {0, 255, 5, 255, 0, 53, 0, -10},  {0, 255, 5, 255, 0, 54, 0, -20},
        {0, 255, 3, 255, 0, 526, 0, -6},  {0, 255, 0, 255, 0, 54, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "black " << c.black << " sub-scene " << c.subScene
                                        << " strength " << c.strength);
        Defaults d;
        d.plan.w[2] = c.strength;
        if (c.subScene != 0) {
            d.plan.w[3] = c.subScene;
            // The scene type is applied before the sub-scene, so that the more special preset has
            // the last word on the values both of them write.
            UCF_CLV::ApplySceneType(&d.curves, &d.plan, &d.tuning);
            UCF_CLV::ApplySubScene(&d.curves, &d.plan, &d.tuning);
        }
        // Cleared after the presets, because they write into this range themselves; sub-scene 50,
        // for instance, sets word 5. Word 4 is left on, as it drives the levels.
        for (int i = 5; i <= 8; ++i)
            d.plan.w[i] = 0; // levels only
        UCCorrectionStats st = FlatStats(c.black, c.white, c.contrastStat, 128);
        EXPECT_EQ(UCF_CLV::ComputeCorrection(1000, 800, &st, &d.curves, &d.plan, &d.tuning), 0);
        EXPECT_EQ(d.curves.gain, c.gain);
        EXPECT_EQ(d.curves.offset, c.offset);
        EXPECT_EQ(d.curves.contrast, c.contrast);
        // Neutral levels must give curves that change nothing in all four channels, without so
        // much as a rounding step.
        if (c.gain == 255 && c.offset == 0 && c.contrast == 0) {
            for (int ch = 0; ch < 4; ++ch)
                for (int i = 0; i < 256; ++i) {
                    ASSERT_EQ(d.curves.sets[0][ch][i], i);
                }
        }
        // A reduced contrast lifts the shadows' knot and lowers the highlights' one.
        if (c.contrast < 0) {
            EXPECT_GT(d.curves.sets[0][0][64], 64);
            EXPECT_LT(d.curves.sets[0][0][192], 192);
        }
        if (c.strength == 0) {
            EXPECT_EQ(d.curves.contrast, 0);
            EXPECT_EQ(d.curves.brightness, 0);
        }
    }
}

// The statistics differ only in the subject word, 60 against 200, so the sign of the brightness
// can come from nothing else.
TEST(CorrectionCurves, BrightnessFollowsTheSubjectBothWays)
{
    // A subject darker than its target brightens, a brighter one darkens.
    Defaults dark, bright;
    UCCorrectionStats st = FlatStats(0, 255, 40, 60);
    UCF_CLV::ComputeCorrection(1000, 800, &st, &dark.curves, &dark.plan, &dark.tuning);
    EXPECT_GT(dark.curves.brightness, 0);
    st = FlatStats(0, 255, 40, 200);
    UCF_CLV::ComputeCorrection(1000, 800, &st, &bright.curves, &bright.plan, &bright.tuning);
    EXPECT_LT(bright.curves.brightness, 0);
    EXPECT_LT(bright.curves.sets[0][0][128], 128);
}

// Unlike ComputeCorrection, this path takes no statistics: it builds the curves from the levels
// and amounts that already stand in the curve structure.
TEST(CorrectionCurves, SimpleRecomputeBuildsCurvesFromTheValuesAlone)
{
    Defaults d;
    d.curves.black = 10;
    d.curves.white = 245;
    d.curves.brightness = 30;
    d.plan.w[8] = 10;
    d.curves.sharpAmount = 25;
    UCF_CLV::SimpleRecompute(&d.curves, &d.plan, &d.tuning);
    EXPECT_EQ(d.curves.sets[0][2][10], 0);    // the black level goes to 0
    EXPECT_GT(d.curves.sets[0][2][64], 64);   // brightened
    EXPECT_GE(d.curves.sets[0][2][250], 254); // the integer spline may miss its end knot
    // Word 8 at 10 switches sharpening off, and the recompute clears the amount of 25 that was set
    // above.
    EXPECT_EQ(d.curves.sharpAmount, 0);
    Defaults off;
    // With words 4 to 8 at 0 the black and white levels do not count. Both are 0 here, which would
    // be an empty range to stretch, and the result is still the identity.
    for (int i = 4; i <= 8; ++i)
        off.plan.w[i] = 0;
    UCF_CLV::SimpleRecompute(&off.curves, &off.plan, &off.tuning);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(off.curves.sets[0][1][i], i);
}

TEST(CorrectionPlan, SceneTypesWriteTheirPlanWords)
{
    // Plan words 4 to 13 per scene type; -1 keeps the default plan's word.
    const int expected[12][10] = {
        {0, 0, 0, 0, 0, -1, 0, 0, 0, 0}, {3, 3, 3, 3, 3, -1, 0, 0, 0, 0},
        {2, 4, 3, 2, 2, -1, 0, 0, 2, 0}, {4, 2, 3, 4, 4, -1, 2, 2, 0, 0},
        {3, 0, 1, 3, 2, 2, 0, 0, 0, 2},  {3, 1, 0, 3, 3, 2, 0, 0, 0, 0},
        {2, 4, 2, 4, 3, -1, 2, 0, 0, 0}, {4, 3, 2, 3, 5, -1, 0, 0, 0, 0},
        {5, 3, 3, 4, 5, -1, 0, 0, 0, 0}, {2, 5, 3, 3, 3, -1, 0, 0, 0, 0},
        {3, 3, 3, 4, 4, -1, 0, 0, 4, 0}, {3, 4, 3, 3, 4, -1, 0, 0, 2, 0},
    };
    for (int type = 0; type < 12; ++type) {
        Defaults d;
        d.plan.w[1] = type;
        // The marker differs from the 2 that scene types 4 and 5 write, so a kept word can be told
        // from a written one.
        d.plan.w[9] = 7; // marks a kept word 9
        UCF_CLV::ApplySceneType(&d.curves, &d.plan, &d.tuning);
        for (int i = 0; i < 10; ++i) {
            const int want =
                expected[type][i] < 0 ? (i == 5 ? 7 : kClvDefaultPlan[4 + i]) : expected[type][i];
            EXPECT_EQ(d.plan.w[4 + i], want) << "type " << type << " word " << 4 + i;
        }
        EXPECT_EQ(d.curves.saturation[1], type == 10 ? 10 : 0);
    }
    Defaults out;
    // The table covers types 0 to 11. Type 12 is the first one outside it and must leave these
    // plan words as they were.
    out.plan.w[1] = 12;
    const UCCorrectionPlan before = out.plan;
    UCF_CLV::ApplySceneType(&out.curves, &out.plan, &out.tuning);
    for (int i = 4; i <= 12; ++i)
        EXPECT_EQ(out.plan.w[i], before.w[i]);
}

// A plan word holds a small level, and ApplySceneType translates it into the tuning word that the
// computation reads. Word 5 feeds two of them, 4 and 30. A level is a choice from a list and not
// an amount: word 8 at 5 gives 600, but at 10 it means off and gives 0.
TEST(CorrectionPlan, LevelWordsSetTheirTuning)
{
    struct Case {
        int word, value, tuningWord, expected;
    } cases[] = {
        {4, 2, 5, 2},   {4, 5, 5, 16},   {4, 7, 5, 0},     {5, 1, 4, 86},
        {5, 4, 4, 153}, {5, 5, 30, 70},  {5, 3, 30, 100},  {6, 4, 6, 6},
        {6, 0, 6, 0},   {7, 5, 27, 160}, {7, 1, 27, 96},   {8, 5, 28, 600},
        {8, 10, 28, 0}, {10, 4, 9, 128}, {12, 4, 16, 243}, {14, 4, 25, -32},
    };
    for (const Case& c : cases) {
        Defaults d;
        d.plan.w[1] = 255; // no scene type rewrites the words under test
        d.plan.w[c.word] = c.value;
        UCF_CLV::ApplySceneType(&d.curves, &d.plan, &d.tuning);
        EXPECT_EQ(d.tuning.w[c.tuningWord], c.expected) << c.word << "=" << c.value;
    }
}

TEST(CorrectionPlan, SubScenesSetTheirValues)
{
    struct Case {
        int preset;
        // A plain function pointer lets one table look into any of the three structures; the
        // lambdas below capture nothing and so convert to it.
        int (*probe)(const UCCorrectionCurves&, const UCCorrectionPlan&, const UCCorrectionTuning&);
        int expected;
    } cases[] = {
        {1, [](auto&, auto& p, auto&) { return p.w[12]; }, 2},
        {1, [](auto&, auto&, auto& t) { return t.w[16]; }, 230},
        {3, [](auto&, auto&, auto& t) { return t.w[10]; }, 20},
        {6, [](auto&, auto&, auto& t) { return t.w[22]; }, 4},
        {9, [](auto& c, auto&, auto&) { return c.balance[2]; }, -30},
        {12, [](auto& c, auto&, auto&) { return c.balance[1]; }, -20},
        {50, [](auto&, auto& p, auto&) { return p.w[5]; }, 5},
        {52, [](auto& c, auto&, auto&) { return c.balance[0]; }, 10},
        {53, [](auto&, auto&, auto& t) { return t.w[5]; }, -5},
        {500, [](auto&, auto& p, auto&) { return p.w[0]; }, 0},
        {501, [](auto& c, auto&, auto&) { return c.tone[2]; }, -25},
        {502, [](auto& c, auto&, auto&) { return c.contrast; }, 16},
        {506, [](auto& c, auto&, auto&) { return c.brightness; }, -30},
        {507, [](auto& c, auto&, auto&) { return c.saturation[3]; }, 20},
        {508, [](auto& c, auto&, auto&) { return c.sharpAmount; }, 30},
        {509, [](auto& c, auto&, auto&) { return c.skin[2]; }, -5},
        {523, [](auto&, auto&, auto& t) { return t.w[4]; }, 90},
        {525, [](auto&, auto&, auto& t) { return t.w[27]; }, 160},
        {961, [](auto&, auto& p, auto&) { return p.w[4]; }, 30},
        {961, [](auto& c, auto&, auto&) { return c.preY[1][0]; }, 255},
    };
    for (const Case& c : cases) {
        Defaults d;
        d.plan.w[3] = c.preset;
        // A sub-scene is applied on top of the scene type, in the same order as in the levels
        // test; the probe sees the state after both.
        UCF_CLV::ApplySceneType(&d.curves, &d.plan, &d.tuning);
        UCF_CLV::ApplySubScene(&d.curves, &d.plan, &d.tuning);
        EXPECT_EQ(c.probe(d.curves, d.plan, d.tuning), c.expected) << "preset " << c.preset;
    }
    // Word 8 of 10 removes sharpening even when a preset set an amount.
    Defaults d;
    d.plan.w[3] = 508;
    d.plan.w[8] = 10;
    // Type 255 matches no scene, so the 10 in word 8 survives ApplySceneType. Preset 508 alone
    // would leave an amount of 30.
    d.plan.w[1] = 255;
    UCF_CLV::ApplySceneType(&d.curves, &d.plan, &d.tuning);
    UCF_CLV::ApplySubScene(&d.curves, &d.plan, &d.tuning);
    EXPECT_EQ(d.curves.sharpAmount, 0);
}

// ---- analysis ----------------------------------------------------------------------------------

TEST(CorrectionAnalysis, TooLittleDataIsRefused)
{
    // Pictures of a single colour: one in the middle range, one white and one nearly black. None
    // has a spread of tones to build levels from.
    struct Case {
        uint8_t r, g, b;
    } cases[] = {{90, 120, 60}, {255, 255, 255}, {1, 1, 1}};
    for (const Case& c : cases) {
        TestImage img(400, 300, UCPF_Rgb8);
        for (int y = 0; y < img.Lines(); ++y)
            for (int x = 0; x < img.Width(); ++x) {
                uint8_t* p = img.Pixel(x, y);
                p[0] = c.r, p[1] = c.g, p[2] = c.b;
            }
        const UCCorrectionParams params = corrtest::Params();
        UtilFilter f(&img.desc, nullptr, UCFID_CLV, sizeof(params), &params);
        ASSERT_EQ(f.LastError(), UC_OK);
        EXPECT_EQ(f.Run(nullptr, UCRUN_ANALYSE, 0), UC_ERR_TOOLITTLEDATA);
        // The refused block is still in the work slot, with its flag set, but GetResult does not
        // lend it out. A filter run then stops with the same missing result instead of starting an
        // analysis of its own.
        const auto* block = static_cast<const UCCorrectionBlock*>(f.GetWork(UC_SLOT_RESULT));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->refuse, 1);
        UCDataRef ref;
        EXPECT_EQ(f.GetResult(&ref), UC_ERR_NORESULT);
        EXPECT_EQ(f.Run(nullptr, UCRUN_FILTER, 0), UC_ERR_NORESULT);
    }
}

TEST(CorrectionAnalysis, SamplesEveryDthPixelAndCountsThemOnce)
{
    TestImage img = corrtest::Photo(4000, 3000, UCPF_Rgb8, 10, 245);
    auto block = std::make_unique<UCCorrectionBlock>();
    ASSERT_EQ(corrtest::Analyse(img, block.get()), UC_OK);
    EXPECT_GT(block->sampleCount, 700000);
    // One pixel in four is taken each way: 4000 / 4 x 3000 / 4 = 750000 at most.
    EXPECT_LE(block->sampleCount, 750000);
    for (int c = 0; c < 4; ++c) {
        int64_t sum = 0;
        // Each sample must be counted once in every one of the four histograms, so each of them
        // adds up to the sample count.
        for (int v : block->histogram[c])
            sum += v;
        EXPECT_EQ(sum, block->sampleCount);
    }
    EXPECT_EQ(block->editFlag, 1);
    EXPECT_EQ(block->sharpRadius, 12);
    EXPECT_EQ(block->kernelSelect, 1);
    EXPECT_EQ(block->plan[2], 5);
    EXPECT_EQ(block->refuse, 0);
}

// The same picture in three byte orders. The blocks are compared as raw bytes, so a channel mix-up
// in any statistic, histogram or curve would show, and so would an alpha byte that found its way
// into the sums.
TEST(CorrectionAnalysis, ChannelOrderDoesNotChangeTheBlock)
{
    TestImage rgb = corrtest::Photo(640, 480, UCPF_Rgb8, 20, 230, 3);
    TestImage bgr = corrtest::Photo(640, 480, UCPF_Bgr8, 20, 230, 3);
    TestImage bgra = corrtest::Photo(640, 480, UCPF_Bgra8, 20, 230, 3);
    auto a = std::make_unique<UCCorrectionBlock>();
    auto b = std::make_unique<UCCorrectionBlock>();
    auto c = std::make_unique<UCCorrectionBlock>();
    ASSERT_EQ(corrtest::Analyse(rgb, a.get()), UC_OK);
    ASSERT_EQ(corrtest::Analyse(bgr, b.get()), UC_OK);
    ASSERT_EQ(corrtest::Analyse(bgra, c.get()), UC_OK);
    EXPECT_EQ(std::memcmp(a.get(), b.get(), sizeof(*a)), 0);
    EXPECT_EQ(std::memcmp(a.get(), c.get(), sizeof(*a)), 0);
}

TEST(CorrectionAnalysis, BandedAnalysisCompletes)
{
    TestImage img = corrtest::Photo(1200, 900, UCPF_Bgr8, 30, 200);
    const UCCorrectionParams params = corrtest::Params();
    UtilFilter f(&img.desc, nullptr, UCFID_CLV, sizeof(params), &params);
    int remaining = 0;
    // The order of calls matters: begin, then the bands from top to bottom until no lines remain,
    // then end. Only after that can the result be fetched.
    ASSERT_EQ(f.BeginAnalysis(&remaining), UC_OK);
    for (int y = 0; y < img.Lines(); y += 160) {
        // The last band is shorter: 900 lines make five bands of 160 and one of 100.
        const int n = std::min(160, img.Lines() - y);
        UCImageDesc band = filtertest::BandOf(img, y, n);
        ASSERT_EQ(f.AnalyseBand(&band, &remaining), UC_OK);
    }
    EXPECT_EQ(remaining, 0);
    ASSERT_EQ(f.EndAnalysis(), UC_OK);
    UCDataRef ref;
    ASSERT_EQ(f.GetResult(&ref), UC_OK);
    EXPECT_EQ(ref.size, 16028);
    // The default sharpening radius 12 needs two lines of overlap in a band run.
    int overlap = 0;
    ASSERT_EQ(f.BeginFilter(&overlap, &remaining), UC_OK);
    EXPECT_EQ(overlap, 2);
    EXPECT_EQ(f.EndFilter(), UC_OK);
}

// ---- the block round trip
// ------------------------------------------------------------------------

TEST(CorrectionBlockRoundTrip, FetchAdjustRecomputeHandBack)
{
    TestImage img = corrtest::Photo(640, 480, UCPF_Rgb8, 30, 200);
    const UCCorrectionParams params = corrtest::Params();
    UtilFilter f(&img.desc, nullptr, UCFID_CLV, sizeof(params), &params);
    UCDataRef ref;
    EXPECT_EQ(f.GetResult(&ref), UC_ERR_NORESULT);
    ASSERT_EQ(f.Run(nullptr, UCRUN_ANALYSE, 0), UC_OK);
    ASSERT_EQ(f.GetResult(&ref), UC_OK);
    ASSERT_EQ(ref.size, 16028);
    auto copy = std::make_unique<UCCorrectionBlock>();
    // ref.data points at a block lent by the filter, so the edits are made in a copy.
    std::memcpy(static_cast<void*>(copy.get()), ref.data, sizeof(*copy));
    copy->plan[1] = 3; // a scene type
    auto* clv = dynamic_cast<UCF_CLV*>(f.Filter());
    ASSERT_NE(clv, nullptr);
    EXPECT_EQ(clv->Recompute(copy.get()), UC_OK);
    EXPECT_EQ(clv->Recompute(nullptr), UC_ERR_BADARG);
    EXPECT_EQ(copy->plan[10], 2); // scene type 3 turns the green correction on
    UCDataRef back{16028, copy.get()};
    EXPECT_EQ(f.SetResult(&back), UC_OK);
    // The very block that GetResult lent out, handed straight back.
    ASSERT_EQ(f.GetResult(&ref), UC_OK);
    EXPECT_EQ(f.SetResult(&ref), UC_OK);
    ASSERT_EQ(f.GetResult(&ref), UC_OK);
    EXPECT_EQ(clv->SetResult(&ref), UC_OK); // straight to the filter, without a driver copy
    ASSERT_EQ(f.GetResult(&ref), UC_OK);
    // Handing the lent block back copies it onto itself; the scene type set earlier must still be
    // there, and not a block cleared before the copy.
    EXPECT_EQ(static_cast<UCCorrectionBlock*>(ref.data)->plan[1], 3);
    UCDataRef bad{16000, copy.get()};
    EXPECT_EQ(f.SetResult(&bad), UC_ERR_BADARG);
    UCDataRef null{16028, nullptr};
    EXPECT_EQ(f.SetResult(&null), UC_ERR_BADARG);
    // The two refused blocks above did not displace the good one, so the filter can still run.
    EXPECT_EQ(f.Run(nullptr, UCRUN_FILTER, 0), UC_OK);
}

// With the flag at 0 the values in the block are taken as the caller's own. The analysis leaves it
// at 1, and then Recompute derives the levels, contrast and brightness from the statistics and
// would overwrite the edits.
TEST(CorrectionBlockRoundTrip, EditFlagZeroKeepsTheBlockValues)
{
    TestImage img = corrtest::Photo(640, 480, UCPF_Rgb8, 30, 200);
    auto block = std::make_unique<UCCorrectionBlock>();
    ASSERT_EQ(corrtest::Analyse(img, block.get()), UC_OK);
    block->editFlag = 0;
    block->blackLevel = 7;
    // Counted down from white: a cut of 11 puts the white level at 255 - 11 = 244.
    block->whiteCut = 11;
    block->contrast = 9;
    block->brightness = -13;
    block->saturation[1] = 17;
    const UCCorrectionParams params = corrtest::Params();
    UtilFilter f(&img.desc, nullptr, UCFID_CLV, sizeof(params), &params);
    auto* clv = dynamic_cast<UCF_CLV*>(f.Filter());
    ASSERT_NE(clv, nullptr);
    ASSERT_EQ(clv->Recompute(block.get()), UC_OK);
    // Recompute also records the manual values in the plan, by setting word 4 to 255.
    EXPECT_EQ(block->plan[4], 255);
    EXPECT_EQ(block->blackLevel, 7);
    EXPECT_EQ(block->whiteCut, 11);
    EXPECT_EQ(block->contrast, 9);
    EXPECT_EQ(block->brightness, -13);
    EXPECT_EQ(block->saturation[1], 17);
}

TEST(CorrectionBlockRoundTrip, UserCurvesAreAppliedUnchanged)
{
    TestImage img = corrtest::Photo(320, 240, UCPF_Rgb8, 30, 200);
    auto block = std::make_unique<UCCorrectionBlock>();
    ASSERT_EQ(corrtest::Analyse(img, block.get()), UC_OK);
    block->userCurves = 1;
    // No scene type, sharpening or channel saturation: the curves alone.
    block->plan[1] = 255;
    block->plan[8] = 0;
    block->plan[7] = 0;
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < 256; ++i)
            block->curves[0][ch][i] = static_cast<uint8_t>(255 - i);
    TestImage out(320, 240, UCPF_Rgb8);
    // An inverting curve is something no automatic correction would give, so a match proves that
    // the caller's curves reached the pixels. All bytes can be compared because a row of 320 x 3 =
    // 960 bytes needs no padding.
    ASSERT_EQ(corrtest::FilterWhole(img, out, *block), UC_OK);
    for (size_t i = 0; i < img.bytes.size(); ++i)
        ASSERT_EQ(out.bytes[i], 255 - img.bytes[i]) << i;
}

TEST(CorrectionBlockRoundTrip, NegativePresetInvertsThroughThePreCurves)
{
    TestImage img = corrtest::Photo(320, 240, UCPF_Rgb8, 30, 200);
    auto block = std::make_unique<UCCorrectionBlock>();
    ASSERT_EQ(corrtest::Analyse(img, block.get()), UC_OK);
    block->plan[3] = 961;
    const UCCorrectionParams params = corrtest::Params();
    UtilFilter f(&img.desc, nullptr, UCFID_CLV, sizeof(params), &params);
    ASSERT_EQ(dynamic_cast<UCF_CLV*>(f.Filter())->Recompute(block.get()), UC_OK);
    // The inversion pivots on 128, which maps to itself, where 255 - i would give 127. There is
    // one such curve for each colour, and none for the luma.
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_EQ(block->preCurves[ch][0], 255);
        EXPECT_EQ(block->preCurves[ch][128], 128);
        EXPECT_EQ(block->preCurves[ch][255], 0);
    }
}

// ---- the filter pass
// ------------------------------------------------------------------------------

TEST(CorrectionPass, WithoutSharpeningTheOutputIsTheCurves)
{
    TestImage img = corrtest::Photo(500, 350, UCPF_Bgr8, 20, 180);
    auto block = std::make_unique<UCCorrectionBlock>();
    ASSERT_EQ(corrtest::Analyse(img, block.get()), UC_OK);
    block->plan[1] = 255; // no scene type rewrites the words below
    block->plan[8] = 0;
    block->plan[7] = 0;      // the channel saturation would move the curved values
    block->sharpAmount = 40; // ignored: word 8 is 0
    TestImage out(500, 350, UCPF_Bgr8);
    ASSERT_EQ(corrtest::FilterWhole(img, out, *block), UC_OK);
    // The pass writes the curves it used into its own block; recompute a copy the same way.
    const UCCorrectionParams params = corrtest::Params();
    UtilFilter f(&img.desc, nullptr, UCFID_CLV, sizeof(params), &params);
    // Recomputes a copy, so the block handed to the pass is left as it was and both start from the
    // same values.
    auto expect = std::make_unique<UCCorrectionBlock>(*block);
    dynamic_cast<UCF_CLV*>(f.Filter())->Recompute(expect.get());
    int changed = 0;
    for (int y = 0; y < img.Lines(); ++y)
        for (int x = 0; x < img.Width(); ++x) {
            const uint8_t* s = img.Pixel(x, y);
            const uint8_t* o = out.Pixel(x, y);
            // Curve 0 belongs to the luma, so red, green and blue use 1, 2 and 3, while a Bgr8
            // pixel stores them at bytes 2, 1 and 0.
            ASSERT_EQ(o[2], expect->curves[0][1][s[2]]);
            ASSERT_EQ(o[1], expect->curves[0][2][s[1]]);
            ASSERT_EQ(o[0], expect->curves[0][3][s[0]]);
            changed += o[1] != s[1];
        }
    // Without this check, curves that change nothing would pass the comparison as well.
    EXPECT_GT(changed, 0);
}

// Sharpening reads the lines around a pixel, so a band boundary shows at once if the overlap is
// wrong. Five routes must give the same bytes: whole, bands cut by the driver, bands fed by the
// caller, and in place both whole and in bands.
TEST(CorrectionPass, BandsGiveTheBytesOfTheWholePicture)
{
    for (int format : {UCPF_Rgb8, UCPF_Bgra8}) {
        TestImage img = corrtest::Photo(333, 257, format, 15, 210, 11);
        auto block = std::make_unique<UCCorrectionBlock>();
        ASSERT_EQ(corrtest::Analyse(img, block.get()), UC_OK);
        block->plan[1] = 3; // memory colours and sharpening take part
        block->plan[12] = 2;
        block->plan[13] = 2;
        block->plan[14] = 1;
        block->sharpAmount = 20;
        block->sharpThreshold = 2;
        TestImage whole = img, run = img, caller = img; // alpha is not written
        ASSERT_EQ(corrtest::FilterWhole(img, whole, *block), UC_OK);
        // Bands of 10 lines do not divide 257, so the last one has 7 lines and the short end is
        // covered too.
        ASSERT_EQ(corrtest::FilterWhole(img, run, *block, 10), UC_OK);
        const UCCorrectionParams params = corrtest::Params();
        ASSERT_EQ(corrtest::FilterCallerBands(img, caller, UCFID_CLV, sizeof(params), &params,
                                              block.get(), 10),
                  UC_OK);
        EXPECT_EQ(whole.bytes, run.bytes);
        EXPECT_EQ(whole.bytes, caller.bytes);
        EXPECT_NE(whole.bytes, img.bytes);
        // In place over the source gives the same bytes too.
        TestImage inplace = img;
        const UCCorrectionParams p2 = corrtest::Params();
        UtilFilter f(&inplace.desc, nullptr, UCFID_CLV, sizeof(p2), &p2);
        UCDataRef ref{16028, block.get()};
        ASSERT_EQ(f.SetResult(&ref), UC_OK);
        ASSERT_EQ(f.Run(nullptr, UCRUN_FILTER, 0), UC_OK);
        EXPECT_EQ(inplace.bytes, whole.bytes);
        // The hardest case: each band overwrites source lines that the next band still needs as
        // neighbours for its sharpening, so their original values have to be kept.
        TestImage inplaceBands = img;
        UtilFilter g(&inplaceBands.desc, nullptr, UCFID_CLV, sizeof(p2), &p2);
        ASSERT_EQ(g.SetResult(&ref), UC_OK);
        ASSERT_EQ(g.Run(nullptr, UCRUN_FILTER, 10), UC_OK);
        EXPECT_EQ(inplaceBands.bytes, whole.bytes);
    }
}

TEST(CorrectionPass, RefusedBlockLeavesTheDestinationUntouched)
{
    TestImage img = corrtest::Photo(320, 240, UCPF_Rgb8, 30, 200);
    auto block = std::make_unique<UCCorrectionBlock>();
    ASSERT_EQ(corrtest::Analyse(img, block.get()), UC_OK);
    // The flag travels inside the block, so a refusal also holds when the block comes from the
    // caller and not from an analysis of this filter.
    block->refuse = 1;
    TestImage out(320, 240, UCPF_Rgb8);
    // A known fill shows any write made before the refusal was noticed.
    out.FillWith(77);
    EXPECT_EQ(corrtest::FilterWhole(img, out, *block), UC_ERR_CORRECTIONREFUSED);
    for (uint8_t b : out.bytes)
        ASSERT_EQ(b, 77);
}

TEST(CorrectionPass, DarkFlatPhotoBrightensAndBrightPhotoDoesNot)
{
    struct Case {
        int lo, hi;
        bool brighter;
    } cases[] = {{20, 80, true}, {150, 250, false}};
    for (const Case& c : cases) {
        TestImage img = corrtest::Photo(800, 600, UCPF_Rgb8, c.lo, c.hi, 5);
        TestImage out(800, 600, UCPF_Rgb8);
        const UCCorrectionParams params = corrtest::Params();
        UtilFilter f(&img.desc, &out.desc, UCFID_CLV, sizeof(params), &params);
        // Analysis and filter in a single call, without a block passing through the caller.
        ASSERT_EQ(f.Run(nullptr, UCRUN_BOTH, 0), UC_OK);
        double inMean, outMean;
        int inSpread, outSpread;
        LumaSpread(img, &inMean, &inSpread);
        LumaSpread(out, &outMean, &outSpread);
        if (c.brighter) {
            // A dark, narrow picture must gain both in mean and in spread; the margin of 10 keeps
            // a rounding effect from passing as a correction.
            EXPECT_GT(outMean, inMean + 10) << c.lo;
            EXPECT_GT(outSpread, inSpread) << c.lo;
        } else {
            EXPECT_LE(outMean, inMean) << c.lo;
        }
    }
}

TEST(CorrectionPass, FailedComputationStillRunsWithoutColourCurves)
{
    TestImage img = corrtest::Photo(320, 240, UCPF_Rgb8, 30, 200);
    auto block = std::make_unique<UCCorrectionBlock>();
    ASSERT_EQ(corrtest::Analyse(img, block.get()), UC_OK);
    block->editFlag = 0; // keep the values below
    block->blackLevel = 100;
    // The levels step would have to stretch a range of 100 - 100 = 0. The computation fails, but
    // the pass goes on and returns the picture unchanged.
    block->whiteCut = 155; // white 100 = black: the levels cannot be computed
    TestImage out(320, 240, UCPF_Rgb8);
    ASSERT_EQ(corrtest::FilterWhole(img, out, *block), UC_OK);
    EXPECT_EQ(out.bytes, img.bytes);
}

// Any number in the block may come from outside, so sums, products and table indices have to hold
// at the ends of the integer range. The check is that each pass completes with UC_OK; the pictures
// themselves are not judged.
TEST(CorrectionHostile, HugeStrengthAndWildValuesStayInRange)
{
    TestImage img = corrtest::Photo(400, 300, UCPF_Rgb8, 40, 110);
    auto block = std::make_unique<UCCorrectionBlock>();
    ASSERT_EQ(corrtest::Analyse(img, block.get()), UC_OK);
    struct Mutation {
        void (*apply)(UCCorrectionBlock&);
    } mutations[] = {
        {[](UCCorrectionBlock& b) { b.plan[2] = 255; }},
        {[](UCCorrectionBlock& b) {
            b.plan[2] = 255;
            b.plan[1] = 10;
            b.plan[9] = 1;
        }},
        {[](UCCorrectionBlock& b) {
            // With the flag at 0 the extreme amounts are used as they stand, instead of being
            // replaced by computed ones. INT32_MIN is included because its negative does not fit
            // the type.
            b.editFlag = 0;
            b.contrast = INT32_MAX;
            b.brightness = INT32_MIN;
            b.balance[1] = INT32_MAX;
            b.sharpAmount = INT32_MIN;
            b.sharpRadius = 1000;
        }},
        {[](UCCorrectionBlock& b) {
            // Here the flag stays at 1, so the statistics and the tuning go through the whole
            // computation.
            for (int& v : b.stats)
                v = INT32_MAX;
            for (int& v : b.tuning)
                v = INT32_MIN;
        }},
        {[](UCCorrectionBlock& b) {
            b.tuning[2] = 0;
            b.tuning[30] = -5;
            b.plan[3] = 961;
            b.writeBack = 1;
            b.memColorFlag = 1;
            b.memColor.hueShift = INT32_MAX;
            b.memColor.valueChange = INT32_MIN;
            // One past the last hue of 359 degrees, so an end taken as an index would leave a
            // table of 360 entries.
            b.memColor.hueEnd = 360;
        }},
    };
    for (const Mutation& m : mutations) {
        auto copy = std::make_unique<UCCorrectionBlock>(*block);
        m.apply(*copy);
        TestImage out(400, 300, UCPF_Rgb8);
        EXPECT_EQ(corrtest::FilterWhole(img, out, *copy), UC_OK);
    }
    // The strength byte held at its range: an amount of strength 255 equals one of 10.
    const UCCorrectionParams params = corrtest::Params();
    UtilFilter f(&img.desc, nullptr, UCFID_CLV, sizeof(params), &params);
    auto* clv = dynamic_cast<UCF_CLV*>(f.Filter());
    auto a = std::make_unique<UCCorrectionBlock>(*block);
    auto b = std::make_unique<UCCorrectionBlock>(*block);
    a->plan[2] = 255;
    b->plan[2] = 10;
    // Both blocks carry the same statistics and differ only in strength, so equal results show
    // that 255 was held at 10 before it was multiplied in.
    clv->Recompute(a.get());
    clv->Recompute(b.get());
    EXPECT_EQ(a->brightness, b->brightness);
    EXPECT_EQ(a->contrast, b->contrast);
    EXPECT_LE(a->brightness, 255);
}

TEST(CorrectionHostile, PanoramaAnalysisSumsInSixtyFourBits)
{
    // Short side below 1000: every pixel is a sample, ten million of them.
    TestImage img(999, 10000, UCPF_Rgb8);
    for (int y = 0; y < img.Lines(); ++y)
        for (int x = 0; x < img.Width(); ++x) {
            uint8_t* p = img.Pixel(x, y);
            p[0] = p[1] = p[2] = static_cast<uint8_t>(x < 500 ? 20 : 230);
        }
    const UCCorrectionParams params = corrtest::Params();
    TestImage out(999, 10000, UCPF_Rgb8);
    UtilFilter f(&img.desc, &out.desc, UCFID_CLV, sizeof(params), &params);
    // Two levels only: too little data, but the sums ran over every sample.
    EXPECT_EQ(f.Run(nullptr, UCRUN_ANALYSE, 0), UC_ERR_TOOLITTLEDATA);
    for (int y = 0; y < img.Lines(); ++y)
        for (int x = 0; x < img.Width(); ++x) {
            // Now the values cover 10 to 109 on the left and 150 to 249 on the right, 200 levels
            // instead of two, which is enough for the analysis to accept.
            uint8_t* p = img.Pixel(x, y);
            p[0] = p[1] = p[2] = static_cast<uint8_t>(x < 500 ? 10 + x % 100 : 150 + x % 100);
        }
    UtilFilter g(&img.desc, &out.desc, UCFID_CLV, sizeof(params), &params);
    ASSERT_EQ(g.Run(nullptr, UCRUN_ANALYSE, 0), UC_OK);
    UCDataRef ref;
    ASSERT_EQ(g.GetResult(&ref), UC_OK);
    const auto* block = static_cast<const UCCorrectionBlock*>(ref.data);
    // The luma mean of an exact 64-bit reference over the sampled lines.
    int64_t sum = 0;
    for (int i = 0; i < 256; ++i)
        sum += static_cast<int64_t>(i) * block->histogram[0][i];
    EXPECT_GT(block->sampleCount, 9000000);
    // The mean is cut off, not rounded, so the reference uses the same whole-number division.
    EXPECT_EQ(block->stats[UCST_MEAN], sum / block->sampleCount);
    EXPECT_GT(block->stats[UCST_CONTRAST], 50);
    ASSERT_EQ(g.Run(nullptr, UCRUN_FILTER, 0), UC_OK);
}
