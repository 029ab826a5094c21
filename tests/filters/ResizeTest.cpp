// Resizing: the cubic table, the three methods' numbers, clamping, refusals that write
// nothing, large-picture positions and band-output runs against whole runs.
#include "FilterTestUtil.h"

#include "filters/UCCubicTable.h"
#include "filters/UCF_RESIZE.h"

#include <gtest/gtest.h>

#include <vector>

using filtertest::TestImage;

namespace
{

// Gives back the construction error without running, so a caller sees one code whichever of the
// two stages refused.
UCResult Resize(TestImage& src, TestImage& dst, int method)
{
    UCResizeParams p;
    p.method = method;
    UtilFilter f(&src.desc, &dst.desc, UCFID_RESIZE, sizeof(p), &p);
    if (f.LastError() != UC_OK)
        return f.LastError();
    return f.Run(nullptr, UCRUN_FILTER, 0);
}

// The caller sets rowBytes before the run; left at 0, no bytes would be appended.
struct Collected {
    std::vector<uint8_t> bytes;
    int rowBytes = 0;
};

// Appends each finished band to the Collected whose address came in as user data. Rows are found
// by the band's stride but copied by rowBytes, so padding is dropped and the result compares
// directly with Packed().
int Collect(intptr_t user, int code, UtilFilter* driver)
{
    if (code == UFN_OutputReady) {
        Collected* c = reinterpret_cast<Collected*>(user);
        const UCImageDesc* d = driver->GetWorkingDst();
        for (int y = 0; y < d->lines; ++y)
            c->bytes.insert(c->bytes.end(), d->pixels + static_cast<size_t>(y) * d->bytesPerRow,
                            d->pixels + static_cast<size_t>(y) * d->bytesPerRow + c->rowBytes);
    }
    return 0;
}

} // namespace

TEST(CubicTable, RowsSumTo1024WithKnownRows)
{
    const UCCubicRow* t = UCGetCubicTable();
    // The loop includes 64, so the table has 65 rows: 64 phases between two samples and a last row
    // with the full weight on the next sample.
    for (int p = 0; p <= 64; ++p)
        EXPECT_EQ(t[p][0] + t[p][1] + t[p][2] + t[p][3], 1024) << "row " << p;
    // The four weights belong to the samples before, at, after and two after the position.
    // Halfway, the outer two are negative: -128 + 640 + 640 - 128 = 1024.
    const int16_t r0[4] = {0, 1024, 0, 0}, r32[4] = {-128, 640, 640, -128},
                  r64[4] = {0, 0, 1024, 0};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(t[0][k], r0[k]);
        EXPECT_EQ(t[32][k], r32[k]);
        EXPECT_EQ(t[64][k], r64[k]);
    }
    // A second call hands out the same table, so the pointer may be kept.
    EXPECT_EQ(UCGetCubicTable(), t);
}

TEST(Resize, SameSizeReproducesTheSourceForEveryMethodAndFormat)
{
    for (int format : {UCPF_Gray8, UCPF_Rgb8, UCPF_Bgr8, UCPF_Gray16, UCPF_Rgb16}) {
        // Source and destination have different row padding, so a mix-up of the two strides would
        // show; Packed() leaves the padding out of the comparison.
        TestImage src(7, 5, format, 3);
        src.Fill(static_cast<uint32_t>(format));
        for (int method : {0, 1, 2}) {
            TestImage dst(7, 5, format, 1);
            ASSERT_EQ(Resize(src, dst, method), UC_OK);
            EXPECT_EQ(dst.Packed(), src.Packed()) << "format " << format << " method " << method;
        }
    }
}

TEST(Resize, AlphaIsNeitherReadNorWritten)
{
    for (int format : {UCPF_Bgra8, UCPF_Argb8}) {
        const int alpha = format == UCPF_Bgra8 ? 3 : 0;
        TestImage src(6, 4, format);
        src.Fill(9);
        for (int method : {0, 1, 2}) {
            TestImage dst(3, 2, format);
            // The known fill makes a written alpha byte visible.
            dst.FillWith(0x5A);
            ASSERT_EQ(Resize(src, dst, method), UC_OK);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x)
                    EXPECT_EQ(dst.Pixel(x, y)[alpha], 0x5A);
        }
    }
}

