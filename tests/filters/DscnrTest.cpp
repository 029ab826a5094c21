// Tests of the camera noise reduction: flat areas, isolated pixels, the line ends, diagonal
// edges, band runs, the level choice and refused inputs.
#include "FilterTestUtil.h"
#include "filters/UCF_DSCNR.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using filtertest::TestImage;

namespace
{

// Returns refusals of the constructor and of Run alike. With bandLines left at 0 the picture is
// filtered whole.
UCResult RunNr(TestImage& src, TestImage& dst, int level, int bandLines = 0)
{
    const UCDscnrParams p{level, 0};
    UtilFilter f(&src.desc, &dst.desc, UCFID_DSCNR, sizeof(p), &p);
    if (f.LastError() != UC_OK)
        return f.LastError();
    return f.Run(nullptr, UCRUN_FILTER, bandLines);
}

// Writes bytes 0, 1 and 2 as red, green and blue, so it suits UCPF_Rgb8 only. Values must lie in 0
// to 255, as the casts would wrap others.
void Paint(TestImage& img, int x, int y, int r, int g, int b)
{
    uint8_t* p = img.Pixel(x, y);
    p[0] = static_cast<uint8_t>(r);
    p[1] = static_cast<uint8_t>(g);
    p[2] = static_cast<uint8_t>(b);
}

TestImage Solid(int w, int h, int r, int g, int b)
{
    TestImage img(w, h, UCPF_Rgb8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            Paint(img, x, y, r, g, b);
    return img;
}

// What the filter writes for a pixel whose luma and colour differences it keeps.
void Rebuild(const uint8_t* p, int out[3])
{
    // The weights add up to 128, hence the shift by 7. For (120, 80, 60) the sum is 11480 and Y is
    // 89, which makes cr 31 and cb -29.
    const int Y = (38 * p[0] + 76 * p[1] + 14 * p[2]) >> 7;
    const int cr = p[0] - Y, cb = p[2] - Y;
    auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
    out[0] = clamp(Y + cr);
    // Green is derived from the two differences, with 32/64 and 12/64 standing in for 38/76 and
    // 14/76. In the example it is 89 - (644 >> 6) = 79, not 80. Red and blue come back exactly.
    // Tests must therefore compare with this result and not with the source.
    out[1] = clamp(Y - ((32 * cr + 12 * cb) >> 6));
    out[2] = clamp(Y + cb);
}

} // namespace

TEST(Dscnr, FlatAreaKeepsItsColourAtEveryLevel)
{
    const int colours[][3] = {{120, 80, 60}, {30, 200, 90}, {250, 250, 10}, {128, 128, 128}};
    for (int level = 1; level <= 3; ++level)
        for (const auto& c : colours) {
            TestImage src = Solid(24, 20, c[0], c[1], c[2]);
            TestImage dst(24, 20, UCPF_Rgb8);
            ASSERT_EQ(RunNr(src, dst, level), UC_OK);
            int keep[3];
            // All pixels are equal, so the expected colour of one holds for the whole picture.
            Rebuild(src.Pixel(0, 0), keep);
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 24; ++x)
                    for (int ch = 0; ch < 3; ++ch)
                        ASSERT_LE(std::abs(dst.Pixel(x, y)[ch] - keep[ch]), 1)
                            << "level " << level << " at " << x << "," << y;
        }
}

TEST(Dscnr, IsolatedPixelIsPulledToItsNeighbours)
{
    // 120 is a colour difference within 32 (mean), 200 beyond it (median).
    for (int level = 1; level <= 3; ++level)
        for (int red : {120, 200}) {
            TestImage src = Solid(21, 21, 100, 100, 100);
            // The spot lies far from the line ends, where colour differences are kept. With red
            // 120 the luma is 105 and the red difference 15; with red 200 they are 129 and 71, so
            // the two values fall on either side of 32.
            Paint(src, 10, 10, red, 100, 100);
            TestImage dst(21, 21, UCPF_Rgb8);
            ASSERT_EQ(RunNr(src, dst, level), UC_OK);
            const uint8_t* p = dst.Pixel(10, 10);
            // The channels are compared with each other and not with 100: the pixel must lose its
            // colour, but its brightness may still differ from the surroundings.
            EXPECT_LE(std::abs(p[0] - p[1]), 2) << level << "/" << red;
            EXPECT_LE(std::abs(p[2] - p[1]), 4) << level << "/" << red;
        }
}

