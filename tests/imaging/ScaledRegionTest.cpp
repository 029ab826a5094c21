// The scaled read of one rectangle of a JPEG gives the pixels of the whole scaled read's
// rectangle, for gray and colour, every reduced scale, and parts at edges and corners.
#include "ImagingTestSupport.h"

#include "common/Result.h"
#include "imaging/JpegRestartEntry.h"
#include "imaging/ScaledRegionRead.h"
#include "imaging/UtilImageFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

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

// Reads `part` of the picture asked for in the box `asked` and expects the box fitted to
// `fitted` and the pixels of `whole` (the whole scaled read in that box) there.
void ExpectPartOfWhole(const std::string& path, SIZE asked, SIZE fitted, const RECT& part,
                       const DibImage& whole)
{
    int32_t rw = asked.cx, rh = asked.cy;
    DibImage region;
    ASSERT_EQ(ReadScaledRegion(path.c_str(), &rw, &rh, part, &region), 0);
    EXPECT_EQ(rw, fitted.cx);
    EXPECT_EQ(rh, fitted.cy);
    EXPECT_EQ(region.header.biWidth, part.right - part.left);
    EXPECT_EQ(region.header.biHeight, part.bottom - part.top);
    if (region.header.biWidth == part.right - part.left &&
        region.header.biHeight == part.bottom - part.top) {
        EXPECT_EQ(MaxDifference(whole, region, part), 0);
    }
    FreeDibImage(&region);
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
                    ExpectPartOfWhole(path, b, box, part, whole);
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

namespace
{

// Busy colour and gray of a picture whose sides are no whole number of blocks, so that a decode
// entered at the wrong row, or one whose colour smoothing at the entry differed, shows.
void MakeBusy(int w, int h, Bytes* rgb, Bytes* gray)
{
    rgb->assign(size_t(w) * h * 3, 0);
    gray->assign(size_t(w) * h, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &(*rgb)[(size_t(y) * w + x) * 3];
            p[0] = uint8_t(x * 255 / w);
            p[1] = uint8_t(((x / 3) ^ (y / 2)) * 29);
            p[2] = uint8_t((x * y) & 0xFF);
            (*gray)[size_t(y) * w + x] = uint8_t(p[1] ^ (y * 7));
        }
    }
}

// Offsets of the restart markers in the entropy data of a file.
std::vector<size_t> RestartMarkers(const Bytes& jpeg)
{
    JpegRestartHeader header;
    std::vector<size_t> at;
    if (ParseJpegRestartHeader(jpeg.data(), jpeg.size(), &header) != RestartHeaderResult::Usable) {
        return at;
    }
    for (size_t i = header.entropyStart; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xD0 && jpeg[i + 1] <= 0xD7) {
            at.push_back(i);
        }
    }
    return at;
}

} // namespace

TEST(ScaledRegion, FilesWithRestartMarkersMatchTheWholeReadAtEveryScale)
{
    // 611 x 483 in colour is 39 MCUs of 16 x 16 across and 31 rows down; in gray 77 blocks
    // across and 61 rows.
    TempFolder tmp;
    const int w = 611, h = 483;
    Bytes rgb, gray;
    MakeBusy(w, h, &rgb, &gray);
    Bytes damaged = EncodeRestartJpeg(rgb, w, h, 3, 85, 0, 1);
    Bytes missing = damaged;
    const std::vector<size_t> markers = RestartMarkers(damaged);
    ASSERT_EQ(markers.size(), 30u);
    damaged[markers[12] + 1] = uint8_t(0xD0 + (12 + 3) % 8); // out of sequence
    missing.erase(missing.begin() + std::ptrdiff_t(markers[9]),
                  missing.begin() + std::ptrdiff_t(markers[9] + 2));
    Bytes cut = EncodeRestartJpeg(rgb, w, h, 3, 85, 0, 1);
    cut.resize(RestartMarkers(cut)[20] + 1); // ends between a marker's two bytes
    const struct {
        const char* name;
        Bytes jpeg;
    } files[] = {
        {"rows1.jpg", EncodeRestartJpeg(rgb, w, h, 3, 85, 0, 1)},
        {"rows2.jpg", EncodeRestartJpeg(rgb, w, h, 3, 85, 0, 2)},
        {"thirteen.jpg", EncodeRestartJpeg(rgb, w, h, 3, 85, 13, 0)}, // three to a row
        {"ten.jpg", EncodeRestartJpeg(rgb, w, h, 3, 85, 10, 0)}, // a row start every ten rows
        {"gray1.jpg", EncodeRestartJpeg(gray, w, h, 1, 85, 0, 1)},
        {"gray7.jpg", EncodeRestartJpeg(gray, w, h, 1, 85, 7, 0)},
        {"damaged.jpg", damaged},
        {"missing.jpg", missing},
        {"cut.jpg", cut},
    };
    const SIZE boxes[] = {{611, 483}, {306, 242}, {153, 121}, {77, 61}, {400, 400}};
    for (const auto& file : files) {
        const std::string path = tmp.Path(file.name);
        WriteBytes(path, file.jpeg);
        for (const SIZE& b : boxes) {
            DibImage whole;
            SIZE box = b;
            if (LoadImageDib(path.c_str(), &whole, &box) != 0) {
                // The whole read refuses a cut file; the part read decoding from the top reads
                // it as far as it goes, and is the reference.
                const ScopedSkipping fromTheTop(false);
                box = b;
                ASSERT_EQ(ReadScaledRegion(path.c_str(), &box.cx, &box.cy,
                                           RECT{0, 0, b.cx, b.cy}, &whole),
                          0)
                    << file.name;
            }
            const int32_t bw = box.cx, bh = box.cy;
            const RECT parts[] = {
                {bw / 4, 0, bw / 2, bh / 6},                              // the top
                {bw / 3 + 1, bh / 2 - 3, 2 * bw / 3, bh / 2 + 9},         // the middle
                {bw / 5, bh - 11, bw / 2 + 1, bh},                        // the bottom
                {bw - 13, 2 * bh / 3 + 1, bw, 5 * bh / 6},                // the right edge
                {bw / 3 + 1, bh / 3 + 1, 2 * bw / 3 + 1, 2 * bh / 3 + 1}, // odd offsets
                {0, bh * 20 / 31, 7, bh * 20 / 31 + 1},                   // one row at an entry
            };
            for (const RECT& part : parts) {
                SCOPED_TRACE(testing::Message() << file.name << " box " << bw << "x" << bh
                                                << " part " << part.left << "," << part.top
                                                << "-" << part.right << "," << part.bottom);
                ExpectPartOfWhole(path, b, box, part, whole);
            }
            FreeDibImage(&whole);
        }
    }
}

