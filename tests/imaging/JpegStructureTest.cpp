// The end-of-data check of JPEG files against the decoder itself: a file whose data reaches its
// end marker is one the reader decodes whole, a file cut anywhere is one it refuses, whatever
// the coding (baseline, progressive, restart markers) and however the bytes arrive.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ImagingTestSupport.h"
#include "common/Result.h"
#include "imaging/JpegStructure.h"
#include "imaging/UtilImageFile.h"

extern "C" {
#include <jpeglib.h>
}

namespace
{

// A progressive JPEG of packed RGB rows.
Bytes EncodeProgressiveJpeg(const Bytes& rgb, int width, int height)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + size_t(c.next_scanline) * width * 3);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    Bytes bytes(out, out + size);
    jpeg_destroy_compress(&c);
    std::free(out);
    return bytes;
}

// Whether our reader decodes every row of the file without an error.
bool DecodesWhole(const std::string& path)
{
    std::unique_ptr<UtilImageFile> file(OpenImageFile(path.c_str(), IMAGE_MODE_READ));
    ImageInfo info;
    if (!file || file->GetInfo(&info) != 0 || file->BeginRead() != 0)
        return false;
    std::vector<uint8_t> row(size_t(info.width) * 3);
    bool ok = true;
    for (int32_t y = 0; y < info.height && ok; ++y)
        ok = file->ReadLines(row.data(), nullptr, y, 1) == 0;
    return file->EndRead() == 0 && ok;
}

int ReachesEnd(const std::string& path)
{
    std::unique_ptr<UtilImageFile> file(OpenImageFile(path.c_str(), IMAGE_MODE_READ));
    return file ? JpegDataReachesEnd(file.get()) : -1;
}

} // namespace

TEST(JpegStructure, DataReachingItsEndMarkerIsWhatTheDecoderReadsWhole)
{
    TempFolder dir;
    const int w = 96, h = 80;
    const Bytes rgb = MakeGradient(w, h, 3);
    struct Case {
        const char* name;
        Bytes jpeg;
    } cases[] = {
        {"baseline", EncodeJpeg(rgb, w, h, 90)},
        {"progressive", EncodeProgressiveJpeg(rgb, w, h)},
        {"restart markers", EncodeRestartJpeg(rgb, w, h, 3, 90, 2, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Path("photo.jpg");
        WriteBytes(path, c.jpeg);
        ASSERT_TRUE(DecodesWhole(path));
        EXPECT_EQ(1, ReachesEnd(path));
        // Cut at every length from the first compressed byte on: the decoder refuses each one,
        // and so does the check.
        for (size_t cut = c.jpeg.size() - 1; cut > c.jpeg.size() / 3; --cut) {
            WriteBytes(path, Bytes(c.jpeg.begin(), c.jpeg.begin() + std::ptrdiff_t(cut)));
            const bool whole = DecodesWhole(path);
            ASSERT_EQ(whole ? 1 : 0, ReachesEnd(path))
                << "cut at " << cut << " of " << c.jpeg.size();
        }
        // Bytes after the end marker (another picture, a maker's trailer) change nothing.
        Bytes trailed = c.jpeg;
        trailed.insert(trailed.end(), c.jpeg.begin(), c.jpeg.end());
        trailed.insert(trailed.end(), 1000, 0xFF);
        WriteBytes(path, trailed);
        EXPECT_EQ(1, ReachesEnd(path));
    }
}

TEST(JpegStructure, PiecesOfAnySizeGiveTheSameAnswer)
{
    const int w = 64, h = 48;
    const Bytes whole = EncodeJpeg(MakeGradient(w, h, 1), w, h, 80);
    const Bytes cut(whole.begin(), whole.end() - 3);
    // Fill bytes before a marker and data before the first marker are passed over.
    const Bytes filled = InsertAfterSoi(whole, {0xFF, 0xFF, 0xFF}, false);
    for (const Bytes* bytes : {&whole, &cut, &filled}) {
        std::vector<bool> answers;
        for (size_t piece : {size_t(1), size_t(2), size_t(7), size_t(4096), bytes->size()}) {
            JpegEndScanner scanner;
            for (size_t at = 0; at < bytes->size(); at += piece)
                scanner.Feed(bytes->data() + at, std::min(piece, bytes->size() - at));
            answers.push_back(scanner.ReachedEnd());
        }
        for (bool a : answers)
            EXPECT_EQ(answers.front(), a);
        EXPECT_EQ(bytes != &cut, answers.front());
    }
    JpegEndScanner notJpeg;
    const uint8_t bmp[] = {'B', 'M', 0, 0};
    notJpeg.Feed(bmp, sizeof bmp);
    EXPECT_TRUE(notJpeg.Refused());
    EXPECT_FALSE(notJpeg.ReachedEnd());
}
