// Tests of the control-picture decoder: BMP depths, Targa with alpha and run lengths, and
// damaged files that must be refused without reading past their end.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "common/ByteOrder.h"
#include "common/Result.h"
#include "ui/UiCharSet.h"
#include "ui/UiPictureFile.h"

namespace
{
std::vector<uint8_t> ReadAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Top-down colour of a decoded picture.
Rgb PixelOf(const UiPicture& p, int x, int y)
{
    const size_t stride = GetDibStride(static_cast<size_t>(p.width) * 24);
    const uint8_t* px = p.pixels.data() + static_cast<size_t>(p.height - 1 - y) * stride + x * 3;
    return {px[2], px[1], px[0]};
}
} // namespace

TEST(UiPictureFile, DecodesBmpAndTargaWithTheirMask)
{
    const auto dir = TestFolder("pictures");
    WriteSolidBmp(dir / "a.bmp", 3, 2, {10, 20, 30});
    WriteFrameTga(dir / "f.tga", 5, 4, {200, 100, 50}, 1);
    UiPicture bmp, tga;
    ASSERT_EQ(UiLoadPicture((dir / "a.bmp").string(), &bmp), 0);
    EXPECT_EQ(bmp.kind, UI_PICTURE_BMP);
    EXPECT_EQ(bmp.width, 3);
    EXPECT_EQ(PixelOf(bmp, 2, 1), (Rgb{10, 20, 30}));
    EXPECT_EQ(bmp.image.mask, nullptr);
    ASSERT_EQ(UiLoadPicture((dir / "f.tga").string(), &tga), 0);
    EXPECT_EQ(tga.kind, UI_PICTURE_TARGA);
    ASSERT_NE(tga.image.mask, nullptr);
    // Mask rows are bottom-up like the pixels: the border is opaque, the inside clear.
    EXPECT_EQ(tga.mask[0], 255);
    EXPECT_EQ(tga.mask[1 * 5 + 2], 0);
    EXPECT_EQ(PixelOf(tga, 0, 0), (Rgb{200, 100, 50}));
    EXPECT_EQ(UiLoadPicture((dir / "none.bmp").string(), &bmp), ERR_OPEN);
}

TEST(UiPictureFile, ShippedPicturesOfEveryKindDecode)
{
    const std::filesystem::path config = std::filesystem::path(KESTROVA_SOURCE_DIR) / "data/Config";
    // An 8-bit palette background, a 24-bit button and a run-length Targa with alpha.
    for (const char* name : {"Image/BG_MAIN.bmp", "button/RAD_C.bmp", "Image/CEK_A_IT.tga"}) {
        UiPicture p;
        EXPECT_EQ(UiLoadPicture((config / name).string(), &p), 0) << name;
        EXPECT_GT(p.width, 0) << name;
    }
    UiPicture bg;
    ASSERT_EQ(UiLoadPicture((config / "Image/BG_MAIN.bmp").string(), &bg), 0);
    EXPECT_EQ(bg.width, 780);
    EXPECT_EQ(bg.height, 550);
}

TEST(UiPictureFile, JpegPicturesComeThroughTheJpegReader)
{
    UiPicture p;
    ASSERT_EQ(UiLoadPicture(std::string(KESTROVA_FIXTURES) + "/ui/solid.jpg", &p), 0);
    EXPECT_EQ(p.kind, UI_PICTURE_JPEG);
    EXPECT_EQ(p.width, 12);
    EXPECT_EQ(p.height, 8);
    const Rgb c = PixelOf(p, 6, 4);
    EXPECT_NEAR(c.r, 200, 6);
    EXPECT_NEAR(c.g, 40, 6);
    EXPECT_NEAR(c.b, 40, 6);
}

