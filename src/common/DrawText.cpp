// Text helpers: extents, text turned about a pivot character by character or word-wrapped in a
// rectangle, the per-character layout, and text shortened with ".." to fit a width.
#include <cmath>
#include <cstring>
#include <string>

#include "common/DrawHelpers.h"
#include "common/Result.h"
#include "platform/CodePage.h"
#include "platform/DrawTypes.h"

namespace
{

// Bytes of the character at p, by the system code page; a stray byte counts as one so that
// walking always advances.
size_t CharBytes(const char* p)
{
    const int n = CharLength(p);
    return n < 1 ? 1 : static_cast<size_t>(n);
}

// Widths used for fitting are the larger of the flat and turned measurements, so a shortened text
// fits in either direction. Without a target or text the rectangle stays empty and the width is 0.
int TextWidth(DrawTarget* dc, const char* text, const DrawFont& font)
{
    RECT r;
    MeasureTextExtent(dc, &r, text, font);
    return r.right;
}

} // namespace

void MeasureTextExtent(DrawTarget* dc, RECT* out, const char* text, const DrawFont& font)
{
    if (out == nullptr)
        return;
    *out = RECT();
    if (dc == nullptr || text == nullptr)
        return;
    const size_t length = std::strlen(text);
    // The same text can measure differently when turned, so both directions are tried. The height
    // comes from the wider measurement and is not a maximum of its own: 100 x 16 flat and 102 x 15
    // turned give 102 x 15. On a tie the flat one is used.
    const SIZE flat = dc->MeasureText(CreateTextFont(font, 0), text, length);
    const SIZE turned = dc->MeasureText(CreateTextFont(font, 270), text, length);
    const SIZE& larger = turned.cx > flat.cx ? turned : flat;
    out->right = larger.cx;
    out->bottom = larger.cy;
}

void RotatePoint(POINT* out, POINT point, int angle, POINT pivot)
{
    if (out == nullptr)
        return;
    // `point` is passed by value, so `out` may be the same variable, as DrawTextRotated does with
    // its corners.
    const int64_t dx = int64_t(point.x) - pivot.x;
    const int64_t dy = int64_t(point.y) - pivot.y;
    int64_t x = point.x, y = point.y;
    switch (angle) {
    case 0:
        break;
    // Quarter turns use whole numbers and stay exact. Screen y grows downwards, so
    // counter-clockwise moves a point on the right to above the pivot: (110, 100) about (100, 100)
    // becomes (100, 90), and at 270 degrees (100, 110).
    case 90:
        x = pivot.x + dy;
        y = pivot.y - dx;
        break;
    case 180:
        x = 2 * int64_t(pivot.x) - point.x;
        y = 2 * int64_t(pivot.y) - point.y;
        break;
    case 270:
        x = pivot.x - dy;
        y = pivot.y + dx;
        break;
    default: {
        const double r = angle * 0.017453292519943295;
        // dy is negated so that the usual formula, with y upwards, applies, and the result is
        // subtracted to return to screen direction. The offset is cut towards zero: 10 to the
        // right turned by 45 degrees gives 7.07 each way, so 7 right and 7 up. Angles such as -90
        // or 360 also come through here.
        const double fx = static_cast<double>(dx), fy = static_cast<double>(-dy);
        x = pivot.x + static_cast<int64_t>(std::cos(r) * fx - std::sin(r) * fy);
        y = pivot.y - static_cast<int64_t>(std::sin(r) * fx + std::cos(r) * fy);
        break;
    }
    }
    // Points turned far off the plane stop at the int32_t limits instead of wrapping to the
    // opposite side.
    const auto clamp = [](int64_t v) {
        return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
    };
    out->x = clamp(x);
    out->y = clamp(y);
}

