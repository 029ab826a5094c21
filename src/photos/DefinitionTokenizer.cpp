// Line tokenizers shared by the print-order and layout-file readers.
#include "photos/DefinitionTokenizer.h"

#include "common/Strings.h"

#include <cstring>

namespace
{

// Cuts definition text into lines and takes the lines apart into section names, keys, values,
// quoted strings and number lists. The line reader moves a cursor owned by the caller; the other
// functions work on terminated text, either in place or into buffers the caller has sized. Comment
// cutting and blank removal share one quote-tracking step, so with the same escape they agree on
// what is quoted. Failures come back as -1 or null, and output buffers may then hold partial
// results.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

char NextToken(char* out, const char** cursor, const char* end)
{
    const char* p = *cursor;
    // A null `end` means that the terminating NUL alone bounds the text. With an end given, this
    // test has to come before each read through the pointer.
    auto atEnd = [&](const char* q) { return end ? q >= end : false; };
    while (!atEnd(p) && (*p == ' ' || *p == '\t' || *p == '<')) {
        ++p;
    }
    size_t n = 0;
    while (!atEnd(p) && *p && *p != '\r' && *p != '\n' && n < kDefTokenChars) {
        out[n++] = *p++;
    }
    out[n] = 0;
    if (atEnd(p)) {
        *cursor = p;
        return 0;
    }
    // For an over-long line this is its 513th character, neither 0 nor a break. A line of 600
    // characters without blanks comes out as 512 and then 88.
    const char ended = *p;
    if (ended == '\r' || ended == '\n') {
        ++p;
        if (!atEnd(p) && *p == '\n') {
            ++p;
        }
    } else if (ended == 0 && end) {
        // A NUL inside the buffer ends this token and is stepped over, so that a damaged or
        // wide-character file cannot hold the reader on one spot.
        ++p;
    }
    *cursor = p;
    return ended;
}

// One step through text in which double quotes open and close quoted runs: `inside` tells
// whether the character at p belongs to a quoted run (the quotes themselves do); inside one,
// `escape` (0: none) and the quote after it are stepped over together, 2 characters.
size_t QuoteStep(const char* p, char escape, bool* quoted, bool* inside)
{
    *inside = *quoted || *p == '"';
    if (!*quoted) {
        *quoted = *p == '"';
        return 1;
    }
    // Tested before the closing quote, or the quote in \" would end the run. Reading p[1] stays
    // within the text because *p is not the terminator here.
    if (escape && *p == escape && p[1] == '"') {
        return 2;
    }
    if (*p == '"') {
        *quoted = false;
    }
    return 1;
}

} // namespace

// At the final NUL the cursor stays put, so a caller has to stop on 0 or it will get empty tokens
// forever.
char DefNextToken(char* out, const char** cursor)
{
    return NextToken(out, cursor, nullptr);
}

// Here 0 can mean an inner NUL as well as the end; comparing the cursor with `end` tells them
// apart.
char DefNextToken(char* out, const char** cursor, const char* end)
{
    return NextToken(out, cursor, end);
}

void DefCutComment(char* line, char escape)
{
    bool quoted = false;
    for (char* p = line; *p;) {
        bool inside = false;
        const size_t step = QuoteStep(p, escape, &quoted, &inside);
        // A ';' inside quotes is kept: `A = "x;y" ; note` becomes `A = "x;y"`.
        if (!inside && *p == ';') {
            *p = 0;
            while (p > line && IsBlank(p[-1])) {
                *--p = 0;
            }
            return;
        }
        p += step;
    }
}

void DefDropBlanks(char* text, char escape)
{
    bool quoted = false;
    // Compacts in place; the write position never passes the read position, so unread text is not
    // overwritten.
    char* out = text;
    for (const char* p = text; *p;) {
        bool inside = false;
        const size_t step = QuoteStep(p, escape, &quoted, &inside);
        for (size_t i = 0; i < step; ++i, ++p) {
            if (inside || !IsBlank(*p)) {
                *out++ = *p;
            }
        }
    }
    *out = 0;
}

int DefParseSection(char* name, const char* line, int longest, DefSectionBlanks blanks)
{
    const char* p = line;
    if (*p == '[') {
        ++p;
    }
    while (IsBlank(*p)) {
        ++p;
    }
    int n = 0;
    if (blanks == DEF_SECTION_KEEP_INNER_BLANKS) {
        // A run of blanks joins the name only once a character follows it before the ']'.
        const char* run = nullptr;
        for (; *p && *p != ']'; ++p) {
            if (IsBlank(*p)) {
                // Remembers where the run began, so that it can be copied later or dropped if ']'
                // comes first: "[My Page ]" gives "My Page".
                run = run ? run : p;
                continue;
            }
            const int runLength = run ? int(p - run) : 0;
            // Counts the pending blanks and leaves one place for this character. With longest 8
            // and 5 stored, a run of 2 fits exactly and a run of 3 is refused.
            if (n + runLength >= longest) {
                return -1;
            }
            for (; run && run < p; ++run) {
                name[n++] = *run;
            }
            run = nullptr;
            name[n++] = *p;
        }
        name[n] = 0;
        return *p == ']' ? 0 : -1;
    }
    bool ignoring = false;
    for (; *p && *p != ']'; ++p) {
        if (IsBlank(*p)) {
            // After the first blank the rest is skipped up to the ']', so "[ABC def]" gives "ABC".
            ignoring = true;
        }
        if (ignoring) {
            continue;
        }
        if (n >= longest) {
            return -1;
        }
        name[n++] = *p;
    }
    name[n] = 0;
    return *p == ']' ? 0 : -1;
}

