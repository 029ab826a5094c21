// Quarter turns and flips: pixel order, orientation of bottom-up pictures, alpha kept, sizes
// refused, round trips, in place against into a destination, and the blocked transpose.
#include "FilterTestUtil.h"

#include "filters/UCF_FLIP.h"
#include "filters/UCF_ROTATE.h"

#include <gtest/gtest.h>

#include <vector>

using filtertest::TestImage;

namespace
{

// Two of these formats carry alpha, which turns and flips leave alone, so tests that loop over the
// list compare through ColourBytes.
constexpr int kAllFormats[] = {UCPF_Gray8, UCPF_Rgb8,   UCPF_Bgr8, UCPF_Bgra8,
                               UCPF_Argb8, UCPF_Gray16, UCPF_Rgb16};

// A null destination is passed on as it is; a turn cannot work in place, and the run then answers
// UC_ERR_NODEST.
UCResult Rotate(TestImage& src, TestImage* dst, int direction)
{
    UCRotateParams p;
    p.direction = direction;
    UtilFilter f(&src.desc, dst ? &dst->desc : nullptr, UCFID_ROTATE, sizeof(p), &p);
    if (f.LastError() != UC_OK)
        return f.LastError();
    return f.Run(nullptr, UCRUN_FILTER, 0);
}

// With a null destination the flip works in place and overwrites src, so callers that still need
// the original hand over a copy.
UCResult Flip(TestImage& src, TestImage* dst, int type)
{
    UCFlipParams p;
    p.type = type;
    UtilFilter f(&src.desc, dst ? &dst->desc : nullptr, UCFID_FLIP, sizeof(p), &p);
    if (f.LastError() != UC_OK)
        return f.LastError();
    return f.Run(nullptr, UCRUN_FILTER, 0);
}

// Makes an image with width and lines exchanged, the one size a quarter turn accepts. The padding
// is chosen anew, so the strides of both images can differ.
TestImage Turned(const TestImage& src, int pad = 0)
{
    return TestImage(src.Lines(), src.Width(), src.desc.format, pad);
}

// A count of 0 compares equal, which the padding check in the flip tests relies on when rows have
// no padding.
bool SamePixel(const uint8_t* a, const uint8_t* b, int bytes)
{
    return std::memcmp(a, b, static_cast<size_t>(bytes)) == 0;
}

// Where the colour bytes of a pixel lie (alpha left out).
void ColourBytes(int format, int* offset, int* count)
{
    *offset = format == UCPF_Argb8 ? 1 : 0;
    *count = (format == UCPF_Bgra8 || format == UCPF_Argb8) ? 3 : UCPixelBytes(format);
}

} // namespace

TEST(Rotate, PixelOrderFollowsTheDirectionRule)
{
    for (int format : kAllFormats) {
        TestImage src(5, 3, format, 2);
        src.Fill(static_cast<uint32_t>(format));
        int off = 0;
        int count = 0;
        ColourBytes(format, &off, &count);
        for (int direction : {0, 1}) {
            TestImage dst = Turned(src, 1);
            ASSERT_EQ(Rotate(src, &dst, direction), UC_OK);
            for (int y = 0; y < dst.Lines(); ++y)
                for (int x = 0; x < dst.Width(); ++x) {
                    // Direction 0 reads source columns from the bottom up, direction 1 from the
                    // last column back. For this 5 x 3 source the first output pixel is source (0,
                    // 2) under direction 0 and source (4, 0) under direction 1.
                    const uint8_t* want = direction == 0 ? src.Pixel(y, src.Lines() - 1 - x)
                                                         : src.Pixel(src.Width() - 1 - y, x);
                    EXPECT_TRUE(SamePixel(dst.Pixel(x, y) + off, want + off, count))
                        << "format " << format << " direction " << direction << " at " << x << ","
                        << y;
                }
        }
    }
}

TEST(Rotate, SingleRowsAndPixels)
{
    // A 1 x N column turns into an N x 1 row and back.
    TestImage column(1, 4, UCPF_Gray8);
    for (int y = 0; y < 4; ++y)
        column.Pixel(0, y)[0] = static_cast<uint8_t>(10 + y);
    TestImage row(4, 1, UCPF_Gray8);
    ASSERT_EQ(Rotate(column, &row, 0), UC_OK);
    EXPECT_EQ(row.Packed(), (std::vector<uint8_t>{13, 12, 11, 10}));
    ASSERT_EQ(Rotate(column, &row, 1), UC_OK);
    EXPECT_EQ(row.Packed(), (std::vector<uint8_t>{10, 11, 12, 13}));
    TestImage one(1, 1, UCPF_Rgb16);
    one.Fill(5);
    TestImage out(1, 1, UCPF_Rgb16);
    ASSERT_EQ(Rotate(one, &out, 1), UC_OK);
    EXPECT_EQ(out.Packed(), one.Packed());
}

