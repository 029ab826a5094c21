// Tone filters and the spline: channel means, hue sectors, saturation and lightness tables,
// the S-curve's knots and gamma, refusals, and whole against banded runs.
#include "FilterTestUtil.h"

#include "filters/UCF_HUESAT.h"
#include "filters/UCF_SCONTRAST.h"
#include "filters/UCSpline.h"

#include <gtest/gtest.h>

#include <vector>

using filtertest::TestImage;

namespace
{

// Folds both stages into one result: an error from construction comes back before Run is tried,
// otherwise Run's own code. A null `dst` makes the filter work in place, and band 0 runs the whole
// image at once.
UCResult RunFilter(int id, TestImage& src, TestImage* dst, int size, const void* params,
                   int band = 0)
{
    UtilFilter f(&src.desc, dst ? &dst->desc : nullptr, id, size, params);
    if (f.LastError() != UC_OK)
        return f.LastError();
    return f.Run(nullptr, UCRUN_FILTER, band);
}

// Writes red at byte 0, so it suits Rgb8; on Bgr8 red and blue would change places.
void SetRgb(TestImage& img, int x, int y, int r, int g, int b)
{
    uint8_t* p = img.Pixel(x, y);
    p[0] = static_cast<uint8_t>(r);
    p[1] = static_cast<uint8_t>(g);
    p[2] = static_cast<uint8_t>(b);
}

UCResult HueSat(TestImage& img, int lightness, int hue, int saturation, int colorize,
                TestImage* dst = nullptr)
{
    UCHueSatParams p;
    p.lightness = lightness;
    p.hue = hue;
    p.saturation = saturation;
    p.colorize = colorize;
    return RunFilter(UCFID_HUESAT, img, dst, sizeof(p), &p);
}

} // namespace

TEST(Mono, AveragesColourAndHonoursRgb16ByteOrder)
{
    TestImage img(2, 1, UCPF_Bgra8);
    uint8_t* p = img.Pixel(0, 0);
    // The mean leaves alpha out and truncates: (10 + 20 + 31) / 3 = 20. With alpha in it the
    // result would be 65.
    p[0] = 10, p[1] = 20, p[2] = 31, p[3] = 200;
    ASSERT_EQ(RunFilter(UCFID_MONO, img, nullptr, 0, nullptr), UC_OK);
    EXPECT_EQ(p[0], 20);
    EXPECT_EQ(p[1], 20);
    EXPECT_EQ(p[2], 20);
    EXPECT_EQ(p[3], 200);

    for (int order : {0, 1}) {
        TestImage w(1, 1, UCPF_Rgb16);
        w.desc.byteOrder = order;
        // Three samples of 40000 add up to 120000, which no longer fits in 16 bits, so the sum
        // needs a wider type. Equal channels have to come back unchanged in either byte order.
        const uint16_t in[3] = {40000, 40000, 40000};
        uint16_t stored[3];
        // Order 1 swaps the two bytes: 40000 is 0x9C40 and is stored as 0x409C. The cast drops the
        // bits that the left shift pushes above the low 16.
        for (int c = 0; c < 3; ++c)
            stored[c] = order ? static_cast<uint16_t>((in[c] >> 8) | (in[c] << 8)) : in[c];
        std::memcpy(w.Pixel(0, 0), stored, 6);
        ASSERT_EQ(RunFilter(UCFID_MONO, w, nullptr, 0, nullptr), UC_OK);
        EXPECT_EQ(std::memcmp(w.Pixel(0, 0), stored, 6), 0) << "byte order " << order;
    }

    // Gray16 into a separate destination is copied, not left unwritten.
    TestImage g(3, 2, UCPF_Gray16);
    g.Fill(3);
    TestImage out(3, 2, UCPF_Gray16);
    ASSERT_EQ(RunFilter(UCFID_MONO, g, &out, 0, nullptr), UC_OK);
    EXPECT_EQ(out.Packed(), g.Packed());
}

