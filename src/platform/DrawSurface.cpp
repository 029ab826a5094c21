// The memory drawing target: 24-bit bottom-up pixels drawn by our own loops (fills, lines, XOR,
// inversion, pictures) and by QPainter through a coverage mask for shapes and text. The mask is
// painted top-down and composited here, the one place where Qt's row order meets ours, under the
// clip and the raster mode; no antialiasing anywhere.
#include "platform/DrawSurface.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/DrawQt.h"

namespace
{

// Draws on 24-bit pixel rows that are stored bottom-up while coordinates count from the top.
// Fills, inversion, picture copies and ordinary thin lines write the pixels directly; polygons,
// ellipses, wide strokes and text are painted by QPainter into a byte mask, whose covered pixels
// are then coloured. Rectangular work passes through ForEachVisible and single points through
// Visible, which keep it on the surface and inside the clip. The factory functions check the size
// before they build a target. Mask and scratch buffers belong to the target and are reused, so one
// drawing call must finish before the next begins.
constexpr int32_t kMaxSide = 65535;
// A second limit beside the side length: at 65535 pixels wide a row takes 196608 bytes, so at most
// 10922 rows fit.
constexpr size_t kMaxBytes = size_t(1) << 31;

size_t StrideFor(int32_t width)
{
    // Rounds the row up to whole 32-bit units: 5 pixels need 120 bits, (120 + 31) / 32 is 4 units,
    // so the row takes 16 bytes for 15 bytes of colour.
    return (static_cast<size_t>(width) * 24 + 31) / 32 * 4;
}

// Rectangles that do not meet give a result with its edges crossed, so callers test it with
// IsEmpty before using it.
RECT Intersect(const RECT& a, const RECT& b)
{
    RECT r;
    r.left = std::max(a.left, b.left);
    r.top = std::max(a.top, b.top);
    r.right = std::min(a.right, b.right);
    r.bottom = std::min(a.bottom, b.bottom);
    return r;
}

bool IsEmpty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// Saturates instead of wrapping, so a box computed in 64 bits far off the surface stays on its own
// side when it is narrowed.
int32_t ClampToInt(int64_t v)
{
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

// The pixel pointer, size and stride are fixed at construction; only the clip, the raster mode and
// the two work buffers change afterwards. The constructor checks nothing, so the size must already
// have passed SizeOk.
class SurfaceTarget final : public DrawTarget
{
  public:
    SurfaceTarget(uint8_t* pixels, int32_t width, int32_t height, bool owns)
        : pixels_(pixels), width_(width), height_(height), stride_(StrideFor(width)), owns_(owns)
    {
    }
    ~SurfaceTarget() override
    {
        // Owned pixels come from calloc in CreateMemorySurface, so they must go back through free
        // and not delete.
        if (owns_)
            std::free(pixels_);
    }
    // A copy would hold the same owned pointer and free it a second time.
    SurfaceTarget(const SurfaceTarget&) = delete;
    SurfaceTarget& operator=(const SurfaceTarget&) = delete;

    // The view borrows the pixels and must not be used after their memory is released.
    PixelView View() const
    {
        PixelView view;
        view.pixels = pixels_;
        view.width = width_;
        view.height = height_;
        view.stride = stride_;
        view.bottomUp = true;
        return view;
    }

    SIZE GetSize() const override { return SIZE{width_, height_}; }
    bool IsRaster() const override { return true; }

    // Returns false and leaves `out` untouched when no clip is set. A clip without rectangles
    // still returns true, because it is in force and hides everything.
    bool GetClip(DrawRegion* out) const override
    {
        if (!hasClip_)
            return false;
        if (out != nullptr)
            *out = clip_;
        return true;
    }
    void SetClip(const DrawRegion* region) override
    {
        // Null lifts the clip, whereas a region without rectangles keeps it on and blocks all
        // drawing.
        hasClip_ = region != nullptr;
        clip_ = region != nullptr ? *region : DrawRegion();
    }

    void FillRect(const RECT& rect, COLORREF color) override
    {
        const RasterOp op = rasterOp_;
        ForEachVisible(rect, [&](const RECT& piece) {
            for (int32_t y = piece.top; y < piece.bottom; ++y)
                Span(y, piece.left, piece.right, color, op);
        });
    }

    // Flips every colour bit whatever the raster mode, so inverting the same rectangle twice under
    // the same clip restores it.
    void InvertRect(const RECT& rect) override
    {
        ForEachVisible(rect, [&](const RECT& piece) {
            for (int32_t y = piece.top; y < piece.bottom; ++y) {
                uint8_t* p = Row(y) + 3 * static_cast<size_t>(piece.left);
                for (int32_t x = piece.left; x < piece.right; ++x, p += 3) {
                    p[0] = static_cast<uint8_t>(~p[0]);
                    p[1] = static_cast<uint8_t>(~p[1]);
                    p[2] = static_cast<uint8_t>(~p[2]);
                }
            }
        });
    }

    void DrawLine(POINT from, POINT to, int32_t width, COLORREF color, LineStyle style) override
    {
        const RasterOp op = rasterOp_;
        // Dotted lines are one pixel thick whatever width is asked for.
        if (style == LineStyle::Dot || width <= 1) {
            ThinLine(from, to, color, op, style == LineStyle::Dot);
            return;
        }
        if (style == LineStyle::SolidFlat && (from.x == to.x || from.y == to.y)) {
            // Axis-parallel flat-ended pens cover an exact band: the length of the segment
            // across `width` rows or columns centred on it.
            const int32_t lo = -(width / 2);
            RECT band;
            // An even width leans towards the smaller coordinate: at y = 10, width 3 covers rows 9
            // to 11 and width 4 covers rows 8 to 11. The band ends before the larger end
            // coordinate, so a segment of zero length draws nothing.
            if (from.y == to.y) {
                band = RECT{std::min(from.x, to.x), from.y + lo, std::max(from.x, to.x),
                            from.y + lo + width};
            } else {
                band = RECT{from.x + lo, std::min(from.y, to.y), from.x + lo + width,
                            std::max(from.y, to.y)};
            }
            FillRect(band, color);
            return;
        }
        const POINT pts[2] = {from, to};
        StrokePath(pts, 2, width, color, style, false);
    }

    void DrawPolyline(const POINT* points, int count, int32_t width, COLORREF color,
                      LineStyle style, bool closed) override
    {
        if (points == nullptr || count < 2)
            return;
        // Stepped segments leave out their end point, so a joint is plotted once, by the segment
        // that starts there; under XOR a second plot would erase it. An open line therefore lacks
        // its last point, and the dot pattern starts afresh at each segment.
        if (style == LineStyle::Dot || width <= 1) {
            const RasterOp op = rasterOp_;
            for (int i = 0; i + 1 < count; ++i)
                ThinLine(points[i], points[i + 1], color, op, style == LineStyle::Dot);
            if (closed)
                ThinLine(points[count - 1], points[0], color, op, style == LineStyle::Dot);
            return;
        }
        StrokePath(points, count, width, color, style, closed);
    }

    void FillPolygon(const POINT* points, int count, COLORREF color) override
    {
        if (points == nullptr || count < 3)
            return;
        QPolygon polygon;
        // The box starts with no area at the first point and grows with each one, so it finally
        // encloses the whole polygon plus a pixel of margin.
        RECT box = RECT{points[0].x, points[0].y, points[0].x, points[0].y};
        for (int i = 0; i < count; ++i) {
            polygon << QPoint(points[i].x, points[i].y);
            Grow(&box, points[i], 1);
        }
        PaintThroughMask(box, color, rasterOp_, [&](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            // Odd-even filling leaves areas empty that the outline encloses twice, matching
            // MakePolygonRegion.
            p.drawPolygon(polygon, Qt::OddEvenFill);
        });
    }

    void FillEllipse(const RECT& box, COLORREF color) override
    {
        if (IsEmpty(box))
            return;
        PaintThroughMask(box, color, rasterOp_, [&](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(box.left, box.top, double(box.right) - box.left,
                                 double(box.bottom) - box.top));
        });
    }

    void DrawEllipse(const RECT& box, int32_t width, COLORREF color) override
    {
        if (IsEmpty(box))
            return;
        // The pen is centred on its path, so the path is moved inwards by half the width to keep
        // the stroke within the box. For a box from 0 to 20 and width 4 the path runs from 2 to
        // 18, and the stroke at the left covers 0 to 4.
        const double w = width < 1 ? 1.0 : width;
        // One pixel of margin keeps the mask from cutting off edge pixels that rounding puts just
        // outside the box.
        RECT grown = RECT{box.left - 1, box.top - 1, box.right + 1, box.bottom + 1};
        PaintThroughMask(grown, color, rasterOp_, [&](QPainter& p) {
            p.setPen(QPen(Qt::white, w));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(box.left + w / 2, box.top + w / 2,
                                 double(box.right) - box.left - w,
                                 double(box.bottom) - box.top - w));
        });
    }

