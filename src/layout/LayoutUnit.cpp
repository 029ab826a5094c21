// Conversions of layout geometry to preview and printer pixels, and the text drawing that
// every layout object shares.
#include "layout/LayoutUnit.h"

#include <cstring>
#include <limits>

#include "common/DrawHelpers.h"
#include "common/Rect.h"
#include "platform/CodePage.h"

namespace
{

// Converts layout geometry to preview and printer pixels and draws turned text for both. The
// printer conversions multiply in 64 bits, divide through Div and saturate in Clamp; the preview
// ones scale by a single floating-point factor. ToPrinter additionally moves the origin according
// to the paper and printer, while the Rescale functions change the resolution alone.
// DrawPreviewText and DrawPrintText share DrawTurnedText, and UnitConversion does similar integer
// arithmetic with its own base unit and a percent scale.
int32_t Clamp(int64_t v)
{
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

// The comparisons are negated so that NaN, which fails every comparison, takes the first branch
// and gives the lowest value; casting NaN or an out-of-range double would be undefined. Fractions
// are cut towards zero: 2.9 gives 2 and -2.9 gives -2.
int32_t Clamp(double v)
{
    if (!(v > -2147483648.0))
        return std::numeric_limits<int32_t>::min();
    if (!(v < 2147483647.0))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

// Preview length per paper length, along the paper's longer side.
double PreviewFactor(SIZE paper, SIZE preview)
{
    // The paper alone chooses the side, even when the preview is shaped differently. Paper 2880 x
    // 3600 with preview 400 x 500 gives 500 / 3600, so a length of 720 becomes 100.
    const bool wide = paper.cx > paper.cy;
    const int32_t paperLength = wide ? paper.cx : paper.cy;
    const int32_t previewLength = wide ? preview.cx : preview.cy;
    if (paperLength == 0)
        return 0.0;
    return static_cast<double>(previewLength) / paperLength;
}

int64_t PrinterResolutionOf(const PrinterResolution& printer)
{
    return printer.resolutionOverride != 0 ? printer.resolutionOverride : printer.resolutionX;
}

// A zero divisor yields 0, so an unset resolution or unit collapses a length instead of stopping
// the program. The quotient is cut towards zero: -7 / 2 is -3.
int64_t Div(int64_t a, int64_t b)
{
    return b == 0 ? 0 : a / b;
}

// Converts a point in place and picks its origin: the paper margins for an overhanging sheet with
// an override, no shift for such a sheet without one, and the printable area otherwise.
void ToPrinter(int32_t* x, int32_t* y, const LayoutPaperInfo& paper,
               const PrinterResolution& printer)
{
    const int64_t u = LAYOUT_UNITS_PER_INCH;
    if (paper.sheetOrRoll == 1 && paper.sheetOverhang) {
        if (printer.resolutionOverride != 0) {
            // Position and margin are cut to whole pixels separately. At 600 dpi, x = 101 with a
            // left margin of 100 gives 168 - 166 = 2, where converting the difference would give
            // 1. A negative margin moves the point right or down.
            const int64_t r = printer.resolutionOverride;
            *x = Clamp(Div(int64_t(*x) * r, u) - Div(int64_t(paper.marginLeft) * r, u));
            *y = Clamp(Div(int64_t(*y) * r, u) - Div(int64_t(paper.marginTop) * r, u));
        } else {
            *x = Clamp(Div(int64_t(*x) * printer.resolutionX, u));
            *y = Clamp(Div(int64_t(*y) * printer.resolutionY, u));
        }
        return;
    }
    *y = Clamp(Div(int64_t(*y) * printer.resolutionY, u) - printer.physicalOffsetY);
    // A negative left margin takes the place of the physical offset: -18 units at 600 dpi make
    // left -30, so x moves 30 pixels to the right.
    const int64_t left = paper.marginLeft < 0
                             ? Div(int64_t(paper.marginLeft) * printer.resolutionX, u)
                             : printer.physicalOffsetX;
    *x = Clamp(Div(int64_t(*x) * printer.resolutionX, u) - left);
}

// Shortens a private copy of the text to the room in rect, then draws it turned. The shift is
// applied after fitting, so a shadow and its text are shortened alike. A null target or empty text
// draws nothing and returns 0.
int DrawTurnedText(DrawTarget* dc, const char* text, const RECT& rect, const DrawFont& font,
                   int rotation, int shortenMode, POINT shift)
{
    if (dc == nullptr || text == nullptr || *text == '\0')
        return 0;
    char buffer[1025];
    // At most 1024 bytes, cut on a whole character.
    const size_t keep = WholeCharPrefix(text, sizeof buffer - 1);
    std::memcpy(buffer, text, keep);
    buffer[keep] = '\0';
    RECT box = rect;
    if (int64_t(box.bottom) - box.top < 2)
        box.bottom = Clamp(int64_t(box.top) + 2);
    // Text turned by a quarter runs along the height, so the height is the room it must fit. The
    // box was given its least height first for that reason.
    const bool across = rotation == 90 || rotation == 270;
    const int64_t room = across ? int64_t(box.bottom) - box.top : int64_t(box.right) - box.left;
    const int used = FitTextToWidth(dc, static_cast<int>(Clamp(room)), buffer, sizeof buffer, font,
                                    shortenMode == 0 ? 0 : 1);
    // When not even a shortened text is left, drawing is skipped but the measured width is still
    // returned.
    if (*buffer == '\0')
        return used;
    box.left = Clamp(int64_t(box.left) + shift.x);
    box.right = Clamp(int64_t(box.right) + shift.x);
    box.top = Clamp(int64_t(box.top) + shift.y);
    box.bottom = Clamp(int64_t(box.bottom) + shift.y);
    // The text's unturned box is placed at the corner it turns about.
    RECT turnedBox = box;
    POINT origin{box.left, box.top};
    int angle = rotation;
    RotateTextBox(&turnedBox, &origin, box, &angle);
    DrawTextRotated(dc, turnedBox, buffer, font, angle, origin, 0);
    return used;
}

} // namespace

// The factors 10 and 254 express 25.4 mm per inch in whole numbers. 10 mm at 360 units per inch is
// 36000 / 254, cut to 141.
int32_t MillimetresToLayoutUnits(int32_t millimetres, int32_t unitsPerInch)
{
    return Clamp(int64_t(millimetres) * unitsPerInch * 10 / 254);
}

void ScaleRectToPreview(RECT* out, const RECT& rect, SIZE paper, SIZE preview)
{
    if (out == nullptr)
        return;
    // The edges are scaled rather than the width and height, so rectangles that share an edge
    // still share it after the fractions are cut.
    const double f = PreviewFactor(paper, preview);
    out->left = Clamp(rect.left * f);
    out->top = Clamp(rect.top * f);
    out->right = Clamp(rect.right * f);
    out->bottom = Clamp(rect.bottom * f);
}

int32_t ScaleLengthToPreview(int32_t length, SIZE paper, SIZE preview)
{
    return Clamp(length * PreviewFactor(paper, preview));
}

void ScaleSizeToPreview(SIZE* out, SIZE size, SIZE paper, SIZE preview)
{
    if (out == nullptr)
        return;
    const double f = PreviewFactor(paper, preview);
    out->cx = Clamp(size.cx * f);
    out->cy = Clamp(size.cy * f);
}

// A length carries no origin, so neither margins nor physical offsets enter: 180 units at 600 dpi
// with 360 units per inch give 300 pixels.
int32_t ScaleLengthToPrinter(int32_t length, const PrinterResolution& printer, int32_t unitsPerInch)
{
    return Clamp(Div(int64_t(length) * PrinterResolutionOf(printer), unitsPerInch));
}

void LayoutRectToPrinter(RECT* out, const RECT& rect, const LayoutPaperInfo& paper,
                         const PrinterResolution& printer)
{
    if (out == nullptr)
        return;
    // The result is built in a copy, so out may point to rect itself. Both corners get the same
    // origin shift, which leaves the size unchanged by it.
    RECT r = rect;
    ToPrinter(&r.left, &r.top, paper, printer);
    ToPrinter(&r.right, &r.bottom, paper, printer);
    *out = r;
}

void LayoutPointToPrinter(POINT* out, POINT point, const LayoutPaperInfo& paper,
                          const PrinterResolution& printer)
{
    if (out == nullptr)
        return;
    ToPrinter(&point.x, &point.y, paper, printer);
    *out = point;
}

void RescaleRectToResolution(RECT* out, const RECT& rect, const PrinterResolution& printer,
                             int32_t oldResolution)
{
    if (out == nullptr)
        return;
    // One resolution serves both directions, and resolutionY is not consulted. An edge at 150 goes
    // from 300 to 600 dpi as 300; an old resolution of 0 turns every edge into 0.
    const int64_t r = PrinterResolutionOf(printer);
    out->left = Clamp(Div(int64_t(rect.left) * r, oldResolution));
    out->top = Clamp(Div(int64_t(rect.top) * r, oldResolution));
    out->right = Clamp(Div(int64_t(rect.right) * r, oldResolution));
    out->bottom = Clamp(Div(int64_t(rect.bottom) * r, oldResolution));
}

void RescaleSizeToResolution(SIZE* out, SIZE size, const PrinterResolution& printer,
                             int32_t oldResolution)
{
    if (out == nullptr)
        return;
    const int64_t r = PrinterResolutionOf(printer);
    out->cx = Clamp(Div(int64_t(size.cx) * r, oldResolution));
    out->cy = Clamp(Div(int64_t(size.cy) * r, oldResolution));
}

int DrawPreviewText(DrawTarget* dc, const char* text, const RECT& rect,
                    const LayoutTextStyle& style, const LayoutPaperInfo& paper, int shortenMode)
{
    (void)paper;
    return DrawTurnedText(dc, text, rect, style.font, style.rotation, shortenMode, POINT{0, 0});
}

int DrawPrintText(DrawTarget* dc, const char* text, const RECT& rect, const LayoutTextStyle& style,
                  const LayoutPaperInfo& paper, const PrinterResolution& printer, int shortenMode)
{
    (void)paper;
    // The shadow goes first so that the text covers it where they overlap. An offset of 3 layout
    // units at 600 dpi becomes 5 pixels, and the width returned is that of the text, not of the
    // shadow.
    if (style.shadowX != 0 || style.shadowY != 0) {
        SIZE offset;
        RescaleSizeToResolution(&offset, SIZE{style.shadowX, style.shadowY}, printer,
                                LAYOUT_UNITS_PER_INCH);
        DrawFont shadow = style.font;
        std::memcpy(shadow.color, style.shadowColor, sizeof shadow.color);
        DrawTurnedText(dc, text, rect, shadow, style.rotation, shortenMode,
                       POINT{offset.cx, offset.cy});
    }
    return DrawTurnedText(dc, text, rect, style.font, style.rotation, shortenMode, POINT{0, 0});
}

// With twips, 720 at 600 dpi and 50 percent is 720 x 600 x 50 / 144000 = 150 pixels. When a
// minimum is given, a value of 0 counts as positive and is raised to it.
int32_t UnitConversion::ToDevice(int32_t value, int32_t dpi, int32_t scalePercent,
                                 int32_t minimum) const
{
    const int64_t v = Div(int64_t(value) * dpi * scalePercent, int64_t(baseUnit_) * 100);
    // The least value keeps the sign of the value, so that negative lengths stay negative.
    if (minimum > 0 && value >= 0 && v < minimum)
        return minimum;
    // At 600 dpi and 100 percent, -1 twip is cut to 0 and has lost its sign, so the test looks at
    // value and returns -1 for a minimum of 1.
    if (minimum > 0 && value < 0 && v > -int64_t(minimum))
        return -minimum;
    return Clamp(v);
}

// 150 pixels at 600 dpi and 50 percent return to 720 twips. Fractions are cut in both directions,
// so a round trip can lose a little: 1 twip at 600 dpi and 100 percent becomes 0 and stays 0.
int32_t UnitConversion::FromDevice(int32_t value, int32_t dpi, int32_t scalePercent) const
{
    return Clamp(Div(int64_t(value) * baseUnit_ * 100, int64_t(dpi) * scalePercent));
}

void UnitConversion::RectToDevice(RECT* out, const RECT& rect, int32_t dpiX, int32_t dpiY,
                                  int32_t scalePercent, int32_t minimum) const
{
    if (out == nullptr)
        return;
    *out =
        RECT{ToDevice(rect.left, dpiX, scalePercent), ToDevice(rect.top, dpiY, scalePercent),
             ToDevice(rect.right, dpiX, scalePercent), ToDevice(rect.bottom, dpiY, scalePercent)};
    // The least value applies to the rectangle's size, not to its position.
    if (minimum > 0) {
        // The left and top edges stay where they are and the far edges move. A reversed rectangle
        // has a negative size, so it too ends up with the least size.
        if (out->right - out->left < minimum)
            out->right = Clamp(int64_t(out->left) + minimum);
        if (out->bottom - out->top < minimum)
            out->bottom = Clamp(int64_t(out->top) + minimum);
    }
}

void UnitConversion::RectFromDevice(RECT* out, const RECT& rect, int32_t dpiX, int32_t dpiY,
                                    int32_t scalePercent) const
{
    if (out == nullptr)
        return;
    *out = RECT{FromDevice(rect.left, dpiX, scalePercent), FromDevice(rect.top, dpiY, scalePercent),
                FromDevice(rect.right, dpiX, scalePercent),
                FromDevice(rect.bottom, dpiY, scalePercent)};
}

// Unlike RectToDevice, the least value acts on each coordinate itself, so a point at 0 with a
// minimum of 1 lands on 1.
void UnitConversion::PointToDevice(POINT* out, POINT point, int32_t dpiX, int32_t dpiY,
                                   int32_t scalePercent, int32_t minimum) const
{
    if (out == nullptr)
        return;
    *out = POINT{ToDevice(point.x, dpiX, scalePercent, minimum),
                 ToDevice(point.y, dpiY, scalePercent, minimum)};
}

void UnitConversion::PointFromDevice(POINT* out, POINT point, int32_t dpiX, int32_t dpiY,
                                     int32_t scalePercent) const
{
    if (out == nullptr)
        return;
    *out = POINT{FromDevice(point.x, dpiX, scalePercent), FromDevice(point.y, dpiY, scalePercent)};
}

void UnitConversion::SizeToDevice(SIZE* out, SIZE size, int32_t dpiX, int32_t dpiY,
                                  int32_t scalePercent, int32_t minimum) const
{
    if (out == nullptr)
        return;
    *out = SIZE{ToDevice(size.cx, dpiX, scalePercent, minimum),
                ToDevice(size.cy, dpiY, scalePercent, minimum)};
}

// There is no least value on the way back, so a size raised by SizeToDevice does not return to its
// start: 0 twips raised to 1 pixel come back as 2 at 600 dpi and 100 percent.
void UnitConversion::SizeFromDevice(SIZE* out, SIZE size, int32_t dpiX, int32_t dpiY,
                                    int32_t scalePercent) const
{
    if (out == nullptr)
        return;
    *out = SIZE{FromDevice(size.cx, dpiX, scalePercent), FromDevice(size.cy, dpiY, scalePercent)};
}
