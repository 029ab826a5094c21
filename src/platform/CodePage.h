// The process-wide text policy: how many bytes a character of our char* texts takes.
// UTF-8 on Linux; a Shift-JIS (CP932) mode exists so the double-byte rules can be tested.
#pragma once

#include <cstddef>
#include <string>

enum class CodePage { Utf8, Cp932 };

// Set once at start-up before any worker thread exists (tests switch it with the guard).
void SetCodePage(CodePage page);
CodePage GetCodePage();

class ScopedCodePage
{
  public:
    explicit ScopedCodePage(CodePage page) : saved_(GetCodePage()) { SetCodePage(page); }
    ~ScopedCodePage() { SetCodePage(saved_); }
    ScopedCodePage(const ScopedCodePage&) = delete;
    ScopedCodePage& operator=(const ScopedCodePage&) = delete;

  private:
    CodePage saved_;
};

// True when the byte starts a character of more than one byte under the current policy.
bool IsLeadByte(unsigned char byte);

// Bytes of the character at p: 0 at the terminating NUL, otherwise 1 to 4. Never counts past a
// NUL: a lead byte whose continuation is missing counts as one byte.
int CharLength(const char* p);

// Start of the character before pos (pos > text), found by a forward scan from text, which is
// the only reliable way for Shift-JIS, whose trail bytes overlap its lead bytes.
const char* PrevCharStart(const char* text, const char* pos);

// Bytes of the longest prefix of text, at most maxBytes long, that ends on a whole character.
size_t WholeCharPrefix(const char* text, size_t maxBytes);

// Conversions between the policy's bytes and UTF-8 (identity under the UTF-8 policy).
std::string ToUtf8(const char* text);
std::string FromUtf8(const char* utf8);
// Shift-JIS bytes to UTF-8 through iconv, for importing files; invalid bytes become '?'.
std::string Cp932ToUtf8(const std::string& bytes);
std::string Utf8ToCp932(const std::string& utf8);
