// The drawing target over a QPainter, for devices whose pixels cannot be read back (printer
// pages, PDF files): the same drawing calls as on memory surfaces, without antialiasing.
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QRegion>

#include <algorithm>

#include "platform/DrawQt.h"
#include "platform/DrawTarget.h"

namespace
{

// Empty and inverted rectangles add nothing, so a region made only of those becomes an empty clip,
// which hides everything. QRect takes a width and height, which keeps right and bottom exclusive:
// left 10 and right 20 cover pixels 10 to 19.
QRegion ToQRegion(const DrawRegion& region)
{
    QRegion out;
    for (const RECT& r : region.rects)
        if (r.right > r.left && r.bottom > r.top)
            out += QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    return out;
}

QPolygon ToPolygon(const POINT* points, int count)
{
    QPolygon polygon;
    for (int i = 0; i < count; ++i)
        polygon << QPoint(points[i].x, points[i].y);
    return polygon;
}

// The block of a picture view as a top-down image (source rectangle cut to the picture).
QImage Block(const PixelView& view, QRect* src)
{
    *src = src->intersected(QRect(0, 0, view.width, view.height));
    // A rectangle wholly outside the picture gives a null image, as does a failed allocation
    // below; both callers then draw nothing.
    if (src->isEmpty())
        return QImage();
    QImage image(src->width(), src->height(), QImage::Format_RGB888);
    if (image.isNull())
        return image;
    for (int y = 0; y < src->height(); ++y) {
        const uint8_t* row = view.Row(src->top() + y) + 3 * static_cast<size_t>(src->left());
        // Each row is fetched through scanLine because QImage pads rows to four bytes: five pixels
        // take 16 bytes, not 15.
        uchar* out = image.scanLine(y);
        for (int x = 0; x < src->width(); ++x) {
            // The view stores blue first and Format_RGB888 wants red first, so the outer two bytes
            // of each pixel change places.
            out[3 * x] = row[3 * x + 2];
            out[3 * x + 1] = row[3 * x + 1];
            out[3 * x + 2] = row[3 * x];
        }
    }
    return image;
}

// Draws through a painter it does not own, which must stay active while the target is used.
// Methods that set a pen, brush or font on the painter do so between save and restore; the render
// hints and the clip stay on it from call to call.
class PainterTarget final : public DrawTarget
{
  public:
    PainterTarget(QPainter* painter, SIZE size) : painter_(painter), size_(size)
    {
        painter_->setRenderHint(QPainter::Antialiasing, false);
        painter_->setRenderHint(QPainter::TextAntialiasing, false);
        painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
    }

    SIZE GetSize() const override { return size_; }
    bool IsRaster() const override { return false; }

    bool GetClip(DrawRegion* out) const override
    {
        // Without a clip, `out` is left untouched; the answer comes from the kept copy, not from
        // the painter.
        if (!hasClip_)
            return false;
        if (out != nullptr)
            *out = clip_;
        return true;
    }
    // Null removes clipping, while a region without rectangles is still a clip. The region is
    // copied, so the caller's may go afterwards.
    void SetClip(const DrawRegion* region) override
    {
        hasClip_ = region != nullptr;
        clip_ = region != nullptr ? *region : DrawRegion();
        if (hasClip_)
            painter_->setClipRegion(ToQRegion(clip_));
        else
            painter_->setClipping(false);
    }

    void FillRect(const RECT& rect, COLORREF color) override
    {
        if (rect.right <= rect.left || rect.bottom <= rect.top)
            return;
        painter_->fillRect(
            QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top),
            ToQColor(color));
    }
    // Draws nothing, since inverting would need the pixels already on the page.
    void InvertRect(const RECT&) override {}

    void DrawLine(POINT from, POINT to, int32_t width, COLORREF color, LineStyle style) override
    {
        const POINT pts[2] = {from, to};
        Stroke(pts, 2, width, color, style, false);
    }
    void DrawPolyline(const POINT* points, int count, int32_t width, COLORREF color,
                      LineStyle style, bool closed) override
    {
        if (points != nullptr && count >= 2)
            Stroke(points, count, width, color, style, closed);
    }
    void FillPolygon(const POINT* points, int count, COLORREF color) override
    {
        if (points == nullptr || count < 3)
            return;
        painter_->save();
        // With a pen the outline would be stroked too and widen the shape.
        painter_->setPen(Qt::NoPen);
        painter_->setBrush(ToQColor(color));
        // Odd-even filling leaves areas enclosed twice empty, such as the centre of a five-pointed
        // star drawn in one line.
        painter_->drawPolygon(ToPolygon(points, count), Qt::OddEvenFill);
        painter_->restore();
    }
    void FillEllipse(const RECT& box, COLORREF color) override
    {
        painter_->save();
        painter_->setPen(Qt::NoPen);
        painter_->setBrush(ToQColor(color));
        painter_->drawEllipse(
            QRectF(box.left, box.top, double(box.right) - box.left, double(box.bottom) - box.top));
        painter_->restore();
    }
    void DrawEllipse(const RECT& box, int32_t width, COLORREF color) override
    {
        // The pen straddles the ellipse's path, so the path is inset by half the width to keep the
        // ring inside the box. A box from 0 to 100 with width 4 gives a path from 2 to 98, whose
        // stroke reaches 0 and 100.
        const double w = width < 1 ? 1.0 : width;
        painter_->save();
        painter_->setPen(QPen(ToQColor(color), w));
        painter_->setBrush(Qt::NoBrush);
        painter_->drawEllipse(QRectF(box.left + w / 2, box.top + w / 2,
                                     double(box.right) - box.left - w,
                                     double(box.bottom) - box.top - w));
        painter_->restore();
    }

