// The paper words the layout and print panels write for each paper type, and the paper-kind
// code a print asks for.
#include <gtest/gtest.h>

#include <cstring>

#include "app/panels/PaperTypeTable.h"

namespace
{

struct PaperCase {
    const char* name;
    int16_t code;
    int16_t rollWidth; // 0: sheet paper
};

// Type t is row t - 1.
const PaperCase kPapers[kPaperTypeCount] = {
    {"HAGAKI", 263, 0},  {"A6", 260, 0},       {"4x6", 269, 0},     {"A4", 9, 0},
    {"A3", 8, 0},        {"A3N", 258, 0},      {"R89", 256, 890},   {"R100", 256, 1000},
    {"RA4", 256, 2100},  {"RA3N", 256, 3290},  {"R5IN", 256, 1270}, {"R4IN", 256, 1016},
    {"Panoramic", 270, 0}, {"Letter", 1, 0},   {"5x8", 267, 0},     {"5x7", 284, 0},
    {"100x150", 278, 0}, {"3.5x5", 281, 0},    {"4x6NP", 285, 0},   {"8x10", 268, 0},
    {"11x14", 286, 0},   {"11x17", 262, 0},
};

PrintSettings Marked()
{
    PrintSettings s;
    s.paperCode = -5;
    s.paperWidth = -5;
    s.paperLength = -5;
    s.paperSource = -5;
    s.noMarginsFlag = -5;
    return s;
}

} // namespace

TEST(PaperTypeTable, WritesTheWordsOfEveryPaperType)
{
    for (int type = 1; type <= kPaperTypeCount; ++type) {
        SCOPED_TRACE(type);
        const PaperCase& want = kPapers[type - 1];
        const PaperTypeRow* row = FindPaperTypeRow(type);
        ASSERT_NE(nullptr, row);
        EXPECT_STREQ(want.name, row->name);
        // The printing module names and codes the same types the same way.
        EXPECT_STREQ(PaperTypeName(type), row->name);
        EXPECT_EQ(PaperTypeToPaperCode(type), row->paperCode);

        PrintSettings s = Marked();
        ASSERT_TRUE(WritePaperWords(&s, type, 0, 1));
        EXPECT_EQ(want.code, s.paperCode);
        if (want.rollWidth != 0) {
            EXPECT_EQ(want.rollWidth, s.paperWidth);
            EXPECT_EQ(1270, s.paperLength); // 1800 units when the layout gives none
            EXPECT_EQ(257, s.paperSource);
            EXPECT_EQ(-5, s.noMarginsFlag);
        } else {
            EXPECT_EQ(-5, s.paperWidth);
            EXPECT_EQ(-5, s.paperLength);
            EXPECT_EQ(7, s.paperSource);
            EXPECT_EQ(1, s.noMarginsFlag);
        }
    }
}

TEST(PaperTypeTable, TypesOutsideTheTableLeaveTheSettings)
{
    for (int type : {-1, 0, 23, 1000}) {
        PrintSettings s = Marked();
        EXPECT_FALSE(WritePaperWords(&s, type, 0, 0));
        EXPECT_EQ(nullptr, FindPaperTypeRow(type));
        EXPECT_EQ(-5, s.paperCode);
        EXPECT_EQ(-5, s.paperSource);
    }
}

