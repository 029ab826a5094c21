// Pen lines, frames, fills, clips and pictures of the drawing helpers, probed pixel by pixel.
#include <gtest/gtest.h>

#include "DrawTestSupport.h"
#include "common/Result.h"

using namespace drawtest;

// Draws on small surfaces in memory and checks the result by single pixels, by the number of
// pixels of a colour, by the box around the painted ones, or by comparing all bytes before and
// after. A surface starts black unless a colour is given. Edges differ between helpers:
// FillRectColor paints the right and bottom edge of its rectangle, while the context's own
// FillRect, the clips and the picture copies stop before them, so expected counts depend on which
// one is used.
TEST(DibSurfaceTest, HeaderAndRowSize)
{
    TestSurface t(5, 3);
    ASSERT_NE(t.s.dc, nullptr);
    const BITMAPINFOHEADER& h = t.s.header;
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 5);
    EXPECT_EQ(h.biHeight, 3);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(h.biCompression, 0u);
    EXPECT_EQ(h.biSizeImage, 16u * 3); // 15 bytes padded to 16
    DibSurface bad;
    // A width of 0 is refused and leaves no context behind, so the same object can be tried again.
    EXPECT_EQ(CreateDibSurface(&bad, SIZE{0, 10}, 24), ERR_NOMEMORY);
    EXPECT_EQ(bad.dc, nullptr);
    EXPECT_EQ(CreateDibSurface(&bad, SIZE{10, 10}, 8), ERR_UNSUPPORTED);
    DestroyDibSurface(&bad); // harmless on an empty surface
}

TEST(FillRectColorTest, RightAndBottomEdgesIncluded)
{
    TestSurface t(32, 32, kWhite);
    FillRectColor(t.s.dc, RECT{10, 10, 20, 20}, kRed, 0);
    // Both edges count: 10 to 20 is 11 pixels, and 11 x 11 = 121.
    EXPECT_EQ(t.Count(kRed), 121);
    EXPECT_EQ(t.At(20, 20), kRed);
    EXPECT_EQ(t.At(21, 20), kWhite);
    EXPECT_EQ(t.At(9, 10), kWhite);
    FillRectOnSurface(t.s, 0, 0, 1, 1, kBlue, 0);
    FillRectAreaOnSurface(t.s, RECT{30, 30, 40, 40}, kBlue, 0); // cut at the surface
    // The first fill covers 0 to 1 both ways, 2 x 2 = 4 pixels; the second is cut to 30 to 31,
    // again 4.
    EXPECT_EQ(t.Count(kBlue), 4 + 4);
}

TEST(DrawPenLineTest, DottedLineIsThickenedAcrossItsDirection)
{
    struct Case {
        POINT from, to;
        // Right and bottom lie one past the last painted pixel, as in the box that InkBox gives:
        // rows 5, 6 and 7 are top 5, bottom 8.
        RECT allowed; // every painted pixel lies here
        int lanes;    // distinct rows (flat) or columns (steep) painted
    } cases[] = {
        {{0, 5}, {10, 5}, {0, 5, 10, 8}, 3}, // rows 5, 6 and 7
        {{5, 0}, {5, 10}, {5, 0, 8, 10}, 3}, // a steep line thickens to the right
    };
    for (const Case& c : cases) {
        TestSurface t(20, 20);
        DrawPenLine(t.s.dc, c.from, c.to, 3, kWhite, 0, 1);
        const RECT ink = t.InkBox(kBlack);
        EXPECT_GE(ink.left, c.allowed.left);
        EXPECT_GE(ink.top, c.allowed.top);
        EXPECT_LE(ink.right, c.allowed.right);
        EXPECT_LE(ink.bottom, c.allowed.bottom);
        const bool flat = c.from.y == c.to.y;
        EXPECT_EQ(flat ? ink.bottom - ink.top : ink.right - ink.left, c.lanes);
        // Dotted: some pixels along the line stay off.
        EXPECT_LT(t.Count(kWhite), 3 * 10);
        // A solid line would set 3 x 10 = 30 pixels; more than 12 must be on, so a nearly empty
        // line fails as well.
        EXPECT_GT(t.Count(kWhite), 3 * 4);
    }
}

