// Layout geometry: millimetres, preview scaling and printer conversions at 360, 720 and 1440
// dots per inch, and the shared caption drawing (shortened, turned, shadowed).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/DibSurface.h"
#include "common/DrawHelpers.h"
#include "layout/LayoutUnit.h"
#include "platform/DrawFonts.h"

namespace
{

// The right margin copies the left and the bottom copies the top, so a case sets two numbers and
// gets a symmetric sheet. Margins may be negative, which the conversion cases below rely on.
LayoutPaperInfo Sheet(int32_t left, int32_t top, bool overhang)
{
    LayoutPaperInfo paper;
    paper.marginLeft = left;
    paper.marginTop = top;
    paper.marginRight = left;
    paper.marginBottom = top;
    paper.paperRect = RECT{0, 0, 2976, 4209};
    paper.sheetOrRoll = 1;
    paper.sheetOverhang = overhang ? 1 : 0;
    return paper;
}

// Both axes get the same resolution. An override of 0 means none; any other value takes the place
// of `dpi` in the conversions, as the cases with both set show.
PrinterResolution Printer(int32_t dpi, int32_t offsetX, int32_t offsetY, int32_t override = 0)
{
    PrinterResolution p;
    p.resolutionX = dpi;
    p.resolutionY = dpi;
    p.resolutionOverride = override;
    p.physicalOffsetX = offsetX;
    p.physicalOffsetY = offsetY;
    return p;
}

} // namespace

TEST(LayoutUnitTest, MillimetresAndPrinterLengths)
{
    // At 360 units per inch 5 mm is 70.87 units and 10 mm is 141.73; both are cut down, not
    // rounded.
    EXPECT_EQ(MillimetresToLayoutUnits(5), 70);
    EXPECT_EQ(MillimetresToLayoutUnits(10), 141);
    EXPECT_EQ(MillimetresToLayoutUnits(0), 0);
    // The result is length * resolution / 360, so 71 units at 720 dpi give 142. In the seventh
    // case the override of 1440 wins over 720 and 4 units become 16; at 240 dpi the length
    // shrinks.
    struct Case {
        int32_t dpi, override, length, want;
    } cases[] = {{360, 0, 2, 2},    {720, 0, 2, 4},     {1440, 0, 2, 8},    {360, 0, 42, 42},
                 {720, 0, 71, 142}, {1440, 0, 92, 368}, {720, 1440, 4, 16}, {240, 0, 360, 240}};
    for (const Case& c : cases)
        EXPECT_EQ(
            ScaleLengthToPrinter(c.length, Printer(c.dpi, 0, 0, c.override), LAYOUT_UNITS_PER_INCH),
            c.want)
            << c.dpi << " " << c.length;
}

