// Character lengths under the UTF-8 and Shift-JIS policies, and iconv conversions.
#include "platform/CodePage.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace
{
// Relaxed order is enough because no other data is published through this value; a reader needs
// just the page itself.
std::atomic<CodePage> g_page{CodePage::Utf8};

bool IsCont(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// Converts in pieces of up to 1024 bytes. If iconv_open knows no such pair, the input comes back
// unchanged, so a caller cannot tell that case from text that needed no conversion.
std::string Convert(const char* to, const char* from, const std::string& in)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return in;
    std::string out;
    out.reserve(in.size() * 2 + 4);
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    char buf[1024];
    while (left > 0) {
        char* dst = buf;
        size_t room = sizeof buf;
        size_t r = iconv(cd, &src, &left, &dst, &room);
        // What was converted before an error is kept first, so the '?' lands in the right place:
        // UTF-8 input "A", 0xFF, "B" gives "A?B".
        out.append(buf, static_cast<size_t>(dst - buf));
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            // Invalid or incomplete sequence: replace one byte and go on.
            out.push_back('?');
            ++src;
            --left;
        }
    }
    iconv_close(cd);
    return out;
}
} // namespace

void SetCodePage(CodePage page)
{
    g_page.store(page, std::memory_order_relaxed);
}
CodePage GetCodePage()
{
    return g_page.load(std::memory_order_relaxed);
}

bool IsLeadByte(unsigned char b)
{
    // The gap between the two ranges holds the single-byte half-width katakana, 0xA1 to 0xDF.
    if (GetCodePage() == CodePage::Cp932)
        return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    // 0xC0, 0xC1 and bytes from 0xF5 up cannot start a valid UTF-8 character, so CharLength takes
    // them as one byte.
    return b >= 0xC2 && b <= 0xF4;
}

int CharLength(const char* p)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(p);
    if (s[0] == 0)
        return 0;
    if (GetCodePage() == CodePage::Cp932) {
        if (IsLeadByte(s[0]) && s[1] != 0)
            return 2;
        return 1;
    }
    int n = 1;
    if (s[0] >= 0xC2 && s[0] <= 0xDF)
        n = 2;
    else if (s[0] >= 0xE0 && s[0] <= 0xEF)
        n = 3;
    else if (s[0] >= 0xF0 && s[0] <= 0xF4)
        n = 4;
    // A NUL is not a continuation byte, so the scan stops there and reads nothing behind it: 0xE3
    // 0x81 0x00 gives 1, not 3.
    for (int i = 1; i < n; ++i) {
        if (!IsCont(s[i]))
            return 1;
    }
    return n;
}

const char* PrevCharStart(const char* text, const char* pos)
{
    if (pos <= text)
        return text;
    const char* p = text;
    const char* prev = text;
    // A pos inside a character yields that character's own start.
    while (p < pos && *p) {
        prev = p;
        p += CharLength(p);
    }
    return prev;
}

size_t WholeCharPrefix(const char* text, size_t maxBytes)
{
    size_t n = 0;
    while (text[n]) {
        int len = CharLength(text + n);
        // With "a" followed by a three-byte character and maxBytes 3, 1 + 3 exceeds 3 and the
        // result is 1.
        if (n + static_cast<size_t>(len) > maxBytes)
            break;
        n += static_cast<size_t>(len);
    }
    return n;
}

std::string ToUtf8(const char* text)
{
    if (!text)
        return {};
    if (GetCodePage() == CodePage::Cp932)
        return Cp932ToUtf8(text);
    return text;
}

std::string FromUtf8(const char* utf8)
{
    if (!utf8)
        return {};
    if (GetCodePage() == CodePage::Cp932)
        return Utf8ToCp932(utf8);
    return utf8;
}

std::string Cp932ToUtf8(const std::string& bytes)
{
    return Convert("UTF-8", "CP932", bytes);
}
std::string Utf8ToCp932(const std::string& utf8)
{
    return Convert("CP932", "UTF-8", utf8);
}
