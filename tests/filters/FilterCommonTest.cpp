// Tests of the helpers the filters share: job extents, padded ring rows, table mapping, and
// 16-bit output rows that are not 2-byte aligned.
#include "FilterTestUtil.h"

#include "filters/UCF_USM.h"
#include "filters/UCFilterCommon.h"

#include <gtest/gtest.h>

using filtertest::TestImage;

namespace
{

// Lays out the two images as the filter helpers receive them. A null `dst` means filtering in
// place: the source layout is copied, so both sides address the same pixels, and `hasDest` and
// `sameFormat` keep their initial values. EXPECT is used because ASSERT cannot leave a function
// that returns a value.
UCFilterJob JobOf(TestImage& src, TestImage* dst)
{
    UCFilterJob job;
    EXPECT_EQ(UCGetPixelLayout(&src.desc, &job.src), UC_OK);
    if (dst) {
        EXPECT_EQ(UCGetPixelLayout(&dst->desc, &job.dst), UC_OK);
        job.hasDest = 1;
        job.sameFormat = src.desc.format == dst->desc.format;
    } else {
        job.dst = job.src;
    }
    return job;
}

} // namespace

TEST(FilterCommon, JobExtentKeepsInsideTheSmallerImageAndRefusesMismatches)
{
    struct Case {
        int srcW, srcL, dstW, dstL, dstFormat;
        bool inPlace;
        UCResult result;
        int lines, width;
    };
    // The extent is the minimum taken separately in each direction: 8x6 into 5x4 gives 4 lines of
    // 5, while 8x6 into 12x9 stays at 6 lines of 8. A refused job must leave both counts at 0.
    const Case cases[] = {
        {8, 6, 8, 6, UCPF_Rgb8, false, UC_OK, 6, 8},
        {8, 6, 5, 4, UCPF_Rgb8, false, UC_OK, 4, 5},
        {8, 6, 12, 9, UCPF_Rgb8, false, UC_OK, 6, 8},
        {8, 6, 8, 6, UCPF_Bgr8, false, UC_ERR_FORMATMISMATCH, 0, 0},
        {8, 6, 0, 0, UCPF_Rgb8, true, UC_OK, 6, 8},
    };
    for (const Case& c : cases) {
        TestImage src(c.srcW, c.srcL, UCPF_Rgb8);
        // The in-place row still needs a constructible picture, so it gets a 1x1 one that never
        // reaches the job.
        TestImage dst(c.inPlace ? 1 : c.dstW, c.inPlace ? 1 : c.dstL, c.dstFormat);
        const UCFilterJob job = JobOf(src, c.inPlace ? nullptr : &dst);
        int lines = 0, width = 0;
        EXPECT_EQ(UCJobExtent(job, &lines, &width), c.result) << c.dstW << "x" << c.dstL;
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(width, c.width);
    }
    TestImage src(4, 4, UCPF_Rgb8);
    UCFilterJob job = JobOf(src, nullptr);
    // Both pointers are cleared because the in-place job holds its own copy of the source pointer
    // in `dst`.
    job.src.pixels = job.dst.pixels = nullptr;
    int lines = 0, width = 0;
    EXPECT_EQ(UCJobExtent(job, &lines, &width), UC_ERR_NOPIXELS);
}

TEST(FilterCommon, PaddedRowRepeatsTheEdgePixelsInRgbOrder)
{
    // Three pixels, two of padding each side: columns 0 0 0 1 2 2 2.
    const int order[7] = {0, 0, 0, 1, 2, 2, 2};
    for (int format : {UCPF_Bgr8, UCPF_Bgra8, UCPF_Argb8, UCPF_Gray8, UCPF_Rgb16, UCPF_Gray16}) {
        TestImage img(3, 1, format);
        img.Fill(static_cast<uint32_t>(format));
        UCPixelLayout l;
        ASSERT_EQ(UCGetPixelLayout(&img.desc, &l), UC_OK);
        const int bps = l.bytesPerSample;
        // The output has three samples per pixel even for grey. The 0xEE filling shows whether
        // grey's second and third samples are really written as 0 or merely left alone.
        std::vector<uint8_t> out(7 * 3 * bps, 0xEE);
        UCLoadPaddedRow(img.Row(0), l, 3, 2, out.data());
        for (int j = 0; j < 7; ++j) {
            const uint8_t* p = img.Pixel(order[j], 0);
            const int offs[3] = {l.offR, l.offG, l.offB};
            for (int c = 0; c < 3; ++c) {
                const uint8_t* q = out.data() + (j * 3 + c) * bps;
                for (int b = 0; b < bps; ++b) {
                    // Layout offsets count samples, not bytes, hence the factor `bps`. In Bgr8 red
                    // has offset 2 and comes from `p[2]`; in Rgb16 the second byte of green is
                    // `p[1 * 2 + 1]`, which is `p[3]`.
                    const int want = l.channels == 1 ? (c == 0 ? p[b] : 0) : p[offs[c] * bps + b];
                    EXPECT_EQ(q[b], want) << "format " << format << " column " << j;
                }
            }
        }
    }
}

