// Print temporaries: quarter turns of pixel blocks, of whole picture files in memory and in
// bands (with and without a mask), reduced copies, noise-reduced copies and turned pictures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <unistd.h>

#include "ImagingTestSupport.h"
#include "common/DibImage.h"
#include "common/Result.h"
#include "common/UtilFile.h"
#include "filters/UCF_DSCNR.h"
#include "filters/UtilFilter.h"
#include "imaging/ImageRotateToFile.h"
#include "imaging/MemoryPicture.h"
#include "imaging/UtilImageFileBmp.h"
#include "imaging/UtilImageFileJpeg.h"
#include "imaging/UtilImageFileTarga.h"
#include "imaging/UtilImageFileTiff.h"

namespace
{
// Writes packed RGB (and a mask) through the writer of its format.
void WritePicture(const std::string& path, const Bytes& rgb, const Bytes* mask, int w, int h)
{
    // The mask decides the format: Targa with one, BMP without. A failed ASSERT leaves only this
    // helper, so the caller goes on with the failure recorded.
    std::unique_ptr<UtilImageFile> writer;
    if (mask)
        writer.reset(new UtilImageFileTarga(path.c_str(), IMAGE_MODE_WRITE));
    else
        writer.reset(new UtilImageFileBmp(path.c_str(), IMAGE_MODE_WRITE));
    ImageInfo info;
    info.width = w;
    info.height = h;
    info.hasMask = mask ? 1 : 0;
    ASSERT_EQ(writer->BeginWrite(&info), 0);
    ASSERT_EQ(writer->WriteLines(rgb.data(), mask ? mask->data() : nullptr, 0, h), 0);
    ASSERT_EQ(writer->EndWrite(), 0);
}

// Rows are packed without padding, in the order ReadLines gives them: three bytes a pixel in
// `rgb`, one in `mask`. The mask has its full size even when `hasMask` is 0, and is then all
// zeros.
struct Picture {
    int w = 0, h = 0, hasMask = 0;
    Bytes rgb, mask;
};

// EXPECT is used throughout because ASSERT cannot return from a function with a result. A file
// that does not open gives an empty 0 x 0 picture, so the caller's size checks fail too.
Picture ReadPicture(const std::string& path)
{
    Picture p;
    std::unique_ptr<UtilImageFile> f(OpenImageFile(path.c_str(), IMAGE_MODE_READ));
    EXPECT_TRUE(f);
    if (!f)
        return p;
    ImageInfo info;
    EXPECT_EQ(f->GetInfo(&info), 0);
    p.w = info.width, p.h = info.height, p.hasMask = info.hasMask;
    p.rgb.resize(size_t(p.w) * p.h * 3);
    p.mask.resize(size_t(p.w) * p.h);
    // The buffers are sized from GetInfo before the read begins, and the whole picture is then
    // read in one call.
    EXPECT_EQ(f->BeginRead(), 0);
    EXPECT_EQ(f->ReadLines(p.rgb.data(), p.hasMask ? p.mask.data() : nullptr, 0, p.h), 0);
    f->EndRead();
    return p;
}

// The expected turn of packed pixels, clockwise.
// Each row's pixels in the other order.
Bytes Mirror(const Bytes& src, int w, int h, int b)
{
    Bytes dst(src.size());
    // Pixels change places but the bytes within a pixel keep their order: in a row 3 wide, pixel 0
    // goes to 2, 1 stays and 2 goes to 0.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            std::copy_n(&src[(size_t(y) * w + x) * b], b, &dst[(size_t(y) * w + (w - 1 - x)) * b]);
    return dst;
}

// The plain reference the library's turns are compared with. It walks the output and looks up the
// source pixel for each place, so no output pixel is left unset. Angles other than 0, 90 and 270
// are treated as 180.
Bytes Turn(const Bytes& src, int w, int h, int angle, int b)
{
    if (angle == 0)
        return src;
    // A quarter turn swaps the sides, a half turn keeps them.
    const SIZE out = angle == 180 ? SIZE{w, h} : SIZE{h, w};
    Bytes dst(src.size());
    for (int i = 0; i < out.cy; ++i)
        for (int j = 0; j < out.cx; ++j) {
            int sr, sc;
            // For a source 3 wide and 2 high turned by 90, output (0,0) reads row 2 - 1 - 0 = 1,
            // column 0: the bottom-left pixel comes to the top left. At 270 the same place reads
            // row 0, column 2, the top-right pixel.
            if (angle == 90)
                sr = h - 1 - j, sc = i;
            else if (angle == 270)
                sr = j, sc = w - 1 - i;
            else
                sr = h - 1 - i, sc = w - 1 - j;
            for (int k = 0; k < b; ++k)
                dst[(size_t(i) * out.cx + j) * b + k] = src[(size_t(sr) * w + sc) * b + k];
        }
    return dst;
}

// A progress callback whose 0 asks the work to stop; the calls given it are expected to answer
// ERR_ABORTED.
int StopAtOnce(intptr_t)
{
    return 0;
}

// Writes packed RGB (and a mask) through a writer it takes over; the first error, or 0.
int WriteWith(UtilImageFile* made, const Bytes& rgb, const Bytes* mask, int w, int h)
{
    // Ownership is taken before anything can fail, so the writer is deleted on the early return
    // too.
    std::unique_ptr<UtilImageFile> writer(made);
    ImageInfo info;
    info.width = w;
    info.height = h;
    info.hasMask = mask ? 1 : 0;
    int rc = writer->BeginWrite(&info);
    if (rc != 0)
        return rc;
    rc = writer->WriteLines(rgb.data(), mask ? mask->data() : nullptr, 0, h);
    // The write is ended even after WriteLines failed, but the earlier error is the one reported.
    // An error that shows only at the end still counts.
    const int end = writer->EndWrite();
    return rc != 0 ? rc : end;
}
} // namespace