int LayoutTextChars(std::vector<POINT>* positions, DrawTarget* dc, const char* text,
                    const RECT& rect, const DrawFont& font, int wrap)
{
    if (positions != nullptr)
        positions->clear();
    if (positions == nullptr || dc == nullptr || text == nullptr)
        return 0;
    // Measured at angle 0 whatever angle the text is drawn at; the caller turns the finished
    // positions.
    const FontSpec spec = CreateTextFont(font, 0);
    const size_t length = std::strlen(text);
    const int64_t rectWidth = int64_t(rect.right) - rect.left;
    const int64_t rectHeight = int64_t(rect.bottom) - rect.top;
    size_t i = 0;
    if (font.vertical) {
        // Characters advance by the style's height, whose sign only selects how the font is sized.
        // `wrap` is not read for vertical text.
        const int64_t step = font.height < 0 ? -int64_t(font.height) : int64_t(font.height);
        int64_t y = rect.top;
        while (i < length) {
            const size_t n = CharBytes(text + i);
            const int64_t w = dc->MeasureText(spec, text + i, n).cx;
            int64_t x;
            if (font.alignAcross == 1)
                x = rect.left + w;
            else if (font.alignAcross == 2)
                x = rect.right;
            else
                x = rect.left + (rectWidth - w) / 2 + w;
            positions->push_back(POINT{static_cast<int32_t>(x), static_cast<int32_t>(y)});
            y += step;
            i += n;
        }
        // The space left over moves the whole run: in a height of 100, three steps of 20 leave 40,
        // so centred text moves by 20 and end-aligned text by 40. Text that is too long leaves a
        // negative rest and sticks out at both ends or at the start.
        const int64_t free = rectHeight - (y - rect.top);
        const int64_t shift = font.alignAlong == 1 ? free / 2 : font.alignAlong == 2 ? free : 0;
        for (POINT& p : *positions)
            p.y = static_cast<int32_t>(p.y + shift);
        return static_cast<int>(i);
    }
    const int64_t lineHeight = dc->MeasureText(spec, "", 0).cy;
    const int64_t top = font.alignAcross == 1   ? rect.top
                        : font.alignAcross == 2 ? rect.bottom - lineHeight
                                                : rect.top + (rectHeight - lineHeight) / 2;
    int64_t x = rect.left, y = top;
    while (i < length) {
        const size_t n = CharBytes(text + i);
        // Line break characters get positions too, at the end of the line they close, so that the
        // list still matches the text character by character. CR LF together make one break, and
        // either alone also makes one.
        if (wrap && text[i] == '\r') {
            positions->push_back(POINT{static_cast<int32_t>(x), static_cast<int32_t>(y)});
            i += n;
            if (i < length && text[i] == '\n') {
                positions->push_back(POINT{static_cast<int32_t>(x), static_cast<int32_t>(y)});
                ++i;
            }
            x = rect.left;
            y += lineHeight;
            continue;
        }
        if (wrap && text[i] == '\n') {
            positions->push_back(POINT{static_cast<int32_t>(x), static_cast<int32_t>(y)});
            ++i;
            x = rect.left;
            y += lineHeight;
            continue;
        }
        const int64_t w = dc->MeasureText(spec, text + i, n).cx;
        // The test for x > rect.left lets a character wider than the rectangle stay on an empty
        // line instead of leaving that line blank. With left 0, right 50 and width 20, characters
        // sit at 0 and 20; the third would end at 60 and starts the next line.
        if (wrap && x + w > rect.right && x > rect.left) {
            x = rect.left;
            y += lineHeight;
        }
        positions->push_back(POINT{static_cast<int32_t>(x), static_cast<int32_t>(y)});
        x += w;
        i += n;
    }
    // Only the single unwrapped line is moved along by alignAlong; wrapped lines start at the left
    // edge.
    if (!wrap) {
        const int64_t free = rectWidth - (x - rect.left);
        const int64_t shift = font.alignAlong == 1 ? free / 2 : font.alignAlong == 2 ? free : 0;
        for (POINT& p : *positions)
            p.x = static_cast<int32_t>(p.x + shift);
    }
    return static_cast<int>(i);
}

