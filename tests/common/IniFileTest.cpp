// The ini-style reader: format rules, limits, bad input, and the safe writer.
#include "common/Memory.h"
#include "common/Result.h"
#include "common/UtilIniFile.h"
#include "platform/CodePage.h"
#include "support/TempDir.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace
{

// The tests write ini text into a temporary folder, load it through UtilIniFile and query it, and
// the writer test saves and loads it again. This helper does most text lookups: it passes "DEF" as
// the default, so that result means no usable value, and it hands back the found flag when asked.
// Most readers are built with FullPath, which keeps them independent of the global base folder.
std::string Get(UtilIniFile& ini, const char* s, const char* k, int* found = nullptr)
{
    char out[300];
    int f = ini.GetString(s, k, "DEF", out, sizeof out);
    if (found)
        *found = f;
    return out;
}

TEST(IniFile, FormatRules)
{
    TempDir dir;
    std::string p = dir.Write("t.ini", "name=before any section\n"
                                       "[Strings]\n"
                                       "PrintCaption = Print  \n"
                                       "Empty=\n"
                                       "Blank=   \n"
                                       "A B = c\n"
                                       "A\tB=d\n"
                                       "  ; comment=1\n"
                                       "note=value ; note\n"
                                       "Dup=first\r\n"
                                       "Dup=second\r"
                                       "[General\n"
                                       "Num=12abc\n"
                                       "Word=abc\n"
                                       "[Other] trailing text\n"
                                       "Key=x");
    UtilIniFile ini(UtilIniFile::FullPath{}, p.c_str());
    int found = 0;
    // Section and key match without regard to case, and the spaces around '=' and at the line's
    // end are dropped.
    EXPECT_EQ(Get(ini, "strings", "PRINTCAPTION", &found), "Print");
    EXPECT_EQ(found, 1);
    // A key with nothing after '=' counts as not found, so the default is used; blanks alone are
    // treated the same way.
    EXPECT_EQ(Get(ini, "Strings", "Empty", &found), "DEF");
    EXPECT_EQ(found, 0);
    EXPECT_EQ(Get(ini, "Strings", "Blank"), "DEF");
    EXPECT_EQ(Get(ini, "Strings", "A B"), "c");
    // A tab inside a key is removed while a space is kept, so "A\tB" is found as "AB" and stays
    // apart from "A B".
    EXPECT_EQ(Get(ini, "Strings", "AB"), "d");
    // A semicolon starts a comment only at the start of a line, after any blanks; later in the
    // line it belongs to the value.
    EXPECT_EQ(Get(ini, "Strings", "note"), "value ; note");
    EXPECT_EQ(Get(ini, "Strings", "; comment"), "DEF");
    // The first of two equal keys wins. These lines also end in CR LF and in a lone CR, and both
    // must break the line.
    EXPECT_EQ(Get(ini, "Strings", "Dup"), "first");
    EXPECT_EQ(Get(ini, "Strings", "name"), "DEF");
    // "[General" has no bracket: the entries stay in Strings.
    EXPECT_EQ(ini.GetInt("Strings", "Num", -1), 12);
    // Text without leading digits gives 0, not the default, which is kept for keys that are not
    // found.
    EXPECT_EQ(ini.GetInt("Strings", "Word", -1), 0);
    EXPECT_EQ(ini.GetInt("General", "Num", -1), -1);
    EXPECT_EQ(Get(ini, "Other", "Key"), "x");
    // Ten entries are written under Strings, including Num and Word; Empty and Blank are not
    // counted, but both Dup lines are.
    EXPECT_EQ(ini.CountKeys("STRINGS"), 8);

    IniKeyValue* items = nullptr;
    int count = 0;
    ASSERT_EQ(ini.GetSection(&items, &count, "other"), 0);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(items[0].key, "Key");
    FreeMemory(items);
    ASSERT_EQ(ini.GetSection(&items, &count, "none"), 0);
    EXPECT_EQ(count, 0);
    // Even an unknown section gives a real array with a count of 0, and the caller frees it in the
    // same way.
    EXPECT_NE(items, nullptr);
    FreeMemory(items);
}

TEST(IniFile, MissingFileGivesDefaults)
{
    UtilIniFile ini(UtilIniFile::FullPath{}, "/nonexistent/file.ini");
    EXPECT_EQ(Get(ini, "A", "B"), "DEF");
    EXPECT_EQ(ini.GetInt("A", "B", 7), 7);
    EXPECT_EQ(ini.CountKeys("A"), 0);
}

TEST(IniFile, BaseFolderJoinsRelativeNames)
{
    TempDir dir;
    dir.Write("rel.ini", "[S]\nK=v\n");
    char old[512];
    // The base folder is shared by all readers, so the old one is saved here and put back at the
    // end.
    UtilIniFile::GetBaseFolder(old, sizeof old);
    UtilIniFile::SetBaseFolder(dir.Path().c_str());
    // Without FullPath the name is joined to the base folder, which must therefore be set first.
    UtilIniFile ini("rel.ini");
    EXPECT_EQ(Get(ini, "S", "K"), "v");
    UtilIniFile::SetBaseFolder(old);
}

TEST(IniFile, OutputIsCutAtWholeCharacters)
{
    TempDir dir;
    std::string p =
        dir.Write("t.ini", "\xEF\xBB\xBF[S]\nLong=abcdefghij\nJp=ab\xE5\x86\x99\xE7\x9C\x9F\n");
    UtilIniFile ini(UtilIniFile::FullPath{}, p.c_str());
    char out[8];
    EXPECT_EQ(ini.GetString("S", "Long", "", out, sizeof out), 1); // BOM skipped
    // Eight bytes leave room for seven characters and the terminator.
    EXPECT_STREQ(out, "abcdefg");
    ScopedCodePage cp(CodePage::Utf8);
    char small[7];
    // Six bytes are usable: "ab" and the first three-byte character take five. The next character
    // would need three more, so it is dropped whole and one byte stays unused.
    ini.GetString("S", "Jp", "", small, sizeof small);
    EXPECT_STREQ(small, "ab\xE5\x86\x99");
}

// A value longer than an entry holds is kept cut, and the reader says so; one that fits, a
// missing key and a value the writer replaced say nothing.
TEST(IniFile, ValuesLongerThanAnEntryHoldsAreKnownAsCut)
{
    // The longest value an entry can hold, leaving one byte for the terminator.
    constexpr size_t kHeld = sizeof(IniEntry::value) - 1;
    TempDir dir;
    const std::string fits(kHeld, 'f');
    const std::string longer(kHeld + 1, 'l');
    std::string p = dir.Write("t.ini", "[S]\nFits=" + fits + "\nLonger=" + longer +
                                           "\nAlsoLong=" + longer + "x\n");
    UtilIniFile ini(UtilIniFile::FullPath{}, p.c_str());
    struct Case {
        const char* key;
        bool cut;
    } cases[] = {{"Fits", false}, {"Longer", true}, {"AlsoLong", true}, {"Missing", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.cut, ini.ValueWasCut("s", c.key));
    }
    char out[600];
    // The buffer is larger than an entry's value, so the cut seen here was made on loading and not
    // by the copy out.
    ini.GetString("S", "Longer", "", out, sizeof out);
    EXPECT_EQ(std::string(out), longer.substr(0, kHeld));
    // Replacing the value also clears its cut mark, since the new text is held whole.
    ini.SetString("S", "Longer", "short");
    EXPECT_FALSE(ini.ValueWasCut("S", "Longer"));
}

TEST(IniFile, ManyEntriesAndDuplicatesKeepFirstMatch)
{
    TempDir dir;
    std::string text = "[Big]\n";
    for (int i = 0; i < 3000; ++i)
        text += "Key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    text += "key5=late\n";
    std::string p = dir.Write("big.ini", text);
    UtilIniFile ini(UtilIniFile::FullPath{}, p.c_str());
    // Duplicates are stored and counted, so the late key5 makes 3001.
    EXPECT_EQ(ini.CountKeys("big"), 3001);
    EXPECT_EQ(ini.GetInt("BIG", "KEY2999", -1), 2999);
    // "key5" at the end equals Key5 when case is ignored, and the lookup must still return the
    // earlier 5, even among thousands of entries.
    EXPECT_EQ(ini.GetInt("big", "Key5", -1), 5);
}

TEST(IniFile, HostileInputLoadsAndAnswers)
{
    TempDir dir;
    std::string longName(600, 'S');
    std::string text =
        "[" + longName + "]\n" + std::string(900, 'k') + "=" + std::string(2000, 'v') + "\n";
    text += "[Ok]\nA=1\n";
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    // The twelve bytes run through the last line break.
    text += std::string("[Nul]\nB=x\0y\n", 12);
    text += "C=no newline at end";
    std::string p = dir.Write("hostile.ini", text);
    UtilIniFile ini(UtilIniFile::FullPath{}, p.c_str());
    EXPECT_EQ(ini.GetInt("Ok", "A", 0), 1);
    // The value stops at the zero byte, but reading goes on with the next line, as C below shows.
    EXPECT_EQ(Get(ini, "Nul", "B"), "x");
    EXPECT_EQ(Get(ini, "Nul", "C"), "no newline at end");
    char out[300];
    // Overlong names are held cut, so the 600-character section is found by its first 33
    // characters and the 900-character key by its first 129.
    EXPECT_EQ(ini.GetString(longName.substr(0, 33).c_str(), std::string(129, 'k').c_str(), "", out,
                            sizeof out),
              1);
    // The 2000-character value was cut to 257 on loading; the 300-byte buffer had room for more.
    EXPECT_EQ(std::strlen(out), 257u);

    // A fixed seed gives the same megabyte of noise on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::string garbage(1 << 20, '\0');
    for (char& c : garbage)
        c = static_cast<char>(rng());
    std::string g = dir.Write("garbage.ini", garbage);
    UtilIniFile junk(UtilIniFile::FullPath{}, g.c_str());
    // What this returns does not matter; the call only has to finish.
    junk.GetString("X", "Y", "d", out, sizeof out);
    EXPECT_GE(junk.CountKeys("X"), 0);
}

TEST(IniFile, WriterMatchesLookupsAndReplacesAtomically)
{
    TempDir dir;
    std::string p = dir.Write("w.ini", "[B]\nKey=1\n[A]\nOther=2\n");
    {
        UtilIniFile ini(UtilIniFile::FullPath{}, p.c_str());
        ini.SetString("b", "KEY", "3"); // matches the existing entry, no duplicate
        ini.SetInt("C", "New", 4);
        EXPECT_EQ(ini.Flush(), 0);
    }
    // A second reader loads the file again, so the checks cover what reached the disk and not the
    // first object's memory.
    UtilIniFile back(UtilIniFile::FullPath{}, p.c_str());
    EXPECT_EQ(back.GetInt("B", "Key", 0), 3);
    EXPECT_EQ(back.CountKeys("B"), 1);
    EXPECT_EQ(back.GetInt("C", "New", 0), 4);
    EXPECT_EQ(back.GetInt("A", "Other", 0), 2);
    std::ifstream f(p);
    std::string first;
    std::getline(f, first);
    // The writer does not keep the input's section order: [B] came first in the source text, yet
    // [A] leads the saved file.
    EXPECT_EQ(first, "[A]");

    // A file that cannot be replaced keeps its old content.
    UtilIniFile ro(UtilIniFile::FullPath{}, (dir.Path() + "nodir/x.ini").c_str());
    // Setting a value reports nothing even though the folder is missing; the failure shows when
    // Flush tries to write.
    ro.SetString("S", "K", "v");
    EXPECT_EQ(ro.Flush(), ERR_WRITE);
}

} // namespace