TEST(DrawPenLineTest, SolidLineAndXorModeStaysSet)
{
    TestSurface t(20, 20);
    DrawPenLine(t.s.dc, POINT{2, 4}, POINT{12, 4}, 1, kRed, 0, 0);
    // The end point is not painted: x runs from 2 to 11, which is 10 pixels.
    EXPECT_EQ(t.Count(kRed), 10);
    DrawPenLine(t.s.dc, POINT{2, 4}, POINT{12, 4}, 1, kRed, 1, 0);
    // Red combined by xor with the red already there gives black, so the second line wipes out the
    // first.
    EXPECT_EQ(t.Count(kRed), 0);
    EXPECT_EQ(t.s.dc->GetRasterOp(), RasterOp::Xor);
    // The line left the context in xor mode. A fill with mode 0 sets copy mode itself and doesn't
    // rely on what the last drawing used.
    FillRectColor(t.s.dc, RECT{0, 0, 0, 0}, kWhite, 0);
    EXPECT_EQ(t.s.dc->GetRasterOp(), RasterOp::Copy);
}

TEST(DrawRectFrameTest, OnePixelFrameIsTheRectangleOutline)
{
    TestSurface t(20, 20);
    DrawRectFrame(t.s.dc, RECT{2, 3, 12, 9}, 1, kWhite, 0, 0);
    const RECT ink = t.InkBox(kBlack);
    EXPECT_EQ(ink.left, 2);
    EXPECT_EQ(ink.top, 3);
    EXPECT_EQ(ink.right, 12);
    EXPECT_EQ(ink.bottom, 9);
    // The outline is 10 wide and 6 high: two full rows of 10, and two columns of 4 between them,
    // so that no corner is counted twice.
    EXPECT_EQ(t.Count(kWhite), 2 * 10 + 2 * 4);
    EXPECT_EQ(t.At(5, 5), kBlack); // null brush: the inside stays
}

TEST(DrawRectFrameTest, XorFrameDrawnTwiceLeavesTheSurfaceUnchanged)
{
    for (int dashed = 0; dashed <= 1; ++dashed)
        for (int width : {1, 2, 3, 7}) {
            TestSurface t(60, 50);
            // A varied background makes every change visible. The largest values, 59 x 3 = 177 and
            // 49 x 4 = 196, still fit a byte.
            for (int y = 0; y < 50; ++y)
                for (int x = 0; x < 60; ++x)
                    t.s.dc->FillRect(RECT{x, y, x + 1, y + 1},
                                     MakeColorRef(uint8_t(x * 3), uint8_t(y * 4), uint8_t(x + y)));
            const auto before = t.Bytes();
            DrawRectFrame(t.s.dc, RECT{5, 6, 50, 40}, width, kWhite, 1, dashed);
            // Without this check a frame that draws nothing would pass the comparison below.
            EXPECT_NE(t.Bytes(), before) << width << " dashed " << dashed;
            DrawRectFrame(t.s.dc, RECT{5, 6, 50, 40}, width, kWhite, 1, dashed);
            // Xor undoes itself only where both drawings touch the same pixels, so dashes must
            // fall in the same places each time.
            EXPECT_EQ(t.Bytes(), before) << width << " dashed " << dashed;
        }
}

TEST(DrawRectFrameTest, DashesAndGapsAreAsLongAsThePen)
{
    TestSurface t(40, 20);
    DrawRectFrame(t.s.dc, RECT{0, 0, 40, 20}, 1, kWhite, 0, 1);
    std::string top;
    for (int x = 0; x < 12; ++x)
        top += t.At(x, 0) == kWhite ? '#' : '.';
    EXPECT_EQ(top, "#.#.#.#.#.#.");
    TestSurface w(40, 20);
    // With a pen of 3, dash and gap are 3 pixels each, counted from the left edge at x = 4.
    DrawRectFrame(w.s.dc, RECT{4, 4, 36, 16}, 3, kWhite, 0, 1);
    std::string row;
    for (int x = 4; x < 16; ++x)
        row += w.At(x, 4) == kWhite ? '#' : '.';
    EXPECT_EQ(row, "###...###...");
}

