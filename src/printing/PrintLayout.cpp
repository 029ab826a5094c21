// The layout print job on its worker thread.
#include "printing/PrintLayout.h"

#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "common/Drives.h"
#include "common/PictureMemory.h"
#include "common/Result.h"
#include "common/Strings.h"
#include "layout/PrintTemporaries.h"
#include "platform/FailureDetail.h"
#include "platform/Printer.h"
#include "platform/WindowMessages.h"
#include "printing/DriverSettings.h"
#include "printing/KvtPrintDocument.h"

namespace
{
constexpr const char* kDocumentName = "VARNO Kestrova";
} // namespace

int PrintErrorMessage(int result)
{
    switch (result) {
    case ERR_NODISKSPACE:
        return 61;
    case ERR_PRINTERSETTING:
        return 57;
    default:
        return 50;
    }
}

PrintLayout::PrintLayout(PrintableDocument* document, const PrintRequest& r, PrintContext* ctx)
    : document_(document), ctx_(ctx), paperKindCode_(r.paperKindCode), quality_(r.quality),
      firstPage_(r.firstPage), lastPage_(r.lastPage), copies_(r.copies),
      dpofJobIndex_(r.dpofJobIndex), progressBase_(r.progressBase + 1),
      progressTotal_(r.progressTotal != 0 ? r.progressTotal
                                          : (r.lastPage - r.firstPage + 1) * r.copies),
      marginChoice_(r.marginChoice)
{
    started_ = dpofJobIndex_ != 0 ? 1 : 0;
    ctx_->printResult->store(0);
    if (dpofJobIndex_ == 0) {
        ctx_->inputBlocked->store(1);
        if (ctx_->captureMouse)
            ctx_->captureMouse();
    }
}

PrintLayout::PrintLayout(UtilDocument* document, const PrintRequest& r, PrintContext* ctx)
    : PrintLayout(static_cast<PrintableDocument*>(nullptr), r, ctx)
{
    ownedDocument_ = std::make_unique<KvtPrintDocument>(document);
    document_ = ownedDocument_.get();
}

PrintLayout::~PrintLayout()
{
    FreePrintSettings(&working_);
}

std::vector<std::string> PrintLayout::OutputFiles() const
{
    std::lock_guard<std::mutex> lock(filesMutex_);
    return outputFiles_;
}

void PrintLayout::Post(uint32_t m, uintptr_t w, intptr_t l)
{
    if (ctx_->post)
        ctx_->post(m, w, l);
}

intptr_t PrintLayout::Send(uint32_t m, uintptr_t w, intptr_t l)
{
    return ctx_->send ? ctx_->send(m, w, l) : 0;
}

int PrintLayout::StartWithSetupDialog()
{
    return Start(false) == 0 ? 1 : 0;
}

int PrintLayout::StartDirect()
{
    return Start(true) == 0 ? 0 : -1;
}

int PrintLayout::Resume()
{
    if (busy_.load() != 0)
        return -1;
    started_ = 0;
    ctx_->inputBlocked->store(1);
    if (ctx_->captureMouse)
        ctx_->captureMouse();
    ctx_->capabilities->correctionAllowed = 0;
    return Start(false) == 0 ? 0 : -1;
}

int PrintLayout::Start(bool direct)
{
    int expected = 0;
    if (!busy_.compare_exchange_strong(expected, 1))
        return -1;
    ctx_->printResult->store(0);
    direct_ = direct ? 1 : 0;
    refreshFailed_ = 0;
    PrintSettings* global = ctx_->printSettings;
    FillPrintSettings(global);
    SetPrintSettingsOption(global, ctx_->capabilities->modelKnown);
    refreshResult_ = RefreshPrintSettings(global, 0, ctx_->errorControlFlag);
    if (refreshResult_ != 0) {
        refreshFailed_ = 1;
        if (direct) {
            direct_ = 0;
            ctx_->capabilities->correctionAllowed = 0;
        }
    }
    // Detached: the owner may delete the job as soon as the final message was handled.
    bool running = false;
    if (ctx_->startWorker) {
        running = ctx_->startWorker([this] { WorkerThread(); });
    } else {
        try {
            std::thread([this] { WorkerThread(); }).detach();
            running = true;
        } catch (const std::system_error&) {
        }
    }
    if (!running) {
        // No worker: end as a print that could not start, with the window usable again.
        ctx_->printResult->store(ERR_NOMEMORY);
        ctx_->inputBlocked->store(0);
        busy_.store(0);
        const uintptr_t panel =
            ctx_->currentPanel != nullptr ? static_cast<uintptr_t>(ctx_->currentPanel->load()) : 0;
        if (ctx_->runMode == 3) {
            // Nobody can close the hidden window: once the message is answered the run ends,
            // as it does after a worker that failed.
            Send(WM_PANEL_MESSAGEBOX, panel, 50);
            Post(WM_PANEL_QUIT, 0, 0);
        } else {
            Post(WM_PANEL_RELEASEMOUSE, 0, 0);
            Post(WM_PANEL_MESSAGEBOX, panel, 50);
        }
    }
    return 0;
}

