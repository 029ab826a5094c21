// The scaled read of one rectangle of a JPEG gives the pixels of the whole scaled read's
// rectangle, for gray and colour, every reduced scale, and parts at edges and corners.
#include "ImagingTestSupport.h"

#include "common/Result.h"
#include "imaging/ScaledRegionRead.h"
#include "imaging/UtilImageFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace
{

// Largest difference of any byte between `part` of `whole` and `region`.
int MaxDifference(const DibImage& whole, const DibImage& region, const RECT& part)
{
    const int32_t wh = whole.header.biHeight, rw = region.header.biWidth,
                  rh = region.header.biHeight;
    const size_t ws = GetDibStride(size_t(whole.header.biWidth) * 24),
                 rs = GetDibStride(size_t(rw) * 24);
    int worst = 0;
    for (int32_t y = 0; y < rh; ++y) {
        const uint8_t* a = whole.pixels + size_t(wh - 1 - (part.top + y)) * ws + size_t(part.left) * 3;
        const uint8_t* b = region.pixels + size_t(rh - 1 - y) * rs;
        for (int32_t x = 0; x < rw * 3; ++x) {
            worst = std::max(worst, std::abs(int(a[x]) - int(b[x])));
        }
    }
    return worst;
}

} // namespace

TEST(ScaledRegion, PartsMatchTheWholeScaledRead)
{
    TempFolder tmp;
    const int w = 640, h = 480;
    const Bytes rgb = MakeGradient(w, h, 3);
    Bytes gray(size_t(w) * h);
    for (size_t i = 0; i < gray.size(); ++i) {
        gray[i] = rgb[3 * i + 1];
    }
    WriteBytes(tmp.Path("c.jpg"), EncodeJpeg(rgb, w, h, 90));
    WriteBytes(tmp.Path("g.jpg"), EncodeGrayJpeg(gray, w, h, 90));
    struct Case {
        int32_t boxW, boxH;
        RECT part;
    } cases[] = {
        {640, 480, {100, 50, 300, 200}},  // full size
        {320, 320, {0, 0, 80, 60}},       // 1/2, top-left corner; box fits to 320 x 240
        {200, 150, {150, 100, 200, 150}}, // 1/2 with nearest-neighbour picks, bottom-right
        {80, 60, {10, 10, 70, 50}},       // 1/8
        {1000, 750, {333, 250, 667, 500}}, // enlarged
        {160, 120, {-20, -20, 500, 500}},  // cut to the picture
    };
    for (const char* file : {"c.jpg", "g.jpg"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << file << " box " << c.boxW << "x" << c.boxH
                                            << " part " << c.part.left << "," << c.part.top);
            const std::string path = tmp.Path(file);
            DibImage whole;
            SIZE box{c.boxW, c.boxH};
            ASSERT_EQ(LoadImageDib(path.c_str(), &whole, &box), 0);
            int32_t bw = c.boxW, bh = c.boxH;
            DibImage region;
            ASSERT_EQ(ReadScaledRegion(path.c_str(), &bw, &bh, c.part, &region), 0);
            EXPECT_EQ(bw, box.cx);
            EXPECT_EQ(bh, box.cy);
            RECT cut{std::max(c.part.left, 0), std::max(c.part.top, 0),
                     std::min(c.part.right, bw), std::min(c.part.bottom, bh)};
            ASSERT_EQ(region.header.biWidth, cut.right - cut.left);
            ASSERT_EQ(region.header.biHeight, cut.bottom - cut.top);
            // The library's cropped and skipped decoding may smooth the part's first block
            // column differently; a few levels at most.
            EXPECT_EQ(MaxDifference(whole, region, cut), 0);
            FreeDibImage(&whole);
            FreeDibImage(&region);
        }
    }
}

TEST(ScaledRegion, OtherFilesAndBadPartsAreRefused)
{
    TempFolder tmp;
    const Bytes rgb = MakeGradient(16, 12);
    WriteBytes(tmp.Path("p.bmp"), MakeBmp24(rgb, 16, 12));
    WriteBytes(tmp.Path("m.jpg"), EncodeMaskedJpeg(rgb, Bytes(16 * 12, 200), 16, 12, 90, 14));
    WriteBytes(tmp.Path("c.jpg"), EncodeJpeg(rgb, 16, 12, 90));
    Bytes cut = EncodeJpeg(MakeGradient(64, 64), 64, 64, 90);
    cut.resize(cut.size() / 2);
    WriteBytes(tmp.Path("cut.jpg"), cut);
    struct Case {
        const char* file;
        int32_t boxW, boxH;
        RECT part;
        int result;
    } cases[] = {
        {"p.bmp", 16, 12, {0, 0, 4, 4}, ERR_UNSUPPORTED},
        {"m.jpg", 16, 12, {0, 0, 4, 4}, ERR_UNSUPPORTED},
        {"none.jpg", 16, 12, {0, 0, 4, 4}, ERR_BADFILE},
        {"c.jpg", 16, 12, {20, 20, 30, 30}, ERR_NOMEMORY}, // nothing of the picture in it
        {"c.jpg", 0, 12, {0, 0, 4, 4}, ERR_NOMEMORY},
        {"cut.jpg", 64, 64, {0, 0, 64, 64}, 0},             // a short file reads as far as it goes
    };
    for (const Case& c : cases) {
        int32_t bw = c.boxW, bh = c.boxH;
        DibImage region;
        const int r = ReadScaledRegion(tmp.Path(c.file).c_str(), &bw, &bh, c.part, &region);
        EXPECT_EQ(r, c.result) << c.file;
        if (r == 0) {
            EXPECT_NE(region.pixels, nullptr);
        } else {
            EXPECT_EQ(region.pixels, nullptr) << c.file;
        }
        FreeDibImage(&region);
    }
}
