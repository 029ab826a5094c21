// The printer paper words of each paper type, shared by the panels that choose paper and print:
// the paper code, the roll width of roll papers, the roll length and the paper source written
// into a PrintSettings record, and the paper-kind code a print asks for.
#pragma once

#include <cstdint>

#include "printing/PrintCapabilities.h"

struct PaperTypeRow {
    int32_t paperType;  // 1 to 22
    const char* name;   // the layout files' paper name
    int16_t paperCode;  // the driver's paper code; 256 is roll paper
    int16_t rollWidth;  // tenths of a millimetre, 0 for sheet paper
};

constexpr int kPaperTypeCount = 22;
constexpr int16_t kRollPaperCode = 256;
constexpr int16_t kRollPaperSource = 257;

// Row t - 1 is paper type t.
extern const PaperTypeRow PaperTypeTable[kPaperTypeCount];

// The row of a paper type, null outside 1 to 22.
const PaperTypeRow* FindPaperTypeRow(int32_t paperType);
// The row whose name equals `name`, exactly or without regard to letter case; null for none.
const PaperTypeRow* FindPaperTypeRowByName(const char* name, bool matchCase);

// The roll length word of a layout: its roll length in layout units (1800 when it gives 0 or
// less) in tenths of a millimetre, the fraction dropped, at most what the word holds.
int16_t RollLengthWord(int32_t layoutRollLength);

// Writes the paper code of a paper type; for roll paper also the roll width, the roll length
// word and source 257. false, leaving the settings as they are, outside 1 to 22.
bool WritePaperCodeWords(PrintSettings* settings, int32_t paperType, int32_t layoutRollLength);
// The sheet paper source by the layout's margin kind: 3 source 259, 2 source 258, 1 source 7
// with the margin flag 1, 0 (or any other kind) source 7 with the margin flag 0.
void WriteSheetSourceWords(PrintSettings* settings, int marginKind);
// Both: the paper code words, then for sheet paper the source from the margin kind.
bool WritePaperWords(PrintSettings* settings, int32_t paperType, int32_t layoutRollLength,
                     int marginKind);

// The media code a print asks for: the chosen kind (state 4) when it is offered, in the
// driver's media list and not excluded for the layout's margin kind (1: no full print, 3: no
// margins); else the first kind that is; else the chosen kind's code, else the first offered
// kind's. 0 only when no driver-settings library serves the printer (or no kind has a code).
int32_t PrintPaperKindCode(const PaperKindEntry* kinds, int count, int marginKind,
                           bool driverServesPrinter);
