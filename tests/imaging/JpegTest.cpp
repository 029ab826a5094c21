// JPEG files: writing and reading back, the four-component picture with a mask, the EXIF
// thumbnail shortcut, refusals, truncation and decoding on several threads at once.
#include "ImagingTestSupport.h"
#include "JpegDecodeLog.h"

#include "common/Result.h"
#include "common/UtilFile.h"
#include "imaging/ExifWriter.h"
#include "imaging/UtilImageFileJpeg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

// Checks the JPEG reader and writer, and some behaviour shared with BMP and Targa, against
// fixtures built in memory. A typical test writes a fixture to a temporary folder, opens it, and
// compares the results of several read paths: rows, bands, whole pictures and scaled ones. Rows
// come back top-down as RGB, while DIB pixels are bottom-up BGR, so comparisons flip both. Lossy
// results are compared with the source by mean error, but two decodes of the same file have to
// match exactly.
double MeanError(const Bytes& a, const Bytes& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        sum += std::abs(int(a[i]) - int(b[i]));
    }
    return a.empty() ? 0 : sum / double(a.size());
}

// A flat colour survives compression almost unchanged, so tests can recognise a picture by a
// single pixel.
Bytes SolidRgb(int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    Bytes rgb(size_t(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = r, rgb[i + 1] = g, rgb[i + 2] = b;
    }
    return rgb;
}

// An EXIF photo of one colour whose thumbnail has another colour.
Bytes ExifPhoto(int w, int h, int tw, int th, const char* version, bool little = true)
{
    // The thumbnail is blue and the photo red, so the centre colour shows which of the two was
    // decoded.
    Bytes thumb = EncodeJpeg(SolidRgb(tw, th, 0, 0, 255), tw, th, 90);
    ExifRecord rec;
    rec.littleEndian = little;
    // The version is four characters without a terminator, such as 0210.
    std::memcpy(rec.exifVersion, version, 4);
    rec.model = "TestCam";
    // The record only points at the thumbnail bytes, so `thumb` has to stay alive until the
    // segment is built.
    rec.thumbnail = thumb.data();
    rec.thumbnailLength = thumb.size();
    std::vector<uint8_t> app1;
    // EXPECT is used because ASSERT returns without a value, which doesn't compile in a function
    // that returns Bytes.
    EXPECT_EQ(BuildExifApp1(rec, &app1, nullptr), 0);
    // The JFIF APP0 is dropped so that the EXIF segment directly follows the SOI.
    return InsertAfterSoi(EncodeJpeg(SolidRgb(w, h, 255, 0, 0), w, h, 90), app1, true);
}

// The colour of the picture's centre pixel, as R, G, B.
std::array<int, 3> Centre(const DibImage& dib)
{
    const int w = dib.header.biWidth, h = dib.header.biHeight;
    // Rows are padded, so the offset goes by the DIB stride and not by width times three.
    const uint8_t* p = dib.pixels + size_t(h / 2) * GetDibStride(size_t(w) * 24) + (w / 2) * 3;
    return {p[2], p[1], p[0]};
}

} // namespace