int PrintLayout::ComputePaperKindFlag() const
{
    if (ctx_->paperKinds == nullptr)
        return 0;
    for (int i = 0; i < kPaperKindRows; ++i) {
        if (ctx_->paperKinds[i].state == 4 && ctx_->paperKinds[i].flags[KIND_NO_AUTOCORRECT] != 0)
            return 1;
    }
    return 0;
}

void PrintLayout::FillPrintSettings(PrintSettings* s)
{
    s->item20Word = 1;
    s->fromPage = static_cast<int16_t>(firstPage_);
    s->toPage = static_cast<int16_t>(lastPage_);
    s->driverCopies = static_cast<int16_t>(copies_);
    // Without the driver settings library only the printer's own copies field can carry them.
    if (s->printerInfo == nullptr || IsDriverSettingsAvailable(s->printerInfo) == 0)
        s->copies = static_cast<int16_t>(copies_);
    s->item212Word = -1;
    s->item200Words[0] = 0;
    s->paperKindFlag = static_cast<int16_t>(ComputePaperKindFlag());
    s->mediaCode = static_cast<int16_t>(paperKindCode_);
    // A printer that names its media gets the kind by its own name.
    s->mediaName[0] = '\0';
    for (int i = 0; ctx_->paperKinds != nullptr && i < kPaperKindRows; ++i) {
        const PaperKindEntry& kind = ctx_->paperKinds[i];
        if (kind.state != 16 && kind.mediaKind == paperKindCode_ && paperKindCode_ != 0) {
            CopyString(s->mediaName, sizeof(s->mediaName), kind.mediaName);
            break;
        }
    }
    if (quality_ == 1 || quality_ == 2) {
        s->quality = static_cast<int16_t>(quality_);
    } else if (quality_ == 3) {
        s->quality = -1;
        s->bestQualityFlag = 1;
    }
    const PrinterCapabilityWords& caps = *ctx_->capabilities;
    s->printMode = (caps.correctionMode == 2 && caps.documentCorrection == 1) ? 6 : -1;
    s->rollOptionFlag = 0;
    int roll = 0;
    if (s->paperCode == PRINTER_PAPER_USER && QueryDriverRollFlag(s, s->printerInfo, &roll) == 1 &&
        roll == 1)
        s->rollOptionFlag = 1;
    switch (marginChoice_) {
    case 0:
        s->noMarginsFlag = s->fullPrintFlag = 0;
        marginMode_ = 0;
        break;
    case 1:
        s->noMarginsFlag = 1;
        s->fullPrintFlag = 0;
        marginMode_ = 1;
        break;
    case 2:
        s->noMarginsFlag = s->fullPrintFlag = 1;
        marginMode_ = 2;
        break;
    default:
        marginMode_ = s->noMarginsFlag == 0 ? 0 : (s->fullPrintFlag != 0 ? 2 : 1);
        break;
    }
}

int PrintLayout::ContinueCallback(intptr_t userValue)
{
    auto* abortFlag = reinterpret_cast<std::atomic<int>*>(userValue);
    return (abortFlag != nullptr && abortFlag->load() != 0) ? 0 : 1;
}

