/*
 * Turns a paper type number into the words a print job carries, and picks the media code that goes
 * with them. WritePaperWords is the full path: the table row supplies the paper code, roll paper
 * also gets its width, length and source, and sheet paper takes its source from the margin kind.
 * PrintPaperKindCode stands apart and looks only at the kinds passed to it. No state is kept
 * between calls, as the table is constant.
 */
#include "app/panels/PaperTypeTable.h"

#include <strings.h>

#include <cstring>

const PaperTypeRow PaperTypeTable[kPaperTypeCount] = {
    {1, "HAGAKI", 263, 0},    {2, "A6", 260, 0},       {3, "4x6", 269, 0},
    {4, "A4", 9, 0},          {5, "A3", 8, 0},         {6, "A3N", 258, 0},
    {7, "R89", 256, 890},     {8, "R100", 256, 1000},  {9, "RA4", 256, 2100},
    {10, "RA3N", 256, 3290},  {11, "R5IN", 256, 1270}, {12, "R4IN", 256, 1016},
    {13, "Panoramic", 270, 0}, {14, "Letter", 1, 0},   {15, "5x8", 267, 0},
    {16, "5x7", 284, 0},      {17, "100x150", 278, 0}, {18, "3.5x5", 281, 0},
    {19, "4x6NP", 285, 0},    {20, "8x10", 268, 0},    {21, "11x14", 286, 0},
    {22, "11x17", 262, 0},
};

const PaperTypeRow* FindPaperTypeRow(int32_t paperType)
{
    // The check keeps the subtraction below inside the table: type 9 reads element 8, RA4.
    if (paperType < 1 || paperType > kPaperTypeCount)
        return nullptr;
    return &PaperTypeTable[paperType - 1];
}

const PaperTypeRow* FindPaperTypeRowByName(const char* name, bool matchCase)
{
    if (name == nullptr)
        return nullptr;
    for (const PaperTypeRow& row : PaperTypeTable) {
        const int diff = matchCase ? std::strcmp(row.name, name) : strcasecmp(row.name, name);
        if (diff == 0)
            return &row;
    }
    return nullptr;
}

int16_t RollLengthWord(int32_t layoutRollLength)
{
    // 360 layout units make 254 tenths of a millimetre, one inch, so the default 1800 gives 1270.
    // The product is taken in 64 bits because a long roll times 254 would overflow 32; from 46443
    // units up the result is held at 32767.
    const int64_t units = layoutRollLength > 0 ? layoutRollLength : 1800;
    const int64_t tenths = units * 254 / 360;
    return static_cast<int16_t>(tenths > INT16_MAX ? INT16_MAX : tenths);
}

bool WritePaperCodeWords(PrintSettings* settings, int32_t paperType, int32_t layoutRollLength)
{
    const PaperTypeRow* row = FindPaperTypeRow(paperType);
    if (row == nullptr)
        return false;
    settings->paperCode = row->paperCode;
    if (row->paperCode == kRollPaperCode) {
        settings->paperWidth = row->rollWidth;
        settings->paperLength = RollLengthWord(layoutRollLength);
        settings->paperSource = kRollPaperSource;
    }
    return true;
}

void WriteSheetSourceWords(PrintSettings* settings, int marginKind)
{
    // Kinds 3 and 2 set the source alone and leave the margin flag as it was.
    switch (marginKind) {
    case 3:
        settings->paperSource = 259;
        break;
    case 2:
        settings->paperSource = 258;
        break;
    case 1:
        settings->paperSource = 7;
        settings->noMarginsFlag = 1;
        break;
    default:
        settings->paperSource = 7;
        settings->noMarginsFlag = 0;
        break;
    }
}

bool WritePaperWords(PrintSettings* settings, int32_t paperType, int32_t layoutRollLength,
                     int marginKind)
{
    // The code has to be written first, because the test below reads it back to tell roll from
    // sheet. Roll paper keeps the source it was given here.
    if (!WritePaperCodeWords(settings, paperType, layoutRollLength))
        return false;
    if (settings->paperCode != kRollPaperCode)
        WriteSheetSourceWords(settings, marginKind);
    return true;
}

namespace
{

bool IsOffered(const PaperKindEntry& kind)
{
    return kind.state == 1 || kind.state == 4;
}

bool IsPrintable(const PaperKindEntry& kind, int marginKind)
{
    if (!IsOffered(kind) || kind.flags[KIND_NOT_OFFERED] != 0)
        return false;
    if (marginKind == 1 && kind.flags[KIND_NO_FULL] != 0)
        return false;
    if (marginKind == 3 && kind.flags[KIND_NO_MARGINS] != 0)
        return false;
    return true;
}

} // namespace

int32_t PrintPaperKindCode(const PaperKindEntry* kinds, int count, int marginKind,
                           bool driverServesPrinter)
{
    if (!driverServesPrinter || kinds == nullptr || count <= 0)
        return 0;
    const PaperKindEntry* chosen = nullptr;
    const PaperKindEntry* firstPrintable = nullptr;
    const PaperKindEntry* firstOffered = nullptr;
    for (int i = 0; i < count; ++i) {
        const PaperKindEntry& kind = kinds[i];
        // The first kind in state 4 wins if several have it.
        if (kind.state == 4 && chosen == nullptr)
            chosen = &kind;
        if (firstPrintable == nullptr && IsPrintable(kind, marginKind))
            firstPrintable = &kind;
        if (firstOffered == nullptr && IsOffered(kind))
            firstOffered = &kind;
    }
    // With margin kind 3, a chosen kind flagged KIND_NO_MARGINS gives way to the first printable
    // one; if none is printable, the chosen kind's code is returned after all.
    if (chosen != nullptr && IsPrintable(*chosen, marginKind))
        return chosen->mediaKind;
    if (firstPrintable != nullptr)
        return firstPrintable->mediaKind;
    if (chosen != nullptr)
        return chosen->mediaKind;
    return firstOffered != nullptr ? firstOffered->mediaKind : 0;
}