TEST(RotatePixels, FirstSourceRowBecomesTheRightmostColumnAt90)
{
    // 3 x 2 source, one byte a pixel: rows "abc" and "def".
    const uint8_t src[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
    uint8_t dst[6];
    // The size passed is that of the turned picture, not of the source: 2 x 3 for the quarter
    // turns and 3 x 2 for the half turn. The result "daebfc" is thus the rows "da", "eb" and "fc".
    RotatePixels90(dst, src, SIZE{2, 3}, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(dst), 6), "daebfc");
    RotatePixels270(dst, src, SIZE{2, 3}, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(dst), 6), "cfbead");
    RotatePixels180(dst, src, SIZE{3, 2}, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(dst), 6), "fedcba");
}

TEST(RollImageFile, InMemoryAndBandedTurnsGiveTheSamePicture)
{
    TempFolder dir;
    // Odd sides make BMP rows need padding both before and after a quarter turn: 37 x 3 = 111
    // bytes are stored as 112, and 23 x 3 = 69 as 72. Taking a packed row for a stored one would
    // shift the picture.
    const int w = 37, h = 23;
    const Bytes rgb = MakeGradient(w, h, 3);
    Bytes mask(size_t(w) * h);
    // The product wraps at 256, but 7 is odd, so any 256 neighbouring mask values all differ and a
    // misplaced mask pixel shows up.
    for (size_t i = 0; i < mask.size(); ++i)
        mask[i] = static_cast<uint8_t>(i * 7);
    for (bool withMask : {false, true}) {
        const std::string src = dir.Path(withMask ? "m.tga" : "p.bmp");
        WritePicture(src, rgb, withMask ? &mask : nullptr, w, h);
        // Mirrored before the turn, as a camera's mirrored orientations ask; mirrored alone too.
        for (bool mirror : {false, true})
            for (int angle : {0, 90, 180, 270}) {
                // No turn and no mirror would leave nothing to test.
                if (angle == 0 && !mirror)
                    continue;
                // A budget of 0 turns in memory; a tiny budget forces bands of one or two rows.
                for (size_t budget : {size_t(0), size_t(400)}) {
                    SCOPED_TRACE(std::to_string(angle) + (mirror ? " mirrored" : "") + " budget " +
                                 std::to_string(budget));
                    // A fresh reader for each run, so no read state carries over from the turn
                    // before.
                    std::unique_ptr<UtilImageFile> in(OpenImageFile(src.c_str(), IMAGE_MODE_READ));
                    ASSERT_TRUE(in);
                    ImageInfo info;
                    ASSERT_EQ(in->GetInfo(&info), 0);
                    const std::string out = dir.Path("out.rgb");
                    ASSERT_EQ(RollImageFile(out.c_str(), in.get(), info, angle, nullptr, 0, budget,
                                            0, nullptr, nullptr, mirror),
                              0);
                    const Picture p = ReadPicture(out);
                    const bool across = angle == 90 || angle == 270;
                    EXPECT_EQ(p.w, across ? h : w);
                    EXPECT_EQ(p.h, across ? w : h);
                    // The order matters: mirroring after a turn by 90 would equal mirroring before
                    // a turn by 270, so swapping the two steps gives another picture for quarter
                    // turns.
                    const Bytes source = mirror ? Mirror(rgb, w, h, 3) : rgb;
                    EXPECT_EQ(p.rgb, Turn(source, w, h, angle, 3));
                    if (withMask) {
                        EXPECT_EQ(p.hasMask, 1);
                        EXPECT_EQ(p.mask,
                                  Turn(mirror ? Mirror(mask, w, h, 1) : mask, w, h, angle, 1));
                    }
                }
            }
    }
}

