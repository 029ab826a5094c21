// Print jobs: choosing the printer by job kind, opening the document and printing device pages.
#include "printing/UtilPrint.h"

#include <new>

#include "common/Result.h"
#include "platform/Printer.h"

int PrintCommandJobStart()
{
    return 0;
}
int PrintCommandJobEnd()
{
    return 0;
}

int OpenPrinterDC(PrinterDC* dc, const PrinterInfo* info, const char* documentName)
{
    const PrinterDevMode dm = info->devMode != nullptr ? *info->devMode : PrinterDevMode{};
    dc->job = PrinterJob::Create(EntryOf(*info), dm);
    if (!dc->job)
        return ERR_PRINTDC;
    if (!dc->job->StartDoc(documentName)) {
        const bool full = dc->job->DiskFull();
        dc->job.reset();
        return full ? ERR_NODISKSPACE : ERR_PRINTDC;
    }
    dc->docStarted = true;
    return 0;
}

int ClosePrinterDC(PrinterDC* dc)
{
    int result = 0;
    if (dc->job && dc->docStarted) {
        if (dc->job->EndDoc())
            dc->lastOutputFile = dc->job->OutputFile();
        else
            result = dc->job->DiskFull() ? ERR_NODISKSPACE : ERR_PRINTDC;
    }
    dc->docStarted = false;
    dc->job.reset();
    return result;
}

int StartPrinterPage(PrinterDC* dc)
{
    if (!dc->job || !dc->docStarted || !dc->job->StartPage())
        return ERR_PRINTDC;
    return 0;
}

int EndPrinterPage(PrinterDC* dc)
{
    if (dc->job)
        dc->job->EndPage();
    return 0;
}

UtilPrint::UtilPrint() = default;

UtilPrint::~UtilPrint()
{
    if (dc_.job)
        dc_.job->Abort();
    dc_.job.reset();
    ReleasePrinterInfo(&info_);
}

int UtilPrint::StartJob(const PrintJobOptions& options, const char* documentName, void* owner,
                        int markUnsupported, int setupJob)
{
    PrintSettings* in = options.input;
    int result = 0;
    ReleasePrinterInfo(&info_);
    info_ = PrinterInfo{};
    switch (options.kind) {
    case 0:
        if (in != nullptr) {
            in->printMode = -1;
            result = StorePrintSettings(in, in->printerInfo, markUnsupported, 1);
            if (result != 0)
                return result;
            if (in->printerInfo != nullptr && CopyPrinterInfo(&info_, in->printerInfo) != 0)
                return ERR_NOMEMORY;
        } else if (EnumPrinterInfos(&info_, nullptr, 0) != 0) {
            return ERR_PRINTER;
        }
        result = ShowPrintSetupDialog(&info_, owner);
        if (result != 0) {
            ReleasePrinterInfo(&info_);
            return result == ERR_PRINTCANCELLED ? ERR_PRINTCANCELLED : result;
        }
        break;
    case 1:
        if (in != nullptr) {
            if (setupJob == 0) {
                result = StorePrintSettings(in, in->printerInfo, markUnsupported, 1);
                if (result != 0)
                    return result;
            } else if (in->paperCode == PRINTER_PAPER_USER) {
                StorePrintSettings(in, in->printerInfo, markUnsupported, 0);
            }
            if (in->printerInfo == nullptr)
                return ERR_PRINTER;
            if (CopyPrinterInfo(&info_, in->printerInfo) != 0)
                return ERR_NOMEMORY;
        } else {
            int n = 0;
            result = EnumPrinterInfos(&info_, &n, 0);
            if (result != 0)
                return result;
        }
        break;
    case 2: {
        if (in == nullptr)
            return ERR_FAILED;
        SetPrinterName(info_.driverName, in->driverName);
        SetPrinterName(info_.deviceName, in->deviceName);
        SetPrinterName(info_.portName, in->portName);
        int n = 0;
        result = EnumPrinterInfos(&info_, &n, 2);
        if (result != 0)
            return result;
        if (n == 0)
            return ERR_PRINTER;
        result = ShowPrintSetupDialog(&info_, owner);
        if (result != 0) {
            ReleasePrinterInfo(&info_);
            return result;
        }
        break;
    }
    default:
        return ERR_FAILED;
    }
    options_ = options;
    result = FillPrintSettings(&settings_, &info_);
    // A printer that reports no geometry cannot be printed on: every page divides by it.
    if (result == ERR_PRINTDC) {
        ReleasePrinterInfo(&info_);
        return ERR_PRINTDC;
    }
    if (options.output != nullptr) {
        *options.output = settings_;
        options.output->printerInfo = ClonePrinterInfo(&info_, true);
        if (options.output->printerInfo == nullptr) {
            ReleasePrinterInfo(&info_);
            return ERR_NOMEMORY;
        }
    }
    PrintCommandJobStart();
    result = OpenPrinterDC(&dc_, &info_, documentName);
    if (result != 0) {
        if (options.output != nullptr) {
            DeletePrinterInfo(options.output->printerInfo);
            options.output->printerInfo = nullptr;
        }
        ReleasePrinterInfo(&info_);
    }
    return result;
}

int UtilPrint::PrintPage(int pageNumber, int pageCount, PrintablePage* page,
                         const PrintCorrection& correction, PrintContinueCallback callback,
                         intptr_t userValue)
{
    int result = StartPrinterPage(&dc_);
    if (result != 0)
        return result;
    result = page != nullptr ? page->PrintPage(dc_.job->Target(), pageNumber, pageCount, settings_,
                                               correction, callback, userValue)
                             : ERR_FAILED;
    EndPrinterPage(&dc_);
    return result;
}

int UtilPrint::EndJob()
{
    int result = 0;
    if (dc_.job) {
        result = ClosePrinterDC(&dc_);
        lastOutput_ = dc_.lastOutputFile;
    }
    PrintCommandJobEnd();
    ReleasePrinterInfo(&info_);
    return result;
}

void UtilPrint::AbortJob()
{
    if (dc_.job)
        dc_.job->Abort();
    dc_.job.reset();
    dc_.docStarted = false;
    PrintCommandJobEnd();
    ReleasePrinterInfo(&info_);
}
