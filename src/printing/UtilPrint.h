// One print job on a printer (UtilPrint) and the job whose pages are layout pages
// (UtilPrintForKVT), with the page interface the layout pages offer to the printer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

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

struct PrintJobOptions {
    int32_t kind = 0; // 0 setup dialog, 1 the given printer, 2 look up again then dialog
    PrintSettings* input = nullptr;
    PrintSettings* output = nullptr;
};

// The device-context state of a job.
struct PrinterDC {
    std::unique_ptr<PrinterJob> job;
    bool docStarted = false;
    std::string lastOutputFile; // the file the last completed document went to
};

int OpenPrinterDC(PrinterDC* dc, const PrinterInfo* info, const char* documentName);
int ClosePrinterDC(PrinterDC* dc);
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
    virtual int DrawPage() { return 0; }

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
    int DrawPage() override { return 0; }
};

// The printer-command hooks around a job: nothing to send on these printers.
int PrintCommandJobStart();
int PrintCommandJobEnd();
