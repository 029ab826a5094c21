// Text helpers: font requests, extents, text shortened to a width, turned text inside its box
// and the caller's clip, vertical writing, and word-wrapped text.
#include <gtest/gtest.h>

#include <string>

#include "DrawTestSupport.h"
#include "common/Rect.h"
#include "common/Result.h"
#include "platform/CodePage.h"
#include "platform/DrawFonts.h"

using namespace drawtest;

namespace
{

// Full-width Japanese text: "photo print" in kanji and kana, 3 bytes a character.
const char kJapanese[] = "\xE5\x86\x99\xE7\x9C\x9F\xE3\x83\x97\xE3\x83\xAA\xE3\x83\xB3\xE3\x83\x88";
const char kGothic[] =
    "\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF";

class DrawTextHelpers : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { EnsureGuiApplication(); }
};

// True when every byte of `text` starts a whole UTF-8 character sequence correctly.
bool WholeCharacters(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (i + n > text.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

} // namespace

TEST(CreateTextFontTest, HeightStyleAndVerticalFaces)
{
    struct Case {
        int32_t height, style, vertical;
        const char* face;
        int angle;
        int32_t wantHeight, wantWeight;
        bool wantItalic;
        const char* wantFace;
        int32_t wantEscapement;
    } cases[] = {
        {2, 0, 0, "Arial", 0, -2, 400, false, "Arial", 0},
        {-12, 1, 0, "Arial", 90, 12, 400, true, "Arial", 900},
        {10, 2, 0, "Arial", 0, 10, 700, false, "Arial", 0},
        {0, 3, 0, "Arial", 270, 0, 700, true, "Arial", 2700},
        {3, 0, 1, "IPAGothic", 0, -3, 400, false, "@IPAGothic", 2700},
        {20, 0, 1, "@IPAGothic", 90, 20, 400, false, "@IPAGothic", 900},
        {20, 0, 1, "IPAGothic", 90, 20, 400, false, "@IPAGothic", 3600},
    };
    for (const Case& c : cases) {
        DrawFont f = MakeDrawFont(c.face, c.height);
        f.style = c.style;
        f.vertical = c.vertical;
        const FontSpec spec = CreateTextFont(f, c.angle);
        EXPECT_EQ(spec.height, c.wantHeight) << c.height;
        EXPECT_EQ(spec.weight, c.wantWeight) << c.style;
        EXPECT_EQ(spec.italic, c.wantItalic) << c.style;
        EXPECT_STREQ(spec.face, c.wantFace);
        EXPECT_EQ(spec.escapement, c.wantEscapement) << c.face << " " << c.angle;
    }
}

TEST(CreateTextFontTest, FaceIsCutTo31BytesOnAWholeCharacter)
{
    std::string longFace;
    for (int i = 0; i < 11; ++i)
        longFace += "\xE5\x86\x99"; // 33 bytes
    DrawFont f = MakeDrawFont(longFace.c_str(), 12);
    EXPECT_EQ(std::string(CreateTextFont(f, 0).face), longFace.substr(0, 30));
    f.vertical = 1; // '@' takes one byte of the 31
    EXPECT_EQ(std::string(CreateTextFont(f, 0).face), "@" + longFace.substr(0, 30));
    DrawFont ascii = MakeDrawFont("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij", 12);
    EXPECT_EQ(std::string(CreateTextFont(ascii, 0).face),
              std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZabcde"));
}

TEST_F(DrawTextHelpers, ExtentsFollowTheHeightRule)
{
    TestSurface t(4, 4);
    RECT r12, r24, rEm;
    MeasureTextExtent(t.s.dc, &r12, "Kestrova", MakeDrawFont("Arial", 12));
    MeasureTextExtent(t.s.dc, &r24, "Kestrova", MakeDrawFont("Arial", 24));
    MeasureTextExtent(t.s.dc, &rEm, "Kestrova", MakeDrawFont("Arial", -24)); // negated: cell 24
    EXPECT_EQ(r12.left, 0);
    EXPECT_EQ(r12.top, 0);
    EXPECT_NEAR(r12.bottom, 12, 1);
    EXPECT_NEAR(r24.bottom, 24, 1);
    EXPECT_EQ(rEm.bottom, r24.bottom);
    EXPECT_NEAR(r24.right, 2 * r12.right, 4);
    // Small positive heights are character heights: 3 becomes -3, a cell taller than 3.
    RECT small;
    MeasureTextExtent(t.s.dc, &small, "Kestrova", MakeDrawFont("Arial", 3));
    EXPECT_GT(small.bottom, 3);
}

TEST_F(DrawTextHelpers, FitTextToWidthKeepsEndOrBeginning)
{
    TestSurface t(4, 4);
    const DrawFont font = MakeDrawFont("Courier New", 20);
    RECT one;
    MeasureTextExtent(t.s.dc, &one, "M", font);
    const int cw = one.right; // a fixed-pitch face: every character as wide
    struct Case {
        int mode, width;
        const char* want;
    } cases[] = {
        {0, 10 * cw, "abcdefghij"}, // fits: unchanged
        {0, 6 * cw, "..ghij"},
        {1, 6 * cw, "abcd.."},
        {2, 6 * cw, "abcd"},
        {1, 9 * cw, "abcdefg.."}, // at least two bytes go once shortening starts
        {0, cw, ""},
        {1, cw, ""}, // not even ".." fits
        {1, 2 * cw, ".."},
    };
    for (const Case& c : cases) {
        char text[32] = "abcdefghij";
        const int used = FitTextToWidth(t.s.dc, c.width, text, sizeof text, font, c.mode);
        EXPECT_STREQ(text, c.want) << "mode " << c.mode << " width " << c.width;
        RECT r;
        MeasureTextExtent(t.s.dc, &r, text, font);
        EXPECT_EQ(used, *text ? r.right : 0);
        EXPECT_LE(used, c.width);
    }
    char empty[4] = "";
    EXPECT_EQ(FitTextToWidth(t.s.dc, 100, empty, sizeof empty, font, 1), 0);
}

TEST_F(DrawTextHelpers, FitTextToWidthNeverSplitsACharacterOrOverrunsTheBuffer)
{
    TestSurface t(4, 4);
    const DrawFont font = MakeDrawFont(kGothic, 20);
    RECT full;
    MeasureTextExtent(t.s.dc, &full, kJapanese, font);
    for (int mode = 0; mode < 3; ++mode)
        for (int width = 0; width <= full.right + 2; width += 3) {
            char text[sizeof kJapanese];
            std::memcpy(text, kJapanese, sizeof kJapanese);
            const int used = FitTextToWidth(t.s.dc, width, text, sizeof text, font, mode);
            EXPECT_TRUE(WholeCharacters(text)) << "mode " << mode << " width " << width;
            EXPECT_LE(used, std::max(width, 0));
        }
    // Keeping the end with ".." in front can grow the text when the dropped character is wider
    // than "..": the buffer of "Wii" has no room for "..ii", so more is dropped.
    char tight[4] = "Wii";
    const DrawFont arial = MakeDrawFont("Arial", 40);
    RECT whole, dots, rest;
    MeasureTextExtent(t.s.dc, &whole, tight, arial);
    MeasureTextExtent(t.s.dc, &dots, "..", arial);
    MeasureTextExtent(t.s.dc, &rest, "ii", arial);
    ASSERT_LE(rest.right + dots.right, whole.right - 1) << "the case needs a wide first letter";
    FitTextToWidth(t.s.dc, whole.right - 1, tight, sizeof tight, arial, 0);
    EXPECT_STREQ(tight, "..i");
}

TEST_F(DrawTextHelpers, ShiftJisTextIsShortenedAndLaidOutByWholeCharacters)
{
    ScopedCodePage cp932(CodePage::Cp932);
    // Japanese with ASCII between, and a kanji whose trail byte is the backslash code.
    const std::string text = Utf8ToCp932(
        "\xE5\x86\x99\xE7\x9C\x9F A \xE8\xA1\xA8\xE3\x83\x97\xE3\x83\xAA\xE3\x83\xB3\xE3\x83\x88");
    ASSERT_EQ(text.size(), 17u); // 7 double-byte characters and 3 single-byte ones
    TestSurface t(4, 4);
    const DrawFont font = MakeDrawFont(Utf8ToCp932(kGothic).c_str(), 20);
    RECT full;
    MeasureTextExtent(t.s.dc, &full, text.c_str(), font);
    EXPECT_GT(full.right, 6 * 15); // measured as Japanese glyphs, not as stray bytes
    auto whole = [](const std::string& s) {
        for (const char* p = s.c_str(); *p;) {
            const int n = CharLength(p);
            if (n < 1)
                return false;
            p += n;
        }
        return true;
    };
    for (int mode = 0; mode < 3; ++mode)
        for (int width = 0; width <= full.right; width += 2) {
            char buffer[32];
            std::memcpy(buffer, text.c_str(), text.size() + 1);
            FitTextToWidth(t.s.dc, width, buffer, sizeof buffer, font, mode);
            const std::string out(buffer);
            EXPECT_TRUE(whole(out)) << "mode " << mode << " width " << width;
            // Whatever is kept is a whole-character piece of the original.
            std::string core = out;
            if (core.rfind("..", 0) == 0)
                core = core.substr(2);
            if (core.size() >= 2 && core.compare(core.size() - 2, 2, "..") == 0 && mode == 1)
                core.resize(core.size() - 2);
            EXPECT_NE(text.find(core), std::string::npos) << "mode " << mode << " width " << width;
        }
    std::vector<POINT> at;
    EXPECT_EQ(LayoutTextChars(&at, t.s.dc, text.c_str(), RECT{0, 0, 400, 40}, font, 0), 17);
    EXPECT_EQ(at.size(), 10u); // one position per character
}

TEST(RotatePointTest, QuarterTurnsAndFreeAngles)
{
    const POINT pivot{10, 10};
    struct Case {
        int angle;
        POINT in, want;
    } cases[] = {{0, {15, 10}, {15, 10}},   {90, {15, 10}, {10, 5}}, {180, {15, 12}, {5, 8}},
                 {270, {15, 10}, {10, 15}}, {45, {20, 10}, {17, 3}}, {-90, {15, 10}, {10, 15}}};
    for (const Case& c : cases) {
        POINT out;
        RotatePoint(&out, c.in, c.angle, pivot);
        EXPECT_EQ(out.x, c.want.x) << c.angle;
        EXPECT_EQ(out.y, c.want.y) << c.angle;
    }
}

TEST_F(DrawTextHelpers, RotatedTextKeepsTheCallersClip)
{
    TestSurface t(100, 100);
    ClipState clip;
    ASSERT_EQ(SetRectClip(&clip, t.s.dc, RECT{0, 0, 50, 100}, RGN_AND), 0);
    DrawFont font = MakeDrawFont("Arial", 24);
    font.alignAcross = 1;
    // The text box reaches past the clip; only its left part may show.
    DrawTextRotated(t.s.dc, RECT{20, 20, 95, 50}, "HHHHHHHH", font, 0, POINT{20, 20}, 0);
    const RECT ink = t.InkBox(kBlack);
    EXPECT_LT(ink.left, ink.right);
    EXPECT_LE(ink.right, 50);
    // The clip still holds after the text: a fill over everything stays inside it.
    FillRectColor(t.s.dc, RECT{0, 0, 99, 99}, kRed, 0);
    EXPECT_EQ(t.At(60, 60), kBlack);
    EXPECT_EQ(t.At(10, 10), kRed);
    RestoreClip(t.s.dc, &clip.saved);
}

TEST_F(DrawTextHelpers, QuarterTurnedTextLandsInTheBoxRotateTextBoxGives)
{
    // A caption box; RotateTextBox gives the unturned extent at the turning corner and the
    // escapement-direction angle, and the turned text fills the caption box itself.
    DrawFont font = MakeDrawFont("Arial", 20);
    font.alignAcross = 1;
    struct Case {
        int angle;
        RECT box;
        bool readsDown, readsLeft, readsUp;
    } cases[] = {{90, {100, 40, 124, 180}, true, false, false},
                 {180, {40, 100, 180, 124}, false, true, false},
                 {270, {100, 40, 124, 180}, false, false, true}};
    for (const Case& c : cases) {
        TestSurface t(240, 240);
        RECT turnedBox = c.box;
        POINT origin{0, 0};
        int angle = c.angle;
        RotateTextBox(&turnedBox, &origin, c.box, &angle);
        DrawTextRotated(t.s.dc, turnedBox, "HHHHHH", font, angle, origin, 0);
        const RECT ink = t.InkBox(kBlack);
        ASSERT_LT(ink.left, ink.right) << c.angle;
        EXPECT_GE(ink.left, c.box.left) << c.angle;
        EXPECT_GE(ink.top, c.box.top) << c.angle;
        EXPECT_LE(ink.right, c.box.right) << c.angle;
        EXPECT_LE(ink.bottom, c.box.bottom) << c.angle;
        // The text starts at the box's reading start: top for downwards, right for leftwards,
        // bottom for upwards.
        if (c.readsDown) {
            EXPECT_LE(ink.top, c.box.top + 4);
        }
        if (c.readsLeft) {
            EXPECT_GE(ink.right, c.box.right - 4);
        }
        if (c.readsUp) {
            EXPECT_GE(ink.bottom, c.box.bottom - 4);
        }
    }
}

TEST_F(DrawTextHelpers, TurnedTextIsClippedToItsTurnedRectangle)
{
    TestSurface t(120, 120);
    DrawFont font = MakeDrawFont("Arial", 20);
    font.alignAcross = 1;
    // Far too long for its box: what passes the box's end is cut.
    DrawTextRotated(t.s.dc, RECT{60, 60, 100, 80}, "HHHHHHHHHHHH", font, 90, POINT{60, 60}, 0);
    const RECT ink = t.InkBox(kBlack);
    ASSERT_LT(ink.left, ink.right);
    // Turned a quarter counter-clockwise about (60, 60): x in [60, 80], y in [20, 60].
    EXPECT_GE(ink.left, 60);
    EXPECT_LE(ink.right, 81);
    EXPECT_GE(ink.top, 20);
    EXPECT_LE(ink.bottom, 61);
    DrawRegion none;
    EXPECT_FALSE(t.s.dc->GetClip(&none)); // no clip before, none after
}

TEST_F(DrawTextHelpers, WrappedTextIsCentredVertically)
{
    TestSurface t(200, 200);
    DrawFont font = MakeDrawFont("Arial", 20);
    font.alignAlong = 1;
    DrawTextRotated(t.s.dc, RECT{0, 0, 200, 200}, "centre", font, 0, POINT{0, 0}, 1);
    const RECT ink = t.InkBox(kBlack);
    ASSERT_LT(ink.top, ink.bottom);
    EXPECT_NEAR((ink.top + ink.bottom) / 2, 100, 6);
    EXPECT_NEAR((ink.left + ink.right) / 2, 100, 6);
    // Long text wraps into several lines inside the rectangle's width.
    TestSurface w(100, 200);
    DrawTextRotated(w.s.dc, RECT{0, 0, 100, 200}, "one two three four five six seven", font, 0,
                    POINT{0, 0}, 1);
    const RECT lines = w.InkBox(kBlack);
    EXPECT_LE(lines.right, 100);
    EXPECT_GT(lines.bottom - lines.top, 3 * 14);
}

TEST_F(DrawTextHelpers, VerticalWritingStepsDownByTheHeight)
{
    TestSurface t(4, 4);
    DrawFont font = MakeDrawFont(kGothic, 20);
    font.vertical = 1;
    font.alignAcross = 1;
    std::vector<POINT> at;
    EXPECT_EQ(LayoutTextChars(&at, t.s.dc, kJapanese, RECT{10, 10, 40, 200}, font, 0), 18);
    ASSERT_EQ(at.size(), 6u);
    for (size_t i = 0; i < at.size(); ++i)
        EXPECT_EQ(at[i].y, 10 + 20 * static_cast<int>(i));
    RECT one;
    MeasureTextExtent(t.s.dc, &one, "\xE5\x86\x99", font);
    EXPECT_EQ(at[0].x, 10 + one.right);
    font.alignAlong = 1; // the column is centred: 120 of 190 rows used
    LayoutTextChars(&at, t.s.dc, kJapanese, RECT{10, 10, 40, 200}, font, 0);
    EXPECT_EQ(at[0].y, 10 + (190 - 120) / 2);
    font.alignAlong = 2;
    LayoutTextChars(&at, t.s.dc, kJapanese, RECT{10, 10, 40, 200}, font, 0);
    EXPECT_EQ(at.back().y + 20, 200);
}

TEST_F(DrawTextHelpers, HorizontalLayoutAlignsAndWraps)
{
    TestSurface t(4, 4);
    DrawFont font = MakeDrawFont("Courier New", 20);
    RECT m;
    MeasureTextExtent(t.s.dc, &m, "M", font);
    const int cw = m.right;
    std::vector<POINT> at;
    font.alignAlong = 2;
    font.alignAcross = 2;
    LayoutTextChars(&at, t.s.dc, "abc", RECT{0, 0, 100, 50}, font, 0);
    ASSERT_EQ(at.size(), 3u);
    EXPECT_EQ(at[2].x + cw, 100);
    EXPECT_EQ(at[0].y, 50 - m.bottom);
    font.alignAlong = 1;
    font.alignAcross = 1;
    LayoutTextChars(&at, t.s.dc, "ab\r\ncd", RECT{0, 0, 100, 50}, font, 1);
    ASSERT_EQ(at.size(), 6u);
    EXPECT_EQ(at[0].x, 0); // wrapped text is not aligned
    EXPECT_EQ(at[4].x, 0);
    EXPECT_EQ(at[4].y, m.bottom);
    // Wrapping before the character that would pass the right edge.
    LayoutTextChars(&at, t.s.dc, "abcde", RECT{0, 0, 3 * cw, 50}, font, 1);
    EXPECT_EQ(at[3].x, 0);
    EXPECT_EQ(at[3].y, m.bottom);
}

TEST_F(DrawTextHelpers, JapaneseTextDrawsWithTheJapaneseFace)
{
    TestSurface t(200, 60);
    DrawFont font = MakeDrawFont(kGothic, 32);
    font.alignAcross = 1;
    DrawTextRotated(t.s.dc, RECT{0, 0, 200, 60}, kJapanese, font, 0, POINT{0, 0}, 0);
    const RECT ink = t.InkBox(kBlack);
    ASSERT_LT(ink.left, ink.right);
    EXPECT_GT(ink.right - ink.left, 5 * 24); // six full-width characters
    EXPECT_GT(t.Count(kWhite), 300);
}
