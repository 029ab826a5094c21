// Tests of the unsharp mask: kernel rows, the impulse response, the threshold, identities,
// channel order, band runs, and the overlap of out-of-range radii.
#include "FilterTestUtil.h"
#include "filters/UCF_USM.h"
#include "filters/UCF_USMKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using filtertest::TestImage;

namespace
{

// A failed constructor ends the run before any filtering, so a test that expects UC_OK reports a
// refused parameter block and a failed run through the same value. With bandLines left at 0 the
// band height is the filter's own affair; a test passes a number to force short bands.
UCResult RunUsm(TestImage& src, TestImage& dst, UCUsmParams p, int bandLines = 0)
{
    UtilFilter f(&src.desc, &dst.desc, UCFID_USM, sizeof(p), &p);
    if (f.LastError() != UC_OK)
        return f.LastError();
    return f.Run(nullptr, UCRUN_FILTER, bandLines);
}

TestImage Flat(int w, int h, int format, uint8_t v)
{
    TestImage img(w, h, format);
    img.FillWith(v);
    return img;
}

} // namespace

TEST(UsmKernels, EveryRowSumsToItsPowerOfTwo)
{
    for (const auto* table : {kUsmKernelTable1, kUsmKernelTable2})
        for (int r = 0; r <= 30; ++r) {
            int64_t sum = 0;
            // By symmetry a kernel of half size k has (k+1)(k+2)/2 distinct weights: 3 for a 3x3
            // kernel (centre, edge, corner) and 15 for a 9x9 one. Columns past that count must be
            // zero.
            const int k = UCUsmHalfSize(r);
            const int classes = (k + 1) * (k + 2) / 2;
            for (int c = 0; c < 15; ++c) {
                if (c >= classes) {
                    EXPECT_EQ(table[r][c], 0) << r;
                }
                sum += static_cast<int64_t>(table[r][c]) * kUsmClassPositions[c];
            }
            // Column 15 holds the shift that divides the weighted sum. Radius 12 has half size 2,
            // hence 6 classes standing for 1, 4, 4, 4, 8 and 4 positions: 256 + 676 + 456 + 232 +
            // 344 + 84 = 2048, which is 1 << 11. A row that missed its power of two would brighten
            // or darken flat areas.
            EXPECT_EQ(sum, int64_t{1} << table[r][15]) << "radius " << r;
            for (int c = 1; c < classes; ++c)
                EXPECT_GE(table[r][c], 0) << r;
        }
    // The rows the system relies on.
    const int16_t radius12[] = {256, 169, 114, 58, 43, 21};
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(kUsmKernelTable1[12][c], radius12[c]);
        EXPECT_EQ(kUsmKernelTable2[12][c], radius12[c]);
    }
    EXPECT_EQ(kUsmKernelTable1[12][15], 11);
    EXPECT_EQ(kUsmKernelTable2[15][2], 95);
    EXPECT_EQ(kUsmKernelTable2[15][15], 10);
}

TEST(UsmFilter, ImpulseResponseOfTheThreeByThreeKernel)
{
    TestImage src = Flat(7, 7, UCPF_Gray8, 100);
    src.Pixel(3, 3)[0] = 150;
    TestImage dst(7, 7, UCPF_Gray8);
    // The centre blurs to 28800 >> 8 = 112 and becomes 188, the edge neighbour blurs to 106 and
    // becomes 94, and the corner neighbour blurs to 103 and becomes 97. Pixel (0, 0) is out of the
    // kernel's reach.
    ASSERT_EQ(RunUsm(src, dst, {8, 100, 0, 0}), UC_OK);
    // blur = (64 c + 32 edge + 16 corner) >> 8 and A = 128, so Z = c - blur.
    EXPECT_EQ(dst.Pixel(3, 3)[0], 150 + (150 - ((64 * 150 + 32 * 400 + 16 * 400) >> 8)));
    EXPECT_EQ(dst.Pixel(4, 3)[0], 100 + (100 - ((64 * 100 + 32 * 450 + 16 * 400) >> 8)));
    EXPECT_EQ(dst.Pixel(4, 4)[0], 100 + (100 - ((64 * 100 + 32 * 400 + 16 * 450) >> 8)));
    EXPECT_EQ(dst.Pixel(0, 0)[0], 100);
}

TEST(UsmFilter, ThresholdCutsSmallDifferences)
{
    // With an impulse of height h on 100 at radius 8, Z = h - (64 h >> 8).
    struct Case {
        int h;
        // The threshold of 10 is taken off Z, so what is added starts from zero. Height 13 gives Z
        // = 13 - 3 = 10 and no change; 14 gives 11 and adds 1. The shift rounds down, so -14 gives
        // -14 + 4 = -10 and stays, while -15 gives -11 and loses 1.
        int expected;
    } cases[] = {{13, 113}, {14, 115}, {-14, 86}, {-15, 84}};
    for (const Case& c : cases) {
        TestImage src = Flat(5, 5, UCPF_Gray8, 100);
        src.Pixel(2, 2)[0] = static_cast<uint8_t>(100 + c.h);
        TestImage dst(5, 5, UCPF_Gray8);
        ASSERT_EQ(RunUsm(src, dst, {8, 100, 10, 0}), UC_OK);
        EXPECT_EQ(dst.Pixel(2, 2)[0], c.expected) << c.h;
    }
}

