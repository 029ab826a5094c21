// Image-buffer and mask utilities: strides and bits by format, allocation and crop copies,
// channels, grey conversion, mask fills, shapes, blur and ramps.
#include "FilterTestUtil.h"

#include "filters/UCColorConverter.h"
#include "filters/UCImageUtil.h"

#include <gtest/gtest.h>

#include <vector>

using filtertest::TestImage;

// Both lookups answer an unknown format or alignment with 0 instead of an error code, so a caller
// has to test for 0 before using the number as a size.
TEST(BufferUtil, StridesAndBitsByFormat)
{
    struct Case {
        int format, width, alignment, stride;
    };
    // Alignment 0 packs the row and 1 rounds it up to 4 bytes: five Rgb8 pixels are 15 bytes, then
    // 16. Alignment 2 works in steps of 16 but is not plain rounding for grey: 12 bytes take 16
    // while 13 already take 32, although a Bgr8 row of 15 bytes still fits in 16. Alignment 3 and
    // format 3 give 0.
    const Case cases[] = {
        {UCPF_Gray8, 5, 0, 5},   {UCPF_Rgb8, 5, 0, 15},   {UCPF_Rgb8, 5, 1, 16},
        {UCPF_Gray16, 3, 1, 8},  {UCPF_Rgb16, 3, 0, 18},  {UCPF_Gray8, 5, 2, 16},
        {UCPF_Gray8, 12, 2, 16}, {UCPF_Gray8, 13, 2, 32}, {UCPF_Argb8, 3, 2, 16},
        {UCPF_Bgr8, 5, 2, 16},   {UCPF_Rgb8, 5, 3, 0},    {3, 5, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UCGetRowStride(c.format, c.width, c.alignment), c.stride)
            << c.format << " " << c.width << " " << c.alignment;
    const int formats[] = {UCPF_Gray8, UCPF_Rgb8,   UCPF_Bgr8,  UCPF_Bgra8,
                           UCPF_Argb8, UCPF_Gray16, UCPF_Rgb16, 128};
    // Paired by position with the formats above; the loop count of 8 has to grow with both arrays.
    const int bits[] = {8, 24, 24, 32, 32, 16, 48, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(UCGetBitsPerPixel(formats[i]), bits[i]);
}

// Follows the ownership of a descriptor: a successful allocation or crop copy fills it and must be
// given back with UCFreeImage, while a refused one returns null and leaves nothing to free.
TEST(BufferUtil, AllocateCopyCropAndFree)
{
    UCImageDesc d;
    ASSERT_NE(UCAllocImage(7, 3, UCPF_Rgb8, 1, &d), nullptr);
    // Seven Rgb8 pixels are 21 bytes, and alignment 1 rounds them up to 24.
    EXPECT_EQ(d.bytesPerRow, 24);
    EXPECT_EQ(d.cropRight, 7);
    UCFreeImage(&d);
    EXPECT_EQ(d.pixels, nullptr);
    EXPECT_EQ(UCAllocImage(0, 3, UCPF_Rgb8, 0, &d), nullptr);

    TestImage src(6, 5, UCPF_Gray8, 2);
    src.Fill(4);
    // The right and bottom crop edges are exclusive, so columns 1 to 3 and rows 2 to 4 are copied:
    // 4 - 1 = 3 wide and 5 - 2 = 3 high.
    src.desc.cropLeft = 1;
    src.desc.cropTop = 2;
    src.desc.cropRight = 4;
    src.desc.cropBottom = 5;
    UCImageDesc copy;
    ASSERT_NE(UCCopyCropImage(&src.desc, &copy, 0), nullptr);
    EXPECT_EQ(copy.width, 3);
    EXPECT_EQ(copy.lines, 3);
    // The copy has its own stride, so each side is addressed through its own row length; sample
    // (0, 0) of the copy is (1, 2) of the source.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(copy.pixels[y * copy.bytesPerRow + x], src.Pixel(x + 1, y + 2)[0]);
    UCFreeImage(&copy);
    EXPECT_EQ(UCCopyCropImage(&src.desc, &copy, 1), nullptr);
    // The crop edge now lies beyond the width of 6, and the copy is refused rather than trimmed.
    // The same descriptor still serves UCAllocImageLike below, which does not turn down the bad
    // crop.
    src.desc.cropRight = 9;
    EXPECT_EQ(UCCopyCropImage(&src.desc, &copy, 0), nullptr);

    UCImageDesc like;
    ASSERT_NE(UCAllocImageLike(&src.desc, &like), nullptr);
    EXPECT_EQ(like.bytesPerRow, src.desc.bytesPerRow);
    EXPECT_EQ(like.totalLines, 0);
    UCFreeImage(&like);
}

// The extracted plane is an array that the caller owns and releases with delete[], unlike the
// descriptors, which go through UCFreeImage.
TEST(BufferUtil, ChannelsRoundTripAndBadIndicesAreRefused)
{
    TestImage img(4, 3, UCPF_Rgb16, 2);
    img.Fill(8);
    uint8_t* green = UCExtractChannel(&img.desc, 1);
    ASSERT_NE(green, nullptr);
    // An Rgb16 sample takes two bytes, so channel 1 of a pixel starts at byte 2.
    EXPECT_EQ(std::memcmp(green, img.Pixel(0, 0) + 2, 2), 0);
    TestImage other = img;
    // Cleared first, so that the matches below come from the insertion and not from what the copy
    // brought along.
    other.FillWith(0);
    EXPECT_EQ(UCInsertChannel(&other.desc, 1, green), UC_OK);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(std::memcmp(other.Pixel(x, y) + 2, img.Pixel(x, y) + 2, 2), 0);
    // Three channels have the indices 0 to 2, so 3 is the first bad one. Insertion reports it as a
    // code, extraction as a null pointer.
    EXPECT_EQ(UCInsertChannel(&other.desc, 3, green), UC_ERR_CHANNEL);
    EXPECT_EQ(UCExtractChannel(&img.desc, 3), nullptr);
    delete[] green;
}

TEST(BufferUtil, GreyImagesByMethod)
{
    TestImage img(1, 1, UCPF_Bgr8);
    uint8_t* p = img.Pixel(0, 0);
    p[0] = 30, p[1] = 60, p[2] = 120; // blue, green, red
    // Method 0 is the plain mean, (30 + 60 + 120) / 3 = 70. Method 1 weighs red, green and blue
    // with 77, 150 and 29, which add up to 256: 19110 / 256 gives 74. Method 2 gives 90, which
    // equals the mean of red and green. Weights put on the wrong bytes of the Bgr8 pixel would
    // change the second result.
    const int want[3] = {70, (77 * 120 + 150 * 60 + 29 * 30) / 256, 90};
    for (int method = 0; method < 3; ++method) {
        UCImageDesc grey;
        ASSERT_EQ(UCMakeGrayImage(&img.desc, &grey, method), UC_OK);
        EXPECT_EQ(grey.format, UCPF_Gray8);
        EXPECT_EQ(grey.pixels[0], want[method]);
        UCFreeImage(&grey);
    }
    TestImage g(2, 2, UCPF_Gray8);
    UCImageDesc out;
    // A source that is already grey is refused instead of being copied, so callers have to tell
    // the two cases apart themselves.
    EXPECT_EQ(UCMakeGrayImage(&g.desc, &out, 0), UC_ERR_UNSUPPORTED);
    EXPECT_EQ(UCMakeGrayImage(&img.desc, nullptr, 0), UC_ERR_NOPIXELS);
}

// The drawing calls build on one another: each expected value depends on the fills and shapes
// drawn before it, so their order matters.
TEST(BufferUtil, MaskFillsShapesAndClipping)
{
    UCImageDesc m;
    ASSERT_EQ(UCAllocMask(9, 7, 1, &m, 0, 1), UC_OK);
    EXPECT_EQ(UCFillMask(&m, 10), UC_OK);
    EXPECT_EQ(UCInvertMask(&m), UC_OK);
    // Inverting subtracts from 255: 255 - 10 = 245, which is the background for the shapes below.
    EXPECT_EQ(m.pixels[0], 245);
    // Clipped shapes: a disc and a rectangle reaching past every edge write only inside.
    EXPECT_EQ(UCDrawDisc(&m, 0, 0, 2, 0), UC_OK);
    // The radius is inclusive: with the centre at column 0 and radius 2, column 2 is still drawn
    // and column 3 keeps 245.
    EXPECT_EQ(m.pixels[0], 0);
    EXPECT_EQ(m.pixels[2], 0);
    EXPECT_EQ(m.pixels[3], 245);
    EXPECT_EQ(UCDrawRect(&m, 100, 100, 7, 5, 1), UC_OK);
    // The rectangle begins at column 7 and row 5, so in column 8 row 6 is written and row 4 is
    // not.
    EXPECT_EQ(m.pixels[6 * m.bytesPerRow + 8], 1);
    EXPECT_EQ(m.pixels[4 * m.bytesPerRow + 8], 245);
    UCFreeImage(&m);

    TestImage rgb(2, 2, UCPF_Rgb8);
    EXPECT_EQ(UCFillMask(&rgb.desc, 0), UC_ERR_UNSUPPORTED);
    UCImageDesc none;
    EXPECT_EQ(UCAllocMask(0, 4, 1, &none, 0, 1), UC_ERR_BADARG);
    EXPECT_EQ(UCAllocMask(4, 4, 1, nullptr, 0, 1), UC_ERR_NOPIXELS);

    UCMaskShape s;
    UCDescribeShape(200, 100, 1, 150, &s);
    EXPECT_EQ(s.v[2], 200); // percent clamped to 100
    UCDescribeShape(200, 100, 2, 50, &s);
    // Half of 200 x 100 is 100 x 50, centred: it starts at (200 - 100) / 2 = 50 and ends at row 25
    // + 50 = 75.
    EXPECT_EQ(s.v[0], 50);
    EXPECT_EQ(s.v[3], 75);
    UCDescribeShape(140, 70, 0, 70, &s);
    // For kind 0 these two words are half of each side, 70 of 140 and 35 of 70, and not 70 percent
    // of them, which would be 98 and 49.
    EXPECT_EQ(s.v[2], 70);
    EXPECT_EQ(s.v[3], 35);

    TestImage base(20, 20, UCPF_Rgb8);
    UCMaskShape disc;
    UCDescribeShape(20, 20, 1, 20, &disc);
    UCImageDesc mask;
    ASSERT_EQ(UCMakeShapeMask(&base.desc, &disc, 0, 0, &mask), UC_OK);
    EXPECT_EQ(mask.pixels[10 * mask.bytesPerRow + 10], 255);
    EXPECT_EQ(mask.pixels[0], 0);
    UCFreeImage(&mask);
    ASSERT_EQ(UCMakeShapeMask(&base.desc, &disc, 3, 1, &mask), UC_OK);
    // Twenty percent of 20 is 4, and column 14 lies four columns from the middle. That is the rim
    // of the disc, where softening must leave a value between both ends.
    const int edge = mask.pixels[10 * mask.bytesPerRow + 14];
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, 255);
    UCFreeImage(&mask);
}

// A flat mask shows whether the blur weights still add up to one at the borders: if samples
// outside counted as 0, the edge rows would drop below 77.
TEST(BufferUtil, BlurKeepsFlatMasksAndRampRises)
{
    UCImageDesc m;
    ASSERT_EQ(UCAllocMask(6, 5, 1, &m, 1, 1), UC_OK);
    UCFillMask(&m, 77);
    EXPECT_EQ(UCBlurMask(&m, 4), UC_OK);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(m.pixels[y * m.bytesPerRow + x], 77);
    EXPECT_EQ(UCBlurMask(&m, 1), UC_ERR_BADARG);
    UCFreeImage(&m);

    uint8_t ramp[100];
    UCMakeRampTable(ramp, 100, 30);
    // The table stays 0 below the start index 30, rises from there without falling back, and ends
    // at 254 rather than 255.
    EXPECT_EQ(ramp[0], 0);
    EXPECT_EQ(ramp[29], 0);
    EXPECT_GT(ramp[30], 0);
    EXPECT_EQ(ramp[99], 254);
    for (int i = 31; i < 100; ++i)
        EXPECT_GE(ramp[i], ramp[i - 1]);
}

TEST(BufferUtil, SingleChannelResampleKeepsCornersAndStepsApart)
{
    std::vector<uint8_t> src(6 * 4);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<uint8_t>(i * 10);
    // Rectangles include their right and bottom edges: 0 to 5 by 0 to 3 is the 6 x 4 source, and 0
    // to 10 by 0 to 6 the 11 x 7 target.
    UCRect16 sr{0, 0, 5, 3}, dr{0, 0, 10, 6};
    std::vector<uint8_t> packed(11 * 7), stepped(11 * 7 * 3, 0);
    ASSERT_EQ(UCResamplePacked8(src.data(), 6, sr, packed.data(), 11, dr), UC_OK);
    EXPECT_EQ(packed[0], src[0]);
    EXPECT_EQ(packed[10], src[5]);
    EXPECT_EQ(packed[6 * 11 + 10], src[23]);
    // Writes one channel of an interleaved picture: start at byte 1, step 3, row length 11 x 3 =
    // 33. The samples must equal the packed result, and the byte before each one must stay 0.
    ASSERT_EQ(UCResampleToStep8(src.data(), 6, sr, stepped.data() + 1, 33, 3, dr), UC_OK);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 11; ++x) {
            EXPECT_EQ(stepped[y * 33 + x * 3 + 1], packed[y * 11 + x]);
            EXPECT_EQ(stepped[y * 33 + x * 3], 0);
        }
    // Left 3 lies beyond right 2, an empty rectangle, which is an argument error and not a quiet
    // success.
    UCRect16 bad{3, 0, 2, 3};
    EXPECT_EQ(UCResamplePacked8(src.data(), 6, bad, packed.data(), 11, dr), UC_ERR_BADARG);
    EXPECT_EQ(UCImageUtilStub(), 0);
}