void PrintLayout::WorkerThread()
{
    // The job may be deleted once the final message is handled, and the window that owns the
    // context may be gone too (a hidden run quits on it): what the end needs is taken now.
    const std::function<void()> ended = ctx_->workerEnded;
    ctx_->printAbortRequested->store(0);
    // The words behind a failure (which folder, what the system said) for its message.
    FailureDetail detail;
    {
        // Only the temporaries this job made are its to remove: another job's stay.
        PrintTemporaryLedger ledger;
        PrintPages();
        DeleteTempRgbFiles(&ledger);
    }
    FinishWorker(detail.Reason());
    if (ended)
        ended();
}

void PrintLayout::FinishWorker(const std::string& reason)
{
    // Every end leaves the window usable, whatever the pages did.
    ctx_->inputBlocked->store(0);
    const int result = ctx_->printResult->load();
    const bool cancelled = ctx_->printAbortRequested->load() == 1;
    if (ctx_->failureReason)
        ctx_->failureReason(result != 0 && !cancelled ? reason : std::string());
    const uintptr_t panel =
        ctx_->currentPanel != nullptr ? static_cast<uintptr_t>(ctx_->currentPanel->load()) : 0;
    const intptr_t message = PrintErrorMessage(result);
    std::function<void(uint32_t, uintptr_t, intptr_t)> post = ctx_->post;
    std::function<intptr_t(uint32_t, uintptr_t, intptr_t)> send = ctx_->send;
    if (ctx_->runMode == 3) {
        if (started_ != 0 && !cancelled && result == 0) {
            busy_.store(0);
            if (post)
                post(WM_PANEL_NEXT, 6, 0);
            return;
        }
        if (result != 0 && !cancelled && send)
            send(WM_PANEL_MESSAGEBOX, panel, message);
        busy_.store(0);
        if (post)
            post(WM_PANEL_QUIT, 0, 0);
        return;
    }
    if (started_ != 0) {
        // The window shows the message of a non-zero result when it handles the end.
        busy_.store(0);
        if (post)
            post(WM_PANEL_NEXT, cancelled ? 7 : 6, 0);
        return;
    }
    if (send)
        send(WM_PANEL_RELEASEMOUSE, 0, 0);
    if (ctx_->pending != nullptr && result != 0)
        ctx_->pending->flag.store(0);
    busy_.store(0);
    if (result != 0 && post)
        post(WM_PANEL_MESSAGEBOX, panel, message);
}

namespace
{
// Pages whose pictures are made while a page prints: each picture's decode is one thread's
// work, so a page of four keeps four cores busy and the pages after it the rest.
constexpr int kPagesAhead = 2;
// Page documents completed (their pictures encoded into the file) at once beside the page
// being drawn; each holds its page's pictures until they are encoded. One is enough: a page's
// pictures encode side by side on the pool in less time than the pages ahead take to decode,
// and not waiting for the page before only let the drawing start further pages' decoding while
// more pictures still waited for the encoders.
constexpr size_t kPagesAside = 1;
} // namespace

void PrintLayout::PrintPages()
{
    PrintPagesInOrder();
    const int aside = CollectAllAside();
    if (aside != 0)
        ctx_->printResult->store(aside);
}

int PrintLayout::EndJobAside(std::unique_ptr<PrinterJob> job)
{
    if (aside_.size() >= kPagesAside) {
        // An older page that failed ends the print there: this page and those completing
        // after that one are not kept.
        if (const int older = CollectAside(); older != 0) {
            job->Abort();
            DropAllAside();
            return older;
        }
    }
    AsidePage page;
    page.file = std::make_shared<std::string>();
    page.job = std::move(job);
    FailureDetail* detail = FailureDetail::Current();
    try {
        page.result = std::async(std::launch::async, [j = page.job.get(), f = page.file, detail] {
            FailureDetail::Share share(detail);
            return CompleteDetachedDocument(j, f.get());
        });
    } catch (const std::system_error&) {
        // No thread to spare: the document is completed here.
        std::promise<int> done;
        done.set_value(CompleteDetachedDocument(page.job.get(), page.file.get()));
        page.result = done.get_future();
    }
    aside_.push_back(std::move(page));
    return 0;
}