    SIZE MeasureText(const FontSpec& font, const char* text, size_t length) override
    {
        return MeasureDrawText(font, DrawTextToQString(text, length));
    }

    FontMetricsInfo GetFontMetrics(const FontSpec& font) override { return DrawFontMetrics(font); }

    void DrawText(int32_t x, int32_t y, const FontSpec& font, const char* text, size_t length,
                  COLORREF color) override
    {
        const QString s = DrawTextToQString(text, length);
        if (s.isEmpty())
            return;
        const SIZE extent = MeasureDrawText(font, s);
        // The cell turned about the reference point, with room for overhanging glyphs.
        const double pad = extent.cy / 2 + 2;
        // The escapement counts tenths of a degree, so 900 is a quarter turn.
        const double a = font.escapement / 10.0 * M_PI / 180.0;
        const double c = std::cos(a), sn = std::sin(a);
        const double corners[4][2] = {{-pad, -pad},
                                      {double(extent.cx) + pad, -pad},
                                      {double(extent.cx) + pad, double(extent.cy) + pad},
                                      {-pad, double(extent.cy) + pad}};
        // Collects the bounds of the four turned corners. At 900 the cosine is 0 and the sine 1,
        // so the far end of the text (cx, 0) lands at (x, y - cx), straight above the reference
        // point.
        double minX = 1e18, minY = 1e18, maxX = -1e18, maxY = -1e18;
        for (const auto& k : corners) {
            // Counter-clockwise on a y-down screen.
            const double px = x + k[0] * c + k[1] * sn;
            const double py = y - k[0] * sn + k[1] * c;
            minX = std::min(minX, px);
            maxX = std::max(maxX, px);
            minY = std::min(minY, py);
            maxY = std::max(maxY, py);
        }
        const RECT box = RECT{
            ClampToInt(int64_t(std::floor(minX)) - 1), ClampToInt(int64_t(std::floor(minY)) - 1),
            ClampToInt(int64_t(std::ceil(maxX)) + 1), ClampToInt(int64_t(std::ceil(maxY)) + 1)};
        // Text is set in copy mode even while XOR is selected. White only marks coverage in the
        // mask; the real colour is applied afterwards.
        PaintThroughMask(box, color, RasterOp::Copy,
                         [&](QPainter& p) { PaintDrawText(p, x, y, font, s, Qt::white); });
    }