TEST(Dscnr, LineEndsKeepTheirColourDifferences)
{
    TestImage src(30, 12, UCPF_Rgb8);
    src.Fill(21);
    for (int level = 1; level <= 3; ++level) {
        TestImage dst(30, 12, UCPF_Rgb8);
        ASSERT_EQ(RunNr(src, dst, level), UC_OK);
        for (int y = 0; y < 12; ++y)
            for (int x : {0, 1, 2, 3, 26, 27, 28, 29}) {
                int keep[3];
                Rebuild(src.Pixel(x, y), keep);
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_EQ(dst.Pixel(x, y)[ch], keep[ch]) << level << " " << x << "," << y;
            }
    }
}

TEST(Dscnr, DiagonalEdgeIsAveragedAlongNotAcross)
{
    // Black above the anti-diagonal, white below: a strong diagonal luma edge.
    for (int level : {1, 2, 3}) {
        TestImage src(20, 20, UCPF_Rgb8);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                // Pixel (10,10) has the sum 20 and is white, as are (9,11) and (11,9) along the
                // edge, while its left and upper neighbours (9,10) and (10,9) are black.
                const int v = x + y < 20 ? 0 : 255;
                Paint(src, x, y, v, v, v);
            }
        TestImage dst(20, 20, UCPF_Rgb8);
        ASSERT_EQ(RunNr(src, dst, level), UC_OK);
        // The pixel just below the edge stays white when the average runs along the edge.
        const int v = dst.Pixel(10, 10)[1];
        // Level 2 is expected to let black neighbours darken this pixel below 250; levels 1 and 3
        // must keep it at 250 or more.
        if (level == 2)
            EXPECT_LT(v, 250) << level;
        else
            EXPECT_GE(v, 250) << level;
    }
}

TEST(Dscnr, BandsGiveTheBytesOfTheWholePicture)
{
    TestImage src(37, 53, UCPF_Bgra8);
    src.Fill(8);
    for (int level = 1; level <= 3; ++level) {
        TestImage whole(37, 53, UCPF_Bgra8), bands(37, 53, UCPF_Bgra8);
        ASSERT_EQ(RunNr(src, whole, level), UC_OK);
        // 53 lines do not divide by 10, so the run also meets a partial band. Equal bytes mean
        // that no seam shows where the filter window reaches across a band limit.
        ASSERT_EQ(RunNr(src, bands, level, 10), UC_OK);
        EXPECT_EQ(whole.bytes, bands.bytes) << level;
    }
}

TEST(Dscnr, LevelByTheLongerSide)
{
    // The pairs 499/500 and 1499/1500 pin the limits: level 1 below 500, level 2 up to 1499, level
    // 3 from 1500. The upright sizes 300 x 500 and 900 x 4000 show that the height counts when it
    // is the longer side.
    const int cases[][3] = {{400, 300, 1},  {499, 499, 1},   {300, 500, 2},
                            {1499, 800, 2}, {1500, 1000, 3}, {900, 4000, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(UCF_DSCNR::LevelForSize(c[0], c[1]), c[2]) << c[0] << "x" << c[1];
}

TEST(Dscnr, RefusesBadLevelsSizesAndNarrowLines)
{
    TestImage src(20, 20, UCPF_Rgb8);
    for (int level : {0, 4, -1}) {
        const UCDscnrParams p{level, 0};
        UtilFilter f(&src.desc, nullptr, UCFID_DSCNR, sizeof(p), &p);
        // A bad level passes the constructor and is refused only by Run, unlike the wrong
        // parameter size and the narrow picture below, which LastError reports at once.
        ASSERT_EQ(f.LastError(), UC_OK);
        EXPECT_EQ(f.Run(nullptr, UCRUN_FILTER, 0), UC_ERR_BADARG) << level;
    }
    const int32_t one = 1;
    UtilFilter g(&src.desc, nullptr, UCFID_DSCNR, sizeof(one), &one);
    EXPECT_EQ(g.LastError(), UC_ERR_BADARG);
    // 8 pixels per line are too few, while the 12 of the last case are accepted.
    TestImage narrow(8, 20, UCPF_Rgb8);
    const UCDscnrParams p{1, 0};
    UtilFilter h(&narrow.desc, nullptr, UCFID_DSCNR, sizeof(p), &p);
    EXPECT_EQ(h.LastError(), UC_ERR_BADARG);
    // Fewer lines than the window: read only inside the image.
    TestImage flat(12, 2, UCPF_Gray8);
    flat.Fill(2);
    TestImage out(12, 2, UCPF_Gray8);
    EXPECT_EQ(RunNr(flat, out, 3), UC_OK);
}