TEST(Rotate, QuarterTurnOfABottomUpPictureIsClockwise)
{
    // A 3 x 2 Bgr8 picture stored bottom-up: the visual top-left pixel is the first pixel of
    // the last stored row. Turned by 90 degrees (direction 1) it ends at the visual top-right.
    TestImage src(3, 2, UCPF_Bgr8, 3); // rows padded to 12 bytes, as in a DIB
    src.FillWith(0);
    uint8_t* marker = src.Pixel(0, 1);
    marker[0] = 1;
    marker[1] = 2;
    marker[2] = 3;
    TestImage dst(2, 3, UCPF_Bgr8, 2); // 2 x 3, rows padded to 8 bytes
    ASSERT_EQ(Rotate(src, &dst, 1), UC_OK);
    const uint8_t* topRight = dst.Pixel(1, 2);
    EXPECT_EQ(topRight[0], 1);
    EXPECT_EQ(topRight[1], 2);
    EXPECT_EQ(topRight[2], 3);
    // And a turn the other way comes back byte for byte.
    TestImage back(3, 2, UCPF_Bgr8, 3);
    ASSERT_EQ(Rotate(dst, &back, 0), UC_OK);
    EXPECT_EQ(back.Packed(), src.Packed());
}

TEST(Rotate, TurningBothWaysGivesBackTheSource)
{
    for (int format : kAllFormats) {
        TestImage src(13, 7, format, 1);
        src.Fill(static_cast<uint32_t>(format) + 100);
        TestImage mid = Turned(src, 3);
        TestImage back(13, 7, format, 1);
        // Other content to start with, so a second turn that wrote nothing would not pass.
        back.Fill(1);
        // Direction 0 puts source (y, 6 - x) at (x, y) of mid; direction 1 then reads mid at (6 -
        // y, x), which holds source (x, y) again.
        ASSERT_EQ(Rotate(src, &mid, 0), UC_OK);
        ASSERT_EQ(Rotate(mid, &back, 1), UC_OK);
        int off = 0;
        int count = 0;
        ColourBytes(format, &off, &count);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x)
                ASSERT_TRUE(SamePixel(back.Pixel(x, y) + off, src.Pixel(x, y) + off, count))
                    << "format " << format;
    }
}

TEST(Rotate, DestinationAlphaKeepsItsValues)
{
    for (int format : {UCPF_Bgra8, UCPF_Argb8}) {
        TestImage src(4, 6, format);
        src.Fill(2);
        TestImage dst = Turned(src);
        // Colour and alpha start from the same value, so an alpha byte taken from the source or
        // cleared would differ from 0x5A.
        dst.FillWith(0x5A);
        ASSERT_EQ(Rotate(src, &dst, 0), UC_OK);
        const int alpha = format == UCPF_Bgra8 ? 3 : 0;
        for (int y = 0; y < dst.Lines(); ++y)
            for (int x = 0; x < dst.Width(); ++x)
                EXPECT_EQ(dst.Pixel(x, y)[alpha], 0x5A);
    }
}

