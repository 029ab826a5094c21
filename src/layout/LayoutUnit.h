// Layout geometry: the layout unit (1/360 inch), the paper record every page and object shares,
// the text style of captions, and the conversions to preview and printer pixels.
#pragma once

#include <cstdint>

#include "common/DrawFont.h"
#include "platform/DrawTarget.h"
#include "platform/Types.h"

// Layout coordinates, margins and font heights are in 1/360 inch.
constexpr int32_t LAYOUT_UNITS_PER_INCH = 360;

// The document's paper geometry, shared by pointer with every page and object (16 ints).
struct LayoutPaperInfo {
    int32_t horizontal = 0; // 1 when the layout is horizontal
    int32_t rollLength = 0; // roll-paper length
    int32_t marginLeft = 0; // margins in layout units (negative: borderless overhang)
    int32_t marginTop = 0;
    int32_t marginRight = 0;
    int32_t marginBottom = 0;
    RECT paperRect;          // {0, 0, width, height}
    int32_t sheetOrRoll = 1; // 1 sheet, 2 roll
    int32_t sheetOverhang = 0;
    int32_t rollBorderless = 0;
    int32_t photoFrameCount = 0;
    int32_t unitsPerInch = LAYOUT_UNITS_PER_INCH;
    int32_t openLength = 0; // 1 when any frame has an open length
};

// The text style of captions and page texts.
struct LayoutTextStyle {
    DrawFont font;
    int32_t rotation = 0; // degrees: 0, 90, 180 or 270, counter-clockwise
    int32_t shadowX = 0;  // shadow offset in layout units
    int32_t shadowY = 0;
    uint8_t shadowColor[3] = {0, 0, 0}; // red, green, blue
    uint8_t extraColor[3] = {0, 0, 0};
    int32_t extraValue = 0;
};

// The printer geometry the conversions need, as the printer settings report it.
struct PrinterResolution {
    int32_t resolutionX = 0; // dots per inch
    int32_t resolutionY = 0;
    int32_t resolutionOverride = 0; // used for both directions when not 0
    int32_t physicalOffsetX = 0;    // left and top of the printable area, printer pixels
    int32_t physicalOffsetY = 0;
};

// A rectangle moved by dx, dy.
inline RECT ShiftRect(const RECT& r, int32_t dx, int32_t dy)
{
    return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}
// A rectangle that holds no pixel (right and bottom exclusive).
inline bool IsEmptyRect(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// value x units per inch x 10 / 254 (roll margins).
int32_t MillimetresToLayoutUnits(int32_t millimetres, int32_t unitsPerInch = LAYOUT_UNITS_PER_INCH);

// Preview: every coordinate x preview length / paper length along the paper's longer side
// (the second side when both are equal), in floating point, truncated.
void ScaleRectToPreview(RECT* out, const RECT& rect, SIZE paper, SIZE preview);
int32_t ScaleLengthToPreview(int32_t length, SIZE paper, SIZE preview);
void ScaleSizeToPreview(SIZE* out, SIZE size, SIZE paper, SIZE preview);

// Printer: length x (override, else horizontal resolution) / units per inch.
int32_t ScaleLengthToPrinter(int32_t length, const PrinterResolution& printer,
                             int32_t unitsPerInch);
// A layout rectangle in printer pixels relative to the printable area.
void LayoutRectToPrinter(RECT* out, const RECT& rect, const LayoutPaperInfo& paper,
                         const PrinterResolution& printer);
void LayoutPointToPrinter(POINT* out, POINT point, const LayoutPaperInfo& paper,
                          const PrinterResolution& printer);
// value x (override, else horizontal resolution) / old resolution.
void RescaleRectToResolution(RECT* out, const RECT& rect, const PrinterResolution& printer,
                             int32_t oldResolution);
void RescaleSizeToResolution(SIZE* out, SIZE size, const PrinterResolution& printer,
                             int32_t oldResolution);

// Draws text (at most 1024 bytes) in rect turned by the style's rotation, shortened to fit
// (shorten mode 0: ".." before the kept end, 1: ".." after the kept beginning). The rectangle
// is made at least 2 pixels high. Returns the width the text takes.
int DrawPreviewText(DrawTarget* dc, const char* text, const RECT& rect,
                    const LayoutTextStyle& style, const LayoutPaperInfo& paper, int shortenMode);
// As DrawPreviewText, with the style's shadow first (its offset converted from layout units to
// the printer's resolution).
int DrawPrintText(DrawTarget* dc, const char* text, const RECT& rect, const LayoutTextStyle& style,
                  const LayoutPaperInfo& paper, const PrinterResolution& printer, int shortenMode);

// Conversions between a base unit (twips, 1/1440 inch, or points, 1/72 inch) and device
// pixels at a resolution, with a scale in percent and, towards the device, a least value.
// Only the document-printing road uses them.
constexpr int32_t TWIPS_PER_INCH = 1440;
constexpr int32_t POINTS_PER_INCH = 72;

class UnitConversion
{
  public:
    void SetBaseUnit(int32_t unitsPerInch)
    {
        baseUnit_ = unitsPerInch > 0 ? unitsPerInch : TWIPS_PER_INCH;
    }
    int32_t GetBaseUnit() const { return baseUnit_; }

    // value x dpi x scale / (base unit x 100), at least `minimum` (0: no least value).
    int32_t ToDevice(int32_t value, int32_t dpi, int32_t scalePercent, int32_t minimum = 0) const;
    // The inverse: value x base unit x 100 / (dpi x scale); 0 for a zero resolution or scale.
    int32_t FromDevice(int32_t value, int32_t dpi, int32_t scalePercent) const;

    void RectToDevice(RECT* out, const RECT& rect, int32_t dpiX, int32_t dpiY, int32_t scalePercent,
                      int32_t minimum = 0) const;
    void RectFromDevice(RECT* out, const RECT& rect, int32_t dpiX, int32_t dpiY,
                        int32_t scalePercent) const;
    void PointToDevice(POINT* out, POINT point, int32_t dpiX, int32_t dpiY, int32_t scalePercent,
                       int32_t minimum = 0) const;
    void PointFromDevice(POINT* out, POINT point, int32_t dpiX, int32_t dpiY,
                         int32_t scalePercent) const;
    void SizeToDevice(SIZE* out, SIZE size, int32_t dpiX, int32_t dpiY, int32_t scalePercent,
                      int32_t minimum = 0) const;
    void SizeFromDevice(SIZE* out, SIZE size, int32_t dpiX, int32_t dpiY,
                        int32_t scalePercent) const;

  private:
    int32_t baseUnit_ = TWIPS_PER_INCH;
};
