// The printer capability database: what the printer in use offers (paper sizes, paper kinds,
// qualities, borderless and full print), read from one capability file per printer model.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/DibImage.h"
#include "printing/PrintSettings.h"

enum PaperType : int32_t {
    PAPER_NONE = -1,
    PAPER_HAGAKI = 1,
    PAPER_A6,
    PAPER_4x6,
    PAPER_A4,
    PAPER_A3,
    PAPER_A3N,
    PAPER_R89,
    PAPER_R100,
    PAPER_RA4,
    PAPER_RA3N,
    PAPER_R5IN,
    PAPER_R4IN,
    PAPER_Panoramic,
    PAPER_Letter,
    PAPER_5x8,
    PAPER_5x7,
    PAPER_100x150,
    PAPER_3_5x5,
    PAPER_4x6NP,
    PAPER_8x10,
    PAPER_11x14,
    PAPER_11x17,
};

// The paper type of a paper name (exact, letter case counting), PAPER_NONE for none.
int32_t PaperTypeFromName(const char* name);
// The name of a paper type, null outside 1 to 22.
const char* PaperTypeName(int32_t type);

constexpr int kPaperSizeRows = 64;
constexpr int kPaperKindRows = 9;
constexpr int kExcludedLayouts = 128;

// The words of the printer capabilities the print road reads.
struct PrinterCapabilityWords {
    int32_t printerClass = 0; // 0 another maker's printer, 1 a known model, 2 otherwise
    int32_t modelKnown = 0;
    int32_t noMarginsAvailable = 0;
    int32_t fullPrintAvailable = 0;
    int32_t correctionMode = 0;
    int32_t documentCorrection = 0;
    int32_t correctionAllowed = 0;
};

// The margin kinds of layouts (0 standard, 1 full print, 2 side overhang, 3 borderless) as the
// bits of a paper's margin-kind mask.
constexpr int32_t kEveryMarginKind = 0xF;
constexpr int32_t MarginKindBit(int kind)
{
    return kind >= 0 && kind <= 3 ? 1 << kind : 0;
}

struct PaperSizeEntry {
    char displayName[66] = {};
    int32_t paperType = PAPER_NONE;
    std::string thumbnailFile; // the Targa file named by the configuration (empty: none)
    DibImage thumbnail;        // owned by the table; released by ReleasePrinterCapabilities
    int32_t rollOptionState = 16;
    int32_t excludedLayouts[kExcludedLayouts] = {};
    char indexLayout[512] = {};
    char standardLayout[512] = {};
    // The margin kinds whose layouts print on this paper: every kind the capability files
    // offer; on a CUPS queue's paper the borderless and overhang kinds only where the queue
    // has the paper without margins.
    int32_t marginKinds = kEveryMarginKind;
};

// True when layouts of the margin kind print on the paper.
inline bool PaperTakesMarginKind(const PaperSizeEntry& paper, int kind)
{
    return (paper.marginKinds & MarginKindBit(kind)) != 0;
}

enum PaperKindFlag : int {
    KIND_NO_FULL,
    KIND_NO_MARGINS,
    KIND_NO_ROLL,
    KIND_ALERT1,
    KIND_ALERT2,
    KIND_NO_SPEED,
    KIND_NO_BEST,
    KIND_PRINTMODE_UP,
    KIND_PRINTMODE2_UP,
    KIND_NOT_OFFERED,
    KIND_NO_AUTOCORRECT,
    KIND_FLAG_COUNT
};

struct PaperKindEntry {
    int32_t mediaKind = 0;
    char title[130] = {};
    const void* picture = nullptr; // shared with the media key table, never owned
    int32_t state = 16;            // 16 hidden, 1 offered, 4 chosen
    int32_t flags[KIND_FLAG_COUNT] = {};
    // The printer's own name of the kind (a CUPS queue's media type); empty for the kinds of
    // the capability files.
    char mediaName[64] = {};
};

// One entry of the media key table of the configuration (read at start-up by the program).
struct MediaKeyEntry {
    std::string name;
    int32_t mediaKind = 1;
    std::string title;
    const void* picture = nullptr;
};

struct PrintOptionStates {
    int32_t option = 0;
    int32_t speed = 16;
    int32_t quality = 16;
    int32_t best = 16;
};

// Everything the database fills.
struct PrinterCapabilityTables {
    PrinterCapabilityWords words;
    int16_t inkSet = 0;
    int32_t paperSizeCount = 0;
    int32_t paperSizeIndex = 0;
    PaperSizeEntry paperSizes[kPaperSizeRows];
    PaperKindEntry paperKinds[kPaperKindRows];
    PrintOptionStates options;
    std::string modelFile; // the capability file that was read
    bool usedFallback = false;
    // Why the printer model's own capability file is there but was not used (it could not be
    // read, or it names no paper), in one line naming the file; empty when it was used or
    // when the model has none. The fallback's tables are filled either way.
    std::string modelFileProblem;
    // True when a CUPS queue described itself: its papers, paper kinds and qualities are its
    // own (each where it listed any), and its kinds carry the queue's names.
    bool fromQueue = false;

    PrinterCapabilityTables() = default;
    ~PrinterCapabilityTables();
    PrinterCapabilityTables(const PrinterCapabilityTables&) = delete;
    PrinterCapabilityTables& operator=(const PrinterCapabilityTables&) = delete;
};

// Releases the pictures the tables own (the paper-size thumbnails).
void ReleasePrinterCapabilities(PrinterCapabilityTables* tables);
// Tells on stderr, in one line, why the model's own capability file was passed over (nothing
// when it was not): the user otherwise meets only a printer that offers fewer papers and asks
// for its settings dialog, with no word of the file that caused it.
void TellCapabilityFileProblem(const PrinterCapabilityTables& tables);

int IsInCommaList(const char* list, const char* word);
// The model of a driver name: the text after its first blank, blanks removed; empty when the
// name has no blank or the model holds a character outside letters, digits, blank, '-', '_'
// and '.' (a name from outside must never become another path).
std::string CapabilityModelName(const char* driverName);
// configFolder: the install folder's "Config" folder (closing separator optional). The printer
// info may be null (no driver queries then). 1, or 0 when the settings have no driver name.
// For a printer without a capability file of its own that is a CUPS queue describing itself,
// the papers, paper kinds and qualities come from the queue (QueueCapabilities.h) and the
// DefaultPrinter file only fills in what the queue does not list.
int LoadPrinterCapabilities(PrinterCapabilityTables* tables, const PrintSettings& settings,
                            const std::vector<MediaKeyEntry>& mediaKeys,
                            const std::string& configFolder);
// The two DPOF layouts of every paper size, from the configuration's [DPOFLayout] section:
// a value with a path separator is a path, any other the name of a layout file in kvtFolder.
// 1 when every row got both, else 0 (rows after the first gap get none).
int LoadDpofLayouts(PrinterCapabilityTables* tables, const std::string& configFolder,
                    const std::string& kvtFolder);
// The printer's paper code of a paper type (0 for none).
int PaperTypeToPaperCode(int32_t type);
// Fills rows from the first on for the paper names, from the configuration's [PaperSize]
// section (title, type, roll state, thumbnail). The rows end after the first paper without a
// title or a thumbnail; with `skipUntitled` such a paper is left out instead. How many rows
// were filled.
int ReadPaperSizeRows(const std::string& configFolder, const std::vector<std::string>& papers,
                      PrinterCapabilityTables* tables, bool skipUntitled = false);
// The print options offered with these qualities: quality is chosen where offered, else
// speed, else best.
PrintOptionStates PrintOptionsOffering(bool speed, bool quality, bool best);
