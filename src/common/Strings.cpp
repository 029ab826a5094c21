// Double-byte safe string routines.
#include "common/Strings.h"

#include "platform/CodePage.h"

#include <climits>
#include <cstring>

namespace
{
// Walks text one whole character at a time, so that a double-byte character is copied, compared or
// left out as a unit. CharLength gives the size of each step, and a size of 1 marks the characters
// whose case may change or that may match a delimiter. CopyFolded does the work of both case
// copies and CompareOne that of both comparisons. The routines share no state.
inline char Upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
inline char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

template <typename Fold> void CopyFolded(char* out, size_t outSize, const char* text, Fold fold)
{
    if (!out || outSize == 0)
        return;
    size_t o = 0;
    const char* p = text ? text : "";
    while (*p) {
        int len = CharLength(p);
        // The >= keeps one byte for the terminator: with outSize 4 and o at 2, a double-byte
        // character would end at 4 and is left out.
        if (o + static_cast<size_t>(len) >= outSize)
            break;
        if (len == 1)
            out[o++] = fold(*p);
        else
            for (int i = 0; i < len; ++i)
                out[o++] = p[i];
        p += len;
    }
    out[o] = 0;
}

// Compares one character of each text; returns 0 when equal, and the length of a's character.
int CompareOne(const char* a, const char* b, int* advance)
{
    int la = CharLength(a);
    int lb = CharLength(b);
    *advance = la;
    // Characters of different length cannot be the same one.
    if (la != lb)
        return 1;
    if (la == 1)
        return Upper(*a) == Upper(*b) ? 0 : 1;
    // Multi-byte characters must match byte for byte: a trail byte may have the value of an ASCII
    // letter, and folding it would make two different characters equal.
    return std::memcmp(a, b, static_cast<size_t>(la)) == 0 ? 0 : 1;
}
} // namespace

const char* CopyUntilChar(char* out, size_t outSize, const char* text, char delimiter)
{
    size_t o = 0;
    const char* p = text;
    bool room = out && outSize > 0;
    while (*p) {
        int len = CharLength(p);
        if (len == 1 && *p == delimiter) {
            // Terminated also when the field did not fit and was cut.
            if (out && outSize > 0)
                out[o] = 0;
            return p + 1;
        }
        if (room && o + static_cast<size_t>(len) < outSize) {
            std::memcpy(out + o, p, static_cast<size_t>(len));
            o += static_cast<size_t>(len);
        } else {
            // Once one character does not fit, nothing later is copied either, even a shorter one
            // that would fit, so out stays a true beginning of the field. The scan still goes on
            // to the delimiter, which keeps the returned position right for the next field.
            room = false;
        }
        p += len;
    }
    if (out && outSize > 0)
        out[o < outSize ? o : outSize - 1] = 0;
    return p;
}

void CopyLowerCase(char* out, size_t outSize, const char* text)
{
    CopyFolded(out, outSize, text, Lower);
}
void CopyUpperCase(char* out, size_t outSize, const char* text)
{
    CopyFolded(out, outSize, text, Upper);
}

int CompareNoCase(const char* a, const char* b)
{
    while (*a || *b) {
        int adv = 0;
        if (CompareOne(a, b, &adv) != 0)
            return 1;
        a += adv;
        b += adv;
    }
    return 0;
}

int CompareNoCaseN(const char* a, const char* b, size_t n)
{
    size_t pos = 0;
    while (pos < n) {
        if (!*a && !*b)
            return 0;
        int adv = 0;
        if (CompareOne(a, b, &adv) != 0)
            return 1;
        a += adv;
        b += adv;
        // Counts bytes, not characters: with n 2 and a one-byte then a two-byte character, pos
        // goes 0, 1, 3 and the second character is compared whole.
        pos += static_cast<size_t>(adv);
    }
    return 0;
}

const char* FindLastChar(const char* text, char c)
{
    const char* found = nullptr;
    for (const char* p = text; *p; p += CharLength(p)) {
        if (*p == c && CharLength(p) == 1)
            found = p;
    }
    return found;
}

char* FindLastChar(char* text, char c)
{
    return const_cast<char*>(FindLastChar(static_cast<const char*>(text), c));
}

size_t AppendLimited(char* text, const char* source, size_t limit)
{
    char* end = text + std::strlen(text);
    size_t added = 0;
    const char* p = source;
    while (*p) {
        size_t len = static_cast<size_t>(CharLength(p));
        // The limit covers the appended bytes alone, so for a limit above 0 the caller's buffer
        // must hold strlen(text) + limit bytes.
        if (added + len >= limit)
            break;
        std::memcpy(end + added, p, len);
        added += len;
        p += len;
    }
    end[added] = 0;
    return added;
}

int CopyString(char* out, size_t outSize, const char* text)
{
    if (!out || outSize == 0)
        return 0;
    const char* t = text ? text : "";
    size_t n = WholeCharPrefix(t, outSize - 1);
    std::memcpy(out, t, n);
    out[n] = 0;
    return t[n] == 0 ? 1 : 0;
}

void CountedToText(char* out, size_t outSize, const unsigned char* counted)
{
    if (!out || outSize == 0)
        return;
    size_t n = counted ? counted[0] : 0;
    if (n > outSize - 1)
        n = outSize - 1;
    if (n)
        std::memcpy(out, counted + 1, n);
    out[n] = 0;
    // Never leave half a character at the cut.
    out[WholeCharPrefix(out, n)] = 0;
}

void TextToCounted(unsigned char* out, size_t outSize, const char* text)
{
    if (!out || outSize == 0)
        return;
    // The count is a single byte, so 255 is the most it can state: an outSize of 300 gives 255,
    // one of 32 gives 31. No terminator is written.
    size_t room = outSize - 1 < 255 ? outSize - 1 : 255;
    size_t n = WholeCharPrefix(text ? text : "", room);
    if (n)
        std::memcpy(out + 1, text, n);
    out[0] = static_cast<unsigned char>(n);
}

int ParseDecimal(const char* text)
{
    if (!text)
        return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
        ++p;
    bool neg = false;
    if (*p == '+' || *p == '-') {
        neg = *p == '-';
        ++p;
    }
    long long v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p - '0');
        // Holding v at INT_MAX + 1 keeps long digit runs from overflowing, yet leaves room for
        // INT_MIN: "-2147483648" reaches 2147483648 here and is negated exactly. Without a minus
        // sign the same digits end as INT_MAX.
        if (v > static_cast<long long>(INT_MAX) + 1)
            v = static_cast<long long>(INT_MAX) + 1;
        ++p;
    }
    if (neg)
        v = -v;
    if (v > INT_MAX)
        v = INT_MAX;
    if (v < INT_MIN)
        v = INT_MIN;
    return static_cast<int>(v);
}