TEST(RollImageFile, RefusesOtherAnglesAndStopsWhenCancelled)
{
    TempFolder dir;
    const std::string src = dir.Path("p.bmp");
    WritePicture(src, MakeGradient(40, 40), nullptr, 40, 40);
    std::unique_ptr<UtilImageFile> in(OpenImageFile(src.c_str(), IMAGE_MODE_READ));
    ImageInfo info;
    ASSERT_EQ(in->GetInfo(&info), 0);
    const std::string out = dir.Path("o.rgb");
    EXPECT_EQ(RollImageFile(out.c_str(), in.get(), info, 45, nullptr, 0, 0, 0, nullptr),
              ERR_UNSUPPORTED);
    // The angle is valid here, so only the callback can end the work.
    EXPECT_EQ(RollImageFile(out.c_str(), in.get(), info, 90, StopAtOnce, 0, 0, 0, nullptr),
              ERR_ABORTED);
    // The banded turn is called directly, because a budget of 0 makes RollImageFile turn in
    // memory.
    EXPECT_EQ(RollImageFileBanded(out.c_str(), in.get(), info, 90, StopAtOnce, 0, 0, 0, nullptr),
              ERR_ABORTED);
    // A header claiming a picture too large for any buffer is refused before allocating.
    ImageInfo huge = info;
    // At three bytes a pixel this claims 3 x 2^40 bytes, far past what a 32-bit size can hold.
    // Only the passed info is changed; the open file is still the 40 x 40 picture.
    huge.width = huge.height = 1 << 20;
    EXPECT_EQ(RollImageFile(out.c_str(), in.get(), huge, 90, nullptr, 0, 0, 0, nullptr),
              ERR_BADFILE);
}

TEST(ResampleImageToBmp, TakesNearestSourceRowsAndColumns)
{
    TempFolder dir;
    const int w = 40, h = 30;
    const Bytes rgb = MakeGradient(w, h, 1);
    const std::string src = dir.Path("p.bmp");
    WritePicture(src, rgb, nullptr, w, h);
    const std::string out = dir.Path("r.rgb");
    ASSERT_EQ(ResampleImageToBmp(out.c_str(), src.c_str(), 10, 7, 0, nullptr), 0);
    const Picture p = ReadPicture(out);
    ASSERT_EQ(p.w, 10);
    ASSERT_EQ(p.h, 7);
    // The pick rounds down: column j comes from 4j, and rows 0 to 6 come from source rows 0, 4, 8,
    // 12, 17, 21 and 25.
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 10; ++j)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(p.rgb[(size_t(i) * 10 + j) * 3 + k],
                          rgb[(size_t(i * h / 7) * w + j * w / 10) * 3 + k]);
}

