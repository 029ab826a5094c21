// Tests of the memory-colour correction: membership tables, the value and saturation steps,
// refusal without a change, and the parameter-size check.
#include "CorrectionTestUtil.h"
#include "filters/UCF_NEWMEMC.h"

#include <gtest/gtest.h>

#include <memory>

using corrtest::TestImage;

namespace
{

// Opens every range to its full extent, so no colour falls outside the correction and a test
// varies just the three change amounts.
UCMemColorParams FullRange(int hs, int sc, int vc)
{
    UCMemColorParams p;
    p.hueShift = hs;
    p.saturationChange = sc;
    p.valueChange = vc;
    p.hueStart = 0;
    p.hueEnd = 360;
    p.satMin = 0;
    p.satMax = 100;
    p.valMin = 0;
    p.valMax = 100;
    return p;
}

} // namespace

TEST(MemoryColor, HueTableRampsAroundTheRange)
{
    UCF_NEWMEMC m;
    UCMemColorParams p = FullRange(10, 0, 0);
    p.hueStart = 200;
    p.hueEnd = 240;
    ASSERT_EQ(m.Setup(p), UC_OK);
    EXPECT_EQ(m.HueTable()[240], 255);
    EXPECT_EQ(m.HueTable()[200], 255);
    // The expected weights fit a ramp of 50 degrees outside the range: 270 is 30 past the end, so
    // 255 * 20 / 50 = 102 is left, and at 300 nothing is.
    EXPECT_EQ(m.HueTable()[270], 102);
    EXPECT_EQ(m.HueTable()[300], 0);
    EXPECT_EQ(m.HueTable()[175], 127);
    // A start above the end means a range that passes through 0, so 355 and 5 are both inside. 330
    // lies 20 before the start: 255 * 30 / 50 = 153.
    p.hueStart = 350;
    p.hueEnd = 10;
    ASSERT_EQ(m.Setup(p), UC_OK);
    EXPECT_EQ(m.HueTable()[355], 255);
    EXPECT_EQ(m.HueTable()[5], 255);
    EXPECT_EQ(m.HueTable()[330], 153);
    EXPECT_EQ(m.HueTable()[180], 0);
    p.satMin = 40;
    p.satMax = 60;
    ASSERT_EQ(m.Setup(p), UC_OK);
    EXPECT_EQ(m.SatTable()[19], 0);
    EXPECT_EQ(m.SatTable()[30], 127);
    EXPECT_EQ(m.SatTable()[50], 255);
    // Saturation ramps over 20 steps. Halfway up gives 127 and halfway down 128, because 127.5 is
    // truncated on the way up and the truncated 127 is taken from 255 on the way down.
    EXPECT_EQ(m.SatTable()[70], 128);
    EXPECT_EQ(m.SatTable()[81], 0);
}

TEST(MemoryColor, ValueAndSaturationChangesAtFullWeight)
{
    // The outputs show where truncation falls: at value change 50 a 0 rises by 127, while at -50 a
    // 255 falls by 127 to 128. In the saturation case the middle of 200 and 0 is 100, and both
    // ends move half of the way there.
    struct Case {
        int sc, vc;
        int in[3];
        int out[3];
    } cases[] = {
        {0, 50, {255, 0, 0}, {255, 127, 127}},   // halfway to the maximum
        {0, -50, {255, 0, 0}, {128, 0, 0}},      // halfway to the minimum
        {-50, 0, {200, 100, 0}, {150, 100, 50}}, // toward the middle level
        {0, 0, {255, 0, 0}, {255, 0, 0}},
    };
    for (const Case& c : cases) {
        UCF_NEWMEMC m;
        // Setup refuses three zero changes, so the row that expects an unchanged colour asks for a
        // hue shift of 360, a full turn.
        const UCMemColorParams p = FullRange(c.sc == 0 && c.vc == 0 ? 360 : 0, c.sc, c.vc);
        ASSERT_EQ(m.Setup(p), UC_OK);
        int r = c.in[0], g = c.in[1], b = c.in[2];
        m.Transform(r, g, b);
        EXPECT_EQ(r, c.out[0]) << c.sc << "/" << c.vc;
        EXPECT_EQ(g, c.out[1]) << c.sc << "/" << c.vc;
        EXPECT_EQ(b, c.out[2]) << c.sc << "/" << c.vc;
    }
    // A grey pixel lies at hue 0: a positive saturation change colours it toward red.
    UCF_NEWMEMC m;
    ASSERT_EQ(m.Setup(FullRange(0, 50, 0)), UC_OK);
    int r = 100, g = 100, b = 100;
    m.Transform(r, g, b);
    EXPECT_EQ(r, 100);
    EXPECT_LT(g, 100);
    EXPECT_EQ(g, b);
}

