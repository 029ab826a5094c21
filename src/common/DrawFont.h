// The font and text style record of the drawing helpers, and the font request made from it.
#pragma once

#include <cstdint>

#include "platform/DrawTypes.h"

constexpr int DRAWFONT_NORMAL = 0;
constexpr int DRAWFONT_ITALIC = 1;
constexpr int DRAWFONT_BOLD = 2;
constexpr int DRAWFONT_BOLDITALIC = 3;

struct DrawFont {
    char face[256] = {}; // UTF-8; at most 31 bytes (whole characters) reach the font
    int32_t height = 0;  // 3 or less is negated: small and zero values become character heights
    int32_t style = DRAWFONT_NORMAL;
    int32_t alignAlong = 0;       // 0 start (left, or top when vertical), 1 centre, 2 end
    int32_t alignAcross = 0;      // 0 centre, 1 start (top, or left when vertical), 2 end
    uint8_t color[3] = {0, 0, 0}; // red, green, blue
    int32_t vertical = 0;
};

// The font request for the style turned by `angle` degrees: the height rule above, weight 700
// for bold styles, italic, escapement angle x 10; vertical writing prefixes the face with '@'
// (unless it has one) and adds 2700 to the escapement.
FontSpec CreateTextFont(const DrawFont& font, int angle);

// The style's colour as a COLORREF.
inline COLORREF DrawFontColor(const DrawFont& font)
{
    return MakeColorRef(font.color[0], font.color[1], font.color[2]);
}
