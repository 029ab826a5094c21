// Tests of the definition-line tokenizers: line breaks, long lines, comments, sections, key
// lines, quoted strings and number lists.
#include "photos/DefinitionTokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Calls DefNextToken until the cursor stands on the terminating NUL. A break at the very end
// therefore adds no empty token, and a text with a NUL inside would stop the loop there, so the
// bounded-buffer test runs a loop of its own.
std::vector<std::string> Tokens(const std::string& text)
{
    std::vector<std::string> out;
    const char* cursor = text.c_str();
    char line[kDefLineBytes];
    while (*cursor) {
        DefNextToken(line, &cursor);
        out.emplace_back(line);
    }
    return out;
}

} // namespace

TEST(DefinitionTokenizer, NextTokenSkipsLeadersAndEndsAtEveryBreakKind)
{
    const std::string text = "  \t<<IMG SRC = \"a\">\r\nX";
    const char* cursor = text.c_str();
    char line[kDefLineBytes];
    // The return value is the character that ended the token. For CR LF that is the CR, yet the
    // cursor has moved past both, so the LF does not show up as an empty line.
    EXPECT_EQ(DefNextToken(line, &cursor), '\r');
    EXPECT_STREQ(line, "IMG SRC = \"a\">");
    EXPECT_EQ(*cursor, 'X');

    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    };
    // Only CR followed by LF counts as one break. Two CRs are two breaks with an empty line
    // between them, so "a\r\rb" gives three tokens.
    const Case cases[] = {
        {"a\r\nb", {"a", "b"}},     {"a\rb", {"a", "b"}}, {"a\nb", {"a", "b"}},
        {"a\r\rb", {"a", "", "b"}}, {"\t<x", {"x"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
    }
}

TEST(DefinitionTokenizer, OverlongLineContinuesAsNextToken)
{
    // 600 characters come back as 512 and then 88. The rest of an overlong line is handed out as
    // the next token instead of being dropped, and the line break is still found after it.
    const std::string text = std::string(600, 'k') + "\nz";
    const std::vector<std::string> t = Tokens(text);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].size(), 512u);
    EXPECT_EQ(t[1].size(), 88u);
    EXPECT_EQ(t[2], "z");
}