TEST(Jpeg, WrittenFileReadsBackWithItsSizeAndJfif)
{
    TempFolder tmp;
    const int w = 37, h = 23;
    const Bytes rgb = MakeGradient(w, h);
    const std::string path = tmp.Path("w.jpg");
    {
        // The inner scope destroys the writer before the file is read back.
        UtilImageFileJpeg file(path.c_str(), IMAGE_MODE_WRITE);
        ImageInfo info{IMAGE_TYPE_JPEG, w, h, 0, 0, 0};
        ASSERT_EQ(file.BeginWrite(&info), 0);
        for (int y = 0; y < h; ++y) {
            ASSERT_EQ(file.WriteLines(&rgb[size_t(y) * w * 3], nullptr, y, 1), 0);
        }
        ASSERT_EQ(file.EndWrite(), 0);
    }
    const Bytes bytes = ReadBytes(path);
    ASSERT_GT(bytes.size(), 11u);
    // The SOI fills bytes 0 and 1, the APP0 marker 2 and 3, and its length 4 and 5, so the JFIF
    // name starts at 6.
    EXPECT_EQ(bytes[2], 0xFF);
    EXPECT_EQ(bytes[3], 0xE0);
    EXPECT_EQ(std::memcmp(&bytes[6], "JFIF", 4), 0);
    UtilImageFileJpeg file(path.c_str(), IMAGE_MODE_READ);
    ImageInfo info;
    ASSERT_EQ(file.GetInfo(&info), 0);
    EXPECT_EQ(info.type, IMAGE_TYPE_JPEG);
    EXPECT_EQ(info.width, w);
    EXPECT_EQ(info.height, h);
    EXPECT_EQ(info.hasMask, 0);
    Bytes back(rgb.size());
    ASSERT_EQ(file.BeginRead(), 0);
    ASSERT_EQ(file.ReadLines(back.data(), nullptr, 0, h), 0);
    EXPECT_EQ(file.EndRead(), 0);
    // Compression loses detail, so the source is matched on average and not byte by byte.
    EXPECT_LE(MeanError(rgb, back), 3.0);
    // Reading agrees with the library's own decode of the file.
    int dw, dh;
    EXPECT_EQ(DecodeJpeg(bytes, &dw, &dh), back);
    // Bands, decoded straight into the picture's rows, hold the same pixels bottom-up.
    DibImage dib{};
    ASSERT_EQ(LoadImageDib(path.c_str(), &dib, nullptr), 0);
    const size_t stride = GetDibStride(size_t(w) * 24);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = dib.pixels + size_t(h - 1 - y) * stride;
        for (int x = 0; x < w; ++x) {
            // Blue comes first in the DIB and last in the RGB row, so index 0 is held against
            // index 2, and the next check does the reverse.
            ASSERT_EQ(row[3 * x], back[(size_t(y) * w + x) * 3 + 2]);
            ASSERT_EQ(row[3 * x + 2], back[(size_t(y) * w + x) * 3]);
        }
    }
    FreeDibImage(&dib);
    // A band sequence from row 7 in bands of 5 rows.
    UtilImageFileJpeg banded(path.c_str(), IMAGE_MODE_READ);
    // The 16 rows from row 7 to the end come as bands of 5, 5, 5 and 1.
    ASSERT_EQ(banded.BeginBand(&dib, 7, 5), 0);
    int rowsSeen = 0;
    while (banded.ReadBand(&dib) == 0) {
        // The header height gives the rows held by this band, which is fewer than asked for in the
        // last one.
        const int rows = dib.header.biHeight;
        // Bands are bottom-up too, so the band's first picture row is the last one in memory.
        const uint8_t* top = dib.pixels + size_t(rows - 1) * stride;
        EXPECT_EQ(top[2], back[size_t(7 + rowsSeen) * w * 3]);
        rowsSeen += rows;
    }
    // The loop ends at the first nonzero result, so this also catches a sequence that stops early.
    EXPECT_EQ(rowsSeen, h - 7);
    banded.EndBand(&dib, 1);
}

TEST(Jpeg, GrayRowsAreRepeatedAndBandsMatchRows)
{
    TempFolder tmp;
    const int w = 16, h = 9;
    Bytes gray(w * h);
    for (int i = 0; i < w * h; ++i) {
        // Values wrap past 255: pixel 85 is 255 and pixel 86 is 2.
        gray[i] = uint8_t(i * 3);
    }
    WriteBytes(tmp.Path("g.jpg"), EncodeGrayJpeg(gray, w, h, 95));
    UtilImageFileJpeg file(tmp.Path("g.jpg").c_str(), IMAGE_MODE_READ);
    ASSERT_EQ(file.BeginRead(), 0);
    Bytes rows(size_t(w) * h * 3);
    ASSERT_EQ(file.ReadLines(rows.data(), nullptr, 0, h), 0);
    file.EndRead();
    for (int i = 0; i < w * h; ++i) {
        EXPECT_EQ(rows[3 * i], rows[3 * i + 1]);
        EXPECT_EQ(rows[3 * i], rows[3 * i + 2]);
    }
    DibImage dib{};
    ASSERT_EQ(LoadImageDib(tmp.Path("g.jpg").c_str(), &dib, nullptr), 0);
    const size_t stride = GetDibStride(w * 24);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // One channel is enough here, because the loop above has shown that the three are
            // equal.
            EXPECT_EQ(dib.pixels[size_t(h - 1 - y) * stride + 3 * x],
                      rows[(size_t(y) * w + x) * 3]);
        }
    }
    FreeDibImage(&dib);
}

