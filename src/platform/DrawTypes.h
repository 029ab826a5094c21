// Plain records of the drawing layer: colours, raster modes, font requests, clip regions and
// read-only views of 24-bit pictures. No Qt here, so every module may include it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Types.h"

// A colour as three bytes red, green, blue packed 0x00BBGGRR.
using COLORREF = uint32_t;

constexpr COLORREF MakeColorRef(uint8_t red, uint8_t green, uint8_t blue)
{
    return static_cast<COLORREF>(red) | (static_cast<COLORREF>(green) << 8) |
           (static_cast<COLORREF>(blue) << 16);
}
constexpr uint8_t ColorRed(COLORREF c)
{
    return static_cast<uint8_t>(c & 0xFF);
}
constexpr uint8_t ColorGreen(COLORREF c)
{
    return static_cast<uint8_t>((c >> 8) & 0xFF);
}
constexpr uint8_t ColorBlue(COLORREF c)
{
    return static_cast<uint8_t>((c >> 16) & 0xFF);
}

// How pen and brush colours meet the pixels already there. Text and pictures always copy.
enum class RasterOp { Copy, Xor };

// Line pens: a solid pen of any width (round ends, like a cosmetic wide pen), a solid pen
// with flat ends (the geometric pen), or a one-pixel dotted pen (3 on, 3 off).
enum class LineStyle { Solid, SolidFlat, Dot };

// How a new clip rectangle or polygon is combined with the current clip.
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;

// A font request in device pixels. height < 0: character (em) height; height > 0: cell
// height (ascent + descent); 0: a default of 12 pixels em. escapement: tenths of a degree,
// counter-clockwise on the screen. A face beginning with '@' writes vertically: wide
// characters stand upright in a line turned by escapement, narrow ones lie along it.
// The face is UTF-8, at most 31 bytes, and is mapped to an installed font by the face table.
struct FontSpec {
    int32_t height = 0;
    int32_t escapement = 0;
    int32_t weight = 400;
    bool italic = false;
    char face[32] = {};
};

// The metrics a text layout needs, in device pixels.
struct FontMetricsInfo {
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t height = 0; // ascent + descent: the cell height
    int32_t averageWidth = 0;
};

// A clip region in device pixels: the union of disjoint rectangles (exclusive right and
// bottom). An empty list clips everything away.
struct DrawRegion {
    std::vector<RECT> rects;
};

DrawRegion MakeRectRegion(const RECT& rect);
DrawRegion MakePolygonRegion(const POINT* points, int count);
// Combines a and b by one of the RGN_ modes; RGN_COPY gives a.
DrawRegion CombineRegions(const DrawRegion& a, const DrawRegion& b, int mode);
bool RegionContains(const DrawRegion& region, int32_t x, int32_t y);

// A read-only view of 24-bit BGR pixels with rows padded to `stride` bytes; `bottomUp` tells
// whether the first row in memory is the picture's bottom row (the DIB layout) or its top.
// Every rectangle on a picture is given in top-down picture coordinates.
struct PixelView {
    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    size_t stride = 0;
    bool bottomUp = true;
    // When set, the memory the pixels lie in, unchanged for as long as it is held: a target
    // that keeps the pixels past the call may hold it rather than copy them.
    std::shared_ptr<const void> owner;

    const uint8_t* Row(int32_t y) const
    {
        const int32_t memoryRow = bottomUp ? height - 1 - y : y;
        return pixels + static_cast<size_t>(memoryRow) * stride;
    }
};
