// The printer settings records shared by every module that prints: PrinterInfo (a printer's
// names and its settings record) and PrintSettings (names, page range, device geometry, the
// record's words and the driver's private words). Plain data; the printing module fills them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Printer.h"
#include "platform/Types.h"

// The records live in a namespace of their own so that no other type of the same name can be
// mistaken for them at link time; the program names them without it.
namespace printrecords
{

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
    // The chosen paper kind by the printer's own name, for printers that name their media (CUPS
    // queues); empty for the others.
    char mediaName[64] = {};
    PrinterInfo* printerInfo = nullptr; // owned while attached
};

// Index of the Y resolution (the resolution override) in devModeWords.
constexpr int DEVWORD_YRESOLUTION = 10;

} // namespace printrecords

using printrecords::DEVWORD_YRESOLUTION;
using printrecords::kPrinterNameSize;
using printrecords::PrinterInfo;
using printrecords::PrintSettings;