TEST(Jpeg, FourComponentPictureCarriesItsMaskThroughEveryPath)
{
    TempFolder tmp;
    const int w = 32, h = 16;
    const Bytes rgb = MakeGradient(w, h);
    Bytes mask(w * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Squares of 8 x 8 pixels match the JPEG blocks, so each block of the mask is flat and
            // comes back nearly exact. Edges inside a block would ring and break the tolerance of
            // 3.
            mask[size_t(y) * w + x] = (x / 8 + y / 8) % 2 ? 255 : 0; // block-aligned
        }
    }
    WriteBytes(tmp.Path("m.jpg"), EncodeMaskedJpeg(rgb, mask, w, h, 98, 16));
    UtilImageFileJpeg file(tmp.Path("m.jpg").c_str(), IMAGE_MODE_READ);
    ImageInfo info;
    ASSERT_EQ(file.GetInfo(&info), 0);
    EXPECT_EQ(info.hasMask, 1);
    Bytes rows(rgb.size()), rowMask(mask.size());
    ASSERT_EQ(file.BeginRead(), 0);
    ASSERT_EQ(file.ReadLines(rows.data(), rowMask.data(), 0, h), 0);
    file.EndRead();
    EXPECT_LE(MeanError(rgb, rows), 4.0);
    for (size_t i = 0; i < mask.size(); ++i) {
        // The file stores 255 - mask, so this also shows that the reader undoes the inversion.
        ASSERT_NEAR(rowMask[i], mask[i], 3) << i;
    }
    // Bands give the same mask as rows (255 opaque in both).
    DibImage dib{};
    ASSERT_EQ(LoadImageDib(tmp.Path("m.jpg").c_str(), &dib, nullptr), 0);
    ASSERT_NE(dib.mask, nullptr);
    for (int y = 0; y < h; ++y) {
        // The mask is bottom-up like the pixels, with one byte per pixel and rows w bytes apart at
        // this width.
        EXPECT_EQ(std::memcmp(dib.mask + size_t(h - 1 - y) * w, &rowMask[size_t(y) * w], w), 0);
    }
    FreeDibImage(&dib);
    // The box is an upper limit that the read replaces with the fitted size: 32 x 16 in 8 x 8
    // becomes 8 x 4.
    int32_t bw = 8, bh = 8;
    ASSERT_EQ(file.ReadScaled(&dib, &bw, &bh), 0);
    EXPECT_EQ(bw, 8);
    EXPECT_EQ(bh, 4);
    ASSERT_NE(dib.mask, nullptr);
    FreeDibImage(&dib);

    // Without the signature, or with one too short to hold it, the file is CMYK: refused.
    for (int app5 : {0, 7}) {
        // A length of 0 writes no APP5 at all, while 7 holds the seven letters with nothing after
        // them, which is still refused.
        WriteBytes(tmp.Path("c.jpg"), EncodeMaskedJpeg(rgb, mask, w, h, 90, app5));
        UtilImageFileJpeg cmyk(tmp.Path("c.jpg").c_str(), IMAGE_MODE_READ);
        EXPECT_EQ(cmyk.GetInfo(&info), ERR_BADFILE) << app5;
        EXPECT_NE(cmyk.BeginRead(), 0) << app5;
    }
}

