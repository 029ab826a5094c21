// Printers of the platform: the list and the default printer (CUPS queues, plus our
// built-in file printer), a printer's settings record, its device capabilities, print jobs
// that draw device pages through a DrawTarget, and the print-setup dialog.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Types.h"

class DrawTarget;

// The built-in printer that writes every job as a PDF file into a folder.
constexpr const char* kFilePrinterName = "Kestrova File Printer";
constexpr const char* kFilePrinterDriver = "VARNO FilePrinter";
constexpr const char* kFilePrinterPort = "file:";

// Paper codes of the settings record (the driver may add codes of its own from 257 up).
constexpr int16_t PRINTER_PAPER_LETTER = 1;
constexpr int16_t PRINTER_PAPER_A3 = 8;
constexpr int16_t PRINTER_PAPER_A4 = 9;
constexpr int16_t PRINTER_PAPER_A5 = 11;
constexpr int16_t PRINTER_PAPER_POSTCARD = 43;
constexpr int16_t PRINTER_PAPER_A6 = 70;
constexpr int16_t PRINTER_PAPER_USER = 256;
// Paper sources: automatic sheet feed, roll, side overhang and borderless.
constexpr int16_t PRINTER_SOURCE_AUTO = 7;
constexpr int16_t PRINTER_SOURCE_ROLL = 257;
constexpr int16_t PRINTER_SOURCE_OVERHANG = 258;
constexpr int16_t PRINTER_SOURCE_BORDERLESS = 259;
// Print qualities of the record's quality field: draft, medium and high.
constexpr int16_t PRINTER_QUALITY_DRAFT = -1;
constexpr int16_t PRINTER_QUALITY_MEDIUM = -3;
constexpr int16_t PRINTER_QUALITY_HIGH = -4;

// One installed printer: driver (make and model), printer name and port.
struct PrinterEntry {
    std::string driverName;
    std::string deviceName;
    std::string portName;
};

// A printer's settings record: the public fields every printer understands and the private
// bytes of the driver-settings library. Trivially copyable, so copies are plain byte copies.
constexpr size_t kPrinterDevModeDriverBytes = 512;
struct PrinterDevMode {
    uint32_t size = sizeof(PrinterDevMode);
    uint32_t driverExtra = 0; // bytes of driverData in use (0: no private settings)
    char deviceName[64] = {};
    char driverName[64] = {}; // the make and model the record was made for
    int16_t orientation = 1;  // 1 portrait, 2 landscape
    int16_t paperSize = PRINTER_PAPER_A4;
    int16_t paperLength = 0; // tenths of a millimetre; with paperWidth overrides the code's size
    int16_t paperWidth = 0;
    int16_t scale = 100;
    int16_t copies = 1;
    int16_t defaultSource = PRINTER_SOURCE_AUTO;
    // Dots per inch when above 0; below 0 a quality (PRINTER_QUALITY_*); the printer's own at 0.
    int16_t printQuality = 0;
    int16_t color = 2;
    int16_t duplex = 1;
    int16_t yResolution = 0;
    int16_t ttOption = 0;
    int16_t collate = 0;
    int16_t mediaType = 0;
    uint8_t driverData[kPrinterDevModeDriverBytes] = {};
    // The media type by the printer's own name, for printers that name their media (CUPS
    // queues); empty for the others.
    char mediaName[64] = {};
};

// What the device reports: dots per inch, the physical page, the printable area's offset and
// size, all in device pixels.
struct PrinterCaps {
    int32_t resolutionX = 0;
    int32_t resolutionY = 0;
    int32_t physicalWidth = 0;
    int32_t physicalHeight = 0;
    int32_t physicalOffsetX = 0;
    int32_t physicalOffsetY = 0;
    int32_t horzRes = 0;
    int32_t vertRes = 0;
};

// The installed printers: the CUPS queues (unless KESTROVA_PRINTER_SOURCES is "file"), the
// printers named in KESTROVA_EXTRA_PRINTERS ("device|driver|port;..."; they print like the
// file printer) and the file printer, last. False when the list cannot be had.
bool EnumeratePrinters(std::vector<PrinterEntry>* out);
// The default printer as a profile entry "device,driver,port": KESTROVA_DEFAULT_PRINTER when
// set, else the CUPS default, else the file printer.
std::string GetDefaultPrinterProfileEntry();
// Finds the printer with exactly these names; false when none.
bool FindPrinter(const PrinterEntry& names, PrinterEntry* out);
// The printer's own default settings record (DocumentProperties); false for an unknown printer.
bool GetPrinterDefaultDevMode(const PrinterEntry& printer, PrinterDevMode* out);
// The device capabilities of a printer with these settings; false when the printer is unknown.
bool GetPrinterCaps(const PrinterEntry& printer, const PrinterDevMode& devMode, PrinterCaps* out);
// Size in tenths of a millimetre of a paper code (portrait); false for an unknown code.
bool GetPaperCodeSize(int paperCode, int32_t* width, int32_t* length);
// True when the printer is the built-in file printer or one of the extra printers.
bool IsFilePrinter(const PrinterEntry& printer);

