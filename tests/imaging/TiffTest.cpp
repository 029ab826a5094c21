// TIFF files: the accepted sample layouts, refusals, YCbCr strips, writing and the EXIF test.
#include "ImagingTestSupport.h"

#include "common/Result.h"
#include "imaging/ExifWriter.h"
#include "imaging/UtilImageFileTiff.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <tiffio.h>

namespace
{

// Makes small TIFF files in a temporary folder, through libtiff or as hand-built bytes, and checks
// what UtilImageFileTiff reports, decodes, refuses and writes. TiffSpec describes one layout, by
// default an uncompressed 8-bit RGB picture with one row per strip, and WriteTiff turns it into a
// file whose pixels come from a row callback. ReadRows covers the reading side: BeginRead, then
// ReadLines, then EndRead. Pixel values mostly come from a formula of position and channel, so the
// expected value can be computed again after the read.
struct TiffSpec {
    int width = 4, height = 3;
    uint16_t photometric = PHOTOMETRIC_RGB;
    uint16_t samples = 3, bits = 8;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t extraSamples = 0;
    uint32_t rowsPerStrip = 1;
};

// Writes a TIFF with libtiff; `row` fills the raw bytes of one scanline.
void WriteTiff(const std::string& path, const TiffSpec& s,
               const std::function<void(int, uint8_t*)>& row)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(s.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(s.height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, s.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, s.samples);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, s.photometric);
    TIFFSetField(t, TIFFTAG_COMPRESSION, s.compression);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, s.rowsPerStrip);
    // The field acts as a switch: a nonzero value writes one entry marked as associated alpha.
    // Four samples with the field at 0 give a file without this tag, which is what the rgba8 case
    // relies on.
    if (s.extraSamples) {
        uint16_t kind = EXTRASAMPLE_ASSOCALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &kind);
    }
    // libtiff expects one table of 2^bits entries per colour, so 256 fits the 8-bit samples used
    // here. One black table serves for all three colours.
    if (s.photometric == PHOTOMETRIC_PALETTE) {
        std::vector<uint16_t> map(256, 0);
        TIFFSetField(t, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
    }
    // The scanline size follows from the tags, so they must be set first: 4 pixels of 3 samples at
    // 16 bits give 24 bytes. The buffer starts zeroed and is reused for each row, so a callback
    // that writes nothing gives a picture of zero samples.
    Bytes buf(size_t(TIFFScanlineSize(t)));
    for (int y = 0; y < s.height; ++y) {
        row(y, buf.data());
        ASSERT_GE(TIFFWriteScanline(t, buf.data(), uint32_t(y), 0), 0);
    }
    // Closing writes out the directory, so the file can be read only after this call.
    TIFFClose(t);
}

// Reads the whole picture in one call into tightly packed RGB, so w and h must be the picture's
// real size. The checks are EXPECT and not ASSERT because gtest's ASSERT macros need a function
// that returns void.
Bytes ReadRows(UtilImageFileTiff& file, int w, int h)
{
    Bytes rgb(size_t(w) * h * 3);
    EXPECT_EQ(file.BeginRead(), 0);
    EXPECT_EQ(file.ReadLines(rgb.data(), nullptr, 0, h), 0);
    file.EndRead();
    return rgb;
}

} // namespace