TEST(Jpeg, RowsGoForwardOnly)
{
    TempFolder tmp;
    const int w = 8, h = 40;
    WriteBytes(tmp.Path("f.jpg"), EncodeJpeg(MakeGradient(w, h), w, h, 90));
    UtilImageFileJpeg file(tmp.Path("f.jpg").c_str(), IMAGE_MODE_READ);
    ASSERT_EQ(file.BeginRead(), 0);
    Bytes rows(size_t(w) * 10 * 3, 0xEE);
    // Starting at row 20 shows that rows may be skipped going forward.
    ASSERT_EQ(file.ReadLines(rows.data(), nullptr, 20, 10), 0);
    Bytes before = rows;
    // Row 10 has already been passed. The refused call must also leave the caller's buffer as it
    // was, which the next check verifies.
    EXPECT_EQ(file.ReadLines(rows.data(), nullptr, 10, 10), ERR_READ);
    EXPECT_EQ(rows, before);
    // Rows 35 to 44 would run beyond the 40 rows of the picture.
    EXPECT_EQ(file.ReadLines(rows.data(), nullptr, 35, 10), ERR_READ); // past the end
    EXPECT_EQ(file.EndRead(), 0);
    // Ending a read that has already ended is harmless and still reports success.
    EXPECT_EQ(file.EndRead(), 0);
}

TEST(Jpeg, RgbStoredFileCannotBeReadWithColourCorrection)
{
    TempFolder tmp;
    WriteBytes(tmp.Path("r.jpg"), EncodeRgbStoredJpeg(MakeGradient(8, 8), 8, 8, 90));
    UtilImageFileJpeg file(tmp.Path("r.jpg").c_str(), IMAGE_MODE_READ);
    ImageInfo info;
    // The header itself is fine. The refusal comes when reading starts, since correction works on
    // YCbCr rows and this file stores none.
    ASSERT_EQ(file.GetInfo(&info), 0);
    file.SetColorCorrection(nullptr, 1);
    EXPECT_EQ(file.BeginRead(), ERR_READ);
    // EndRead reports success even though BeginRead failed, so callers can call it on both paths.
    EXPECT_EQ(file.EndRead(), 0);
    // An ordinary photo with correction goes through the YCbCr converter.
    WriteBytes(tmp.Path("y.jpg"), EncodeJpeg(SolidRgb(8, 8, 128, 128, 128), 8, 8, 95));
    UtilImageFileJpeg photo(tmp.Path("y.jpg").c_str(), IMAGE_MODE_READ);
    photo.SetColorCorrection(nullptr, 1);
    ASSERT_EQ(photo.BeginRead(), 0);
    EXPECT_EQ(photo.RowKind(), JPEG_KIND_YCC);
    Bytes row(8 * 3);
    ASSERT_EQ(photo.ReadLines(row.data(), nullptr, 0, 1), 0);
    EXPECT_NEAR(row[0], row[1], 1);
    // Gamma 2.2 in, 1.8 out: mid grey darkens to about 110.
    EXPECT_NEAR(row[0], 110, 2);
    photo.EndRead();
}

TEST(Jpeg, TruncatedFilesAreReportedNeverHalfGrey)
{
    TempFolder tmp;
    const int w = 64, h = 64;
    const Bytes full = EncodeJpeg(MakeGradient(w, h), w, h, 90);
    // Keeping 20 bytes leaves the SOI and the 18-byte APP0 and nothing else. The other lengths
    // lose part of the compressed data.
    struct Case {
        size_t keep;
        bool endMarker; // the cut data ends with an end-of-image marker
    } cases[] = {{20, false},
                 {full.size() / 2, false},
                 {full.size() - 40, false},
                 {full.size() / 2, true},
                 {full.size() - 40, true}};
    for (const Case& c : cases) {
        Bytes cut(full.begin(), full.begin() + long(c.keep));
        if (c.endMarker) {
            // With an end marker the file looks finished, and the library would fill the missing
            // rows with a warning. The reader has to treat that as a failure as well.
            cut.insert(cut.end(), {0xFF, 0xD9});
        }
        WriteBytes(tmp.Path("t.jpg"), cut);
        UtilImageFileJpeg file(tmp.Path("t.jpg").c_str(), IMAGE_MODE_READ);
        // Either step may be the one that notices the cut. The test asks only that the first
        // failure is ERR_READ.
        int r = file.BeginRead();
        if (r == 0) {
            Bytes rows(size_t(w) * h * 3);
            r = file.ReadLines(rows.data(), nullptr, 0, h);
        }
        EXPECT_EQ(r, ERR_READ) << c.keep << " " << c.endMarker;
        EXPECT_EQ(file.EndRead(), 0);
        DibImage dib{};
        EXPECT_NE(LoadImageDib(tmp.Path("t.jpg").c_str(), &dib, nullptr), 0);
        // A failed load must leave no pixels behind, so the caller has nothing to free.
        EXPECT_EQ(dib.pixels, nullptr);
        // The scaled load is tried too, because a reduced picture could hide missing data.
        SIZE box{16, 16};
        EXPECT_NE(LoadImageDib(tmp.Path("t.jpg").c_str(), &dib, &box), 0);
    }
}