TEST(DefinitionTokenizer, EmbeddedNulInBoundedBufferIsSteppedOver)
{
    // No NUL follows the 'c', so only the end pointer keeps the scan inside the array.
    const char buffer[] = {'a', '\0', 'b', '\n', 'c'};
    const char* end = buffer + sizeof buffer;
    const char* cursor = buffer;
    char line[kDefLineBytes];
    std::vector<std::string> tokens;
    // Testing *cursor would stop at the NUL after 'a', so the loop compares pointers. The guard
    // makes a cursor that no longer advances fail the test instead of hanging it.
    for (int guard = 0; cursor < end && guard < 10; ++guard) {
        DefNextToken(line, &cursor, end);
        tokens.emplace_back(line);
    }
    EXPECT_EQ(cursor, end);
    EXPECT_EQ(tokens, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(DefinitionTokenizer, CutCommentRespectsQuotes)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // The blanks before the semicolon go with the comment. In the "say" case the backslash keeps
    // the inner quotes from closing the string; otherwise the semicolon after "hi" would be taken
    // for a comment.
    const Case cases[] = {
        {"IMG SRC = \"a;b.jpg\"  ; note", "IMG SRC = \"a;b.jpg\""},
        {"KEY = 1   ;x", "KEY = 1"},
        {"   ;all comment", ""},
        {"Q = \"say \\\"hi;\\\" there\"; c", "Q = \"say \\\"hi;\\\" there\""},
        {"no comment", "no comment"},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        DefCutComment(s.data());
        EXPECT_STREQ(s.c_str(), c.out) << c.in;
    }
}

TEST(DefinitionTokenizer, SectionNamesAreBounded)
{
    char name[8];
    EXPECT_EQ(DefParseSection(name, "[HDR]", 3), 0);
    EXPECT_STREQ(name, "HDR");
    // The name ends at the first inner blank, so "extra" does not count against the limit of
    // three.
    EXPECT_EQ(DefParseSection(name, "[ JOB extra]", 3), 0);
    EXPECT_STREQ(name, "JOB");
    EXPECT_EQ(DefParseSection(name, "[HEADER]", 3), -1);
    EXPECT_EQ(DefParseSection(name, "[HDR", 3), -1);
}

TEST(DefinitionTokenizer, KeyLinesNeedGroupKeyAndValue)
{
    // Room for three characters and the terminator. Longer groups and keys are refused, not
    // shortened.
    char group[4], key[4], value[kDefLineBytes];
    EXPECT_EQ(DefParseKeyLine(group, key, value, "IMG SRC = \"../DCIM/A.JPG\""), 1);
    EXPECT_STREQ(group, "IMG");
    EXPECT_STREQ(key, "SRC");
    EXPECT_STREQ(value, "\"../DCIM/A.JPG\"");
    EXPECT_EQ(DefParseKeyLine(group, key, value, "PRT\tQTY=2"), 1);
    EXPECT_STREQ(key, "QTY");
    EXPECT_STREQ(value, "2");

    const char* refused[] = {"IMG SRC",         "IMG = x", "IMG SRC = ", "TOOLONG K = 1",
                             "IMG LONGKEY = 1", "IMG",     "=x"};
    for (const char* line : refused) {
        EXPECT_EQ(DefParseKeyLine(group, key, value, line), -1) << line;
    }
    EXPECT_EQ(DefParseLine(group, key, value, "[JOB]"), 0);
    EXPECT_STREQ(group, "JOB");
    EXPECT_EQ(DefParseLine(group, key, value, "PRT PID = 001"), 1);
}

// Layout values: the comment cut and the blanks dropped outside quotes, with '%' as the quote
// escape of caption texts or with no escape at all.
TEST(DefinitionTokenizer, LayoutValuesLoseCommentsAndUnquotedBlanks)
{
    struct Case {
        const char* in;
        char escape;
        const char* out;
    };
    // With '%' as escape, the quote in "a %" b" stays inside the string and the blanks after the
    // real end are dropped. Without it the string ends at that quote, and the one after b opens a
    // new string that protects " , 1)". "%%" is no escaped pair: the second '%' still escapes the
    // quote, so the first semicolon is text and the second starts the comment.
    const Case cases[] = {
        {"= 1 , 2 ;x", 0, "=1,2"},
        {"=\"a b ; c\" , d ; e", 0, "=\"a b ; c\",d"},
        {"(\"a %\" b\" , 1)", '%', "(\"a %\" b\",1)"},
        {"(\"a %\" b\" , 1)", 0, "(\"a %\"b\" , 1)"},
        {"(\"%%\" ; x\" ; y", '%', "(\"%%\" ; x\""},
        {"=\"open ; never closed", 0, "=\"open ; never closed"},
        {"\t ; all comment", 0, ""},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        // Both calls need the same escape, or they would disagree on where a string ends.
        DefCutComment(s.data(), c.escape);
        DefDropBlanks(s.data(), c.escape);
        EXPECT_STREQ(s.c_str(), c.out) << c.in;
    }
}

TEST(DefinitionTokenizer, LayoutSectionNamesKeepInnerBlanks)
{
    char name[8];
    EXPECT_EQ(DefParseSection(name, "[ A  B\t ]", 7, DEF_SECTION_KEEP_INNER_BLANKS), 0);
    EXPECT_STREQ(name, "A  B");
    // Trailing blanks do not count against the bound; inner ones do.
    EXPECT_EQ(DefParseSection(name, "[ABCDEFG   ]", 7, DEF_SECTION_KEEP_INNER_BLANKS), 0);
    EXPECT_STREQ(name, "ABCDEFG");
    EXPECT_EQ(DefParseSection(name, "[ABC DEFG]", 7, DEF_SECTION_KEEP_INNER_BLANKS), -1);
    EXPECT_EQ(DefParseSection(name, "[A B", 7, DEF_SECTION_KEEP_INNER_BLANKS), -1);
    EXPECT_EQ(DefParseSection(name, "[  ]", 7, DEF_SECTION_KEEP_INNER_BLANKS), 0);
    EXPECT_STREQ(name, "");
}

TEST(DefinitionTokenizer, LayoutKeyLinesSplitAtEqualsOrParenthesis)
{
    struct Case {
        const char* line;
        const char* key;
        const char* value; // from the separator on; null when refused
    };
    // The first '=' or '(' splits the line and stays at the head of the value, so "= a=b" keeps
    // its second '='. In "Two Words=1" the word after the blank is no separator: the line is
    // refused, but the key buffer already holds "Two".
    const Case cases[] = {
        {"GroupNo=5", "GroupNo", "=5"},
        {"DrawLine \t(0,0)", "DrawLine", "(0,0)"},
        {"Key = a=b", "Key", "= a=b"},
        {"Two Words=1", "Two", nullptr},
        {"=1", "", nullptr},
        {"NoSeparator", "NoSeparator", nullptr},
    };
    for (const Case& c : cases) {
        char key[kDefLineBytes];
        const char* value = DefSplitKeyLine(key, sizeof key, c.line);
        EXPECT_STREQ(key, c.key) << c.line;
        if (c.value == nullptr)
            EXPECT_EQ(value, nullptr) << c.line;
        else
            EXPECT_STREQ(value, c.value) << c.line;
    }
    // Unlike DefParseKeyLine, a key too long for its buffer is cut to fit, and the value is still
    // found behind the whole key.
    char small[4];
    EXPECT_STREQ(DefSplitKeyLine(small, sizeof small, "LongKey=1"), "=1");
    EXPECT_STREQ(small, "Lon");
}

TEST(DefinitionTokenizer, SmallHelpers)
{
    char out[16];
    const char* text = "x \"abc\" rest";
    const char* after = DefQuotedString(out, sizeof out, text);
    ASSERT_NE(after, nullptr);
    EXPECT_STREQ(out, "abc");
    EXPECT_STREQ(after, " rest");
    EXPECT_EQ(DefQuotedString(out, sizeof out, "only \"one"), nullptr);

    std::string s = "a\tb c";
    DefCutAtBlank(s.data());
    EXPECT_STREQ(s.c_str(), "a");
    EXPECT_STREQ(DefSkipBlanks(" \t x"), "x");
    EXPECT_EQ(DefSkipBlanks(" \t "), nullptr);

    int v[3] = {};
    EXPECT_EQ(DefParseIntList(v, "1,2,3", 3), 3);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], 2);
    EXPECT_EQ(v[2], 3);
    // Blanks do not separate numbers; without the comma the result is 0, not the count read so
    // far.
    EXPECT_EQ(DefParseIntList(v, "1 2", 2), 0);
    // A field that is no number still counts and is stored as 0. v[2] held 3 from the first list,
    // so the 0 shows it was overwritten.
    EXPECT_EQ(DefParseIntList(v, "7, -4 ,x", 3), 3);
    EXPECT_EQ(v[1], -4);
    EXPECT_EQ(v[2], 0);
}