TEST(Tiff, AcceptedLayoutsDecodeToRgb)
{
    TempFolder tmp;
    const int w = 4, h = 3;
    // Each position and channel gets its own value: k adds at most 3, y at most 20 and x steps by
    // 40, so swapped rows, columns or channels show up. The largest, for x = 3, y = 2, k = 3, is
    // 143 and fits a byte.
    auto value = [](int x, int y, int k) { return uint8_t(x * 40 + y * 10 + k); };
    struct Case {
        const char* name;
        uint16_t photometric, samples, bits;
    } cases[] = {{"gray8", PHOTOMETRIC_MINISBLACK, 1, 8},
                 {"gray16", PHOTOMETRIC_MINISBLACK, 1, 16},
                 {"rgb8", PHOTOMETRIC_RGB, 3, 8},
                 {"rgb16", PHOTOMETRIC_RGB, 3, 16},
                 {"rgba8", PHOTOMETRIC_RGB, 4, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TiffSpec s;
        s.photometric = c.photometric;
        s.samples = c.samples;
        s.bits = c.bits;
        const std::string path = tmp.Path(std::string(c.name) + ".tif");
        WriteTiff(path, s, [&](int y, uint8_t* row) {
            for (int x = 0; x < w; ++x) {
                for (int k = 0; k < c.samples; ++k) {
                    uint8_t v = value(x, y, k);
                    if (c.bits == 16) {
                        // Value 40 (0x28) is stored as 0x285A and must come back as 0x28.
                        uint16_t v16 = uint16_t(v << 8 | 0x5A); // low byte must be dropped
                        // The sample is copied in the machine's own byte order, which is also what
                        // libtiff expects from its caller. memcpy avoids writing 16-bit values
                        // through a byte pointer.
                        std::memcpy(row + (size_t(x) * c.samples + k) * 2, &v16, 2);
                    } else {
                        row[size_t(x) * c.samples + k] = v;
                    }
                }
            }
        });
        UtilImageFileTiff file(path.c_str(), IMAGE_MODE_READ);
        ImageInfo info;
        ASSERT_EQ(file.GetInfo(&info), 0);
        EXPECT_EQ(info.type, IMAGE_TYPE_TIFF);
        EXPECT_EQ(info.reserved, 1);
        Bytes rgb = ReadRows(file, w, h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Three channels are compared whatever the file holds. A gray file must repeat its
                // single sample in R, G and B, and the fourth sample of rgba8 has no place in the
                // RGB output.
                for (int k = 0; k < 3; ++k) {
                    EXPECT_EQ(rgb[(size_t(y) * w + x) * 3 + k],
                              value(x, y, c.samples == 1 ? 0 : k));
                }
            }
        }
    }
}

// Each layout must be refused by GetInfo and again by BeginRead on the same object, so a caller
// that skips GetInfo gets the same answer.
TEST(Tiff, RefusedLayouts)
{
    TempFolder tmp;
    struct Case {
        const char* name;
        TiffSpec spec;
    };
    // This differs from the accepted rgba8 layout only in the ExtraSamples tag; the sample count
    // of 4 is not the reason for the refusal.
    TiffSpec extra;
    extra.samples = 4;
    extra.extraSamples = 1;
    TiffSpec lzw;
    lzw.compression = COMPRESSION_LZW;
    TiffSpec palette;
    palette.photometric = PHOTOMETRIC_PALETTE;
    palette.samples = 1;
    TiffSpec white;
    white.photometric = PHOTOMETRIC_MINISWHITE;
    white.samples = 1;
    // Only the width is unusual here. A single row keeps the pixel data down to 40000 * 3 = 120000
    // bytes.
    TiffSpec wide;
    wide.width = 40000;
    wide.height = 1;
    Case cases[] = {{"extra sample", extra},
                    {"lzw", lzw},
                    {"palette", palette},
                    {"min-is-white", white},
                    {"40000 wide", wide}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same name is overwritten in each round, which works because the reader of the
        // previous round has already been destroyed. The pixels stay zero since only the layout
        // matters.
        WriteTiff(tmp.Path("x.tif"), c.spec, [](int, uint8_t*) {});
        UtilImageFileTiff file(tmp.Path("x.tif").c_str(), IMAGE_MODE_READ);
        ImageInfo info;
        EXPECT_EQ(file.GetInfo(&info), ERR_BADFILE);
        EXPECT_EQ(file.BeginRead(), ERR_BADFILE);
    }
}