TEST(ConvertImageToBmp, NoiseReductionKeepsSizeAndFlatColour)
{
    struct Case {
        int w, h, level;
    } levels[] = {{1600, 1200, 3}, {1499, 1000, 2}, {499, 300, 1}};
    // The level follows the longer side here: 1600 gives 3, 1499 gives 2 and 499 gives 1.
    for (const Case& c : levels)
        EXPECT_EQ(NoiseReductionLevel(c.w, c.h), c.level);
    TempFolder dir;
    for (int h : {5, 40, 700}) {
        // The width is the longer side at each of these heights, so the level stays the same while
        // the picture goes from a few rows to many.
        const int w = 1000;
        Bytes flat(size_t(w) * h * 3);
        for (size_t i = 0; i < flat.size(); i += 3)
            flat[i] = 120, flat[i + 1] = 80, flat[i + 2] = 60;
        const std::string src = dir.Path("f.bmp");
        WritePicture(src, flat, nullptr, w, h);
        const std::string out = dir.Path("n.rgb");
        ASSERT_EQ(ConvertImageToBmp(out.c_str(), src.c_str(), 0, nullptr), 0) << h;
        const Picture p = ReadPicture(out);
        EXPECT_EQ(p.w, w);
        EXPECT_EQ(p.h, h);
        // The filter rebuilds colours from luma and differences, which may move a level.
        ASSERT_EQ(p.rgb.size(), flat.size());
        // Each byte is compared with the same channel of the first pixel, so borders and any seams
        // between rows must come out exactly like the rest. Only the common colour may differ from
        // the source, by up to 2. The size check above keeps `flat[i]` in range.
        for (size_t i = 0; i < p.rgb.size(); ++i) {
            ASSERT_EQ(p.rgb[i], p.rgb[i % 3]) << h << " at " << i;
            ASSERT_LE(std::abs(int(p.rgb[i]) - int(flat[i])), 2) << h;
        }
    }
    // A source that does not exist is reported as a bad file.
    EXPECT_EQ(
        ConvertImageToBmp(dir.Path("x.rgb").c_str(), dir.Path("none.bmp").c_str(), 0, nullptr),
        ERR_BADFILE);
}

TEST(RotateImage, TurnsPicturesAndMasksAndRefusesOtherAngles)
{
    DibImage src;
    const int w = 5, h = 3;
    FillBmpInfoHeader(&src.header, w, h, 24);
    // Colour rows are padded to the DIB stride, 16 bytes for 15 of pixels, while mask rows are
    // exactly `w` bytes. Both are stored bottom row first.
    std::vector<uint8_t> pixels(GetDibStride(w * 24) * h, 0);
    std::vector<uint8_t> mask(size_t(w) * h, 0);
    // The top-left pixel (last memory row) is marked.
    pixels[GetDibStride(w * 24) * (h - 1)] = 200;
    mask[size_t(w) * (h - 1)] = 255;
    // The source only borrows the vectors' memory, so it must not go to FreeDibImage; the turned
    // picture, which RotateImage allocates, does.
    src.pixels = pixels.data();
    src.mask = mask.data();
    DibImage dst;
    EXPECT_EQ(RotateImage(&dst, src, 45), ERR_UNSUPPORTED);
    ASSERT_EQ(RotateImage(&dst, src, 90), 0);
    EXPECT_EQ(dst.header.biWidth, h);
    EXPECT_EQ(dst.header.biHeight, w);
    // Clockwise: the top-left pixel goes to the top-right corner.
    const size_t stride = GetDibStride(h * 24);
    // The result is 3 wide and 5 high with a stride of 12, and its top row is memory row 4. The
    // marked pixel is therefore at byte 12 x 4 + 2 x 3 = 54, and its mask value at 3 x 4 + 2 = 14.
    EXPECT_EQ(dst.pixels[stride * (w - 1) + (h - 1) * 3], 200);
    EXPECT_EQ(dst.mask[size_t(h) * (w - 1) + (h - 1)], 255);
    FreeDibImage(&dst);
}

