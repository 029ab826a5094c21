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
            EXPECT_EQ(MaxDifference(whole, region, cut), 0);
            FreeDibImage(&whole);
            FreeDibImage(&region);
        }
    }
}

// Restores the skipping setting a test changed.
struct ScopedSkipping {
    explicit ScopedSkipping(bool on) : before(SetRegionReadSkipping(on)) {}
    ~ScopedSkipping() { SetRegionReadSkipping(before); }
    bool before;
};

TEST(ScaledRegion, EdgesAndOddOffsetsMatchAtEveryScaleWithAndWithoutSkipping)
{
    // Sides that are no whole number of blocks, and busy colour, so that a crop or a skip that
    // smoothed the subsampled colour at its edges, or missed the picture's last partial blocks,
    // shows.
    TempFolder tmp;
    const int w = 643, h = 483;
    Bytes rgb(size_t(w) * h * 3), gray(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            p[0] = uint8_t(x * 255 / w);
            p[1] = uint8_t(((x / 3) ^ (y / 2)) * 29);
            p[2] = uint8_t((x * y) & 0xFF);
            gray[size_t(y) * w + x] = p[1];
        }
    }
    WriteBytes(tmp.Path("c.jpg"), EncodeJpeg(rgb, w, h, 85));
    WriteBytes(tmp.Path("g.jpg"), EncodeGrayJpeg(gray, w, h, 85));
    // Boxes that take each reduced scale exactly, and one that picks columns and rows from it.
    const SIZE boxes[] = {{643, 483}, {322, 242}, {161, 121}, {81, 61}, {300, 300}};
    for (const bool skipping : {true, false}) {
        const ScopedSkipping road(skipping);
        for (const char* file : {"c.jpg", "g.jpg"}) {
            for (const SIZE& b : boxes) {
                const std::string path = tmp.Path(file);
                DibImage whole;
                SIZE box = b;
                ASSERT_EQ(LoadImageDib(path.c_str(), &whole, &box), 0);
                const int32_t bw = box.cx, bh = box.cy;
                const RECT parts[] = {
                    {bw / 4 + 1, bh - 7, bw / 2 + 3, bh}, // along the bottom edge
                    {bw - 9, bh / 3 + 1, bw, bh / 2 + 5}, // along the right edge
                    {bw - 1, bh - 1, bw, bh},             // the last pixel
                    {bw / 3 + 1, bh / 3 + 1, 2 * bw / 3 + 1, 2 * bh / 3 + 1}, // odd offsets
                    {0, 5, 3, bh}, // a thin column at the left
                };
                for (const RECT& part : parts) {
                    SCOPED_TRACE(testing::Message()
                                 << file << (skipping ? " skipping" : " decoding all") << " box "
                                 << bw << "x" << bh << " part " << part.left << "," << part.top
                                 << "-" << part.right << "," << part.bottom);
                    int32_t rw = b.cx, rh = b.cy;
                    DibImage region;
                    ASSERT_EQ(ReadScaledRegion(path.c_str(), &rw, &rh, part, &region), 0);
                    EXPECT_EQ(rw, bw);
                    EXPECT_EQ(rh, bh);
                    ASSERT_EQ(region.header.biWidth, part.right - part.left);
                    ASSERT_EQ(region.header.biHeight, part.bottom - part.top);
                    EXPECT_EQ(MaxDifference(whole, region, part), 0);
                    FreeDibImage(&region);
                }
                FreeDibImage(&whole);
            }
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