    int32_t DrawTextWrapped(const RECT& rect, const FontSpec& font, const char* text, size_t length,
                            COLORREF color, int align, bool measureOnly) override
    {
        const QString s = DrawTextToQString(text, length);
        if (s.isEmpty())
            return 0;
        // The same resolved font serves measuring and painting, so the returned height agrees with
        // the line breaks that are drawn.
        const QFont qfont = ResolveDrawFont(font);
        const QFontMetrics metrics(qfont);
        const int flags = Qt::TextWordWrap | Qt::AlignTop |
                          (align == 1   ? Qt::AlignHCenter
                           : align == 2 ? Qt::AlignRight
                                        : Qt::AlignLeft);
        // Works in 64 bits and keeps the wrap width between 1 and 65535, so an empty or inverted
        // rectangle still has a column to measure in.
        const int width =
            std::max<int64_t>(1, int64_t(rect.right) - rect.left) > kMaxSide
                ? kMaxSide
                : static_cast<int>(std::max<int64_t>(1, int64_t(rect.right) - rect.left));
        // The very tall layout box leaves the height open: the result is what the wrapped text
        // needs, even when that is more than the rectangle offers.
        const int32_t height = metrics.boundingRect(QRect(0, 0, width, 1 << 24), flags, s).height();
        if (measureOnly)
            return height;
        // The mask is bounded by the rectangle, so lines below its bottom are cut off although the
        // returned height includes them.
        PaintThroughMask(rect, color, RasterOp::Copy, [&](QPainter& p) {
            p.setFont(qfont);
            p.setPen(Qt::white);
            p.drawText(QRect(rect.left, rect.top, width, std::max(1, rect.bottom - rect.top)),
                       flags, s);
        });
        return height;
    }

