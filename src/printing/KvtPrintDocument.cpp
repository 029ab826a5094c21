// The layout document and its pages behind the print job's page interface.
#include "printing/KvtPrintDocument.h"

#include "common/Result.h"
#include "printing/PrintSettings.h"

// Takes the page size from the printable area, measured from the physical offsets: a
// printableRight of 4900 with a physicalOffsetX of 100 gives a width of 4800.
LayoutPrintSettings ToLayoutPrintSettings(const PrintSettings& settings)
{
    LayoutPrintSettings out;
    out.resolution = GetPrinterResolution(settings);
    // The device draws with (0, 0) at the printable area's top left, so the page the layout
    // fills is the printable area; a record without it falls back to the physical page.
    int32_t width = settings.printableRight - settings.physicalOffsetX;
    int32_t height = settings.printableBottom - settings.physicalOffsetY;
    // One unusable side discards both, so width and height come from the same rectangle and never
    // mix printable and physical sizes.
    if (width <= 0 || height <= 0) {
        width = settings.pageRect.right - settings.pageRect.left;
        height = settings.pageRect.bottom - settings.pageRect.top;
    }
    // A fallback rectangle that is empty or inverted ends as 0 on that side, so the layout never
    // sees a negative size.
    out.pageRect = RECT{0, 0, width > 0 ? width : 0, height > 0 ? height : 0};
    return out;
}

PrintCorrectionRecord ToCorrectionRecord(const PrintCorrection& c)
{
    PrintCorrectionRecord r;
    r.printerClass = c.printerClass;
    r.mode = c.correctionMode;
    r.documentCorrection = c.documentCorrection;
    r.allowed = c.correctionAllowed;
    return r;
}

int KvtPrintPage::GetPrintStrips(RECT* strip, int* stripCount, const PrintSettings& settings,
                                 int marginMode)
{
    return page_->GetPrintStrips(strip, stripCount, ToLayoutPrintSettings(settings), marginMode);
}

int KvtPrintPage::PreparePrint(const PrintSettings& settings, int marginMode)
{
    return page_->PreparePrint(ToLayoutPrintSettings(settings), marginMode);
}

int KvtPrintPage::PrintPage(DrawTarget* dc, int pageNumber, int pageCount,
                            const PrintSettings& settings, const PrintCorrection& correction,
                            PrintContinueCallback callback, intptr_t userValue)
{
    // Refused before anything is converted; past this point the result is whatever the layout page
    // returns.
    if (dc == nullptr)
        return ERR_PRINTDC;
    const PrintCorrectionRecord record = ToCorrectionRecord(correction);
    return page_->PrintPage(dc, pageNumber, pageCount, ToLayoutPrintSettings(settings), &record,
                            callback, userValue);
}

void KvtPrintPage::PrepareAhead(const PrintSettings& settings, int marginMode,
                                const PrintCorrection& correction, PrintContinueCallback callback,
                                intptr_t userValue)
{
    // The record lives on this call's stack, so the page must copy whatever it needs after
    // PrepareAhead returns.
    const PrintCorrectionRecord record = ToCorrectionRecord(correction);
    page_->PrepareAhead(ToLayoutPrintSettings(settings), marginMode, &record, callback, userValue);
}

void KvtPrintPage::AbandonAhead()
{
    page_->AbandonAhead();
}

// Page numbers start at 1, and a missing document or page gives null. The adapter stays owned by
// pages_: the pointer holds until this object goes or a later call finds a different page object
// under the same number.
PrintablePage* KvtPrintDocument::GetPage(int pageNumber)
{
    if (document_ == nullptr || pageNumber < 1 || pageNumber > document_->GetPageCount())
        return nullptr;
    UtilObjectPage* page = document_->GetPage(pageNumber);
    if (page == nullptr)
        return nullptr;
    // Guards pages_ alone; the document has already been asked by now.
    std::lock_guard<std::mutex> lock(mutex_);
    // Grows to the highest number asked for: page 5 first makes five slots, four of them empty.
    // Growth moves the owning pointers, not the adapters, so those handed out earlier stay valid.
    if (pages_.size() < static_cast<size_t>(pageNumber))
        pages_.resize(static_cast<size_t>(pageNumber));
    // Bound only after the resize, which could leave an earlier reference dangling.
    std::unique_ptr<KvtPrintPage>& slot = pages_[static_cast<size_t>(pageNumber) - 1];
    // A rebuilt document has new page objects: the adapter follows them.
    if (!slot || slot->Page() != page)
        slot = std::make_unique<KvtPrintPage>(page);
    return slot.get();
}

int KvtPrintDocument::HasOpenLengthFrame()
{
    return document_ != nullptr ? document_->HasOpenLengthFrame() : 0;
}