TEST(ClipTest, SetRectClipCombinesAndRestoreBringsTheOldClipBack)
{
    TestSurface t(40, 40);
    ClipState outer, inner;
    ASSERT_EQ(SetRectClip(&outer, t.s.dc, RECT{0, 0, 20, 40}, RGN_AND), 0);
    ASSERT_EQ(SetRectClipOnSurface(&inner, t.s, RECT{10, 10, 30, 30}, RGN_AND), 0);
    // Only the overlap of both clips is painted: columns 10 to 19 and rows 10 to 29, which is 10 x
    // 20 pixels.
    FillRectColor(t.s.dc, RECT{0, 0, 39, 39}, kRed, 0);
    EXPECT_EQ(t.InkBox(kBlack).left, 10);
    EXPECT_EQ(t.InkBox(kBlack).right, 20);
    EXPECT_EQ(t.Count(kRed), 10 * 20);
    // Clips are undone in reverse order, because each state holds the clip that was in force
    // before it. After this one the outer clip applies again, and its 20 x 40 pixels turn blue.
    RestoreClip(t.s.dc, &inner.saved);
    FillRectColor(t.s.dc, RECT{0, 0, 39, 39}, kBlue, 0);
    EXPECT_EQ(t.Count(kBlue), 20 * 40);
    RestoreClipOnSurface(t.s, &outer.saved);
    // This pixel lies outside both clips, so it can be painted only once the outer one is gone
    // too.
    FillRectColor(t.s.dc, RECT{39, 39, 39, 39}, kGreen, 0);
    EXPECT_EQ(t.At(39, 39), kGreen);
    // Mode 0 removes the clip; RGN_DIFF cuts a hole.
    ClipState hole, none;
    SetRectClip(&hole, t.s.dc, RECT{5, 5, 10, 10}, RGN_DIFF);
    FillRectColor(t.s.dc, RECT{0, 0, 39, 39}, kWhite, 0);
    // The hole keeps the blue of the earlier fill, while the white goes around it.
    EXPECT_EQ(t.At(7, 7), kBlue);
    EXPECT_EQ(t.At(2, 2), kWhite);
    SetRectClip(&none, t.s.dc, RECT{5, 5, 10, 10}, 0);
    DrawRegion any;
    EXPECT_FALSE(t.s.dc->GetClip(&any));
    RestoreClip(t.s.dc, nullptr);
}

TEST(DrawDibTest, MaskedPicturesAreRefusedByThePlainForms)
{
    TestSurface t(10, 10, kWhite);
    // The mask is opaque everywhere, so it is the presence of a mask that causes the refusal, not
    // its values.
    TestPicture masked(4, 4, [](int, int) { return uint8_t(255); });
    const auto before = t.Bytes();
    EXPECT_EQ(DrawDib(t.s.dc, RECT{0, 0, 4, 4}, masked.image, RECT{0, 0, 4, 4}), ERR_UNSUPPORTED);
    EXPECT_EQ(DrawDibStretched(t.s.dc, RECT{0, 0, 8, 8}, masked.image, RECT{0, 0, 4, 4}),
              ERR_UNSUPPORTED);
    EXPECT_EQ(t.Bytes(), before);
}

TEST(DrawDibTest, StretchedMaskedDrawAndSurfaceCopyAreNotOffered)
{
    TestSurface t(10, 10, kWhite);
    TestPicture masked(4, 4, [](int, int) { return uint8_t(255); });
    TestPicture plain(4, 4);
    const auto before = t.Bytes();
    for (const DibImage* pic : {&masked.image, &plain.image}) {
        EXPECT_EQ(DrawDibStretchedMasked(t.s.dc, RECT{0, 0, 8, 8}, *pic, RECT{0, 0, 4, 4}),
                  ERR_UNSUPPORTED);
    }
    DibImage out;
    out.pixels = reinterpret_cast<uint8_t*>(&out); // a marker that must survive
    EXPECT_EQ(CopySurfaceRect24(t.s, RECT{0, 0, 5, 5}, &out), ERR_UNSUPPORTED);
    EXPECT_EQ(out.pixels, reinterpret_cast<uint8_t*>(&out));
    EXPECT_EQ(t.Bytes(), before);
}

TEST(DrawDibTest, PlainAndStretchedCopiesHitTheExpectedPixels)
{
    TestSurface t(20, 20);
    TestPicture pic(4, 3);
    // A 3 x 2 part starting at source column 1 lands at (1, 1), so target (3, 2) shows source (3,
    // 1) and column 4 stays black.
    ASSERT_EQ(DrawDib(t.s.dc, RECT{1, 1, 4, 3}, pic.image, RECT{1, 0, 4, 2}), 0);
    EXPECT_EQ(t.At(1, 1), TestPicture::ColorAt(1, 0));
    EXPECT_EQ(t.At(3, 2), TestPicture::ColorAt(3, 1));
    EXPECT_EQ(t.At(4, 1), kBlack);
    ASSERT_EQ(DrawDibStretched(t.s.dc, RECT{8, 8, 20, 17}, pic.image, RECT{0, 0, 4, 3}), 0);
    // 4 x 3 onto 12 x 9: source pixel (x, y) covers [8 + 3x, 8 + 3x + 3) x [8 + 3y, ...).
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            // The first and the last pixel of each 3 x 3 block are probed, which catches a block
            // that is shifted or too small.
            EXPECT_EQ(t.At(8 + 3 * x, 8 + 3 * y), TestPicture::ColorAt(x, y));
            EXPECT_EQ(t.At(10 + 3 * x, 10 + 3 * y), TestPicture::ColorAt(x, y));
        }
}

