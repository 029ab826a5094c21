// Pixel probes on memory drawing targets: row order, fills, lines, XOR, clips, pictures and
// text metrics of the drawing layer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/DrawFonts.h"
#include "platform/DrawSurface.h"

namespace
{

// Draws small shapes on memory surfaces and reads the result back from the raw bytes, so the
// expectations rest on pixels and not on a second drawing call. Surface holds one target and maps
// top-down coordinates onto its bottom-up rows, and Picture builds a source whose pixels tell
// their own position. A new surface starts as zero, which is black, and many checks take that as
// the untouched background. The text tests share a fixture because the GUI application has to
// exist before they use fonts.
constexpr COLORREF kWhite = MakeColorRef(255, 255, 255);
constexpr COLORREF kRed = MakeColorRef(255, 0, 0);
constexpr COLORREF kBlue = MakeColorRef(0, 0, 255);

struct Surface {
    // Filled in by CreateMemorySurface and not freed here; use it only while dc lives.
    uint8_t* pixels = nullptr;
    std::unique_ptr<DrawTarget> dc;
    int32_t width = 0, height = 0;

    // dc is null if the size is refused, so nothing may be drawn or read before that is ruled out.
    Surface(int32_t w, int32_t h) : width(w), height(h) { dc = CreateMemorySurface(w, h, &pixels); }
    // Rows of 24-bit pixels are padded to whole 32-bit words: width 7 gives 168 bits, rounded up
    // to 6 words or 24 bytes.
    size_t Stride() const { return (static_cast<size_t>(width) * 24 + 31) / 32 * 4; }
    // Colour at (x, y), top-down coordinates over the bottom-up rows.
    COLORREF At(int32_t x, int32_t y) const
    {
        // Row y from the top is row height - 1 - y in memory, so in a surface 5 high y = 0 is row
        // 4. Nothing checks the range; x and y must lie on the surface.
        const uint8_t* p = pixels + static_cast<size_t>(height - 1 - y) * Stride() + 3 * x;
        // Memory holds blue, green, red, so the bytes are passed on in reverse.
        return MakeColorRef(p[2], p[1], p[0]);
    }
    // Includes the padding at the row ends, so a comparison also notices writes there.
    std::vector<uint8_t> Bytes() const { return {pixels, pixels + Stride() * height}; }
    int Count(COLORREF c) const
    {
        int n = 0;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                n += At(x, y) == c;
        return n;
    }
    RECT InkBox(COLORREF background) const
    {
        // Starts inside out, so that the first pixel found sets all four sides. Right and bottom
        // are exclusive: a single pixel at (3, 4) gives {3, 4, 4, 5}. With no ink the box stays
        // inside out, and callers have to test for that.
        RECT box{width, height, -1, -1};
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                if (At(x, y) != background) {
                    box.left = std::min(box.left, x);
                    box.top = std::min(box.top, y);
                    box.right = std::max(box.right, x + 1);
                    box.bottom = std::max(box.bottom, y + 1);
                }
        return box;
    }
};

FontSpec Font(const char* face, int32_t height, int32_t escapement = 0)
{
    FontSpec spec;
    // Copies at most one byte less than the array holds, so a long name cannot run past it.
    std::strncpy(spec.face, face, sizeof spec.face - 1);
    spec.height = height;
    // In tenths of a degree, counter-clockwise: 900 is a quarter turn that makes text read
    // upwards.
    spec.escapement = escapement;
    return spec;
}

TEST(DrawSurface, RowsAreBottomUpAndFillsExcludeRightAndBottom)
{
    Surface s(7, 5);
    ASSERT_TRUE(s.dc);
    // Covers x = 1 and 2 and y = 0 and 1, which makes the 4 pixels counted below.
    s.dc->FillRect(RECT{1, 0, 3, 2}, kRed);
    // The top row of the picture is the last row in memory.
    const uint8_t* lastRow = s.pixels + 4 * s.Stride();
    // Third byte of the pixel at x = 1: its red value.
    EXPECT_EQ(lastRow[3 * 1 + 2], 255);
    EXPECT_EQ(s.At(1, 0), kRed);
    EXPECT_EQ(s.At(2, 1), kRed);
    EXPECT_EQ(s.At(3, 0), 0u);
    EXPECT_EQ(s.At(1, 2), 0u);
    EXPECT_EQ(s.Count(kRed), 4);
    PixelView view;
    ASSERT_TRUE(GetSurfacePixels(s.dc.get(), &view));
    EXPECT_EQ(view.stride, 24u); // 7 x 3 = 21 bytes padded to 24
}

TEST(DrawSurface, RejectsBadSizes)
{
    // Starts as a non-null value, so that the check below can tell a pointer that was cleared from
    // one left alone.
    uint8_t* pixels = reinterpret_cast<uint8_t*>(1);
    // Empty and negative sides, one side that is too long, and a size whose sides are below that
    // but whose rows need 10,800,000,000 bytes, more than 32 bits can count.
    for (auto [w, h] : std::vector<std::pair<int32_t, int32_t>>{
             {0, 5}, {5, 0}, {-1, 3}, {70000, 2}, {60000, 60000}}) {
        EXPECT_EQ(CreateMemorySurface(w, h, &pixels), nullptr) << w << "x" << h;
        EXPECT_EQ(pixels, nullptr);
    }
    EXPECT_EQ(CreateSurfaceOnMemory(nullptr, 4, 4), nullptr);
}

TEST(DrawSurface, ThinLinesLeaveOutTheirEndPoint)
{
    Surface s(20, 20);
    s.dc->DrawLine(POINT{2, 3}, POINT{10, 3}, 1, kWhite, LineStyle::Solid);
    // From x = 2 up to but not including 10, so 8 pixels. Leaving out the end lets joined segments
    // meet without drawing the shared point twice, which matters for XOR.
    EXPECT_EQ(s.Count(kWhite), 8);
    EXPECT_EQ(s.At(2, 3), kWhite);
    EXPECT_EQ(s.At(9, 3), kWhite);
    EXPECT_EQ(s.At(10, 3), 0u);
    // A surface of its own, so the count at the end holds the diagonal alone.
    Surface d(20, 20);
    d.dc->DrawLine(POINT{0, 0}, POINT{10, 10}, 1, kWhite, LineStyle::Solid);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(d.At(i, i), kWhite) << i;
    EXPECT_EQ(d.Count(kWhite), 10);
}

TEST(DrawSurface, HugeCoordinatesDrawTheirVisiblePart)
{
    Surface s(20, 10);
    // The line has to be cut to the surface before it is drawn; stepping through two billion
    // pixels would take far too long.
    s.dc->DrawLine(POINT{-1000000000, 5}, POINT{1000000000, 5}, 1, kWhite, LineStyle::Solid);
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(s.At(x, 5), kWhite) << x;
    EXPECT_EQ(s.Count(kWhite), 20);
    // The width of this rectangle does not fit in 32 bits, so subtracting its sides in int32_t
    // would overflow.
    s.dc->FillRect(RECT{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, kRed);
    EXPECT_EQ(s.Count(kRed), 200);
    // The corners lie up to 4,000,000,000 apart, again beyond int32_t. Only the presence of blue
    // is checked, not the exact edge.
    const POINT huge[] = {{-2000000000, -2000000000}, {2000000000, 0}, {0, 2000000000}};
    s.dc->FillPolygon(huge, 3, kBlue);
    EXPECT_GT(s.Count(kBlue), 0);
}

TEST(DrawSurface, DottedPenIsThreeOnThreeOff)
{
    Surface s(20, 4);
    // 12 pixels hold exactly two periods of the pattern, which begins with ink at the start point.
    s.dc->DrawLine(POINT{0, 1}, POINT{12, 1}, 1, kWhite, LineStyle::Dot);
    const std::string expected = "###...###...";
    std::string got;
    for (int x = 0; x < 12; ++x)
        got += s.At(x, 1) == kWhite ? '#' : '.';
    EXPECT_EQ(got, expected);
}

TEST(DrawSurface, XorTwiceRestoresEveryShape)
{
    // At this size the background's x * 4 and y * 5 stay within a byte, reaching 252 and 235.
    Surface s(64, 48);
    // A busy background so that XOR is tested against real values.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            s.dc->FillRect(RECT{x, y, x + 1, y + 1},
                           MakeColorRef(uint8_t(x * 4), uint8_t(y * 5), uint8_t(x ^ y)));
    const std::vector<uint8_t> before = s.Bytes();
    const POINT poly[] = {{5, 5}, {40, 8}, {30, 40}, {8, 30}};
    const POINT zigzag[] = {{2, 2}, {20, 20}, {40, 2}, {60, 30}};
    s.dc->SetRasterOp(RasterOp::Xor);
    // XOR undoes itself: 0x3C becomes 0xC3 under 0xFF and then 0x3C again. The shapes overlap,
    // which does no harm because the order of XOR does not matter, but each one must cover the
    // same pixels in both passes.
    for (int pass = 0; pass < 2; ++pass) {
        s.dc->FillRect(RECT{3, 4, 30, 20}, kRed);
        s.dc->DrawLine(POINT{0, 47}, POINT{63, 0}, 1, kBlue, LineStyle::Solid);
        s.dc->DrawLine(POINT{5, 40}, POINT{50, 25}, 5, kBlue, LineStyle::Solid);
        s.dc->DrawLine(POINT{5, 10}, POINT{50, 10}, 4, kWhite, LineStyle::SolidFlat);
        s.dc->DrawPolyline(zigzag, 4, 3, kRed, LineStyle::SolidFlat, true);
        s.dc->DrawPolyline(zigzag, 4, 1, kRed, LineStyle::Solid, true);
        s.dc->FillPolygon(poly, 4, kWhite);
        s.dc->FillEllipse(RECT{10, 10, 50, 40}, kBlue);
        s.dc->DrawEllipse(RECT{0, 0, 64, 48}, 3, kRed);
        s.dc->InvertRect(RECT{20, 20, 60, 44});
    }
    EXPECT_EQ(s.Bytes(), before);
    EXPECT_EQ(s.dc->GetRasterOp(), RasterOp::Xor); // the mode stays set
}

TEST(DrawSurface, XorOfOneShapeTouchesEachPixelOnce)
{
    // A wide closed polyline crosses itself at its joins; each covered pixel flips once.
    Surface s(40, 40);
    const POINT square[] = {{5, 5}, {30, 5}, {30, 30}, {5, 30}};
    s.dc->SetRasterOp(RasterOp::Xor);
    s.dc->DrawPolyline(square, 4, 4, kWhite, LineStyle::SolidFlat, true);
    // On black a single flip gives full white, so any third colour would mean a blended or partly
    // changed pixel.
    EXPECT_EQ(s.Count(kWhite) + s.Count(0), 40 * 40);
    // Four sides of 25 by 4 cover roughly 400 pixels. Asking for more than 300 leaves room for the
    // corners but fails if the joins or sides cancel out.
    EXPECT_GT(s.Count(kWhite), 4 * 25 * 3);
}

TEST(DrawSurface, ClipKeepsDrawingInside)
{
    Surface s(30, 30);
    DrawRegion clip = MakeRectRegion(RECT{10, 10, 20, 20});
    s.dc->SetClip(&clip);
    // This and the next two shapes reach beyond the clip, so a fill, a polygon and a line are each
    // put to the test.
    s.dc->FillRect(RECT{0, 0, 30, 30}, kRed);
    const POINT tri[] = {{0, 0}, {29, 0}, {0, 29}};
    s.dc->FillPolygon(tri, 3, kBlue);
    s.dc->DrawLine(POINT{0, 15}, POINT{30, 15}, 1, kWhite, LineStyle::Solid);
    const RECT inside{10, 10, 20, 20};
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            const bool in =
                x >= inside.left && x < inside.right && y >= inside.top && y < inside.bottom;
            if (!in) {
                // Fatal, so the first stray pixel ends the test instead of reporting hundreds.
                ASSERT_EQ(s.At(x, y), 0u) << x << "," << y;
            }
        }
    EXPECT_EQ(s.At(10, 15), kWhite);
    // Outside the triangle, whose long side runs along x + y = 29, and off the line, so the red of
    // the first fill must still be there.
    EXPECT_EQ(s.At(19, 19), kRed);
    DrawRegion got;
    EXPECT_TRUE(s.dc->GetClip(&got));
    s.dc->SetClip(nullptr);
    // False means that no clip is set, which differs from a clip that is empty.
    EXPECT_FALSE(s.dc->GetClip(&got));
    // Lies outside the former clip and so proves that drawing is free again.
    s.dc->FillRect(RECT{0, 0, 1, 1}, kRed);
    EXPECT_EQ(s.At(0, 0), kRed);
}

