// Double-byte safe string routines under both text policies, and rectangles.
#include "common/Strings.h"
#include "common/Rect.h"
#include "platform/CodePage.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace
{

// The guard is a fixture member, so it is built from the parameter before a test body runs and
// destroyed after it. GoogleTest makes a fresh fixture for each test and parameter, so the bodies
// below never set the policy themselves; they call GetParam() only where the test bytes differ.
class BothPolicies : public ::testing::TestWithParam<CodePage>
{
  protected:
    ScopedCodePage guard{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Policies, BothPolicies, ::testing::Values(CodePage::Utf8, CodePage::Cp932),
                         [](const auto& info) {
                             // The returned text becomes the last part of the test name, where
                             // GoogleTest accepts only letters, digits and underscores.
                             return info.param == CodePage::Utf8 ? "Utf8" : "Cp932";
                         });

TEST_P(BothPolicies, AsciiRulesHoldUnderEveryPolicy)
{
    EXPECT_EQ(CompareNoCase("Shortcut", "SHORTCUT"), 0);
    EXPECT_NE(CompareNoCase("abc", "abcd"), 0);
    EXPECT_NE(CompareNoCase("abcd", "abc"), 0);
    // Only the first eight characters count, so the extra "Key1" does not matter, while "Shortcat"
    // differs at the seventh.
    EXPECT_EQ(CompareNoCaseN("ShortcutKey1", "Shortcut", 8), 0);
    EXPECT_NE(CompareNoCaseN("ShortcutKey1", "Shortcat", 8), 0);
    EXPECT_EQ(CompareNoCaseN("ab", "AB", 8), 0); // both end before n

    char out[16];
    // The result points past the separator when there is one and at the NUL when there is none. A
    // caller can therefore walk a list field by field and stop at the NUL.
    const char* next = CopyUntilChar(out, sizeof out, "a,b", ',');
    EXPECT_STREQ(out, "a");
    EXPECT_STREQ(next, "b");
    const char* text = "ab";
    next = CopyUntilChar(out, sizeof out, text, ',');
    EXPECT_STREQ(out, "ab");
    EXPECT_EQ(next, text + 2);

    char buf[16] = "";
    // The limit 4 includes the NUL, so three characters go in. As buf starts empty, 3 is both the
    // count added and the new length.
    EXPECT_EQ(AppendLimited(buf, "abcdef", 4), 3u);
    EXPECT_STREQ(buf, "abc");

    CopyLowerCase(out, sizeof out, "MiXeD 12");
    EXPECT_STREQ(out, "mixed 12");
    CopyUpperCase(out, sizeof out, "MiXeD 12");
    EXPECT_STREQ(out, "MIXED 12");
    CopyLowerCase(out, 4, "ABCDEF"); // bounded
    EXPECT_STREQ(out, "abc");
}

TEST_P(BothPolicies, LeadByteBeforeTerminatorIsOneByte)
{
    // A cut text may end in a lone lead byte; nothing may step over its NUL.
    char lone[3] = {'a', static_cast<char>(GetParam() == CodePage::Utf8 ? 0xE5 : 0x83), 0};
    // Both lead bytes announce more bytes than the text has: 0xE5 starts a three-byte UTF-8
    // character, 0x83 a two-byte Shift-JIS one. A length above 1 here would carry a walk over the
    // NUL and out of the array.
    EXPECT_EQ(CharLength(lone + 1), 1);
    char out[8];
    CopyLowerCase(out, sizeof out, lone);
    // The lone byte is copied as it is, not dropped, so the length stays 2.
    EXPECT_EQ(std::strlen(out), 2u);
    EXPECT_EQ(CopyUntilChar(out, sizeof out, lone, ','), lone + 2);
    EXPECT_EQ(FindLastChar(lone, 'a'), lone);
    EXPECT_NE(CompareNoCase(lone, "a"), 0);
}

TEST_P(BothPolicies, OutputsAreBoundedAndCutAtWholeCharacters)
{
    // One two-byte (Shift-JIS) or three-byte (UTF-8) character after "ab".
    const std::string wide = GetParam() == CodePage::Utf8 ? "\xE5\x86\x99" : "\x83\x41";
    const std::string text = "ab" + wide + "cd,ef";
    // Before the comma stand 7 bytes in UTF-8 and 6 in Shift-JIS, so the sizes run from room for
    // the NUL alone to room for the whole field. With UTF-8 and size 5, four bytes are free, but
    // "ab" plus the wide character needs five: only "ab" may be written. Size 6 takes it whole.
    for (size_t size = 1; size <= 10; ++size) {
        char out[16];
        // The fill makes out[size] a sentinel: it must still be 'X' after a call that was told the
        // buffer ends just before it.
        std::memset(out, 'X', sizeof out);
        const char* next = CopyUntilChar(out, size, text.c_str(), ',');
        // Even when the output is cut, the result lies past the comma of the source, so a short
        // buffer does not make the next field start in the middle of this one.
        EXPECT_EQ(next, text.c_str() + text.find(',') + 1) << size;
        size_t len = std::strlen(out);
        EXPECT_LT(len, size);
        EXPECT_EQ(out[size], 'X') << "wrote past the buffer at size " << size;
        // Never half of the wide character.
        EXPECT_TRUE(len <= 2 || len >= 2 + wide.size()) << size;

        std::memset(out, 'X', sizeof out);
        CopyLowerCase(out, size, text.c_str());
        len = std::strlen(out);
        EXPECT_LT(len, size);
        EXPECT_EQ(out[size], 'X') << size;
        EXPECT_TRUE(len <= 2 || len >= 2 + wide.size()) << size;

        std::memset(out, 'X', sizeof out);
        CopyString(out, size, text.c_str());
        EXPECT_LT(std::strlen(out), size);
        EXPECT_EQ(out[size], 'X') << size;
    }
}

TEST(StringsCp932, TrailBytesAreNeverTakenForAscii)
{
    ScopedCodePage cp(CodePage::Cp932);
    // 0x83 0x61 and 0x83 0x41 are different characters; the trail byte is not case-folded.
    EXPECT_NE(CompareNoCase("\x83\x61", "\x83\x41"), 0);
    // The last character's trail byte is the backslash code; only the real one is found.
    const char* path = "ab\\\x95\x5C";
    // The bytes are a, b, backslash, 0x95, 0x5C. A plain byte search from the end would stop at
    // offset 4, inside the last character; the right answer is offset 2.
    EXPECT_EQ(FindLastChar(path, '\\'), path + 2);
    char lower[8];
    // The trail byte 0x41 is also the code of 'A' and must stay, while the real 'Z' after it is
    // folded.
    CopyLowerCase(lower, sizeof lower, "\x83\x41Z");
    EXPECT_STREQ(lower, "\x83\x41z");
    // A double-byte character that would reach the limit is left out whole.
    char buf[8] = "";
    // One byte for 'a' and two for the character make 3, which leaves no room for the NUL.
    EXPECT_EQ(AppendLimited(buf, "a\x83\x41", 3), 1u);
    EXPECT_STREQ(buf, "a");
}

TEST(StringsUtf8, MultiByteCharactersStayWhole)
{
    ScopedCodePage cp(CodePage::Utf8);
    const char* sha = "\xE5\x86\x99"; // one three-byte character
    EXPECT_EQ(CharLength(sha), 3);
    char buf[8] = "";
    EXPECT_EQ(AppendLimited(buf, "a\xE5\x86\x99", 4), 1u);
    EXPECT_STREQ(buf, "a");
    char out[4];
    // Five bytes are needed with the NUL and four are there. The result is 0 although "a" was
    // written, so it is not the number of bytes copied.
    EXPECT_EQ(CopyString(out, sizeof out, "a\xE5\x86\x99"), 0);
    EXPECT_STREQ(out, "a");
    // The literal is split because a hex escape takes in all hex digits that follow: "\x99b" would
    // be read as one escape.
    const char* mixed = "a\xE5\x86\x99"
                        "b";
    // Going back from 'b' at offset 4 has to cross three bytes and land on the lead byte at offset
    // 1.
    EXPECT_EQ(PrevCharStart(mixed, mixed + 4), mixed + 1);
    EXPECT_EQ(PrevCharStart(mixed, mixed + 1), mixed);
    // A truncated sequence counts byte by byte.
    EXPECT_EQ(CharLength("\xE5\x86"), 1);
}

TEST(Strings, ParseDecimalReadsTheLeadingNumber)
{
    // Blanks, tabs and one sign may come before the digits, and reading stops at the first other
    // character. Text without digits gives 0, which a caller can't tell from a real zero. Numbers
    // out of range stick at the limits of int; the lowest is written as a subtraction because
    // 2147483648 does not fit an int literal.
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"12abc", 12},
                 {"abc", 0},
                 {"  -7", -7},
                 {"+42", 42},
                 {"\t 3 4", 3},
                 {"", 0},
                 {"-", 0},
                 {"99999999999", 2147483647},
                 {"-99999999999", -2147483647 - 1}};
    for (const auto& c : cases)
        EXPECT_EQ(ParseDecimal(c.text), c.value) << c.text;
}

