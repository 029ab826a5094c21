// Crop and free rotation: rectangles copied and refused, rebasing of descriptors, the
// rotation's mapping at 0 and 90 degrees, its border rules, white fill, alpha, 16-bit sums.
#include "FilterTestUtil.h"

#include "filters/UCF_AFFINE.h"
#include "filters/UCF_CROP.h"
#include "filters/UCImageUtil.h"

#include <gtest/gtest.h>

#include <vector>

using filtertest::TestImage;

namespace
{

// The rectangle stays in src.desc after the call. Right and bottom are exclusive, so 2 to 6 means
// four columns. A refusal may come from the constructor, read through LastError, or from Run; both
// are returned the same way, so a caller need not know which step refused.
UCResult Crop(TestImage& src, TestImage& dst, int l, int t, int r, int b)
{
    src.desc.cropLeft = l;
    src.desc.cropTop = t;
    src.desc.cropRight = r;
    src.desc.cropBottom = b;
    UtilFilter f(&src.desc, &dst.desc, UCFID_CROP, 0, nullptr);
    if (f.LastError() != UC_OK)
        return f.LastError();
    return f.Run(nullptr, UCRUN_FILTER, 0);
}

// The tests use method 0 for bilinear, 1 for nearest and 2 for bicubic, and expect 3 to be
// refused. The output size is that of dst, so a picture can be turned into a larger frame.
UCResult Turn(TestImage& src, TestImage& dst, double angle, int method)
{
    UCAffineParams p;
    p.angle = angle;
    p.interpolation = method;
    UtilFilter f(&src.desc, &dst.desc, UCFID_AFFINE, sizeof(p), &p);
    if (f.LastError() != UC_OK)
        return f.LastError();
    return f.Run(nullptr, UCRUN_FILTER, 0);
}

} // namespace

TEST(Crop, CopiesTheRectangleRowsAlphaIncluded)
{
    TestImage src(8, 6, UCPF_Gray8, 3);
    src.Fill(1);
    TestImage dst(4, 2, UCPF_Gray8);
    // Columns 2 to 5 of rows 3 and 4 fill the 4 x 2 destination: dst (0,0) must hold src (2,3) and
    // dst (3,1) must hold src (5,4).
    ASSERT_EQ(Crop(src, dst, 2, 3, 6, 5), UC_OK);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(dst.Pixel(x, y)[0], src.Pixel(x + 2, y + 3)[0]);
    // The caller's descriptor keeps its own pointer and size.
    EXPECT_EQ(src.desc.pixels, src.bytes.data());
    EXPECT_EQ(src.desc.width, 8);

    TestImage argb(5, 5, UCPF_Argb8);
    argb.Fill(2);
    TestImage whole(5, 5, UCPF_Argb8);
    // The limits may equal the width and line count themselves, so a crop of the full picture is
    // valid and must change nothing.
    ASSERT_EQ(Crop(argb, whole, 0, 0, 5, 5), UC_OK);
    EXPECT_EQ(whole.Packed(), argb.Packed());
}

TEST(Crop, RefusesBadRectanglesFormatsAndDestinations)
{
    TestImage src(8, 6, UCPF_Rgb8);
    src.Fill(4);
    struct Case {
        int l, t, r, b, dw, dh, dformat;
        UCResult want;
    };
    // In order: left below 0, right 9 beyond the width of 8, bottom 7 beyond the 6 lines, an empty
    // width (3 to 3), a bottom above the top (4 to 2), a destination 5 wide for 4 columns, and
    // another channel order, which has an error code of its own.
    const Case cases[] = {
        {-1, 0, 4, 4, 4, 4, UCPF_Rgb8, UC_ERR_BADARG},
        {0, 0, 9, 4, 4, 4, UCPF_Rgb8, UC_ERR_BADARG},
        {0, 0, 4, 7, 4, 4, UCPF_Rgb8, UC_ERR_BADARG},
        {3, 0, 3, 4, 1, 4, UCPF_Rgb8, UC_ERR_BADARG},
        {0, 4, 4, 2, 4, 1, UCPF_Rgb8, UC_ERR_BADARG},
        {0, 0, 4, 4, 5, 4, UCPF_Rgb8, UC_ERR_BADARG},
        {0, 0, 4, 4, 4, 4, UCPF_Bgr8, UC_ERR_FORMATMISMATCH},
    };
    for (const Case& c : cases) {
        TestImage dst(c.dw, c.dh, c.dformat);
        dst.FillWith(0x33);
        // The snapshot shows that a refusal comes before the first write: a single changed byte of
        // the 0x33 fill fails the case.
        const std::vector<uint8_t> before = dst.bytes;
        EXPECT_EQ(Crop(src, dst, c.l, c.t, c.r, c.b), c.want)
            << c.l << "," << c.t << "," << c.r << "," << c.b;
        EXPECT_EQ(dst.bytes, before);
    }
}

