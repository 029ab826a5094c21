// Printer settings records: PrinterInfo (a printer's names and settings record) and
// PrintSettings (names, page range, device geometry, record words and driver words), how they
// are filled from the installed printers and written back, the printer list and the default
// printer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "layout/LayoutUnit.h"
#include "platform/Printer.h"

constexpr size_t kPrinterNameSize = 512;

struct PrinterInfo {
    // The print-dialog block: structure size, page words, copies and flags.
    uint32_t structSize = 0;
    uint16_t fromPage = 0;
    uint16_t toPage = 0;
    uint16_t minPage = 0;
    uint16_t maxPage = 0;
    uint16_t copies = 0;
    uint32_t flags = 0;
    char driverName[kPrinterNameSize] = {};
    char deviceName[kPrinterNameSize] = {};
    char portName[kPrinterNameSize] = {};
    uint32_t devModeSize = 0;
    PrinterDevMode* devMode = nullptr; // owned; null in a names-only record
};

struct PrintSettings {
    int16_t bestQualityFlag = 0;
    int16_t option = 0;
    int16_t fromPage = 0;
    int16_t toPage = 0;
    int16_t minPage = 0;
    int16_t maxPage = 0;
    int16_t copies = 0;
    int16_t resolutionX = 0;
    int16_t resolutionY = 0;
    RECT pageRect;
    int32_t physicalOffsetX = 0;
    int32_t physicalOffsetY = 0;
    int32_t printableRight = 0;
    int32_t printableBottom = 0;
    char driverName[kPrinterNameSize] = {};
    char deviceName[kPrinterNameSize] = {};
    char portName[kPrinterNameSize] = {};
    // orientation, paper size, paper length, paper width, scale, copies, default source,
    // print quality, colour, duplex, Y resolution, TrueType option, collate.
    int16_t devModeWords[13] = {};
    int16_t item20Word = 0;
    int16_t driverCopies = 0;
    int16_t paperWidth = 0;
    int16_t paperLength = 0;
    int16_t paperWords[4] = {};
    int16_t paperCode = 0;
    int16_t paperSource = 0;
    int16_t item50Word = 0;
    int16_t mediaType = 0;
    int16_t qualityMode = 0;
    int16_t quality = 0;
    int16_t mediaCode = 0;
    int16_t qualityOption = 0;
    int16_t item80Word = 0;
    int16_t item204Bit1 = 0;
    int16_t item200Words[2] = {};
    int16_t paperKindFlag = 0;
    int16_t item212Word = 0;
    int16_t printMode = 0;
    int16_t rollOptionFlag = 0;
    int16_t noMarginsFlag = 0;
    int16_t fullPrintFlag = 0;
    PrinterInfo* printerInfo = nullptr; // owned while attached
};

constexpr int DEVWORD_YRESOLUTION = 10;

int FillPrintSettings(PrintSettings* settings, const PrinterInfo* info);
int StorePrintSettings(PrintSettings* settings, PrinterInfo* info, int markUnsupported,
                       int writePrintMode);
int GetPrinterList(PrintSettings* records, int* count, int mode);
int RefreshPrintSettings(PrintSettings* settings, int showDialog, int markUnsupported);
int SetPrintSettingsOption(PrintSettings* settings, int value);
int FreePrintSettings(PrintSettings* settings);
int EnumPrinterInfos(PrinterInfo* infos, int* count, int mode);
int ShowPrintSetupDialog(PrinterInfo* info, void* ownerWindow);
int FillPrinterInfo(PrinterInfo* info, const PrinterEntry& printer);
int CopyPrinterInfo(PrinterInfo* destination, const PrinterInfo* source);
void ReleasePrinterInfo(PrinterInfo* info);
int GetDefaultPrinterInfo(PrinterEntry* out);
// A new heap PrinterInfo with the names (and a copy of the settings record) of source; null
// when out of memory.
PrinterInfo* ClonePrinterInfo(const PrinterInfo* source, bool withDevMode);
void DeletePrinterInfo(PrinterInfo* info);

// The printer geometry of a settings record for the layout conversions.
PrinterResolution GetPrinterResolution(const PrintSettings& settings);
// Copies a text into a name field, cut to the field.
void SetPrinterName(char* field, const char* text);
PrinterEntry EntryOf(const PrinterInfo& info);
