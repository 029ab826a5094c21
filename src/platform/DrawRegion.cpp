// Clip regions of the drawing layer: rectangles, polygons and their combinations, kept as
// lists of disjoint rectangles and combined through Qt's region arithmetic.
#include <QPolygon>
#include <QRegion>

#include "platform/DrawTypes.h"

namespace
{

// Set arithmetic on clip regions is left to QRegion: CombineRegions converts both operands,
// combines them and converts the result back into disjoint rectangles. A list without rectangles
// is an empty region. Point tests read the list directly, without Qt.
QRegion ToQRegion(const DrawRegion& region)
{
    QRegion out;
    if (region.rects.empty())
        return out;
    std::vector<QRect> rects;
    rects.reserve(region.rects.size());
    for (const RECT& r : region.rects)
        if (r.right > r.left && r.bottom > r.top)
            rects.emplace_back(r.left, r.top, r.right - r.left, r.bottom - r.top);
    // setRects takes the list as it stands and expects Qt's own order, sorted by y and then x
    // without overlaps, which lists from FromQRegion already have.
    out.setRects(rects.data(), static_cast<int>(rects.size()));
    return out;
}

DrawRegion FromQRegion(const QRegion& region)
{
    DrawRegion out;
    for (const QRect& r : region) {
        RECT rect;
        rect.left = r.left();
        rect.top = r.top();
        // QRect::right() is the last column inside, so the exclusive edge comes from the width:
        // left 10 and width 5 give 15.
        rect.right = r.left() + r.width();
        rect.bottom = r.top() + r.height();
        out.rects.push_back(rect);
    }
    return out;
}

} // namespace

DrawRegion MakeRectRegion(const RECT& rect)
{
    DrawRegion out;
    if (rect.right > rect.left && rect.bottom > rect.top)
        out.rects.push_back(rect);
    return out;
}

DrawRegion MakePolygonRegion(const POINT* points, int count)
{
    // Fewer than three points enclose no area.
    if (points == nullptr || count < 3)
        return DrawRegion();
    QPolygon polygon;
    polygon.reserve(count);
    for (int i = 0; i < count; ++i)
        polygon << QPoint(points[i].x, points[i].y);
    return FromQRegion(QRegion(polygon, Qt::OddEvenFill));
}

DrawRegion CombineRegions(const DrawRegion& a, const DrawRegion& b, int mode)
{
    const QRegion qa = ToQRegion(a);
    const QRegion qb = ToQRegion(b);
    switch (mode) {
    case RGN_AND:
        return FromQRegion(qa.intersected(qb));
    case RGN_OR:
        return FromQRegion(qa.united(qb));
    case RGN_XOR:
        return FromQRegion(qa.xored(qb));
    case RGN_DIFF:
        return FromQRegion(qa.subtracted(qb));
    default:
        // An unknown mode yields the first region unchanged in area.
        return FromQRegion(qa);
    }
}

bool RegionContains(const DrawRegion& region, int32_t x, int32_t y)
{
    // Right and bottom edges are outside, so regions that touch never both contain a point.
    for (const RECT& r : region.rects)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return true;
    return false;
}