TEST(Strings, CountedTextRoundTrip)
{
    unsigned char counted[16];
    TextToCounted(counted, sizeof counted, "hello");
    // Byte 0 holds the length and the characters follow it, so one unsigned char limits such a
    // text to 255 characters.
    EXPECT_EQ(counted[0], 5);
    char out[16];
    CountedToText(out, sizeof out, counted);
    EXPECT_STREQ(out, "hello");
    // Size 3 includes the NUL, so two of the five characters come back.
    CountedToText(out, 3, counted);
    EXPECT_STREQ(out, "he");
}

TEST(Rects, IntersectUnionAndPointTests)
{
    RECT out{1, 2, 3, 4};
    // The two rectangles touch at x = 10 but share no area, as right and bottom edges lie outside.
    // The call returns 0 and leaves out alone, which the odd starting values make visible.
    EXPECT_EQ(IntersectRects(&out, RECT{0, 0, 10, 10}, RECT{10, 0, 20, 10}), 0);
    EXPECT_EQ(out, (RECT{1, 2, 3, 4}));
    EXPECT_EQ(IntersectRects(&out, RECT{0, 0, 10, 10}, RECT{5, 5, 20, 20}), 1);
    EXPECT_EQ(out, (RECT{5, 5, 10, 10}));
    // The union also covers the gap between the two rectangles.
    EXPECT_EQ(UnionRects(&out, RECT{0, 0, 1, 1}, RECT{5, 5, 20, 20}), 1);
    EXPECT_EQ(out, (RECT{0, 0, 20, 20}));
    EXPECT_EQ(TestPointInRect(RECT{0, 0, 10, 10}, POINT{0, 0}), 1);
    EXPECT_EQ(TestPointInRect(RECT{0, 0, 10, 10}, POINT{10, 5}), 0);
}