TEST(LayoutUnitTest, LayoutRectToPrinterTable)
{
    // A square inch, one inch from the left and two from the top, so that a mix-up of the axes
    // shows in the results.
    const RECT r{360, 720, 720, 1080};
    struct Case {
        const char* what;
        LayoutPaperInfo paper;
        PrinterResolution printer;
        // Normally each edge is scaled and the physical offset taken off: 360 * 2 - 10 = 710. A
        // negative margin is scaled and subtracted in place of the offset, on its own axis only:
        // 720 + 72 = 792 across, while the top stays 1440 - 20 = 1420. With overhang, the override
        // decides whether the margins shift the result at all.
        RECT want;
    } cases[] = {
        {"360 dpi, offsets taken off",
         Sheet(42, 198, false),
         Printer(360, 10, 20),
         {350, 700, 710, 1060}},
        {"720 dpi doubles first",
         Sheet(42, 198, false),
         Printer(720, 10, 20),
         {710, 1420, 1430, 2140}},
        {"1440 dpi", Sheet(42, 198, false), Printer(1440, 10, 20), {1430, 2860, 2870, 4300}},
        {"negative left margin replaces the left offset",
         Sheet(-36, 0, false),
         Printer(720, 10, 20),
         {792, 1420, 1512, 2140}},
        {"overhang with a resolution override",
         Sheet(-36, -42, true),
         Printer(360, 10, 20, 720),
         {792, 1524, 1512, 2244}},
        {"overhang without override is only scaled",
         Sheet(-36, -42, true),
         Printer(1440, 10, 20),
         {1440, 2880, 2880, 4320}},
    };
    for (const Case& c : cases) {
        RECT out;
        LayoutRectToPrinter(&out, r, c.paper, c.printer);
        EXPECT_EQ(out, c.want) << c.what << ": " << out.left << "," << out.top << "," << out.right
                               << "," << out.bottom;
    }
    // x = 0 with a left margin of -36 at 720 dpi lies 72 pixels right of the printable origin.
    POINT p;
    LayoutPointToPrinter(&p, POINT{0, 0}, Sheet(-36, 0, false), Printer(720, 0, 0));
    EXPECT_EQ(p.x, 72);
    EXPECT_EQ(p.y, 0);
    // Each product is divided on its own: 1 unit at 500 dpi is 1 pixel, twice is 2 and not 2.77.
    RECT small;
    LayoutRectToPrinter(&small, RECT{1, 1, 2, 2}, Sheet(-1, 0, false), Printer(500, 0, 0));
    // Integer division cuts toward zero, so -500 / 360 is -1 and the expected edge is 2.
    EXPECT_EQ(small.left, 1 - (-1 * 500 / 360));
}

TEST(LayoutUnitTest, PreviewScalesAlongTheLongerSide)
{
    struct Case {
        SIZE paper, preview;
        // One factor serves both axes, taken from the paper's longer side. The A4 width becomes
        // 2976 * 420 / 4209 = 296.96, cut to 296, one pixel short of the 297 the preview has. For
        // equal sides the factor is 200 / 1000, from the heights.
        RECT in, want;
    } cases[] = {
        // A4 portrait shown 420 pixels high: every coordinate x 420 / 4209.
        {{2976, 4209}, {297, 420}, {0, 0, 2976, 4209}, {0, 0, 296, 420}},
        {{2976, 4209}, {297, 420}, {1000, 2000, 1500, 2500}, {99, 199, 149, 249}},
        // Landscape: along the width.
        {{4209, 2976}, {420, 297}, {4209, 0, 4209, 2976}, {420, 0, 420, 296}},
        // Equal sides: the second side.
        {{1000, 1000}, {300, 200}, {500, 500, 1000, 1000}, {100, 100, 200, 200}},
    };
    for (const Case& c : cases) {
        RECT out;
        ScaleRectToPreview(&out, c.in, c.paper, c.preview);
        EXPECT_EQ(out, c.want) << out.left << "," << out.top << "," << out.right << ","
                               << out.bottom;
    }
    // 100 * 420 / 4209 is 9.98, cut to 9.
    EXPECT_EQ(ScaleLengthToPreview(100, SIZE{2976, 4209}, SIZE{297, 420}), 9);
    SIZE s;
    ScaleSizeToPreview(&s, SIZE{2976, 4209}, SIZE{2976, 4209}, SIZE{297, 420});
    EXPECT_EQ(s, (SIZE{296, 420}));
    EXPECT_EQ(ScaleLengthToPreview(100, SIZE{0, 0}, SIZE{297, 420}), 0); // no paper: no division
}

TEST(LayoutUnitTest, RescaleToTheCanvasResolution)
{
    // `old` is the resolution the rectangle was made for. Each edge is multiplied by the new
    // resolution and divided by the old, so 1439 * 240 / 1440 = 239.8 becomes 239. An override
    // again replaces the dpi, and an old resolution of 0 yields an empty rectangle instead of a
    // division by zero.
    struct Case {
        int32_t dpi, override, old;
        RECT in, want;
    } cases[] = {{240, 0, 720, {720, 1440, 2160, 2880}, {240, 480, 720, 960}},
                 {240, 0, 1440, {1440, 0, 2880, 1439}, {240, 0, 480, 239}},
                 {720, 240, 360, {360, 360, 720, 720}, {240, 240, 480, 480}},
                 {720, 0, 0, {1, 2, 3, 4}, {0, 0, 0, 0}}};
    for (const Case& c : cases) {
        RECT out;
        RescaleRectToResolution(&out, c.in, Printer(c.dpi, 0, 0, c.override), c.old);
        EXPECT_EQ(out, c.want) << c.dpi << " from " << c.old;
    }
    SIZE s;
    // The sign survives the scaling, so negative extents stay negative.
    RescaleSizeToResolution(&s, SIZE{36, -18}, Printer(720, 0, 0), 360);
    EXPECT_EQ(s, (SIZE{72, -36}));
}

class LayoutTextTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { EnsureGuiApplication(); }
    // A fatal failure here keeps the test body from running, so the tests can use the surface
    // without checking it.
    void SetUp() override { ASSERT_EQ(CreateDibSurface(&surface, SIZE{200, 200}, 24), 0); }
    void TearDown() override { DestroyDibSurface(&surface); }
    // Bounding box of all pixels that are not black, in top-down coordinates with right and bottom
    // exclusive. It works only on a black background. With nothing drawn it stays {200, 200, 0,
    // 0}, where left exceeds right, which is how a caller recognises an empty surface.
    RECT Ink() const
    {
        RECT box{200, 200, 0, 0};
        const size_t stride = GetDibStride(200 * 24);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) {
                // Rows are stored bottom-up, so row y from the top is row 199 - y in memory; each
                // pixel takes three bytes.
                const uint8_t* p = surface.pixels + (199 - y) * stride + 3 * x;
                if (p[0] | p[1] | p[2]) {
                    box.left = std::min(box.left, x);
                    box.top = std::min(box.top, y);
                    box.right = std::max(box.right, x + 1);
                    box.bottom = std::max(box.bottom, y + 1);
                }
            }
        return box;
    }
    static LayoutTextStyle Style(int rotation)
    {
        LayoutTextStyle style;
        std::strcpy(style.font.face, "Arial");
        style.font.height = 16;
        style.font.alignAcross = 1;
        // White, so that the text stands out from the black background that Ink() takes as empty.
        style.font.color[0] = style.font.color[1] = style.font.color[2] = 255;
        style.rotation = rotation;
        return style;
    }
    DibSurface surface;
};

TEST_F(LayoutTextTest, TurnedCaptionsStayInTheirRectangle)
{
    // A caption box tall for the quarter turns, wide for 0 and 180.
    for (int rotation : {0, 90, 180, 270}) {
        // The four turns share one surface; without clearing it, Ink() would also measure the
        // captions of earlier turns.
        surface.dc->FillRect(RECT{0, 0, 200, 200}, 0);
        const bool across = rotation == 90 || rotation == 270;
        const RECT box = across ? RECT{80, 40, 100, 160} : RECT{40, 90, 160, 110};
        const int used = DrawPreviewText(surface.dc, "Caption 2026 long text", box, Style(rotation),
                                         LayoutPaperInfo(), 1);
        const RECT ink = Ink();
        // Fails when nothing was drawn. The bounds below would partly pass on the inverted empty
        // box.
        ASSERT_LT(ink.left, ink.right) << rotation;
        // One pixel of tolerance on each side.
        EXPECT_GE(ink.left, box.left - 1) << rotation;
        EXPECT_GE(ink.top, box.top - 1) << rotation;
        EXPECT_LE(ink.right, box.right + 1) << rotation;
        EXPECT_LE(ink.bottom, box.bottom + 1) << rotation;
        EXPECT_LE(used, 120) << rotation; // shortened to the box's length
        // More than half of the 120 pixels must be used, so cutting the text down to almost
        // nothing fails too.
        EXPECT_GT(used, 60) << rotation;
    }
}