// A progressive header claiming a huge picture would make the library allocate the whole
// coefficient buffer (gigabytes) even for a 1/8 read. It is refused as a bad file before any
// of that is allocated; a claim within the budget still reads. The reads run in a child whose
// address space is held to 1 GB (not under AddressSanitizer, which reserves more than that
// up front) and whose peak memory is checked either way.
TEST(Jpeg, ProgressiveHeaderClaimingAHugePictureIsRefusedWithinAMemoryBound)
{
    TempFolder tmp;
    // Progressive decoding keeps every coefficient in two bytes. With halved chroma, 4000 x 3000
    // needs about 36 MB and 30000 x 30000 about 2.7 GB.
    struct Case {
        int width, height;
        bool readable;
    } cases[] = {{16, 16, true}, {4000, 3000, true}, {30000, 30000, false}, {65000, 65000, false}};
    for (const Case& c : cases) {
        const std::string path = tmp.Path("claim.jpg");
        WriteBytes(path, EncodeClaimingProgressiveJpeg(c.width, c.height));
        // A child process keeps the address-space limit and the peak memory figure apart from the
        // other tests, and each claim starts afresh.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
#if !defined(__SANITIZE_ADDRESS__)
            // Soft and hard limits are both 1 GB, so an oversized allocation fails at once instead
            // of filling the machine's memory.
            const rlimit limit{1024UL << 20, 1024UL << 20};
            setrlimit(RLIMIT_AS, &limit);
#endif
            UtilImageFileJpeg file(path.c_str(), IMAGE_MODE_READ);
            ImageInfo info;
            const int infoResult = file.GetInfo(&info);
            // The child reports through its exit code: 10 for the header result, 11 for rows or a
            // band, 12 for a loaded picture and 13 for memory. A gtest assertion here would be
            // recorded in the child's copy of the test state, where the parent can't see it.
            if (infoResult != (c.readable ? 0 : ERR_BADFILE))
                _exit(10);
            // For a readable claim just the header result is checked, since the scans hold only 16
            // x 16 pixels.
            if (!c.readable) {
                // Every read road refuses too: rows, a band, a reduced and a whole picture.
                DibImage band{};
                if (file.BeginRead() != ERR_BADFILE || file.BeginBand(&band, 0, 16) == 0)
                    _exit(11);
                DibImage dib{};
                SIZE box{160, 120};
                if (LoadImageDib(path.c_str(), &dib, &box) == 0 ||
                    LoadImageDib(path.c_str(), &dib, nullptr) == 0)
                    _exit(12);
            }
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            // _exit leaves at once, without unwinding the test. Returning would run the child's
            // copy of the TempFolder destructor and delete the folder the parent still uses. The
            // peak must stay below 512 MB.
            _exit(usage.ru_maxrss < 512L * 1024 ? 0 : 13); // kilobytes
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child killed by a signal, for example after a crash, has no exit code and fails here.
        ASSERT_TRUE(WIFEXITED(status)) << c.width << "x" << c.height;
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.width << "x" << c.height;
    }
}