    void PutPixels(int32_t dx, int32_t dy, int32_t w, int32_t h, const PixelView& source,
                   int32_t sx, int32_t sy) override
    {
        if (source.pixels == nullptr || w <= 0 || h <= 0)
            return;
        // Keep to the source picture.
        int64_t x0 = sx, y0 = sy, x1 = int64_t(sx) + w, y1 = int64_t(sy) + h;
        // The offsets from source to target are taken before trimming, so cut columns shift the
        // target too. With dx = 10, sx = -2 and w = 5, ox is 12, the source range becomes 0 to 3
        // and the target range 12 to 15.
        int64_t ox = int64_t(dx) - sx, oy = int64_t(dy) - sy;
        x0 = std::max<int64_t>(x0, 0);
        y0 = std::max<int64_t>(y0, 0);
        x1 = std::min<int64_t>(x1, source.width);
        y1 = std::min<int64_t>(y1, source.height);
        if (x1 <= x0 || y1 <= y0)
            return;
        const RECT dst = RECT{ClampToInt(x0 + ox), ClampToInt(y0 + oy), ClampToInt(x1 + ox),
                              ClampToInt(y1 + oy)};
        // Must come before the first row is written, since writing would otherwise change source
        // rows that are still to be read.
        const PixelView src = DetachIfShared(source);
        ForEachVisible(dst, [&](const RECT& piece) {
            const size_t bytes = 3 * static_cast<size_t>(piece.right - piece.left);
            for (int32_t y = piece.top; y < piece.bottom; ++y) {
                // Subtracting the offsets leads from the clipped piece back to its place in the
                // source.
                const uint8_t* from = src.Row(static_cast<int32_t>(y - oy)) +
                                      3 * static_cast<size_t>(piece.left - ox);
                std::memcpy(Row(y) + 3 * static_cast<size_t>(piece.left), from, bytes);
            }
        });
    }

