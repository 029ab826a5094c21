// Printers over Qt PrintSupport and CUPS, and the built-in file printer that writes PDF files.
#include "platform/Printer.h"

#include "platform/DisplayChoice.h"
#include "platform/FailureDetail.h"
#include "platform/FileSystem.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QIODevice>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/DrawQt.h"
#include "platform/DrawTarget.h"

namespace
{

struct PaperCodeSize {
    int code;
    int32_t width; // tenths of a millimetre
    int32_t length;
};

constexpr PaperCodeSize kPaperSizes[] = {
    {PRINTER_PAPER_LETTER, 2159, 2794},   {PRINTER_PAPER_A3, 2970, 4200},
    {PRINTER_PAPER_A4, 2100, 2970},       {PRINTER_PAPER_A5, 1480, 2100},
    {PRINTER_PAPER_POSTCARD, 1000, 1480}, {PRINTER_PAPER_A6, 1050, 1480},
};

// The file printer's own geometry: 360 dots per inch and 3 mm margins on every side.
constexpr int kFilePrinterResolution = 360;
constexpr int32_t kFilePrinterMarginTenthsMm = 30;

std::mutex g_mutex;
PrintSetupHandler g_setupHandler;
bool g_keepRasters = false;
std::vector<PrintedPageRaster> g_rasters;
std::atomic<int> g_failPageStarts{0};
std::atomic<int> g_failDocumentEnd{0};
std::atomic<unsigned> g_jobCounter{0};
std::string g_fileFolder;

std::string EnvText(const char* name)
{
    const char* v = std::getenv(name);
    return v != nullptr ? std::string(v) : std::string();
}

bool CupsEnabled()
{
    return EnvText("KESTROVA_PRINTER_SOURCES") != "file";
}

std::vector<PrinterEntry> ExtraPrinters()
{
    std::vector<PrinterEntry> out;
    const std::string spec = EnvText("KESTROVA_EXTRA_PRINTERS");
    size_t pos = 0;
    while (pos < spec.size()) {
        size_t end = spec.find(';', pos);
        if (end == std::string::npos)
            end = spec.size();
        const std::string item = spec.substr(pos, end - pos);
        pos = end + 1;
        const size_t a = item.find('|');
        const size_t b = a == std::string::npos ? a : item.find('|', a + 1);
        if (b == std::string::npos)
            continue;
        out.push_back({item.substr(a + 1, b - a - 1), item.substr(0, a), item.substr(b + 1)});
    }
    return out;
}

PrinterEntry FilePrinterEntry()
{
    return {kFilePrinterDriver, kFilePrinterName, kFilePrinterPort};
}

PrinterEntry FromQt(const QPrinterInfo& info)
{
    PrinterEntry e;
    e.deviceName = info.printerName().toStdString();
    e.driverName = info.makeAndModel().toStdString();
    e.portName = "cups:" + e.deviceName;
    return e;
}

// Page size in tenths of a millimetre, portrait, from the record.
void PaperTenths(const PrinterDevMode& dm, int32_t* w, int32_t* l)
{
    if (dm.paperWidth > 0 && dm.paperLength > 0) {
        *w = dm.paperWidth;
        *l = dm.paperLength;
    } else if (!GetPaperCodeSize(dm.paperSize, w, l)) {
        GetPaperCodeSize(PRINTER_PAPER_A4, w, l);
    }
}

int32_t TenthsToPixels(int32_t tenths, int dpi)
{
    return static_cast<int32_t>((static_cast<int64_t>(tenths) * dpi + 127) / 254);
}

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

std::string SafeFileStem(const char* name)
{
    std::string s;
    for (const char* p = name; p != nullptr && *p != '\0' && s.size() < 64; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        s += (std::isalnum(c) != 0 || c == '-' || c == '_') ? static_cast<char>(c) : '_';
    }
    return s.empty() ? std::string("print") : s;
}

bool SameRegion(const DrawRegion& a, const DrawRegion& b)
{
    if (a.rects.size() != b.rects.size())
        return false;
    for (size_t i = 0; i < a.rects.size(); ++i) {
        const RECT &p = a.rects[i], &q = b.rects[i];
        if (p.left != q.left || p.top != q.top || p.right != q.right || p.bottom != q.bottom)
            return false;
    }
    return true;
}

// What one device page drew, kept so that the page can be drawn again: the file printer makes
// a job's copies itself, as a printer driver would, by drawing the document's pages once more
// for every further copy. Each step repeats one drawing call with copies of its arguments;
// joined pictures are kept as the very images the page drew, which the PDF engine then stores
// once however many pages show them.
class PageRecording
{
  public:
    using Step = std::function<void(DrawTarget* target, QPainter* painter)>;
    void Add(Step step) { steps_.push_back(std::move(step)); }
    void Replay(DrawTarget* target, QPainter* painter) const
    {
        for (const Step& step : steps_)
            step(target, painter);
    }

  private:
    std::vector<Step> steps_;
};

// A top-down copy of the block `src` of a picture view, with the view over it; the block is
// cut to the picture.
struct PixelBlock {
    std::vector<uint8_t> bytes;
    PixelView view;
    RECT src{};

    PixelBlock(const PixelView& from, const RECT& wanted)
    {
        src = RECT{std::max(wanted.left, 0), std::max(wanted.top, 0),
                   std::min(wanted.right, from.width), std::min(wanted.bottom, from.height)};
        const int32_t w = std::max(src.right - src.left, 0), h = std::max(src.bottom - src.top, 0);
        const size_t stride = static_cast<size_t>(w) * 3;
        if (from.pixels != nullptr && w > 0 && h > 0) {
            bytes.resize(stride * static_cast<size_t>(h));
            for (int32_t y = 0; y < h; ++y)
                std::memcpy(bytes.data() + stride * static_cast<size_t>(y),
                            from.Row(src.top + y) + static_cast<size_t>(src.left) * 3, stride);
        }
        view.pixels = bytes.empty() ? nullptr : bytes.data();
        view.width = w;
        view.height = h;
        view.stride = stride;
        view.bottomUp = false;
    }
    // Where a point of the original view lies in the copy.
    RECT Local(const RECT& r) const
    {
        return RECT{r.left - src.left, r.top - src.top, r.right - src.left, r.bottom - src.top};
    }
};

// Draws on the page and writes every drawing call into the page's recording as it goes; with
// `draws` false it only records (the page is drawn later from the recording), and the page is
// asked for nothing but measures.
class RecordingTarget final : public DrawTarget
{
  public:
    RecordingTarget(std::unique_ptr<DrawTarget> inner, PageRecording* recording,
                    bool draws = true)
        : inner_(std::move(inner)), recording_(recording), draws_(draws)
    {
    }

