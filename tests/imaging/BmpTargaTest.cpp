// BMP and Targa files: the factory, every accepted depth through every read path, refusals,
// round trips, scaled and region reads.
#include "ImagingTestSupport.h"

#include "common/Memory.h"
#include "common/Result.h"
#include "imaging/UtilImageFileBmp.h"
#include "imaging/UtilImageFileTarga.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>

namespace
{

// The picture's rows as top-down packed RGB.
Bytes DibToRgb(const DibImage& dib)
{
    const int w = dib.header.biWidth, h = dib.header.biHeight;
    const size_t stride = GetDibStride(size_t(w) * 24);
    Bytes rgb(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        // A DIB stores its bottom row first and pads rows to four bytes, so picture row y starts
        // at (h - 1 - y) * stride. For a width of 3 the stride is 12, not 9.
        const uint8_t* src = dib.pixels + size_t(h - 1 - y) * stride;
        for (int x = 0; x < w; ++x) {
            // DIB pixels are stored B, G, R, so the first and third bytes change places.
            rgb[(size_t(y) * w + x) * 3] = src[3 * x + 2];
            rgb[(size_t(y) * w + x) * 3 + 1] = src[3 * x + 1];
            rgb[(size_t(y) * w + x) * 3 + 2] = src[3 * x];
        }
    }
    return rgb;
}

// The callers have already had a successful GetInfo from the same object, which gives them w and
// h. The three read calls must come in this order, and a failure is recorded without stopping, so
// the returned rows may then be partly zero.
Bytes ReadAllLines(UtilImageFile& file, int w, int h, Bytes* mask = nullptr)
{
    Bytes rgb(size_t(w) * h * 3);
    if (mask) {
        // The mask starts at 0, so a reader that leaves it unwritten cannot pass for one that
        // reports full coverage of 255.
        mask->assign(size_t(w) * h, 0);
    }
    EXPECT_EQ(file.BeginRead(), 0);
    EXPECT_EQ(file.ReadLines(rgb.data(), mask ? mask->data() : nullptr, 0, h), 0);
    file.EndRead();
    return rgb;
}

// The file is opened afresh through the factory, so this path shares no state with the reader
// under test. Bands arrive from the top of the picture down, which lets their rows be joined in
// order.
Bytes ReadByBand(const std::string& path, int rows)
{
    std::unique_ptr<UtilImageFile> file(OpenImageFile(path.c_str(), IMAGE_MODE_READ));
    ImageInfo info;
    EXPECT_EQ(file->GetInfo(&info), 0);
    Bytes all;
    DibImage band{};
    EXPECT_EQ(file->BeginBand(&band, 0, rows), 0);
    // Any nonzero result ends the loop, be it the end of the picture or an error. An early stop
    // shows up in the caller as too few bytes. With 4 rows and bands of 3, the second band holds
    // one row, and its header must say so for DibToRgb to convert it.
    while (file->ReadBand(&band) == 0) {
        Bytes part = DibToRgb(band);
        all.insert(all.end(), part.begin(), part.end());
    }
    file->EndBand(&band, 1);
    return all;
}

} // namespace