TEST(DrawRegions, CombineByMode)
{
    // The two squares overlap from x = 5 to 10. The probes at x = 2, 7 and 12 lie in the first
    // only, in both, and in the second only. RGN_COPY takes the first region, so 12 is outside.
    const DrawRegion a = MakeRectRegion(RECT{0, 0, 10, 10});
    const DrawRegion b = MakeRectRegion(RECT{5, 0, 15, 10});
    struct Case {
        int mode;
        POINT probe;
        bool inside;
    } cases[] = {{RGN_AND, {7, 5}, true},  {RGN_AND, {2, 5}, false},  {RGN_OR, {2, 5}, true},
                 {RGN_OR, {12, 5}, true},  {RGN_XOR, {7, 5}, false},  {RGN_XOR, {12, 5}, true},
                 {RGN_DIFF, {2, 5}, true}, {RGN_DIFF, {7, 5}, false}, {RGN_COPY, {12, 5}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(RegionContains(CombineRegions(a, b, c.mode), c.probe.x, c.probe.y), c.inside)
            << "mode " << c.mode << " at " << c.probe.x;
    const POINT diamond[] = {{10, 0}, {20, 10}, {10, 20}, {0, 10}};
    const DrawRegion d = MakePolygonRegion(diamond, 4);
    EXPECT_TRUE(RegionContains(d, 10, 10));
    // Inside the diamond's bounding box but outside its edges, so a region made of the box alone
    // would fail.
    EXPECT_FALSE(RegionContains(d, 1, 1));
    // Two points enclose no area and give an empty region.
    EXPECT_TRUE(MakePolygonRegion(diamond, 2).rects.empty());
}

// A 4 x 3 bottom-up picture whose pixel (x, y) holds (x, y, 7).
struct Picture {
    std::vector<uint8_t> bytes;
    // Points into bytes, so it is valid only while this Picture lives and its bytes are not
    // resized.
    PixelView view;
    Picture(int32_t w, int32_t h)
    {
        const size_t stride = (static_cast<size_t>(w) * 24 + 31) / 32 * 4;
        bytes.assign(stride * h, 0);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint8_t* p = bytes.data() + (h - 1 - y) * stride + 3 * x;
                // A constant that is not zero, so that source pixel (0, 0) can be told from the
                // black of an untouched surface.
                p[0] = 7;
                p[1] = static_cast<uint8_t>(y);
                p[2] = static_cast<uint8_t>(x);
            }
        view = PixelView{bytes.data(), w, h, stride, true};
    }
};

TEST(DrawSurface, PutPixelsCopiesTheSourceBlock)
{
    Surface s(10, 10);
    Picture pic(4, 3);
    // Takes the 2 x 2 block at source (1, 1) to (5, 6), so (6, 7) must show source pixel (2, 2).
    s.dc->PutPixels(5, 6, 2, 2, pic.view, 1, 1);
    EXPECT_EQ(s.At(5, 6), MakeColorRef(1, 1, 7));
    EXPECT_EQ(s.At(6, 7), MakeColorRef(2, 2, 7));
    EXPECT_EQ(s.Count(0), 100 - 4);
    // Blocks reaching outside the source or the surface are cut, never read or written past.
    s.dc->PutPixels(-1, 8, 10, 10, pic.view, -2, 0);
    // Target x = -1 pairs with source x = -2, so source column 0 lands at x = 1 and the last
    // column, 3, at x = 4. Column 5 would need source column 4, which does not exist, and stays
    // black.
    EXPECT_EQ(s.At(1, 8), MakeColorRef(0, 0, 7));
    EXPECT_EQ(s.At(4, 9), MakeColorRef(3, 1, 7));
    EXPECT_EQ(s.At(5, 9), 0u);
}

TEST(DrawSurface, StretchIsNearestNeighbour)
{
    Surface s(16, 16);
    Picture pic(4, 3);
    // 4 x 3 onto 8 x 6: every source pixel becomes a 2 x 2 block.
    s.dc->StretchPixels(RECT{2, 2, 10, 8}, pic.view, RECT{0, 0, 4, 3});
    // A target pixel takes source column (x - 2) / 2 and row (y - 2) / 2, so (9, 7) shows (3, 2).
    // The last two probes lie just past the right and bottom edges.
    struct Probe {
        int x, y;
        COLORREF c;
    } probes[] = {{2, 2, MakeColorRef(0, 0, 7)},
                  {3, 3, MakeColorRef(0, 0, 7)},
                  {4, 2, MakeColorRef(1, 0, 7)},
                  {9, 7, MakeColorRef(3, 2, 7)},
                  {8, 6, MakeColorRef(3, 2, 7)},
                  {10, 7, 0},
                  {9, 8, 0}};
    for (const Probe& p : probes)
        EXPECT_EQ(s.At(p.x, p.y), p.c) << p.x << "," << p.y;
    // Shrinking 4 columns onto 3 takes columns 0, 1 and 2 (j x 4 / 3).
    Surface t(3, 1);
    // The source rectangle holds row 1 alone, hence the green value of 1 in all three results.
    t.dc->StretchPixels(RECT{0, 0, 3, 1}, pic.view, RECT{0, 1, 4, 2});
    EXPECT_EQ(t.At(0, 0), MakeColorRef(0, 1, 7));
    EXPECT_EQ(t.At(1, 0), MakeColorRef(1, 1, 7));
    EXPECT_EQ(t.At(2, 0), MakeColorRef(2, 1, 7));
}

TEST(DrawSurface, CopyFromItselfOverlapping)
{
    Surface s(8, 1);
    for (int x = 0; x < 8; ++x)
        s.dc->FillRect(RECT{x, 0, x + 1, 1}, MakeColorRef(uint8_t(x), 0, 0));
    // The view describes the surface's own memory, so source and target overlap in the next call.
    PixelView self;
    ASSERT_TRUE(GetSurfacePixels(s.dc.get(), &self));
    s.dc->PutPixels(2, 0, 5, 1, self, 0, 0);
    // Columns 2 to 6 must show 0, 1, 2, 3, 4. Copying from left to right in place would read
    // columns already overwritten and give 0, 1, 0, 1, 0.
    for (int x = 2; x < 7; ++x)
        EXPECT_EQ(s.At(x, 0), MakeColorRef(uint8_t(x - 2), 0, 0)) << x;
}

// Creates the application once, before the first test of the group; the tests of the other groups
// do without it.
class DrawText : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { EnsureGuiApplication(); }
};