TEST(Tiff, YccStripsRenderEveryRow)
{
    TempFolder tmp;
    const int w = 4, h = 6;
    // Written as RGB through libtiff's YCbCr converter would need JPEG; write YCbCr samples
    // of 2x2 subsampling by hand: per 2x2 block, four Y then Cb, Cr.
    TIFF* t = TIFFOpen(tmp.Path("y.tif").c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
    // Six rows at four per strip give strip 0 with rows 0 to 3 and a short strip 1 with rows 4 and
    // 5, so the test also covers a last strip that is not full.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 4);
    // Values run from 20 to 20 + 150 + 15 = 185. A row spans only 15 while rows are 30 apart, so a
    // misplaced row cannot match within the tolerance of one.
    auto luma = [](int x, int y) { return uint8_t(20 + 30 * y + 5 * x); };
    for (int strip = 0; strip < 2; ++strip) {
        const int rows = strip == 0 ? 4 : 2;
        Bytes data;
        for (int by = 0; by < rows; by += 2) {
            for (int bx = 0; bx < w; bx += 2) {
                // The block row counts from the top of the strip, while luma needs the row in the
                // picture: strip 1 with by = 0 is row 4.
                const int y0 = strip * 4 + by;
                data.push_back(luma(bx, y0));
                data.push_back(luma(bx + 1, y0));
                data.push_back(luma(bx, y0 + 1));
                data.push_back(luma(bx + 1, y0 + 1));
                // 128 is the zero point of 8-bit Cb and Cr, so the block has no colour of its own.
                // Each block is 6 bytes for 4 pixels, which makes 24 bytes for strip 0 and 12 for
                // strip 1.
                data.push_back(128);
                data.push_back(128);
            }
        }
        // The raw call stores the bytes as they are, so the block order built above is exactly
        // what the reader meets.
        ASSERT_GE(TIFFWriteRawStrip(t, uint32_t(strip), data.data(), tmsize_t(data.size())), 0);
    }
    TIFFClose(t);
    UtilImageFileTiff file(tmp.Path("y.tif").c_str(), IMAGE_MODE_READ);
    ImageInfo info;
    ASSERT_EQ(file.GetInfo(&info), 0);
    Bytes rgb = ReadRows(file, w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Neutral chroma: R = G = B = Y (the library's converter may differ by one).
            EXPECT_NEAR(rgb[(size_t(y) * w + x) * 3], luma(x, y), 1) << x << "," << y;
            EXPECT_NEAR(rgb[(size_t(y) * w + x) * 3 + 1], luma(x, y), 1) << x << "," << y;
        }
    }
    // Rows in any order give the same pixels.
    ASSERT_EQ(file.BeginRead(), 0);
    Bytes row(size_t(w) * 3);
    // Row 5 lies in the second strip and row 1 in the first, so the reader has to go back a strip.
    // The comparison is exact, unlike the one with luma, because both sides come from the same
    // converter.
    ASSERT_EQ(file.ReadLines(row.data(), nullptr, 5, 1), 0);
    EXPECT_EQ(std::memcmp(row.data(), &rgb[size_t(5) * w * 3], row.size()), 0);
    ASSERT_EQ(file.ReadLines(row.data(), nullptr, 1, 1), 0);
    EXPECT_EQ(std::memcmp(row.data(), &rgb[size_t(1) * w * 3], row.size()), 0);
    file.EndRead();
}

TEST(Tiff, WrittenFileReadsBackIdenticalInAnyRowOrder)
{
    TempFolder tmp;
    const int w = 9, h = 12;
    const Bytes rgb = MakeGradient(w, h, 2);
    const std::string path = tmp.Path("w.tif");
    {
        // The writer lives in its own block so that it is destroyed before the file is opened for
        // reading.
        UtilImageFileTiff file(path.c_str(), IMAGE_MODE_WRITE);
        ImageInfo info{IMAGE_TYPE_TIFF, w, h, 0, 0, 1};
        ASSERT_EQ(file.BeginWrite(&info), 0);
        ASSERT_EQ(file.WriteLines(rgb.data(), nullptr, 0, h), 0);
        ASSERT_EQ(file.EndWrite(), 0);
        // The first EndWrite ended the writing, so a second one has nothing open to finish and
        // must say so.
        EXPECT_EQ(file.EndWrite(), ERR_OPEN);
    }
    UtilImageFileTiff file(path.c_str(), IMAGE_MODE_READ);
    ImageInfo info;
    ASSERT_EQ(file.GetInfo(&info), 0);
    EXPECT_EQ(info.width, w);
    // Equality over all 9 * 12 * 3 = 324 bytes shows that writing loses nothing.
    EXPECT_EQ(ReadRows(file, w, h), rgb);
    ASSERT_EQ(file.BeginRead(), 0);
    EXPECT_EQ(file.BeginRead(), ERR_OPEN); // one handle at a time
    Bytes row(size_t(w) * 3);
    // Row 9 is read only to move past row 5; its bytes are overwritten by the next call, which has
    // to go backwards.
    ASSERT_EQ(file.ReadLines(row.data(), nullptr, 9, 1), 0);
    ASSERT_EQ(file.ReadLines(row.data(), nullptr, 5, 1), 0);
    EXPECT_EQ(std::memcmp(row.data(), &rgb[size_t(5) * w * 3], row.size()), 0);
    file.EndRead();
    DibImage dib{};
    ASSERT_EQ(LoadImageDib(path.c_str(), &dib, nullptr), 0);
    // A positive biHeight marks a bottom-up DIB, so the sign matters here as well as the size.
    EXPECT_EQ(dib.header.biHeight, h);
    FreeDibImage(&dib);
    // A read object refuses to write and a write object to read.
    ImageInfo wi{IMAGE_TYPE_TIFF, w, h, 0, 0, 1};
    // EndRead has already been called, so this refusal comes from the object's read mode and not
    // from a handle still in use.
    EXPECT_EQ(file.BeginWrite(&wi), ERR_OPEN);
    UtilImageFileTiff writer(tmp.Path("v.tif").c_str(), IMAGE_MODE_WRITE);
    EXPECT_EQ(writer.GetInfo(&info), ERR_OPEN);
}

TEST(Tiff, CameraFileWithExifDirectoryAndThumbnail)
{
    TempFolder tmp;
    // A camera-style TIFF: IFD0 with the picture and a pointer to the EXIF directory, then a
    // thumbnail directory IFD1; the pixels follow the directories.
    const std::string path = tmp.Path("cam.tif");
    const int w = 4, h = 2;
    // The last field of an entry is -1 except where the value is a position in the file: -2 on the
    // strip offset (273), and 1 on the EXIF pointer (34665) added below. Entries stand in
    // ascending tag order, as TIFF requires.
    auto picture = [&](int width, int height) {
        return std::vector<TiffEntry>{
            {256, 3, 1, {uint32_t(width)}, "", -1},
            {257, 3, 1, {uint32_t(height)}, "", -1},
            {258, 3, 3, {8, 8, 8}, "", -1},
            {259, 3, 1, {1}, "", -1},
            {262, 3, 1, {2}, "", -1},
            {273, 4, 1, {0}, "", -2},
            {277, 3, 1, {3}, "", -1},
            {278, 3, 1, {uint32_t(height)}, "", -1},
            {279, 4, 1, {uint32_t(width * height * 3)}, "", -1},
        };
    };
    // Both byte orders must give identical metadata, so the expectations below do not depend on
    // the order.
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "II" : "MM");
        TiffDirectory ifd0{picture(w, h)};
        // Position 5 lies between tags 262 and 273, which keeps the order ascending once 272 is
        // inserted. The count of 8 is the seven letters of the text and its closing zero.
        ifd0.entries.insert(ifd0.entries.begin() + 5, {272, 2, 8, {}, "TiffCam", -1});
        ifd0.entries.push_back({306, 2, 20, {}, "2024:05:06 07:08:09", -1});
        ifd0.entries.push_back({34665, 4, 1, {0}, "", 1});
        // A rational has a count of 1 but takes two numbers, numerator and denominator: {1, 125}
        // is what must appear as "1/125s".
        TiffDirectory exif{{{33434, 5, 1, {1, 125}, "", -1}, {34855, 3, 1, {200}, "", -1}}};
        TiffDirectory ifd1{picture(w, h)}; // shares the pixels
        // The numbers 0 and 2 are the places of ifd0 and ifd1 in the list; exif, at place 1, is
        // named by the pointer entry instead. The pixel data is 4 * 2 * 3 = 24 bytes.
        WriteBytes(path,
                   BuildTiff(little, {ifd0, exif, ifd1}, {0, 2}, Bytes(size_t(w) * h * 3, 100)));
        UtilImageFileTiff file(path.c_str(), IMAGE_MODE_READ);
        ImageInfo info;
        ASSERT_EQ(file.GetInfo(&info), 0);
        EXPECT_EQ(info.type, IMAGE_TYPE_TIFF_EXIF);
        EXPECT_EQ(info.hasExif, 1);
        EXPECT_EQ(info.width, w);
        EXPECT_EQ(file.HasExif(), 1);
        PhotoMetadata meta;
        ASSERT_EQ(file.GetPhotoMetadata(&meta, nullptr, nullptr), 0);
        EXPECT_EQ(meta.status, 0);
        EXPECT_STREQ(meta.modelText, "TiffCam");
        EXPECT_STREQ(meta.isoText, "ISO200");
        EXPECT_STREQ(meta.shutterText, "1/125s");
        // The date is 19 characters long, so 20 bytes is the exact size with the closing zero.
        char date[20];
        ASSERT_EQ(file.GetDateTime(date, sizeof date), 0);
        EXPECT_STREQ(date, "2024:05:06 07:08:09");
    }

    // A plain TIFF: status 0 with the defaults, no EXIF.
    WriteTiff(tmp.Path("plain.tif"), TiffSpec{}, [](int, uint8_t*) {});
    UtilImageFileTiff plain(tmp.Path("plain.tif").c_str(), IMAGE_MODE_READ);
    ImageInfo info;
    PhotoMetadata meta;
    ASSERT_EQ(plain.GetInfo(&info), 0);
    EXPECT_EQ(info.type, IMAGE_TYPE_TIFF);
    EXPECT_EQ(info.hasExif, 0);
    ASSERT_EQ(plain.GetPhotoMetadata(&meta, nullptr, nullptr), 0);
    EXPECT_EQ(meta.status, 0);
    EXPECT_EQ(meta.gamma, 22);
    EXPECT_EQ(meta.hasPrintMatching, 0);
}

