// One print job on a printer (UtilPrint) and the job whose pages are layout pages
// (UtilPrintForKVT), with the page interface the layout pages offer to the printer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/UtilTime.h"
#include "printing/PrintSettings.h"

class DrawTarget;

// The four correction words handed to every page: printer class, correction mode,
// document-correction flag, correction-allowed flag.
struct PrintCorrection {
    int32_t printerClass = 0;
    int32_t correctionMode = 0;
    int32_t documentCorrection = 0;
    int32_t correctionAllowed = 0;
};

// 0 stops the print, 1 goes on.
using PrintContinueCallback = int (*)(intptr_t userValue);

// What the printer needs of a layout page.
class PrintablePage
{
  public:
    virtual ~PrintablePage() = default;
    // 1 for a roll page split into strips (strip rectangle and count set), else 0.
    virtual int GetPrintStrips(RECT* strip, int* stripCount, const PrintSettings& settings,
                               int marginMode) = 0;
    virtual int PreparePrint(const PrintSettings& settings, int marginMode) = 0;
    virtual int PrintPage(DrawTarget* dc, int pageNumber, int pageCount,
                          const PrintSettings& settings, const PrintCorrection& correction,
                          PrintContinueCallback callback, intptr_t userValue) = 0;
    // Lets the page get ready for a print with these settings while an earlier page prints;
    // its print takes what was made when the settings are the same. Nothing by default.
    virtual void PrepareAhead(const PrintSettings&, int, const PrintCorrection&,
                              PrintContinueCallback, intptr_t)
    {
    }
    // Ends what a PrepareAhead made: the print stopped before the page.
    virtual void AbandonAhead() {}
};

// What the print job needs of a layout document.
class PrintableDocument
{
  public:
    virtual ~PrintableDocument() = default;
    // The page with this number (from 1), or null.
    virtual PrintablePage* GetPage(int pageNumber) = 0;
    virtual int HasOpenLengthFrame() = 0;
};

// How a document's pages fill the tiles of its sheets: across then down, or down then across;
// a page's copies side by side, or the whole range once per copy (each copy from a new sheet).
enum PrintTileOrder : int32_t {
    PRINT_ORDER_ROWS = 0,
    PRINT_ORDER_ROWS_COLLATED = 1,
    PRINT_ORDER_COLUMNS = 2,
    PRINT_ORDER_COLUMNS_COLLATED = 3,
};

// A header or footer line of up to four parts: each part whose priority is above 0 is shown,
// lowest priority first (ties keep the order name, page, date, time).
struct PrintLineStyle {
    int32_t namePriority = 0;
    int32_t pagePriority = 0; // "sheet / sheets"
    int32_t datePriority = 0;
    int32_t timePriority = 0;
    int32_t eraDate = 0;   // 1: the date as era letter and era year ("R6.05.01")
    int32_t align = 1;     // 0 left, 1 centre, 2 right
    int32_t points = 10;   // text height in points
};

// Asked before each sheet of the document road; 0 stops the print.
using PrintSheetCallback = int (*)(int sheet, int sheetCount, intptr_t userValue);

struct PrintJobOptions {
    int32_t kind = 0; // 0 setup dialog, 1 the given printer, 2 look up again then dialog
    PrintSettings* input = nullptr;
    PrintSettings* output = nullptr;
    // The rest serves only PrintDocument.
    int32_t tilesAcross = 1;
    int32_t tilesDown = 1;
    int32_t order = PRINT_ORDER_ROWS;
    int32_t copies = 1;
    int32_t firstPage = 1;
    int32_t lastPage = 0; // 0: to the document's last page
    PrintLineStyle header;
    PrintLineStyle footer;
    LocalTimeRecord printTime; // year 0: the time the document is started
    PrintSheetCallback sheetCallback = nullptr;
    intptr_t callbackValue = 0;
};