TEST(BufferUtil, MaskTurnsAndVignette)
{
    UCImageDesc m;
    ASSERT_EQ(UCAllocMask(5, 3, 1, &m, 0, 1), UC_OK);
    UCFillMask(&m, 0);
    m.pixels[0] = 200; // top-left
    ASSERT_EQ(UCTurnMaskQuarter(&m, 1), UC_OK);
    EXPECT_EQ(m.width, 3);
    EXPECT_EQ(m.lines, 5);
    int found = -1;
    // Walks the 15 samples of the turned 3 x 5 mask through its new stride. The marked sample may
    // be anywhere, so this shows that it survived but does not fix the direction of the turn.
    for (int i = 0; i < 15; ++i)
        if (m.pixels[(i / 3) * m.bytesPerRow + i % 3] == 200)
            found = i;
    EXPECT_NE(found, -1);
    ASSERT_EQ(UCTurnMaskQuarter(&m, 7), UC_OK); // half turn in place
    EXPECT_EQ(m.width, 3);
    UCFreeImage(&m);

    ASSERT_EQ(UCAllocMask(8, 8, 1, &m, 0, 1), UC_OK);
    UCFillMask(&m, 40);
    ASSERT_EQ(UCTurnMask(&m, 0.0), UC_OK);
    EXPECT_EQ(m.pixels[3 * m.bytesPerRow + 3], 40);
    // At 45 degrees the middle maps to itself and keeps 40. The corner sample is about 4.9 from
    // the centre, farther out than the turned square reaches there (4), so it takes the outside
    // value 255.
    ASSERT_EQ(UCTurnMask(&m, 45.0), UC_OK);
    EXPECT_EQ(m.pixels[4 * m.bytesPerRow + 4], 40);
    EXPECT_EQ(m.pixels[0], 255); // the corner came from outside
    UCFreeImage(&m);

    ASSERT_EQ(UCAllocMask(40, 30, 1, &m, 0, 1), UC_OK);
    ASSERT_EQ(UCMakeSoftVignette(&m, 20, 30, 10.0, 80), UC_OK);
    const int centre = m.pixels[15 * m.bytesPerRow + 20];
    const int corner = m.pixels[0];
    EXPECT_LT(centre, 10);
    EXPECT_EQ(corner, 255);
    UCFreeImage(&m);
}