TEST_F(LayoutTextTest, PrintTextDrawsTheShadowFirst)
{
    LayoutTextStyle style = Style(0);
    style.shadowX = 18; // 18 units at 720 dpi: 36 pixels
    style.shadowY = 0;
    style.shadowColor[0] = 255; // red shadow under white text
    style.shadowColor[1] = style.shadowColor[2] = 0;
    const int used = DrawPrintText(surface.dc, "Hi", RECT{10, 10, 190, 40}, style,
                                   LayoutPaperInfo(), Printer(720, 0, 0), 0);
    EXPECT_GT(used, 0);
    const RECT ink = Ink();
    RECT text;
    MeasureTextExtent(surface.dc, &text, "Hi", style.font);
    // Text and shadow together span the text width plus the 36 pixel shift; 30 leaves 6 pixels of
    // slack.
    EXPECT_GE(ink.right - ink.left, text.right + 30); // text and shadow 36 pixels apart
    int red = 0;
    const size_t stride = GetDibStride(200 * 24);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            const uint8_t* p = surface.pixels + (199 - y) * stride + 3 * x;
            // Bytes lie in the order blue, green, red. Only pure red counts, so shadow pixels
            // covered by white text or blended at the edges are left out.
            red += p[2] == 255 && p[1] == 0 && p[0] == 0;
        }
    EXPECT_GT(red, 20);
}

TEST(UnitConversionTest, TwipsAndPointsToDeviceAndBack)
{
    UnitConversion twips;
    struct Case {
        // The result is value * dpi * scale / (base * 100), with `scale` in percent: 1440 * 720 at
        // 50 is 360. A result smaller than `minimum` is raised to it with the sign kept: 1 twip at
        // 360 dpi is a quarter pixel and becomes 2, and -1 becomes -2. A resolution of 0 gives 0.
        int32_t base, value, dpi, scale, minimum, device;
    } cases[] = {{1440, 1440, 360, 100, 0, 360}, {1440, 1440, 720, 50, 0, 360},
                 {1440, 720, 1440, 100, 0, 720}, {72, 72, 360, 100, 0, 360},
                 {72, 1, 360, 100, 0, 5},        {1440, 1, 360, 100, 2, 2},
                 {1440, -1, 360, 100, 2, -2},    {1440, 0, 360, 100, 0, 0},
                 {1440, 100, 0, 100, 0, 0}};
    for (const Case& c : cases) {
        twips.SetBaseUnit(c.base);
        EXPECT_EQ(twips.ToDevice(c.value, c.dpi, c.scale, c.minimum), c.device)
            << c.base << " " << c.value;
    }
    twips.SetBaseUnit(TWIPS_PER_INCH);
    EXPECT_EQ(twips.FromDevice(360, 360, 100), 1440);
    // The percentage is undone on the way back: 360 pixels at 720 dpi and 50 percent are a full
    // inch.
    EXPECT_EQ(twips.FromDevice(360, 720, 50), 1440);
    EXPECT_EQ(twips.FromDevice(5, 0, 100), 0); // no division by zero
    // A base of 0 is not taken over, since it would later be a divisor; twips stay in force.
    twips.SetBaseUnit(0);
    EXPECT_EQ(twips.GetBaseUnit(), TWIPS_PER_INCH);
    RECT r;
    // The minimum applies to width and height, not to the corner. One twip comes to less than a
    // pixel on either axis, so each extent is raised to 3: right is 360 + 3, bottom 1440 + 3.
    twips.RectToDevice(&r, RECT{1440, 2880, 1441, 2881}, 360, 720, 100, 3);
    EXPECT_EQ(r, (RECT{360, 1440, 363, 1443}));
    RECT back;
    twips.RectFromDevice(&back, RECT{360, 1440, 720, 2880}, 360, 720, 100);
    EXPECT_EQ(back, (RECT{1440, 2880, 2880, 5760}));
    SIZE s;
    // Each axis uses its own resolution: half an inch at 200 percent is 360 pixels across and 1440
    // down.
    twips.SizeToDevice(&s, SIZE{720, 720}, 360, 1440, 200);
    EXPECT_EQ(s, (SIZE{360, 1440}));
    POINT p;
    twips.PointFromDevice(&p, POINT{180, 360}, 360, 360, 100);
    EXPECT_EQ(p, (POINT{720, 1440}));
}
