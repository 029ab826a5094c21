// The TIFF directory walker: entries and their value positions in both byte orders, blocks cut
// at every length, values outside the block, chains that loop, and the readers that walk
// through it refusing a directory that leads back.
#include "ImagingTestSupport.h"

#include "imaging/PhotoMetadata.h"
#include "imaging/TiffDirectoryWalker.h"
#include "imaging/UtilTiffTagReader.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

TiffBlock MemoryBlock(const Bytes& b)
{
    return TiffBlock(std::span<const uint8_t>(b.data(), b.size()));
}

ByteOrder OrderOf(bool little)
{
    return little ? ByteOrder::Little : ByteOrder::Big;
}

} // namespace

TEST(TiffDirectoryWalker, TypeSizesOfTheTwelveTypes)
{
    const size_t sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 0};
    for (uint16_t type = 0; type < 14; ++type) {
        EXPECT_EQ(TiffTypeSize(type), sizes[type]) << type;
    }
    EXPECT_EQ(TiffTypeSize(0xFFFF), 0u);
}

TEST(TiffDirectoryWalker, EntriesAndValuePositionsInBothOrders)
{
    TiffDirectory ifd0{{{272, 2, 4, {}, "Cam", -1},
                        {306, 2, 20, {}, "2020:02:02 02:02:02", -1},
                        {282, 5, 1, {72, 1}, "", -1},
                        {40000, 99, 3, {}, "abc", -1}}};
    TiffDirectory ifd1{{{513, 4, 1, {1234}, "", -1}}};
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "II" : "MM");
        const Bytes tiff = BuildTiff(little, {ifd0, ifd1}, {0, 1});
        const TiffBlock block = MemoryBlock(tiff);
        ByteOrder order;
        uint32_t first = 0;
        ASSERT_TRUE(ReadTiffHeader(block, &order, &first));
        EXPECT_EQ(order, OrderOf(little));
        EXPECT_EQ(first, 8u);
        const TiffDirectoryWalker walker(block, order);
        TiffIfd dir;
        ASSERT_EQ(walker.Read(first, &dir), TiffIfdRead::Ok);
        EXPECT_TRUE(dir.complete);
        ASSERT_EQ(dir.entries.size(), 4u);
        const TiffIfdEntry& model = dir.entries[0];
        EXPECT_EQ(model.tag, 272);
        EXPECT_EQ(model.valuePosition, model.position + 8); // four bytes stay in the entry
        EXPECT_EQ(std::memcmp(model.valueField, "Cam", 4), 0);
        const TiffIfdEntry& date = dir.entries[1];
        EXPECT_EQ(date.valueBytes, 20u);
        ASSERT_TRUE(date.valueInBlock);
        EXPECT_EQ(std::memcmp(&tiff[date.valuePosition], "2020:02:02 02:02:02", 20), 0);
        const TiffIfdEntry& rational = dir.entries[2];
        EXPECT_EQ(rational.valueBytes, 8u);
        EXPECT_NE(rational.valuePosition, rational.position + 8);
        EXPECT_TRUE(rational.valueInBlock);
        const TiffIfdEntry& unknown = dir.entries[3];
        EXPECT_FALSE(unknown.KnownType());
        EXPECT_EQ(unknown.valueBytes, 3u); // measured in bytes: still placed and bounded
        EXPECT_TRUE(unknown.valueInBlock);
        ASSERT_TRUE(dir.hasNext);
        TiffIfd second;
        ASSERT_EQ(walker.Read(dir.next, &second), TiffIfdRead::Ok);
        ASSERT_EQ(second.entries.size(), 1u);
        EXPECT_EQ(ByteReader(second.entries[0].valueField, 4, order).U32(0), 1234u);
        EXPECT_EQ(second.next, 0u);
        EXPECT_EQ(walker.ChainOffset(first, 1), dir.next);
        EXPECT_EQ(walker.ChainOffset(first, 2), 0u);
    }
}