int PrintLayout::CollectAside()
{
    AsidePage page = std::move(aside_.front());
    aside_.pop_front();
    int result = page.result.get();
    page.job.reset();
    if (IsWriteFailure(result) && TempFolderFull(working_))
        result = ERR_NODISKSPACE;
    if (result == 0) {
        std::lock_guard<std::mutex> lock(filesMutex_);
        outputFiles_.push_back(*page.file);
        if (ctx_->fileWritten)
            ctx_->fileWritten(outputFiles_.back());
    }
    return result;
}

int PrintLayout::CollectAllAside()
{
    while (!aside_.empty())
        if (const int failure = CollectAside(); failure != 0) {
            DropAllAside();
            return failure;
        }
    return 0;
}

void PrintLayout::DropAllAside()
{
    while (!aside_.empty()) {
        AsidePage page = std::move(aside_.front());
        aside_.pop_front();
        if (page.result.get() == 0 && !page.file->empty())
            ::unlink(page.file->c_str());
    }
}

void PrintLayout::PrintPagesInOrder()
{
    FreePrintSettings(&working_);
    working_ = *ctx_->printSettings;
    working_.printerInfo = ClonePrinterInfo(ctx_->printSettings->printerInfo, true);
    currentPage_ = firstPage_;
    int pagesDone = 0;
    // The pictures of the next pages are made while a page prints; a print that stops leaves
    // nothing made ahead, neither for the page it stopped at nor for those after it.
    struct AbandonAhead {
        PrintableDocument* document;
        const int* page;
        ~AbandonAhead()
        {
            for (int n = *page; n <= *page + kPagesAhead; ++n)
                if (PrintablePage* p = document != nullptr ? document->GetPage(n) : nullptr)
                    p->AbandonAhead();
        }
    } abandon{document_, &currentPage_};
    // The pictures of a page are let go once its document is written; the next pages' pictures
    // take their memory over as it stands, rather than pages the system must clear again. Once
    // the last page's pictures are asked for, what is let go has no picture to serve and goes
    // back.
    std::optional<picturememory::KeepForReuse> reuse;
    reuse.emplace();
    while (currentPage_ <= lastPage_ && ctx_->printAbortRequested->load() != 1) {
        PrintablePage* page = document_ != nullptr ? document_->GetPage(currentPage_) : nullptr;
        if (page == nullptr) {
            // A page the document does not have ends the print; after printed pages it is
            // reported, not taken for the end of the range.
            if (started_ != 0)
                ctx_->printResult->store(ERR_FAILED);
            return;
        }
        PrintSettings pageSettings = working_;
        RECT strip;
        int stripCount = 1;
        if (page->GetPrintStrips(&strip, &stripCount, pageSettings, marginMode_) == 1) {
            if (working_.resolutionY > 0)
                working_.paperLength =
                    static_cast<int16_t>((strip.bottom - strip.top) * 254 / working_.resolutionY);
            if (CheckDiskSpace(strip, stripCount, pageSettings) == 0) {
                ctx_->printResult->store(ERR_NODISKSPACE);
                ctx_->inputBlocked->store(0);
                return;
            }
        } else {
            stripCount = 1;
        }
        if (working_.paperCode == PRINTER_PAPER_USER) {
            int32_t value = working_.paperLength;
            if (GetDriverRangeValue(&value, working_.printerInfo) == 1 &&
                value > working_.paperLength)
                working_.paperLength = static_cast<int16_t>(value);
        }
        const int opened = StartJob(direct_);
        if (currentPage_ == firstPage_)
            ctx_->inputBlocked->store(0);
        if (opened == 0)
            return;
        if (started_ == 0) {
            const uintptr_t panel = ctx_->currentPanel != nullptr
                                        ? static_cast<uintptr_t>(ctx_->currentPanel->load())
                                        : 0;
            Send(WM_PANEL_PRINTSTART, panel, 0);
            started_ = 1;
        }
        if (ctx_->pageStarting)
            ctx_->pageStarting(currentPage_);
        Post(WM_PANEL_PROGRESS, static_cast<uintptr_t>(copies_ * pagesDone + progressBase_),
             progressTotal_);
        // The pages ahead are asked for first: this page's own preparation ahead may still
        // run, and the page waits for it below.
        const intptr_t user = reinterpret_cast<intptr_t>(ctx_->printAbortRequested);
        for (int n = currentPage_ + 1; n <= lastPage_ && n <= currentPage_ + kPagesAhead; ++n) {
            const PrinterCapabilityWords& caps = *ctx_->capabilities;
            const PrintCorrection correction{caps.printerClass, caps.correctionMode,
                                             caps.documentCorrection, caps.correctionAllowed};
            if (PrintablePage* next = document_->GetPage(n))
                next->PrepareAhead(printer_.Settings(), marginMode_, correction,
                                   &PrintLayout::ContinueCallback, user);
        }
        // Every page's pictures are asked for from here on: no further picture will take over
        // what is let go.
        if (currentPage_ + kPagesAhead >= lastPage_)
            reuse.reset();
        page->PreparePrint(printer_.Settings(), marginMode_);
        int result = 0;
        for (int i = 0; i < stripCount && result == 0; ++i) {
            const PrinterCapabilityWords& caps = *ctx_->capabilities;
            PrintCorrection correction{caps.printerClass, caps.correctionMode,
                                       caps.documentCorrection, caps.correctionAllowed};
            result = printer_.PrintPage(currentPage_ - firstPage_ + 1, lastPage_ - firstPage_ + 1,
                                        page, correction, &PrintLayout::ContinueCallback, user);
        }
        // A page that failed or was cancelled leaves no half-printed document behind. A file
        // printer's document is completed aside while the next page is drawn.
        bool aside = false;
        if (result != 0) {
            printer_.AbortJob();
        } else if (std::unique_ptr<PrinterJob> job = printer_.DetachDocument()) {
            aside = true;
            result = EndJobAside(std::move(job));
        } else {
            // Documents complete in page order: those completing aside come first.
            result = CollectAllAside();
            if (result == 0)
                result = printer_.EndJob();
            else
                printer_.AbortJob();
        }
        if (!aside && IsWriteFailure(result) && TempFolderFull(pageSettings))
            result = ERR_NODISKSPACE;
        if (result == 0 && !aside) {
            std::lock_guard<std::mutex> lock(filesMutex_);
            outputFiles_.push_back(printer_.LastOutputFile());
            if (ctx_->fileWritten)
                ctx_->fileWritten(outputFiles_.back());
        }
        ctx_->printResult->store(result);
        if (result != 0)
            return;
        ++currentPage_;
        ++pagesDone;
    }
}