TEST(CropImageDesc, RebasesPointerAndSize)
{
    TestImage img(5, 6, UCPF_Rgb16);
    UCImageDesc d = img.desc;
    d.cropLeft = 1;
    d.cropTop = 2;
    d.cropRight = 3;
    d.cropBottom = 4;
    ptrdiff_t moved = 0;
    // One 16-bit RGB pixel takes 6 bytes, so left 1 and top 2 move the pointer by two rows plus 6
    // bytes. Afterwards the limits count from the new origin: right becomes 3 - 1 = 2 and
    // cropBottom 4 - 2 = 2.
    ASSERT_EQ(UCCropImageDesc(&d, &moved), UC_OK);
    EXPECT_EQ(moved, 2 * img.desc.bytesPerRow + 6);
    EXPECT_EQ(d.pixels, img.bytes.data() + moved);
    EXPECT_EQ(d.width, 2);
    EXPECT_EQ(d.lines, 2);
    EXPECT_EQ(d.right, 2);
    EXPECT_EQ(d.cropBottom, 2);

    UCImageDesc same = img.desc;
    same.cropRight = 5;
    same.cropBottom = 6;
    // A rectangle covering all 5 x 6 pixels must leave the descriptor as it was, byte for byte.
    // The offset argument is optional and left out here.
    UCImageDesc copy = same;
    ASSERT_EQ(UCCropImageDesc(&copy), UC_OK);
    EXPECT_EQ(std::memcmp(&copy, &same, sizeof(copy)), 0);

    UCImageDesc bad = img.desc;
    bad.format = 3;
    EXPECT_EQ(UCCropImageDesc(&bad), UC_ERR_UNSUPPORTED);
}

TEST(Affine, ZeroDegreesNearestCopiesAndBilinearWhitensTheFirstColumnAndRow)
{
    for (int format : {UCPF_Gray8, UCPF_Rgb8, UCPF_Rgb16}) {
        TestImage src(6, 5, format, 2);
        src.Fill(static_cast<uint32_t>(format));
        TestImage dst(6, 5, format);
        ASSERT_EQ(Turn(src, dst, 0.0, 1), UC_OK);
        EXPECT_EQ(dst.Packed(), src.Packed());

        // Bilinear is no plain copy even without a turn: column 0 and row 0 come out white, while
        // the other 5 x 4 pixels equal the source. The comparison therefore goes pixel by pixel
        // instead of over the whole picture.
        TestImage bil(6, 5, format);
        ASSERT_EQ(Turn(src, bil, 0.0, 0), UC_OK);
        const int pb = src.PixelBytes();
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) {
                if (x == 0 || y == 0) {
                    // White has 0xFF in every byte for 8-bit and 16-bit channels alike, so one
                    // bytewise check serves all three formats.
                    for (int b = 0; b < pb; ++b)
                        EXPECT_EQ(bil.Pixel(x, y)[b], 0xFF) << x << "," << y;
                } else {
                    EXPECT_EQ(std::memcmp(bil.Pixel(x, y), src.Pixel(x, y), pb), 0)
                        << x << "," << y;
                }
            }
    }
}

TEST(Affine, NinetyDegreesNearestFollowsTheHalfPixelMapping)
{
    TestImage src(4, 4, UCPF_Gray8);
    // Each source pixel gets its own value, 33 at most, so a wrong position is noticed and no
    // pixel can pass for the white 255.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            src.Pixel(x, y)[0] = static_cast<uint8_t>(10 * y + x);
    TestImage dst(4, 4, UCPF_Gray8);
    ASSERT_EQ(Turn(src, dst, 90.0, 1), UC_OK);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Row y of the result reads source column 4 - y, and column x reads source row x, so
            // dst (2,1) takes src (3,2), which is 23. For y = 0 the column is 4, one past the
            // picture, and the top row is white. Source column 0 would need y = 4 and does not
            // appear.
            const int col = (4 + 4) / 2 - y;
            const int row = x;
            const int want = col >= 4 ? 255 : 10 * row + col;
            EXPECT_EQ(dst.Pixel(x, y)[0], want) << x << "," << y;
        }
}

TEST(Affine, LargerDestinationHasWhiteCornersAndKeepsAlpha)
{
    for (int method : {0, 1, 2}) {
        TestImage src(8, 8, UCPF_Bgra8);
        src.FillWith(0x40);
        TestImage dst(16, 16, UCPF_Bgra8);
        // 0x11 differs from both the source's 0x40 and white. Alpha still at 0x11 was thus neither
        // copied nor whitened, and a 255 in a corner must have been written by the filter.
        dst.FillWith(0x11);
        ASSERT_EQ(Turn(src, dst, 30.0, method), UC_OK);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                EXPECT_EQ(dst.Pixel(x, y)[3], 0x11);
        for (int b = 0; b < 3; ++b) {
            EXPECT_EQ(dst.Pixel(0, 0)[b], 255);
            EXPECT_EQ(dst.Pixel(15, 15)[b], 255);
        }
        EXPECT_EQ(dst.Pixel(8, 8)[0], 0x40) << "method " << method;
    }
}