TEST(MemoryColor, NoChangeIsRefusedAndTheCorrectionGoesOnWithout)
{
    UCF_NEWMEMC m;
    EXPECT_EQ(m.Setup(FullRange(0, 0, 0)), UC_ERR_BADARG);

    TestImage img = corrtest::Photo(200, 150, UCPF_Rgb8, 30, 200);
    auto block = std::make_unique<UCCorrectionBlock>();
    // The three runs below share this one analysed block, so a difference in their output can come
    // from the memory-colour fields alone.
    ASSERT_EQ(corrtest::Analyse(img, block.get()), UC_OK);
    TestImage plain(200, 150, UCPF_Rgb8), with(200, 150, UCPF_Rgb8), changed(200, 150, UCPF_Rgb8);
    ASSERT_EQ(corrtest::FilterWhole(img, plain, *block), UC_OK);
    block->memColorFlag = 1;
    block->memColor = FullRange(0, 0, 0);
    ASSERT_EQ(corrtest::FilterWhole(img, with, *block), UC_OK);
    EXPECT_EQ(plain.bytes, with.bytes);
    // A real change must show in the output; without this check the equality above would also hold
    // if the flag were ignored.
    block->memColor = FullRange(40, 20, 0);
    ASSERT_EQ(corrtest::FilterWhole(img, changed, *block), UC_OK);
    EXPECT_NE(plain.bytes, changed.bytes);
}

TEST(MemoryColor, StandaloneRunNeedsTheFullParameterBlock)
{
    TestImage img(10, 4, UCPF_Bgr8);
    img.Fill(4);
    int32_t small[4] = {};
    UtilFilter a(&img.desc, nullptr, UCFID_NEWMEMC, sizeof(small), small);
    EXPECT_EQ(a.LastError(), UC_ERR_BADARG);
    int32_t params[14] = {};
    const UCMemColorParams mc = FullRange(0, 0, 50);
    // The colour parameters start after four leading words, which stay zero here.
    std::memcpy(params + 4, &mc, sizeof(mc));
    TestImage out(10, 4, UCPF_Bgr8);
    UtilFilter b(&img.desc, &out.desc, UCFID_NEWMEMC, sizeof(params), params);
    ASSERT_EQ(b.LastError(), UC_OK);
    ASSERT_EQ(b.Run(nullptr, UCRUN_FILTER, 0), UC_OK);
    UCF_NEWMEMC m;
    ASSERT_EQ(m.Setup(mc), UC_OK);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x) {
            const uint8_t* s = img.Pixel(x, y);
            // Bgr8 stores blue first, while Transform takes red, green, blue.
            int r = s[2], g = s[1], bl = s[0];
            m.Transform(r, g, bl);
            EXPECT_EQ(out.Pixel(x, y)[2], r);
            EXPECT_EQ(out.Pixel(x, y)[1], g);
            EXPECT_EQ(out.Pixel(x, y)[0], bl);
        }
    TestImage gray(10, 4, UCPF_Rgb16);
    UtilFilter c(&gray.desc, &out.desc, UCFID_NEWMEMC, sizeof(params), params);
    EXPECT_NE(c.Run(nullptr, UCRUN_FILTER, 0), UC_OK);
}