TEST(TiffDirectoryWalker, CutBlocksGiveOnlyWholeEntries)
{
    TiffDirectory ifd0{{{272, 2, 4, {}, "Cam", -1}, {306, 2, 20, {}, "2020:02:02 02:02:02", -1}}};
    const Bytes tiff = BuildTiff(true, {ifd0}, {0});
    // IFD0 at 8: count, two entries at 10 and 22, the next offset at 34, the date at 38.
    for (size_t n = 0; n <= tiff.size(); ++n) {
        SCOPED_TRACE(n);
        const Bytes cut(tiff.begin(), tiff.begin() + ptrdiff_t(n));
        const TiffBlock block = MemoryBlock(cut);
        const TiffDirectoryWalker walker(block, ByteOrder::Little);
        TiffIfd dir;
        const TiffIfdRead r = walker.Read(8, &dir);
        if (n < 10) {
            EXPECT_EQ(r, TiffIfdRead::Outside);
            continue;
        }
        ASSERT_EQ(r, TiffIfdRead::Ok);
        EXPECT_EQ(dir.statedCount, 2);
        EXPECT_EQ(dir.entries.size(), n < 22 ? 0u : n < 34 ? 1u : 2u);
        EXPECT_EQ(dir.complete, n >= 34);
        EXPECT_EQ(dir.hasNext, n >= 38);
        if (dir.entries.size() == 2) {
            EXPECT_EQ(dir.entries[1].valueInBlock, n == tiff.size());
        }
    }
    // Offset 0 is the header, never a directory; one past the end is outside.
    const TiffBlock block = MemoryBlock(tiff);
    const TiffDirectoryWalker walker(block, ByteOrder::Little);
    TiffIfd dir;
    EXPECT_EQ(walker.Read(0, &dir), TiffIfdRead::Outside);
    EXPECT_EQ(walker.Read(tiff.size() - 1, &dir), TiffIfdRead::Outside);
    EXPECT_EQ(walker.Read(0xFFFFFFFF, &dir), TiffIfdRead::Outside);
}

TEST(TiffDirectoryWalker, ValuesBeyondTheBlockAreMarked)
{
    struct Case {
        uint16_t type;
        uint32_t count;
        uint32_t offset;
    } cases[] = {
        {2, 0xFFFFFFFF, 8},  // more bytes than the block has
        {12, 0x40000000, 8}, // count times eight passes 2^32
        {5, 1, 0xFFFFFFF8},  // an offset near the top of the offsets
        {7, 5, 0},           // five bytes at the header: inside, the walker leaves that to readers
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        TiffDirectory ifd0{{{1, c.type, c.count, {c.offset}, "", -1}}};
        Bytes tiff = BuildTiff(true, {ifd0}, {0});
        ByteWriter(tiff.data(), tiff.size(), ByteOrder::Little).U32(18, c.offset);
        const TiffBlock block = MemoryBlock(tiff);
        TiffIfd dir;
        ASSERT_EQ(TiffDirectoryWalker(block, ByteOrder::Little).Read(8, &dir), TiffIfdRead::Ok);
        ASSERT_EQ(dir.entries.size(), 1u);
        EXPECT_EQ(dir.entries[0].valuePosition, c.offset);
        EXPECT_EQ(dir.entries[0].valueInBlock, c.offset == 0);
    }
}

TEST(TiffDirectoryWalker, ChainsThatComeBackAreRefused)
{
    TiffDirectory a{{{1, 3, 1, {1}, "", -1}}};
    TiffDirectory b{{{2, 3, 1, {2}, "", -1}}};
    struct Case {
        std::vector<int> chain;
        uint64_t expect[4]; // offsets of directories 0..3 of the chain, 0 none
    } cases[] = {
        {{0, 1}, {8, 26, 0, 0}},
        {{0, 0}, {8, 0, 0, 0}},     // IFD0 names itself
        {{0, 1, 0}, {8, 26, 0, 0}}, // IFD1 leads back to IFD0
        {{0, 1, 1}, {8, 26, 0, 0}}, // IFD1 names itself
    };
    for (const Case& c : cases) {
        const Bytes tiff = BuildTiff(true, {a, b}, c.chain);
        const TiffBlock block = MemoryBlock(tiff);
        const TiffDirectoryWalker walker(block, ByteOrder::Little);
        for (int n = 0; n < 4; ++n) {
            EXPECT_EQ(walker.ChainOffset(8, n), c.expect[n]) << c.chain.size() << " " << n;
        }
        UtilTiffTagReader reader;
        reader.Init(tiff.data(), 0, tiff.size());
        EXPECT_EQ(reader.HasDirectory(1), c.expect[1] != 0 ? 1 : 0);
        EXPECT_EQ(reader.HasDirectory(2), 0);
    }
    const TiffBlock none = MemoryBlock({});
    TiffDirectoryWalker walker(none, ByteOrder::Big);
    EXPECT_TRUE(walker.Enter(8));
    EXPECT_TRUE(walker.Enter(26));
    EXPECT_FALSE(walker.Enter(8));
}

