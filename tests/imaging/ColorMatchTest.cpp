// Colour conversion: gamma round trips, matrix set-up from print-matching data, YCbCr decoding
// and the byte layouts.
#include "imaging/ColorMatchSetup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>

namespace
{

ColorMatchSetup Srgb()
{
    ColorMatchSetup s;
    s.mode = COLOR_MODE_SRGB;
    s.gamma = 2.2;
    // The tables are derived from the mode and gamma, so both are set before this call. The layout
    // may change later without a new build, as the layout test does.
    EXPECT_EQ(BuildColorTables(&s), 0);
    return s;
}

ColorMatchSetup FromMatrix(const double m[3][3], double gamma = 2.2)
{
    ColorMatchSetup s;
    s.mode = COLOR_MODE_PRINTMATCHING;
    s.gamma = gamma;
    s.gammaNegative = gamma;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // The caller's matrix goes into sourceMatrix, and BuildColorTables derives the
            // fixed-point matrix from it without touching the source.
            s.sourceMatrix[r][c] = m[r][c];
        }
    }
    EXPECT_EQ(BuildColorTables(&s), 0);
    return s;
}

} // namespace

TEST(ColorMatch, SrgbKeepsBlackWhiteAndGreysWithinOne)
{
    ColorMatchSetup s = Srgb();
    for (int v = 0; v < 256; ++v) {
        uint8_t in[3] = {uint8_t(v), uint8_t(v), uint8_t(v)}, out[3];
        ASSERT_EQ(ConvertRgbRow(&s, in, out, 1), 0);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(out[k], out[0], 1) << v;
        }
        if (v == 0 || v == 255) {
            EXPECT_EQ(out[0], v);
        }
    }
    uint8_t grey[3] = {128, 128, 128}, out[3];
    ConvertRgbRow(&s, grey, out, 1);
    // Gamma 2.2 in, 1.8 out: mid grey darkens but stays neutral.
    EXPECT_NEAR(out[0], 110, 2);
    EXPECT_NEAR(out[0], out[1], 1);
    EXPECT_NEAR(out[1], out[2], 1);
}

TEST(ColorMatch, PrintMatchingWithSrgbMatrixEqualsModeOne)
{
    // The rows add up to 0.9643, 0.9999 and 0.8251, the D50 white point in XYZ.
    const double srgb[3][3] = {
        {0.4361, 0.3851, 0.1431}, {0.2224, 0.7169, 0.0606}, {0.0139, 0.0971, 0.7141}};
    ColorMatchSetup a = Srgb();
    ColorMatchSetup b = FromMatrix(srgb);
    EXPECT_EQ(b.mode, COLOR_MODE_PRINTMATCHING); // the setup's own mode is kept
    EXPECT_EQ(ResolveColorMode(&b), COLOR_MODE_SRGB);
    std::mt19937 rng(7);
    std::vector<uint8_t> in(10000 * 3), outA(in.size()), outB(in.size());
    for (auto& v : in) {
        v = uint8_t(rng());
    }
    ConvertRgbRow(&a, in.data(), outA.data(), 10000);
    ConvertRgbRow(&b, in.data(), outB.data(), 10000);
    // The outputs must agree to the byte, so the matrix has to be recognised as sRGB and sent down
    // the same path; close coefficients could still round differently.
    EXPECT_EQ(outA, outB);
}

TEST(ColorMatch, AnyMatrixKeepsNeutralsNeutral)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> element(-0.3, 1.2);
    for (int trial = 0; trial < 50; ++trial) {
        double m[3][3];
        for (auto& row : m) {
            for (double& e : row) {
                e = element(rng);
            }
        }
        ColorMatchSetup s = FromMatrix(m);
        for (int r = 0; r < 3; ++r) {
            // The matrix is fixed point with 16384 as one. A row that adds up to one maps equal
            // inputs to the same value, which keeps greys grey; the 2 allows for rounding of the
            // three entries.
            EXPECT_NEAR(s.matrix[r][0] + s.matrix[r][1] + s.matrix[r][2], 16384, 2) << trial;
        }
        for (int v = 0; v < 256; v += 5) {
            uint8_t in[3] = {uint8_t(v), uint8_t(v), uint8_t(v)}, out[3];
            ConvertRgbRow(&s, in, out, 1);
            EXPECT_NEAR(out[0], out[1], 1) << trial << " " << v;
            EXPECT_NEAR(out[1], out[2], 1) << trial << " " << v;
        }
    }
}