    void StretchPixels(const RECT& dst, const PixelView& source, const RECT& src) override
    {
        const int64_t dw = int64_t(dst.right) - dst.left, dh = int64_t(dst.bottom) - dst.top;
        const int64_t sw = int64_t(src.right) - src.left, sh = int64_t(src.bottom) - src.top;
        // A rectangle with swapped edges is not mirrored; nothing is drawn.
        if (source.pixels == nullptr || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
            return;
        const PixelView view = DetachIfShared(source);
        std::vector<int32_t> columns;
        ForEachVisible(dst, [&](const RECT& piece) {
            // The source column of each target column is worked out once per piece and reused for
            // all its rows. Division picks a pixel without blending: 2 source columns stretched
            // over 5 give 0, 0, 0, 1, 1.
            columns.resize(static_cast<size_t>(piece.right - piece.left));
            for (int32_t x = piece.left; x < piece.right; ++x)
                columns[static_cast<size_t>(x - piece.left)] =
                    static_cast<int32_t>(src.left + (int64_t(x) - dst.left) * sw / dw);
            for (int32_t y = piece.top; y < piece.bottom; ++y) {
                const int64_t sy = src.top + (int64_t(y) - dst.top) * sh / dh;
                // Rows outside the source picture leave the target as it was, and so do the
                // columns tested below.
                if (sy < 0 || sy >= view.height)
                    continue;
                const uint8_t* from = view.Row(static_cast<int32_t>(sy));
                uint8_t* to = Row(y) + 3 * static_cast<size_t>(piece.left);
                for (size_t j = 0; j < columns.size(); ++j, to += 3) {
                    const int32_t sx = columns[j];
                    if (sx < 0 || sx >= view.width)
                        continue;
                    to[0] = from[3 * sx];
                    to[1] = from[3 * sx + 1];
                    to[2] = from[3 * sx + 2];
                }
            }
        });
    }

  private:
    uint8_t* Row(int32_t y) const
    {
        // Turns a top-down y into the bottom-up position: with height 100, y = 0 is the last
        // stored row and y = 99 the first. There is no range check, so y must already lie on the
        // surface.
        return pixels_ + static_cast<size_t>(height_ - 1 - y) * stride_;
    }

    // Calls f with each part of rect that lies on the surface and inside the clip; the parts
    // never overlap, so every pixel is touched once (XOR stays reversible).
    template <typename F> void ForEachVisible(const RECT& rect, F&& f) const
    {
        const RECT onSurface = Intersect(rect, RECT{0, 0, width_, height_});
        if (IsEmpty(onSurface))
            return;
        if (!hasClip_) {
            f(onSurface);
            return;
        }
        // Relies on the clip's rectangles being disjoint; an overlap would be visited twice, which
        // cancels an inversion.
        for (const RECT& c : clip_.rects) {
            const RECT piece = Intersect(onSurface, c);
            if (!IsEmpty(piece))
                f(piece);
        }
    }

    bool Visible(int32_t x, int32_t y) const
    {
        if (x < 0 || y < 0 || x >= width_ || y >= height_)
            return false;
        return !hasClip_ || RegionContains(clip_, x, y);
    }

    // Bytes lie in the order blue, green, red. In XOR mode the same colour applied twice brings
    // the old pixel back.
    static void Apply(uint8_t* p, COLORREF color, RasterOp op)
    {
        if (op == RasterOp::Xor) {
            p[0] ^= ColorBlue(color);
            p[1] ^= ColorGreen(color);
            p[2] ^= ColorRed(color);
        } else {
            p[0] = ColorBlue(color);
            p[1] = ColorGreen(color);
            p[2] = ColorRed(color);
        }
    }

    // Does no clipping of its own; the caller passes a range already cut by ForEachVisible.
    void Span(int32_t y, int32_t x0, int32_t x1, COLORREF color, RasterOp op)
    {
        uint8_t* p = Row(y) + 3 * static_cast<size_t>(x0);
        for (int32_t x = x0; x < x1; ++x, p += 3)
            Apply(p, color, op);
    }

    void Plot(int32_t x, int32_t y, COLORREF color, RasterOp op)
    {
        if (Visible(x, y))
            Apply(Row(y) + 3 * static_cast<size_t>(x), color, op);
    }

    // One-pixel line by Bresenham's steps without its end point; the dotted pen is on for
    // three steps and off for three.
    void ThinLine(POINT from, POINT to, COLORREF color, RasterOp op, bool dotted)
    {
        // Positions and differences are kept in 64 bits because the distance between two 32-bit
        // coordinates can exceed 32 bits.
        int64_t x = from.x, y = from.y;
        const int64_t dx = std::llabs(int64_t(to.x) - from.x),
                      dy = std::llabs(int64_t(to.y) - from.y);
        const int sx = to.x >= from.x ? 1 : -1, sy = to.y >= from.y ? 1 : -1;
        const int64_t steps = std::max(dx, dy);
        if (steps > (int64_t(1) << 24)) {
            // Far longer than any surface: the painter cuts it to the visible part instead of
            // stepping through millions of pixels off the surface.
            RECT box = RECT{from.x, from.y, from.x, from.y};
            Grow(&box, from, 1);
            Grow(&box, to, 1);
            QPen pen(Qt::white, 1);
            // Dash lengths count in pen widths, so with a pen of 1 this is three pixels on and
            // three off, as in the stepped line.
            if (dotted)
                pen.setDashPattern({3, 3});
            PaintThroughMask(box, color, op, [&](QPainter& p) {
                p.setPen(pen);
                p.drawLine(QPointF(from.x, from.y), QPointF(to.x, to.y));
            });
            return;
        }
        // The error term decides which axis moves. From (0, 0) to (4, 2) it starts at 2, and the
        // loop plots (0, 0), (1, 0), (2, 1) and (3, 1), stopping before the end point.
        int64_t err = dx - dy;
        for (int64_t i = 0; i < steps; ++i) {
            if (!dotted || (i % 6) < 3)
                Plot(static_cast<int32_t>(x), static_cast<int32_t>(y), color, op);
            // Both tests need the value from before either update, so it is saved first; when both
            // hold, the step is diagonal.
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

    // The extra 1 is there because right and bottom are exclusive: x = 10 grown by 1 gives 9 to
    // 12, which covers columns 9, 10 and 11.
    static void Grow(RECT* box, POINT p, int32_t by)
    {
        box->left = std::min(box->left, ClampToInt(int64_t(p.x) - by));
        box->top = std::min(box->top, ClampToInt(int64_t(p.y) - by));
        box->right = std::max(box->right, ClampToInt(int64_t(p.x) + by + 1));
        box->bottom = std::max(box->bottom, ClampToInt(int64_t(p.y) + by + 1));
    }

    void StrokePath(const POINT* points, int count, int32_t width, COLORREF color, LineStyle style,
                    bool closed)
    {
        QPainterPath path;
        RECT box = RECT{points[0].x, points[0].y, points[0].x, points[0].y};
        const int32_t reach = width * 2 + 2; // mitre joins reach past half the width
        for (int i = 0; i < count; ++i) {
            if (i == 0)
                path.moveTo(points[i].x, points[i].y);
            else
                path.lineTo(points[i].x, points[i].y);
            Grow(&box, points[i], reach);
        }
        // Closing the path gives the first point a proper join, where an open path would end in
        // two caps.
        if (closed)
            path.closeSubpath();
        const bool flat = style == LineStyle::SolidFlat;
        const QPen pen(Qt::white, width, Qt::SolidLine, flat ? Qt::FlatCap : Qt::RoundCap,
                       flat ? Qt::MiterJoin : Qt::RoundJoin);
        PaintThroughMask(box, color, rasterOp_, [&](QPainter& p) { p.strokePath(path, pen); });
    }

    // Paints with `paint` (white on transparent, top-down, device coordinates) into a mask the
    // size of `box` on the surface, then sets the covered pixels under the clip and raster mode.
    template <typename F>
    void PaintThroughMask(const RECT& box, COLORREF color, RasterOp op, F&& paint)
    {
        // Cutting the box to the surface first bounds the mask by the surface size, however large
        // the shape is.
        const RECT area = Intersect(box, RECT{0, 0, width_, height_});
        if (IsEmpty(area))
            return;
        // Coverage only, one byte a pixel, in a buffer kept from one call to the next.
        const int w = area.right - area.left, h = area.bottom - area.top;
        const size_t stride = (static_cast<size_t>(w) + 3) / 4 * 4;
        // Clears the coverage of the previous call as well as setting the size; stale bytes would
        // be coloured again.
        maskBuffer_.assign(stride * static_cast<size_t>(h), 0);
        // The image uses the buffer in place without copying it, so the buffer must not be resized
        // while the image is in use.
        QImage mask(maskBuffer_.data(), w, h, static_cast<qsizetype>(stride),
                    QImage::Format_Alpha8);
        if (mask.isNull())
            return;
        {
            // The painter is destroyed at the end of this block, which completes its work before
            // the mask is read.
            QPainter painter(&mask);
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setRenderHint(QPainter::TextAntialiasing, false);
            // Lets `paint` use surface coordinates: the pixel at (area.left, area.top) falls on
            // (0, 0) of the mask.
            painter.translate(-area.left, -area.top);
            paint(painter);
        }
        // The pieces lie within `area`, so the mask indexes below stay inside the buffer.
        ForEachVisible(area, [&](const RECT& piece) {
            for (int32_t y = piece.top; y < piece.bottom; ++y) {
                const uint8_t* line =
                    maskBuffer_.data() + static_cast<size_t>(y - area.top) * stride;
                uint8_t* p = Row(y) + 3 * static_cast<size_t>(piece.left);
                // Coverage of 128 or more sets the pixel in full and anything less leaves it
                // alone, so edges are never blended.
                for (int32_t x = piece.left; x < piece.right; ++x, p += 3)
                    if (line[x - area.left] >= 128)
                        Apply(p, color, op);
            }
        });
    }

    // A source that is this surface itself is copied first, so overlapping copies stay right.
    PixelView DetachIfShared(const PixelView& source)
    {
        // Sharing is recognised by the same start address.
        if (source.pixels != pixels_)
            return source;
        // Copies the whole surface, since the view may refer to any row. The returned view points
        // into scratch_ and holds only until the next call that refills it.
        scratch_.assign(pixels_, pixels_ + stride_ * static_cast<size_t>(height_));
        PixelView copy = source;
        copy.pixels = scratch_.data();
        return copy;
    }

    uint8_t* pixels_;
    int32_t width_;
    int32_t height_;
    size_t stride_;
    bool owns_;
    // Kept apart from clip_, because an empty region there cannot tell "no clip" from "everything
    // clipped".
    bool hasClip_ = false;
    DrawRegion clip_;
    std::vector<uint8_t> scratch_;
    std::vector<uint8_t> maskBuffer_;
};

bool SizeOk(int32_t width, int32_t height)
{
    // Rejecting non-positive sides first keeps a negative width from turning into a huge unsigned
    // number in StrideFor.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return false;
    return StrideFor(width) * static_cast<size_t>(height) <= kMaxBytes;
}

} // namespace

std::unique_ptr<DrawTarget> CreateMemorySurface(int32_t width, int32_t height, uint8_t** pixelsOut)
{
    // Cleared before any check, so the caller finds null after every failed return.
    if (pixelsOut != nullptr)
        *pixelsOut = nullptr;
    if (!SizeOk(width, height))
        return nullptr;
    // Zeroed memory makes the new surface black, and the padding bytes are defined too.
    auto* pixels =
        static_cast<uint8_t*>(std::calloc(StrideFor(width) * static_cast<size_t>(height), 1));
    if (pixels == nullptr)
        return nullptr;
    // The caller may read and write through this pointer, but the target still owns the memory and
    // frees it when destroyed.
    if (pixelsOut != nullptr)
        *pixelsOut = pixels;
    return std::make_unique<SurfaceTarget>(pixels, width, height, true);
}

std::unique_ptr<DrawTarget> CreateSurfaceOnMemory(uint8_t* pixels, int32_t width, int32_t height)
{
    if (pixels == nullptr || !SizeOk(width, height))
        return nullptr;
    // Passing false leaves the memory with the caller when the target is destroyed.
    return std::make_unique<SurfaceTarget>(pixels, width, height, false);
}

bool GetSurfacePixels(const DrawTarget* target, PixelView* out)
{
    // The cast gives null both for a null target and for another kind of target, and `out` is then
    // left unchanged.
    const auto* surface = dynamic_cast<const SurfaceTarget*>(target);
    if (surface == nullptr)
        return false;
    if (out != nullptr)
        *out = surface->View();
    return true;
}

bool WritePixelViewPng(const PixelView& view, const char* path)
{
    if (path == nullptr)
        return false;
    const QImage image = PixelViewToImage(view);
    // A picture that could not be converted counts as failure, and no file is written for it.
    return !image.isNull() && image.save(QString::fromUtf8(path), "PNG");
}