TEST(UiPictureFile, DamagedFilesAreRefused)
{
    const auto dir = TestFolder("damaged");
    WriteSolidBmp(dir / "a.bmp", 7, 5, {1, 2, 3});
    WriteFrameTga(dir / "f.tga", 6, 6, {1, 2, 3}, 1);
    for (const char* name : {"a.bmp", "f.tga"}) {
        const auto whole = ReadAll(dir / name);
        // Every truncation fails cleanly (the sanitizers catch any read past the end).
        for (size_t n = 0; n + 1 < whole.size(); n += 7) {
            std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(n));
            UiPicture p;
            EXPECT_NE(UiDecodePicture(cut.data(), cut.size(), &p), 0) << name << " " << n;
            EXPECT_TRUE(p.pixels.empty());
        }
    }
    auto bmp = ReadAll(dir / "a.bmp");
    struct Patch {
        size_t at;
        uint32_t value;
        int result;
    };
    const Patch patches[] = {{18, 100000, ERR_BADFILE},      // width beyond the limit
                             {22, 0, ERR_BADFILE},           // no rows
                             {28, 16, ERR_UNSUPPORTED},      // 16 bits per pixel
                             {30, 1, ERR_UNSUPPORTED},       // run-length compression
                             {10, 0x7FFFFFF0, ERR_BADFILE}}; // pixels past the end
    for (const auto& p : patches) {
        auto bytes = bmp;
        for (int i = 0; i < 4; ++i)
            bytes[p.at + i] = static_cast<uint8_t>(p.value >> (8 * i));
        if (p.at == 28)
            bytes[30] = bytes[31] = 0;
        UiPicture out;
        EXPECT_EQ(UiDecodePicture(bytes.data(), bytes.size(), &out), p.result) << p.at;
    }
    const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0};
    UiPicture out;
    EXPECT_EQ(UiDecodePicture(jpeg, sizeof jpeg, &out), ERR_UNSUPPORTED);
}

TEST(UiPictureFile, PaletteMustEndInsideTheFile)
{
    // A one-pixel 8-bit picture of 58 bytes whose pixel row starts at 54, where the palette
    // starts too: the palette fits only while it ends at or before the file's last byte.
    const struct {
        uint32_t headerSize;
        uint32_t colors;
        int result;
    } cases[] = {{40, 1, 0},            // ends exactly at the end
                 {40, 2, ERR_BADFILE},  // one entry past it
                 {44, 1, ERR_BADFILE}}; // starts at the end
    for (const auto& c : cases) {
        std::vector<uint8_t> bmp(58, 0);
        ByteWriter le(bmp, ByteOrder::Little);
        le.U8(0, 'B');
        le.U8(1, 'M');
        le.U32(2, 58);
        le.U32(10, 54); // the pixels
        le.U32(14, c.headerSize);
        le.U32(18, 1); // width
        le.U32(22, 1); // height
        le.U16(26, 1);
        le.U16(28, 8);
        le.U32(46, c.colors);
        UiPicture out;
        EXPECT_EQ(UiDecodePicture(bmp.data(), bmp.size(), &out), c.result)
            << c.headerSize << " " << c.colors;
    }
}

TEST(UiCharSet, StepsOverWholeCharacters)
{
    const struct {
        UiCodePage page;
        std::string text;
        size_t prefixAt4;
        size_t prevOfEnd;
    } cases[] = {{UiCodePage::Utf8,
                  "a\xE3\x81\x82"
                  "b",
                  4, 4},
                 {UiCodePage::Utf8, "ab\xE3\x81\x82", 2, 2},
                 {UiCodePage::ShiftJis, "a\x82\xA0\x82\xA0", 3, 3},
                 // a trail byte that looks like a lead byte stays with its character
                 {UiCodePage::ShiftJis,
                  "\x82\x82\x82\x82"
                  "c",
                  4, 4}};
    for (const auto& c : cases) {
        UiSetCodePage(c.page);
        EXPECT_EQ(UiWholeCharPrefix(c.text.data(), c.text.size(), 4), c.prefixAt4) << c.text;
        EXPECT_EQ(UiPrevCharStart(c.text.data(), c.text.size(), c.text.size()), c.prevOfEnd)
            << c.text;
    }
    UiSetCodePage(UiCodePage::Utf8);
    // A broken sequence counts as single bytes, so walking always advances.
    const std::string broken = "\xE3\x41";
    EXPECT_EQ(UiCharLength(broken.data(), broken.size(), 0), 1u);
}