TEST(Tiff, OpenTestNextDirectoryAndSecondDirectoryThumbnail)
{
    TempFolder tmp;
    // Main picture 4 x 3, second directory a 2 x 1 picture of other colours.
    const std::string path = tmp.Path("two.tif");
    {
        TIFF* t = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(t, nullptr);
        for (int dir = 0; dir < 2; ++dir) {
            const uint32_t w = dir == 0 ? 4 : 2, h = dir == 0 ? 3 : 1;
            TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
            TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
            for (uint32_t y = 0; y < h; ++y) {
                Bytes row(w * 3);
                for (uint32_t i = 0; i < w * 3; ++i) {
                    // The main picture's values stop at 20 + 11 = 31 and the second's start at
                    // 100, so any byte tells which directory it came from.
                    row[i] = uint8_t(dir * 100 + y * 10 + i);
                }
                ASSERT_GE(TIFFWriteScanline(t, row.data(), y, 0), 0);
            }
            // This ends the current directory and starts an empty one, which is why the loop sets
            // all tags again for the second picture.
            ASSERT_TRUE(TIFFWriteDirectory(t));
        }
        TIFFClose(t);
    }
    // The bytes lack the "II" or "MM" mark that opens a TIFF, so the file exists but must fail the
    // open test, just like the missing one.
    WriteBytes(tmp.Path("not.tif"), Bytes{'M', 'Z', 0, 0, 1, 2, 3, 4});
    struct {
        std::string path;
        int expected;
    } opens[] = {{path, 1}, {tmp.Path("not.tif"), 0}, {tmp.Path("missing.tif"), 0}};
    for (const auto& c : opens) {
        UtilImageFileTiff f(c.path.c_str(), IMAGE_MODE_READ);
        EXPECT_EQ(f.TestOpen(), c.expected) << c.path;
    }

    UtilImageFileTiff file(path.c_str(), IMAGE_MODE_READ);
    // Moving to another directory needs a read in progress, so the call must fail before
    // BeginRead.
    EXPECT_EQ(file.ReadNextDirectory(), ERR_OPEN);
    ASSERT_EQ(file.BeginRead(), 0);
    // The open test runs in the middle of a read and must not disturb it: the next call still has
    // to find the second directory.
    EXPECT_EQ(file.TestOpen(), 1);
    ASSERT_EQ(file.ReadNextDirectory(), 0);
    Bytes rgb(6);
    ASSERT_EQ(file.ReadLines(rgb.data(), nullptr, 0, 1), 0);
    EXPECT_EQ(rgb, (Bytes{100, 101, 102, 103, 104, 105}));
    // Rows of the first picture are now out of range; there is no third directory.
    EXPECT_EQ(file.ReadLines(rgb.data(), nullptr, 1, 1), ERR_READ);
    EXPECT_EQ(file.ReadNextDirectory(), ERR_BADFILE);
    ASSERT_EQ(file.ReadLines(rgb.data(), nullptr, 0, 1), 0); // still on the second picture
    file.EndRead();

    DibImage thumb;
    // No read is in progress after EndRead, so the call has to find the second directory without
    // help from the caller.
    ASSERT_EQ(file.ReadExifThumbnail(&thumb), 0);
    EXPECT_EQ(thumb.header.biWidth, 2);
    EXPECT_EQ(thumb.header.biHeight, 1);
    // Stored bottom-up BGR.
    EXPECT_EQ(thumb.pixels[0], 102);
    // The first pixel is R = 100, G = 101, B = 102, so blue comes first and red sits at byte 2.
    EXPECT_EQ(thumb.pixels[2], 100);
    FreeDibImage(&thumb);

    // A file of one directory and no maker note has no thumbnail.
    WriteTiff(tmp.Path("one.tif"), TiffSpec{}, [](int, uint8_t* b) { b[0] = 1; });
    UtilImageFileTiff one(tmp.Path("one.tif").c_str(), IMAGE_MODE_READ);
    EXPECT_EQ(one.ReadExifThumbnail(&thumb), ERR_BADFILE);
    // A failed call must leave no pixel pointer behind, even though the variable was used for an
    // earlier picture.
    EXPECT_EQ(thumb.pixels, nullptr);
}

