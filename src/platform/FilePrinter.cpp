// The built-in file printer: each document a PDF file, written under a temporary name and
// renamed when it is complete.
#include "platform/DrawQt.h"
#include "platform/FailureDetail.h"
#include "platform/FilePrinterPdf.h"
#include "platform/FileSystem.h"
#include "platform/PrinterInternal.h"
#include "platform/PrinterPages.h"
#include "platform/UserFolders.h"

#include <QIODevice>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace printerinternal
{
namespace
{

// The file printer's own geometry: 360 dots per inch and 3 mm margins on every side.
constexpr int kFilePrinterResolution = 360;
constexpr int32_t kFilePrinterMarginTenthsMm = 30;

bool g_keepRasters = false;
std::vector<PrintedPageRaster> g_rasters;
std::atomic<int> g_failDocumentEnd{0};
std::atomic<unsigned> g_jobCounter{0};
std::string g_fileFolder;

std::string SafeFileStem(const char* name)
{
    std::string s;
    for (const char* p = name; p != nullptr && *p != '\0' && s.size() < 64; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        s += (std::isalnum(c) != 0 || c == '-' || c == '_') ? static_cast<char>(c) : '_';
    }
    return s.empty() ? std::string("print") : s;
}

// The file a job writes its PDF into: created by the job itself (exclusively, never through
// a link planted at its name), every write checked and the data forced to the disk at the
// end, so a full disk or a failed write is seen and never taken for a finished print. It is
// made, moved and removed in the PDF folder as the job opened it, so a folder swapped for a
// link during the print leads nothing elsewhere.
class JobFile : public QIODevice
{
  public:
    // `folder`: the PDF folder's descriptor, which the file keeps a copy of.
    explicit JobFile(int folder) : dir_(::fcntl(folder, F_DUPFD_CLOEXEC, 0)) {}
    ~JobFile() override
    {
        Finish();
        if (dir_ >= 0)
            ::close(dir_);
    }

    // False when the name is taken (by anything, a link included) or cannot be made.
    bool Create(const std::string& name)
    {
        name_ = name;
        fd_ = ::openat(dir_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       0666);
        if (fd_ < 0 || ::fstat(fd_, &made_) != 0) {
            error_ = errno;
            Finish();
            return false;
        }
        error_ = 0;
        return open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    // Closes the file; false when a write, the flush to the disk or the close failed.
    bool Finish()
    {
        if (isOpen())
            close();
        if (fd_ >= 0) {
            if (::fsync(fd_) != 0 && error_ == 0 && errno != EINVAL)
                error_ = errno;
            if (::close(fd_) != 0 && error_ == 0)
                error_ = errno;
            fd_ = -1;
        }
        return error_ == 0;
    }
    // True while its name still names the very file this job made.
    bool IsItself() const
    {
        struct stat st = {};
        return ::fstatat(dir_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISREG(st.st_mode) && st.st_dev == made_.st_dev && st.st_ino == made_.st_ino;
    }
    // Moves the finished file to `name` without replacing anything that holds that name.
    bool MoveTo(const std::string& name)
    {
        if (::renameat2(dir_, name_.c_str(), dir_, name.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        // A file system without the no-replace rename: a hard link fails on a taken name too.
        if (::linkat(dir_, name_.c_str(), dir_, name.c_str(), 0) != 0)
            return false;
        ::unlinkat(dir_, name_.c_str(), 0);
        return true;
    }
    // Removes the file, only while its name still holds it.
    void RemoveItself()
    {
        if (IsItself())
            ::unlinkat(dir_, name_.c_str(), 0);
    }
    // True when a name is taken in the folder (a link counts); false with errno otherwise.
    bool Taken(const std::string& name) const
    {
        struct stat st = {};
        return ::fstatat(dir_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    }
    int Error() const { return error_; }

  protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override
    {
        if (fd_ < 0 || error_ != 0)
            return -1;
        qint64 done = 0;
        while (done < length) {
            const ssize_t n = ::write(fd_, data + done, static_cast<size_t>(length - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                error_ = n < 0 ? errno : EIO;
                return -1;
            }
            done += n;
        }
        return length;
    }

  private:
    int dir_ = -1;
    std::string name_;
    int fd_ = -1;
    int error_ = 0;
    struct stat made_ = {};
};

// Makes the folder and the folders missing on the way; false with the reason in errno.
bool MakeFolderPath(const std::string& folder)
{
    for (size_t i = 1; i <= folder.size(); ++i) {
        if (i < folder.size() && folder[i] != '/')
            continue;
        if (::mkdir(folder.substr(0, i).c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st = {};
    if (::stat(folder.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

// A job on one of the file printers: one PDF per document, written under a temporary name and
// renamed when the document ends, so a cancelled or failed job leaves nothing behind.
class FilePrinterJob : public PrinterJob
{
  public:
    explicit FilePrinterJob(const PrinterDevMode& dm)
        : devMode_(dm), copies_(std::max<int>(dm.copies, 1))
    {
        FileCaps(dm, &caps_);
        sheet_ = FileSheet(dm, caps_);
        // Roll paper (a paper of the user's size) prints a page in strips, each a page of the
        // document: drawn as they come rather than held whole.
        std::lock_guard<std::mutex> lock(g_mutex);
        aside_ = !g_keepRasters && dm.defaultSource != PRINTER_SOURCE_ROLL &&
                 dm.paperSize != PRINTER_PAPER_USER;
    }
    ~FilePrinterJob() override { Abort(); }

    bool StartDoc(const char* documentName) override
    {
        const std::string where = GetFilePrinterFolder();
        if (!MakeFolderPath(where)) {
            FailureDetail::Note("the PDF folder " + where +
                                " cannot be made: " + std::strerror(errno));
            return false;
        }
        const QString folder = QString::fromStdString(where);
        const int dir = ::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) {
            FailureDetail::Note("the PDF folder " + where +
                                " cannot be opened: " + std::strerror(errno));
            return false;
        }
        char stamp[32];
        const std::time_t now = std::time(nullptr);
        std::tm tmv{};
        localtime_r(&now, &tmv);
        std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &tmv);
        // The names are predictable, so a name already taken (a planted link too) is passed
        // over, never opened.
        file_ = std::make_unique<JobFile>(dir);
        ::close(dir);
        diskFull_ = false;
        bool created = false;
        int error = EEXIST;
        for (int attempt = 0; attempt < 1000 && !created; ++attempt) {
            const unsigned n = ++g_jobCounter;
            finalName_ = (QString::fromStdString(SafeFileStem(documentName)) + "_" + stamp +
                          "_" + QString::number(getpid()) + "_" + QString::number(n) + ".pdf")
                             .toStdString();
            final_ = (folder + "/").toStdString() + finalName_;
            if (file_->Taken(finalName_))
                continue;
            if (errno != ENOENT) {
                error = errno;
                break;
            }
            partial_ = final_ + ".part";
            created = file_->Create(finalName_ + ".part");
            error = file_->Error();
            if (!created && error != EEXIST)
                break;
        }
        if (!created) {
            diskFull_ = IsDiskFull(error);
            FailureDetail::Note(error == EEXIST
                                    ? "the PDF folder " + where + " has no free file name left"
                                    : "the PDF folder " + where +
                                          " cannot take a new file: " + std::strerror(error));
            file_.reset();
            return false;
        }
        output_ = std::make_unique<PdfOutput>(file_.get());
        writer_ = std::make_unique<QPdfWriter>(output_->Device());
        writer_->setTitle(QString::fromUtf8(documentName != nullptr ? documentName : ""));
        writer_->setResolution(caps_.resolutionX);
        writer_->setPageSize(QPageSize(QSizeF(sheet_.width() * 25.4 / caps_.resolutionX,
                                              sheet_.height() * 25.4 / caps_.resolutionY),
                                       QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
        writer_->setPageMargins(QMarginsF(0, 0, 0, 0));
        if (!painter_.begin(writer_.get())) {
            writer_.reset();
            output_.reset();
            DropFile();
            return false;
        }
        open_ = true;
        pages_ = 0;
        recordings_.clear();
        // Documents start one after another on the printing thread, so the one that is to
        // fail is known here, however their ends overlap.
        failEnd_ = g_failDocumentEnd.load() > 0 && g_failDocumentEnd.fetch_sub(1) == 1;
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
        // A document of several pages (a roll page's strips) is not held whole: what was
        // recorded is drawn now and the rest is drawn as it comes, the job ending where it is.
        if (aside_ && pages_ > 0) {
            if (!DrawRecordedPages(0, 1))
                return false;
            aside_ = false;
        }
        if (aside_) {
            // The page is only recorded here; EndDoc draws it, where encoding its pictures
            // does not hold up the drawing of the next document.
            inPage_ = true;
            ++pages_;
            PlacePage();
            painter_.setClipRect(QRect(0, 0, caps_.horzRes, caps_.vertRes));
            recordings_.push_back(std::make_unique<RecordedPage>());
            PageRecording* recording = &recordings_.back()->drawing;
            std::unique_ptr<DrawTarget> inner =
                CreatePainterTarget(&painter_, SIZE{caps_.horzRes, caps_.vertRes});
            if (inner)
                target_ = std::make_unique<BandJoiningTarget>(
                    std::make_unique<RecordingTarget>(std::move(inner), recording, false),
                    &painter_, recording, false, copies_ <= 1, output_->Pictures());
            return target_ != nullptr;
        }
        if (pages_ > 0 && !writer_->newPage())
            return false;
        inPage_ = true;
        ++pages_;
        PlacePage();
        const SIZE size{caps_.horzRes, caps_.vertRes};
        bool keep = false;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            keep = g_keepRasters;
        }
        // The document's pages are kept only when further copies of them are to follow.
        PageRecording* recording = nullptr;
        if (copies_ > 1) {
            recordings_.push_back(std::make_unique<RecordedPage>());
            recording = &recordings_.back()->drawing;
        }
        if (keep) {
            raster_ = QImage(caps_.horzRes, caps_.vertRes, QImage::Format_RGB888);
            raster_.fill(Qt::white);
            rasterPainter_.begin(&raster_);
            auto inner = CreatePainterTarget(&rasterPainter_, size);
            if (inner)
                target_ = std::make_unique<BandJoiningTarget>(std::move(inner), &rasterPainter_);
        } else {
            painter_.setClipRect(QRect(0, 0, caps_.horzRes, caps_.vertRes));
            std::unique_ptr<DrawTarget> inner = CreatePainterTarget(&painter_, size);
            if (inner && recording != nullptr)
                inner = std::make_unique<RecordingTarget>(std::move(inner), recording);
            if (inner)
                target_ = std::make_unique<BandJoiningTarget>(
                    std::move(inner), &painter_, recording, true, false, output_->Pictures());
        }
        return target_ != nullptr;
    }

    DrawTarget* Target() override { return inPage_ ? target_.get() : nullptr; }

    bool EndPage() override
    {
        if (!inPage_)
            return false;
        target_.reset();
        if (rasterPainter_.isActive()) {
            rasterPainter_.end();
            painter_.drawImage(QPoint(0, 0), raster_);
            PrintedPageRaster kept;
            kept.file = final_;
            kept.width = raster_.width();
            kept.height = raster_.height();
            kept.rgb.resize(static_cast<size_t>(kept.width) * kept.height * 3);
            for (int y = 0; y < kept.height; ++y)
                std::memcpy(kept.rgb.data() + static_cast<size_t>(y) * kept.width * 3,
                            raster_.constScanLine(y), static_cast<size_t>(kept.width) * 3);
            if (copies_ > 1) {
                RecordedPage& page = *recordings_.back();
                page.raster = kept;
                page.drawing.Add([image = raster_](DrawTarget*, QPainter* painter) {
                    painter->drawImage(QPoint(0, 0), image);
                });
            }
            raster_ = QImage();
            std::lock_guard<std::mutex> lock(g_mutex);
            g_rasters.push_back(std::move(kept));
        }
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
        const bool copied = DrawRecordedPages(aside_ ? 0 : 1, copies_) && !failEnd_;
        bool ended = painter_.end() && copied;
        writer_.reset();
        open_ = false;
        if (std::string reason; ended && !output_->Finish(&reason)) {
            if (file_->Error() == 0)
                FailureDetail::Note("the PDF file " + partial_ + " could not be made: " + reason);
            ended = false;
        }
        output_.reset();
        const bool stored = file_->Finish();
        diskFull_ = IsDiskFull(file_->Error());
        if (!stored)
            FailureDetail::Note("the PDF file " + partial_ +
                                " could not be written: " + std::strerror(file_->Error()));
        if (!ended || !stored || pages_ == 0) {
            DropFile();
            return ended && stored;
        }
        // Only the file this job made is moved, and only to a name nothing else holds.
        if (!file_->IsItself() || !file_->MoveTo(finalName_)) {
            DropFile();
            return false;
        }
        file_.reset();
        written_ = final_;
        return true;
    }

    void Abort() override
    {
        if (!open_)
            return;
        target_.reset();
        if (rasterPainter_.isActive())
            rasterPainter_.end();
        if (inPage_)
            painter_.restore();
        inPage_ = false;
        recordings_.clear();
        painter_.end();
        writer_.reset();
        output_.reset();
        open_ = false;
        DropFile();
    }

    const PrinterCaps& Caps() const override { return caps_; }
    std::string OutputFile() const override { return written_; }
    bool DiskFull() const override { return diskFull_; }
    bool EndsAside() const override { return aside_; }

  private:
    static bool IsDiskFull(int error) { return error == ENOSPC || error == EDQUOT; }

    // A device page of the document as drawn, for the copies after the first.
    struct RecordedPage {
        PageRecording drawing;
        PrintedPageRaster raster; // kept for tests when rasters are kept
    };

    // The painter at the printable area's top left, in the page's device pixels.
    void PlacePage()
    {
        painter_.save();
        painter_.setRenderHint(QPainter::Antialiasing, false);
        painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // Device pixels of the PDF are the writer's; a different vertical resolution scales.
        const double sy = static_cast<double>(caps_.resolutionX) / caps_.resolutionY;
        painter_.scale(1.0, sy);
        // What lies past the paper's edges falls off the PDF's page, as a borderless print's
        // ink goes past the sheet.
        painter_.translate(caps_.physicalOffsetX - sheet_.left(),
                           caps_.physicalOffsetY - sheet_.top());
    }

    // The recorded pages for copies `firstCopy` up to `endCopy` (copy 0: the pages were only
    // recorded): the copies a driver would make, the whole document once for each copy,
    // collated (every copy's pages in order before the next copy). The recordings go once no
    // further copy needs them. False when a page could not be added.
    bool DrawRecordedPages(int firstCopy, int endCopy)
    {
        bool ok = true;
        bool onFirstPage = firstCopy == 0;
        for (int copy = firstCopy; copy < endCopy && ok; ++copy) {
            for (const std::unique_ptr<RecordedPage>& page : recordings_) {
                if (!onFirstPage && !writer_->newPage()) {
                    ok = false;
                    break;
                }
                onFirstPage = false;
                // The first copy's pages were counted as they were recorded.
                if (copy > 0)
                    ++pages_;
                PlacePage();
                painter_.setClipRect(QRect(0, 0, caps_.horzRes, caps_.vertRes));
                std::unique_ptr<DrawTarget> target =
                    CreatePainterTarget(&painter_, SIZE{caps_.horzRes, caps_.vertRes});
                if (target)
                    page->drawing.Replay(target.get(), &painter_);
                target.reset();
                painter_.restore();
                if (!page->raster.rgb.empty()) {
                    std::lock_guard<std::mutex> lock(g_mutex);
                    g_rasters.push_back(page->raster);
                }
            }
        }
        if (endCopy >= copies_)
            recordings_.clear();
        return ok;
    }

    // Removes the job's own partial file, never whatever else may hold the name by now.
    void DropFile()
    {
        if (!file_)
            return;
        file_->Finish();
        file_->RemoveItself();
        file_.reset();
    }

    PrinterCaps caps_;
    QRect sheet_; // the paper on the device page: the PDF's page
    PrinterDevMode devMode_;
    std::unique_ptr<JobFile> file_;
    std::unique_ptr<PdfOutput> output_;
    std::unique_ptr<QPdfWriter> writer_;
    QPainter painter_;
    QPainter rasterPainter_;
    QImage raster_;
    std::unique_ptr<DrawTarget> target_;
    std::string partial_;
    std::string final_;
    std::string finalName_; // final_ within the folder
    std::string written_;
    bool open_ = false;
    bool inPage_ = false;
    bool diskFull_ = false;
    // Pages only recorded while they are drawn and drawn at the end (not when the pictures
    // drawn are kept for a test to read).
    bool aside_ = false;
    bool failEnd_ = false; // the test hook's document
    int pages_ = 0;
    // Copies of the document the file is to hold; the pages drawn so far when more than one.
    int copies_ = 1;
    std::vector<std::unique_ptr<RecordedPage>> recordings_;
};

} // namespace

// Geometry of the file printers: the paper with 3 mm margins, or, on the overhang and borderless
// sources and on roll paper, a page enlarged past the paper's edges with the printable area
// starting at 0. A roll prints across its whole width and past it at both sides, as the roll
// layouts reach 36 units beyond its edges, and from the top to the bottom of each page cut from
// it, since a roll has no edge there to keep clear of.
void FileCaps(const PrinterDevMode& dm, PrinterCaps* caps)
{
    const int resX = dm.printQuality > 0 ? dm.printQuality : kFilePrinterResolution;
    const int resY = dm.yResolution > 0 ? dm.yResolution : resX;
    int32_t w = 0, l = 0;
    PaperTenths(dm, &w, &l);
    if (dm.orientation == 2)
        std::swap(w, l);
    caps->resolutionX = resX;
    caps->resolutionY = resY;
    int32_t pw = TenthsToPixels(w, resX);
    int32_t ph = TenthsToPixels(l, resY);
    if (dm.defaultSource == PRINTER_SOURCE_BORDERLESS || dm.defaultSource == PRINTER_SOURCE_ROLL) {
        pw += 72 * resX / 360;
        if (dm.defaultSource == PRINTER_SOURCE_BORDERLESS)
            ph += 114 * resY / 360;
        caps->physicalOffsetX = caps->physicalOffsetY = 0;
        caps->horzRes = pw;
        caps->vertRes = ph;
    } else if (dm.defaultSource == PRINTER_SOURCE_OVERHANG) {
        pw += 72 * resX / 360;
        caps->physicalOffsetX = 0;
        caps->physicalOffsetY = TenthsToPixels(kFilePrinterMarginTenthsMm, resY);
        caps->horzRes = pw;
        caps->vertRes = ph - 2 * caps->physicalOffsetY;
    } else {
        caps->physicalOffsetX = TenthsToPixels(kFilePrinterMarginTenthsMm, resX);
        caps->physicalOffsetY = TenthsToPixels(kFilePrinterMarginTenthsMm, resY);
        caps->horzRes = pw - 2 * caps->physicalOffsetX;
        caps->vertRes = ph - 2 * caps->physicalOffsetY;
    }
    caps->physicalWidth = pw;
    caps->physicalHeight = ph;
}

QRect FileSheet(const PrinterDevMode& dm, const PrinterCaps& caps)
{
    int32_t w = 0, l = 0;
    PaperTenths(dm, &w, &l);
    if (dm.orientation == 2)
        std::swap(w, l);
    const bool borderless = dm.defaultSource == PRINTER_SOURCE_BORDERLESS;
    if (!borderless && dm.defaultSource != PRINTER_SOURCE_ROLL &&
        dm.defaultSource != PRINTER_SOURCE_OVERHANG)
        return QRect(0, 0, caps.physicalWidth, caps.physicalHeight);
    // The page starts at the outer edge of the overhang: 36 units at each side and, on a
    // borderless sheet, 42 above (and 72 below); a roll's page is as long as its strip.
    const int left = 36 * caps.resolutionX / 360;
    const int top = borderless ? 42 * caps.resolutionY / 360 : 0;
    const int width = std::min(TenthsToPixels(w, caps.resolutionX), caps.physicalWidth - left);
    const int height =
        borderless ? std::min(TenthsToPixels(l, caps.resolutionY), caps.physicalHeight - top)
                   : caps.physicalHeight;
    return QRect(left, top, std::max(1, width), std::max(1, height));
}

std::unique_ptr<PrinterJob> CreateFilePrinterJob(const PrinterDevMode& devMode)
{
    return std::make_unique<FilePrinterJob>(devMode);
}

} // namespace printerinternal

using namespace printerinternal;

void SetFilePrinterFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_fileFolder = folder;
}

std::string GetFilePrinterFolder()
{
    const std::string env = EnvText("KESTROVA_PRINT_FOLDER");
    if (!env.empty())
        return env;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_fileFolder.empty())
            return g_fileFolder;
    }
    // The same home as the settings and the work folders, so that without HOME the printed
    // files do not land in whatever folder the program was started from.
    const std::string home = GetHomeFolder();
    return (home.empty() ? std::string(".") : home) + "/Documents/Kestrova";
}

bool IsFilePrinterPartName(const char* name)
{
    static constexpr char kTail[] = ".pdf.part";
    const std::string n = name != nullptr ? name : "";
    const size_t tail = sizeof(kTail) - 1;
    if (n.size() <= tail || n.compare(n.size() - tail, tail, kTail) != 0)
        return false;
    size_t end = n.size() - tail;
    // Steps back over `count` digits (any number when count is 0) and the character before them.
    auto digitsThen = [&](size_t count, char before) {
        size_t start = end;
        while (start > 0 && std::isdigit(static_cast<unsigned char>(n[start - 1])) != 0 &&
               (count == 0 || end - start < count))
            --start;
        if (start == end || (count != 0 && end - start != count) || start == 0 ||
            n[start - 1] != before)
            return false;
        end = start - 1;
        return true;
    };
    // Job number, process, then the time stamp's time and date.
    if (!digitsThen(0, '_') || !digitsThen(0, '_') || !digitsThen(6, '-') || !digitsThen(8, '_'))
        return false;
    if (end == 0 || end > 64)
        return false;
    for (size_t i = 0; i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(n[i]);
        if (std::isalnum(c) == 0 && c != '-' && c != '_')
            return false;
    }
    return true;
}

int RemoveStaleFilePrinterParts()
{
    const std::string folder = GetFilePrinterFolder();
    return FsRemoveFilesIn(folder.c_str(), IsFilePrinterPartName);
}

void SetFilePrinterKeepRasters(bool keep)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_keepRasters = keep;
    if (!keep)
        g_rasters.clear();
}

std::vector<PrintedPageRaster> TakeFilePrinterRasters()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<PrintedPageRaster> out;
    out.swap(g_rasters);
    return out;
}

void SetFilePrinterFailDocumentEnd(int nth)
{
    g_failDocumentEnd = nth;
}