TEST(PaperTypeTable, SheetSourceFollowsTheMarginKind)
{
    struct Case {
        int kind;
        int16_t source;
        int16_t flag; // -5: left alone
    };
    const Case cases[] = {{3, 259, -5}, {2, 258, -5}, {1, 7, 1}, {0, 7, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        PrintSettings s = Marked();
        ASSERT_TRUE(WritePaperWords(&s, 4, 0, c.kind));
        EXPECT_EQ(9, s.paperCode);
        EXPECT_EQ(c.source, s.paperSource);
        EXPECT_EQ(c.flag, s.noMarginsFlag);
    }
    // Roll paper ignores the margin kind.
    PrintSettings roll = Marked();
    ASSERT_TRUE(WritePaperWords(&roll, 7, 0, 3));
    EXPECT_EQ(257, roll.paperSource);
}

TEST(PaperTypeTable, RollLengthIsTenthsOfAMillimetreCutDown)
{
    struct Case {
        int32_t units;
        int16_t tenths;
    };
    const Case cases[] = {
        {0, 1270}, {-10, 1270}, {360, 254}, {1, 0}, {2, 1}, {3600, 2540},
        {100000000, INT16_MAX}, // a huge length from a layout file cannot wrap round
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.tenths, RollLengthWord(c.units)) << c.units;
}

TEST(PaperTypeTable, NamesMatchExactlyOrWithoutCase)
{
    EXPECT_EQ(4, FindPaperTypeRowByName("A4", true)->paperType);
    EXPECT_EQ(nullptr, FindPaperTypeRowByName("a4", true));
    EXPECT_EQ(4, FindPaperTypeRowByName("a4", false)->paperType);
    EXPECT_EQ(13, FindPaperTypeRowByName("PANORAMIC", false)->paperType);
    EXPECT_EQ(nullptr, FindPaperTypeRowByName("A44", false));
    EXPECT_EQ(nullptr, FindPaperTypeRowByName("", false));
    EXPECT_EQ(nullptr, FindPaperTypeRowByName(nullptr, false));
}

namespace
{

struct KindRow {
    int32_t code;
    int32_t state;
    bool noFull;
    bool noMargins;
    bool notInDriverList;
};

int CodeFor(std::initializer_list<KindRow> rows, int marginKind, bool driver = true)
{
    PaperKindEntry kinds[kPaperKindRows];
    int i = 0;
    for (const KindRow& r : rows) {
        kinds[i].mediaKind = r.code;
        kinds[i].state = r.state;
        kinds[i].flags[KIND_NO_FULL] = r.noFull ? 1 : 0;
        kinds[i].flags[KIND_NO_MARGINS] = r.noMargins ? 1 : 0;
        kinds[i].flags[KIND_NOT_OFFERED] = r.notInDriverList ? 1 : 0;
        ++i;
    }
    return PrintPaperKindCode(kinds, kPaperKindRows, marginKind, driver);
}

} // namespace

TEST(PrintPaperKindCode, ChosenKindUnlessItCannotPrintThisLayout)
{
    // The chosen kind when it may print the layout.
    EXPECT_EQ(274, CodeFor({{273, 1, false, false, false}, {274, 4, false, false, false}}, 0));
    // Excluded for the margin kind: the first kind that may.
    EXPECT_EQ(273, CodeFor({{273, 1, false, false, false}, {274, 4, true, false, false}}, 1));
    EXPECT_EQ(274, CodeFor({{273, 1, false, false, false}, {274, 4, true, false, false}}, 3));
    EXPECT_EQ(275, CodeFor({{273, 1, false, true, false},
                            {274, 4, false, true, false},
                            {275, 1, false, false, false}},
                           3));
    // Missing from the driver's list, or hidden or unavailable kinds, are passed over.
    EXPECT_EQ(276, CodeFor({{273, 16, false, false, false},
                            {274, 8, false, false, false},
                            {275, 4, false, false, true},
                            {276, 1, false, false, false}},
                           0));
    // None chosen: the first printable one.
    EXPECT_EQ(275, CodeFor({{274, 1, false, false, true}, {275, 1, false, false, false}}, 0));
    // Nothing can print it: still a code of the printer, never 0.
    EXPECT_EQ(274, CodeFor({{273, 1, true, false, false}, {274, 4, true, false, false}}, 1));
    EXPECT_EQ(273, CodeFor({{273, 1, true, false, false}, {274, 1, true, false, false}}, 1));
}

TEST(PrintPaperKindCode, ZeroOnlyWithoutADriverSettingsLibrary)
{
    EXPECT_EQ(0, CodeFor({{274, 4, false, false, false}}, 0, false));
    EXPECT_EQ(0, PrintPaperKindCode(nullptr, 0, 0, true));
}
