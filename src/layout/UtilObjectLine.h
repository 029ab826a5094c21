// The line object: a horizontal or vertical rule of a layout page.
#pragma once

#include <cstdint>

#include "layout/UtilObjectPrimitive.h"

// Holds the end points, thickness and colour of a rule, and the object that keeps the matching box
// for drawing in preview and print.
struct LineRecord {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0, width = 0;
    uint8_t color[3] = {0, 0, 0};
};

class UtilObjectLine : public UtilObjectPrimitive
{
  public:
    UtilObjectLine(const LineRecord& line, const LayoutPaperInfo* paper);
    RECT GetDrawRect() const override { return box_; }
    int DrawPreview(const PreviewTarget& target) override;
    int PrintBand(const PrintTarget& target, const LayoutPrintSettings& settings,
                  const RECT& strip) override;
    void Recalc() override;

  private:
    LineRecord line_;
    // In layout units, with the vertical offset already added by Recalc.
    RECT box_;
};