TEST(Jpeg, ExifThumbnailServesSmallBoxesOfTheSameShape)
{
    TempFolder tmp;
    // The thumbnail serves when it is large enough for the box, has the photo's shape and the EXIF
    // version is 2.1 or 2.3 in these cases. The last three rows each break one condition: a 400 x
    // 300 box, version 2.0, and a portrait photo with a landscape thumbnail.
    struct Case {
        const char* name;
        int w, h, tw, th;
        const char* version;
        int boxW, boxH;
        int outW, outH;
        bool blue; // the thumbnail was used
        int type;
    } cases[] = {
        {"2.1 small box", 640, 480, 160, 120, "0210", 160, 160, 160, 120, true,
         IMAGE_TYPE_JPEG_EXIF},
        {"2.3 small box", 640, 480, 160, 120, "0230", 160, 160, 160, 120, true,
         IMAGE_TYPE_JPEG_EXIF},
        {"large box", 640, 480, 160, 120, "0210", 400, 300, 400, 300, false, IMAGE_TYPE_JPEG_EXIF},
        {"2.0", 640, 480, 160, 120, "0200", 160, 160, 160, 120, false, IMAGE_TYPE_JPEG},
        {"portrait", 480, 640, 160, 120, "0210", 160, 160, 120, 160, false, IMAGE_TYPE_JPEG_EXIF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp.Path("p.jpg");
        WriteBytes(path, ExifPhoto(c.w, c.h, c.tw, c.th, c.version));
        UtilImageFileJpeg file(path.c_str(), IMAGE_MODE_READ);
        ImageInfo info;
        ASSERT_EQ(file.GetInfo(&info), 0);
        EXPECT_EQ(info.type, c.type);
        DibImage dib{};
        int32_t bw = c.boxW, bh = c.boxH;
        // The box comes back as the fitted size, so 640 x 480 in 160 x 160 gives 160 x 120. The
        // size is the same whichever source was used.
        ASSERT_EQ(file.ReadScaled(&dib, &bw, &bh), 0);
        EXPECT_EQ(bw, c.outW);
        EXPECT_EQ(bh, c.outH);
        auto centre = Centre(dib);
        // The second check is the mirror of this one, so a mixed or wrong colour fails at least
        // one of them.
        EXPECT_EQ(centre[2] > 200, c.blue);
        EXPECT_EQ(centre[0] > 200, !c.blue);
        EXPECT_EQ(file.ScaledFromThumbnail(), c.blue);
        FreeDibImage(&dib);
        // The size alone comes out the same without decoding the photo itself.
        jpegdecodelog::Clear();
        // A new reader is used so that nothing kept from the scaled read above can answer for it.
        UtilImageFileJpeg sized(path.c_str(), IMAGE_MODE_READ);
        int32_t sw = c.boxW, sh = c.boxH;
        ASSERT_EQ(sized.ScaledSize(&sw, &sh), 0);
        EXPECT_EQ(sw, c.outW);
        EXPECT_EQ(sh, c.outH);
        EXPECT_EQ(sized.ScaledFromThumbnail(), c.blue);
        // Counts decodes by the photo's full dimensions, so work on the smaller thumbnail is not
        // counted.
        EXPECT_EQ(jpegdecodelog::CountOf(uint32_t(c.w), uint32_t(c.h)), 0);
        // The photo's own path is back and no thumbnail copy is left behind.
        EXPECT_STREQ(file.Path(), path.c_str());
        for (const std::string& name : tmp.List()) {
            // rfind with position 0 matches only at the start, so a result of 0 means that the
            // name begins with Thumb.
            EXPECT_NE(name.rfind("Thumb", 0), 0u) << name;
        }
    }
}

// The size a scaled read would give, learnt from the header alone, for every kind of file and
// for the boxes a read refuses; a photo whose data is cut short still has a size.
TEST(ImageFile, ScaledSizeAnswersAsTheScaledReadWould)
{
    TempFolder tmp;
    const int w = 90, h = 60;
    const Bytes rgb = MakeGradient(w, h, 4);
    const Bytes mask(size_t(w) * h, 200);
    const Bytes jpeg = EncodeJpeg(rgb, w, h, 90);
    struct Kind {
        const char* name;
        Bytes bytes;
    } kinds[] = {{"p.jpg", jpeg},
                 {"m.jpg", EncodeMaskedJpeg(rgb, mask, w, h, 90, 12)},
                 {"p.bmp", MakeBmp24(rgb, w, h)},
                 {"p.tga", MakeTga(rgb, mask, w, h)}};
    // Covers a square box, a very flat one, a single pixel, the exact size, an enlargement, an
    // empty width and an extreme height.
    const int32_t boxes[][2] = {{30, 30},   {200, 10}, {1, 1},     {90, 60},
                                {400, 300}, {0, 10},   {10, 70000}};
    for (const Kind& k : kinds) {
        WriteBytes(tmp.Path(k.name), k.bytes);
        for (const auto& box : boxes) {
            SCOPED_TRACE(std::string(k.name) + " " + std::to_string(box[0]) + "x" +
                         std::to_string(box[1]));
            std::unique_ptr<UtilImageFile> file(OpenImageFile(tmp.Path(k.name).c_str(), 0));
            ASSERT_TRUE(file);
            DibImage dib{};
            int32_t rw = box[0], rh = box[1], sw = box[0], sh = box[1];
            // The read result is not asserted, because it sets the expectation. Whatever it
            // returns, and whatever it leaves in the box, ScaledSize has to give the same,
            // refusals included.
            const int read = file->ReadScaled(&dib, &rw, &rh);
            // The DIB was zeroed beforehand, so freeing it is fine after a refused read as well.
            FreeDibImage(&dib);
            EXPECT_EQ(file->ScaledSize(&sw, &sh), read);
            EXPECT_EQ(sw, rw);
            EXPECT_EQ(sh, rh);
            EXPECT_FALSE(file->ScaledFromThumbnail());
        }
    }
    // Half of the file keeps the header and loses part of the scan, so the size is known but the
    // picture can't be read.
    WriteBytes(tmp.Path("cut.jpg"), Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 2));
    UtilImageFileJpeg cut(tmp.Path("cut.jpg").c_str(), IMAGE_MODE_READ);
    int32_t bw = 30, bh = 30;
    EXPECT_EQ(cut.ScaledSize(&bw, &bh), 0);
    EXPECT_EQ(bw, 30);
    // 90 x 60 in a 30 x 30 box is limited by its width, which gives 30 x 20.
    EXPECT_EQ(bh, 20);
    DibImage dib{};
    EXPECT_NE(cut.ReadScaled(&dib, &bw, &bh), 0);
}

