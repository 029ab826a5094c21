// The one drawing interface of the program: a memory surface, a printer page or any other
// target that screen and print code draw on alike, in device pixels with (0, 0) at the top left.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/DrawTypes.h"

class DrawTarget
{
  public:
    virtual ~DrawTarget() = default;

    // Size of the drawable area in device pixels.
    virtual SIZE GetSize() const = 0;
    // True when pixels can be read back (XOR, inversion and blending work); false on printers,
    // where XOR draws as copy and inversion does nothing.
    virtual bool IsRaster() const = 0;

    // The raster mode of pens and brushes; it stays set until changed.
    void SetRasterOp(RasterOp op) { rasterOp_ = op; }
    RasterOp GetRasterOp() const { return rasterOp_; }

    // The clip: false and `out` untouched when there is none.
    virtual bool GetClip(DrawRegion* out) const = 0;
    // Selects a copy of `region` as the clip, or removes the clip when null.
    virtual void SetClip(const DrawRegion* region) = 0;

    // Shapes, all honouring the clip and the raster mode.
    // [left, right) x [top, bottom).
    virtual void FillRect(const RECT& rect, COLORREF color) = 0;
    // Inverts every pixel of the rectangle (caret); raster targets only.
    virtual void InvertRect(const RECT& rect) = 0;
    // A pen line from `from` towards `to`. One-pixel lines leave out their end point.
    virtual void DrawLine(POINT from, POINT to, int32_t width, COLORREF color, LineStyle style) = 0;
    virtual void DrawPolyline(const POINT* points, int count, int32_t width, COLORREF color,
                              LineStyle style, bool closed) = 0;
    // Interior of a polygon (alternate filling).
    virtual void FillPolygon(const POINT* points, int count, COLORREF color) = 0;
    // The ellipse inscribed in [left, right) x [top, bottom), filled and/or outlined.
    virtual void FillEllipse(const RECT& box, COLORREF color) = 0;
    virtual void DrawEllipse(const RECT& box, int32_t width, COLORREF color) = 0;

    // Text (UTF-8). The reference point is the top left of the first character's cell, and
    // the line turns about it by the font's escapement. Transparent background.
    virtual SIZE MeasureText(const FontSpec& font, const char* text, size_t length) = 0;
    virtual FontMetricsInfo GetFontMetrics(const FontSpec& font) = 0;
    virtual void DrawText(int32_t x, int32_t y, const FontSpec& font, const char* text,
                          size_t length, COLORREF color) = 0;
    // Horizontal text word-wrapped into rect, each line aligned 0 left, 1 centre, 2 right,
    // lines from rect's top. Returns the height the text takes; draws nothing when measureOnly.
    virtual int32_t DrawTextWrapped(const RECT& rect, const FontSpec& font, const char* text,
                                    size_t length, COLORREF color, int align, bool measureOnly) = 0;

    // Pictures, always copied (clip honoured, raster mode ignored).
    // Copies the w x h block of `source` at (sx, sy) to (dx, dy).
    virtual void PutPixels(int32_t dx, int32_t dy, int32_t w, int32_t h, const PixelView& source,
                           int32_t sx, int32_t sy) = 0;
    // Scales the source rectangle onto the destination rectangle by nearest neighbour:
    // destination column j takes source column src.left + j * srcWidth / dstWidth, rows alike.
    virtual void StretchPixels(const RECT& dst, const PixelView& source, const RECT& src) = 0;

  protected:
    RasterOp rasterOp_ = RasterOp::Copy;
};