TEST_F(DrawText, HeightRuleCellAgainstCharacterHeight)
{
    Surface s(4, 4);
    const char* text = "Kestrova";
    // Positive heights are cell heights; negative ones are em heights, whose cell is taller.
    for (int32_t h : {12, 24}) {
        // The length is counted in bytes, which equals characters only for plain ASCII such as
        // this.
        const SIZE e = s.dc->MeasureText(Font("Arial", h), text, 8);
        EXPECT_NEAR(e.cy, h, 1) << h;
        EXPECT_GT(e.cx, h);
    }
    const SIZE em = s.dc->MeasureText(Font("Arial", -24), text, 8);
    const SIZE cell = s.dc->MeasureText(Font("Arial", 24), text, 8);
    EXPECT_GT(em.cy, 25);
    EXPECT_GT(em.cx, cell.cx);
    const FontMetricsInfo m = s.dc->GetFontMetrics(Font("Arial", 24));
    // The cell is made up of the parts above and below the baseline, with no further gap counted
    // in.
    EXPECT_EQ(m.height, m.ascent + m.descent);
    // Escapement changes where text goes, not how long it is.
    EXPECT_EQ(s.dc->MeasureText(Font("Arial", 24, 900), text, 8).cx, cell.cx);
}

TEST_F(DrawText, FaceTableMapsDataFileFaces)
{
    // Besides exact names the table must ignore case ("arial"), drop the leading @ of a vertical
    // face, and fall back to a sans family for a face it does not know.
    struct Case {
        const char* face;
        const char* family;
    } cases[] = {
        {"\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF",
         "IPAPGothic"},
        {"\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE6\x98\x8E\xE6\x9C\x9D", "IPAPMincho"},
        {"@IPAGothic", "IPAGothic"},
        {"arial", "DejaVu Sans"},
        {"Times New Roman", "DejaVu Serif"},
        {"FixedSys", "DejaVu Sans Mono"},
        {"No Such Face", "DejaVu Sans"}};
    for (const Case& c : cases)
        EXPECT_EQ(ResolveFaceFamily(c.face), c.family) << c.face;
}