TEST(ColorMatch, BuildingTwiceGivesTheSameMatrix)
{
    const double m[3][3] = {
        {0.6098, 0.2053, 0.1492}, {0.3111, 0.6257, 0.0632}, {0.0194, 0.0609, 0.7448}};
    ColorMatchSetup a = FromMatrix(m);
    ColorMatchSetup b = a;
    // The copy already holds a finished matrix. Building again must start from sourceMatrix, or
    // the normalisation would be applied on top of itself.
    ASSERT_EQ(BuildColorTables(&b), 0);
    EXPECT_EQ(std::memcmp(a.matrix, b.matrix, sizeof a.matrix), 0);
    EXPECT_EQ(ResolveColorMode(&a), 2);
}

TEST(ColorMatch, YccInModeZeroDecodesAndClamps)
{
    ColorMatchSetup s;
    s.mode = COLOR_MODE_NONE;
    struct Case {
        uint8_t in[3];
        // Mode zero needs no tables, so none are built. For all zeros, red is -1.402 * 128 and
        // blue -1.772 * 128, both clamped to 0, while green is (0.344 + 0.714) * 128, about 135.
        uint8_t out[3];
    } cases[] = {
        {{255, 128, 128}, {255, 255, 255}}, {{0, 0, 0}, {0, 135, 0}}, {{0, 128, 128}, {0, 0, 0}}};
    for (const Case& c : cases) {
        uint8_t out[3];
        ASSERT_EQ(ConvertYccRow(&s, c.in, out, 1), 0);
        EXPECT_EQ(out[0], c.out[0]);
        EXPECT_EQ(out[1], c.out[1]);
        EXPECT_EQ(out[2], c.out[2]);
    }
}

TEST(ColorMatch, ExtendedRangeNeverWrapsInBrightSaturatedColours)
{
    const double srgb[3][3] = {
        {0.4361, 0.3851, 0.1431}, {0.2224, 0.7169, 0.0606}, {0.0139, 0.0971, 0.7141}};
    ColorMatchSetup s = FromMatrix(srgb, 4.2);
    s.extendedRange = 1;
    // Red decodes to 255 + 1.402 * 127, about 433. The extended range carries such a value into
    // the tables, and it must end at 255 and not wrap to a small number.
    uint8_t in[3] = {255, 128, 255}, out[3];
    ASSERT_EQ(ConvertYccRow(&s, in, out, 1), 0);
    EXPECT_EQ(out[0], 255);
    // A value below zero goes through the negative table and is clamped after the matrix.
    uint8_t dark[3] = {0, 128, 0}, outDark[3];
    ASSERT_EQ(ConvertYccRow(&s, dark, outDark, 1), 0);
    EXPECT_EQ(outDark[0], 0);
}

TEST(ColorMatch, LayoutsAndBadLayout)
{
    ColorMatchSetup s = Srgb();
    uint8_t in[3] = {10, 100, 200}, rgb[3], bgr[3], zrgb[4];
    ConvertRgbRow(&s, in, rgb, 1);
    s.layout = COLOR_LAYOUT_BGR;
    ConvertRgbRow(&s, in, bgr, 1);
    s.layout = COLOR_LAYOUT_0RGB;
    // This layout writes four bytes per pixel with a leading zero, hence the longer buffer.
    ConvertRgbRow(&s, in, zrgb, 1);
    EXPECT_EQ(bgr[0], rgb[2]);
    EXPECT_EQ(bgr[2], rgb[0]);
    EXPECT_EQ(zrgb[0], 0);
    EXPECT_EQ(zrgb[1], rgb[0]);
    EXPECT_EQ(zrgb[3], rgb[2]);
    s.layout = 3;
    uint8_t untouched[3] = {1, 2, 3};
    // An unknown layout is refused before any output byte is written.
    EXPECT_EQ(ConvertRgbRow(&s, in, untouched, 1), 1);
    EXPECT_EQ(untouched[0], 1);
    EXPECT_EQ(ConvertYccRow(&s, in, untouched, 1), 1);
}

TEST(ColorMatch, UnknownModeIsRefused)
{
    ColorMatchSetup s;
    s.mode = 7;
    EXPECT_EQ(BuildColorTables(&s), 1);
    s.mode = COLOR_MODE_NONE;
    // Mode zero is refused as well, since it has no tables to build, although rows can be
    // converted in it.
    EXPECT_EQ(BuildColorTables(&s), 1);
}
