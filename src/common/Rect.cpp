// Rectangle helpers.
#include "common/Rect.h"

#include <algorithm>
#include <cstdint>

// Rectangles that only touch do not intersect: spans 0 to 10 and 10 to 20 give left 10 and right
// 10, so 0 is returned and out keeps its old value.
int IntersectRects(RECT* out, const RECT& a, const RECT& b)
{
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (r.left >= r.right || r.top >= r.bottom)
        return 0;
    *out = r;
    return 1;
}

// Empty rectangles get no special treatment; their corners widen the result too.
int UnionRects(RECT* out, const RECT& a, const RECT& b)
{
    *out = RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
    return 1;
}

int TestPointInRect(const RECT& r, const POINT& p)
{
    // The right and bottom edges lie outside, so adjoining rectangles never share a point.
    return (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) ? 1 : 0;
}

namespace
{
// Boxes come from layout files: far-off edges saturate instead of wrapping round.
int32_t Clamp(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}
} // namespace

void RotateTextBox(RECT* boxOut, POINT* originOut, const RECT& box, int* angle)
{
    // Widened to 64 bits before any arithmetic, so that far-off edges cannot overflow before
    // Clamp.
    const int64_t L = box.left, T = box.top, R = box.right, B = box.bottom;
    const int64_t W = R - L, H = B - T;
    switch (*angle) {
    // Width and height change places: box (10, 20, 110, 50) becomes (110, 20, 140, 120) with its
    // origin at (110, 20).
    case 90:
        *boxOut = RECT{Clamp(R), Clamp(T), Clamp(R + H), Clamp(T + W)};
        *originOut = POINT{Clamp(R), Clamp(T)};
        *angle = 270;
        break;
    case 180:
        *boxOut = RECT{Clamp(R), Clamp(B), Clamp(2 * R - L), Clamp(2 * B - T)};
        *originOut = POINT{Clamp(R), Clamp(B)};
        *angle = 180;
        break;
    case 270:
        *boxOut = RECT{Clamp(L), Clamp(B), Clamp(L + H), Clamp(B + W)};
        *originOut = POINT{Clamp(L), Clamp(B)};
        *angle = 90;
        break;
    // At other angles nothing is written, so the caller must have set boxOut and originOut
    // beforehand.
    default:
        break;
    }
}