// Splits "ABC DEF = 12" into "ABC", "DEF" and "12". Group and key may already be filled when it
// returns -1, so the outputs count on 1 alone.
int DefParseKeyLine(char* group, char* key, char* value, const char* line)
{
    group[0] = key[0] = value[0] = 0;
    const char* p = line;
    int n = 0;
    while (*p && !IsBlank(*p)) {
        if (*p == '=' || n >= 3) {
            return -1;
        }
        group[n++] = *p++;
    }
    group[n] = 0;
    // The group must be non-empty and followed by a blank.
    if (n == 0 || !*p) {
        return -1;
    }
    while (IsBlank(*p)) {
        ++p;
    }
    if (!*p || *p == '=') {
        return -1;
    }
    n = 0;
    bool ignoring = false;
    for (; *p && *p != '='; ++p) {
        if (IsBlank(*p)) {
            ignoring = true;
        }
        if (ignoring) {
            continue;
        }
        if (n >= 3) {
            return -1;
        }
        key[n++] = *p;
    }
    key[n] = 0;
    if (*p != '=') {
        return -1;
    }
    ++p;
    while (IsBlank(*p)) {
        ++p;
    }
    if (!*p) {
        return -1;
    }
    CopyString(value, kDefLineBytes, p);
    return 1;
}

const char* DefSplitKeyLine(char* key, size_t keySize, const char* line)
{
    const char* p = line;
    while (*p && *p != '=' && *p != '(' && !IsBlank(*p)) {
        ++p;
    }
    const size_t length = size_t(p - line);
    if (keySize) {
        // A long key is cut to fit the buffer, yet the scan still runs over its full length, so
        // the returned position is unaffected.
        const size_t kept = length < keySize ? length : keySize - 1;
        std::memcpy(key, line, kept);
        key[kept] = 0;
    }
    while (IsBlank(*p)) {
        ++p;
    }
    if (length == 0 || (*p != '=' && *p != '(')) {
        return nullptr;
    }
    return p;
}

// Returns 0 for a section and 1 for a key line, which lets the caller tell them apart; -1 means
// neither could be read.
int DefParseLine(char* group, char* key, char* value, const char* line)
{
    if (line[0] == '[') {
        key[0] = value[0] = 0;
        return DefParseSection(group, line, 3);
    }
    return DefParseKeyLine(group, key, value, line);
}

const char* DefQuotedString(char* out, size_t outSize, const char* text)
{
    if (outSize) {
        out[0] = 0;
    }
    const char* open = std::strchr(text, '"');
    if (!open) {
        return nullptr;
    }
    // No escape is known here: the next quote closes the text, whatever stands before it.
    const char* close = std::strchr(open + 1, '"');
    if (!close) {
        return nullptr;
    }
    if (outSize) {
        size_t len = size_t(close - open - 1);
        if (len >= outSize) {
            len = outSize - 1;
        }
        std::memcpy(out, open + 1, len);
        out[len] = 0;
    }
    return close + 1;
}

void DefCutAtBlank(char* text)
{
    if (char* b = std::strchr(text, ' ')) {
        *b = 0;
    }
    // Searches what the first cut left, so the earlier of blank and tab decides.
    if (char* t = std::strchr(text, '\t')) {
        *t = 0;
    }
}

const char* DefSkipBlanks(const char* text)
{
    while (IsBlank(*text)) {
        ++text;
    }
    return *text ? text : nullptr;
}

char* DefSkipBlanks(char* text)
{
    return const_cast<char*>(DefSkipBlanks(static_cast<const char*>(text)));
}

// Each number but the last needs a ',' after it. With n = 3, "4,5,6" returns 3, while "4,5"
// returns 1 and leaves out[1] unwritten.
int DefParseIntList(int* out, const char* text, int n)
{
    const char* p = text;
    for (int i = 0; i < n - 1; ++i) {
        const char* comma = std::strchr(p, ',');
        if (!comma) {
            return i;
        }
        out[i] = ParseDecimal(p);
        p = comma + 1;
    }
    if (n > 0) {
        out[n - 1] = ParseDecimal(p);
    }
    return n < 0 ? 0 : n;
}
