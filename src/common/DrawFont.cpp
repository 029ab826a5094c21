// Font requests made from the drawing helpers' font and text style record.
#include "common/DrawFont.h"

#include <climits>
#include <cstring>

namespace
{

// Bytes of the UTF-8 character starting at p (1 for a stray byte).
size_t Utf8Length(const unsigned char* p)
{
    if (p[0] < 0xC0)
        return 1;
    const size_t n = p[0] < 0xE0 ? 2 : p[0] < 0xF0 ? 3 : 4;
    for (size_t i = 1; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return 1;
    return n;
}

// Appends whole characters of `text` to out (at `used` bytes) while they fit in `limit` bytes.
size_t AppendWhole(char* out, size_t used, size_t limit, const char* text, size_t textLimit)
{
    size_t i = 0;
    while (i < textLimit && text[i] != '\0') {
        const size_t n = Utf8Length(reinterpret_cast<const unsigned char*>(text + i));
        if (i + n > textLimit || used + n > limit)
            break;
        std::memcpy(out + used, text + i, n);
        used += n;
        i += n;
    }
    out[used] = '\0';
    return used;
}

} // namespace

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
    AppendWhole(spec.face, used, limit, font.face, sizeof font.face);
    // Only absurd angles are folded; ordinary ones are kept as given (90 vertical gives 3600).
    if (escapement > 36000 || escapement < -36000)
        escapement %= 3600;
    spec.escapement = static_cast<int32_t>(escapement);
    return spec;
}