TEST(ImageFactory, KindsByFirstBytes)
{
    TempFolder tmp;
    struct Case {
        Bytes head;
        int code;
    } cases[] = {{{'B', 'M'}, IMAGE_TYPE_BMP},
                 {{'B', 'X'}, IMAGE_TYPE_NONE},
                 {{'I', 'I', 42, 0}, IMAGE_TYPE_TIFF},
                 {{'M', 'M', 0, 42}, IMAGE_TYPE_TIFF},
                 {{'M', 'Z'}, IMAGE_TYPE_TIFF},
                 {{0, 0, 2}, IMAGE_TYPE_TARGA},
                 {{0xFF, 0xD8}, IMAGE_TYPE_JPEG},
                 {{'?', '?'}, IMAGE_TYPE_NONE},
                 {{}, IMAGE_TYPE_NONE}};
    for (const Case& c : cases) {
        Bytes bytes = c.head;
        // Each head is filled up with zeros to 32 bytes so that the kind is decided by the first
        // bytes and not by a short file. The empty case stays empty and must give no kind.
        bytes.resize(bytes.empty() ? 0 : 32, 0);
        std::string path = tmp.Path("f.bin");
        WriteBytes(path, bytes);
        EXPECT_EQ(SniffImageFormat(path.c_str()), c.code);
        std::unique_ptr<UtilImageFile> file(OpenImageFile(path.c_str(), IMAGE_MODE_READ));
        // The factory returns null exactly where no kind is recognised, and opening does not vouch
        // for the contents: the MZ file below opens as TIFF and fails in GetInfo.
        EXPECT_EQ(file != nullptr, c.code != IMAGE_TYPE_NONE);
    }
    // A wrong TIFF guess is refused by the TIFF reader.
    WriteBytes(tmp.Path("mz.exe"), Bytes{'M', 'Z', 0x90, 0, 3, 0, 0, 0});
    std::unique_ptr<UtilImageFile> mz(OpenImageFile(tmp.Path("mz.exe").c_str(), IMAGE_MODE_READ));
    ASSERT_TRUE(mz);
    ImageInfo info;
    EXPECT_NE(mz->GetInfo(&info), 0);
    EXPECT_EQ(SniffImageFormat(tmp.Path("missing").c_str()), IMAGE_TYPE_NONE);
}

