// Drawing rules the panels share: fitting a picture into a rectangle, drawing it fitted,
// hit-testing a list of rectangles and the selection frame.
#pragma once

#include "common/DibImage.h"
#include "platform/Types.h"

class DrawTarget;

// The rectangle of a picture of `size` fitted into `rect` (see the file for the rule); the
// new bottom or the horizontal offset. An empty size leaves `out` = rect and returns 0.
int FitSizeInRect(RECT* out, const RECT& rect, SIZE size);
void DrawImageFitted(DrawTarget* dc, const RECT& rect, DibImage& picture, SIZE size);
int HitTestRects(POINT point, const RECT* rects, int count);
// A 3-pixel frame around `rect` grown by 2: XOR with 0x78D8DC (drawn twice it is gone) or
// copied in 0x872723.
void DrawSelectionFrameOn(DrawTarget& dc, const RECT& rect, bool xorMode);