// Also fixes the return convention of ConvertRow: 0 for success, and 1 from a converter whose mode
// was not accepted.
TEST(ColorConverter, RoundTripsWithinARoundingStep)
{
    UCColorConverter to(UCColorConverter::RgbToYcc), back(UCColorConverter::YccToRgb);
    ASSERT_TRUE(to.Usable());
    const uint8_t grey[3] = {90, 90, 90};
    uint8_t ycc[3];
    ASSERT_EQ(to.ConvertRow(grey, ycc, 1), 0);
    // Equal red, green and blue carry no colour, so both colour samples sit at their neutral 128
    // and the first one keeps the grey value.
    EXPECT_EQ(ycc[0], 90);
    EXPECT_EQ(ycc[1], 128);
    EXPECT_EQ(ycc[2], 128);
    // Steps of 51 hit 0 and 255 exactly, giving 6 x 6 x 6 = 216 colours including the cube's
    // corners, where clamping matters.
    for (int r = 0; r < 256; r += 51)
        for (int g = 0; g < 256; g += 51)
            for (int b = 0; b < 256; b += 51) {
                const uint8_t in[3] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                                       static_cast<uint8_t>(b)};
                uint8_t mid[3], out[3];
                to.ConvertRow(in, mid, 1);
                back.ConvertRow(mid, out, 1);
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(out[c], in[c], 2) << r << "," << g << "," << b;
            }
    UCColorConverter none(9);
    EXPECT_FALSE(none.Usable());
    EXPECT_EQ(none.ConvertRow(grey, ycc, 1), 1);
}