TEST(Bmp, EveryDepthGivesTheSamePixelsThroughEveryReadPath)
{
    TempFolder tmp;
    const int w = 3, h = 4;
    std::vector<uint32_t> palette;
    for (int i = 0; i < 16; ++i) {
        // An entry is 0x00RRGGBB with a different value in each channel, so a swap of channels
        // cannot go unnoticed. Entry 5 has red 15, green 175 and blue 80.
        palette.push_back(uint32_t(i * 16) | uint32_t(255 - i * 16) << 8 | uint32_t(i * 3) << 16);
    }
    std::vector<uint8_t> idx(w * h);
    for (int i = 0; i < w * h; ++i) {
        // Since 5 and 16 share no factor, the 12 pixels use 12 different indices: 0, 5, 10, 15, 4
        // and so on.
        idx[i] = uint8_t((i * 5) % 16);
    }
    auto expected = [&](int bits) {
        Bytes rgb(w * h * 3);
        for (int i = 0; i < w * h; ++i) {
            // The one-bit picture keeps the lowest bit of each index, so its colours come from the
            // first two entries.
            uint32_t c = palette[bits == 1 ? (idx[i] & 1) : idx[i]];
            rgb[3 * i] = uint8_t(c >> 16);
            rgb[3 * i + 1] = uint8_t(c >> 8);
            rgb[3 * i + 2] = uint8_t(c);
        }
        return rgb;
    };
    struct Case {
        std::string name;
        Bytes file;
        Bytes rgb;
    };
    std::vector<uint8_t> idx1(idx);
    for (auto& v : idx1) {
        v &= 1;
    }
    Bytes grad = MakeGradient(w, h);
    // A width of 3 leaves every depth with rows that need padding, and at 4 and 1 bits the last
    // byte of a row is partly filled. The 4-bit case passes 0 as its last argument where the
    // others pass the size of their palette.
    std::vector<Case> cases = {
        {"i8.bmp", MakeBmpIndexed(idx, w, h, 8, palette, 16), expected(8)},
        {"i4.bmp", MakeBmpIndexed(idx, w, h, 4, palette, 0), expected(4)},
        {"i1.bmp", MakeBmpIndexed(idx1, w, h, 1, {palette[0], palette[1]}, 2), expected(1)},
        {"rgb.bmp", MakeBmp24(grad, w, h), grad},
        {"rgb1078.bmp", MakeBmp24(grad, w, h, 1078), grad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp.Path(c.name);
        WriteBytes(path, c.file);
        UtilImageFileBmp file(path.c_str(), IMAGE_MODE_READ);
        ImageInfo info;
        ASSERT_EQ(file.GetInfo(&info), 0);
        EXPECT_EQ(info.type, IMAGE_TYPE_BMP);
        EXPECT_EQ(info.width, w);
        EXPECT_EQ(info.height, h);
        Bytes mask;
        EXPECT_EQ(ReadAllLines(file, w, h, &mask), c.rgb);
        // These files carry no mask, so the reader must report each pixel as fully covered.
        EXPECT_EQ(mask, Bytes(w * h, 255));
        EXPECT_EQ(ReadByBand(path, 3), c.rgb);
        DibImage dib{};
        ASSERT_EQ(LoadBmpFile(path.c_str(), &dib), 0);
        EXPECT_EQ(DibToRgb(dib), c.rgb);
        // Each loader is paired with its own release function, FreeBmpFile here and FreeDibImage
        // after LoadImageDib, before the structure is used again.
        FreeBmpFile(&dib);
        ASSERT_EQ(LoadImageDib(path.c_str(), &dib, nullptr), 0);
        EXPECT_EQ(DibToRgb(dib), c.rgb);
        FreeDibImage(&dib);
    }
}

TEST(Bmp, RefusedHeaders)
{
    TempFolder tmp;
    const Bytes good = MakeBmp24(MakeGradient(4, 4), 4, 4);
    // Writes a little-endian value over a copy of the valid file, so each case differs from it in
    // one header field. The value 300 in four bytes at 46 becomes 2C 01 00 00.
    auto with = [&](size_t at, uint32_t value, int bytes) {
        Bytes b = good;
        for (int i = 0; i < bytes; ++i) {
            b[at + i] = uint8_t(value >> (8 * i));
        }
        return b;
    };
    // Sixty bytes keep the 54 bytes of headers and 6 bytes of pixels, where four rows of 12 bytes
    // need 48.
    Bytes truncated(good.begin(), good.begin() + 60);
    struct Case {
        const char* name;
        Bytes file;
        // The expected codes differ by cause: ERR_READ stands for compression or depths that are
        // not supported and for headers that end early, ERR_BADFILE for fields that contradict the
        // format or the file's length.
        int getInfo;
    } cases[] = {
        {"v5 header", with(14, 124, 4), ERR_BADFILE},
        {"rle8", with(30, 1, 4), ERR_READ},
        {"16 bit", with(28, 16, 2), ERR_READ},
        {"32 bit", with(28, 32, 2), ERR_READ},
        {"planes", with(26, 2, 2), ERR_BADFILE},
        {"zero width", with(18, 0, 4), ERR_BADFILE},
        {"top-down", with(22, uint32_t(-4), 4), ERR_BADFILE},
        {"300 colours", with(46, 300, 4), ERR_BADFILE},
        {"offset past end", with(10, 100000, 4), ERR_BADFILE},
        {"more rows than the file holds", with(22, 65535, 4), ERR_BADFILE},
        {"headers cut", Bytes(good.begin(), good.begin() + 40), ERR_READ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(tmp.Path("x.bmp"), c.file);
        UtilImageFileBmp file(tmp.Path("x.bmp").c_str(), IMAGE_MODE_READ);
        ImageInfo info;
        EXPECT_EQ(file.GetInfo(&info), c.getInfo);
        DibImage dib{};
        EXPECT_NE(LoadBmpFile(tmp.Path("x.bmp").c_str(), &dib), 0);
        // A refused load must leave the pixel pointer null, since the test, like any caller, then
        // has nothing to release.
        EXPECT_EQ(dib.pixels, nullptr);
    }
    // A truncated 24-bit file is refused at its header, before any caller sizes a buffer after
    // the rows it claims; rows are never read past the file.
    WriteBytes(tmp.Path("t.bmp"), truncated);
    UtilImageFileBmp file(tmp.Path("t.bmp").c_str(), IMAGE_MODE_READ);
    ImageInfo info;
    ASSERT_EQ(file.GetInfo(&info), ERR_BADFILE);
    Bytes rgb(4 * 4 * 3);
    // After a failed GetInfo, BeginRead must fail too, and ReadLines must still check its range:
    // rows 3 and 4 are asked for, but the last row is 3.
    EXPECT_NE(file.BeginRead(), 0);
    EXPECT_EQ(file.ReadLines(rgb.data(), nullptr, 3, 2), ERR_READ); // past the last row
    file.EndRead();
    DibImage dib{};
    EXPECT_NE(LoadBmpFile(tmp.Path("t.bmp").c_str(), &dib), 0);
    EXPECT_EQ(dib.pixels, nullptr);
    // An indexed file shorter than its rows is refused before any row is expanded.
    Bytes idx = MakeBmpIndexed(std::vector<uint8_t>(64, 1), 8, 8, 8, {0, 0xFFFFFF}, 2);
    // The picture needs 64 bytes of indices and keeps 54. The indexed case answers ERR_READ, while
    // the shortened 24-bit file above answers ERR_BADFILE.
    idx.resize(idx.size() - 10);
    WriteBytes(tmp.Path("i.bmp"), idx);
    UtilImageFileBmp indexed(tmp.Path("i.bmp").c_str(), IMAGE_MODE_READ);
    EXPECT_EQ(indexed.GetInfo(&info), ERR_READ);
}

TEST(Bmp, RowsWrittenOutOfOrderGiveTheSameFile)
{
    TempFolder tmp;
    // A width of 5 gives 15 bytes of colour and one of padding per row, so the padding has to come
    // out the same in both orders as well.
    const int w = 5, h = 110;
    const Bytes rgb = MakeGradient(w, h, 3);
    auto write = [&](const std::string& name, bool reversed) {
        UtilImageFileBmp file(tmp.Path(name).c_str(), IMAGE_MODE_WRITE);
        ImageInfo info{IMAGE_TYPE_BMP, w, h, 0, 0, 0};
        EXPECT_EQ(file.BeginWrite(&info), 0);
        if (reversed) {
            // Rows 100 to 109 are written before rows 0 to 99. The files match only if each row's
            // place follows from its index and not from what was written before.
            EXPECT_EQ(file.WriteLines(&rgb[100 * w * 3], nullptr, 100, 10), 0);
            EXPECT_EQ(file.WriteLines(rgb.data(), nullptr, 0, 100), 0);
        } else {
            EXPECT_EQ(file.WriteLines(rgb.data(), nullptr, 0, h), 0);
        }
        EXPECT_EQ(file.EndWrite(), 0);
    };
    write("a.bmp", false);
    write("b.bmp", true);
    EXPECT_EQ(ReadBytes(tmp.Path("a.bmp")), ReadBytes(tmp.Path("b.bmp")));
    UtilImageFileBmp back(tmp.Path("a.bmp").c_str(), IMAGE_MODE_READ);
    ImageInfo info;
    ASSERT_EQ(back.GetInfo(&info), 0);
    EXPECT_EQ(ReadAllLines(back, w, h), rgb);
}

TEST(Targa, RoundTripWithMaskAndFooter)
{
    TempFolder tmp;
    const int w = 7, h = 5;
    const Bytes rgb = MakeGradient(w, h, 1);
    Bytes mask(w * h);
    for (int i = 0; i < w * h; ++i) {
        // The product wraps at 256, so pixel 7 gets 259 - 256 = 3. The factor is odd, so all 35
        // values differ and a misplaced mask row is noticed.
        mask[i] = uint8_t(i * 37);
    }
    const std::string path = tmp.Path("m.tga");
    {
        // The writer lives in its own block so that it is gone before the file is read back.
        UtilImageFileTarga file(path.c_str(), IMAGE_MODE_WRITE);
        ImageInfo info{IMAGE_TYPE_TARGA, w, h, 0, 1, 0};
        ASSERT_EQ(file.BeginWrite(&info), 0);
        // The header promised a mask, so rows without one are refused. The refused call must leave
        // no trace, because the file is compared byte for byte below.
        EXPECT_EQ(file.WriteLines(rgb.data(), nullptr, 0, h), ERR_WRITE); // a mask is needed
        ASSERT_EQ(file.WriteLines(rgb.data(), mask.data(), 0, h), 0);
        ASSERT_EQ(file.EndWrite(), 0);
    }
    Bytes bytes = ReadBytes(path);
    // An 18 byte header, 35 pixels of 4 bytes and a 26 byte footer make 184 bytes. The footer has
    // 8 zero bytes, the 16 characters of the signature and 2 more zero bytes.
    ASSERT_EQ(bytes.size(), 18 + 4u * w * h + 26);
    EXPECT_EQ(std::string(bytes.end() - 18, bytes.end() - 2), "TRUEVISION-TARGA");
    EXPECT_EQ(bytes, [&] {
        Bytes expected = MakeTga(rgb, mask, w, h);
        Bytes footer(26, 0);
        std::memcpy(&footer[8], "TRUEVISION-TARGA", 16);
        expected.insert(expected.end(), footer.begin(), footer.end());
        return expected;
    }());
    UtilImageFileTarga file(path.c_str(), IMAGE_MODE_READ);
    ImageInfo info;
    ASSERT_EQ(file.GetInfo(&info), 0);
    EXPECT_EQ(info.hasMask, 1);
    Bytes backMask;
    EXPECT_EQ(ReadAllLines(file, w, h, &backMask), rgb);
    EXPECT_EQ(backMask, mask);
    DibImage dib{};
    ASSERT_EQ(LoadTgaFile(path.c_str(), &dib), 0);
    EXPECT_EQ(DibToRgb(dib), rgb);
    // The loader keeps the file's bottom-up row order for the mask too.
    for (int y = 0; y < h; ++y) {
        // The expected mask is top-down, hence the reversed row index. Mask rows have no padding,
        // so their stride is w, unlike the colour rows.
        EXPECT_EQ(std::memcmp(dib.mask + size_t(h - 1 - y) * w, &mask[size_t(y) * w], w), 0);
    }
    FreeTgaFile(&dib);
}

TEST(Targa, RefusedKinds)
{
    TempFolder tmp;
    const Bytes good = MakeTga(MakeGradient(2, 2), Bytes(4, 255), 2, 2);
    // Byte 0 is the length of the id field, 2 the image type, 12 to 15 the width and height, 16
    // the depth and 17 the descriptor, whose bit 0x20 marks a top-down picture.
    auto with = [&](size_t at, uint8_t v) {
        Bytes b = good;
        b[at] = v;
        return b;
    };
    Bytes huge = good;
    huge[12] = 0xFF, huge[13] = 0x7F, huge[14] = 0xFF, huge[15] = 0x7F; // 32767 x 32767
    Bytes wide = good;
    // The low byte stays 2, so the width is 0x8002, or -32766 as a signed 16-bit number.
    wide[13] = 0x80; // width reads as negative
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {{"top-down", with(17, 0x20)},
                 {"24 bit", with(16, 24)},
                 {"run-length", with(2, 10)},
                 {"id field", with(0, 4)},
                 {"huge on a small file", huge},
                 {"negative width", wide},
                 {"short header", Bytes(good.begin(), good.begin() + 10)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(tmp.Path("x.tga"), c.file);
        DibImage dib{};
        EXPECT_NE(LoadTgaFile(tmp.Path("x.tga").c_str(), &dib), 0);
        EXPECT_EQ(dib.pixels, nullptr);
        UtilImageFileTarga file(tmp.Path("x.tga").c_str(), IMAGE_MODE_READ);
        ImageInfo info;
        int r = file.GetInfo(&info);
        if (r == 0) {
            // Only the huge header passes the header check; its rows are not in the file.
            Bytes row(size_t(info.width) * 3);
            ASSERT_EQ(file.BeginRead(), 0);
            // One row of 32767 pixels needs 131068 bytes, while the file has 18 + 16 = 34. The row
            // buffer is sized for three bytes per pixel of this claimed width.
            EXPECT_EQ(file.ReadLines(row.data(), nullptr, 0, 1), ERR_READ);
        }
    }
}

TEST(ScaledRead, FitsTheBoxAndReadsEachRowOnce)
{
    // A reader of a synthetic picture that counts its row reads.
    class Synthetic : public UtilImageFile
    {
      public:
        Synthetic(int w, int h, bool mask) : UtilImageFile("", 0), w_(w), h_(h), mask_(mask) {}
        int GetInfo(ImageInfo* info) override
        {
            *info = ImageInfo{IMAGE_TYPE_BMP, w_, h_, 0, mask_ ? 1 : 0, 0};
            // In thumbnail mode the main size set by SetThumbnail is kept, so a later GetInfo
            // cannot overwrite it with the thumbnail's own size.
            if (!thumbnailMode_) {
                mainWidth_ = w_;
                mainHeight_ = h_;
            }
            return 0;
        }
        int BeginRead() override { return 0; }
        int ReadLines(uint8_t* rgb, uint8_t* mask, int32_t first, int32_t count) override
        {
            for (int32_t j = 0; j < count; ++j) {
                ++reads[first + j];
                for (int x = 0; x < w_; ++x) {
                    uint8_t* p = rgb + (size_t(j) * w_ + x) * 3;
                    // Red carries the column and green the row, both modulo 256, and the mask
                    // carries their sum, so a scaled pixel tells which source pixel it came from.
                    p[0] = uint8_t(x), p[1] = uint8_t(first + j), p[2] = 9;
                    if (mask) {
                        mask[size_t(j) * w_ + x] = uint8_t(x + first + j);
                    }
                }
            }
            return 0;
        }
        int EndRead() override { return 0; }
        void SetThumbnail(int mainW, int mainH)
        {
            thumbnailMode_ = 1;
            mainWidth_ = mainW;
            mainHeight_ = mainH;
        }
        // Rows that were not read have no entry, so the check below shows that no row was read
        // twice, not that all were read.
        std::map<int, int> reads;

      private:
        int w_, h_;
        bool mask_;
    };
    struct Case {
        // The picture is fitted with its shape kept: 4000 x 3000 shrinks by 25 to 160 x 120, and
        // 100 x 50 grows to 400 x 200. For 1 x 1000 the width would come to 0.01 and is held at 1.
        int w, h, boxW, boxH, outW, outH;
    } cases[] = {{4000, 3000, 160, 160, 160, 120},
                 {100, 50, 400, 400, 400, 200},
                 {1, 1000, 10, 10, 1, 10},
                 {10, 3, 10, 9, 10, 3}};
    for (const Case& c : cases) {
        Synthetic file(c.w, c.h, true);
        DibImage dib{};
        int32_t bw = c.boxW, bh = c.boxH;
        // The box size goes in and the fitted size comes back through the same two variables, so
        // they are set again before each call.
        ASSERT_EQ(file.ReadScaled(&dib, &bw, &bh), 0);
        EXPECT_EQ(bw, c.outW);
        EXPECT_EQ(bh, c.outH);
        EXPECT_EQ(dib.header.biWidth, c.outW);
        EXPECT_EQ(dib.header.biHeight, c.outH);
        ASSERT_NE(dib.mask, nullptr);
        for (const auto& [row, n] : file.reads) {
            EXPECT_EQ(n, 1) << row;
        }
        // Top output row comes from source row 0, bottom-up in memory.
        const size_t stride = GetDibStride(size_t(bw) * 24);
        // The offset of 1 selects green, which holds the source row.
        EXPECT_EQ(dib.pixels[size_t(bh - 1) * stride + 1], 0);
        EXPECT_EQ(dib.mask[size_t(bh - 1) * bw], 0);
        file.FreeDib(&dib);
    }
    // A thumbnail must have the main picture's shape within 1.3.
    Synthetic landscape(160, 120, false);
    // Both shapes are 4:3, so their ratio is 1. The square one below differs from the main picture
    // by 1.333, just over the limit.
    landscape.SetThumbnail(2048, 1536);
    DibImage dib{};
    int32_t bw = 160, bh = 160;
    EXPECT_EQ(landscape.ReadScaled(&dib, &bw, &bh), 0);
    FreeDibImage(&dib);
    Synthetic square(160, 160, false);
    square.SetThumbnail(2048, 1536);
    bw = 160, bh = 160;
    EXPECT_EQ(square.ReadScaled(&dib, &bw, &bh), ERR_READ);
}

TEST(ScaledRead, RegionIsClippedToThePicture)
{
    TempFolder tmp;
    const int w = 8, h = 6;
    const Bytes rgb = MakeGradient(w, h);
    WriteBytes(tmp.Path("r.bmp"), MakeBmp24(rgb, w, h));
    DibImage dib{};
    // The right and bottom edges are exclusive: columns 2 to 5 and rows 1 to 3 give a region of 4
    // x 3.
    RECT rc{2, 1, 6, 4};
    ASSERT_EQ(LoadImageRegion(tmp.Path("r.bmp").c_str(), &dib, &rc, w, h), 0);
    Bytes got = DibToRgb(dib);
    ASSERT_EQ(dib.header.biWidth, 4);
    ASSERT_EQ(dib.header.biHeight, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(got[(size_t(y) * 4 + x) * 3 + k],
                          rgb[(size_t(y + 1) * w + x + 2) * 3 + k]);
            }
        }
    }
    FreeDibImage(&dib);
    RECT outside{-50, -50, 5000, 5000};
    // The last two arguments give the size in which the rectangle is measured. At 16 x 12, twice
    // the picture, the oversized rectangle is cut to that frame and the picture is scaled to fill
    // it.
    ASSERT_EQ(LoadImageRegion(tmp.Path("r.bmp").c_str(), &dib, &outside, 16, 12), 0);
    EXPECT_EQ(dib.header.biWidth, 16);
    EXPECT_EQ(dib.header.biHeight, 12);
    FreeDibImage(&dib);
    EXPECT_EQ(LoadImageRegion(tmp.Path("none").c_str(), &dib, &rc, w, h), ERR_BADFILE);
}

TEST(ScaledRead, RgbToDibReversesRowsAndSwapsBytes)
{
    const Bytes rgb = {1, 2, 3, 4, 5, 6};
    const Bytes mask = {10, 20};
    DibImage dib{};
    int made = 0;
    ASSERT_EQ(RgbToDib(&dib, &made, rgb.data(), mask.data(), 1, 2), 0);
    // The structure came in empty, so the function reports that it allocated the image.
    EXPECT_EQ(made, 1);
    EXPECT_EQ(dib.pixels[0], 6); // bottom row first, B G R
    // One pixel takes 3 bytes and is padded to 4, so the top row starts at offset 4 with its blue
    // value, 3.
    EXPECT_EQ(dib.pixels[4], 3);
    EXPECT_EQ(dib.mask[0], 20);
    int32_t w, h;
    GetDibSize(&w, &h, &dib);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 2);
    FreeDibImage(&dib);
    EXPECT_EQ(dib.pixels, nullptr);
}

