// Font requests made from the drawing helpers' font and text style record.
#include "common/DrawFont.h"

#include <climits>
#include <cstring>
#include <string>

#include "platform/CodePage.h"

FontSpec CreateTextFont(const DrawFont& font, int angle)
{
    FontSpec spec;
    int32_t height = font.height;
    if (height <= 3)
        height = height == INT32_MIN ? INT32_MAX : -height;
    spec.height = height;
    spec.weight = (font.style == DRAWFONT_BOLD || font.style == DRAWFONT_BOLDITALIC) ? 700 : 400;
    spec.italic = font.style == DRAWFONT_ITALIC || font.style == DRAWFONT_BOLDITALIC;
    int64_t escapement = static_cast<int64_t>(angle) * 10;
    const size_t limit = sizeof spec.face - 1; // 31 bytes reach the font
    size_t used = 0;
    if (font.vertical && font.face[0] != '@') {
        spec.face[used++] = '@';
        escapement += 2700;
    }
    const size_t faceLength = strnlen(font.face, sizeof font.face - 1);
    const std::string face(font.face, faceLength);
    const size_t keep = WholeCharPrefix(face.c_str(), limit - used);
    std::memcpy(spec.face + used, face.data(), keep);
    spec.face[used + keep] = '\0';
    // Only absurd angles are folded; ordinary ones are kept as given (90 vertical gives 3600).
    if (escapement > 36000 || escapement < -36000)
        escapement %= 3600;
    spec.escapement = static_cast<int32_t>(escapement);
    return spec;
}