TEST(Rotate, RefusesWhatItCannotTurn)
{
    TestImage src(4, 3, UCPF_Bgr8);
    src.Fill(1);
    struct Case {
        const char* what;
        int width, lines, format, direction;
        UCResult expected;
    };
    // The only size that fits this 4 x 3 source is 3 x 4. Each row breaks one condition and keeps
    // the others valid, so the expected code belongs to that condition.
    const Case cases[] = {
        {"destination not turned", 4, 3, UCPF_Bgr8, 0, UC_ERR_BADARG},
        {"destination too wide", 4, 4, UCPF_Bgr8, 0, UC_ERR_BADARG},
        {"destination too short", 3, 3, UCPF_Bgr8, 1, UC_ERR_BADARG},
        {"formats differ", 3, 4, UCPF_Rgb8, 0, UC_ERR_FORMATMISMATCH},
        {"direction 2", 3, 4, UCPF_Bgr8, 2, UC_ERR_BADARG},
        {"negative direction", 3, 4, UCPF_Bgr8, -1, UC_ERR_BADARG},
    };
    for (const Case& c : cases) {
        TestImage dst(c.width, c.lines, c.format);
        dst.FillWith(0xEE);
        EXPECT_EQ(Rotate(src, &dst, c.direction), c.expected) << c.what;
        // Goes through the whole buffer: a refusal has to come before the first write.
        for (uint8_t b : dst.bytes)
            ASSERT_EQ(b, 0xEE) << c.what << ": the destination was touched";
    }
    EXPECT_EQ(Rotate(src, nullptr, 0), UC_ERR_NODEST);
    TestImage dst = Turned(src);
    // Construction accepts a missing block; the refusal comes from Run.
    UtilFilter none(&src.desc, &dst.desc, UCFID_ROTATE, 0, nullptr);
    EXPECT_EQ(none.Run(nullptr, UCRUN_FILTER, 0), UC_ERR_NOPARAMS);
    UtilFilter bands(&src.desc, &dst.desc, UCFID_ROTATE, 0, nullptr);
    // This driver has no parameters either, yet the answer is UC_ERR_NOBANDS: the band check comes
    // before the parameter check.
    EXPECT_EQ(bands.Run(nullptr, UCRUN_FILTER, 2), UC_ERR_NOBANDS);
}

TEST(Rotate, BlockedTransposeEqualsThePixelWalk)
{
    struct Size {
        int width, lines;
    };
    // Single pixels, rows and columns, sizes just below and above 32, and long narrow shapes, so
    // that full blocks as well as cut-off remainders on either side occur.
    const Size sizes[] = {{1, 1},   {1, 37},  {45, 1},  {31, 33},
                          {64, 64}, {97, 70}, {5, 130}, {260, 131}};
    for (int format : kAllFormats)
        for (const Size& sz : sizes)
            for (int direction : {0, 1}) {
                TestImage src(sz.width, sz.lines, format, 3);
                src.Fill(static_cast<uint32_t>(sz.width * 7 + sz.lines));
                UCPixelLayout l;
                ASSERT_EQ(UCGetPixelLayout(&src.desc, &l), UC_OK);
                TestImage a = Turned(src, 5);
                a.Fill(9);
                // Both buffers start with the same random bytes. The comparison of whole buffers
                // then also covers alpha and row padding, which would differ if one of the two
                // walks wrote there.
                TestImage b = a;
                UCF_ROTATE::RotateReference(l, a.Row(0), a.desc.bytesPerRow, 0, a.Lines(),
                                            direction);
                UCF_ROTATE::RotateBlocked(l, b.Row(0), b.desc.bytesPerRow, 0, b.Lines(), direction);
                ASSERT_EQ(a.bytes, b.bytes) << "format " << format << " " << sz.width << "x"
                                            << sz.lines << " direction " << direction;
                // A range of rows written into a band buffer gives the same rows.
                if (a.Lines() > 3) {
                    TestImage band(a.Width(), a.Lines() - 3, format, 5);
                    // The row range is half open: rows 2 up to but not including Lines() - 1,
                    // which makes Lines() - 3 rows. The first lands in row 0 of the band, so
                    // picture row y is band row y - 2.
                    UCF_ROTATE::RotateBlocked(l, band.Row(0), band.desc.bytesPerRow, 2,
                                              a.Lines() - 1, direction);
                    for (int y = 2; y < a.Lines() - 1; ++y) {
                        int off = 0;
                        int count = 0;
                        // The band was never filled like a, so its alpha bytes need not match and
                        // only colour is compared.
                        ColourBytes(format, &off, &count);
                        for (int x = 0; x < a.Width(); ++x)
                            ASSERT_TRUE(
                                SamePixel(band.Pixel(x, y - 2) + off, a.Pixel(x, y) + off, count));
                    }
                }
            }
}

