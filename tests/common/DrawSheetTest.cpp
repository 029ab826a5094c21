// Draws a test sheet of text in several faces and angles, pens, frames, shapes and masked
// pictures, and writes it as a PNG into the build folder for a reviewer to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "DrawTestSupport.h"
#include "platform/DrawFonts.h"
#include "platform/DrawSurface.h"

using namespace drawtest;

namespace
{

// The face names are spelt as UTF-8 byte escapes, so they do not depend on the encoding the
// compiler assumes for the source.
const char kGothic[] =
    "\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF";
const char kMincho[] = "\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE6\x98\x8E\xE6\x9C\x9D";
// "photo print" and "vertical writing test" in Japanese.
const char kPhotoPrint[] =
    "\xE5\x86\x99\xE7\x9C\x9F\xE3\x83\x97\xE3\x83\xAA\xE3\x83\xB3\xE3\x83\x88";
// The space after the last escape also ends it. A hex escape takes in every hex digit that
// follows, so 2026 written straight after it would be read as part of the escape.
const char kVertical[] =
    "\xE7\xB8\xA6\xE6\x9B\xB8\xE3\x81\x8D\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88 2026";

// Fixes the last argument, word wrap, at 0. Wrapped text has to call DrawTextRotatedOnSurface
// itself.
void Text(DibSurface s, RECT box, const char* text, DrawFont font, int angle, POINT pivot)
{
    DrawTextRotatedOnSurface(s, box, text, font, angle, pivot, 0);
}

} // namespace