// The EXIF thumbnail is decoded from the bytes in memory: it serves a small box even when no
// temporary file can be made.
TEST(Jpeg, ExifThumbnailNeedsNoTemporaryFile)
{
    TempFolder tmp;
    const std::string path = tmp.Path("p.jpg");
    WriteBytes(path, ExifPhoto(640, 480, 160, 120, "0210"));
    // Points the program at a folder that doesn't exist, so creating a temporary file there would
    // fail.
    SetTempFolder((tmp.Path("missing") + "/").c_str(), 4);
    UtilImageFileJpeg file(path.c_str(), IMAGE_MODE_READ);
    DibImage dib{};
    int32_t bw = 160, bh = 160;
    ASSERT_EQ(file.ReadScaled(&dib, &bw, &bh), 0);
    EXPECT_EQ(bw, 160);
    EXPECT_EQ(bh, 120);
    EXPECT_GT(Centre(dib)[2], 200) << "the blue thumbnail, not the red photo";
    FreeDibImage(&dib);
    // The photo itself still reads after the thumbnail.
    ImageInfo info;
    ASSERT_EQ(file.GetInfo(&info), 0);
    EXPECT_EQ(info.width, 640);
    // The setting is process-wide, so it is put back to the folder of this test.
    SetTempFolder((tmp.Dir() + "/").c_str(), 4);
}

