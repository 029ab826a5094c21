// The line object: the box of a rule and its preview and print drawing.
#include "layout/UtilObjectLine.h"

#include <algorithm>

#include "common/DrawHelpers.h"

// Turns a rule into a box in layout units and fills that box with the rule's colour. The box is
// computed at construction and again by Recalc; preview and print each scale it, then widen it to
// a minimum thickness so a thin rule still shows after rounding.
UtilObjectLine::UtilObjectLine(const LineRecord& line, const LayoutPaperInfo* paper)
    : UtilObjectPrimitive(OBJ_LINE, paper), line_(line)
{
    UtilObjectLine::Recalc();
}

void UtilObjectLine::Recalc()
{
    const LineRecord& l = line_;
    // Thickness grows down from y1 or right from x1: y1 = 100 with width 3 gives top 100 and
    // bottom 102.
    if (l.y1 == l.y2)
        box_ = RECT{std::min(l.x1, l.x2), l.y1, std::max(l.x1, l.x2), l.y1 + l.width - 1};
    else
        box_ = RECT{l.x1, std::min(l.y1, l.y2), l.x1 + l.width - 1, std::max(l.y1, l.y2)};
    box_ = ShiftRect(box_, 0, offset_);
}

int UtilObjectLine::DrawPreview(const PreviewTarget& t)
{
    RECT r;
    ScaleRectToPreview(&r, box_, t.paper, t.preview);
    r = ShiftRect(r, -t.offset.x, -t.offset.y);
    const bool horizontal = line_.y1 == line_.y2;
    if (horizontal)
        r.bottom = std::max(r.bottom, r.top + 1);
    else
        r.right = std::max(r.right, r.left + 1);
    t.surface.dc->FillRect(r, MakeColorRef(line_.color[0], line_.color[1], line_.color[2]));
    return 0;
}

int UtilObjectLine::PrintBand(const PrintTarget& target, const LayoutPrintSettings& settings,
                              const RECT& strip)
{
    RECT r;
    LayoutRectToPrinter(&r, box_, *paper_, settings.resolution);
    // Rows count from the strip's top, so page row 900 is row 100 in a strip starting at 800.
    r = ShiftRect(r, 0, -strip.top);
    if (line_.y1 == line_.y2)
        r.bottom = std::max(r.bottom, r.top + 2);
    else
        r.right = std::max(r.right, r.left + 2);
    target.dc->FillRect(r, MakeColorRef(line_.color[0], line_.color[1], line_.color[2]));
    return 0;
}
