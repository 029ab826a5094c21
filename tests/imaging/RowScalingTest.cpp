// Nearest-neighbour row copies and the strip height rule.
#include "imaging/RowScaling.h"
#include "common/Result.h"

#include <gtest/gtest.h>

#include <vector>

// Entry i of a table is i * source / output rounded down, so shrinking skips columns and enlarging
// repeats them: for 4 to 8, output column 5 takes 5 * 4 / 8 = 2.
TEST(RowScaling, ColumnTablesPickStartingColumns)
{
    struct Case {
        int source, output;
        std::vector<int32_t> expected;
    } cases[] = {{4, 2, {0, 2}}, {4, 8, {0, 0, 1, 1, 2, 2, 3, 3}}, {3, 3, {0, 1, 2}}};
    for (const Case& c : cases) {
        std::vector<int32_t> table(c.output);
        FillColumnTable(table.data(), c.output, c.source);
        EXPECT_EQ(table, c.expected);
    }
    // Indices of very wide sources are computed without 32-bit overflow.
    int32_t t[2];
    FillColumnTable(t, 2, 2000000000);
    EXPECT_EQ(t[1], 1000000000);
}

TEST(RowScaling, CopiesKeepOrSwapBytes)
{
    const uint8_t src[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Table entries count pixels, not bytes: entry 2 starts at byte 6 of a colour row, which holds
    // 7, 8, 9.
    const int32_t table[] = {2, 0};
    uint8_t out[6], swapped[6], mask[2];
    CopyPixelsByIndex(out, src, table, 2);
    CopyPixelsByIndexSwapped(swapped, src, table, 2);
    // A mask has one byte per pixel, so the same table now picks src[2] = 3 and src[0] = 1.
    CopyMaskByIndex(mask, src, table, 2);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{7, 8, 9, 1, 2, 3}));
    EXPECT_EQ(std::vector<uint8_t>(swapped, swapped + 6), (std::vector<uint8_t>{9, 8, 7, 3, 2, 1}));
    EXPECT_EQ(mask[0], 3);
    EXPECT_EQ(mask[1], 1);
}

TEST(RowScaling, ScaleImageNearestLeavesMaskAloneWithoutSourceMask)
{
    std::vector<uint8_t> src(4 * 2 * 3);
    for (size_t i = 0; i < src.size(); ++i) {
        src[i] = uint8_t(i);
    }
    // 0xAB is a filler that a stray write to the mask would change. The picture shrinks from 4 x 2
    // to 2 x 1, which keeps columns 0 and 2 of row 0: bytes 0 to 2 and 6 to 8.
    std::vector<uint8_t> out(2 * 1 * 3), outMask(2, 0xAB);
    PackedImage s{src.data(), nullptr, 4, 2};
    PackedImage o{out.data(), outMask.data(), 2, 1};
    ASSERT_EQ(ScaleImageNearest(&o, &s), 0);
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 1, 2, 6, 7, 8}));
    EXPECT_EQ(outMask, (std::vector<uint8_t>{0xAB, 0xAB}));
}

TEST(RowScaling, LinesPerStrip)
{
    EXPECT_EQ(GetLinesPerStrip(0, 10000), 1747);
    // The result stays at one line however large the second argument, never zero.
    EXPECT_EQ(GetLinesPerStrip(0, 20000000), 1);
    EXPECT_EQ(GetLinesPerStrip(300, 10), 10);
}