TEST(Jpeg, DecodesOnManyThreadsAtOnce)
{
    TempFolder tmp;
    const int w = 48, h = 32;
    const Bytes good = EncodeJpeg(MakeGradient(w, h), w, h, 85);
    WriteBytes(tmp.Path("good.jpg"), good);
    // 300 bytes end inside the Huffman tables, before any compressed data, so this file can't
    // decode.
    WriteBytes(tmp.Path("bad.jpg"), Bytes(good.begin(), good.begin() + 300));
    Bytes corrupt = good;
    // Damage starts at byte 200, after the frame header, and spares the last two bytes, so the
    // size and the end marker stay intact.
    for (size_t i = 200; i < corrupt.size() - 2; i += 7) {
        corrupt[i] = 0xFF;
    }
    WriteBytes(tmp.Path("corrupt.jpg"), corrupt);
    int dw, dh;
    const Bytes expected = DecodeJpeg(good, &dw, &dh);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // `t` is copied because the loop goes on changing it while the thread runs. The rest may
        // be captured by reference, since every thread is joined before those variables go away.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                // Adding the thread number shifts the sequence, so good, bad and corrupt files
                // tend to be decoded side by side. An error in one thread must not reach another.
                const char* name = (i + t) % 3 == 0   ? "good.jpg"
                                   : (i + t) % 3 == 1 ? "bad.jpg"
                                                      : "corrupt.jpg";
                UtilImageFileJpeg file(tmp.Path(name).c_str(), IMAGE_MODE_READ);
                Bytes rows(expected.size());
                int r = file.BeginRead();
                if (r == 0) {
                    r = file.ReadLines(rows.data(), nullptr, 0, h);
                }
                file.EndRead();
                // Good files have to match the library's own decode exactly. No result is demanded
                // of the corrupt file, as its damage may or may not be noticed; it is there to
                // exercise the error paths.
                if (std::strcmp(name, "good.jpg") == 0 && (r != 0 || rows != expected)) {
                    ++wrong;
                }
                if (std::strcmp(name, "bad.jpg") == 0 && r == 0) {
                    ++wrong;
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

TEST(ImageFileOnce, ReadsFromTheContentItHoldsAfterTheFileIsGone)
{
    TempFolder dir;
    const int w = 64, h = 48;
    const Bytes rgb = MakeGradient(w, h, 3);
    struct Case {
        const char* name;
        Bytes bytes;
        int type;
    } cases[] = {{"p.jpg", EncodeJpeg(rgb, w, h, 90), IMAGE_TYPE_JPEG},
                 {"p.bmp", MakeBmp24(rgb, w, h), IMAGE_TYPE_BMP},
                 {"p.tga", MakeTga(rgb, Bytes(size_t(w) * h, 255), w, h), IMAGE_TYPE_TARGA}};
    for (const Case& c : cases) {
        const std::string path = dir.Path(c.name);
        WriteBytes(path, c.bytes);
        std::unique_ptr<UtilImageFile> usual(OpenImageFile(path.c_str(), IMAGE_MODE_READ));
        // Starts at a value that none of the cases expects, so a type left unset fails the check.
        int type = -2;
        std::unique_ptr<UtilImageFile> once(OpenImageFileOnce(path.c_str(), &type));
        ASSERT_TRUE(usual && once) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        DibImage expected;
        int32_t ew = 30, eh = 30;
        // The ordinary reader gives its reference picture while the file still exists.
        ASSERT_EQ(usual->ReadScaled(&expected, &ew, &eh), 0) << c.name;
        // Every read of the reader comes from what it read at its opening.
        ASSERT_EQ(std::remove(path.c_str()), 0);
        // From here on `once` can't go back to the path, so a read that tried to reopen it would
        // fail.
        ImageInfo info;
        ASSERT_EQ(once->GetInfo(&info), 0) << c.name;
        EXPECT_EQ(info.width, w);
        EXPECT_EQ(info.height, h);
        // The second pass shows that a read doesn't use up the held content.
        for (int pass = 0; pass < 2; ++pass) {
            DibImage got;
            int32_t gw = 30, gh = 30;
            ASSERT_EQ(once->ReadScaled(&got, &gw, &gh), 0) << c.name << pass;
            // Equal sizes are required first, because the byte count of the comparison is worked
            // out from them.
            ASSERT_EQ(gw, ew);
            ASSERT_EQ(gh, eh);
            EXPECT_EQ(std::memcmp(got.pixels, expected.pixels, DibPixelBytes(gw, gh)), 0) << c.name;
            FreeDibImage(&got);
        }
        FreeDibImage(&expected);
    }
    int type = 0;
    // A missing file gives no reader and sets the type to IMAGE_TYPE_NONE.
    EXPECT_EQ(OpenImageFileOnce(dir.Path("none.jpg").c_str(), &type), nullptr);
    EXPECT_EQ(type, IMAGE_TYPE_NONE);
    WriteBytes(dir.Path("text.jpg"), Bytes{'h', 'e', 'l', 'l', 'o'});
    // A .jpg name is not enough to get a reader: the five bytes of text are refused.
    EXPECT_EQ(OpenImageFileOnce(dir.Path("text.jpg").c_str(), &type), nullptr);
}