int PrintLayout::StartJob(int direct)
{
    PrintSettings* global = ctx_->printSettings;
    int kind = 1;
    const bool firstOfSetup = direct == 0 && dpofJobIndex_ == 0 && currentPage_ == firstPage_;
    namesSaved_ = false;
    if (firstOfSetup) {
        // Settings the driver refused are offered in the setup dialog; where nobody can be
        // asked the print ends with that refusal instead of a silent cancel.
        if (refreshResult_ == ERR_PRINTERSETTING &&
            (ctx_->runMode == 3 || !CanShowPrintSetupDialog())) {
            ctx_->printResult->store(ERR_PRINTERSETTING);
            return 0;
        }
        if (refreshFailed_ != 0) {
            kind = 2;
            SetPrinterName(savedDriver_, working_.driverName);
            SetPrinterName(savedDevice_, working_.deviceName);
            SetPrinterName(savedPort_, working_.portName);
            namesSaved_ = true;
        } else {
            kind = 0;
        }
    }
    PendingPageValues saved;
    saved.paperCode = global->paperCode;
    saved.paperWidth = global->paperWidth;
    saved.paperLength = global->paperLength;
    saved.paperSource = global->paperSource;
    saved.item204Bit1 = global->item204Bit1;
    if (dpofJobIndex_ == 0 && currentPage_ == firstPage_) {
        FillPrintSettings(&working_);
    } else {
        working_.quality = -1;
        working_.paperKindFlag = static_cast<int16_t>(ComputePaperKindFlag());
    }
    options_.kind = kind;
    options_.input = &working_;
    options_.output = &working_;
    // The output record receives a fresh information; the input's is released after the start.
    PrinterInfo* inputInfo = working_.printerInfo;
    PrintSettings out;
    options_.output = &out;
    const int result = printer_.StartJob(options_, kDocumentName, nullptr, ctx_->errorControlFlag,
                                         direct == 0 ? 1 : 0);
    if (result != 0) {
        EndJob();
        // The dialog's own cancel ends silently; anything else is a failure to report.
        if (result != ERR_PRINTCANCELLED)
            ctx_->printResult->store(result);
        return 0;
    }
    DeletePrinterInfo(inputInfo);
    working_ = out;
    // Names looked up again are put back only when the user kept that printer.
    if (namesSaved_ && std::strcmp(savedDevice_, working_.deviceName) == 0) {
        SetPrinterName(working_.driverName, savedDriver_);
        SetPrinterName(working_.portName, savedPort_);
    }
    if (firstOfSetup && ctx_->pending != nullptr) {
        ctx_->pending->paperCode = saved.paperCode;
        ctx_->pending->paperWidth = saved.paperWidth;
        ctx_->pending->paperLength = saved.paperLength;
        ctx_->pending->paperSource = saved.paperSource;
        ctx_->pending->item204Bit1 = saved.item204Bit1;
        ctx_->pending->flag.store(1);
    }
    FreePrintSettings(global);
    *global = working_;
    global->printerInfo = ClonePrinterInfo(working_.printerInfo, true);
    return 1;
}