TEST(FilterCommon, TablesMapEachChannelThroughItsOwnOrOneSharedTable)
{
    UCFilter filter(nullptr);
    std::vector<uint8_t> tables(3 * 256);
    // Each channel gets a different slope and start, so a mixed-up table shows. Values wrap at
    // 256: channel 2 maps 100 to 402, stored as 146.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            tables[c * 256 + i] = static_cast<uint8_t>(i * (c + 2) + c);
    // The step is the distance between the channels' tables. With 256 blue reads from entry 512
    // on; with 0 the three channels share the first table.
    for (size_t step : {size_t{256}, size_t{0}}) {
        TestImage src(5, 3, UCPF_Bgr8);
        src.Fill(7);
        TestImage dst(5, 3, UCPF_Bgr8);
        const UCFilterJob job = JobOf(src, &dst);
        ASSERT_EQ(UCMapRowsThroughTables(filter, job, tables.data(), step), UC_OK);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                // Bgr8 keeps red in its third byte.
                const int byteOf[3] = {2, 1, 0};
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(dst.Pixel(x, y)[byteOf[c]],
                              tables[c * step + src.Pixel(x, y)[byteOf[c]]]);
            }
    }
    // Sixteen-bit grey through one table of 65536 entries.
    std::vector<uint16_t> wide(65536);
    for (int i = 0; i < 65536; ++i)
        wide[i] = static_cast<uint16_t>(65535 - i);
    TestImage src(4, 2, UCPF_Gray16);
    src.Fill(3);
    TestImage dst(4, 2, UCPF_Gray16);
    const UCFilterJob job = JobOf(src, &dst);
    ASSERT_EQ(UCMapRowsThroughTables(filter, job, wide.data(), 65536), UC_OK);
    const std::vector<uint8_t> in = src.Packed(), out = dst.Packed();
    // Subtracting from 65535 flips each bit, so the check holds whichever byte of a sample is
    // stored first.
    for (size_t i = 0; i < in.size(); i += 2) {
        const uint16_t v = static_cast<uint16_t>(in[i] | in[i + 1] << 8);
        EXPECT_EQ(static_cast<uint16_t>(out[i] | out[i + 1] << 8), 65535 - v);
    }
}

TEST(FilterCommon, SharpeningSixteenBitRowsOfOddStrideGivesTheSameBytes)
{
    UCUsmParams p;
    p.radius = 5;
    p.amount = 180;
    p.threshold = 2;
    TestImage evenSrc(9, 7, UCPF_Rgb16);
    // One byte of padding makes the stride 9 * 6 + 1 = 55, so neighbouring rows start an odd
    // number of bytes apart.
    TestImage oddSrc(9, 7, UCPF_Rgb16, 1);
    evenSrc.Fill(11);
    for (int y = 0; y < 7; ++y)
        std::memcpy(oddSrc.Row(y), evenSrc.Row(y), 9 * 6);
    // An odd offset as well, so that no row of the odd picture is 2-byte aligned by chance.
    std::vector<uint8_t> oddBytes(oddSrc.bytes.size() + 1);
    std::memcpy(oddBytes.data() + 1, oddSrc.bytes.data(), oddSrc.bytes.size());
    UCImageDesc oddDesc = oddSrc.desc;
    oddDesc.pixels = oddBytes.data() + 1;
    TestImage evenDst(9, 7, UCPF_Rgb16);
    TestImage oddDst(9, 7, UCPF_Rgb16, 1);
    std::vector<uint8_t> oddDstBytes(oddDst.bytes.size() + 1);
    // `oddDst` only lends its size, format and stride; the filter writes into `oddDstBytes`.
    UCImageDesc oddDstDesc = oddDst.desc;
    oddDstDesc.pixels = oddDstBytes.data() + 1;
    UtilFilter even(&evenSrc.desc, &evenDst.desc, UCFID_USM, sizeof(p), &p);
    ASSERT_EQ(even.Run(nullptr, UCRUN_FILTER, 0), UC_OK);
    UtilFilter odd(&oddDesc, &oddDstDesc, UCFID_USM, sizeof(p), &p);
    ASSERT_EQ(odd.Run(nullptr, UCRUN_FILTER, 0), UC_OK);
    // Only the 54 pixel bytes of a row are compared, as the even picture has no padding byte to
    // match.
    for (int y = 0; y < 7; ++y)
        EXPECT_EQ(
            std::memcmp(evenDst.Row(y), oddDstBytes.data() + 1 + y * oddDstDesc.bytesPerRow, 9 * 6),
            0)
            << "row " << y;
}
