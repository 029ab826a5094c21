// The print job of a layout document: a range of pages printed on a worker thread, one print
// job per page, with progress, cancel, the disk-space check and the end messages.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "printing/PrintCapabilities.h"
#include "printing/UtilPrint.h"

class UtilDocument;
class KvtPrintDocument;
class PrintTemporaryLedger;

struct PrintRequest {
    int32_t paperKindCode = 0;
    int32_t quality = 0;
    int32_t marginChoice = -1;
    int32_t firstPage = 1;
    int32_t lastPage = 1;
    int32_t copies = 1;
    int32_t progressBase = 0;
    int32_t progressTotal = 0;
    int32_t dpofJobIndex = 0;
};

// The five page values a setup-dialog print saves for the window to put back at its end.
struct PendingPageValues {
    int16_t paperCode = 0;
    int16_t paperWidth = 0;
    int16_t paperLength = 0;
    int16_t paperSource = 0;
    int16_t item204Bit1 = 0;
    std::atomic<int> flag{0};
};

// What the print job shares with the window: the program's state it reads and writes and the
// message queue. Every pointer must outlive the job; the flags are atomics shared with the
// user-interface thread.
struct PrintContext {
    PrintSettings* printSettings = nullptr;
    PrinterCapabilityWords* capabilities = nullptr;
    const PaperKindEntry* paperKinds = nullptr; // kPaperKindRows rows, or null
    PendingPageValues* pending = nullptr;
    std::atomic<int>* printAbortRequested = nullptr;
    std::atomic<int>* printResult = nullptr;
    std::atomic<int>* inputBlocked = nullptr;
    std::atomic<int>* currentPanel = nullptr;
    int errorControlFlag = 0;
    int runMode = 0; // 3: print without panels
    // The window's queue: post returns at once, send waits until the window handled it.
    std::function<void(uint32_t, uintptr_t, intptr_t)> post;
    std::function<intptr_t(uint32_t, uintptr_t, intptr_t)> send;
    // Mouse capture and wait cursor on the window (called on the user-interface thread).
    std::function<void()> captureMouse;
    // The folder for print temporaries ("*.rgb"), and a free-space answer for tests.
    std::string tempFolder;
    std::function<int(const char* folder, uint64_t* freeBytes)> freeSpace;
    // Called by the worker after its final message, as its very last action (tests).
    std::function<void()> workerEnded;
    // Starts the worker on a thread of its own; false when none could start (tests fail it).
    // Unset: a detached thread.
    std::function<bool(std::function<void()> worker)> startWorker;
    // Told (on the worker) of each page about to print, by its number, once its job is open
    // (tests).
    std::function<void(int page)> pageStarting;
    // Told (on the worker) of each file a page job wrote, as OutputFiles lists it.
    std::function<void(const std::string& file)> fileWritten;
    // Told (on the worker, before its final message) why the print failed, in words that name
    // the folder or file and the system's answer; empty when the print did not fail or no such
    // words were noted.
    std::function<void(const std::string& reason)> failureReason;
};

// The message a print that ended with `result` shows: 61 no disk space, 57 settings the
// printer did not accept, 50 any other error.
int PrintErrorMessage(int result);

class PrintLayout
{
  public:
    PrintLayout(PrintableDocument* document, const PrintRequest& request, PrintContext* context);
    // Prints the pages of a layout document through its own page adapter; the document must
    // outlive the job.
    PrintLayout(UtilDocument* document, const PrintRequest& request, PrintContext* context);
    virtual ~PrintLayout();
    PrintLayout(const PrintLayout&) = delete;
    PrintLayout& operator=(const PrintLayout&) = delete;

    int StartWithSetupDialog();
    int StartDirect();
    // Starts the job again after an error message: input blocked and the mouse captured as at
    // construction, through the print-setup dialog, nothing yet started, and the printer's
    // correction not allowed. 0 started, -1 busy.
    int Resume();
    bool Busy() const { return busy_.load() != 0; }
    // The files the page jobs wrote (file printers), in page order.
    std::vector<std::string> OutputFiles() const;

    static int ContinueCallback(intptr_t userValue);

  private:
    int Start(bool direct);
    void WorkerThread();
    void FinishWorker(const std::string& reason);
    void PrintPages();
    void PrintPagesInOrder();
    // A page's document handed over to be completed on a thread of its own: its file is
    // counted as printed, in page order, when CollectAside takes its result.
    struct AsidePage {
        std::unique_ptr<PrinterJob> job;
        std::future<int> result;
        std::shared_ptr<std::string> file;
    };
    // Completes the page's document aside, after taking the oldest one's result when as many
    // are completing as may; 0, or that older page's failure.
    int EndJobAside(std::unique_ptr<PrinterJob> job);
    // Waits for the oldest document completing aside: 0 with its file counted as printed, or
    // its failure.
    int CollectAside();
    // Takes every document completing aside, in order; after a failure the later ones'
    // files are removed (nothing after a failed page counts as printed). The first failure.
    int CollectAllAside();
    // Waits for every document completing aside and removes the files of those that were
    // written: they follow a page that failed.
    void DropAllAside();
    int StartJob(int direct);
    void EndJob();
    void FillPrintSettings(PrintSettings* settings);
    int CheckDiskSpace(const RECT& strip, int stripCount, const PrintSettings& settings);
    // The free bytes where the page's temporaries go; 0, or non-zero when unknown.
    int TempFreeBytes(const PrintSettings& settings, uint64_t* freeBytes,
                      std::string* where = nullptr);
    // A page or document that failed to be written on a nearly full temporaries' disk ends
    // as a full disk, not as another failure.
    static bool IsWriteFailure(int result);
    bool TempFolderFull(const PrintSettings& settings);
    int ComputePaperKindFlag() const;
    void DeleteTempRgbFiles(PrintTemporaryLedger* ledger);
    void Post(uint32_t m, uintptr_t w, intptr_t l);
    intptr_t Send(uint32_t m, uintptr_t w, intptr_t l);

    PrintJobOptions options_;
    UtilPrintForKVT printer_;
    std::atomic<int> busy_{0};
    int started_ = 0;
    std::unique_ptr<KvtPrintDocument> ownedDocument_;
    PrintableDocument* document_;
    PrintContext* ctx_;
    int32_t paperKindCode_, quality_, firstPage_, lastPage_, copies_, dpofJobIndex_;
    int32_t progressBase_, progressTotal_;
    int32_t marginChoice_, marginMode_ = 0;
    int direct_ = 0;
    int currentPage_ = 0;
    int refreshFailed_ = 0;
    int refreshResult_ = 0; // what the settings refresh of the start answered
    bool namesSaved_ = false;
    char savedDriver_[kPrinterNameSize] = {};
    char savedDevice_[kPrinterNameSize] = {};
    char savedPort_[kPrinterNameSize] = {};
    PrintSettings working_;
    mutable std::mutex filesMutex_;
    std::vector<std::string> outputFiles_;
    std::deque<AsidePage> aside_;
};
