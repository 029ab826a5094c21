// Rectangle helpers over RECT (right and bottom exclusive).
#pragma once

#include "platform/Types.h"

// 1 and the overlap in out; 0 with out unchanged when the rectangles do not overlap
// (rectangles that only touch do not overlap).
int IntersectRects(RECT* out, const RECT& a, const RECT& b);
// The bounding rectangle of both; always 1.
int UnionRects(RECT* out, const RECT& a, const RECT& b);
// 1 when left <= x < right and top <= y < bottom.
int TestPointInRect(const RECT& rect, const POINT& point);

// For text turned by a quarter turn: the text's unturned extent placed at the rotation
// origin, and the angle handed back in the font-escapement direction (90 and 270 trade
// places). Any other angle leaves all outputs untouched.
void RotateTextBox(RECT* boxOut, POINT* originOut, const RECT& box, int* angle);
