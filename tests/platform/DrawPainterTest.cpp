// The painter target (printer pages, PDF) draws what the memory surface draws: fills, clips,
// pictures and text compared on a top-down image.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cstring>

#include "platform/DrawFonts.h"
#include "platform/DrawQt.h"
#include "platform/DrawSurface.h"

namespace
{

// The same drawing on any target.
void Scene(DrawTarget* dc, const PixelView& picture)
{
    // Covers the whole target, so the comparison does not depend on what either one held before.
    dc->FillRect(RECT{0, 0, 80, 60}, MakeColorRef(255, 255, 255));
    dc->FillRect(RECT{5, 5, 30, 20}, MakeColorRef(200, 0, 0));
    DrawRegion clip = MakeRectRegion(RECT{40, 0, 80, 60});
    dc->SetClip(&clip);
    dc->FillRect(RECT{30, 30, 70, 40}, MakeColorRef(0, 0, 200)); // cut at x = 40
    // Without this the pictures below, which lie left of x = 40, would be clipped away.
    dc->SetClip(nullptr);
    dc->PutPixels(2, 40, 4, 3, picture, 0, 0);
    // Exactly twice the source size, so each source pixel becomes a 2 x 2 block and there is no
    // rounding to differ in.
    dc->StretchPixels(RECT{10, 40, 18, 46}, picture, RECT{0, 0, 4, 3});
}

} // namespace

TEST(DrawPainter, MatchesTheMemorySurface)
{
    EnsureGuiApplication();
    std::vector<uint8_t> bytes(12 * 3, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            // Rows are stored bottom-up: y = 0 starts at byte 24, the last of three 12-byte rows.
            // Four pixels of 3 bytes fill a row without padding.
            uint8_t* p = bytes.data() + (2 - y) * 12 + 3 * x;
            // Bytes run blue, green, red. Green changes with y and red with x, so a flipped or
            // mirrored picture would not match.
            p[0] = 50;
            p[1] = static_cast<uint8_t>(60 * y);
            p[2] = static_cast<uint8_t>(60 * x);
        }
    const PixelView picture{bytes.data(), 4, 3, 12, true};

    uint8_t* pixels = nullptr;
    auto surface = CreateMemorySurface(80, 60, &pixels);
    ASSERT_TRUE(surface);
    Scene(surface.get(), picture);
    PixelView view;
    ASSERT_TRUE(GetSurfacePixels(surface.get(), &view));
    const QImage expected = PixelViewToImage(view);

    QImage image(80, 60, QImage::Format_RGB888);
    image.fill(Qt::black);
    {
        // The inner block ends the painter before the image is read, and the target, declared
        // after it, goes first.
        QPainter painter(&image);
        auto target = CreatePainterTarget(&painter, SIZE{80, 60});
        ASSERT_TRUE(target);
        EXPECT_FALSE(target->IsRaster());
        Scene(target.get(), picture);
    }
    // Counted in total, so a mismatch gives one failure instead of thousands.
    int differences = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x)
            differences += image.pixel(x, y) != expected.pixel(x, y);
    EXPECT_EQ(differences, 0);
    // Both probes lie inside the blue rectangle; only the clip edge at x = 40 separates them.
    EXPECT_EQ(QColor(image.pixel(39, 35)), QColor(Qt::white));
    EXPECT_EQ(QColor(image.pixel(40, 35)), QColor(0, 0, 200));
}

TEST(DrawPainter, TextLandsWhereTheSurfacePutsIt)
{
    EnsureGuiApplication();
    FontSpec font;
    std::strcpy(font.face, "Arial");
    font.height = 24;
    uint8_t* pixels = nullptr;
    auto surface = CreateMemorySurface(120, 40, &pixels);
    surface->DrawText(4, 6, font, "Kestrova", 8, MakeColorRef(255, 255, 255));
    PixelView view;
    GetSurfacePixels(surface.get(), &view);
    const QImage expected = PixelViewToImage(view);
    QImage image(120, 40, QImage::Format_RGB888);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        auto target = CreatePainterTarget(&painter, SIZE{120, 40});
        target->DrawText(4, 6, font, "Kestrova", 8, MakeColorRef(255, 255, 255));
        // Equal widths matter because a layout measured on one target is drawn on the other.
        EXPECT_EQ(target->MeasureText(font, "Kestrova", 8).cx,
                  surface->MeasureText(font, "Kestrova", 8).cx);
    }
    int same = 0, ink = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) {
            // A threshold instead of equality, so smoothed glyph edges on the painter's side do
            // not count as differences.
            const bool a = qGray(image.pixel(x, y)) > 128, b = qGray(expected.pixel(x, y)) > 128;
            ink += b;
            same += a && b;
        }
    // Rules out a blank surface, against which the ratio below would mean nothing.
    ASSERT_GT(ink, 50);
    // With 100 inked pixels, at least 91 must be lit in both.
    EXPECT_GT(same, ink * 9 / 10);
}