TEST(DrawDibMaskedTest, BlendsThroughTheMask)
{
    // Columns of the mask: 0, 128, 255, 64.
    const uint8_t masks[4] = {0, 128, 255, 64};
    TestPicture pic(4, 2, [&](int x, int) { return masks[x]; });
    TestSurface t(8, 8, MakeColorRef(100, 50, 0));
    ASSERT_EQ(DrawDibMasked(t.s, RECT{2, 3, 6, 5}, pic.image, RECT{0, 0, 4, 2}), 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const COLORREF p = TestPicture::ColorAt(x, y);
            const unsigned m = masks[x];
            auto blend = [&](unsigned pv, unsigned sv) {
                // The weights add up to 256: mask 128 over a surface value of 100 with a picture
                // value of 200 gives (128 x 200 + 128 x 100) >> 8 = 150. Mask 255 needs its own
                // case, since 255 over 0 would otherwise come out as 254.
                return m == 255 ? pv : (m * pv + (256 - m) * sv) >> 8;
            };
            const COLORREF want =
                MakeColorRef(uint8_t(blend(ColorRed(p), 100)), uint8_t(blend(ColorGreen(p), 50)),
                             uint8_t(blend(ColorBlue(p), 0)));
            EXPECT_EQ(t.At(2 + x, 3 + y), want) << x << "," << y;
        }
    // Mask 0 leaves the surface, mask 255 copies exactly.
    EXPECT_EQ(t.At(2, 3), MakeColorRef(100, 50, 0));
    EXPECT_EQ(t.At(4, 3), TestPicture::ColorAt(2, 0));
    EXPECT_EQ(t.At(1, 3), MakeColorRef(100, 50, 0));
}

TEST(DrawDibMaskedTest, DestinationPartlyOffTheSurfaceIsCut)
{
    // A checkerboard: pixels whose x + y is odd are opaque, so an offset wrong by one in either
    // direction swaps painted and unpainted pixels.
    TestPicture pic(6, 6, [](int x, int y) { return uint8_t((x + y) % 2 ? 255 : 0); });
    TestSurface t(4, 4);
    ASSERT_EQ(DrawDibMasked(t.s, RECT{-3, -2, 3, 4}, pic.image, RECT{0, 0, 6, 6}), 0);
    // Surface (0, 0) shows picture (3, 2), which is opaque; (1, 0) shows (4, 2), transparent.
    EXPECT_EQ(t.At(0, 0), TestPicture::ColorAt(3, 2));
    EXPECT_EQ(t.At(1, 0), kBlack);
    EXPECT_EQ(t.At(2, 0), TestPicture::ColorAt(5, 2));
    EXPECT_EQ(t.At(3, 0), kBlack); // destination ends at x = 3
    // A target wholly off the surface is a success with nothing to draw, not an error.
    EXPECT_EQ(DrawDibMasked(t.s, RECT{10, 10, 16, 16}, pic.image, RECT{0, 0, 6, 6}), 0);
    // A picture without a mask goes the plain way.
    TestPicture plain(2, 2);
    EXPECT_EQ(DrawDibMasked(t.s, RECT{0, 0, 2, 2}, plain.image, RECT{0, 0, 2, 2}), 0);
    EXPECT_EQ(t.At(1, 1), TestPicture::ColorAt(1, 1));
}

TEST(DrawDibScaledMaskedTest, ScalesPixelsAndMaskByNearestNeighbour)
{
    // Left half opaque, right half transparent.
    TestPicture pic(4, 2, [](int x, int) { return uint8_t(x < 2 ? 255 : 0); });
    TestSurface t(16, 8, kWhite);
    ASSERT_EQ(DrawDibScaledMasked(t.s, RECT{0, 0, 16, 8}, pic.image, RECT{0, 0, 4, 2}), 0);
    EXPECT_EQ(t.At(0, 0), TestPicture::ColorAt(0, 0));
    // Each source pixel covers 4 x 4 target pixels: 7 / 4 = 1 is the last opaque column, and 8 / 4
    // = 2 the first transparent one.
    EXPECT_EQ(t.At(7, 7), TestPicture::ColorAt(1, 1));
    EXPECT_EQ(t.At(4, 3), TestPicture::ColorAt(1, 0));
    EXPECT_EQ(t.At(8, 0), kWhite);
    EXPECT_EQ(t.At(15, 7), kWhite);
}