// The level the print road uses is the one its longer side calls for, at both boundaries and
// in both orientations: the noise-reduced copy is byte for byte the filter's run of that level
// and of no other.
TEST(ConvertImageToBmp, NoiseReductionLevelChangesAtLongerSides500And1500)
{
    // Both limits belong to the higher level: 500 is already level 2 and 1500 already level 3.
    struct Case {
        int longer, level;
    } cases[] = {{499, 1}, {500, 2}, {501, 2}, {1499, 2}, {1500, 3}, {1501, 3}};
    // Far below 500, so a level chosen by the shorter side would come out as 1 for each case and
    // fail the higher ones.
    const int shorter = 24;
    TempFolder dir;
    for (const Case& c : cases)
        for (bool wide : {true, false}) {
            const int w = wide ? c.longer : shorter, h = wide ? shorter : c.longer;
            SCOPED_TRACE(testing::Message() << w << " x " << h);
            // Camera-like colour noise, so that every level leaves its own bytes.
            Bytes rgb(size_t(w) * h * 3);
            uint32_t seed = 12345u + uint32_t(w) * 7u + uint32_t(h);
            for (uint8_t& b : rgb) {
                seed = seed * 1103515245u + 12345u;
                // Values run from 96 to 159, well away from 0 and 255, so clipping at the ends
                // does not hide differences between levels.
                b = static_cast<uint8_t>(96 + ((seed >> 16) & 63));
            }
            // Runs the filter directly at one level, without files or the print road, to get the
            // bytes that level should leave.
            auto filtered = [&](int level) {
                UCImageDesc src, dst;
                src.right = src.width = w;
                src.bottom = src.lines = src.totalLines = h;
                src.bytesPerRow = w * 3;
                src.kind = 1;
                src.format = UCPF_Rgb8;
                // Copied before the pixel pointers are set: both descriptions share one geometry,
                // then each gets its own buffer.
                dst = src;
                // The filter works on a copy, so `rgb` is the same input for the next level.
                Bytes in = rgb, out(rgb.size());
                src.pixels = in.data();
                dst.pixels = out.data();
                const UCDscnrParams params{level, 0};
                UtilFilter filter(&src, &dst, UCFID_DSCNR, sizeof(params), &params);
                EXPECT_EQ(filter.Run(nullptr, UCRUN_FILTER, 0), UC_OK) << level;
                return out;
            };
            const std::string photo = dir.Path("noisy.bmp"), reduced = dir.Path("noisy.rgb");
            WritePicture(photo, rgb, nullptr, w, h);
            ASSERT_EQ(ConvertImageToBmp(reduced.c_str(), photo.c_str(), 0, nullptr), 0);
            const Picture p = ReadPicture(reduced);
            ASSERT_EQ(p.w, w);
            ASSERT_EQ(p.h, h);
            // The comparison must hold for the expected level and fail for the other two. A noise
            // pattern that two levels treated alike would fail the test as well, since it could
            // not tell them apart.
            for (int level = 1; level <= 3; ++level)
                EXPECT_EQ(p.rgb == filtered(level), level == c.level) << "level " << level;
        }
}

// A JPEG photo is noise-reduced straight from its file when it needs neither reduction nor
// turn: the reader's size query must not end the read it serves.
TEST(ConvertImageToBmp, NoiseReductionReadsAJpegPhoto)
{
    TempFolder dir;
    const int w = 400, h = 300;
    const std::string src = dir.Path("p.jpg");
    WriteBytes(src, EncodeJpeg(MakeGradient(w, h, 2), w, h, 90));
    const std::string out = dir.Path("n.rgb");
    ASSERT_EQ(ConvertImageToBmp(out.c_str(), src.c_str(), 0, nullptr), 0);
    const Picture p = ReadPicture(out);
    EXPECT_EQ(p.w, w);
    EXPECT_EQ(p.h, h);
    // The second route: the same JPEG goes through an open reader into memory instead of through
    // file names, and must give the bytes of the first.
    std::unique_ptr<UtilImageFile> jpeg(OpenImageFile(src.c_str(), IMAGE_MODE_READ));
    ASSERT_TRUE(jpeg);
    MemoryPicture memory;
    ASSERT_EQ(ConvertImage(&memory, jpeg.get(), 0, nullptr), 0);
    Bytes got(size_t(w) * h * 3);
    ASSERT_EQ(memory.ReadLines(got.data(), nullptr, 0, h), 0);
    // Compared as one truth value, so a mismatch does not print 360000 bytes.
    EXPECT_TRUE(got == p.rgb) << "the file and the memory copy agree";
}