TEST_F(DrawText, TextLandsBelowAndRightOfItsReferencePoint)
{
    Surface s(120, 60);
    const FontSpec font = Font("Arial", 24);
    s.dc->DrawText(10, 20, font, "HHH", 3, kWhite);
    const RECT ink = s.InkBox(0);
    const SIZE e = s.dc->MeasureText(font, "HHH", 3);
    // The reference point is the top left corner of the text cell, not the baseline.
    EXPECT_GE(ink.left, 10);
    EXPECT_GE(ink.top, 20);
    EXPECT_LE(ink.right, 10 + e.cx + 1);
    EXPECT_LE(ink.bottom, 20 + e.cy);
    // Also catches a blank surface, whose inside-out box would pass the two upper limits above.
    EXPECT_GT(ink.bottom - ink.top, 10);
    // Aliased: only the text colour and the background appear.
    EXPECT_EQ(s.Count(kWhite) + s.Count(0), 120 * 60);
}

TEST_F(DrawText, EscapementTurnsCounterClockwiseAboutTheReferencePoint)
{
    const FontSpec flat = Font("Arial", 20);
    struct Case {
        int32_t escapement;
        // Expected side of the ink relative to the reference point (60, 60).
        bool left, right, above, below;
    } cases[] = {{900, false, true, true, false},   // reads upwards, glyph tops face left
                 {1800, true, false, true, false},  // upside down, to the left and above
                 {2700, true, false, false, true}}; // reads downwards, cell to the left
    for (const Case& c : cases) {
        Surface s(120, 120);
        FontSpec f = flat;
        f.escapement = c.escapement;
        s.dc->DrawText(60, 60, f, "HHHH", 4, kWhite);
        const RECT ink = s.InkBox(0);
        // Without ink the box is inside out and would satisfy every side check below.
        ASSERT_LT(ink.left, ink.right) << c.escapement;
        // A flag that is false is not checked. The limits allow one pixel around 60: at 900 the
        // ink has to begin at x = 59 or later and end by y = 61.
        if (c.left) {
            EXPECT_LE(ink.right, 61) << c.escapement;
        }
        if (c.right) {
            EXPECT_GE(ink.left, 59) << c.escapement;
        }
        if (c.above) {
            EXPECT_LE(ink.bottom, 61) << c.escapement;
        }
        if (c.below) {
            EXPECT_GE(ink.top, 59) << c.escapement;
        }
    }
}