TEST(DrawDibScaledMaskedTest, HugeDestinationDrawsItsVisiblePart)
{
    // A zoom 5000 pixels wide: only the part on the surface is scaled and drawn.
    TestPicture pic(10, 10, [](int, int) { return uint8_t(255); });
    TestSurface t(50, 50, kWhite);
    ASSERT_EQ(DrawDibScaledMasked(t.s, RECT{0, 0, 5000, 5000}, pic.image, RECT{0, 0, 10, 10}), 0);
    EXPECT_EQ(t.At(0, 0), TestPicture::ColorAt(0, 0));
    EXPECT_EQ(t.At(49, 49), TestPicture::ColorAt(0, 0)); // source column 49 x 10 / 5000 = 0
    // Now only the far corner is visible. Target pixel 9 lies 4999 into the zoom, and 4999 x 10 /
    // 5000 gives source column 9.
    ASSERT_EQ(DrawDibScaledMasked(t.s, RECT{-4990, -4990, 10, 10}, pic.image, RECT{0, 0, 10, 10}),
              0);
    EXPECT_EQ(t.At(9, 9), TestPicture::ColorAt(9, 9));
    EXPECT_EQ(t.At(10, 10), TestPicture::ColorAt(0, 0)); // left from the first drawing
}

TEST(BlitRotatedTest, QuarterTurnIsCounterClockwise)
{
    // No source colour is black, so the black pixels left in the target show that exactly 3 x 2 =
    // 6 were written.
    TestSurface src(3, 2);
    // Source (x, y) holds colour (x, y).
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            src.s.dc->FillRect(RECT{x, y, x + 1, y + 1},
                               MakeColorRef(uint8_t(10 * x + 1), uint8_t(10 * y + 1), 9));
    TestSurface dst(10, 10);
    // A quarter turn swaps the sides: the 3 x 2 source needs a target 2 wide and 3 high.
    ASSERT_EQ(BlitRotated(dst.s.dc, RECT{4, 4, 6, 7}, src.s, RECT{0, 0, 3, 2}, 90), 0);
    // (x, y) goes to (y, 2 - x): the top-right corner comes to the top left.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(dst.At(4 + y, 4 + 2 - x), src.At(x, y)) << x << "," << y;
    EXPECT_EQ(dst.Count(kBlack), 100 - 6);
    TestSurface flat(10, 10);
    // Angle 0 is a plain copy, and the target keeps the shape of the source.
    ASSERT_EQ(BlitRotated(flat.s.dc, RECT{1, 1, 4, 3}, src.s, RECT{0, 0, 3, 2}, 0), 0);
    EXPECT_EQ(flat.At(3, 2), src.At(2, 1));
    EXPECT_EQ(flat.Count(kBlack), 100 - 6);
}

TEST(PolygonHelpersTest, FilledPolygonAndPolygonClip)
{
    TestSurface t(30, 30);
    const POINT tri[] = {{0, 0}, {20, 0}, {0, 20}};
    FillPolygonColor(t.s.dc, tri, 3, kRed, 0);
    // The long side runs along x + y = 20, so (2, 2) is inside and (18, 18) is well outside.
    EXPECT_EQ(t.At(2, 2), kRed);
    EXPECT_EQ(t.At(18, 18), kBlack);
    ClipState state;
    ASSERT_EQ(SetPolygonClip(&state, t.s.dc, tri, 3, RGN_AND), 0);
    // The fill covers the whole surface, so only the polygon clip can keep (25, 25) black.
    FillRectColor(t.s.dc, RECT{0, 0, 29, 29}, kBlue, 0);
    EXPECT_EQ(t.At(2, 2), kBlue);
    EXPECT_EQ(t.At(25, 25), kBlack);
    // The clip has to go first, or it would cut off the part of the frame outside the triangle.
    RestoreClip(t.s.dc, &state.saved);
    const POINT box[] = {{5, 5}, {25, 5}, {25, 25}, {5, 25}};
    const auto before = t.Bytes();
    DrawPolylineFrame(t.s.dc, box, 4, 2, kWhite, 1, 1, 1);
    EXPECT_NE(t.Bytes(), before);
    // As with the rectangular frame, the same drawing repeated must restore every byte.
    DrawPolylineFrame(t.s.dc, box, 4, 2, kWhite, 1, 1, 1);
    EXPECT_EQ(t.Bytes(), before);
}
