// Character steps of the edit fields: whole characters of the system code page (UTF-8), with a
// Shift-JIS mode so that the double-byte rules can be exercised.
#pragma once

#include <cstddef>

enum class UiCodePage { Utf8, ShiftJis };

// The code page the engine steps characters with (UTF-8 unless a test switches it).
void UiSetCodePage(UiCodePage page);
UiCodePage UiGetCodePage();

// True when the byte starts a character of more than one byte.
bool UiIsLeadByte(unsigned char byte);
// The bytes a character that starts with `lead` takes (1 to 4).
size_t UiCharBytesForLead(unsigned char lead);
// Bytes of the character at text[pos] within `length` bytes: at least 1, never past the end,
// a broken sequence counting as one byte.
size_t UiCharLength(const char* text, size_t length, size_t pos);
// Start of the character that ends at `pos` (0 at the start), scanning from the text's start.
size_t UiPrevCharStart(const char* text, size_t length, size_t pos);
// The largest n <= limit such that the first n bytes are whole characters.
size_t UiWholeCharPrefix(const char* text, size_t length, size_t limit);