// Everything lands on one surface at fixed coordinates, so a new sample needs a free area and
// later drawing covers earlier drawing. Only the writing of the file and its size are asserted;
// the look of the sheet is judged by eye.
TEST(DrawSheet, WritesTheTestSheet)
{
    EnsureGuiApplication();
    TestSurface sheet(900, 640, kWhite);
    // A copy of the record that `sheet` owns. The destructor of `sheet` releases the surface, so
    // `s` must not be destroyed as well.
    DibSurface s = sheet.s;

    // Faces and styles, one line each.
    const char* faces[] = {"Arial", "Times New Roman", "Courier New", kGothic, kMincho};
    for (int i = 0; i < 5; ++i) {
        DrawFont f = MakeDrawFont(faces[i], 26, MakeColorRef(0, 0, 0));
        // Gives styles 0, 1, 2, 3, 0: plain, italic, bold, both, then plain again for the fifth
        // face.
        f.style = i % 4;
        f.alignAcross = 1;
        std::string line = std::string("Kestrova 0123 ") + (i >= 3 ? kPhotoPrint : "AaBbGgQq");
        Text(s, RECT{10, 10 + 34 * i, 440, 44 + 34 * i}, line.c_str(), f, 0, POINT{10, 10});
    }
    // Turned text about one pivot, each angle in its own colour, each box framed.
    const POINT pivot{640, 150};
    const COLORREF colours[] = {MakeColorRef(200, 0, 0), MakeColorRef(0, 140, 0),
                                MakeColorRef(0, 0, 220), MakeColorRef(160, 0, 160),
                                MakeColorRef(0, 130, 130)};
    const int angles[] = {0, 90, 180, 270, 30};
    for (int i = 0; i < 5; ++i) {
        DrawFont f = MakeDrawFont("Arial", 22, colours[i]);
        f.alignAcross = 1;
        const std::string label = "angle " + std::to_string(angles[i]);
        // The box is the same for each angle and starts 8 pixels right of the pivot, which keeps
        // the middle clear. Angles run counter-clockwise: at 90 the box x 648 to 790, y 150 to 176
        // turns to x 640 to 666, y 8 to 142, still on the sheet.
        Text(s, RECT{pivot.x + 8, pivot.y, pivot.x + 150, pivot.y + 26}, label.c_str(), f,
             angles[i], pivot);
    }
    FillRectColor(s.dc, RECT{pivot.x - 2, pivot.y - 2, pivot.x + 2, pivot.y + 2}, kRed, 0);
    // Vertical writing in a framed column, with centre alignment.
    DrawFont v = MakeDrawFont(kGothic, 24, MakeColorRef(0, 0, 0));
    v.vertical = 1;
    v.alignAcross = 0;
    // In vertical writing "along" runs down the column, so 1 centres the text between the column's
    // top and bottom.
    v.alignAlong = 1;
    const RECT column{840, 10, 880, 330};
    DrawRectFrame(s.dc, column, 1, MakeColorRef(120, 120, 120), 0, 0);
    Text(s, column, kVertical, v, 0, POINT{column.left, column.top});
    // Word-wrapped, centred text.
    DrawFont w = MakeDrawFont("Arial", 18, MakeColorRef(0, 0, 80));
    w.alignAlong = 1;
    const RECT wrapBox{10, 190, 300, 290};
    DrawRectFrame(s.dc, wrapBox, 1, MakeColorRef(120, 120, 120), 0, 1);
    DrawTextRotatedOnSurface(
        s, wrapBox, "Word-wrapped text, centred in its frame both ways, over several lines.", w, 0,
        POINT{0, 0}, 1);
    // Shortened captions.
    DrawFont cap = MakeDrawFont("Arial", 18, MakeColorRef(0, 0, 0));
    cap.alignAcross = 1;
    for (int mode = 0; mode < 2; ++mode) {
        // Filled again on each pass because FitTextToWidth shortens the text in place. Mode 0
        // keeps the end with ".." in front, mode 1 keeps the beginning with ".." after it.
        char text[64] = "IMG_0001_a_rather_long_file_name.JPG";
        FitTextToWidth(s.dc, 200, text, sizeof text, cap, mode);
        // The frame is 520 - 320 = 200 wide, the width given to FitTextToWidth, so a caption that
        // is too long would show against it.
        DrawRectFrame(s.dc, RECT{320, 200 + 30 * mode, 520, 224 + 30 * mode}, 1,
                      MakeColorRef(200, 200, 200), 0, 0);
        Text(s, RECT{320, 200 + 30 * mode, 520, 224 + 30 * mode}, text, cap, 0, POINT{0, 0});
    }

    // Pens: solid widths, dotted widths, a diagonal, XOR bars.
    for (int i = 0; i < 4; ++i) {
        // Widths 1, 3, 5 and 7 on rows 16 apart, so even the widest lines stay separate.
        DrawPenLine(s.dc, POINT{10, 320 + 16 * i}, POINT{200, 320 + 16 * i}, 1 + 2 * i,
                    MakeColorRef(0, 0, 0), 0, 0);
        DrawPenLine(s.dc, POINT{220, 320 + 16 * i}, POINT{410, 320 + 16 * i}, 1 + i,
                    MakeColorRef(0, 0, 200), 0, 1);
    }
    DrawPenLine(s.dc, POINT{10, 400}, POINT{410, 460}, 3, MakeColorRef(200, 0, 0), 0, 0);
    DrawPenLine(s.dc, POINT{420, 320}, POINT{420, 460}, 4, MakeColorRef(0, 120, 0), 0, 1);
    // Frames and fills: solid, dashed, XOR over a fill, filled with edges included.
    FillRectColor(s.dc, RECT{440, 330, 560, 450}, MakeColorRef(255, 220, 120), 0);
    // A fill includes its right and bottom edges and a frame does not, hence 561 and 451 here
    // against 560 and 450 above.
    DrawRectFrame(s.dc, RECT{440, 330, 561, 451}, 3, MakeColorRef(0, 0, 0), 0, 0);
    DrawRectFrame(s.dc, RECT{460, 350, 541, 431}, 2, MakeColorRef(0, 0, 255), 0, 1);
    // XOR with white inverts what lies below. The frame crosses the edge of the fill, so white
    // sheet turns black and (255, 220, 120) turns to (0, 35, 135).
    DrawRectFrame(s.dc, RECT{480, 300, 620, 400}, 6, MakeColorRef(255, 255, 255), 1, 0);
    // Shapes through the target: ellipse, polygon.
    s.dc->SetRasterOp(RasterOp::Copy);
    // Direct calls on the target carry no XOR argument; they draw with the raster op set just
    // above.
    s.dc->FillEllipse(RECT{580, 320, 680, 400}, MakeColorRef(120, 180, 255));
    s.dc->DrawEllipse(RECT{580, 320, 680, 400}, 2, MakeColorRef(0, 0, 120));
    // The points are ordered so that the edges cross into a five-pointed star, which makes the
    // middle depend on the polygon fill rule.
    const POINT star[] = {{740, 330}, {760, 390}, {710, 352}, {770, 352}, {720, 390}};
    s.dc->FillPolygon(star, 5, MakeColorRef(220, 160, 0));
    const POINT tri[] = {{790, 340}, {890, 340}, {840, 430}};
    DrawPolylineFrame(s.dc, tri, 3, 3, MakeColorRef(100, 0, 100), 0, 1, 1);

    // Pictures: a gradient picture with a round mask, plain, masked, scaled masked, turned.
    const int pw = 40, ph = 30;
    TestPicture round(pw, ph, [&](int x, int y) {
        // Dividing by the half sizes makes d = 1 the ellipse that touches the picture's edges. The
        // mask is 255 up to 0.7 and then falls evenly to 0: d = 0.85 gives 0.15 / 0.3 * 255, cut
        // to 127.
        const double dx = (x - pw / 2.0) / (pw / 2.0), dy = (y - ph / 2.0) / (ph / 2.0);
        const double d = std::sqrt(dx * dx + dy * dy);
        return uint8_t(d < 0.7 ? 255 : d < 1.0 ? (1.0 - d) / 0.3 * 255 : 0);
    });
    TestPicture plain(pw, ph);
    FillRectColor(s.dc, RECT{10, 480, 889, 629}, MakeColorRef(60, 60, 60), 0);
    // Light bars 10 wide, 20 apart, over the dark fill make it visible where a masked picture lets
    // the background through.
    for (int x = 10; x < 890; x += 20)
        FillRectColor(s.dc, RECT{x, 480, x + 9, 629}, MakeColorRef(230, 230, 230), 0);
    DrawDib(s.dc, RECT{20, 500, 20 + pw, 500 + ph}, plain.image, RECT{0, 0, pw, ph});
    DrawDibMasked(s, RECT{80, 500, 80 + pw, 500 + ph}, round.image, RECT{0, 0, pw, ph});
    DrawDibScaledMasked(s, RECT{140, 490, 140 + 4 * pw, 490 + 4 * ph}, round.image,
                        RECT{0, 0, pw, ph});
    DrawDibStretched(s.dc, RECT{320, 490, 320 + 3 * pw, 490 + 3 * ph}, plain.image,
                     RECT{0, 0, pw, ph});
    TestSurface small(pw, ph, kWhite);
    DrawDib(small.s.dc, RECT{0, 0, pw, ph}, plain.image, RECT{0, 0, pw, ph});
    DrawFont tag = MakeDrawFont("Arial", 14, MakeColorRef(0, 0, 0));
    tag.alignAcross = 1;
    // The word marks which way is up, so a wrong turn is easy to see.
    Text(small.s, RECT{2, 2, pw, 18}, "top", tag, 0, POINT{0, 0});
    // A quarter turn swaps the sides, so the 40 by 30 source needs a target 30 wide and 40 high.
    // The unturned copy beside it is for comparison.
    BlitRotated(s.dc, RECT{470, 500, 470 + ph, 500 + pw}, small.s, RECT{0, 0, pw, ph}, 90);
    BlitRotated(s.dc, RECT{520, 500, 520 + pw, 500 + ph}, small.s, RECT{0, 0, pw, ph}, 0);
    // A clip window: text and a fill cut by a rectangle clip that survives the text.
    ClipState clip;
    SetRectClipOnSurface(&clip, s, RECT{600, 490, 880, 620}, RGN_AND);
    DrawFont big = MakeDrawFont("Times New Roman", 60, MakeColorRef(255, 255, 0));
    big.alignAcross = 1;
    Text(s, RECT{560, 520, 900, 600}, "Clipped", big, 0, POINT{0, 0});
    // Drawn after the text to show that the clip is still in force: only x 600 to 880, y 600 to
    // 620 may turn green.
    FillRectColor(s.dc, RECT{560, 600, 900, 640}, MakeColorRef(0, 200, 0), 0);
    RestoreClipOnSurface(s, &clip.saved);

    const std::filesystem::path folder = std::filesystem::path(KESTROVA_BINARY_DIR) / "artifacts";
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "draw-test-sheet.png").string();
    // Must be an ASSERT, since file_size throws when the file does not exist.
    ASSERT_TRUE(WritePixelViewPng(SurfacePixelView(s), file.c_str()));
    EXPECT_GT(std::filesystem::file_size(file), 1000u);
}
