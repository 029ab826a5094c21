// Multi-byte text routines that step over whole characters (the platform's character
// lengths) and never split one; case changes touch ASCII letters only. Every routine that
// writes takes the size of its output buffer in bytes, terminator included.
#pragma once

#include <cstddef>

constexpr size_t kLabelBytes = 130;
constexpr size_t kMessageBytes = 258;
constexpr size_t kPathBytes = 512;

// Copies characters up to the first one equal to the single-byte delimiter or the end.
// Returns the position just after the delimiter, or of the terminating NUL.
const char* CopyUntilChar(char* out, size_t outSize, const char* text, char delimiter);

// Copies with A-Z turned into a-z (CopyUpperCase: a-z into A-Z); multi-byte characters are
// copied unchanged. Output cut at a whole character when it does not fit.
void CopyLowerCase(char* out, size_t outSize, const char* text);
void CopyUpperCase(char* out, size_t outSize, const char* text);

// 0 when equal ignoring ASCII case, else non-zero. A proper prefix compares unequal.
int CompareNoCase(const char* a, const char* b);
// The same over at most the first n bytes of a (a character starting before n is whole).
int CompareNoCaseN(const char* a, const char* b, size_t n);

// Last occurrence of a single-byte character, never a trail byte; null when absent.
const char* FindLastChar(const char* text, char c);
char* FindLastChar(char* text, char c);

// Appends whole characters of source while the appended bytes stay below limit; always
// NUL-terminated, so at most limit - 1 bytes are added. Returns the bytes appended.
size_t AppendLimited(char* text, const char* source, size_t limit);

// Bounded copy cut at a whole character; returns 1 when all of text fitted, else 0.
int CopyString(char* out, size_t outSize, const char* text);

// Length-prefixed text (a leading count byte) to and from NUL-terminated text.
void CountedToText(char* out, size_t outSize, const unsigned char* counted);
void TextToCounted(unsigned char* out, size_t outSize, const char* text);

// The one decimal reader: leading white space, optional sign, leading digits; text without
// digits gives 0. Values beyond int saturate.
int ParseDecimal(const char* text);
