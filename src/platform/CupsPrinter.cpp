// Printing on a CUPS queue: each document is drawn into a PDF of the queue's own paper at the
// queue's resolution, held in an unnamed file of the work folder, and handed to the queue as
// one IPP job with the chosen paper size and margins, media type, quality and copies. Only a
// job the queue took counts as printed.
#include "platform/CupsDestination.h"
#include "platform/DrawQt.h"
#include "platform/FailureDetail.h"
#include "platform/PrinterInternal.h"
#include "platform/PrinterPages.h"
#include "platform/UserFolders.h"

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTransform>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace printerinternal
{

namespace
{

int IppQuality(int16_t printQuality)
{
    switch (printQuality) {
    case PRINTER_QUALITY_HIGH:
        return CUPS_QUALITY_HIGH;
    case PRINTER_QUALITY_MEDIUM:
        return CUPS_QUALITY_NORMAL;
    case PRINTER_QUALITY_DRAFT:
    case -2:
        return CUPS_QUALITY_DRAFT;
    default:
        return 0;
    }
}

// Everything a job on a queue is drawn and sent with.
struct CupsJobPlan {
    CupsJobRequest request;
    PrinterCaps caps;
    CupsPagePlacement placement;
    // Why the job cannot print (the queue is gone, paused, refusing jobs or without the
    // paper); empty when it can.
    std::string refusal;
};

// The queue's paper for the record's paper (borderless on the borderless and overhang
// sources), the resolution for its quality and the page they give. A queue that cannot be
// asked, or lacks the paper, still gets a page (the file printer's) so the print road reaches
// the job, which then refuses with the reason.
CupsJobPlan PlanCupsJob(const std::string& queue, const PrinterDevMode& dm)
{
    CupsJobPlan plan;
    CupsJobRequest& r = plan.request;
    r.queue = queue;
    r.mediaType = dm.mediaName;
    r.quality = IppQuality(dm.printQuality);
    r.copies = dm.copies > 0 ? dm.copies : 1;
    CupsDestinationInfo info;
    if (!ReadCupsDestination(queue, &info, &plan.refusal)) {
        FileCaps(dm, &plan.caps);
        return plan;
    }
    plan.refusal = CupsQueueRefusal(info);
    int32_t w = 0, l = 0;
    PaperTenths(dm, &w, &l);
    const bool borderless = dm.defaultSource == PRINTER_SOURCE_BORDERLESS ||
                            dm.defaultSource == PRINTER_SOURCE_OVERHANG;
    if (info.sizes.empty()) {
        // A queue that lists no paper takes the paper as asked, with the margins the file
        // printer keeps.
        const int32_t margin = borderless ? 0 : 300;
        r.size = CupsMediaSize{"", w * 10, l * 10, margin, margin, margin, margin};
    } else if (!ChooseCupsMediaSize(info, w, l, borderless, &r.size)) {
        if (plan.refusal.empty())
            plan.refusal = "the printer queue \"" + queue + "\" has no " +
                           DescribePrinterPaper(dm) + " paper" +
                           (borderless ? " without margins" : "");
        FileCaps(dm, &plan.caps);
        return plan;
    }
    const int resolution = ChooseCupsResolution(info, r.quality, dm.printQuality);
    CupsPageCaps(r.size, w, l, resolution, dm.orientation == 2, &plan.caps, &plan.placement);
    return plan;
}

// An unnamed file in the user's work folder: gone as soon as it is closed.
int OpenUnnamedFile(std::string* why)
{
    const std::string folder = GetTempsFolder();
    std::string problem;
    if (folder.empty() || !EnsureWorkFolder(folder, &problem)) {
        *why = problem.empty() ? "no work folder for the print document" : problem;
        return -1;
    }
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without unnamed files: a private name, removed at once.
        std::string name = folder + "cups-XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0)
            ::unlink(name.c_str());
    }
    if (fd < 0)
        *why = "the folder " + folder + " cannot take the print document: " + std::strerror(errno);
    return fd;
}

class CupsPrinterJob : public PrinterJob
{
  public:
    CupsPrinterJob(const std::string& queue, const PrinterDevMode& dm)
        : plan_(PlanCupsJob(queue, dm))
    {
    }
    ~CupsPrinterJob() override { Abort(); }

    bool StartDoc(const char* documentName) override
    {
        if (!plan_.refusal.empty()) {
            FailureDetail::Note(plan_.refusal);
            return false;
        }
        plan_.request.title = documentName != nullptr ? documentName : "";
        std::string why;
        fd_ = OpenUnnamedFile(&why);
        if (fd_ < 0) {
            FailureDetail::Note(why);
            return false;
        }
        file_ = std::make_unique<QFile>();
        if (!file_->open(fd_, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
            Drop();
            return false;
        }
        const PrinterCaps& c = plan_.caps;
        writer_ = std::make_unique<QPdfWriter>(file_.get());
        writer_->setTitle(QString::fromStdString(plan_.request.title));
        writer_->setResolution(c.resolutionX);
        writer_->setPageSize(QPageSize(QSizeF(plan_.placement.mediaWidth * 25.4 / c.resolutionX,
                                              plan_.placement.mediaHeight * 25.4 / c.resolutionY),
                                       QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
        writer_->setPageMargins(QMarginsF(0, 0, 0, 0));
        if (!painter_.begin(writer_.get())) {
            Drop();
            return false;
        }
        open_ = true;
        pages_ = 0;
        return true;
    }

    bool StartPage() override
    {
        if (!open_ || inPage_)
            return false;
        if (g_failPageStarts.load() > 0) {
            g_failPageStarts.fetch_sub(1);
            return false;
        }
        if (pages_ > 0 && !writer_->newPage())
            return false;
        ++pages_;
        inPage_ = true;
        const PrinterCaps& c = plan_.caps;
        const CupsPagePlacement& at = plan_.placement;
        painter_.save();
        painter_.setRenderHint(QPainter::Antialiasing, false);
        painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // Device pixels onto the queue's paper, then to the printable area's corner.
        painter_.setTransform(QTransform(at.scale, 0, 0, at.scale, at.offsetX, at.offsetY));
        painter_.translate(c.physicalOffsetX, c.physicalOffsetY);
        painter_.setClipRect(QRect(0, 0, c.horzRes, c.vertRes));
        std::unique_ptr<DrawTarget> inner =
            CreatePainterTarget(&painter_, SIZE{c.horzRes, c.vertRes});
        if (inner)
            target_ = std::make_unique<BandJoiningTarget>(std::move(inner), &painter_);
        return target_ != nullptr;
    }

    DrawTarget* Target() override { return inPage_ ? target_.get() : nullptr; }

    bool EndPage() override
    {
        if (!inPage_)
            return false;
        target_.reset();
        painter_.restore();
        inPage_ = false;
        return true;
    }

    bool EndDoc() override
    {
        if (!open_)
            return false;
        if (inPage_)
            EndPage();
        open_ = false;
        bool ok = painter_.end();
        writer_.reset();
        ok = ok && file_->flush() && file_->error() == QFileDevice::NoError;
        if (!ok)
            FailureDetail::Note("the print document for the printer queue \"" +
                                plan_.request.queue +
                                "\" could not be written: " + file_->errorString().toStdString());
        std::string why;
        if (ok && pages_ > 0 && !SubmitCupsJob(plan_.request, fd_, &why)) {
            FailureDetail::Note(why);
            ok = false;
        }
        Drop();
        return ok && pages_ > 0;
    }

    void Abort() override
    {
        if (!open_)
            return;
        target_.reset();
        if (inPage_)
            painter_.restore();
        inPage_ = false;
        painter_.end();
        open_ = false;
        Drop();
    }

    const PrinterCaps& Caps() const override { return plan_.caps; }
    std::string OutputFile() const override { return std::string(); }

  private:
    // The document goes with its file: nothing of a job that was not sent is left.
    void Drop()
    {
        writer_.reset();
        file_.reset();
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    CupsJobPlan plan_;
    int fd_ = -1;
    std::unique_ptr<QFile> file_;
    std::unique_ptr<QPdfWriter> writer_;
    QPainter painter_;
    std::unique_ptr<DrawTarget> target_;
    bool open_ = false;
    bool inPage_ = false;
    int pages_ = 0;
};

} // namespace

void CupsCaps(const std::string& queue, const PrinterDevMode& devMode, PrinterCaps* caps)
{
    *caps = PlanCupsJob(queue, devMode).caps;
}

std::unique_ptr<PrinterJob> CreateCupsPrinterJob(const std::string& queue,
                                                 const PrinterDevMode& devMode)
{
    return std::make_unique<CupsPrinterJob>(queue, devMode);
}

} // namespace printerinternal
