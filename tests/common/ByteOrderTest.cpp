// Bounded byte-order reads and writes: numbers at and past the end of a span, in both orders.
#include "common/ByteOrder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace
{

// Checks bounded reads and writes at the edges of a span, in both byte orders. A table pairs each
// position and width with the number expected in either order, and one row drives the checked
// read, the range question and the plain read, which must agree. The bytes all differ, so a
// shifted or swapped read gives a wrong number.
constexpr uint8_t kBytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};

struct ReadCase {
    size_t pos;
    int width; // 1, 2 or 4 bytes
    // When false, both expected numbers are 0.
    bool inside;
    uint32_t little;
    uint32_t big;
};

uint32_t ReadWidth(const ByteReader& r, size_t pos, int width, bool* ok)
{
    // Any width other than 1 or 2 is read as four bytes.
    if (width == 1) {
        // Starts with a non-zero pattern, so a failed read that left the output alone would show
        // up in the comparison with 0.
        uint8_t v = 0xAA;
        *ok = r.Read8(pos, &v);
        return v;
    }
    if (width == 2) {
        uint16_t v = 0xAAAA;
        *ok = r.Read16(pos, &v);
        return v;
    }
    uint32_t v = 0xAAAAAAAA;
    *ok = r.Read32(pos, &v);
    return v;
}

} // namespace

TEST(ByteOrder, ReadsAtAndPastTheEndInBothOrders)
{
    // The largest position shows sums that overflow: kMax - 3 plus 4 wraps to 0, which a test of
    // pos + width against the size would accept.
    constexpr size_t kMax = std::numeric_limits<size_t>::max();
    const ReadCase cases[] = {
        {0, 1, true, 0x01, 0x01},
        {5, 1, true, 0x06, 0x06},
        {6, 1, false, 0, 0},
        {0, 2, true, 0x0201, 0x0102},
        {4, 2, true, 0x0605, 0x0506}, // the last two bytes
        {5, 2, false, 0, 0},          // one byte short
        {6, 2, false, 0, 0},
        {0, 4, true, 0x04030201, 0x01020304},
        {2, 4, true, 0x06050403, 0x03040506},
        {3, 4, false, 0, 0},
        {kMax, 1, false, 0, 0}, // positions that would wrap around
        {kMax - 1, 2, false, 0, 0},
        {kMax - 3, 4, false, 0, 0},
    };
    for (ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
        const ByteReader r(kBytes, sizeof kBytes, order);
        for (const ReadCase& c : cases) {
            SCOPED_TRACE(testing::Message() << (order == ByteOrder::Little ? "little " : "big ")
                                            << c.pos << " width " << c.width);
            bool ok = false;
            const uint32_t v = ReadWidth(r, c.pos, c.width, &ok);
            EXPECT_EQ(ok, c.inside);
            EXPECT_EQ(r.Has(c.pos, size_t(c.width)), c.inside);
            const uint32_t want = order == ByteOrder::Little ? c.little : c.big;
            EXPECT_EQ(v, want); // a failed read gives 0, not what was there before
            // The plain reads have no success flag, so 0 is their answer outside the span.
            const uint32_t plain = c.width == 1   ? r.U8(c.pos)
                                   : c.width == 2 ? r.U16(c.pos)
                                                  : r.U32(c.pos);
            EXPECT_EQ(plain, want);
        }
    }
}

TEST(ByteOrder, EmptyAndNullSpansReadNothing)
{
    // A null pointer makes the size 0, whatever length is passed with it.
    const ByteReader none(nullptr, 100, ByteOrder::Little);
    EXPECT_EQ(none.Size(), 0u);
    uint8_t b = 1;
    EXPECT_FALSE(none.Read8(0, &b));
    // Zero bytes at position 0 fit even into an empty span.
    EXPECT_TRUE(none.Has(0, 0));
    const ByteReader empty;
    EXPECT_EQ(empty.U32(0), 0u);
    // A reader over part of a buffer never sees the bytes after it.
    const ByteReader part(kBytes, 3, ByteOrder::Big);
    EXPECT_EQ(part.U16(1), 0x0203u);
    // Needs bytes 2 and 3, but the span ends after byte 2, although kBytes goes on.
    EXPECT_EQ(part.U16(2), 0u);
}

TEST(ByteOrder, WritesStayInsideAndReadBack)
{
    for (ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
        SCOPED_TRACE(order == ByteOrder::Little ? "little" : "big");
        std::vector<uint8_t> guarded(8, 0xEE);
        // Bytes 2..5 are the span; 0, 1, 6 and 7 guard it.
        ByteWriter w(guarded.data() + 2, 4, order);
        EXPECT_TRUE(w.U32(0, 0x11223344));
        const ByteReader r(guarded.data() + 2, 4, order);
        EXPECT_EQ(r.U32(0), 0x11223344u);
        EXPECT_EQ(guarded[2], order == ByteOrder::Little ? 0x44 : 0x11);
        EXPECT_TRUE(w.U16(2, 0xABCD));
        EXPECT_EQ(r.U16(2), 0xABCDu);
        EXPECT_TRUE(w.U8(3, 0x7F));
        EXPECT_EQ(r.U8(3), 0x7Fu);
        const std::vector<uint8_t> before = guarded;
        // Each of these starts inside or just at the end and runs one byte over: four bytes from 1
        // need byte 4 of a span that ends at 3.
        EXPECT_FALSE(w.U32(1, 0));
        EXPECT_FALSE(w.U16(3, 0));
        EXPECT_FALSE(w.U8(4, 0));
        // The end of this write wraps around to 2, which looks like a position inside.
        EXPECT_FALSE(w.U32(std::numeric_limits<size_t>::max() - 1, 0));
        EXPECT_EQ(guarded, before); // a refused write changes nothing, inside or out
        EXPECT_EQ(guarded[1], 0xEE);
        EXPECT_EQ(guarded[6], 0xEE);
    }
}
