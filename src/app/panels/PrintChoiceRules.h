// The print choices the print and select-paper panels share: the quality controls' texts and
// states by paper kind (speed, quality and the best-quality check box), the quality a print
// asks for, and the sheet count of a page range.
#pragma once

#include "printing/PrintCapabilities.h"

// States of the three quality controls as the engine keeps them: the speed and quality radio
// buttons (4 chosen, 1 offered, 8 disabled) and the best-quality check box (4 checked, 1 not,
// 32 checked but disabled, 8 not checked and disabled).
struct QualityStates {
    int speed = 1;
    int quality = 4;
    int best = 1;
};

// The ui.def texts of the three quality controls and the fourth quality caption.
struct QualityTexts {
    const char* speed = "";
    const char* quality = "";
    const char* best = "";
    const char* fourth = "";
};

// The captions the speed and quality radio buttons take for a paper kind: kinds that print one
// mode up show the next captions, kinds two modes up the best caption and the fourth one.
void QualityCaptionsFor(const PaperKindEntry* kind, const QualityTexts& texts,
                        const char** speedCaption, const char** qualityCaption);
// The choice a paper kind starts with: speed for kinds one mode up, quality otherwise.
void ResetQualityChoice(const PaperKindEntry* kind, QualityStates* states);
// The speed button for a kind without the speed mode is disabled, its choice moving to the
// quality button when that is enabled; for any other kind a disabled speed button is offered.
void UpdateSpeedControl(const PaperKindEntry* kind, QualityStates* states);
// The check box for a kind without the best mode is disabled; otherwise, while the quality
// button is chosen, a disabled box is offered again, keeping its check.
void UpdateBestControl(const PaperKindEntry* kind, QualityStates* states);
// After a quality radio changed: speed disables the check box, quality offers it again on a
// kind with the best mode.
void UpdateBestCheck(const PaperKindEntry* kind, QualityStates* states);
// The quality a print asks for: 2 speed, 1 quality, 3 quality with the box checked; 0 when
// neither radio is chosen.
int QualityOfStates(const QualityStates& states);

// The sheets a print takes, as the panels show it: the pages of the range times the copies;
// 0 when nothing is to be shown (no pages, or copies outside 1 to 99). `allPages` takes every
// page; otherwise the typed first and last pages count.
int SheetCount(int pageCount, bool allPages, int typedFirst, int typedLast, int copies);

// True when first to last is a range of the document: 1 <= first <= last <= pageCount.
bool IsPageRangeInDocument(int pageCount, int first, int last);
