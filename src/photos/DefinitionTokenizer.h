// Tokenizers of the line-based definition texts (print orders and layout files): plain
// functions on zero-terminated text that allocate nothing and keep no state between calls.
#pragma once

#include <cstddef>

// The longest token DefNextToken copies; its output buffer holds this many bytes plus the NUL.
constexpr size_t kDefTokenChars = 512;
constexpr size_t kDefLineBytes = kDefTokenChars + 1;

// Skips blanks, tabs and '<', then copies up to 512 characters (out: kDefLineBytes) until a
// NUL, CR or LF. A CR or LF is consumed, and so is one LF right after it; the cursor is left
// after the break, or at the 513th character of an over-long line. Returns the character that
// ended the token (0 at the end of the text).
char DefNextToken(char* out, const char** cursor);
// The same over a buffer of known end, for text read from files: a NUL inside the buffer ends
// the token like a line break and is consumed, so the walk always moves on and ends at `end`.
char DefNextToken(char* out, const char** cursor, const char* end);
// Outside double quotes a ';' ends the line and the blanks before it go; inside quotes
// `escape` (0: none) keeps the quote after it from ending the quoted text.
void DefCutComment(char* line, char escape = '\\');
// Removes every blank and tab outside double quotes, quotes told as by DefCutComment.
void DefDropBlanks(char* text, char escape);
// How a section name treats a blank inside it: print orders end the name there, layout files
// keep it (blanks before the ']' still go, and count for nothing against `longest`).
enum DefSectionBlanks { DEF_SECTION_CUT_AT_BLANK, DEF_SECTION_KEEP_INNER_BLANKS };
// "[NAME]": 0 and the name (out: longest + 1 bytes); -1 for a missing ']' or a longer name.
int DefParseSection(char* name, const char* line, int longest,
                    DefSectionBlanks blanks = DEF_SECTION_CUT_AT_BLANK);
// "Key=value" or "Key(value)" (layout files): the key, which ends at '=', '(' or a blank (out:
// at most keySize bytes), and the position of the '=' or '(' after it and any blanks; null when
// the key is empty or no '=' or '(' follows it.
const char* DefSplitKeyLine(char* key, size_t keySize, const char* line);
// "GRP KEY = value": 1 with group and key (out: 4 bytes each) and the value (out:
// kDefLineBytes); -1 otherwise.
int DefParseKeyLine(char* group, char* key, char* value, const char* line);
// A line beginning with '[' is a section (longest 3), any other a key line; the section's
// name goes into `group`.
int DefParseLine(char* group, char* key, char* value, const char* line);
// The text between the first two double quotes (out: at most outSize bytes); the position
// after the closing quote, or null when there are not two quotes.
const char* DefQuotedString(char* out, size_t outSize, const char* text);
// Ends the text at its first blank and at its first tab.
void DefCutAtBlank(char* text);
// The first character that is neither blank nor tab, or null when the text ends first.
const char* DefSkipBlanks(const char* text);
char* DefSkipBlanks(char* text);
// Up to n decimal numbers separated by ','; returns how many were read (the count so far when
// a ',' is missing before the n-th).
int DefParseIntList(int* out, const char* text, int n);