TEST(Affine, Flat16BitWhiteStaysNearWhiteUnderBilinear)
{
    TestImage src(12, 12, UCPF_Gray16);
    src.FillWith(0xFF);
    TestImage dst(12, 12, UCPF_Gray16);
    ASSERT_EQ(Turn(src, dst, 17.0, 0), UC_OK);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            uint16_t v = 0;
            std::memcpy(&v, dst.Pixel(x, y), 2);
            // Rounding may cost one step, from 65535 to 65534. A sum that wrapped around would
            // show up as a far lower value.
            EXPECT_GE(v, 65534) << x << "," << y;
        }
}

TEST(Affine, BicubicInteriorMatchesBilinearOnFlatAreasAndRefusesBadInput)
{
    TestImage src(10, 10, UCPF_Rgb8);
    src.FillWith(90);
    TestImage cubic(10, 10, UCPF_Rgb8);
    ASSERT_EQ(Turn(src, cubic, 12.0, 2), UC_OK);
    // The centre is checked because pixels near the border may turn white. Around (5,5) every
    // sample is 90, so weights that add up to one give 90 again.
    EXPECT_EQ(cubic.Pixel(5, 5)[0], 90);

    TestImage dst(10, 10, UCPF_Rgb8);
    dst.FillWith(7);
    const std::vector<uint8_t> before = dst.bytes;
    EXPECT_EQ(Turn(src, dst, 0.0, 3), UC_ERR_BADARG);
    TestImage other(10, 10, UCPF_Bgr8);
    EXPECT_EQ(Turn(src, other, 0.0, 1), UC_ERR_FORMATMISMATCH);
    EXPECT_EQ(dst.bytes, before);
}

TEST(Affine, TurnedBoxSize)
{
    int16_t w = 0, h = 0;
    UCGetTurnedSize(90.0, 40, 30, &w, &h);
    EXPECT_EQ(w, 30);
    EXPECT_EQ(h, 40);
    // The box side is 10 * (cos 45 + sin 45) = 14.14, which comes back as 14.
    UCGetTurnedSize(45.0, 10, 10, &w, &h);
    EXPECT_EQ(w, 14);
    EXPECT_EQ(h, 14);
}

namespace
{

// Joins the rows of successive bands. rowBytes must be set before the run, as CollectRows takes
// that many bytes from each row and would gather nothing at 0.
struct Rows {
    std::vector<uint8_t> bytes;
    size_t rowBytes = 0;
};

// The one buffer serves every band, so its rows must be copied out during this call. The count
// comes from d->lines because the last band can be shorter, and rows are copied singly so that any
// padding after rowBytes is dropped.
int CollectRows(intptr_t user, int code, UtilFilter* driver)
{
    if (code == UFN_OutputReady) {
        Rows* r = reinterpret_cast<Rows*>(user);
        const UCImageDesc* d = driver->GetWorkingDst();
        for (int y = 0; y < d->lines; ++y)
            r->bytes.insert(r->bytes.end(), d->pixels + static_cast<size_t>(y) * d->bytesPerRow,
                            d->pixels + static_cast<size_t>(y) * d->bytesPerRow + r->rowBytes);
    }
    return 0;
}

} // namespace

TEST(CropAffine, BandOutputGivesTheBytesOfAWholeRun)
{
    TestImage src(13, 11, UCPF_Rgb16, 2);
    src.Fill(31);
    src.desc.cropLeft = 2;
    src.desc.cropTop = 1;
    src.desc.cropRight = 12;
    src.desc.cropBottom = 10;
    UCAffineParams ap;
    ap.angle = 23.0;
    ap.interpolation = 2;
    struct Case {
        int id;
        int size;
        const void* params;
        int w, h;
    };
    const Case cases[] = {{UCFID_CROP, 0, nullptr, 10, 9}, {UCFID_AFFINE, sizeof(ap), &ap, 15, 12}};
    for (const Case& c : cases) {
        TestImage whole(c.w, c.h, UCPF_Rgb16);
        {
            UtilFilter f(&src.desc, &whole.desc, c.id, c.size, c.params);
            ASSERT_EQ(f.Run(nullptr, UCRUN_FILTER, 0), UC_OK);
        }
        // One line is the smallest possible band. 5 divides neither 9 nor 12, so the last band is
        // a partial one of 4 or 2 lines.
        for (int band : {1, 5}) {
            TestImage buffer(c.w, band, UCPF_Rgb16);
            // The buffer holds only one band, so the height of the full result has to be given
            // separately.
            buffer.desc.totalLines = c.h;
            UtilFilter f(&src.desc, &buffer.desc, c.id, c.size, c.params);
            Rows rows;
            rows.rowBytes = static_cast<size_t>(c.w) * 6;
            f.SetUserData(reinterpret_cast<intptr_t>(&rows));
            ASSERT_EQ(f.Run(CollectRows, UCRUN_FILTER | UCRUN_BANDOUTPUT, band), UC_OK);
            EXPECT_EQ(rows.bytes, whole.Packed()) << "filter " << c.id << " band " << band;
        }
    }
}