// The print road's in-memory picture: one pass of pick and quarter turn gives the bytes the two
// temporary files (reduced copy, then turned copy) hold, for BMP and JPEG sources.
TEST(ResampleTurnToMemory, GivesTheBytesOfTheTemporaryFiles)
{
    TempFolder dir;
    const int w = 96, h = 64;
    const Bytes rgb = MakeGradient(w, h, 3);
    const std::string bmp = dir.Path("p.bmp"), jpg = dir.Path("p.jpg");
    WritePicture(bmp, rgb, nullptr, w, h);
    WriteBytes(jpg, EncodeJpeg(rgb, w, h, 90));
    // For the JPEG the sizes need different decoding scales: 40 x 30 is covered by the half scale
    // (48 x 32), 20 x 12 by the quarter (24 x 16), and 95 x 63 only by the full picture.
    struct Case {
        int tw, th; // 0 x 0: the picture's own size
    } sizes[] = {{0, 0}, {40, 30}, {20, 12}, {95, 63}};
    for (const std::string& src : {bmp, jpg})
        for (const Case& c : sizes)
            for (int angle : {0, 90, 180, 270})
                for (bool mirror : {false, true}) {
                    SCOPED_TRACE(src + " " + std::to_string(c.tw) + "x" + std::to_string(c.th) +
                                 " turned " + std::to_string(angle) + (mirror ? " mirrored" : ""));
                    // The temporary files mirror in the reduction, else in the turn.
                    std::string work = src;
                    // Tells whether the mirror is still to be done. It has to happen exactly once
                    // over the two steps, since a second mirror would undo or misplace the first.
                    bool mirrorLeft = mirror;
                    if (c.tw > 0) {
                        work = dir.Path("r.rgb");
                        ASSERT_EQ(ResampleImageToBmp(work.c_str(), src.c_str(), c.tw, c.th, 0,
                                                     nullptr, nullptr, mirror),
                                  0);
                        mirrorLeft = false;
                    }
                    // With no reduction, turn or mirror, no temporary is made and the source
                    // itself is the expected picture.
                    if (angle != 0 || mirrorLeft) {
                        std::unique_ptr<UtilImageFile> in(
                            OpenImageFile(work.c_str(), IMAGE_MODE_READ));
                        ImageInfo info;
                        ASSERT_TRUE(in);
                        ASSERT_EQ(in->GetInfo(&info), 0);
                        const std::string turned = dir.Path("t.rgb");
                        ASSERT_EQ(RollImageFile(turned.c_str(), in.get(), info, angle, nullptr, 0,
                                                0, 0, nullptr, nullptr, mirrorLeft),
                                  0);
                        work = turned;
                    }
                    const Picture expected = ReadPicture(work);
                    MemoryPicture memory;
                    // Size, angle and mirror all go into one call here, which starts from the
                    // source file and not from the temporaries.
                    ASSERT_EQ(ResampleTurnToMemory(&memory, src.c_str(), c.tw, c.th, angle, nullptr,
                                                   0, 0, nullptr, mirror),
                              0);
                    ASSERT_EQ(memory.Width(), expected.w);
                    ASSERT_EQ(memory.Height(), expected.h);
                    // The sizes were asserted equal just before, so a buffer of the expected
                    // length holds all the rows read into it.
                    Bytes got(expected.rgb.size());
                    ASSERT_EQ(memory.BeginRead(), 0);
                    ASSERT_EQ(memory.ReadLines(got.data(), nullptr, 0, memory.Height()), 0);
                    ASSERT_TRUE(got == expected.rgb);
                }
    // The failures: an angle that is no quarter turn, a callback that stops the work, and a source
    // that does not exist. The size and angle are valid in the last two, so each has a single
    // cause.
    MemoryPicture memory;
    EXPECT_EQ(ResampleTurnToMemory(&memory, bmp.c_str(), 10, 10, 45, nullptr, 0, 0, nullptr),
              ERR_UNSUPPORTED);
    EXPECT_EQ(ResampleTurnToMemory(&memory, bmp.c_str(), 10, 10, 90, StopAtOnce, 0, 0, nullptr),
              ERR_ABORTED);
    EXPECT_EQ(ResampleTurnToMemory(&memory, dir.Path("none.bmp").c_str(), 10, 10, 0, nullptr, 0, 0,
                                   nullptr),
              ERR_BADFILE);
}