TEST_F(DrawText, JapaneseTextDrawsRealGlyphs)
{
    // Different characters give different ink; a missing glyph would draw the same box.
    auto ink = [](const char* text) {
        Surface s(48, 48);
        s.dc->DrawText(4, 4,
                       Font("\xEF\xBC\xAD\xEF\xBC\xB3 "
                            "\xEF\xBC\xB0\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF",
                            32),
                       text, std::strlen(text), kWhite);
        // Raw bytes are compared, so a difference in one pixel is enough to tell two characters
        // apart.
        return s.Bytes();
    };
    const auto sun = ink("\xE6\x97\xA5");     // the character for "sun"
    const auto book = ink("\xE6\x9C\xAC");    // "book"
    const auto kana = ink("\xE3\x81\x82");    // hiragana a
    const auto missing = ink("\xEE\x80\x80"); // a private-use code point no font has
    const std::vector<uint8_t> blank(sun.size(), 0);
    // Checked first, because blank surfaces would make the comparisons below meaningless.
    EXPECT_NE(sun, blank);
    EXPECT_NE(sun, book);
    EXPECT_NE(sun, kana);
    EXPECT_NE(sun, missing);
    EXPECT_NE(book, missing);
}

TEST_F(DrawText, VerticalFaceStandsWideCharactersUpright)
{
    // In a line turned to read downwards, an upright wide glyph keeps its own shape: the
    // vertical face draws the same ink as the plain face at escapement 0, moved.
    const char* one = "\xE6\x97\xA5"; // sun: taller than wide
    Surface plain(64, 64), vertical(64, 64);
    // 3 is the number of UTF-8 bytes in this single character.
    plain.dc->DrawText(8, 8, Font("IPAGothic", -32), one, 3, kWhite);
    // Drawn from x = 48 because the turned cell extends to the left of its reference point.
    vertical.dc->DrawText(48, 8, Font("@IPAGothic", -32, 2700), one, 3, kWhite);
    const RECT a = plain.InkBox(0), b = vertical.InkBox(0);
    ASSERT_LT(a.left, a.right);
    ASSERT_LT(b.left, b.right);
    EXPECT_EQ(b.right - b.left, a.right - a.left);
    EXPECT_EQ(b.bottom - b.top, a.bottom - a.top);
    // The character has to be taller than wide, otherwise a glyph lying on its side could pass the
    // size checks above.
    EXPECT_GT(a.bottom - a.top, a.right - a.left);
    // The cell lies left of the reference point and below it.
    EXPECT_LE(b.right, 49);
    EXPECT_GE(b.top, 8);
    // Narrow characters lie along the line: "1" turned reads wider than tall.
    Surface narrow(64, 64);
    narrow.dc->DrawText(48, 8, Font("@IPAGothic", -32, 2700), "1", 1, kWhite);
    const RECT c = narrow.InkBox(0);
    EXPECT_GT(c.right - c.left, c.bottom - c.top);
}