TEST(Tiff, ThumbnailFromJpegInsideTheMakerNote)
{
    TempFolder tmp;
    const int tw = 16, th = 8;
    const Bytes jpeg = EncodeJpeg(MakeGradient(tw, th), tw, th, 95);
    int dw = 0, dh = 0;
    // JPEG is lossy, so the thumbnail is compared with this decoded copy and not with the
    // gradient.
    const Bytes decoded = DecodeJpeg(jpeg, &dw, &dh);
    // The length is given because the text holds zero bytes, at which a plain C string would end:
    // 5 letters, 3 zeros and 4 letters make 12.
    std::string note("VARNO\0\0\0head", 12); // bytes before the stream are skipped
    note.append(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
    note.append("tail", 4);
    // The main picture is 2 x 1, so its size cannot be mistaken for that of the 16 x 8 thumbnail.
    const std::vector<TiffEntry> picture = {
        {256, 3, 1, {2}, "", -1},  {257, 3, 1, {1}, "", -1},  {258, 3, 3, {8, 8, 8}, "", -1},
        {259, 3, 1, {1}, "", -1},  {262, 3, 1, {2}, "", -1},  {273, 4, 1, {0}, "", -2},
        {277, 3, 1, {3}, "", -1},  {278, 3, 1, {1}, "", -1},  {279, 4, 1, {6}, "", -1},
        {34665, 4, 1, {0}, "", 1},
    };
    for (bool withJpeg : {true, false}) {
        std::string n = withJpeg ? note : std::string("VARNO no picture here");
        TiffDirectory exif{{{37500, 7, uint32_t(n.size()), {}, n, -1}}};
        const std::string path = tmp.Path(withJpeg ? "note.tif" : "empty.tif");
        // Only one main directory is chained, so there is no second picture to fall back on and
        // the maker note is the only source.
        WriteBytes(path, BuildTiff(true, {TiffDirectory{picture}, exif}, {0}, Bytes(6, 7)));
        UtilImageFileTiff file(path.c_str(), IMAGE_MODE_READ);
        DibImage thumb;
        if (!withJpeg) {
            EXPECT_EQ(file.ReadExifThumbnail(&thumb), ERR_BADFILE);
            continue;
        }
        ASSERT_EQ(file.ReadExifThumbnail(&thumb), 0);
        ASSERT_EQ(thumb.header.biWidth, tw);
        ASSERT_EQ(thumb.header.biHeight, th);
        // Top row of the decoded JPEG is the DIB's last row, as B, G, R.
        const size_t stride = GetDibStride(size_t(tw) * 24);
        // A row of 16 pixels is 384 bits or 48 bytes, already a multiple of 4, so the top row
        // starts at 7 * 48 = 336.
        const uint8_t* top = thumb.pixels + size_t(th - 1) * stride;
        EXPECT_EQ(top[0], decoded[2]);
        EXPECT_EQ(top[2], decoded[0]);
        FreeDibImage(&thumb);
    }
}