    SIZE GetSize() const override { return inner_->GetSize(); }
    bool IsRaster() const override { return inner_->IsRaster(); }
    bool GetClip(DrawRegion* out) const override { return inner_->GetClip(out); }
    void SetClip(const DrawRegion* region) override
    {
        inner_->SetClip(region);
        if (region == nullptr) {
            recording_->Add([](DrawTarget* t, QPainter*) { t->SetClip(nullptr); });
            return;
        }
        recording_->Add([r = *region](DrawTarget* t, QPainter*) { t->SetClip(&r); });
    }
    void FillRect(const RECT& rect, COLORREF color) override
    {
        Do([=](DrawTarget* t) { t->FillRect(rect, color); });
    }
    void InvertRect(const RECT& rect) override
    {
        Do([=](DrawTarget* t) { t->InvertRect(rect); });
    }
    void DrawLine(POINT from, POINT to, int32_t width, COLORREF color, LineStyle style) override
    {
        Do([=](DrawTarget* t) { t->DrawLine(from, to, width, color, style); });
    }
    void DrawPolyline(const POINT* points, int count, int32_t width, COLORREF color,
                      LineStyle style, bool closed) override
    {
        Do([pts = Points(points, count), width, color, style, closed](DrawTarget* t) {
            t->DrawPolyline(pts.data(), static_cast<int>(pts.size()), width, color, style, closed);
        });
    }
    void FillPolygon(const POINT* points, int count, COLORREF color) override
    {
        Do([pts = Points(points, count), color](DrawTarget* t) {
            t->FillPolygon(pts.data(), static_cast<int>(pts.size()), color);
        });
    }
    void FillEllipse(const RECT& box, COLORREF color) override
    {
        Do([=](DrawTarget* t) { t->FillEllipse(box, color); });
    }
    void DrawEllipse(const RECT& box, int32_t width, COLORREF color) override
    {
        Do([=](DrawTarget* t) { t->DrawEllipse(box, width, color); });
    }
    SIZE MeasureText(const FontSpec& font, const char* text, size_t length) override
    {
        return inner_->MeasureText(font, text, length);
    }
    FontMetricsInfo GetFontMetrics(const FontSpec& font) override
    {
        return inner_->GetFontMetrics(font);
    }
    void DrawText(int32_t x, int32_t y, const FontSpec& font, const char* text, size_t length,
                  COLORREF color) override
    {
        Do([=, s = std::string(text != nullptr ? text : "", text != nullptr ? length : 0)](
               DrawTarget* t) { t->DrawText(x, y, font, s.data(), s.size(), color); });
    }
    int32_t DrawTextWrapped(const RECT& rect, const FontSpec& font, const char* text, size_t length,
                            COLORREF color, int align, bool measureOnly) override
    {
        inner_->SetRasterOp(GetRasterOp());
        const int32_t height = inner_->DrawTextWrapped(rect, font, text, length, color, align,
                                                       measureOnly || !draws_);
        if (!measureOnly) {
            Record([=, s = std::string(text != nullptr ? text : "", text != nullptr ? length : 0)](
                       DrawTarget* t) {
                t->DrawTextWrapped(rect, font, s.data(), s.size(), color, align, false);
            });
        }
        return height;
    }
    void PutPixels(int32_t dx, int32_t dy, int32_t w, int32_t h, const PixelView& source,
                   int32_t sx, int32_t sy) override
    {
        if (draws_) {
            inner_->SetRasterOp(GetRasterOp());
            inner_->PutPixels(dx, dy, w, h, source, sx, sy);
        }
        auto block = std::make_shared<PixelBlock>(source, RECT{sx, sy, sx + w, sy + h});
        Record([=](DrawTarget* t) {
            t->PutPixels(dx + (block->src.left - sx), dy + (block->src.top - sy), block->view.width,
                         block->view.height, block->view, 0, 0);
        });
    }
    void StretchPixels(const RECT& dst, const PixelView& source, const RECT& src) override
    {
        if (draws_) {
            inner_->SetRasterOp(GetRasterOp());
            inner_->StretchPixels(dst, source, src);
        }
        auto block = std::make_shared<PixelBlock>(source, src);
        // A source rectangle reaching past the picture is kept whole, so the scale stays.
        const RECT local = block->Local(src);
        Record([=](DrawTarget* t) { t->StretchPixels(dst, block->view, local); });
    }

  private:
    static std::vector<POINT> Points(const POINT* points, int count)
    {
        return points != nullptr && count > 0 ? std::vector<POINT>(points, points + count)
                                              : std::vector<POINT>();
    }
    template <typename Call> void Record(Call call)
    {
        recording_->Add([op = GetRasterOp(), call](DrawTarget* t, QPainter*) {
            t->SetRasterOp(op);
            call(t);
        });
    }
    template <typename Call> void Do(Call call)
    {
        if (draws_) {
            inner_->SetRasterOp(GetRasterOp());
            call(inner_.get());
        }
        Record(call);
    }

