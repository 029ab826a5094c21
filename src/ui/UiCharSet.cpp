// Character steps of the edit fields over the platform's code-page policy, bounded by the
// length of the text they are given.
#include "ui/UiCharSet.h"

#include "platform/CodePage.h"

// UiPrevCharStart and UiWholeCharPrefix both walk forward from the text's start with UiCharLength,
// since in Shift-JIS a byte seen alone may be a lead or a trail byte. The page set here lives in
// the platform layer, so a switch changes all later steps.
void UiSetCodePage(UiCodePage page)
{
    SetCodePage(page == UiCodePage::ShiftJis ? CodePage::Cp932 : CodePage::Utf8);
}

UiCodePage UiGetCodePage()
{
    return GetCodePage() == CodePage::Cp932 ? UiCodePage::ShiftJis : UiCodePage::Utf8;
}

bool UiIsLeadByte(unsigned char byte)
{
    return IsLeadByte(byte);
}

size_t UiCharBytesForLead(unsigned char lead)
{
    if (!IsLeadByte(lead))
        return 1;
    if (GetCodePage() == CodePage::Cp932)
        return 2;
    return lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

size_t UiCharLength(const char* text, size_t length, size_t pos)
{
    if (pos >= length)
        return 1;
    const int n = CharLength(text + pos);
    // A character cut off by the end counts as one byte: three bytes at 4 in a length of 6 give 1.
    if (n <= 1 || pos + static_cast<size_t>(n) > length)
        return 1;
    return static_cast<size_t>(n);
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
        // With two three-byte characters and a limit of 4, p stops at 3.
        if (p + n > limit)
            break;
        p += n;
    }
    return p;
}
