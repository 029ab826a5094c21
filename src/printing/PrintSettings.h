// Printer settings: how the PrinterInfo and PrintSettings records are filled from the
// installed printers and written back, the printer list and the default printer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "layout/LayoutUnit.h"
#include "platform/Printer.h"
#include "platform/PrinterSettings.h"

int FillPrintSettings(PrintSettings* settings, const PrinterInfo* info);
int StorePrintSettings(PrintSettings* settings, PrinterInfo* info, int markUnsupported,
                       int writePrintMode);
int GetPrinterList(PrintSettings* records, int* count, int mode);
int RefreshPrintSettings(PrintSettings* settings, int showDialog, int markUnsupported);
int SetPrintSettingsOption(PrintSettings* settings, int value);
int FreePrintSettings(PrintSettings* settings);
int EnumPrinterInfos(PrinterInfo* infos, int* count, int mode);
// With `keepPaper` the dialog shows the record's paper, source and orientation without
// offering others (the print's paper is the layout's).
int ShowPrintSetupDialog(PrinterInfo* info, void* ownerWindow, int keepPaper = 0);
int FillPrinterInfo(PrinterInfo* info, const PrinterEntry& printer);
int CopyPrinterInfo(PrinterInfo* destination, const PrinterInfo* source);
void ReleasePrinterInfo(PrinterInfo* info);
int GetDefaultPrinterInfo(PrinterEntry* out);
// A new heap PrinterInfo with the names (and a copy of the settings record) of source; null
// when out of memory.
PrinterInfo* ClonePrinterInfo(const PrinterInfo* source, bool withDevMode);
void DeletePrinterInfo(PrinterInfo* info);

// The sheet size in tenths of a millimetre that a paper code of the settings record stands
// for when no driver-settings library sizes it; false for a code it does not know.
bool LookUpPaperCodeSize(int code, int16_t* width, int16_t* length);
// The printer geometry of a settings record for the layout conversions.
PrinterResolution GetPrinterResolution(const PrintSettings& settings);
// Copies a text into a name field, cut to the field.
void SetPrinterName(char* field, const char* text);
PrinterEntry EntryOf(const PrinterInfo& info);
