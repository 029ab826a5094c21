// Character steps over UTF-8 and Shift-JIS text for the edit fields.
#include "ui/UiCharSet.h"

#include <atomic>

namespace
{
std::atomic<UiCodePage> g_codePage{UiCodePage::Utf8};

bool IsSjisLead(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
} // namespace

void UiSetCodePage(UiCodePage page)
{
    g_codePage = page;
}

UiCodePage UiGetCodePage()
{
    return g_codePage;
}

bool UiIsLeadByte(unsigned char byte)
{
    if (g_codePage == UiCodePage::ShiftJis)
        return IsSjisLead(byte);
    return byte >= 0xC2 && byte <= 0xF4;
}

size_t UiCharBytesForLead(unsigned char lead)
{
    if (!UiIsLeadByte(lead))
        return 1;
    if (g_codePage == UiCodePage::ShiftJis)
        return 2;
    return lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

size_t UiCharLength(const char* text, size_t length, size_t pos)
{
    if (pos >= length)
        return 1;
    const auto* u = reinterpret_cast<const unsigned char*>(text);
    const size_t n = UiCharBytesForLead(u[pos]);
    if (n == 1 || pos + n > length)
        return 1;
    if (g_codePage == UiCodePage::ShiftJis)
        return u[pos + 1] >= 0x40 ? 2 : 1;
    for (size_t i = 1; i < n; ++i)
        if ((u[pos + i] & 0xC0) != 0x80)
            return 1;
    return n;
}

size_t UiPrevCharStart(const char* text, size_t length, size_t pos)
{
    if (pos > length)
        pos = length;
    size_t p = 0;
    size_t last = 0;
    while (p < pos) {
        last = p;
        p += UiCharLength(text, length, p);
    }
    return last;
}

size_t UiWholeCharPrefix(const char* text, size_t length, size_t limit)
{
    if (limit >= length)
        return length;
    size_t p = 0;
    while (p < limit) {
        const size_t n = UiCharLength(text, length, p);
        if (p + n > limit)
            break;
        p += n;
    }
    return p;
}