void PrintLayout::EndJob()
{
    printer_.EndJob();
}

int PrintLayout::TempFreeBytes(const PrintSettings& s, uint64_t* freeBytes, std::string* whereOut)
{
    char folder[4096];
    std::string local;
    std::string& where = whereOut ? *whereOut : local;
    if (GetDriverWorkFolder(folder, sizeof(folder), s.printerInfo) == 0 && folder[0] != '\0')
        where = folder;
    else
        where = ctx_->tempFolder;
    *freeBytes = 0;
    if (ctx_->freeSpace)
        return ctx_->freeSpace(where.c_str(), freeBytes);
    uint64_t total = 0;
    return GetDiskSpace(where.c_str(), &total, freeBytes);
}

bool PrintLayout::IsWriteFailure(int result)
{
    // What the page's temporaries and pictures answer when a file cannot be made or written.
    return result == ERR_WRITE || result == ERR_CREATE || result == ERR_OPEN ||
           result == ERR_PRINTDC || result == ERR_NOMEMORY;
}

bool PrintLayout::TempFolderFull(const PrintSettings& s)
{
    // A write that failed where less than this is left failed for want of room.
    constexpr uint64_t kFullBelowBytes = 1024 * 1024;
    uint64_t freeBytes = 0;
    std::string where;
    if (TempFreeBytes(s, &freeBytes, &where) != 0 || freeBytes >= kFullBelowBytes)
        return false;
    FailureDetail::Note("the folder " + where + " is full (" + std::to_string(freeBytes / 1024) +
                        " KB free)");
    return true;
}

int PrintLayout::CheckDiskSpace(const RECT& strip, int stripCount, const PrintSettings& s)
{
    if (document_ == nullptr || document_->HasOpenLengthFrame() == 0)
        return 1;
    uint64_t freeBytes = 0;
    std::string where;
    if (TempFreeBytes(s, &freeBytes, &where) != 0) {
        // Space that cannot be known is not assumed to be there.
        FailureDetail::Note("the free space of the folder " + where + " cannot be read");
        return 0;
    }
    if (s.resolutionX <= 0 || s.resolutionY <= 0)
        return 0;
    const int64_t width =
        static_cast<int64_t>((strip.right - strip.left) * (360.0 / s.resolutionX));
    const int64_t height = static_cast<int64_t>(
        (strip.bottom - strip.top) * static_cast<double>(stripCount) * (360.0 / s.resolutionY));
    const int64_t needed = ((width * 24 + 31) / 32 * 4) * height;
    if (static_cast<int64_t>(freeBytes) >= needed)
        return 1;
    constexpr int64_t kMiB = 1024 * 1024;
    FailureDetail::Note("the folder " + where + " has " + std::to_string(freeBytes / kMiB) +
                        " MB free; the roll page needs " +
                        std::to_string((needed + kMiB - 1) / kMiB) + " MB");
    return 0;
}

void PrintLayout::DeleteTempRgbFiles(PrintTemporaryLedger* ledger)
{
    ledger->RemoveAll();
}