TEST(HueSat, NeutralSettingsSnapTheMiddleSampleToWholeDegrees)
{
    TestImage img(1, 1, UCPF_Rgb8);
    // The range is 7 and green lies 1 above the minimum, a hue of 60 * 1 / 7 = 8.57 degrees. Cut
    // to 8, it leads back to 7 * 8 / 60 = 0.93 above the minimum, which truncates to 0; so green
    // drops to 100 even with neutral settings.
    SetRgb(img, 0, 0, 107, 101, 100);
    ASSERT_EQ(HueSat(img, 0, 0, 0, 0), UC_OK);
    EXPECT_EQ(img.Pixel(0, 0)[0], 107);
    EXPECT_EQ(img.Pixel(0, 0)[1], 100);
    EXPECT_EQ(img.Pixel(0, 0)[2], 100);
}

TEST(HueSat, LightnessExtremesColorizeGreyAndSaturationToGrey)
{
    struct Case {
        int lightness, hue, saturation, colorize;
        int r, g, b;
        int want[3];
    };
    // Saturation -100 goes to the mean of the channels, (30 + 90 + 210) / 3 = 110, and not to the
    // midpoint of the extremes, which would be 120. Colorize with saturation 0 leaves grey as it
    // is, even with a hue of 50.
    const Case cases[] = {
        {100, 0, 0, 0, 30, 90, 200, {255, 255, 255}},
        {-100, 0, 0, 0, 30, 90, 200, {0, 0, 0}},
        {0, 50, 0, 1, 77, 77, 77, {77, 77, 77}},
        {0, 0, -100, 0, 30, 90, 210, {110, 110, 110}},
        // Hue +120 turns a pure red into a pure green.
        {0, 120, 0, 0, 200, 0, 0, {0, 200, 0}},
    };
    for (const Case& c : cases) {
        TestImage img(1, 1, UCPF_Bgr8);
        uint8_t* p = img.Pixel(0, 0);
        p[2] = static_cast<uint8_t>(c.r), p[1] = static_cast<uint8_t>(c.g),
        p[0] = static_cast<uint8_t>(c.b);
        ASSERT_EQ(HueSat(img, c.lightness, c.hue, c.saturation, c.colorize), UC_OK);
        EXPECT_EQ(p[2], c.want[0]) << c.lightness << " " << c.hue << " " << c.saturation;
        EXPECT_EQ(p[1], c.want[1]);
        EXPECT_EQ(p[0], c.want[2]);
    }
}

TEST(HueSat, RefusesGreyFormatsAndMissingParameters)
{
    TestImage grey(2, 2, UCPF_Gray8);
    UCHueSatParams p;
    UtilFilter f(&grey.desc, nullptr, UCFID_HUESAT, sizeof(p), &p);
    // The grey format is refused at construction with a fixed code; for the missing block just
    // some error is expected.
    EXPECT_EQ(f.LastError(), UC_ERR_UNSUPPORTED);
    TestImage rgb(2, 2, UCPF_Rgb8);
    UtilFilter g(&rgb.desc, nullptr, UCFID_HUESAT, 0, nullptr);
    EXPECT_NE(g.LastError(), UC_OK);
}

TEST(HueSat, HugeSaturationClampsInsteadOfWrapping)
{
    TestImage img(1, 1, UCPF_Rgb8);
    SetRgb(img, 0, 0, 200, 100, 50);
    // The result has to be limited before it is stored as a byte, or the large factor would wrap
    // round to arbitrary values. Red, the largest sample, ends at 255 and blue, the smallest, at
    // 0.
    ASSERT_EQ(HueSat(img, 0, 0, 1000000, 0), UC_OK);
    EXPECT_EQ(img.Pixel(0, 0)[0], 255);
    EXPECT_EQ(img.Pixel(0, 0)[2], 0);
}

TEST(HueSat, Rgb16MatchesTheEightBitHueRule)
{
    TestImage img(1, 1, UCPF_Rgb16);
    const uint16_t in[3] = {50000, 0, 0};
    std::memcpy(img.Pixel(0, 0), in, 6);
    ASSERT_EQ(HueSat(img, 0, 120, 0, 0), UC_OK);
    uint16_t out[3];
    std::memcpy(out, img.Pixel(0, 0), 6);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 50000);
    EXPECT_EQ(out[2], 0);
}