    SIZE MeasureText(const FontSpec& font, const char* text, size_t length) override
    {
        return MeasureDrawText(font, DrawTextToQString(text, length));
    }
    FontMetricsInfo GetFontMetrics(const FontSpec& font) override { return DrawFontMetrics(font); }
    void DrawText(int32_t x, int32_t y, const FontSpec& font, const char* text, size_t length,
                  COLORREF color) override
    {
        PaintDrawText(*painter_, x, y, font, DrawTextToQString(text, length), ToQColor(color));
    }
    // Returns the height of the whole wrapped text, even when drawing cuts it at the rectangle's
    // bottom; empty text gives 0.
    int32_t DrawTextWrapped(const RECT& rect, const FontSpec& font, const char* text, size_t length,
                            COLORREF color, int align, bool measureOnly) override
    {
        const QString s = DrawTextToQString(text, length);
        if (s.isEmpty())
            return 0;
        const QFont qfont = ResolveDrawFont(font);
        const int flags = Qt::TextWordWrap | Qt::AlignTop |
                          (align == 1   ? Qt::AlignHCenter
                           : align == 2 ? Qt::AlignRight
                                        : Qt::AlignLeft);
        const int width = std::max(1, rect.right - rect.left);
        // Measured in a rectangle 1 << 24 high, so that only the width decides where lines break.
        const int32_t height =
            QFontMetrics(qfont).boundingRect(QRect(0, 0, width, 1 << 24), flags, s).height();
        if (!measureOnly) {
            painter_->save();
            painter_->setFont(qfont);
            painter_->setPen(ToQColor(color));
            // Intersecting keeps the text within the target's own clip too; the restore below
            // brings the earlier clip back.
            painter_->setClipRect(
                QRect(rect.left, rect.top, width, std::max(1, rect.bottom - rect.top)),
                hasClip_ ? Qt::IntersectClip : Qt::ReplaceClip);
            painter_->drawText(
                QRect(rect.left, rect.top, width, std::max(1, rect.bottom - rect.top)), flags, s);
            painter_->restore();
        }
        return height;
    }

    void PutPixels(int32_t dx, int32_t dy, int32_t w, int32_t h, const PixelView& source,
                   int32_t sx, int32_t sy) override
    {
        if (source.pixels == nullptr || w <= 0 || h <= 0)
            return;
        QRect src(sx, sy, w, h);
        const QImage block = Block(source, &src);
        if (block.isNull())
            return;
        // The image moves by what was cut from its left and top. With sx -5 and w 20 on a wide
        // picture, 15 columns remain and are drawn from dx + 5.
        painter_->drawImage(QPoint(dx + (src.left() - sx), dy + (src.top() - sy)), block);
    }

    void StretchPixels(const RECT& dst, const PixelView& source, const RECT& src) override
    {
        const int dw = dst.right - dst.left, dh = dst.bottom - dst.top;
        const int sw = src.right - src.left, sh = src.bottom - src.top;
        if (source.pixels == nullptr || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
            return;
        QRect cut(src.left, src.top, sw, sh);
        const QImage block = Block(source, &cut);
        if (block.isNull())
            return;
        // The part of the destination that the cut source covers, in the same proportion.
        const double fx = double(dw) / sw, fy = double(dh) / sh;
        // Scaling by the uncut source keeps the picture in place. A source from -10 to 90 onto 0
        // to 200 has a factor of 2; cut to 0 to 90, it lands on 20 to 200.
        const QRectF target(dst.left + (cut.left() - src.left) * fx,
                            dst.top + (cut.top() - src.top) * fy, cut.width() * fx,
                            cut.height() * fy);
        painter_->drawImage(target, block);
    }

  private:
    // Reads points[0] unchecked, so callers must pass at least one point; both pass two or more.
    void Stroke(const POINT* points, int count, int32_t width, COLORREF color, LineStyle style,
                bool closed)
    {
        QPen pen(ToQColor(color));
        // Dotted lines stay one unit wide whatever width is asked. Dash lengths count in pen
        // widths, so the pattern below means 3 on and 3 off.
        pen.setWidth(style == LineStyle::Dot || width < 1 ? 1 : width);
        // Round caps would lengthen every dash by half the pen width at either end and narrow the
        // gaps.
        pen.setCapStyle(style == LineStyle::Solid ? Qt::RoundCap : Qt::FlatCap);
        pen.setJoinStyle(style == LineStyle::Solid ? Qt::RoundJoin : Qt::MiterJoin);
        if (style == LineStyle::Dot)
            pen.setDashPattern({3, 3});
        QPainterPath path;
        path.moveTo(points[0].x, points[0].y);
        for (int i = 1; i < count; ++i)
            path.lineTo(points[i].x, points[i].y);
        // Closing the path joins the last corner like the others, where a line back to the start
        // would leave two caps.
        if (closed)
            path.closeSubpath();
        painter_->strokePath(path, pen);
    }

    QPainter* painter_;
    SIZE size_;
    // Kept apart from clip_ because an empty clip_ can mean either no clip or a clip that hides
    // everything.
    bool hasClip_ = false;
    DrawRegion clip_;
};

} // namespace

// Null when the painter is missing or not begun, so callers must check the result. The target must
// not outlive the painter.
std::unique_ptr<DrawTarget> CreatePainterTarget(QPainter* painter, SIZE size)
{
    if (painter == nullptr || !painter->isActive())
        return nullptr;
    return std::make_unique<PainterTarget>(painter, size);
}