TEST(Rotate, LargeTurnEqualsThePixelWalk)
{
    // Many blocks, cut at the right and bottom edges.
    struct Case {
        int width, lines, format;
    };
    const Case cases[] = {{1500, 2001, UCPF_Bgr8}, {1100, 1301, UCPF_Rgb16}};
    for (const Case& c : cases)
        for (int direction : {0, 1}) {
            TestImage src(c.width, c.lines, c.format, 1);
            src.Fill(static_cast<uint32_t>(c.width + direction));
            UCPixelLayout l;
            ASSERT_EQ(UCGetPixelLayout(&src.desc, &l), UC_OK);
            TestImage a = Turned(src, 2);
            // Copied before either walk runs, so bytes that neither writes are equal in both.
            TestImage b = a;
            UCF_ROTATE::RotateReference(l, a.Row(0), a.desc.bytesPerRow, 0, a.Lines(), direction);
            UCF_ROTATE::RotateBlocked(l, b.Row(0), b.desc.bytesPerRow, 0, b.Lines(), direction);
            ASSERT_EQ(a.bytes, b.bytes) << "format " << c.format << " direction " << direction;
        }
}

namespace
{

// Puts bands together into one picture. out must be set before the run and have room for all rows;
// written is the next free row, and bands keeps the height of each delivery.
struct Collected {
    TestImage* out = nullptr;
    int written = 0;
    std::vector<int> bands;
};

// Copies each finished band below the rows already received. It works when every band reuses the
// same buffer, because the rows are copied out before the callback returns.
int CollectBands(intptr_t user, int code, UtilFilter* driver)
{
    Collected& c = *reinterpret_cast<Collected*>(user);
    if (code == UFN_OutputReady) {
        const UCImageDesc* wd = driver->GetWorkingDst();
        // Pixel bytes without padding, since the band and the collecting picture may have
        // different strides.
        const size_t rowBytes = static_cast<size_t>(wd->width) * UCPixelBytes(wd->format);
        for (int y = 0; y < wd->lines; ++y)
            std::memcpy(c.out->Row(c.written + y),
                        wd->pixels + static_cast<ptrdiff_t>(y) * wd->bytesPerRow, rowBytes);
        // Moved on only after the copy, which uses it as the first row of this band.
        c.written += wd->lines;
        c.bands.push_back(wd->lines);
    }
    return 0;
}

} // namespace

TEST(Rotate, BandOutputOfANonSquareTurnDeliversEveryRow)
{
    TestImage src(23, 10, UCPF_Bgr8, 1);
    src.Fill(8);
    TestImage whole = Turned(src);
    ASSERT_EQ(Rotate(src, &whole, 1), UC_OK);

    TestImage out = Turned(src);
    // The band buffer has the turned width of 10 but only 7 lines; totalLines tells the driver how
    // high the whole result is, and without it the size would not match a turned 23 x 10 source.
    TestImage band(10, 7, UCPF_Bgr8);
    band.desc.totalLines = 23; // the turned picture's height
    Collected c;
    c.out = &out;
    UCRotateParams p;
    p.direction = 1;
    UtilFilter f(&src.desc, &band.desc, UCFID_ROTATE, sizeof(p), &p);
    f.SetUserData(reinterpret_cast<intptr_t>(&c));
    ASSERT_EQ(f.Run(CollectBands, UCRUN_FILTER | UCRUN_BANDOUTPUT, 7), UC_OK);
    // 23 rows in bands of 7 leave 2 for the last, so the callback must go by the height of the
    // working image and not by the band size asked for.
    EXPECT_EQ(c.bands, (std::vector<int>{7, 7, 7, 2}));
    EXPECT_EQ(out.Packed(), whole.Packed());
}

TEST(Flip, MatchesMirroredIndicesInPlaceAndIntoADestination)
{
    for (int format : {UCPF_Gray8, UCPF_Bgr8, UCPF_Rgb16, UCPF_Gray16})
        for (int lines : {1, 3, 4})
            for (int type : {0, 1, 2}) {
                TestImage src(3, lines, format, 1);
                src.Fill(static_cast<uint32_t>(lines * 10 + type));
                TestImage dst(3, lines, format, 2);
                ASSERT_EQ(Flip(src, &dst, type), UC_OK);
                TestImage inPlace = src;
                ASSERT_EQ(Flip(inPlace, nullptr, type), UC_OK);
                const int pb = src.PixelBytes();
                for (int y = 0; y < lines; ++y)
                    for (int x = 0; x < 3; ++x) {
                        // Type 0 mirrors columns, type 1 mirrors rows and type 2 does both, which
                        // is a half turn.
                        const int sx = type == 1 ? x : 2 - x;
                        const int sy = type == 0 ? y : lines - 1 - y;
                        // None of the formats here has alpha, so whole pixels can be compared.
                        ASSERT_TRUE(SamePixel(dst.Pixel(x, y), src.Pixel(sx, sy), pb))
                            << "format " << format << " lines " << lines << " type " << type;
                        ASSERT_TRUE(SamePixel(inPlace.Pixel(x, y), src.Pixel(sx, sy), pb));
                    }
            }
}

