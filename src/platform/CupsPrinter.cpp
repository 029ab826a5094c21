// Printing on a CUPS queue through QPrinter.
#include "platform/DrawQt.h"
#include "platform/PrinterInternal.h"
#include "platform/PrinterPages.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

namespace printerinternal
{

QPageSize QtPageSize(const PrinterDevMode& dm)
{
    int32_t w = 0, l = 0;
    PaperTenths(dm, &w, &l);
    return QPageSize(QSizeF(w / 10.0, l / 10.0), QPageSize::Millimeter, QString(),
                     QPageSize::ExactMatch);
}

void SetupQPrinter(QPrinter& printer, const PrinterEntry& entry, const PrinterDevMode& dm)
{
    printer.setPrinterName(QString::fromStdString(entry.deviceName));
    if (dm.printQuality > 0)
        printer.setResolution(dm.printQuality);
    printer.setPageSize(QtPageSize(dm));
    printer.setPageOrientation(dm.orientation == 2 ? QPageLayout::Landscape
                                                   : QPageLayout::Portrait);
    printer.setCopyCount(dm.copies > 0 ? dm.copies : 1);
    printer.setFullPage(false);
}

void QtCaps(QPrinter& printer, PrinterCaps* caps)
{
    const int res = printer.resolution();
    const QPageLayout layout = printer.pageLayout();
    const QRect full = layout.fullRectPixels(res);
    const QRect paint = layout.paintRectPixels(res);
    caps->resolutionX = caps->resolutionY = res;
    caps->physicalWidth = full.width();
    caps->physicalHeight = full.height();
    caps->physicalOffsetX = paint.x();
    caps->physicalOffsetY = paint.y();
    caps->horzRes = paint.width();
    caps->vertRes = paint.height();
}

namespace
{

// A job on a CUPS queue through QPrinter.
class QtPrinterJob : public PrinterJob
{
  public:
    QtPrinterJob(const PrinterEntry& entry, const PrinterDevMode& dm)
        : printer_(QPrinter::HighResolution)
    {
        SetupQPrinter(printer_, entry, dm);
        QtCaps(printer_, &caps_);
    }
    ~QtPrinterJob() override { Abort(); }

    bool StartDoc(const char* documentName) override
    {
        printer_.setDocName(QString::fromUtf8(documentName != nullptr ? documentName : ""));
        open_ = painter_.begin(&printer_);
        pages_ = 0;
        return open_;
    }
    bool StartPage() override
    {
        if (!open_ || inPage_)
            return false;
        if (g_failPageStarts.load() > 0) {
            g_failPageStarts.fetch_sub(1);
            return false;
        }
        if (pages_ > 0 && !printer_.newPage())
            return false;
        ++pages_;
        inPage_ = true;
        painter_.setRenderHint(QPainter::Antialiasing, false);
        auto inner = CreatePainterTarget(&painter_, SIZE{caps_.horzRes, caps_.vertRes});
        if (inner)
            target_ = std::make_unique<BandJoiningTarget>(std::move(inner), &painter_);
        return target_ != nullptr;
    }
    DrawTarget* Target() override { return inPage_ ? target_.get() : nullptr; }
    bool EndPage() override
    {
        target_.reset();
        const bool was = inPage_;
        inPage_ = false;
        return was;
    }
    bool EndDoc() override
    {
        if (!open_)
            return false;
        EndPage();
        open_ = false;
        const bool ended = painter_.end();
        return ended && printer_.printerState() != QPrinter::Error;
    }
    void Abort() override
    {
        if (!open_)
            return;
        target_.reset();
        inPage_ = false;
        printer_.abort();
        painter_.end();
        open_ = false;
    }
    const PrinterCaps& Caps() const override { return caps_; }
    std::string OutputFile() const override { return std::string(); }

  private:
    QPrinter printer_;
    QPainter painter_;
    PrinterCaps caps_;
    std::unique_ptr<DrawTarget> target_;
    bool open_ = false;
    bool inPage_ = false;
    int pages_ = 0;
};

} // namespace

std::unique_ptr<PrinterJob> CreateCupsPrinterJob(const PrinterEntry& printer,
                                                 const PrinterDevMode& devMode)
{
    return std::make_unique<QtPrinterJob>(printer, devMode);
}

} // namespace printerinternal