TEST(Resize, BilinearEnlargementBlendsHalfway)
{
    TestImage src(2, 2, UCPF_Gray8);
    src.Row(0)[0] = 0;
    src.Row(0)[1] = 200;
    src.Row(1)[0] = 100;
    src.Row(1)[1] = 40;
    TestImage dst(4, 4, UCPF_Gray8);
    ASSERT_EQ(Resize(src, dst, 0), UC_OK);
    // Column 2 lies on source column 1; columns 1 and 3 blend at 512/1024, 3 with itself.
    EXPECT_EQ(dst.Row(0)[0], 0);
    EXPECT_EQ(dst.Row(0)[1], 100);
    EXPECT_EQ(dst.Row(0)[2], 200);
    EXPECT_EQ(dst.Row(0)[3], 200);
    EXPECT_EQ(dst.Row(2)[2], 40);
    // Row 1 lies halfway between the source lines, so column 0 is the mean of 0 and 100.
    EXPECT_EQ(dst.Row(1)[0], 50);
    // Two separately truncated halves: (512*(512*0+512*200))>>20 + (512*(512*100+512*40))>>20.
    EXPECT_EQ(dst.Row(1)[1], 50 + 35);
}

TEST(Resize, BilinearFlatWhiteLosesOneLevelBetweenRows)
{
    TestImage src(3, 3, UCPF_Gray8);
    src.FillWith(255);
    TestImage dst(3, 4, UCPF_Gray8);
    ASSERT_EQ(Resize(src, dst, 0), UC_OK);
    EXPECT_EQ(dst.Row(0)[0], 255);
    // Row 1 lies at 3/4 of a source line, so the weights are 256 and 768. Each product is
    // truncated by itself: 63.75 becomes 63, 191.25 becomes 191, and the sum is 254. Row 0 has a
    // single full weight and keeps 255.
    EXPECT_EQ(dst.Row(1)[0], 254);
}

TEST(Resize, AreaAverageCoversTheSpecifiedBlocks)
{
    TestImage src(10, 1, UCPF_Gray8);
    for (int x = 0; x < 10; ++x)
        src.Row(0)[x] = static_cast<uint8_t>(10 * x);
    TestImage dst(3, 1, UCPF_Gray8);
    ASSERT_EQ(Resize(src, dst, 2), UC_OK);
    // Each block is 10 / 3 = 3 columns wide, starting at 0, 3 and 6. The means are those of 0, 10,
    // 20, then 30, 40, 50, then 60, 70, 80; the last source column, 90, enters none of them.
    EXPECT_EQ(dst.Row(0)[0], 10);
    EXPECT_EQ(dst.Row(0)[1], 40);
    EXPECT_EQ(dst.Row(0)[2], 70);
}

TEST(Resize, AreaAverageOfLarge16BitBlocksDoesNotOverflow)
{
    TestImage src(300, 300, UCPF_Gray16);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) {
            const uint16_t v = 65535;
            std::memcpy(src.Pixel(x, y), &v, 2);
        }
    TestImage dst(1, 1, UCPF_Gray16);
    // One block holds 90000 samples, and their sum of 5898150000 is more than 32 bits can hold.
    ASSERT_EQ(Resize(src, dst, 2), UC_OK);
    uint16_t v = 0;
    std::memcpy(&v, dst.Pixel(0, 0), 2);
    EXPECT_EQ(v, 65535);
}

TEST(Resize, RefusalsLeaveTheDestinationUntouched)
{
    TestImage src(4, 4, UCPF_Rgb8);
    src.Fill(3);
    struct Case {
        int dw, dh, method;
        UCResult want;
    };
    // Area averaging only shrinks, so a destination larger in either direction is refused, even
    // when the other direction keeps its size. Methods outside 0 to 2 are bad arguments.
    const Case cases[] = {{8, 4, 2, UC_ERR_UNSUPPORTED},
                          {4, 8, 2, UC_ERR_UNSUPPORTED},
                          {4, 4, 3, UC_ERR_BADARG},
                          {4, 4, -1, UC_ERR_BADARG}};
    for (const Case& c : cases) {
        TestImage dst(c.dw, c.dh, UCPF_Rgb8);
        dst.FillWith(0xA5);
        const std::vector<uint8_t> before = dst.bytes;
        EXPECT_EQ(Resize(src, dst, c.method), c.want) << c.dw << "x" << c.dh << " m" << c.method;
        EXPECT_EQ(dst.bytes, before);
    }
    // A parameter block of another size is refused when the driver is made.
    TestImage dst(2, 2, UCPF_Rgb8);
    int32_t four = 0;
    UtilFilter f(&src.desc, &dst.desc, UCFID_RESIZE, 4, &four);
    EXPECT_EQ(f.LastError(), UC_ERR_BADARG);
}