TEST(Flip, EveryWidthFormatAndStrideMatchesTheMirroredPixels)
{
    // Rows are moved sixteen bytes at a time where they can be; widths around those steps,
    // padded rows, and every format: each destination pixel's colour bytes come from the
    // mirrored source pixel, its alpha and the row padding stay as they were.
    const int widths[] = {1, 2, 3, 5, 6, 7, 8, 9, 15, 16, 17, 18, 31, 33, 100, 1001};
    for (int format : kAllFormats)
        for (int width : widths)
            for (int type : {0, 1, 2})
                for (int pad : {0, 3}) {
                    const int lines = 3;
                    TestImage src(width, lines, format, pad);
                    src.Fill(static_cast<uint32_t>(width * 31 + type));
                    TestImage dst(width, lines, format, pad);
                    // Content unrelated to the source, kept in before, shows which destination
                    // bytes the flip leaves alone.
                    dst.Fill(77);
                    const TestImage before = dst;
                    ASSERT_EQ(Flip(src, &dst, type), UC_OK);
                    TestImage inPlace = src;
                    ASSERT_EQ(Flip(inPlace, nullptr, type), UC_OK);
                    int off = 0, count = 0;
                    ColourBytes(format, &off, &count);
                    const int pb = src.PixelBytes();
                    for (int y = 0; y < lines; ++y) {
                        const int sy = type == 0 ? y : lines - 1 - y;
                        for (int x = 0; x < width; ++x) {
                            const int sx = type == 1 ? x : width - 1 - x;
                            ASSERT_TRUE(
                                SamePixel(dst.Pixel(x, y) + off, src.Pixel(sx, sy) + off, count))
                                << "format " << format << " width " << width << " type " << type
                                << " pad " << pad << " at " << x << "," << y;
                            ASSERT_TRUE(SamePixel(inPlace.Pixel(x, y) + off,
                                                  src.Pixel(sx, sy) + off, count));
                            // Holds for the two alpha formats alone, where 3 of the 4 bytes are
                            // colour.
                            if (count < pb) {
                                const int alpha = off == 0 ? 3 : 0;
                                // The destination keeps the alpha it had before the run, while the
                                // in-place image keeps its own at each position.
                                ASSERT_EQ(dst.Pixel(x, y)[alpha], before.Pixel(x, y)[alpha]);
                                ASSERT_EQ(inPlace.Pixel(x, y)[alpha], src.Pixel(x, y)[alpha]);
                            }
                        }
                        // The first byte after the last pixel of the row. The same offset into
                        // before gives the old padding, so a sixteen-byte store running past the
                        // row would be noticed.
                        const uint8_t* end = dst.Row(y) + static_cast<size_t>(width) * pb;
                        ASSERT_TRUE(SamePixel(end, before.Row(y) + (end - dst.Row(y)), pad));
                    }
                }
}

TEST(Flip, OddMiddleRowStaysForUpsideDownAndIsReversedForAHalfTurn)
{
    TestImage src(3, 3, UCPF_Gray8);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            src.Pixel(x, y)[0] = static_cast<uint8_t>(y * 3 + x);
    TestImage upside = src;
    ASSERT_EQ(Flip(upside, nullptr, 1), UC_OK);
    // Rows 0 and 2 change places and row 1 keeps its order; the half turn below must also reverse
    // row 1, although it has no partner row.
    EXPECT_EQ(upside.Packed(), (std::vector<uint8_t>{6, 7, 8, 3, 4, 5, 0, 1, 2}));
    TestImage half = src;
    ASSERT_EQ(Flip(half, nullptr, 2), UC_OK);
    EXPECT_EQ(half.Packed(), (std::vector<uint8_t>{8, 7, 6, 5, 4, 3, 2, 1, 0}));
    // A half turn undoes itself, so a second one must restore the source.
    ASSERT_EQ(Flip(half, nullptr, 2), UC_OK);
    EXPECT_EQ(half.Packed(), src.Packed());
}