TEST(Spline, PassesThroughItsKnotsAndRefusesBadKnots)
{
    const int xs[5] = {0, 64, 128, 160, 256};
    const int ys[5] = {0, 32, 128, 192, 256};
    UCSpline s(xs, ys, 5);
    ASSERT_TRUE(s.Valid());
    // Every division truncates, so the last knot may come out one level low.
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(static_cast<double>(s.Evaluate(xs[i])), ys[i], i == 4 ? 1 : 0) << i;
    EXPECT_EQ(s.Value8(256), 255);

    // Two knots are refused while three are accepted. A repeated x, as in 5, 5, would leave an
    // interval of width 0 to divide by. An invalid spline still answers Evaluate, with 0.
    const int two[2] = {0, 10};
    EXPECT_FALSE(UCSpline(two, two, 2).Valid());
    const int flat[3] = {0, 5, 5};
    const int three[3] = {0, 5, 9};
    EXPECT_FALSE(UCSpline(flat, three, 3).Valid());
    EXPECT_EQ(UCSpline(flat, flat, 3).Evaluate(3), 0);

    // The top knot of 70000 overshoots 16 bits, so the values and the table must stop at 65535.
    const int xw[3] = {0, 32768, 65536};
    const int yw[3] = {0, 50000, 70000};
    UCSpline wide(xw, yw, 3);
    std::vector<uint16_t> table(65536);
    wide.FillTable16(table.data());
    for (int i = 0; i < 65536; i += 97)
        EXPECT_LE(wide.Value16(i), 65535);
    EXPECT_EQ(table[65535], 65535);
}

TEST(SContrast, NeutralIsIdentityAndFullContrastMeetsItsKnots)
{
    std::vector<uint8_t> t(256);
    // Only the table for the chosen depth is filled, so the other pointer may be null: 256 bytes
    // for false, 65536 words for true.
    ASSERT_TRUE(UCF_SCONTRAST::BuildTable(0, 0, false, t.data(), nullptr));
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(t[i], i);
    // At contrast 100 the curve takes 64 to 32, 128 to 128 and 160 to 192: darker below the
    // middle, lighter above it.
    ASSERT_TRUE(UCF_SCONTRAST::BuildTable(0, 100, false, t.data(), nullptr));
    EXPECT_EQ(t[64], 32);
    EXPECT_EQ(t[128], 128);
    EXPECT_EQ(t[160], 192);
    std::vector<uint16_t> w(65536);
    ASSERT_TRUE(UCF_SCONTRAST::BuildTable(0, 0, true, nullptr, w.data()));
    EXPECT_EQ(w[12345], 12345);
    // Brightness far below the documented range is clamped, not a negative gamma.
    ASSERT_TRUE(UCF_SCONTRAST::BuildTable(-1000, 0, false, t.data(), nullptr));
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[255], 255);
    EXPECT_LT(t[128], 128);
}

TEST(SContrast, WholeAndBandedRunsAgreeAndAlphaStays)
{
    TestImage src(9, 13, UCPF_Argb8, 2);
    src.Fill(5);
    UCSContrastParams p;
    p.brightness = 20;
    p.contrast = 40;
    TestImage whole = src;
    ASSERT_EQ(RunFilter(UCFID_SCONTRAST, whole, nullptr, sizeof(p), &p), UC_OK);
    for (int band : {1, 4}) {
        TestImage banded = src;
        ASSERT_EQ(RunFilter(UCFID_SCONTRAST, banded, nullptr, sizeof(p), &p, band), UC_OK);
        EXPECT_EQ(banded.bytes, whole.bytes);
    }
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(whole.Pixel(x, y)[0], src.Pixel(x, y)[0]);
    TestImage none(2, 2, UCPF_Rgb8);
    EXPECT_NE(RunFilter(UCFID_SCONTRAST, none, nullptr, 0, nullptr), UC_OK);
}

TEST(Cmm, ChangesNothingForEveryAcceptedFormat)
{
    for (int format : {UCPF_Rgb8, UCPF_Bgr8, UCPF_Bgra8, UCPF_Argb8, UCPF_Rgb16}) {
        TestImage img(4, 3, format);
        img.Fill(1);
        const std::vector<uint8_t> before = img.bytes;
        int32_t block[2] = {};
        EXPECT_EQ(RunFilter(UCFID_CMM, img, nullptr, sizeof(block), block), UC_OK);
        EXPECT_EQ(img.bytes, before);
    }
}

