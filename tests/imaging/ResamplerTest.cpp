// The row-by-row scaler: nearest neighbour gives the packed-picture scaler's bytes, the filter
// methods give the banded scaler's one-pass bytes, however the rows are fed.
#include "imaging/RowScaling.h"
#include "imaging/UtilResampler.h"
#include "common/Result.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// A linear congruential generator with a fixed seed, so a given size gives the same bytes on each
// call. The top byte is taken because the low bits of such a generator repeat after short periods.
std::vector<uint8_t> Pattern(int width, int height)
{
    std::vector<uint8_t> v(size_t(width) * height * 3);
    uint32_t s = 12345;
    for (uint8_t& b : v) {
        s = s * 1664525u + 1013904223u;
        b = uint8_t(s >> 24);
    }
    return v;
}

// Feeds the picture in chunks of `chunk` rows; returns the output rows in order, or empty when
// a row came twice or out of order.
std::vector<uint8_t> RunResampler(const std::vector<uint8_t>& src, int sw, int sh, int dw, int dh,
                                   int method, int chunk)
{
    UtilResampler scaler;
    EXPECT_EQ(scaler.Init(sw, sh, dw, dh, method), ERR_OK);
    std::vector<uint8_t> out;
    int32_t expect = 0;
    bool ordered = true;
    auto sink = [&](int32_t row, const uint8_t* px) {
        // Once a row is out of order the flag stays false, so it no longer matters that the short
        // circuit stops `expect`.
        ordered = ordered && row == expect++;
        out.insert(out.end(), px, px + size_t(dw) * 3);
    };
    // The last chunk is cut to what is left: 29 rows in chunks of 5 are five pushes and one of 4,
    // and a chunk of 40 is a single push of 29.
    for (int done = 0; done < sh; done += chunk) {
        const int n = std::min(chunk, sh - done);
        EXPECT_EQ(scaler.PushRows(src.data() + size_t(done) * sw * 3, n, sw * 3, sink), ERR_OK);
    }
    // There is no flush call: the last source row must bring out all output rows still due.
    EXPECT_EQ(scaler.RowsDone(), dh);
    return ordered ? out : std::vector<uint8_t>{};
}

} // namespace

TEST(Resampler, NearestMatchesPackedScalerForAnyChunking)
{
    // Reduction, enlargement, narrower but taller at once, and a single pixel spread over nine.
    struct Case {
        int sw, sh, dw, dh;
    } cases[] = {{4, 4, 2, 2}, {4, 3, 8, 7}, {17, 9, 5, 23}, {1, 1, 3, 3}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> src = Pattern(c.sw, c.sh);
        std::vector<uint8_t> expected(size_t(c.dw) * c.dh * 3);
        PackedImage s{const_cast<uint8_t*>(src.data()), nullptr, c.sw, c.sh};
        PackedImage o{expected.data(), nullptr, c.dw, c.dh};
        ASSERT_EQ(ScaleImageNearest(&o, &s), 0);
        for (int chunk : {1, 2, c.sh}) {
            SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << "->" << c.dw << "x" << c.dh
                                            << " chunk " << chunk);
            UtilResampler probe;
            ASSERT_EQ(probe.Init(c.sw, c.sh, c.dw, c.dh, UtilBandScaler::Nearest), ERR_OK);
            EXPECT_FALSE(probe.UsesFilter());
            EXPECT_EQ(RunResampler(src, c.sw, c.sh, c.dw, c.dh, UtilBandScaler::Nearest, chunk),
                      expected);
        }
    }
}

TEST(Resampler, FilterMethodsMatchOnePassOfTheBandedScaler)
{
    // Narrower (37 to 15) and taller (29 to 61), so each method reduces and enlarges in one run.
    const int sw = 37, sh = 29, dw = 15, dh = 61;
    const std::vector<uint8_t> src = Pattern(sw, sh);
    for (int method : {UtilBandScaler::Bilinear, UtilBandScaler::Cubic, UtilBandScaler::CubicBox}) {
        SCOPED_TRACE(method);
        UtilBandScaler whole;
        ASSERT_EQ(whole.Init({sw, sh, dw, dh, 24}, method), UtilBandScaler::Ok);
        UtilScaleBand in{const_cast<uint8_t*>(src.data()), sw, sh, sw * 3, 24}, out;
        ASSERT_EQ(whole.ScaleBand(in, &out), UtilBandScaler::Ok);
        ASSERT_EQ(out.lines, dh);
        std::vector<uint8_t> expected;
        for (int r = 0; r < dh; ++r) {
            // Steps by the band's own row length but copies only the 45 pixel bytes, so any row
            // padding stays out of the comparison.
            const uint8_t* p = out.pixels + size_t(r) * out.rowBytes;
            expected.insert(expected.end(), p, p + size_t(dw) * 3);
        }
        for (int chunk : {1, 5, 40}) {
            EXPECT_EQ(RunResampler(src, sw, sh, dw, dh, method, chunk), expected);
        }
    }
}

TEST(Resampler, RefusesBadSizesMethodsAndExtraRows)
{
    UtilResampler s;
    EXPECT_EQ(s.Init(0, 4, 2, 2, UtilBandScaler::Nearest), ERR_FAILED);
    EXPECT_EQ(s.Init(4, 4, 2, -1, UtilBandScaler::Nearest), ERR_FAILED);
    EXPECT_EQ(s.Init(4, 4, 2, 2, 9), ERR_FAILED);
    // Three rows of 12 bytes, one row more than the 4 x 2 source set up below takes.
    const std::vector<uint8_t> rows = Pattern(4, 3);
    auto none = [](int32_t, const uint8_t*) {};
    EXPECT_EQ(s.PushRows(rows.data(), 1, 12, none), ERR_FAILED); // not initialised
    ASSERT_EQ(s.Init(4, 2, 2, 2, UtilBandScaler::Nearest), ERR_OK);
    // The refused pushes must take no rows: the push of both rows below still has to succeed, and
    // only then is the source used up.
    EXPECT_EQ(s.PushRows(rows.data(), 3, 12, none), ERR_FAILED);
    EXPECT_EQ(s.PushRows(rows.data(), 1, 6, none), ERR_FAILED); // row shorter than the width
    EXPECT_EQ(s.PushRows(rows.data(), 2, 12, none), ERR_OK);
    EXPECT_EQ(s.PushRows(rows.data(), 1, 12, none), ERR_FAILED);
}