TEST(UsmFilter, NoSharpeningLeavesEverySample)
{
    // Either a radius of 0 or 2 with a strong amount, or a usable radius with amount 0, must
    // return the source colours exactly.
    const UCUsmParams cases[] = {{0, 300, 0, 0}, {2, 300, 0, 1}, {12, 0, 0, 1}};
    for (const UCUsmParams& p : cases) {
        TestImage src(23, 17, UCPF_Bgra8);
        src.Fill(3);
        TestImage dst(23, 17, UCPF_Bgra8);
        ASSERT_EQ(RunUsm(src, dst, p), UC_OK);
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 23; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(dst.Pixel(x, y)[c], src.Pixel(x, y)[c]) << p.radius;
    }
}

TEST(UsmFilter, ChannelOrderAndBandsDoNotChangeTheResult)
{
    for (int radius : {5, 12, 18, 26, 31}) {
        TestImage rgb(41, 37, UCPF_Rgb8);
        rgb.Fill(radius);
        TestImage bgr(41, 37, UCPF_Bgr8);
        for (int y = 0; y < 37; ++y)
            for (int x = 0; x < 41; ++x)
                for (int c = 0; c < 3; ++c)
                    bgr.Pixel(x, y)[2 - c] = rgb.Pixel(x, y)[c];
        // Radius 31 lies beyond the last table row, 30, and radius & 1 switches the last parameter
        // on for 5 and 31.
        const UCUsmParams p{radius, 150, 2, radius & 1};
        TestImage a(41, 37, UCPF_Rgb8), b(41, 37, UCPF_Bgr8), c(41, 37, UCPF_Rgb8);
        ASSERT_EQ(RunUsm(rgb, a, p), UC_OK);
        ASSERT_EQ(RunUsm(bgr, b, p), UC_OK);
        // Bands of 10 lines split the 37 rows into 10, 10, 10 and 7, so kernels reach across band
        // borders. The result matches the single run only if each band sees its neighbours' rows.
        ASSERT_EQ(RunUsm(rgb, c, p, 10), UC_OK) << radius;
        EXPECT_EQ(a.bytes, c.bytes) << radius;
        for (int y = 0; y < 37; ++y)
            for (int x = 0; x < 41; ++x)
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_EQ(a.Pixel(x, y)[ch], b.Pixel(x, y)[2 - ch]) << radius;
    }
}

TEST(UsmFilter, SixteenBitAndTinyImages)
{
    TestImage src(9, 2, UCPF_Rgb16);
    src.Fill(9);
    TestImage dst(9, 2, UCPF_Rgb16);
    EXPECT_EQ(RunUsm(src, dst, {30, 100, 1, 1}), UC_OK);
    TestImage one(1, 1, UCPF_Rgb8);
    one.Fill(1);
    TestImage out(1, 1, UCPF_Rgb8);
    EXPECT_EQ(RunUsm(one, out, {22, 100, 0, 0}), UC_OK);
    // A single pixel has no differing neighbour, so even a wide kernel must find nothing to
    // sharpen.
    EXPECT_EQ(out.bytes, one.bytes);
}

TEST(UsmFilter, OverlapFollowsTheClampedRadius)
{
    TestImage src(16, 16, UCPF_Rgb8);
    struct Case {
        int radius, overlap;
        UCResult construct;
    } cases[] = {{0, 1, UC_OK},  {8, 1, UC_OK},  {9, 2, UC_OK},  {14, 2, UC_OK},
                 {15, 3, UC_OK}, {22, 4, UC_OK}, {31, 4, UC_OK}, {-1, 0, UC_ERR_BADARG}};
    for (const Case& c : cases) {
        const UCUsmParams p{c.radius, 100, 0, 0};
        UtilFilter f(&src.desc, nullptr, UCFID_USM, sizeof(p), &p);
        ASSERT_EQ(f.LastError(), c.construct) << c.radius;
        // A refused filter is not begun; the accepted ones pair BeginFilter with EndFilter.
        if (c.construct != UC_OK)
            continue;
        int overlap = 0, remaining = 0;
        ASSERT_EQ(f.BeginFilter(&overlap, &remaining), UC_OK);
        EXPECT_EQ(overlap, c.overlap) << c.radius;
        f.EndFilter();
    }
    const int bad[3] = {};
    // Radius 0 was accepted above, so the zero values are not the reason for this refusal: the
    // block is three ints long instead of a full UCUsmParams.
    UtilFilter f(&src.desc, nullptr, UCFID_USM, sizeof(bad), bad);
    EXPECT_EQ(f.LastError(), UC_ERR_BADARG);
}