TEST(BufferUtil, SingleChannelReductionUsesTheFixedCodeOfItsFactor)
{
    // One row of 12 samples reduced to 6 (factor 2), 4 (factor 3) and 3 and 2 (above 3).
    std::vector<uint8_t> src(12);
    // The samples form a straight ramp, so the mean of a group names its position: 30 is the mean
    // of samples 0 to 3, 0 + 20 + 40 + 60 over 4.
    for (int i = 0; i < 12; ++i)
        src[i] = static_cast<uint8_t>(i * 20);
    struct Case {
        int out;
        std::vector<int> expected;
    } cases[] = {
        {6, {10, 50, 90, 130, 170, 210}},    // means of pairs from 2i
        {5, {20, 60, 100, 160, 200}},        // factor 2.4: threes from i x 12 / 5
        {4, {20, 80, 140, 200}},             // means of three around 3i + 1
        {3, {30, 110, 190}},                 // means of four from 4i
        {2, {30, 150}},                      // factor 6: four from 6i, the rest left out
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> dst(static_cast<size_t>(c.out), 0);
        const UCRect16 sr{0, 0, 11, 0}, dr{0, 0, static_cast<int16_t>(c.out - 1), 0};
        ASSERT_EQ(UCResamplePacked8(src.data(), 12, sr, dst.data(), c.out, dr), UC_OK);
        for (int i = 0; i < c.out; ++i)
            EXPECT_NEAR(dst[i], c.expected[i], 1) << c.out << " samples, sample " << i;
    }
    // Reducing one direction and enlarging the other: each takes its own road.
    std::vector<uint8_t> col(4 * 2);
    // Both columns are equal, so enlarging sideways cannot change a value, and the results come
    // from the vertical pairs alone: (0 + 60) / 2 = 30 and (120 + 180) / 2 = 150.
    for (int y = 0; y < 4; ++y)
        col[y * 2] = col[y * 2 + 1] = static_cast<uint8_t>(y * 60);
    std::vector<uint8_t> out(5 * 2);
    ASSERT_EQ(UCResamplePacked8(col.data(), 2, UCRect16{0, 0, 1, 3}, out.data(), 5,
                                UCRect16{0, 0, 4, 1}),
              UC_OK);
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(out[x], 30) << x;      // rows 0 and 1
        EXPECT_EQ(out[5 + x], 150) << x; // rows 2 and 3
    }
}