TEST(Rects, RotateTextBoxTable)
{
    // The turned box starts at a corner of the old one, and quarter turns swap its sides. For 90
    // the corner is the upper right (110, 20), and 30 by 100 gives right 140 and bottom 120. For
    // 180 it is the lower right, for 270 the lower left. The angle comes back as 360 minus itself.
    const RECT box{10, 20, 110, 50}; // W 100, H 30
    struct Case {
        int in, out;
        RECT box;
        POINT origin;
    } cases[] = {{90, 270, {110, 20, 140, 120}, {110, 20}},
                 {180, 180, {110, 50, 210, 80}, {110, 50}},
                 {270, 90, {10, 50, 40, 150}, {10, 50}}};
    for (const auto& c : cases) {
        RECT b{};
        POINT o{};
        int angle = c.in;
        RotateTextBox(&b, &o, box, &angle);
        EXPECT_EQ(angle, c.out);
        EXPECT_EQ(b, c.box) << c.in;
        EXPECT_EQ(o, c.origin) << c.in;
    }
    // For an angle outside the table nothing is written: box, origin and angle must keep their
    // starting values.
    RECT b{1, 1, 1, 1};
    POINT o{2, 2};
    int angle = 45;
    RotateTextBox(&b, &o, box, &angle);
    EXPECT_EQ(angle, 45);
    EXPECT_EQ(b, (RECT{1, 1, 1, 1}));
    EXPECT_EQ(o, (POINT{2, 2}));
}

} // namespace
