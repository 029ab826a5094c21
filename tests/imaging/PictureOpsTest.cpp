// The bilinear resampler and the row helpers.
#include "imaging/PictureOps.h"
#include "common/Memory.h"
#include "imaging/UtilImageFile.h"

#include <gtest/gtest.h>

#include <vector>

// A source row of 2 pixels takes 6 bytes padded to 8, which is why the array ends in two spare
// zeros. With only one source row there is nothing below to blend with, yet all three output rows
// must hold valid colours.
TEST(PictureOps, BilinearKeepsFlatAreasAndBlendsBetweenPixels)
{
    // 2 x 1: black and white.
    std::vector<uint8_t> px = {0, 0, 0, 255, 255, 255, 0, 0};
    DibImage src{};
    src.pixels = px.data();
    FillBmpInfoHeader(&src.header, 2, 1, 24);
    DibImage out{};
    ASSERT_EQ(ResampleDibBilinear(&out, &src, 4, 3), 0);
    EXPECT_EQ(out.header.biWidth, 4);
    EXPECT_EQ(out.header.biHeight, 3);
    const size_t stride = GetDibStride(4 * 24);
    for (int y = 0; y < 3; ++y) {
        const uint8_t* row = out.pixels + y * stride;
        EXPECT_EQ(row[0], 0);
        EXPECT_EQ(row[9], 255);
        EXPECT_GT(row[3], 0);
        EXPECT_LT(row[3], row[6]);
        // Equal bytes within a pixel show that the blend works per channel and keeps grey neutral.
        EXPECT_EQ(row[3], row[4]);
    }
    FreeDibImage(&out);
    // Same size gives the same picture.
    ASSERT_EQ(ResampleDibBilinear(&out, &src, 2, 1), 0);
    EXPECT_EQ(out.pixels[0], 0);
    EXPECT_EQ(out.pixels[3], 255);
    FreeDibImage(&out);
    // A zero width must fail with a non-zero result and leave no pixels behind to free.
    EXPECT_NE(ResampleDibBilinear(&out, &src, 0, 5), 0);
    EXPECT_EQ(out.pixels, nullptr);
}

TEST(PictureOps, SwapAndFlipRows)
{
    // Each row is one 3-byte pixel plus a padding byte, so the stride of 4 differs from the pixel
    // bytes.
    std::vector<uint8_t> rows = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0};
    SwapRedBlueRows(rows.data(), 1, 3, 4);
    EXPECT_EQ(rows, (std::vector<uint8_t>{3, 2, 1, 0, 6, 5, 4, 0, 9, 8, 7, 0}));
    // With three rows the middle one stays in place while the outer two trade places.
    FlipRows(rows.data(), 3, 4);
    EXPECT_EQ(rows, (std::vector<uint8_t>{9, 8, 7, 0, 6, 5, 4, 0, 3, 2, 1, 0}));
}