TEST(Resize, BicubicKeepsCornersAndClampsOvershoot)
{
    TestImage src(9, 7, UCPF_Gray8);
    src.Fill(21);
    // Positions are x * (sw - 1) / (dw - 1), here x * 8 / 16 and y * 6 / 12, so the last output
    // pixel falls exactly on the last source pixel and the corners need no blending.
    TestImage dst(17, 13, UCPF_Gray8);
    ASSERT_EQ(Resize(src, dst, 1), UC_OK);
    EXPECT_EQ(dst.Pixel(0, 0)[0], src.Pixel(0, 0)[0]);
    EXPECT_EQ(dst.Pixel(16, 0)[0], src.Pixel(8, 0)[0]);
    EXPECT_EQ(dst.Pixel(0, 12)[0], src.Pixel(0, 6)[0]);
    EXPECT_EQ(dst.Pixel(16, 12)[0], src.Pixel(8, 6)[0]);

    // A hard step overshoots on both sides: clamped, not wrapped.
    for (int format : {UCPF_Gray8, UCPF_Gray16}) {
        TestImage step(8, 1, format);
        const int bps = format == UCPF_Gray8 ? 1 : 2;
        for (int x = 4; x < 8; ++x)
            std::memset(step.Pixel(x, 0), 0xFF, bps);
        // Column x lies at x * 7 / 28, four output columns to a source column. Columns 9 to 11
        // give the first white sample a negative weight and would fall below 0; columns 18 and 19
        // do the same with the last black one and would pass the maximum. The edge itself, 12 to
        // 17, is not checked.
        TestImage out(29, 1, format);
        ASSERT_EQ(Resize(step, out, 1), UC_OK);
        for (int x = 0; x < 29; ++x) {
            int v = out.Pixel(x, 0)[0];
            // The low byte of a 16-bit sample comes first.
            if (bps == 2)
                v |= out.Pixel(x, 0)[1] << 8;
            if (x < 12)
                EXPECT_EQ(v, 0) << x;
            if (x > 17)
                EXPECT_EQ(v, bps == 1 ? 255 : 65535) << x;
        }
    }
}

TEST(Resize, BicubicPositionsOfWidePicturesDoNotWrap)
{
    // 6000 -> 6000 columns: x * (sw - 1) * 64 passes 2^31; phase 0 everywhere gives the source.
    TestImage src(6000, 8, UCPF_Gray8);
    src.Fill(5);
    TestImage dst(6000, 8, UCPF_Gray8);
    // Each column adds 5999 * 64 = 383936 to the product, so it leaves the signed 32-bit range
    // from column 5594 on; a shorter row would not reach that case.
    ASSERT_EQ(Resize(src, dst, 1), UC_OK);
    EXPECT_EQ(dst.Packed(), src.Packed());
}

TEST(Resize, OneColumnOrLineSamplesTheFirst)
{
    TestImage src(5, 4, UCPF_Gray8);
    src.Fill(8);
    // With one output column and line, dw - 1 and dh - 1 are zero and cannot serve as divisors, so
    // this size needs its own answer.
    TestImage dst(1, 1, UCPF_Gray8);
    ASSERT_EQ(Resize(src, dst, 1), UC_OK);
    EXPECT_EQ(dst.Pixel(0, 0)[0], src.Pixel(0, 0)[0]);
}

TEST(Resize, BandOutputGivesTheSameBytesAsAWholeRun)
{
    TestImage src(23, 17, UCPF_Rgb8, 2);
    src.Fill(77);
    for (int method : {0, 1, 2}) {
        TestImage whole(11, 9, UCPF_Rgb8);
        ASSERT_EQ(Resize(src, whole, method), UC_OK);
        // Nine rows in bands of 4 arrive as 4, 4 and 1, so a short last band is covered, as are
        // single rows and one band for everything.
        for (int band : {1, 4, 9}) {
            TestImage dst(11, 9, UCPF_Rgb8);
            UCResizeParams p;
            p.method = method;
            UtilFilter f(&src.desc, &dst.desc, UCFID_RESIZE, sizeof(p), &p);
            ASSERT_EQ(f.LastError(), UC_OK);
            Collected c;
            c.rowBytes = 11 * 3;
            // The callback finds its collector through the user data, which must be set before
            // Run.
            f.SetUserData(reinterpret_cast<intptr_t>(&c));
            ASSERT_EQ(f.Run(Collect, UCRUN_FILTER | UCRUN_BANDOUTPUT, band), UC_OK);
            EXPECT_EQ(c.bytes, whole.Packed()) << "method " << method << " band " << band;
        }
    }
}