TEST_F(DrawText, ThreadsDrawTextAtTheSameTime)
{
    // The photo loader draws its counts while the interface draws its own text.
    auto draw = [](std::vector<uint8_t>* out) {
        // Each call has its own surface, so only the font and text code is shared between the
        // threads.
        Surface s(160, 40);
        for (int i = 0; i < 40; ++i) {
            s.dc->FillRect(RECT{0, 0, 160, 40}, 0);
            // The height goes through 20, 21 and 22, so the threads keep asking for different
            // fonts. The last round, i = 39, is back at 20, and since each round first clears the
            // surface, only that one remains.
            s.dc->DrawText(2, 2, Font("Arial", 20 + i % 3), "12 / 345", 8, kWhite);
            s.dc->DrawText(2, 20, Font("IPAGothic", -16), "\xE6\x97\xA5\xE6\x9C\xAC", 6, kWhite);
        }
        *out = s.Bytes();
    };
    std::vector<uint8_t> alone;
    // Drawn before the other threads start, as the reference for their results.
    draw(&alone);
    // Sized in full beforehand, because the threads keep pointers to its elements and growth would
    // move them.
    std::vector<std::vector<uint8_t>> results(4);
    std::vector<std::thread> threads;
    for (auto& r : results)
        threads.emplace_back(draw, &r);
    // All threads must have finished before any result is read.
    for (auto& t : threads)
        t.join();
    for (const auto& r : results)
        EXPECT_EQ(r, alone);
}

TEST_F(DrawText, WrappedTextMeasuresItsLines)
{
    Surface s(100, 200);
    const FontSpec font = Font("Arial", 20);
    const char* text = "one two three four five six";
    // With the last argument true the call only returns the height; in a box 1000 wide the word
    // takes one line.
    const int32_t one =
        s.dc->DrawTextWrapped(RECT{0, 0, 1000, 200}, font, "one", 3, kWhite, 0, true);
    const int32_t many =
        s.dc->DrawTextWrapped(RECT{0, 0, 60, 200}, font, text, std::strlen(text), kWhite, 0, true);
    EXPECT_NEAR(one, 20, 2);
    // The six words cannot fit side by side in 60 pixels and must take at least three lines.
    EXPECT_GE(many, 3 * one);
    EXPECT_EQ(s.Count(0), 100 * 200); // measuring draws nothing
    s.dc->DrawTextWrapped(RECT{0, 0, 60, 200}, font, text, std::strlen(text), kWhite, 1, false);
    const RECT ink = s.InkBox(0);
    EXPECT_LE(ink.right, 60);
    // Ink this far down shows that drawing breaks the lines too, not just measuring.
    EXPECT_GE(ink.bottom, 2 * one);
}

} // namespace