TEST(PointFilters, EveryRegistryIdMakesItsFilterAndBandsGiveWholeRunBytes)
{
    for (int id :
         {UCFID_MONO, UCFID_AFFINE, UCFID_AUTOLEVEL, UCFID_RESIZE, UCFID_SCONTRAST, UCFID_HUESAT,
          UCFID_CROP, UCFID_CMM, UCFID_MERGE, UCFID_BLURMASK, UCFID_TEXTURE}) {
        // The caller owns the created filter, hence the delete, which does nothing if the creation
        // returned null.
        UCFilter* f = UCCreateFilter(id);
        EXPECT_NE(f, nullptr) << "id " << id;
        delete f;
    }
    TestImage src(10, 14, UCPF_Bgra8, 3);
    src.Fill(41);
    // `sub` and `mask` have to be read by image line and not by line within the band; otherwise
    // bands of 1, 3 and 5 lines would start over at their top and differ from the whole run.
    TestImage sub(4, 3, UCPF_Gray8);
    sub.Fill(42);
    TestImage mask(10, 14, UCPF_Gray8);
    mask.Fill(43);
    UCHueSatParams hs;
    hs.lightness = 20;
    hs.hue = -70;
    hs.saturation = 35;
    int32_t texture[3] = {30, 100, 5};
    int32_t merge[3] = {8, 60, 0};
    struct Case {
        int id;
        int size;
        const void* params;
        TestImage* sub;
    };
    const Case cases[] = {{UCFID_MONO, 0, nullptr, nullptr},
                          {UCFID_HUESAT, sizeof(hs), &hs, nullptr},
                          {UCFID_TEXTURE, sizeof(texture), texture, &sub},
                          {UCFID_MERGE, sizeof(merge), merge, &mask}};
    for (const Case& c : cases) {
        TestImage whole(10, 14, UCPF_Bgra8);
        {
            UtilFilter f(&src.desc, &whole.desc, c.id, c.size, c.params);
            // The second image is attached after construction and before Run, for the filters that
            // take one.
            if (c.sub) {
                ASSERT_EQ(f.SetSubImage(sizeof(UCImageDesc), &c.sub->desc), UC_OK);
            }
            ASSERT_EQ(f.Run(nullptr, UCRUN_FILTER, 0), UC_OK);
        }
        EXPECT_NE(whole.Packed(), src.Packed()) << "id " << c.id;
        for (int band : {1, 3, 5}) {
            // Banded runs work in place while the whole run had its own destination, so equal
            // colours show that neither banding nor overwriting the source changes the result.
            TestImage banded = src;
            UtilFilter f(&banded.desc, nullptr, c.id, c.size, c.params);
            if (c.sub) {
                ASSERT_EQ(f.SetSubImage(sizeof(UCImageDesc), &c.sub->desc), UC_OK);
            }
            ASSERT_EQ(f.Run(nullptr, UCRUN_FILTER, band), UC_OK);
            // In place the alpha bytes stay the source's; a fresh destination keeps its zeros.
            for (int y = 0; y < 14; ++y)
                for (int x = 0; x < 10; ++x)
                    EXPECT_EQ(std::memcmp(banded.Pixel(x, y), whole.Pixel(x, y), 3), 0)
                        << "id " << c.id << " band " << band << " at " << x << "," << y;
        }
    }
}

TEST(PointFilters, ProgressCancelStopsWithItsCode)
{
    TestImage img(4, 6, UCPF_Rgb8);
    UCHueSatParams p;
    p.hue = 30;
    UtilFilter f(&img.desc, nullptr, UCFID_HUESAT, sizeof(p), &p);
    // Each progress call gets a non-zero answer, so the first one ends the run.
    auto cancel = [](intptr_t, int code, UtilFilter*) { return code == UFN_Progress ? 1 : 0; };
    EXPECT_EQ(f.Run(cancel, UCRUN_FILTER, 0), UC_ERR_PROGRESSCANCEL);
}
