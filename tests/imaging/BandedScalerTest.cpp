// The banded scaler: its weight table, refusals, identity at the same size, and banded runs
// that give the same bytes as one pass over the whole picture for every method and depth.
#include "imaging/UtilBandScaler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

std::vector<uint8_t> Pattern(int width, int lines, int bytesPerPixel, uint32_t seed)
{
    // The same seed gives the same bytes, so a banded run and a whole run can be compared on equal
    // input. The top byte of the generator's state is used because the low bits of such a sequence
    // repeat after short periods.
    std::vector<uint8_t> v(static_cast<size_t>(width) * lines * bytesPerPixel);
    uint32_t s = seed;
    for (uint8_t& b : v) {
        s = s * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(s >> 24);
    }
    return v;
}

// Scales `pixels` in bands of `band` lines (0: one band) and returns the joined output.
std::vector<uint8_t> Scale(const std::vector<uint8_t>& pixels, const UtilBandScalerParams& p,
                           int method, int band, int bytesPerPixel)
{
    // One scaler serves all bands of a picture, since it has to carry rows and its position from
    // one call to the next.
    UtilBandScaler scaler;
    EXPECT_EQ(scaler.Init(p, method), UtilBandScaler::Ok);
    std::vector<uint8_t> out;
    const int rowBytes = p.srcWidth * bytesPerPixel;
    int done = 0;
    while (done < p.srcHeight) {
        // The last band takes what is left: 37 lines in bands of 4 make nine full bands and one of
        // a single line.
        const int n = band <= 0 || band > p.srcHeight - done ? p.srcHeight - done : band;
        UtilScaleBand in;
        in.pixels = const_cast<uint8_t*>(pixels.data()) + static_cast<size_t>(done) * rowBytes;
        in.width = p.srcWidth;
        in.lines = n;
        in.rowBytes = rowBytes;
        in.bitsPerPixel = p.bitsPerPixel;
        UtilScaleBand o;
        const int r = scaler.ScaleBand(in, &o);
        EXPECT_EQ(r, UtilBandScaler::Ok);
        if (r != UtilBandScaler::Ok)
            return {};
        // The scaler supplies the output pointer itself, so the rows are copied out before the
        // next call. The number of rows may differ from band to band.
        out.insert(out.end(), o.pixels, o.pixels + static_cast<size_t>(o.lines) * o.rowBytes);
        done += n;
    }
    EXPECT_EQ(scaler.DestinationRowsDone(), p.dstHeight);
    return out;
}

} // namespace

TEST(CubicWeightTable, RowsSumTo1024WithKnownRows)
{
    const CubicWeightTable& t = GetCubicWeightTable();
    for (int r = 0; r < CubicWeightTable::kRows; ++r)
        EXPECT_EQ(t.w[r][0] + t.w[r][1] + t.w[r][2] + t.w[r][3], 1024) << r;
    // The weights are fixed point with 1024 as one. Row 32 is the halfway position: -128 + 640
    // makes 512, and the other two weights make up the rest. In row 66, 342 is a third of 1024
    // rounded up, and in row 67, 256 is a quarter.
    EXPECT_EQ(t.w[32][0], -128);
    EXPECT_EQ(t.w[32][1], 640);
    EXPECT_EQ(t.w[66][1], 342);
    EXPECT_EQ(t.w[67][3], 256);
}

TEST(BandScaler, RefusalsCarryTheirCodes)
{
    UtilBandScaler s;
    UtilBandScalerParams p{10, 10, 5, 5, 24};
    // Methods run from 1 to 4, so 0 and 5 are the nearest values outside.
    EXPECT_EQ(s.Init(p, 0), UtilBandScaler::BadMethod);
    EXPECT_EQ(s.Init(p, 5), UtilBandScaler::BadMethod);
    UtilBandScalerParams depth{10, 10, 5, 5, 32};
    EXPECT_EQ(s.Init(depth, 1), UtilBandScaler::BadDepth);
    UtilBandScalerParams tiny{1, 10, 5, 5, 24};
    EXPECT_EQ(s.Init(tiny, 1), UtilBandScaler::TooSmall);
    ASSERT_EQ(s.Init(p, 3), UtilBandScaler::Ok);
    std::vector<uint8_t> px = Pattern(10, 10, 3, 1);
    UtilScaleBand in{px.data(), 10, 2, 30, 24};
    UtilScaleBand out;
    EXPECT_EQ(s.ScaleBand(in, &out), UtilBandScaler::TooSmall); // cubic needs four rows first
    in.bitsPerPixel = 8;
    // The band still has two lines, too few for the cubic method, yet the answer is BadDepth: the
    // depth is checked before the row count.
    EXPECT_EQ(s.ScaleBand(in, &out), UtilBandScaler::BadDepth);
    // Eleven lines exceed the ten given to Init. The buffer holds ten rows, so the refusal has to
    // come before any row is read.
    UtilScaleBand tooMany{px.data(), 10, 11, 30, 24};
    EXPECT_EQ(s.ScaleBand(tooMany, &out), UtilBandScaler::TooSmall);
}