// A JPEG reduced for printing is decoded at the smallest library scale whose picture still
// covers the target, so the pick never enlarges: the reduced copy equals picking from the
// library's own scaled decode.
TEST(ResampleImageToBmp, DecodesAJpegAtTheScaleThatStillCoversTheTarget)
{
    TempFolder dir;
    const int w = 160, h = 120;
    const Bytes jpeg = EncodeJpeg(MakeGradient(w, h, 5), w, h, 90);
    const std::string src = dir.Path("p.jpg");
    WriteBytes(src, jpeg);
    // The scales that matter here are 160 x 120, 80 x 60, 40 x 30 and 20 x 15. A target of 80 x 60
    // is just covered by the half scale, while 81 x 60 is one column too wide and needs the full
    // picture. Both sides must be covered: 40 x 16 takes 40 x 30, because 20 x 15 is too narrow.
    struct Case {
        int tw, th, scaledW, scaledH;
    } cases[] = {{80, 60, 80, 60}, {81, 60, 160, 120}, {40, 16, 40, 30},
                 {20, 15, 20, 15}, {19, 10, 20, 15},   {150, 119, 160, 120}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tw) + "x" + std::to_string(c.th));
        std::unique_ptr<UtilImageFile> file(OpenImageFile(src.c_str(), IMAGE_MODE_READ));
        ASSERT_TRUE(file);
        ImageInfo info;
        ASSERT_EQ(file->GetInfo(&info), 0);
        // The reduction is chosen before the read begins and changes `info`, so the buffer and the
        // row count below must come from the new size.
        ASSERT_EQ(file->ReduceToCover(c.tw, c.th, &info), 0);
        EXPECT_EQ(info.width, c.scaledW);
        EXPECT_EQ(info.height, c.scaledH);
        Bytes scaled(size_t(info.width) * info.height * 3);
        ASSERT_EQ(file->BeginRead(), 0);
        ASSERT_EQ(file->ReadLines(scaled.data(), nullptr, 0, info.height), 0);
        file->EndRead();
        const std::string out = dir.Path("r.rgb");
        // The reduction opens the source by name and picks its own scale; the reader above only
        // supplies the decode to compare with.
        ASSERT_EQ(ResampleImageToBmp(out.c_str(), src.c_str(), c.tw, c.th, 0, nullptr), 0);
        const Picture p = ReadPicture(out);
        ASSERT_EQ(p.w, c.tw);
        ASSERT_EQ(p.h, c.th);
        // The pick is from the scaled picture, not the original: for 40 x 16 out of 40 x 30, each
        // column is kept and rows 0, 1, 2, 3 come from 0, 1, 3, 5.
        for (int i = 0; i < c.th; ++i)
            for (int j = 0; j < c.tw; ++j)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(p.rgb[(size_t(i) * c.tw + j) * 3 + k],
                              scaled[(size_t(i * info.height / c.th) * info.width +
                                      j * info.width / c.tw) *
                                         3 +
                                     k]);
    }
}