    std::unique_ptr<DrawTarget> inner_;
    PageRecording* recording_;
    bool draws_;
};

// A row of `width` B, G, R pixels as B, G, R, 255: the four bytes a pixel of an opaque image.
void RowToFourBytes(uint8_t* to, const uint8_t* in, int32_t width)
{
    // Whole words where four source bytes can be read; the row's last pixel by bytes.
    static_assert(std::endian::native == std::endian::little);
    int32_t x = 0;
    for (; x + 1 < width; ++x, in += 3, to += 4) {
        uint32_t v;
        std::memcpy(&v, in, 4);
        v = (v & 0x00FFFFFFu) | 0xFF000000u;
        std::memcpy(to, &v, 4);
    }
    for (; x < width; ++x, in += 3, to += 4) {
        to[0] = in[0];
        to[1] = in[1];
        to[2] = in[2];
        to[3] = 0xFF;
    }
}

// A picture of B, G, R rows (each padded to whole words) as the four bytes a pixel the PDF
// engine takes as it is; a null image when there is no memory for it.
QImage FourBytesAPixel(const QImage& bgr)
{
    // A large one is mapped for itself, as the joined pictures are: made and let go on the
    // threads that complete documents, blocks this large would otherwise build up in the
    // allocator's pools of each of those threads.
    constexpr size_t kLarge = size_t(2) << 20;
    const size_t length = static_cast<size_t>(bgr.width()) * 4 * static_cast<size_t>(bgr.height());
    QImage out;
    if (length < kLarge) {
        out = QImage(bgr.width(), bgr.height(), QImage::Format_RGB32);
    } else if (void* data = mmap(nullptr, length, PROT_READ | PROT_WRITE,
                                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
               data != MAP_FAILED) {
        madvise(data, length, MADV_HUGEPAGE);
        auto* mapping = new std::pair<void*, size_t>(data, length);
        out = QImage(
            static_cast<uchar*>(data), bgr.width(), bgr.height(),
            static_cast<qsizetype>(bgr.width()) * 4, QImage::Format_RGB32,
            [](void* info) {
                auto* m = static_cast<std::pair<void*, size_t>*>(info);
                munmap(m->first, m->second);
                delete m;
            },
            mapping);
    }
    if (out.isNull())
        return out;
    for (int y = 0; y < bgr.height(); ++y)
        RowToFourBytes(reinterpret_cast<uint8_t*>(out.scanLine(y)), bgr.constScanLine(y),
                       bgr.width());
    return out;
}

// Joins pictures that arrive as abutting bands of rows (the print road sends ten rows at a
// time, each band scaled to its own device rows and drawn under a clip it sets and takes off)
// into one picture per run before they reach the page. Drawn band by band, each band becomes
// its own clipped image in the document, and viewers smooth each one's edges by themselves:
// where a picture's left or right edge covers part of a viewer pixel, the bands' partial
// coverages meet at every boundary and leave a tick down the edge every band. One image has no
// inner boundaries. The rows are scaled to device rows here, by the same nearest-neighbour rule
// the bands would have used, so the joined picture's rows are exactly the bands' rows; columns
// stay at source width and the painter scales them across as before.
//
// Clips are applied lazily, so the clip the layout sets before each band and takes off after
// does not cut the run: a band joins while the clip in force equals the run's, and anything
// else drawn first draws the run under its own clip, so the drawing order is kept.
class BandJoiningTarget : public DrawTarget
{
  public:
    // With a recording, every joined picture is kept in it as the image the page drew; with
    // `draws` false as well, it is only kept there (the page is drawn from the recording).
    // `drawnOnce` says the recording is drawn once only (one copy), so a picture it keeps can
    // be let go as soon as it is drawn.
    BandJoiningTarget(std::unique_ptr<DrawTarget> inner, QPainter* painter,
                      PageRecording* recording = nullptr, bool draws = true,
                      bool drawnOnce = false)
        : inner_(std::move(inner)), painter_(painter), recording_(recording),
          draws_(draws || recording == nullptr), drawnOnce_(drawnOnce)
    {
        hasClip_ = applied_ = inner_->GetClip(&clip_);
        appliedClip_ = clip_;
    }
    ~BandJoiningTarget() override { Flush(); }

    SIZE GetSize() const override { return inner_->GetSize(); }
    bool IsRaster() const override { return inner_->IsRaster(); }
    bool GetClip(DrawRegion* out) const override
    {
        if (!hasClip_)
            return false;
        if (out != nullptr)
            *out = clip_;
        return true;
    }
    void SetClip(const DrawRegion* region) override
    {
        hasClip_ = region != nullptr;
        clip_ = region != nullptr ? *region : DrawRegion();
    }
    void FillRect(const RECT& rect, COLORREF color) override { Inner()->FillRect(rect, color); }
    void InvertRect(const RECT& rect) override { Inner()->InvertRect(rect); }
    void DrawLine(POINT from, POINT to, int32_t width, COLORREF color, LineStyle style) override
    {
        Inner()->DrawLine(from, to, width, color, style);
    }
    void DrawPolyline(const POINT* points, int count, int32_t width, COLORREF color,
                      LineStyle style, bool closed) override
    {
        Inner()->DrawPolyline(points, count, width, color, style, closed);
    }
    void FillPolygon(const POINT* points, int count, COLORREF color) override
    {
        Inner()->FillPolygon(points, count, color);
    }
    void FillEllipse(const RECT& box, COLORREF color) override { Inner()->FillEllipse(box, color); }
    void DrawEllipse(const RECT& box, int32_t width, COLORREF color) override
    {
        Inner()->DrawEllipse(box, width, color);
    }
    SIZE MeasureText(const FontSpec& font, const char* text, size_t length) override
    {
        return inner_->MeasureText(font, text, length);
    }
    FontMetricsInfo GetFontMetrics(const FontSpec& font) override
    {
        return inner_->GetFontMetrics(font);
    }
    void DrawText(int32_t x, int32_t y, const FontSpec& font, const char* text, size_t length,
                  COLORREF color) override
    {
        Inner()->DrawText(x, y, font, text, length, color);
    }
    int32_t DrawTextWrapped(const RECT& rect, const FontSpec& font, const char* text, size_t length,
                            COLORREF color, int align, bool measureOnly) override
    {
        if (measureOnly)
            return inner_->DrawTextWrapped(rect, font, text, length, color, align, true);
        return Inner()->DrawTextWrapped(rect, font, text, length, color, align, false);
    }
    void PutPixels(int32_t dx, int32_t dy, int32_t w, int32_t h, const PixelView& source,
                   int32_t sx, int32_t sy) override
    {
        if (!Join(RECT{dx, dy, dx + w, dy + h}, source, RECT{sx, sy, sx + w, sy + h}))
            Inner()->PutPixels(dx, dy, w, h, source, sx, sy);
    }
    void StretchPixels(const RECT& dst, const PixelView& source, const RECT& src) override
    {
        if (!Join(dst, source, src))
            Inner()->StretchPixels(dst, source, src);
    }

    void Flush()
    {
        if (rows_ == 0)
            return;
        Apply(runHasClip_, runClip_);
        const qsizetype stride = static_cast<qsizetype>(KeptRowBytes(srcWidth_));
        const QRect place(left_, y_, right_ - left_, rows_);
        const bool unscaled = right_ - left_ == srcWidth_ && rows_ == bufferRows_;
        const auto draw = [place, unscaled](QPainter* painter, const QImage& image) {
            if (unscaled)
                painter->drawImage(place.topLeft(), image);
            else
                painter->drawImage(place, image);
        };
        if (refOwner_) {
            // The run lies in the picture's own memory, which the image holds.
            auto* holder = new std::shared_ptr<const void>(std::move(refOwner_));
            QImage image(
                refBase_, srcWidth_, bufferRows_, static_cast<qsizetype>(refStride_),
                QImage::Format_BGR888,
                [](void* info) { delete static_cast<std::shared_ptr<const void>*>(info); },
                holder);
            refBase_ = nullptr;
            KeepToDraw(std::move(image), draw);
        } else if (recording_ != nullptr) {
            // The run's rows become the image's own, which the recording keeps.
            size_t length = 0;
            uint8_t* data = buffer_.Release(&length);
            auto* mapping = new Mapping{data, length};
            QImage image(
                data, srcWidth_, bufferRows_, stride,
                draws_ ? QImage::Format_RGB32 : QImage::Format_BGR888,
                [](void* info) {
                    auto* m = static_cast<Mapping*>(info);
                    JoinBuffer::Unmap(m->data, m->length);
                    delete m;
                },
                mapping);
            if (draws_) {
                draw(painter_, image);
                recording_->Add(
                    [draw, image](DrawTarget*, QPainter* painter) { draw(painter, image); });
            } else {
                KeepToDraw(std::move(image), draw);
            }
        } else {
            draw(painter_,
                 QImage(buffer_.Data(), srcWidth_, bufferRows_, stride, QImage::Format_RGB32));
            buffer_.Clear();
        }
        rows_ = bufferRows_ = 0;
    }

  private:
    // Only recorded: the rows stay three bytes a pixel, as they came, until the document is
    // drawn. There they become the four bytes a pixel the PDF engine encodes from (any other
    // layout it would convert into a copy with a transparency mask, then scan that mask), once
    // for every copy drawn, so the copies share one picture in the document.
    // Drawn once only, the picture goes as soon as the PDF engine has encoded it, so a
    // document being written holds only the pictures it has still to draw.
    template <typename Draw> void KeepToDraw(QImage image, const Draw& draw)
    {
        auto kept = std::make_shared<QImage>(std::move(image));
        recording_->Add([draw, kept, once = drawnOnce_](DrawTarget*, QPainter* painter) {
            if (kept->isNull())
                return;
            if (kept->format() != QImage::Format_RGB32)
                *kept = FourBytesAPixel(*kept);
            draw(painter, *kept);
            if (once)
                *kept = QImage();
        });
    }

    // A run kept in its picture's memory becomes a run of copied rows, so that rows that
    // cannot be kept there join it; false when there is no memory for the copy.
    bool MaterializeRun()
    {
        if (!refOwner_)
            return true;
        const size_t keptBytes = KeptRowBytes(srcWidth_), rowBytes = size_t(srcWidth_) * 3;
        JoinBuffer copy;
        uint8_t* to = copy.Grow(keptBytes * static_cast<size_t>(bufferRows_));
        if (to == nullptr)
            return false;
        for (int32_t j = 0; j < bufferRows_; ++j)
            std::memcpy(to + keptBytes * static_cast<size_t>(j),
                        refBase_ + refStride_ * static_cast<size_t>(j), rowBytes);
        buffer_ = std::move(copy);
        refOwner_.reset();
        refBase_ = nullptr;
        return true;
    }

    // Big enough for a full page picture at photo resolutions; a longer run starts anew.
    static constexpr size_t kMaxJoinedBytes = 128u << 20;

    // Adds a picture to the run (or starts one); false when it is not a plain block of the
    // source, which then goes to the inner target as it is.
    bool Join(const RECT& dst, const PixelView& source, const RECT& src)
    {
        const int32_t dw = dst.right - dst.left, dh = dst.bottom - dst.top;
        const int32_t sw = src.right - src.left, sh = src.bottom - src.top;
        if (source.pixels == nullptr || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || src.left < 0 ||
            src.top < 0 || src.right > source.width || src.bottom > source.height)
            return false;
        // A band enlarged by a whole factor (a 360 ppi picture on a 720 dpi page) keeps its own
        // rows and the page scales them: copying each row k times would only make the page's
        // image data k times larger. Any other scale picks the device rows here.
        bool pageScales = dh > sh && dh % sh == 0;
        const size_t rowBytes = static_cast<size_t>(sw) * 3;
        const bool samePlace = rows_ > 0 && dst.left == left_ && dst.right == right_ &&
                               sw == srcWidth_ && dst.top == y_ + rows_ &&
                               hasClip_ == runHasClip_ &&
                               (!hasClip_ || SameRegion(clip_, runClip_));
        bool joins = samePlace;
        if (samePlace) {
            // A picture stays one run, or its edges show seams: a band that does not share the
            // run's factor turns the run into picked rows, and picked runs stay picked.
            const bool runScaled = rows_ != bufferRows_;
            if (pageScales && (!runScaled || int64_t(rows_) * sh != int64_t(bufferRows_) * dh))
                pageScales = false;
            if (!pageScales && runScaled)
                joins = MaterializeRun() && PickRunRows(rowBytes);
        }
        const int32_t keptRows = pageScales ? sh : dh;
        if (rowBytes * static_cast<size_t>(keptRows) > kMaxJoinedBytes)
            return false;
        joins = joins && rowBytes * static_cast<size_t>(bufferRows_ + keptRows) <= kMaxJoinedBytes;
        // Rows that are only recorded, lie whole in memory that their owner keeps unchanged
        // and are kept as they are, are kept there: the page holds the picture itself rather
        // than a copy, and the printing thread copies nothing.
        const uint8_t* first = source.Row(src.top);
        const bool keepsInPlace = !draws_ && source.owner && !source.bottomUp && src.left == 0 &&
                                  sw == source.width && keptRows == sh;
        if (joins && refOwner_) {
            if (keepsInPlace && source.owner == refOwner_ && source.stride == refStride_ &&
                first == refBase_ + refStride_ * static_cast<size_t>(bufferRows_)) {
                rows_ += dh;
                bufferRows_ += keptRows;
                return true;
            }
            joins = MaterializeRun();
        }
        if (!joins) {
            Flush();
            left_ = dst.left;
            right_ = dst.right;
            y_ = dst.top;
            srcWidth_ = sw;
            runHasClip_ = hasClip_;
            runClip_ = clip_;
            if (keepsInPlace) {
                refOwner_ = source.owner;
                refBase_ = first;
                refStride_ = source.stride;
                rows_ = dh;
                bufferRows_ = keptRows;
                return true;
            }
        }
        const size_t keptBytes = KeptRowBytes(sw);
        uint8_t* at = buffer_.Grow(keptBytes * static_cast<size_t>(keptRows));
        if (at == nullptr)
            return false;
        // Kept row j shows source row src.top + j * sh / keptRows.
        for (int32_t j = 0; j < keptRows; ++j) {
            const int32_t row = src.top + static_cast<int32_t>(int64_t(j) * sh / keptRows);
            const uint8_t* in = source.Row(row) + static_cast<size_t>(src.left) * 3;
            uint8_t* out = at + keptBytes * static_cast<size_t>(j);
            if (draws_)
                RowToFourBytes(out, in, sw);
            else
                std::memcpy(out, in, rowBytes);
        }
        rows_ += dh;
        bufferRows_ += keptRows;
        return true;
    }

    // Turns a page-scaled run into one of picked device rows (each kept row repeated by the
    // run's factor); false when the larger run would not fit, and the run is left as it was.
    bool PickRunRows(size_t rowBytes)
    {
        if (rowBytes * static_cast<size_t>(rows_) > kMaxJoinedBytes)
            return false;
        const size_t keptBytes = KeptRowBytes(static_cast<int32_t>(rowBytes / 3));
        JoinBuffer picked;
        uint8_t* to = picked.Grow(keptBytes * static_cast<size_t>(rows_));
        if (to == nullptr)
            return false;
        for (int32_t j = 0; j < rows_; ++j) {
            const int32_t row = static_cast<int32_t>(int64_t(j) * bufferRows_ / rows_);
            std::memcpy(to + keptBytes * static_cast<size_t>(j),
                        buffer_.Data() + keptBytes * static_cast<size_t>(row), keptBytes);
        }
        buffer_ = std::move(picked);
        bufferRows_ = rows_;
        return true;
    }

    void Apply(bool hasClip, const DrawRegion& clip)
    {
        if (applied_ == hasClip && (!hasClip || SameRegion(appliedClip_, clip)))
            return;
        inner_->SetClip(hasClip ? &clip : nullptr);
        applied_ = hasClip;
        appliedClip_ = hasClip ? clip : DrawRegion();
    }

    DrawTarget* Inner()
    {
        Flush();
        Apply(hasClip_, clip_);
        inner_->SetRasterOp(GetRasterOp());
        return inner_.get();
    }

    // A kept row: four bytes a pixel where the picture is drawn as it is joined, the three it
    // came with (padded to whole words, as images keep their rows) where it is only recorded.
    size_t KeptRowBytes(int32_t width) const
    {
        const size_t w = static_cast<size_t>(width);
        return draws_ ? w * 4 : (w * 3 + 3) / 4 * 4;
    }

    struct Mapping {
        uint8_t* data;
        size_t length;
    };

    // The run's rows, grown without clearing what is about to be written and never moved: the
    // block is mapped for itself with room for the longest run, and only what is written takes
    // memory. Left to the allocator, a run of a whole photo (tens of megabytes) would be copied
    // at every step of its growth. A run handed over keeps only the pages it used. Beyond its
    // first two megabytes the block sits on huge pages where the system offers them, so filling
    // a large run faults once per two megabytes while a small one (an index print's thumbnail)
    // keeps small pages.
    class JoinBuffer
    {
      public:
        JoinBuffer() = default;
        JoinBuffer(JoinBuffer&& o) noexcept { *this = std::move(o); }
        JoinBuffer& operator=(JoinBuffer&& o) noexcept
        {
            std::swap(data_, o.data_);
            std::swap(size_, o.size_);
            std::swap(capacity_, o.capacity_);
            return *this;
        }
        ~JoinBuffer() { Unmap(data_, capacity_); }
        uint8_t* Data() const { return data_; }
        void Clear() { size_ = 0; }
        // Hands the mapping, cut to the pages used, to the caller, who ends it with
        // Unmap(data, *length); the buffer is empty.
        uint8_t* Release(size_t* length)
        {
            uint8_t* data = data_;
            const size_t used = std::max(kPage, (size_ + kPage - 1) / kPage * kPage);
            if (data != nullptr && used < capacity_)
                munmap(data + used, capacity_ - used);
            *length = data != nullptr ? std::min(used, capacity_) : 0;
            data_ = nullptr;
            size_ = capacity_ = 0;
            return data;
        }
        static void Unmap(uint8_t* data, size_t length)
        {
            if (data != nullptr)
                munmap(data, length);
        }
        // Room for `bytes` more at the end; null when it cannot be had (nothing changes).
        uint8_t* Grow(size_t bytes)
        {
            if (data_ == nullptr) {
                const size_t room =
                    (std::max(bytes, kMaxBlockBytes) + kPage - 1) / kPage * kPage;
                void* block = mmap(nullptr, room, PROT_READ | PROT_WRITE,
                                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
                if (block == MAP_FAILED)
                    return nullptr;
                if (room > kHuge)
                    madvise(static_cast<uint8_t*>(block) + kHuge, room - kHuge, MADV_HUGEPAGE);
                data_ = static_cast<uint8_t*>(block);
                capacity_ = room;
            }
            if (capacity_ - size_ < bytes)
                return nullptr;
            uint8_t* at = data_ + size_;
            size_ += bytes;
            return at;
        }

      private:
        static constexpr size_t kPage = size_t(4) << 10, kHuge = size_t(2) << 20;
        // The longest run, kept four bytes a pixel.
        static constexpr size_t kMaxBlockBytes = kMaxJoinedBytes / 3 * 4 + kPage;
        uint8_t* data_ = nullptr;
        size_t size_ = 0, capacity_ = 0;
    };

    std::unique_ptr<DrawTarget> inner_;
    QPainter* painter_;
    PageRecording* recording_;
    bool draws_;
    bool drawnOnce_;
    JoinBuffer buffer_;
    // A run kept in its picture's memory: its rows from refBase_, refStride_ bytes apart.
    std::shared_ptr<const void> refOwner_;
    const uint8_t* refBase_ = nullptr;
    size_t refStride_ = 0;
    // The run's device rows and the rows its buffer keeps (fewer when the page scales them).
    int32_t left_ = 0, right_ = 0, y_ = 0, srcWidth_ = 0, rows_ = 0, bufferRows_ = 0;
    // The clip callers see, the one the inner target has, and the one of the run.
    bool hasClip_ = false, applied_ = false, runHasClip_ = false;
    DrawRegion clip_, appliedClip_, runClip_;
};

// The file a job writes its PDF into: created by the job itself (exclusively, never through
// a link planted at its name), every write checked and the data forced to the disk at the
// end, so a full disk or a failed write is seen and never taken for a finished print.
class JobFile : public QIODevice
{
  public:
    ~JobFile() override { Finish(); }

    // False when the name is taken (by anything, a link included) or cannot be made.
    bool Create(const std::string& path)
    {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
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
    // True while `path` still names the very file this job made.
    bool IsAt(const std::string& path) const
    {
        struct stat st = {};
        return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
               st.st_dev == made_.st_dev && st.st_ino == made_.st_ino;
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

// Moves the finished file to its name without replacing anything that holds that name.
bool MoveToFreeName(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace rename: a hard link fails on a taken name too.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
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
        char stamp[32];
        const std::time_t now = std::time(nullptr);
        std::tm tmv{};
        localtime_r(&now, &tmv);
        std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &tmv);
        // The names are predictable, so a name already taken (a planted link too) is passed
        // over, never opened.
        file_ = std::make_unique<JobFile>();
        diskFull_ = false;
        bool created = false;
        int error = EEXIST;
        for (int attempt = 0; attempt < 1000 && !created; ++attempt) {
            const unsigned n = ++g_jobCounter;
            final_ = (folder + "/" + QString::fromStdString(SafeFileStem(documentName)) + "_" +
                      stamp + "_" + QString::number(getpid()) + "_" + QString::number(n) + ".pdf")
                         .toStdString();
            struct stat st = {};
            if (::lstat(final_.c_str(), &st) == 0)
                continue;
            if (errno != ENOENT) {
                error = errno;
                break;
            }
            partial_ = final_ + ".part";
            created = file_->Create(partial_);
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
        writer_ = std::make_unique<QPdfWriter>(file_.get());
        writer_->setTitle(QString::fromUtf8(documentName != nullptr ? documentName : ""));
        writer_->setResolution(caps_.resolutionX);
        writer_->setPageSize(QPageSize(QSizeF(caps_.physicalWidth * 25.4 / caps_.resolutionX,
                                              caps_.physicalHeight * 25.4 / caps_.resolutionY),
                                       QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
        writer_->setPageMargins(QMarginsF(0, 0, 0, 0));
        if (!painter_.begin(writer_.get())) {
            writer_.reset();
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
                    &painter_, recording, false, copies_ <= 1);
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
                target_ =
                    std::make_unique<BandJoiningTarget>(std::move(inner), &painter_, recording);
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
        const bool ended = painter_.end() && copied;
        writer_.reset();
        open_ = false;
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
        if (!file_->IsAt(partial_) || !MoveToFreeName(partial_, final_)) {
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
        painter_.translate(caps_.physicalOffsetX, caps_.physicalOffsetY);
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
        if (file_->IsAt(partial_))
            ::unlink(partial_.c_str());
        file_.reset();
    }

    PrinterCaps caps_;
    PrinterDevMode devMode_;
    std::unique_ptr<JobFile> file_;
    std::unique_ptr<QPdfWriter> writer_;
    QPainter painter_;
    QPainter rasterPainter_;
    QImage raster_;
    std::unique_ptr<DrawTarget> target_;
    std::string partial_;
    std::string final_;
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

// Paper sizes by name, in tenths of a millimetre (portrait), for the texts of the dialog.
struct NamedPaper {
    const char* name;
    int32_t width;
    int32_t length;
};
constexpr NamedPaper kNamedPapers[] = {
    {"A3", 2970, 4200},
    {"A3+ (329 x 483 mm)", 3290, 4830},
    {"A4", 2100, 2970},
    {"A5", 1480, 2100},
    {"A6", 1050, 1480},
    {"Letter", 2159, 2794},
    {"Postcard (100 x 148 mm)", 1000, 1480},
    {"10 x 15 cm", 1000, 1500},
    {"3.5 x 5 in", 890, 1270},
    {"4 x 6 in", 1016, 1524},
    {"4 x 6 in with tear-off margins (114 x 164 mm)", 1136, 1644},
    {"5 x 7 in", 1270, 1778},
    {"5 x 8 in", 1270, 2032},
    {"8 x 10 in", 2032, 2540},
    {"11 x 14 in", 2794, 3556},
    {"11 x 17 in", 2794, 4318},
    {"Panoramic (210 x 594 mm)", 2100, 5940},
};

// A length in tenths of a millimetre as millimetres: "89", "101.6".
std::string Millimetres(int32_t tenths)
{
    char text[32];
    if (tenths % 10 == 0)
        std::snprintf(text, sizeof(text), "%d", static_cast<int>(tenths / 10));
    else
        std::snprintf(text, sizeof(text), "%d.%d", static_cast<int>(tenths / 10),
                      static_cast<int>(std::abs(tenths % 10)));
    return text;
}

std::string SourceName(int source)
{
    switch (source) {
    case PRINTER_SOURCE_ROLL:
        return "Roll";
    case PRINTER_SOURCE_OVERHANG:
        return "Side overhang";
    case PRINTER_SOURCE_BORDERLESS:
        return "Borderless";
    default:
        return "Automatic";
    }
}

// The papers the dialog offers when the paper may be chosen.
constexpr int kChoosablePapers[] = {PRINTER_PAPER_A4, PRINTER_PAPER_A3, PRINTER_PAPER_LETTER,
                                    PRINTER_PAPER_A5, PRINTER_PAPER_A6, PRINTER_PAPER_POSTCARD};

// Our own small setup dialog: printer, paper, paper source and orientation. With the paper
// fixed, paper, source and orientation are shown greyed as the record has them.
int ShowSetupDialogOnUiThread(PrinterEntry* printer, PrinterDevMode* devMode, bool paperFixed)
{
    std::vector<PrinterEntry> printers;
    if (!EnumeratePrinters(&printers) || printers.empty())
        return -1;
    const PrintSetupView view = DescribePrintSetup(*printer, *devMode, paperFixed);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Print Setup"));
    auto* form = new QFormLayout(&dialog);
    auto* printerBox = new QComboBox(&dialog);
    for (const std::string& name : view.printers)
        printerBox->addItem(QString::fromStdString(name));
    printerBox->setCurrentIndex(view.printer);
    // The record's own paper comes first, also where it is none of the offered papers.
    auto* paperBox = new QComboBox(&dialog);
    paperBox->addItem(QString::fromStdString(view.paper), 0);
    if (!paperFixed) {
        for (int code : kChoosablePapers) {
            PrinterDevMode offered;
            offered.paperSize = static_cast<int16_t>(code);
            const std::string name = DescribePrinterPaper(offered);
            if (name != view.paper)
                paperBox->addItem(QString::fromStdString(name), code);
        }
    }
    auto* sourceBox = new QComboBox(&dialog);
    sourceBox->addItem(QString::fromStdString(view.source));
    sourceBox->setEnabled(false);
    auto* orientationBox = new QComboBox(&dialog);
    orientationBox->addItem(QStringLiteral("Portrait"));
    orientationBox->addItem(QStringLiteral("Landscape"));
    orientationBox->setCurrentIndex(devMode->orientation == 2 ? 1 : 0);
    paperBox->setEnabled(!paperFixed);
    orientationBox->setEnabled(!paperFixed);
    form->addRow(QStringLiteral("Printer"), printerBox);
    form->addRow(QStringLiteral("Paper"), paperBox);
    form->addRow(QStringLiteral("Paper source"), sourceBox);
    form->addRow(QStringLiteral("Orientation"), orientationBox);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    const PrinterEntry chosen = printers[static_cast<size_t>(printerBox->currentIndex())];
    const PrinterDevMode before = *devMode;
    if (chosen.deviceName != printer->deviceName || chosen.driverName != printer->driverName) {
        // Another printer: its own defaults, since private settings belong to one driver; the
        // print's paper and copies go with it.
        if (!GetPrinterDefaultDevMode(chosen, devMode))
            return -1;
        devMode->paperSize = before.paperSize;
        devMode->paperWidth = before.paperWidth;
        devMode->paperLength = before.paperLength;
        devMode->defaultSource = before.defaultSource;
        devMode->orientation = before.orientation;
        devMode->copies = before.copies;
    }
    *printer = chosen;
    if (!paperFixed) {
        const int code = paperBox->currentData().toInt();
        if (code != 0) {
            devMode->paperSize = static_cast<int16_t>(code);
            devMode->paperWidth = devMode->paperLength = 0;
        }
        devMode->orientation = orientationBox->currentIndex() == 1 ? 2 : 1;
    }
    return 1;
}

} // namespace

bool GetPaperCodeSize(int paperCode, int32_t* width, int32_t* length)
{
    for (const auto& p : kPaperSizes) {
        if (p.code == paperCode) {
            *width = p.width;
            *length = p.length;
            return true;
        }
    }
    return false;
}

std::string DescribePrinterPaper(const PrinterDevMode& dm)
{
    int32_t w = 0, l = 0;
    PaperTenths(dm, &w, &l);
    if (dm.defaultSource == PRINTER_SOURCE_ROLL)
        return Millimetres(w) + " mm roll, " + Millimetres(l) + " mm long";
    // Within half a millimetre: a name's size printed from inches or rounded to tenths.
    for (const NamedPaper& p : kNamedPapers)
        if (std::abs(p.width - w) <= 5 && std::abs(p.length - l) <= 5)
            return p.name;
    return Millimetres(w) + " x " + Millimetres(l) + " mm";
}

PrintSetupView DescribePrintSetup(const PrinterEntry& printer, const PrinterDevMode& devMode,
                                  bool paperFixed)
{
    PrintSetupView view;
    std::vector<PrinterEntry> printers;
    if (EnumeratePrinters(&printers)) {
        for (size_t i = 0; i < printers.size(); ++i) {
            view.printers.push_back(printers[i].deviceName);
            if (printers[i].deviceName == printer.deviceName)
                view.printer = static_cast<int>(i);
        }
    }
    view.paper = DescribePrinterPaper(devMode);
    view.source = SourceName(devMode.defaultSource);
    view.orientation = devMode.orientation == 2 ? "Landscape" : "Portrait";
    view.paperFixed = paperFixed;
    return view;
}

bool EnumeratePrinters(std::vector<PrinterEntry>* out)
{
    out->clear();
    if (CupsEnabled()) {
        for (const QPrinterInfo& info : QPrinterInfo::availablePrinters())
            out->push_back(FromQt(info));
    }
    for (const PrinterEntry& e : ExtraPrinters())
        out->push_back(e);
    out->push_back(FilePrinterEntry());
    return true;
}

std::string GetDefaultPrinterProfileEntry()
{
    const char* env = std::getenv("KESTROVA_DEFAULT_PRINTER");
    if (env != nullptr)
        return env;
    if (CupsEnabled()) {
        const QPrinterInfo def = QPrinterInfo::defaultPrinter();
        if (!def.isNull()) {
            const PrinterEntry e = FromQt(def);
            return e.deviceName + "," + e.driverName + "," + e.portName;
        }
    }
    return std::string(kFilePrinterName) + "," + kFilePrinterDriver + "," + kFilePrinterPort;
}

bool FindPrinter(const PrinterEntry& names, PrinterEntry* out)
{
    std::vector<PrinterEntry> all;
    if (!EnumeratePrinters(&all))
        return false;
    for (const PrinterEntry& e : all) {
        if (e.driverName == names.driverName && e.deviceName == names.deviceName &&
            e.portName == names.portName) {
            *out = e;
            return true;
        }
    }
    return false;
}

bool IsFilePrinter(const PrinterEntry& printer)
{
    if (printer.deviceName == kFilePrinterName && printer.driverName == kFilePrinterDriver)
        return true;
    for (const PrinterEntry& e : ExtraPrinters()) {
        if (e.deviceName == printer.deviceName && e.driverName == printer.driverName &&
            e.portName == printer.portName)
            return true;
    }
    return false;
}

bool GetPrinterDefaultDevMode(const PrinterEntry& printer, PrinterDevMode* out)
{
    PrinterEntry found;
    if (!FindPrinter(printer, &found))
        return false;
    *out = PrinterDevMode{};
    std::strncpy(out->deviceName, printer.deviceName.c_str(), sizeof(out->deviceName) - 1);
    std::strncpy(out->driverName, found.driverName.c_str(), sizeof(out->driverName) - 1);
    if (!IsFilePrinter(found)) {
        QPrinter qp(QPrinter::HighResolution);
        qp.setPrinterName(QString::fromStdString(found.deviceName));
        const QPageSize size = qp.pageLayout().pageSize();
        const QSizeF mm = size.size(QPageSize::Millimeter);
        int32_t w = 0, l = 0;
        bool matched = false;
        for (const auto& p : kPaperSizes) {
            if (std::abs(p.width - mm.width() * 10) < 15 &&
                std::abs(p.length - mm.height() * 10) < 15) {
                out->paperSize = static_cast<int16_t>(p.code);
                matched = true;
            }
        }
        if (!matched && mm.width() > 0) {
            w = static_cast<int32_t>(mm.width() * 10);
            l = static_cast<int32_t>(mm.height() * 10);
            out->paperSize = PRINTER_PAPER_USER;
            out->paperWidth = static_cast<int16_t>(w);
            out->paperLength = static_cast<int16_t>(l);
        }
    }
    return true;
}

bool GetPrinterCaps(const PrinterEntry& printer, const PrinterDevMode& devMode, PrinterCaps* out)
{
    *out = PrinterCaps{};
    if (IsFilePrinter(printer)) {
        FileCaps(devMode, out);
        return true;
    }
    PrinterEntry found;
    if (!FindPrinter(printer, &found))
        return false;
    QPrinter qp(QPrinter::HighResolution);
    SetupQPrinter(qp, found, devMode);
    QtCaps(qp, out);
    return out->resolutionX > 0;
}

std::unique_ptr<PrinterJob> PrinterJob::Create(const PrinterEntry& printer,
                                               const PrinterDevMode& devMode)
{
    if (IsFilePrinter(printer))
        return std::make_unique<FilePrinterJob>(devMode);
    PrinterEntry found;
    if (!FindPrinter(printer, &found))
        return nullptr;
    return std::make_unique<QtPrinterJob>(found, devMode);
}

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
    const std::string home = EnvText("HOME");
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

void SetPrinterFailPageStarts(int count)
{
    g_failPageStarts = count;
}

void SetFilePrinterFailDocumentEnd(int nth)
{
    g_failDocumentEnd = nth;
}

void SetPrintSetupHandler(PrintSetupHandler handler)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_setupHandler = std::move(handler);
}

bool CanShowPrintSetupDialog()
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_setupHandler)
            return true;
    }
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app != nullptr && QGuiApplication::platformName() != QLatin1String("offscreen") &&
           QGuiApplication::platformName() != QLatin1String("minimal");
}

int RunPrintSetupDialog(PrinterEntry* printer, PrinterDevMode* devMode, bool paperFixed)
{
    if (printer == nullptr || devMode == nullptr)
        return -1;
    PrintSetupHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        handler = g_setupHandler;
    }
    if (handler)
        return handler(printer, devMode);
    // A run that found no display has nobody to ask: the print goes on with the settings as
    // they are.
    if (OffscreenForWantOfDisplay())
        return 1;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app == nullptr || QGuiApplication::platformName() == QLatin1String("offscreen") ||
        QGuiApplication::platformName() == QLatin1String("minimal"))
        return 0;
    if (QThread::currentThread() == app->thread())
        return ShowSetupDialogOnUiThread(printer, devMode, paperFixed);
    int result = -1;
    QMetaObject::invokeMethod(
        app, [&] { result = ShowSetupDialogOnUiThread(printer, devMode, paperFixed); },
        Qt::BlockingQueuedConnection);
    return result;
}