TEST(TiffDirectoryWalker, ReadBlocksMatchMemoryAndReportErrors)
{
    TiffDirectory ifd0{{{272, 2, 4, {}, "Cam", -1}, {306, 2, 20, {}, "2020:02:02 02:02:02", -1}}};
    for (bool little : {true, false}) {
        const Bytes tiff = BuildTiff(little, {ifd0}, {0});
        const TiffBlock memory = MemoryBlock(tiff);
        size_t calls = 0;
        size_t failAt = SIZE_MAX;
        const TiffBlock reads(
            [&](uint64_t pos, void* out, size_t n, size_t* got) {
                EXPECT_LE(pos + n, tiff.size()); // never asked for bytes outside
                if (calls++ == failAt) {
                    return false;
                }
                std::memcpy(out, tiff.data() + pos, n);
                *got = n;
                return true;
            },
            tiff.size());
        TiffIfd a, b;
        ASSERT_EQ(TiffDirectoryWalker(memory, OrderOf(little)).Read(8, &a), TiffIfdRead::Ok);
        ASSERT_EQ(TiffDirectoryWalker(reads, OrderOf(little)).Read(8, &b), TiffIfdRead::Ok);
        ASSERT_EQ(a.entries.size(), b.entries.size());
        for (size_t i = 0; i < a.entries.size(); ++i) {
            EXPECT_EQ(a.entries[i].tag, b.entries[i].tag);
            EXPECT_EQ(a.entries[i].valuePosition, b.entries[i].valuePosition);
            EXPECT_EQ(a.entries[i].valueInBlock, b.entries[i].valueInBlock);
        }
        EXPECT_EQ(a.next, b.next);
        // The count, the table and the next offset: a failure at any of the three reads.
        for (failAt = 0; failAt < 3; ++failAt) {
            calls = 0;
            EXPECT_EQ(TiffDirectoryWalker(reads, OrderOf(little)).Read(8, &b),
                      TiffIfdRead::ReadError)
                << failAt;
        }
    }
}

TEST(TiffDirectoryWalker, HeadersOfBothOrdersOnly)
{
    const struct {
        Bytes head;
        bool valid;
    } cases[] = {
        {{'I', 'I', 42, 0, 8, 0, 0, 0}, true},
        {{'M', 'M', 0, 42, 0, 0, 0, 8}, true},
        {{'I', 'I', 0, 42, 8, 0, 0, 0}, false}, // the number in the other order
        {{'M', 'I', 42, 0, 8, 0, 0, 0}, false},
        {{'I', 'I', 42, 0, 8, 0, 0}, false}, // one byte short
    };
    for (const auto& c : cases) {
        ByteOrder order;
        uint32_t first = 0;
        EXPECT_EQ(ReadTiffHeader(MemoryBlock(c.head), &order, &first), c.valid);
        if (c.valid) {
            EXPECT_EQ(first, 8u);
        }
    }
}

// A sub-directory pointer that names a directory already walked is not followed: the EXIF
// directory pointing back at IFD0 or IFD1 reads neither twice.
TEST(TiffDirectoryWalker, ExifPointerBackToAWalkedDirectoryIsNotFollowed)
{
    TempFolder tmp;
    for (int target : {0, 1}) {
        SCOPED_TRACE(target);
        // IFD0 carries an exposure time, which only counts in the EXIF directory.
        TiffDirectory ifd0{{{272, 2, 4, {}, "Cam", -1},
                            {33434, 5, 1, {1, 125}, "", -1},
                            {34665, 4, 1, {0}, "", target}}};
        TiffDirectory ifd1{{{33434, 5, 1, {1, 250}, "", -1}}};
        const Bytes tiff = BuildTiff(true, {ifd0, ifd1}, {0, 1});
        Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE1};
        const size_t length = 2 + 6 + tiff.size();
        jpeg.push_back(uint8_t(length >> 8));
        jpeg.push_back(uint8_t(length));
        jpeg.insert(jpeg.end(), {'E', 'x', 'i', 'f', 0, 0});
        jpeg.insert(jpeg.end(), tiff.begin(), tiff.end());
        WriteBytes(tmp.Path("loop.jpg"), jpeg);
        ExifFileInfo info;
        int found = 0;
        ColumaxInfo columax;
        EXPECT_EQ(ExifReadFileInfo(tmp.Path("loop.jpg").c_str(), &info, &found, &columax), 0);
        EXPECT_STREQ(info.modelText, "Cam");
        EXPECT_STREQ(info.shutterText, "");
        ExifFileInfo memory;
        ExifReadMemoryInfo(tiff.data(), tiff.size(), &memory, nullptr, nullptr);
        EXPECT_STREQ(memory.modelText, "Cam");
    }
}
