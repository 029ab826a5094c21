// Rectangle helpers.
#include "common/Rect.h"

#include <algorithm>

int IntersectRects(RECT* out, const RECT& a, const RECT& b)
{
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (r.left >= r.right || r.top >= r.bottom)
        return 0;
    *out = r;
    return 1;
}

int UnionRects(RECT* out, const RECT& a, const RECT& b)
{
    *out = RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
    return 1;
}

int TestPointInRect(const RECT& r, const POINT& p)
{
    return (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) ? 1 : 0;
}

void RotateTextBox(RECT* boxOut, POINT* originOut, const RECT& box, int* angle)
{
    const int32_t L = box.left, T = box.top, R = box.right, B = box.bottom;
    const int32_t W = R - L, H = B - T;
    switch (*angle) {
    case 90:
        *boxOut = RECT{R, T, R + H, T + W};
        *originOut = POINT{R, T};
        *angle = 270;
        break;
    case 180:
        *boxOut = RECT{R, B, 2 * R - L, 2 * B - T};
        *originOut = POINT{R, B};
        *angle = 180;
        break;
    case 270:
        *boxOut = RECT{L, B, L + H, B + W};
        *originOut = POINT{L, B};
        *angle = 90;
        break;
    default:
        break;
    }
}
