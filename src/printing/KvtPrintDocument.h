// The layout document as the print job sees it: a PrintableDocument over a UtilDocument whose
// pages are PrintablePages over its UtilObjectPages, translating the printer record into the
// layout's view of the printer and the job's correction words into the pictures' record.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "layout/UtilDocument.h"
#include "layout/UtilObjectPage.h"
#include "printing/UtilPrint.h"

// What a layout page needs of the printer record: resolution (with the Y-resolution override),
// the printable area's offsets, and the printable page {0, 0, width, height} in printer pixels.
LayoutPrintSettings ToLayoutPrintSettings(const PrintSettings& settings);
PrintCorrectionRecord ToCorrectionRecord(const PrintCorrection& correction);

class KvtPrintPage : public PrintablePage
{
  public:
    explicit KvtPrintPage(UtilObjectPage* page) : page_(page) {}
    int GetPrintStrips(RECT* strip, int* stripCount, const PrintSettings& settings,
                       int marginMode) override;
    int PreparePrint(const PrintSettings& settings, int marginMode) override;
    int PrintPage(DrawTarget* dc, int pageNumber, int pageCount, const PrintSettings& settings,
                  const PrintCorrection& correction, PrintContinueCallback callback,
                  intptr_t userValue) override;
    void PrepareAhead(const PrintSettings& settings, int marginMode,
                      const PrintCorrection& correction, PrintContinueCallback callback,
                      intptr_t userValue) override;
    void AbandonAhead() override;
    UtilObjectPage* Page() const { return page_; }

  private:
    UtilObjectPage* page_;
};

// The document must outlive the adapter and keep its pages while a print runs.
class KvtPrintDocument : public PrintableDocument
{
  public:
    explicit KvtPrintDocument(UtilDocument* document) : document_(document) {}
    PrintablePage* GetPage(int pageNumber) override;
    int HasOpenLengthFrame() override;

  private:
    UtilDocument* document_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<KvtPrintPage>> pages_; // index = page number - 1
};