TEST(Flip, AlphaStaysWithItsPixel)
{
    for (int format : {UCPF_Bgra8, UCPF_Argb8})
        for (int type : {0, 1, 2}) {
            TestImage src(3, 4, format);
            src.Fill(static_cast<uint32_t>(type + format));
            const int alpha = format == UCPF_Bgra8 ? 3 : 0;
            const int off = format == UCPF_Bgra8 ? 0 : 1;
            TestImage inPlace = src;
            ASSERT_EQ(Flip(inPlace, nullptr, type), UC_OK);
            TestImage dst(3, 4, format);
            dst.FillWith(0x5A);
            ASSERT_EQ(Flip(src, &dst, type), UC_OK);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 3; ++x) {
                    const int sx = type == 1 ? x : 2 - x;
                    const int sy = type == 0 ? y : 3 - y;
                    // Alpha stays at its position and does not travel with the colour: the colour
                    // at (x, y) comes from the mirrored pixel, its alpha from (x, y) itself.
                    EXPECT_EQ(inPlace.Pixel(x, y)[alpha], src.Pixel(x, y)[alpha]);
                    EXPECT_TRUE(SamePixel(inPlace.Pixel(x, y) + off, src.Pixel(sx, sy) + off, 3));
                    EXPECT_EQ(dst.Pixel(x, y)[alpha], 0x5A);
                    EXPECT_TRUE(SamePixel(dst.Pixel(x, y) + off, src.Pixel(sx, sy) + off, 3));
                }
        }
}

TEST(Flip, RefusesBadTypesFormatsAndSizes)
{
    TestImage src(4, 3, UCPF_Bgr8);
    src.Fill(3);
    const TestImage before = src;
    // In place the source is also the output, so a bad type must be refused before any row is
    // moved.
    for (int type : {-1, 3, 100}) {
        EXPECT_EQ(Flip(src, nullptr, type), UC_ERR_BADARG) << "type " << type;
        EXPECT_EQ(src.bytes, before.bytes);
    }
    // One line too few here and one column too few below: a flip keeps the size, so both
    // dimensions must match exactly.
    TestImage small(4, 2, UCPF_Bgr8);
    EXPECT_EQ(Flip(src, &small, 0), UC_ERR_BADARG);
    TestImage narrow(3, 3, UCPF_Bgr8);
    EXPECT_EQ(Flip(src, &narrow, 1), UC_ERR_BADARG);
    TestImage other(4, 3, UCPF_Rgb8);
    EXPECT_EQ(Flip(src, &other, 2), UC_ERR_FORMATMISMATCH);
    UtilFilter none(&src.desc, nullptr, UCFID_FLIP, 0, nullptr);
    EXPECT_EQ(none.Run(nullptr, UCRUN_FILTER, 0), UC_ERR_NOPARAMS);
    // The in-place row buffer is given back when the pass ends.
    UCFlipParams p;
    p.type = 0;
    UtilFilter f(&src.desc, nullptr, UCFID_FLIP, sizeof(p), &p);
    ASSERT_EQ(f.Run(nullptr, UCRUN_FILTER, 0), UC_OK);
    EXPECT_EQ(f.GetWork(0), nullptr);
}

TEST(Flip, BandOutputDeliversTheWholeFlip)
{
    TestImage src(9, 20, UCPF_Rgb8);
    src.Fill(6);
    TestImage whole(9, 20, UCPF_Rgb8);
    // The half turn is the hardest type for bands, as output row 0 comes from source row 19 and
    // each band reads from the far end of the picture.
    ASSERT_EQ(Flip(src, &whole, 2), UC_OK);
    TestImage out(9, 20, UCPF_Rgb8);
    TestImage band(9, 6, UCPF_Rgb8);
    // The band image holds 6 lines, so the full height of 20 has to be given separately.
    band.desc.totalLines = 20;
    Collected c;
    c.out = &out;
    UCFlipParams p;
    p.type = 2;
    UtilFilter f(&src.desc, &band.desc, UCFID_FLIP, sizeof(p), &p);
    f.SetUserData(reinterpret_cast<intptr_t>(&c));
    ASSERT_EQ(f.Run(CollectBands, UCRUN_FILTER | UCRUN_BANDOUTPUT, 6), UC_OK);
    // 20 rows in bands of 6 end with a band of 2. The heights are checked apart from the bytes, so
    // a wrong split shows even if the picture comes out right.
    EXPECT_EQ(c.bands, (std::vector<int>{6, 6, 6, 2}));
    EXPECT_EQ(out.Packed(), whole.Packed());
}