TEST(BufferUtil, MaskBlurOnTheHalfSquareSoftensAStepEdge)
{
    UCImageDesc m;
    ASSERT_EQ(UCAllocMask(64, 40, 1, &m, 1, 1), UC_OK);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 64; ++x)
            m.pixels[y * m.bytesPerRow + x] = x < 32 ? 0 : 255;
    ASSERT_EQ(UCBlurMask(&m, 3), UC_OK);
    // The first, middle and last rows, because the borders are handled apart from the inside; the
    // step is vertical, so all three must look alike.
    for (int y : {0, 20, 39}) {
        const uint8_t* row = m.pixels + y * m.bytesPerRow;
        EXPECT_EQ(row[0], 0) << y;
        EXPECT_EQ(row[63], 255) << y;
        for (int x = 1; x < 64; ++x)
            EXPECT_GE(row[x] + 1, row[x - 1]) << "rises across the edge, row " << y << " x " << x;
        // Softer than the step, over about twice the kernel's reach at the half size.
        EXPECT_GT(row[31], 0);
        EXPECT_LT(row[32], 255);
        // Columns 20 and 44 are 12 samples from the step at 32, beyond the reach of the blur, and
        // must keep their exact values.
        EXPECT_EQ(row[20], 0);
        EXPECT_EQ(row[44], 255);
    }
    UCFreeImage(&m);
}
