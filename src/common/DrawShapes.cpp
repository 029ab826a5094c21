// Pen lines, rectangle frames (solid or dashed), fills and polygons of the drawing helpers.
#include <cstdlib>
#include <vector>

#include "common/DrawHelpers.h"
#include "common/Result.h"

namespace
{

void SelectMode(DrawTarget* dc, int xorFlag)
{
    dc->SetRasterOp(xorFlag ? RasterOp::Xor : RasterOp::Copy);
}

// The points from `from` towards `to`, end point excluded, as a line digitiser steps them.
template <typename F> void WalkLine(POINT from, POINT to, F&& f)
{
    int64_t x = from.x, y = from.y;
    const int64_t dx = std::llabs(int64_t(to.x) - from.x), dy = std::llabs(int64_t(to.y) - from.y);
    const int sx = to.x >= from.x ? 1 : -1, sy = to.y >= from.y ? 1 : -1;
    const int64_t steps = dx > dy ? dx : dy;
    int64_t err = dx - dy;
    for (int64_t i = 0; i < steps; ++i) {
        f(POINT{static_cast<int32_t>(x), static_cast<int32_t>(y)});
        const int64_t e2 = 2 * err;
        if (e2 > -dy) {
            err -= dy;
            x += sx;
        }
        if (e2 < dx) {
            err += dx;
            y += sy;
        }
    }
}

// One side of a dashed outline: dashes and gaps `width` points long, starting with a dash;
// a dash still on at the side's end is drawn to the end point.
void DashedSide(DrawTarget* dc, POINT from, POINT to, int width, COLORREF color)
{
    const int64_t period = width < 1 ? 1 : width;
    int64_t index = 0;
    POINT dashStart = from;
    bool on = false;
    WalkLine(from, to, [&](POINT p) {
        const bool nowOn = (index / period) % 2 == 0;
        if (nowOn && !on)
            dashStart = p;
        if (!nowOn && on)
            dc->DrawLine(dashStart, p, width, color, LineStyle::SolidFlat);
        on = nowOn;
        ++index;
    });
    if (on)
        dc->DrawLine(dashStart, to, width, color, LineStyle::SolidFlat);
}

// Size limit for sides walked point by point: a frame far larger than any target is drawn
// solid instead of spending a point per pixel of its length.
constexpr int64_t kMaxDashedSide = int64_t(1) << 20;

} // namespace

void DrawPenLine(DrawTarget* dc, POINT from, POINT to, int width, COLORREF color, int xorFlag,
                 int dottedFlag)
{
    if (dc == nullptr)
        return;
    SelectMode(dc, xorFlag);
    if (!dottedFlag) {
        dc->DrawLine(from, to, width < 1 ? 1 : width, color, LineStyle::Solid);
        return;
    }
    // A dotted pen is one pixel wide: it is thickened by copies side by side, across the line
    // (below a flat line, to the right of a steep one).
    const bool steep = std::llabs(int64_t(to.y) - from.y) > std::llabs(int64_t(to.x) - from.x);
    const int copies = width < 1 ? 1 : width;
    for (int k = 0; k < copies; ++k) {
        POINT a = from, b = to;
        if (steep) {
            a.x += k;
            b.x += k;
        } else {
            a.y += k;
            b.y += k;
        }
        dc->DrawLine(a, b, 1, color, LineStyle::Dot);
    }
}

void DrawRectFrame(DrawTarget* dc, const RECT& rect, int width, COLORREF color, int xorFlag,
                   int dashedFlag)
{
    if (dc == nullptr)
        return;
    SelectMode(dc, xorFlag);
    const int32_t w = width < 1 ? 1 : width;
    // The pen is centred on the one-pixel outline of [left, right) x [top, bottom).
    const int32_t r1 = rect.right - 1, b1 = rect.bottom - 1;
    const bool huge = int64_t(rect.right) - rect.left > kMaxDashedSide ||
                      int64_t(rect.bottom) - rect.top > kMaxDashedSide;
    if (dashedFlag && !huge) {
        const POINT tl{rect.left, rect.top}, tr{r1, rect.top}, br{r1, b1}, bl{rect.left, b1};
        DashedSide(dc, tl, tr, w, color);
        DashedSide(dc, tr, br, w, color);
        DashedSide(dc, br, bl, w, color);
        DashedSide(dc, bl, tl, w, color);
        return;
    }
    const int32_t lo = w / 2, hi = (w + 1) / 2;
    const RECT outer{rect.left - lo, rect.top - lo, r1 + hi, b1 + hi};
    const RECT inner{rect.left + hi, rect.top + hi, r1 - lo, b1 - lo};
    if (inner.left >= inner.right || inner.top >= inner.bottom) {
        dc->FillRect(outer, color);
        return;
    }
    // Four disjoint bands, so that XOR touches every pixel once.
    dc->FillRect(RECT{outer.left, outer.top, outer.right, inner.top}, color);
    dc->FillRect(RECT{outer.left, inner.bottom, outer.right, outer.bottom}, color);
    dc->FillRect(RECT{outer.left, inner.top, inner.left, inner.bottom}, color);
    dc->FillRect(RECT{inner.right, inner.top, outer.right, inner.bottom}, color);
}

void FillRectColor(DrawTarget* dc, const RECT& rect, COLORREF color, int xorFlag)
{
    if (dc == nullptr)
        return;
    SelectMode(dc, xorFlag);
    // Right and bottom edges included.
    const RECT filled{rect.left, rect.top, rect.right == INT32_MAX ? INT32_MAX : rect.right + 1,
                      rect.bottom == INT32_MAX ? INT32_MAX : rect.bottom + 1};
    dc->FillRect(filled, color);
}

void FillRectOnSurface(DibSurface surface, int left, int top, int right, int bottom, COLORREF color,
                       int xorFlag)
{
    FillRectColor(surface.dc, RECT{left, top, right, bottom}, color, xorFlag);
}

void FillRectAreaOnSurface(DibSurface surface, const RECT& rect, COLORREF color, int xorFlag)
{
    FillRectColor(surface.dc, rect, color, xorFlag);
}

void DrawPenLineOnSurface(DibSurface surface, int x1, int y1, int x2, int y2, int width,
                          COLORREF color, int xorFlag, int dottedFlag)
{
    DrawPenLine(surface.dc, POINT{x1, y1}, POINT{x2, y2}, width, color, xorFlag, dottedFlag);
}

void DrawRectFrameOnSurface(DibSurface surface, int left, int top, int right, int bottom, int width,
                            COLORREF color, int xorFlag, int dashedFlag)
{
    DrawRectFrame(surface.dc, RECT{left, top, right, bottom}, width, color, xorFlag, dashedFlag);
}

void DrawPolylineFrame(DrawTarget* dc, const POINT* points, int count, int width, COLORREF color,
                       int xorFlag, int dashedFlag, int closed)
{
    if (dc == nullptr || points == nullptr || count < 2)
        return;
    SelectMode(dc, xorFlag);
    const int32_t w = width < 1 ? 1 : width;
    if (!dashedFlag) {
        dc->DrawPolyline(points, count, w, color, LineStyle::SolidFlat, closed != 0);
        return;
    }
    for (int i = 0; i + 1 < count; ++i)
        DashedSide(dc, points[i], points[i + 1], w, color);
    if (closed)
        DashedSide(dc, points[count - 1], points[0], w, color);
}

void FillPolygonColor(DrawTarget* dc, const POINT* points, int count, COLORREF color, int xorFlag)
{
    if (dc == nullptr)
        return;
    SelectMode(dc, xorFlag);
    dc->FillPolygon(points, count, color);
}