TEST(ScaledRegion, RestartHeaderSaysWhereAFileCanBeEntered)
{
    const int w = 611, h = 483;
    Bytes rgb, gray;
    MakeBusy(w, h, &rgb, &gray);
    const Bytes rows1 = EncodeRestartJpeg(rgb, w, h, 3, 85, 0, 1);
    Bytes progressive = EncodeClaimingProgressiveJpeg(16, 16);
    const struct {
        const char* name;
        Bytes jpeg;
        RestartHeaderResult result;
        uint32_t mcusPerRow, rowHeight, rowsPerEntry;
    } cases[] = {
        {"one row", rows1, RestartHeaderResult::Usable, 39, 16, 1},
        {"13 MCUs", EncodeRestartJpeg(rgb, w, h, 3, 85, 13, 0), RestartHeaderResult::Usable, 39,
         16, 1},
        {"10 MCUs", EncodeRestartJpeg(rgb, w, h, 3, 85, 10, 0), RestartHeaderResult::Usable, 39,
         16, 10},
        {"gray", EncodeRestartJpeg(gray, w, h, 1, 85, 0, 1), RestartHeaderResult::Usable, 77, 8, 1},
        {"interval past the last row", EncodeRestartJpeg(rgb, w, h, 3, 85, 0, 31),
         RestartHeaderResult::NotUsable, 0, 0, 0},
        {"no markers", EncodeJpeg(rgb, w, h, 85), RestartHeaderResult::NotUsable, 0, 0, 0},
        {"progressive", progressive, RestartHeaderResult::NotUsable, 0, 0, 0},
        {"cut in the tables", Bytes(rows1.begin(), rows1.begin() + 100),
         RestartHeaderResult::NeedMore, 0, 0, 0},
        {"not a JPEG", Bytes{'B', 'M', 0, 0}, RestartHeaderResult::NotUsable, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JpegRestartHeader header;
        ASSERT_EQ(ParseJpegRestartHeader(c.jpeg.data(), c.jpeg.size(), &header), c.result);
        if (c.result != RestartHeaderResult::Usable) {
            continue;
        }
        EXPECT_EQ(header.width, uint32_t(w));
        EXPECT_EQ(header.height, uint32_t(h));
        EXPECT_EQ(header.mcusPerRow, c.mcusPerRow);
        EXPECT_EQ(header.rowHeight, c.rowHeight);
        EXPECT_EQ(header.rowsPerEntry, c.rowsPerEntry);
        // The rewritten header gives the rows that remain below the entry.
        const std::vector<uint8_t> entered = JpegHeaderFromRow(header, 3);
        EXPECT_EQ(uint32_t(entered[header.heightAt]) << 8 | entered[header.heightAt + 1],
                  uint32_t(h) - 3 * c.rowHeight);
    }
}

TEST(ScaledRegion, MarkerScannerFindsTheWantedMarkerInPiecesOfAnySize)
{
    // Stuffed bytes, fill bytes before a marker, and markers split across pieces.
    const Bytes data = {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56, 0xFF, 0xFF, 0xD1,
                        0x78, 0xFF, 0x00, 0xFF, 0xD2, 0x9A, 0xFF, 0xD9};
    const struct {
        uint32_t wanted;
        RestartMarkerScanner::State state;
        uint64_t entry;
    } cases[] = {
        {0, RestartMarkerScanner::Found, 0},  {1, RestartMarkerScanner::Found, 6},
        {2, RestartMarkerScanner::Found, 10}, {3, RestartMarkerScanner::Found, 15},
        {4, RestartMarkerScanner::Broken, 0}, // the end of the scan comes first
    };
    for (const auto& c : cases) {
        for (const size_t piece : {size_t(1), size_t(2), size_t(5), data.size()}) {
            SCOPED_TRACE(testing::Message() << "marker " << c.wanted << " pieces of " << piece);
            RestartMarkerScanner scanner(c.wanted);
            for (size_t i = 0; i < data.size(); i += piece) {
                scanner.Feed(data.data() + i, std::min(piece, data.size() - i));
            }
            ASSERT_EQ(scanner.GetState(), c.state);
            if (c.state == RestartMarkerScanner::Found) {
                EXPECT_EQ(scanner.EntryOffset(), c.entry);
            }
        }
    }
    // A marker out of sequence, or cut data, never finds one past it.
    const Bytes skipped = {0xFF, 0xD0, 0x11, 0xFF, 0xD2, 0x22, 0xFF, 0xD3};
    RestartMarkerScanner scanner(3);
    EXPECT_EQ(scanner.Feed(skipped.data(), skipped.size()), RestartMarkerScanner::Broken);
    RestartMarkerScanner cutShort(2);
    EXPECT_EQ(cutShort.Feed(skipped.data(), 4), RestartMarkerScanner::Scanning);
}
