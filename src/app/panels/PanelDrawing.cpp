// Fitted pictures, rectangle hit tests and selection frames.
#include "app/panels/PanelDrawing.h"

#include "common/DrawHelpers.h"
#include "platform/DrawTarget.h"

int FitSizeInRect(RECT* out, const RECT& r, SIZE size)
{
    *out = r;
    // An empty picture has no shape to fit; the rectangle stays as it is.
    if (size.cx <= 0 || size.cy <= 0)
        return 0;
    const long long width = r.right - r.left;
    const long long height = r.bottom - r.top;
    const long long R = width * size.cy;
    const long long C = height * size.cx;
    if (R < C) {
        out->bottom = static_cast<int32_t>(r.top + R / size.cx);
        return out->bottom;
    }
    const long long fitted = height * size.cx / size.cy;
    const long long offset = (width - fitted) / 2;
    out->left = static_cast<int32_t>(r.left + offset);
    out->right = static_cast<int32_t>(r.left + fitted + offset);
    return static_cast<int>(offset);
}

void DrawImageFitted(DrawTarget* dc, const RECT& rect, DibImage& picture, SIZE size)
{
    RECT fitted;
    FitSizeInRect(&fitted, rect, size);
    uint8_t* mask = picture.mask;
    picture.mask = nullptr;
    const RECT src{0, 0, picture.header.biWidth,
                   picture.header.biHeight < 0 ? -picture.header.biHeight
                                               : picture.header.biHeight};
    DrawDibStretched(dc, fitted, picture, src);
    picture.mask = mask;
}

int HitTestRects(POINT point, const RECT* rects, int count)
{
    for (int i = 0; i < count; ++i) {
        const RECT& r = rects[i];
        if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom)
            return i;
    }
    return -1;
}

void DrawSelectionFrameOn(DrawTarget& dc, const RECT& rect, bool xorMode)
{
    // COLORREF values: red in the low byte.
    const COLORREF color = xorMode ? 0x78D8DC : 0x872723;
    // A 3-pixel pen centred on the outline of the grown rectangle, whose last column and row
    // are right - 1 and bottom - 1; four bands that never overlap, so XOR undoes itself.
    const int l = rect.left - 2, t = rect.top - 2, r = rect.right + 1, b = rect.bottom + 1;
    if (r < l || b < t)
        return;
    const RasterOp old = dc.GetRasterOp();
    dc.SetRasterOp(xorMode ? RasterOp::Xor : RasterOp::Copy);
    dc.FillRect(RECT{l - 1, t - 1, r + 2, t + 2}, color);
    if (b - 1 > t + 1)
        dc.FillRect(RECT{l - 1, b - 1, r + 2, b + 2}, color);
    if (b - 1 > t + 2) {
        dc.FillRect(RECT{l - 1, t + 2, l + 2, b - 1}, color);
        if (r - 1 > l + 1)
            dc.FillRect(RECT{r - 1, t + 2, r + 2, b - 1}, color);
    }
    dc.SetRasterOp(old);
}