// One tile of a sheet: the document page it shows and where, in device pixels from the
// printable area's top left.
struct PrintTile {
    int pageNumber = 0;
    int pageCount = 0; // pages of the document
    int copy = 1;
    PrintablePage* page = nullptr;
    RECT rect{};
};

// The document pages in the tiles of the sheets, sheet after sheet, in the tiles' own order
// (0 leaves a tile empty); empty for a range without pages.
std::vector<int> ArrangeDocumentTiles(int firstPage, int lastPage, int copies, int order,
                                      int tilesPerSheet);
// The rectangle of tile `slot` (0-based, in the order's reading) of `area`.
RECT GetTileRect(const RECT& area, int across, int down, int order, int slot);
// The text of a header or footer line; empty when no part is shown.
std::string ComposePrintLine(const PrintLineStyle& style, const char* documentName, int sheet,
                             int sheetCount, const LocalTimeRecord& time);

// The device-context state of a job.
struct PrinterDC {
    std::unique_ptr<PrinterJob> job;
    bool docStarted = false;
    std::string lastOutputFile; // the file the last completed document went to
};

int OpenPrinterDC(PrinterDC* dc, const PrinterInfo* info, const char* documentName);
int ClosePrinterDC(PrinterDC* dc);
// Completes a document taken out of its job (UtilPrint::DetachDocument), on any one thread: 0
// and the file it went to, ERR_NODISKSPACE or ERR_PRINTDC as ClosePrinterDC answers.
int CompleteDetachedDocument(PrinterJob* job, std::string* outputFile);
int StartPrinterPage(PrinterDC* dc);
int EndPrinterPage(PrinterDC* dc);

class UtilPrint
{
  public:
    UtilPrint();
    virtual ~UtilPrint();
    UtilPrint(const UtilPrint&) = delete;
    UtilPrint& operator=(const UtilPrint&) = delete;

    int StartJob(const PrintJobOptions& options, const char* documentName, void* owner,
                 int markUnsupported, int setupJob);
    int PrintPage(int pageNumber, int pageCount, PrintablePage* page,
                  const PrintCorrection& correction, PrintContinueCallback callback,
                  intptr_t userValue);
    // 0, or ERR_PRINTDC when the document could not be completed.
    int EndJob();
    // Drops the open document without completing it (a failed or cancelled page).
    void AbortJob();
    // Ends the job as EndJob does but hands its open document over instead of completing it,
    // for CompleteDetachedDocument on another thread while the next job is drawn; null (and
    // nothing changes) when the printer completes its documents where they are drawn.
    std::unique_ptr<PrinterJob> DetachDocument();
    // The whole road of one document: pages `firstPage`..`lastPage` of the options (of
    // `pageCount`), `copies` times, as tiles of sheets with the header and footer lines, as one
    // job of its own (StartJob, the sheets, EndJob). 0; the start's code; ERR_EMPTYPAGE for a
    // range without pages; ERR_ABORTED when the sheet callback stopped; or a tile's result. A
    // print that fails leaves no document behind.
    int PrintDocument(const PrintJobOptions& options, const char* documentName, void* owner,
                      int markUnsupported, PrintableDocument* document, int pageCount);
    // Draws one tile of the document road on the open device page: nothing here, 0.
    virtual int DrawPage(const PrintTile& tile);

    const PrintSettings& Settings() const { return settings_; }
    // The file the last job wrote (file printers).
    const std::string& LastOutputFile() const { return lastOutput_; }

  protected:
    PrintJobOptions options_;
    PrintSettings settings_;
    PrinterInfo info_;
    PrinterDC dc_;
    std::string lastOutput_;
};

class UtilPrintForKVT : public UtilPrint
{
  public:
    // The tile's layout page, scaled to fit the tile and centred in it, through the page's own
    // printing with the job's settings made as small as the tile; a roll page's strips follow
    // one another down the tile.
    int DrawPage(const PrintTile& tile) override;
};

// The printer-command hooks around a job: nothing to send on these printers.
int PrintCommandJobStart();
int PrintCommandJobEnd();