void DrawTextRotated(DrawTarget* dc, const RECT& rect, const char* text, const DrawFont& font,
                     int angle, POINT pivot, int wrap)
{
    if (dc == nullptr || text == nullptr || *text == '\0')
        return;
    const FontSpec spec = CreateTextFont(font, angle);
    const COLORREF color = DrawFontColor(font);
    const size_t length = std::strlen(text);
    if (wrap) {
        const int align = font.alignAlong == 1 ? 1 : font.alignAlong == 2 ? 2 : 0;
        // The first call supplies the height of the wrapped text, the second draws it. In a
        // rectangle 100 high, text 40 high moves down by 30; text higher than the rectangle gives
        // a negative shift and moves up. `pivot` is not used here.
        const int32_t h = dc->DrawTextWrapped(rect, spec, text, length, color, align, true);
        RECT moved = rect;
        const int32_t down = static_cast<int32_t>((int64_t(rect.bottom) - rect.top - h) / 2);
        moved.top += down;
        moved.bottom += down;
        dc->DrawTextWrapped(moved, spec, text, length, color, align, false);
        return;
    }
    // The caller's clip is kept: the turned rectangle only narrows it while the text is drawn.
    DrawRegion callerClip;
    // Has to be read before SetClip below, since the same region is both combined and put back at
    // the end.
    const bool hadClip = dc->GetClip(&callerClip);
    // When the right or bottom edge lies beyond 32000 no turned clip is made, and the text is
    // limited by the caller's clip alone.
    if (rect.right <= 32000 && rect.bottom <= 32000) {
        POINT corners[4] = {{rect.left, rect.top},
                            {rect.right, rect.top},
                            {rect.right, rect.bottom},
                            {rect.left, rect.bottom}};
        for (POINT& c : corners)
            RotatePoint(&c, c, angle, pivot);
        DrawRegion region = MakePolygonRegion(corners, 4);
        if (hadClip)
            region = CombineRegions(region, callerClip, RGN_AND);
        dc->SetClip(&region);
    }
    std::vector<POINT> positions;
    // Layout is done in the unturned rectangle, and each position is turned afterwards. Both walks
    // step by CharBytes, so the n-th position belongs to the n-th character.
    LayoutTextChars(&positions, dc, text, rect, font, 0);
    size_t i = 0;
    for (const POINT& at : positions) {
        if (i >= length)
            break;
        const size_t n = CharBytes(text + i);
        // Control characters are not drawn but keep the place the layout gave them. The unsigned
        // cast matters: where char is signed, bytes from 0x80 up would be negative and be skipped.
        if (static_cast<unsigned char>(text[i]) >= 0x20) {
            POINT turned;
            RotatePoint(&turned, at, angle, pivot);
            dc->DrawText(turned.x, turned.y, spec, text + i, n, color);
        }
        i += n;
    }
    dc->SetClip(hadClip ? &callerClip : nullptr);
}

void DrawTextRotatedOnSurface(DibSurface surface, const RECT& rect, const char* text,
                              const DrawFont& font, int angle, POINT pivot, int wrap)
{
    DrawTextRotated(surface.dc, rect, text, font, angle, pivot, wrap);
}

int FitTextToWidth(DrawTarget* dc, int width, char* text, size_t capacity, const DrawFont& font,
                   int mode)
{
    if (dc == nullptr || text == nullptr || capacity == 0 || *text == '\0')
        return 0;
    // Ends the text inside the buffer before anything measures it or takes its length.
    text[capacity - 1] = '\0';
    const int full = TextWidth(dc, text, font);
    if (full <= width)
        return full;
    const int dots = TextWidth(dc, "..", font);
    if (dots > width) {
        // Not even ".." fits: nothing is shown, so nothing of the width is taken.
        *text = '\0';
        return 0;
    }
    const size_t length = std::strlen(text);
    std::string result;
    if (mode == 0) {
        // Keep the end: drop leading characters until the rest and ".." fit (width and buffer).
        size_t start = 0;
        while (start < length) {
            start += CharBytes(text + start);
            if (start > length)
                start = length;
            // The buffer test comes first as well as the width: rest, two dots and the terminator
            // must fit in `capacity`. With characters and ".." each 10 wide, "abcdef" at width 40
            // leaves 30 for the rest and becomes "..def". If nothing fits, `start` reaches the end
            // and only ".." remains.
            if (length - start + 2 < capacity && TextWidth(dc, text + start, font) <= width - dots)
                break;
        }
        result = std::string("..") + (text + start);
    } else {
        // Keep the beginning: drop trailing characters, at least two bytes' worth, until the
        // rest fits beside "..".
        std::string kept(text, length);
        const char* begin = text;
        const char* end = text + length;
        while (end > begin) {
            end = PrevCharStart(begin, end);
            kept.assign(begin, end);
            // Dropping two bytes makes room for the dots in the buffer: "abcdef" without "f" would
            // grow to 7 bytes with them, without "ef" it stays at 6. The room for ".." is also set
            // aside in the modes that do not append it.
            if (length - kept.size() >= 2 && TextWidth(dc, kept.c_str(), font) <= width - dots)
                break;
        }
        result = mode == 1 ? kept + ".." : kept;
    }
    if (result.size() >= capacity)
        result.clear();
    // `result` is a separate string because `text` is both its source and the place it is written
    // to; the extra byte is the terminator.
    std::memcpy(text, result.c_str(), result.size() + 1);
    // Measured again as a whole, since the joined text need not be as wide as the sum of its
    // parts.
    return result.empty() ? 0 : TextWidth(dc, text, font);
}