// A print temporary swapped for a link, or for another file, after it was made is neither
// written nor read through its name: every writer of the temporaries (BMP, Targa, JPEG, TIFF,
// the banded turn), the reduction and the readers fail instead, and the file the name now
// leads to keeps its bytes.
TEST(PrintTemporaries, ASwappedTemporaryIsNeitherWrittenNorRead)
{
    TempFolder dir;
    // Puts the temporaries in the same folder as the file they will be swapped for. A hard link
    // cannot cross file systems, so the swap below depends on it.
    SetTempFolder((dir.Dir() + "/").c_str(), 4);
    const int w = 8, h = 6;
    const Bytes rgb = MakeGradient(w, h);
    const Bytes mask(size_t(w) * h, 200);
    const std::string source = dir.Path("source.bmp");
    WriteBytes(source, MakeBmp24(rgb, w, h));
    // What the swapped name leads to: a picture of the user's, readable as one.
    const std::string victim = dir.Path("victim.bmp");
    const Bytes victimBytes = MakeBmp24(MakeGradient(w, h, 7), w, h);
    // Link is a symbolic link. OtherFile is a hard link, which opens like any ordinary file, so
    // refusing symbolic links is not enough to catch it; the file has to be recognised as a
    // different one.
    enum Swap { Link, OtherFile };
    // One entry for each way a temporary is used, all with the same answer: 0 only when the whole
    // operation went through. The lambdas hold references to this test's locals, so they must not
    // outlive it.
    struct Writer {
        const char* what;
        std::function<int(const char* temp)> write; // the first error, 0 when all went
    } writers[] = {
        {"BMP",
         [&](const char* t) {
             return WriteWith(new UtilImageFileBmp(t, IMAGE_MODE_WRITE), rgb, nullptr, w, h);
         }},
        {"Targa",
         [&](const char* t) {
             return WriteWith(new UtilImageFileTarga(t, IMAGE_MODE_WRITE), rgb, &mask, w, h);
         }},
        {"JPEG",
         [&](const char* t) {
             return WriteWith(new UtilImageFileJpeg(t, IMAGE_MODE_WRITE), rgb, nullptr, w, h);
         }},
        {"TIFF",
         [&](const char* t) {
             return WriteWith(new UtilImageFileTiff(t, IMAGE_MODE_WRITE), rgb, nullptr, w, h);
         }},
        {"banded turn",
         [&](const char* t) {
             std::unique_ptr<UtilImageFile> src(OpenImageFile(source.c_str(), IMAGE_MODE_READ));
             ImageInfo info;
             // Trouble with the source also answers -1, which alone would look like a refusal of
             // the swapped name. The run on untouched temporaries at the end rules that out, as it
             // needs 0 from the same code.
             if (!src || src->GetInfo(&info) != 0)
                 return -1;
             return RollImageFileBanded(t, src.get(), info, 90, nullptr, 0, 0, 0, nullptr);
         }},
        {"reduction",
         [&](const char* t) { return ResampleImageToBmp(t, source.c_str(), 4, 3, 0, nullptr); }},
        {"reading",
         [&](const char* t) {
             std::unique_ptr<UtilImageFile> f(OpenImageFile(t, IMAGE_MODE_READ));
             ImageInfo info;
             // Failing to open and failing to give the picture's size both count as not readable.
             return f && f->GetInfo(&info) == 0 ? 0 : -1;
         }},
    };
    for (const Swap swap : {Link, OtherFile}) {
        for (const Writer& writer : writers) {
            SCOPED_TRACE(std::string(writer.what) + (swap == Link ? ", link" : ", other file"));
            // Written anew for each case, so damage by one writer is not blamed on the next.
            WriteBytes(victim, victimBytes);
            char temp[512];
            ASSERT_EQ(CreateUniqueTempFile(temp, sizeof(temp), "roll", "rgb"), 0);
            // The name must be free first, as neither `symlink` nor `link` replaces an existing
            // entry.
            ASSERT_EQ(std::remove(temp), 0);
            if (swap == Link)
                ASSERT_EQ(::symlink(victim.c_str(), temp), 0);
            else
                ASSERT_EQ(::link(victim.c_str(), temp), 0);
            EXPECT_NE(writer.write(temp), 0);
            // The error code alone is not enough: a writer could empty the file on opening it and
            // fail only afterwards.
            EXPECT_EQ(ReadBytes(victim), victimBytes);
            RemoveFile(temp);
        }
    }
    // The same writers into a temporary left as it was made write a picture.
    for (const Writer& writer : writers) {
        SCOPED_TRACE(std::string(writer.what) + ", untouched");
        char temp[512];
        ASSERT_EQ(CreateUniqueTempFile(temp, sizeof(temp), "roll", "rgb"), 0);
        // A new temporary holds no picture yet. The writers bring their own, but the reading entry
        // needs one put there first.
        if (std::string(writer.what) == "reading")
            WriteBytes(temp, victimBytes);
        // Shows that the failures above come from the swap, not from writers that fail on each
        // temporary.
        EXPECT_EQ(writer.write(temp), 0);
        RemoveFile(temp);
    }
    SetTempFolder("", 4);
}
