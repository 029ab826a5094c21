// The page recording that lets the file printer draw a page again for its copies, and the band
// joiner that turns the print road's bands of rows into one picture per run.
#pragma once

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <utility>
#include <vector>

#include "platform/DrawTarget.h"
#include "platform/FilePrinterPdf.h"

namespace printerinternal
{

bool SameRegion(const DrawRegion& a, const DrawRegion& b);
// A row of `width` B, G, R pixels as B, G, R, 255: the four bytes a pixel of an opaque image.
void RowToFourBytes(uint8_t* to, const uint8_t* in, int32_t width);
// A picture of B, G, R rows (each padded to whole words) as the four bytes a pixel the PDF
// engine takes as it is; a null image when there is no memory for it.
QImage FourBytesAPixel(const QImage& bgr);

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
    RecordingTarget(std::unique_ptr<DrawTarget> inner, PageRecording* recording, bool draws = true)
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
        const int32_t height =
            inner_->DrawTextWrapped(rect, font, text, length, color, align, measureOnly || !draws_);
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
    // be let go as soon as it is drawn. With `pictures`, every joined picture goes there to be
    // encoded, and what the page draws and keeps is its placeholder.
    BandJoiningTarget(std::unique_ptr<DrawTarget> inner, QPainter* painter,
                      PageRecording* recording = nullptr, bool draws = true, bool drawnOnce = false,
                      PdfPictures* pictures = nullptr)
        : inner_(std::move(inner)), painter_(painter), recording_(recording),
          draws_(draws || recording == nullptr), drawnOnce_(drawnOnce), pictures_(pictures),
          paints_(draws_ && pictures == nullptr)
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
        if (pictures_ != nullptr) {
            ToPictures(place, draw);
        } else if (refOwner_) {
            // The run lies in the picture's own memory, which the image holds.
            auto* holder = new std::shared_ptr<const void>(std::move(refOwner_));
            QImage image(
                refBase_, srcWidth_, bufferRows_, static_cast<qsizetype>(refStride_),
                QImage::Format_BGR888,
                [](void* info) { delete static_cast<std::shared_ptr<const void>*>(info); }, holder);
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
    // The run goes to the document's pictures and its placeholder is drawn and kept in its
    // place; the rows (three bytes a pixel, as they came) go with it, and are let go as soon
    // as they are encoded.
    template <typename Draw> void ToPictures(const QRect& place, const Draw& draw)
    {
        PictureRows rows;
        rows.width = srcWidth_;
        rows.height = bufferRows_;
        rows.bytesPerPixel = 3;
        if (refOwner_) {
            rows.owner = std::move(refOwner_);
            rows.base = refBase_;
            rows.stride = refStride_;
            refBase_ = nullptr;
        } else {
            size_t length = 0;
            uint8_t* data = buffer_.Release(&length);
            rows.owner = std::shared_ptr<const void>(data, [length](const void* d) {
                JoinBuffer::Unmap(static_cast<uint8_t*>(const_cast<void*>(d)), length);
            });
            rows.base = data;
            rows.stride = KeptRowBytes(srcWidth_);
        }
        const QImage placeholder = pictures_->Add(rows);
        if (!placeholder.isNull()) {
            const auto drawPlaceholder = [place, placeholder](DrawTarget*, QPainter* painter) {
                painter->drawImage(place, placeholder);
            };
            if (draws_)
                drawPlaceholder(nullptr, painter_);
            if (recording_ != nullptr)
                recording_->Add(drawPlaceholder);
            return;
        }
        // The pictures take no more: the rows are drawn as they are.
        auto* holder = new std::shared_ptr<const void>(rows.owner);
        QImage image(
            rows.base, rows.width, rows.height, static_cast<qsizetype>(rows.stride),
            QImage::Format_BGR888,
            [](void* info) { delete static_cast<std::shared_ptr<const void>*>(info); }, holder);
        if (!draws_) {
            KeepToDraw(std::move(image), draw);
            return;
        }
        const QImage drawn = FourBytesAPixel(image);
        draw(painter_, drawn);
        if (recording_ != nullptr)
            recording_->Add(
                [draw, drawn](DrawTarget*, QPainter* painter) { draw(painter, drawn); });
    }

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
        const bool keepsInPlace = !paints_ && source.owner && !source.bottomUp && src.left == 0 &&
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
            if (paints_)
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
        return paints_ ? w * 4 : (w * 3 + 3) / 4 * 4;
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
                const size_t room = (std::max(bytes, kMaxBlockBytes) + kPage - 1) / kPage * kPage;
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
    PdfPictures* pictures_;
    // Pixels go to the painter: four bytes a pixel, drawn as they are joined.
    bool paints_;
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

} // namespace printerinternal