// The folder the file printer writes into: KESTROVA_PRINT_FOLDER, else the folder set by the
// program's settings (SetFilePrinterFolder), else ~/Documents/Kestrova.
std::string GetFilePrinterFolder();
void SetFilePrinterFolder(const std::string& folder);
// A job of the file printer writes "NAME_YYYYMMDD-HHMMSS_PROCESS_JOB.pdf.part" and renames it
// when the document ends; a program killed mid-print leaves the part behind. True for a name of
// that form.
bool IsFilePrinterPartName(const char* name);
// Removes the parts of that form left in the file printer's folder: this user's own files only,
// never through a link (a folder that is a link loses nothing). Run at start-up, when no job of
// this user's can be writing one: the single-instance lock lets one copy run per user, and it
// has not printed yet. The number removed.
int RemoveStaleFilePrinterParts();

// One page the file printer drew, kept for tests when keeping is on.
struct PrintedPageRaster {
    std::string file; // the job's PDF
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb; // top-down, 3 bytes per pixel, no padding
};
// When on, the file printer draws every page into a raster first and keeps it.
void SetFilePrinterKeepRasters(bool keep);
std::vector<PrintedPageRaster> TakeFilePrinterRasters();
// Test hook: the next `count` page starts of any job fail.
void SetPrinterFailPageStarts(int count);
// Test hook: off, the file printer hands its pictures to the PDF engine to encode, one at a
// time on the thread that completes the document, rather than encoding them on its pool of
// workers as they are drawn; on by default.
void SetFilePrinterEncodesPictures(bool on);
// Test hook: the `nth` file-printer document started from now on (1 the next) fails as it
// ends, leaving no file; 0 none.
void SetFilePrinterFailDocumentEnd(int nth);

// One print job: a document of device pages. Drawing goes to Target() between StartPage and
// EndPage, at device coordinates with (0, 0) at the top left of the printable area.
class PrinterJob
{
  public:
    virtual ~PrinterJob() = default;
    // Null when the printer is unknown (the device cannot be opened).
    static std::unique_ptr<PrinterJob> Create(const PrinterEntry& printer,
                                              const PrinterDevMode& devMode);
    virtual bool StartDoc(const char* documentName) = 0;
    virtual bool StartPage() = 0;
    virtual DrawTarget* Target() = 0;
    virtual bool EndPage() = 0;
    // False when the document could not be completed (nothing counts as printed then).
    virtual bool EndDoc() = 0;
    // Drops the document; nothing of it is left behind.
    virtual void Abort() = 0;
    virtual const PrinterCaps& Caps() const = 0;
    // The file the job wrote (file printers), empty otherwise.
    virtual std::string OutputFile() const = 0;
    // After a failed StartDoc or EndDoc: true when the failure was a full disk.
    virtual bool DiskFull() const { return false; }
    // True when EndDoc may run on another thread than the one the pages were drawn on, while
    // that thread goes on with another job; the job is then used by that thread alone.
    virtual bool EndsAside() const { return false; }
};

// What the print-setup dialog shows for a printer and its settings record: the printers to
// choose from, the record's paper by name and size, its paper source and orientation, and
// whether those three are only shown (the print's paper is fixed) or can be chosen.
struct PrintSetupView {
    std::vector<std::string> printers; // device names, in list order
    int printer = 0;                   // the record's printer in the list
    std::string paper;
    std::string source;
    std::string orientation;
    bool paperFixed = false;
};
PrintSetupView DescribePrintSetup(const PrinterEntry& printer, const PrinterDevMode& devMode,
                                  bool paperFixed);
// The paper of a record by name and size ("A4", "4 x 6 in", "89 mm roll, 127 mm long").
std::string DescribePrinterPaper(const PrinterDevMode& devMode);

// The print-setup dialog: the user picks a printer and, unless the paper is fixed, its paper.
// 1 confirmed (both records updated), 0 cancelled, -1 failed. With the paper fixed the dialog
// shows the record's paper, source and orientation without offering others, and another
// printer chosen gets them too. It runs on the user-interface thread; a caller on another
// thread waits for it. A handler set by a test answers instead of any dialog; without a handler
// on the offscreen platform the dialog counts as cancelled so nothing blocks, except when the
// program chose that platform for want of a display: then it is taken with the settings as
// they are.
using PrintSetupHandler = std::function<int(PrinterEntry* printer, PrinterDevMode* devMode)>;
void SetPrintSetupHandler(PrintSetupHandler handler);
// True when RunPrintSetupDialog can ask anyone: a handler is set or a display is there.
bool CanShowPrintSetupDialog();
int RunPrintSetupDialog(PrinterEntry* printer, PrinterDevMode* devMode, bool paperFixed = false);
