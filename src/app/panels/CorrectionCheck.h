// The check every print starter runs before printing: can the photos' automatic corrections
// be printed as asked, and who corrects (nobody, the program or the printer driver).
#pragma once

#include "app/panels/PanelContext.h"

class UtilDocument;

// 0, 52, 54 or 56 (the warning message to ask); sets the correction mode of the printer
// capabilities. `document` is the document to print, or null to keep the last answer.
int CheckCorrectionPrintable(PanelContext& context, UtilDocument* document, int direct,
                             PrintSettings* settings, int paperKind, int quality);