TEST(ColorCorrection, FirstSetupStaysUntilDisabled)
{
    TempFolder tmp;
    WriteBytes(tmp.Path("c.bmp"), MakeBmp24(Bytes{200, 100, 50}, 1, 1));
    UtilImageFileBmp file(tmp.Path("c.bmp").c_str(), IMAGE_MODE_READ);
    ImageInfo info;
    ASSERT_EQ(file.GetInfo(&info), 0);
    ColorMatchSetup none;
    none.mode = COLOR_MODE_NONE;
    none.layout = COLOR_LAYOUT_BGR;
    file.SetColorCorrection(&none, 1);
    ColorMatchSetup srgb;
    file.SetColorCorrection(&srgb, 1); // ignored: already enabled
    // The reversed bytes show that the first setup is still in force: its mode leaves the values
    // alone and its layout swaps them.
    EXPECT_EQ(ReadAllLines(file, 1, 1), (Bytes{50, 100, 200}));
    file.SetColorCorrection(nullptr, 0);
    EXPECT_EQ(ReadAllLines(file, 1, 1), (Bytes{200, 100, 50}));
    // With no setup given, the reader falls back to a conversion of its own, which must change the
    // values.
    file.SetColorCorrection(nullptr, 1);
    EXPECT_NE(ReadAllLines(file, 1, 1), (Bytes{200, 100, 50}));
    // A four-byte layout cannot be delivered in three-byte rows: rows stay R, G, B.
    file.SetColorCorrection(nullptr, 0);
    ColorMatchSetup wide;
    wide.mode = COLOR_MODE_NONE;
    wide.layout = COLOR_LAYOUT_0RGB;
    file.SetColorCorrection(&wide, 1);
    EXPECT_EQ(ReadAllLines(file, 1, 1), (Bytes{200, 100, 50}));
}