TEST(BandScaler, SameSizeCopiesForEveryMethod)
{
    const UtilBandScalerParams p{9, 7, 9, 7, 24};
    const std::vector<uint8_t> px = Pattern(9, 7, 3, 2);
    for (int method = 1; method <= 4; ++method)
        EXPECT_EQ(Scale(px, p, method, 0, 3), px) << "method " << method;
}

TEST(BandScaler, BandedRunsMatchTheWholePicture)
{
    struct Depth {
        int bits, bytes;
    };
    // Samples of 12 and 36 bit pictures sit in 16-bit words, hence 2 and 6 bytes per pixel.
    const Depth depths[] = {{8, 1}, {24, 3}, {16, 2}, {48, 6}, {12, 2}, {36, 6}};
    // The sizes cover an uneven reduction, an enlargement, and whole-number reductions by 2, 3 and
    // 4.
    const int sizes[][4] = {{40, 37, 13, 11}, {20, 18, 50, 47}, {40, 36, 20, 12}, {33, 40, 11, 10}};
    for (const Depth& d : depths)
        for (const auto& sz : sizes)
            for (int method = 1; method <= 4; ++method) {
                const UtilBandScalerParams p{sz[0], sz[1], sz[2], sz[3], d.bits};
                std::vector<uint8_t> px = Pattern(sz[0], sz[1], d.bytes, 3);
                if (d.bits == 12 || d.bits == 36)
                    for (size_t i = 1; i < px.size(); i += 2)
                        px[i] &= 0x0F; // 12-bit samples
                const std::vector<uint8_t> whole = Scale(px, p, method, 0, d.bytes);
                ASSERT_EQ(whole.size(), static_cast<size_t>(sz[2]) * sz[3] * d.bytes);
                // Four lines is the least the cubic method accepts as a first band. A later band
                // may be shorter, as the single last line of 37 shows.
                for (int band : {4, 5, 9}) {
                    EXPECT_EQ(Scale(px, p, method, band, d.bytes), whole)
                        << d.bits << " bits, " << sz[0] << "x" << sz[1] << " -> " << sz[2] << "x"
                        << sz[3] << ", method " << method << ", band " << band;
                }
            }
}

TEST(BandScaler, BoxReductionAveragesAndTwelveBitStaysInRange)
{
    // Reduction by 2 with the box row: each output is the mean of two by two inputs.
    const UtilBandScalerParams p{4, 4, 2, 2, 8};
    std::vector<uint8_t> px = {0, 100, 10, 10, 50, 50, 30, 30, 200, 0, 7, 9, 0, 0, 3, 3};
    const std::vector<uint8_t> out = Scale(px, p, 4, 0, 1);
    ASSERT_EQ(out.size(), 4u);
    // The top left block gives (0 + 100 + 50 + 50) / 4 = 50. The bottom right one gives (7 + 9 + 3
    // + 3) / 4 = 5.5, which must round up to 6.
    EXPECT_EQ(out[0], 50);
    EXPECT_EQ(out[1], 20);
    EXPECT_EQ(out[2], 50);
    EXPECT_EQ(out[3], 6);

    const UtilBandScalerParams q{8, 8, 29, 29, 12};
    std::vector<uint8_t> step(8 * 8 * 2, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 4; x < 8; ++x) {
            const uint16_t v = 4095;
            std::memcpy(&step[(static_cast<size_t>(y) * 8 + x) * 2], &v, 2);
        }
    // Cubic weights overshoot at a hard step. With one sample at 0 and three at 4095, the halfway
    // row gives 4095 * (640 + 640 - 128) / 1024, about 4606, so the result must be clamped to 4095
    // and not to the 16-bit limit.
    const std::vector<uint8_t> big = Scale(step, q, 3, 4, 2);
    for (size_t i = 0; i + 1 < big.size(); i += 2) {
        uint16_t v;
        std::memcpy(&v, &big[i], 2);
        EXPECT_LE(v, 4095);
    }
}
