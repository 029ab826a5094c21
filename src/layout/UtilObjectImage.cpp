// The picture object and the photo frames: turn and fit in the cell, preview drawing, the
// print temporaries, and the streaming of corrected rows strip by strip; captions and cut
// guides of frames; the empty frame.
#include "layout/UtilObject.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/DrawHelpers.h"
#include "common/Paths.h"
#include "common/Result.h"
#include "common/Strings.h"
#include "common/UtilFile.h"
#include "imaging/ImageRotateToFile.h"
#include "imaging/MemoryPicture.h"
#include "imaging/PrintCorrection.h"
#include "layout/PrintTemporaries.h"

namespace
{
constexpr int kRowsPerStep = 10;

RECT Shift(const RECT& r, int32_t dx, int32_t dy)
{
    return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}
RECT Intersect(const RECT& a, const RECT& b)
{
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    return r;
}
bool IsEmpty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}
RECT Union(const RECT& a, const RECT& b)
{
    if (IsEmpty(a))
        return b;
    if (IsEmpty(b))
        return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}
int32_t Tenths(int value, int unitsPerInch)
{
    return static_cast<int32_t>(int64_t(value) * unitsPerInch / 254);
}
int32_t ResY(const PrinterResolution& r)
{
    return r.resolutionOverride != 0 ? r.resolutionOverride : r.resolutionY;
}
} // namespace

struct ImagePrintState {
    RECT clip, cell, fitted; // printer pixels of the page
    ColorMatchSetup colorSetup;
    int colorConversion = 0;
    PrintContinueCallback callback = nullptr;
    intptr_t user = 0;
    std::string temps[3]; // roll, DSCNR, resize
    PhotoCorrection correction;
    std::unique_ptr<UtilImageFile> file;
    bool reading = false;
    int32_t width = 0, height = 0;
    UtilImageCorrect corrector;
    PhotoMetadata meta;
    int lookahead = 0;
    // Given the final picture's rows by the last pass that makes them, for the correction's
    // analysis; empty when nothing is analysed that way.
    RowSink sink;
    std::vector<uint8_t> source, mask, corrected, bgr;
    int32_t nextRow = 0;  // source rows read
    int32_t rowsDone = 0; // corrected rows output
    bool pending = false;
    int32_t pendingRows = 0;
    RECT pendingRect;
};

// ---- Picture ----------------------------------------------------------------------------

UtilObjectImage::UtilObjectImage(const char* path, const LayoutFrameRecord* record,
                                 const LayoutPaperInfo* paper, const DocumentResources* resources,
                                 int type)
    : UtilObjectPrimitive(type, paper), record_(record), resources_(resources)
{
    CopyString(pathStore_, sizeof(pathStore_), path ? path : "");
    path_ = pathStore_;
    if (path_[0] != '\0') {
        std::unique_ptr<UtilImageFile> file(OpenImageFile(path_, IMAGE_MODE_READ));
        if (file && file->GetInfo(&info_) == 0 && info_.width >= 32 && info_.height >= 32 &&
            info_.width <= kMaxImageSide && info_.height <= kMaxImageSide)
            valid_ = 1;
    }
    if (valid_)
        UtilObjectImage::Recalc();
}

UtilObjectImage::~UtilObjectImage()
{
    UtilObjectImage::PrintEnd();
}

int UtilObjectImage::DecideRotation() const
{
    if (!record_->autoTurn)
        return record_->rotation;
    const RECT& c = record_->rect;
    const bool cellWide = c.right - c.left > c.bottom - c.top;
    const bool cellTall = c.bottom - c.top > c.right - c.left;
    const bool picWide = info_.width > info_.height, picTall = info_.height > info_.width;
    return (cellWide && picTall) || (cellTall && picWide) ? 90 : 0;
}

int UtilObjectImage::GetFitMode() const
{
    return record_->fit;
}

void UtilObjectImage::FitImageRect(RECT* out, SIZE pic, const RECT& cell) const
{
    const int64_t cw = cell.right - cell.left, ch = cell.bottom - cell.top;
    if (pic.cx <= 0 || pic.cy <= 0 || cw <= 0 || ch <= 0) {
        *out = cell;
        return;
    }
    const bool fit = GetFitMode() == 1;
    // Compare the aspect ratios: cw / ch against pic.cx / pic.cy.
    const bool cellWider = cw * pic.cy > ch * pic.cx;
    int64_t w, h;
    if (cellWider == fit) {
        h = ch;
        w = ch * pic.cx / pic.cy;
    } else {
        w = cw;
        h = cw * pic.cy / pic.cx;
    }
    out->left = cell.left + static_cast<int32_t>((cw - w) / 2);
    out->top = cell.top + static_cast<int32_t>((ch - h) / 2);
    out->right = out->left + static_cast<int32_t>(w);
    out->bottom = out->top + static_cast<int32_t>(h);
}

void UtilObjectImage::Recalc()
{
    if (!valid_)
        return;
    cell_ = record_->rect;
    turn_ = DecideRotation() % 360;
    const bool across = turn_ == 90 || turn_ == 270;
    const SIZE pic = across ? SIZE{info_.height, info_.width} : SIZE{info_.width, info_.height};
    if (record_->verticalOpen || record_->horizontalOpen)
        cell_.bottom = cell_.top + static_cast<int32_t>(int64_t(cell_.right - cell_.left) * pic.cy /
                                                        std::max(pic.cx, 1));
    FitImageRect(&fitted_, pic, cell_);
    cell_ = Shift(cell_, 0, offset_);
    fitted_ = Shift(fitted_, 0, offset_);
    clip_ = record_->clipFlag ? Shift(record_->clip, 0, offset_) : cell_;
}

RECT UtilObjectImage::GetDrawRect() const
{
    return valid_ ? cell_ : RECT{};
}

int UtilObjectImage::DrawImage(const PreviewTarget& t, const RECT& fitted, const RECT& clip)
{
    const int32_t fw = fitted.right - fitted.left, fh = fitted.bottom - fitted.top;
    if (fw <= 0 || fh <= 0)
        return 0;
    const SIZE surfaceSize{t.surface.header.biWidth, std::abs(t.surface.header.biHeight)};
    const RECT visible =
        Intersect(Intersect(fitted, clip), RECT{0, 0, surfaceSize.cx, surfaceSize.cy});
    if (IsEmpty(visible))
        return 0;
    const bool across = turn_ == 90 || turn_ == 270;
    SIZE box = across ? SIZE{fh, fw} : SIZE{fw, fh};
    char thumb[512] = {};
    const char* source = path_;
    if (fw <= 200 && fh <= 200 && GetThumbnailPath(thumb, sizeof(thumb)) && CheckFileExists(thumb))
        source = thumb;
    // A zoomed picture is read only as far as the view needs (small frames keep the whole
    // read, which may take the file's own thumbnail).
    if (source == path_ && (fw > 200 || fh > 200) && (visible.left != fitted.left || visible.top != fitted.top ||
                            visible.right != fitted.right || visible.bottom != fitted.bottom)) {
        const int part = DrawVisiblePart(t, fitted, visible, box);
        if (part != ERR_UNSUPPORTED)
            return part;
    }
    DibImage read;
    int rc = LoadImageDib(source, &read, &box);
    if (rc != 0 && source != path_)
        rc = LoadImageDib(path_, &read, &box);
    if (rc != 0)
        return rc;
    DibImage turned;
    const DibImage* picture = &read;
    if (turn_ != 0) {
        if ((rc = RotateImage(&turned, read, turn_)) != 0) {
            FreeDibImage(&read);
            return rc;
        }
        picture = &turned;
    }
    const int32_t pw = picture->header.biWidth, ph = std::abs(picture->header.biHeight);
    const RECT src{static_cast<int32_t>(int64_t(visible.left - fitted.left) * pw / fw),
                   static_cast<int32_t>(int64_t(visible.top - fitted.top) * ph / fh),
                   static_cast<int32_t>(int64_t(visible.right - fitted.left) * pw / fw),
                   static_cast<int32_t>(int64_t(visible.bottom - fitted.top) * ph / fh)};
    if (!IsEmpty(src))
        rc = DrawDibScaledMasked(t.surface, visible, *picture, src);
    FreeDibImage(&turned);
    FreeDibImage(&read);
    return rc;
}

int UtilObjectImage::DrawPreview(const PreviewTarget& t)
{
    if (!valid_)
        return ERR_OPEN;
    RECT cell, fitted, clip;
    ScaleRectToPreview(&cell, cell_, t.paper, t.preview);
    ScaleRectToPreview(&fitted, fitted_, t.paper, t.preview);
    ScaleRectToPreview(&clip, clip_, t.paper, t.preview);
    cell = Shift(cell, -t.offset.x, -t.offset.y);
    fitted = Shift(fitted, -t.offset.x, -t.offset.y);
    clip = Shift(clip, -t.offset.x, -t.offset.y);
    return DrawImage(t, fitted, record_->clipFlag ? clip : cell);
}

void UtilObjectImage::PrepareFilterSettings(PhotoCorrection* correction)
{
    *correction = PhotoCorrection{};
    if (HasMask())
        return;
    correction->kind = CORRECTION_SCENE;
    if (print_ && print_->meta.hasPrintMatching) {
        ColorSetupFromPhotoInfo(&print_->colorSetup, print_->meta, COLOR_LAYOUT_RGB);
        correction->kind = CORRECTION_PRINTMATCHING;
    }
}

std::vector<std::string> UtilObjectImage::TemporaryPaths() const
{
    return lastTemps_;
}

namespace
{
// Read by print workers, set by whoever tunes it.
std::atomic<size_t> g_printMemoryBudget{kDefaultPrintMemoryBudget};
} // namespace

size_t SetPrintMemoryBudget(size_t bytes)
{
    return g_printMemoryBudget.exchange(bytes);
}

bool UtilObjectImage::FitsPrintMemory(int32_t width, int32_t height, int copies) const
{
    const size_t bytes = MemoryPicture::BytesFor(width, height);
    return bytes != 0 && g_printMemoryBudget.load() / size_t(copies) >= bytes;
}

int UtilObjectImage::PrepareInMemory(int32_t tw, int32_t th, bool denoise)
{
    ImagePrintState& s = *print_;
    std::unique_ptr<UtilImageFile> picture;
    int rc = 0;
    if (tw > 0 || turn_ != 0) {
        auto reduced = std::make_unique<MemoryPicture>();
        if ((rc = ResampleTurnToMemory(reduced.get(), path_, tw, th, turn_, s.callback, s.user,
                                       s.colorConversion, &s.colorSetup)) != 0)
            return rc;
        s.colorConversion = 0;
        picture = std::move(reduced);
    }
    if (denoise) {
        std::unique_ptr<UtilImageFile> source =
            picture ? std::move(picture)
                    : std::unique_ptr<UtilImageFile>(OpenImageFile(path_, IMAGE_MODE_READ));
        if (!source)
            return ERR_BADFILE;
        auto quiet = std::make_unique<MemoryPicture>();
        if ((rc = ConvertImage(quiet.get(), source.get(), s.colorConversion, &s.colorSetup)) != 0)
            return rc;
        s.colorConversion = 0;
        picture = std::move(quiet);
    }
    s.file = std::move(picture);
    return 0;
}

int UtilObjectImage::PrepareThroughFiles(bool reduce, int32_t tw, int32_t th, bool denoise)
{
    ImagePrintState& s = *print_;
    std::string work = path_;
    char temp[512];
    int rc = 0;
    // Only the pass that writes the final picture shows its rows.
    const RowSink* sink = s.sink ? &s.sink : nullptr;
    if (reduce) {
        if (CreateUniqueTempFile(temp, sizeof(temp), "resize", "rgb") != 0)
            return ERR_CREATE;
        s.temps[2] = temp;
        PrintTemporaryLedger::Note(temp);
        if ((rc = ResampleImageToBmp(temp, work.c_str(), tw, th, s.colorConversion, &s.colorSetup,
                                     turn_ == 0 && !denoise ? sink : nullptr)) != 0)
            return rc;
        s.colorConversion = 0;
        work = temp;
    }
    if (turn_ != 0) {
        std::unique_ptr<UtilImageFile> src(OpenImageFile(work.c_str(), IMAGE_MODE_READ));
        ImageInfo info;
        if (!src || src->GetInfo(&info) != 0)
            return ERR_BADFILE;
        if (CreateUniqueTempFile(temp, sizeof(temp), "roll", "rgb") != 0)
            return ERR_CREATE;
        s.temps[0] = temp;
        PrintTemporaryLedger::Note(temp);
        if ((rc = RollImageFile(temp, src.get(), info, turn_, s.callback, s.user, 0,
                                s.colorConversion, &s.colorSetup, denoise ? nullptr : sink)) != 0)
            return rc;
        s.colorConversion = 0;
        work = temp;
    }
    if (denoise) {
        if (CreateUniqueTempFile(temp, sizeof(temp), "DSCNR", "rgb") != 0)
            return ERR_CREATE;
        s.temps[1] = temp;
        PrintTemporaryLedger::Note(temp);
        if ((rc = ConvertImageToBmp(temp, work.c_str(), s.colorConversion, &s.colorSetup, sink)) !=
            0)
            return rc;
        s.colorConversion = 0;
        work = temp;
    }
    s.file.reset(OpenImageFile(work.c_str(), IMAGE_MODE_READ));
    return s.file ? 0 : ERR_BADFILE;
}

int UtilObjectImage::PrintPrepare(const PrintPrepareArgs& args)
{
    if (!valid_)
        return ERR_OPEN;
    PrintEnd();
    print_.reset(new (std::nothrow) ImagePrintState());
    if (!print_)
        return ERR_NOMEMORY;
    ImagePrintState& s = *print_;
    s.callback = args.callback;
    s.user = args.user;
    const PrinterResolution& res = args.settings->resolution;
    LayoutRectToPrinter(&s.cell, cell_, *paper_, res);
    LayoutRectToPrinter(&s.fitted, fitted_, *paper_, res);
    LayoutRectToPrinter(&s.clip, clip_, *paper_, res);
    if (args.printMode == 2 && paper_->rollBorderless) {
        const int32_t down = static_cast<int32_t>(int64_t(36) * ResY(res) / paper_->unitsPerInch);
        s.cell = Shift(s.cell, 0, down);
        s.fitted = Shift(s.fitted, 0, down);
        s.clip = Shift(s.clip, 0, down);
    }
    // The picture's own metadata: print-matching values and its colour setup.
    SetEmptyPhotoMetadata(&s.meta);
    {
        std::unique_ptr<UtilImageFile> file(OpenImageFile(path_, IMAGE_MODE_READ));
        if (!file || file->GetPhotoMetadata(&s.meta, nullptr, nullptr) != 0)
            SetEmptyPhotoMetadata(&s.meta);
    }
    // The correction of this picture is merged on its own copy of the job's record, so the
    // next picture of the page is judged by the same rule.
    PrepareFilterSettings(&s.correction);
    if (!IsCorrectionNone(s.correction)) {
        PrintCorrectionRecord record =
            args.correction != nullptr ? *args.correction : PrintCorrectionRecord{};
        const int mode = record.mode;
        MergeCorrectSettings(&s.correction, &record);
        // Colour matching follows the camera's data when the program corrects.
        s.colorConversion =
            s.correction.kind == CORRECTION_PRINTMATCHING && s.meta.hasPrintMatching && mode == 1
                ? 1
                : 0;
        if (s.colorConversion)
            ColorSetupFromPhotoInfo(&s.colorSetup, s.meta, COLOR_LAYOUT_RGB);
    }
    // Masked pictures are printed as they are: their mask rows follow the source rows.
    if (HasMask())
        s.correction = PhotoCorrection{};
    const bool across = turn_ == 90 || turn_ == 270;
    const int32_t fw = fitted_.right - fitted_.left, fh = fitted_.bottom - fitted_.top;
    const int32_t tw = across ? fh : fw, th = across ? fw : fh;
    const bool reduce = !HasMask() && tw > 0 && th > 0 && tw < info_.width && th < info_.height;
    const bool denoise = WantsNoiseReduction(info_, s.correction, s.meta);
    int rc = 0;
    const bool inMemory = !HasMask() && (reduce || turn_ != 0 || denoise) &&
                          FitsPrintMemory(reduce ? tw : info_.width, reduce ? th : info_.height,
                                          (reduce || turn_ != 0) && denoise ? 2 : 1);
    // A picture made here is analysed from the rows that make it, not read again: the final
    // pass of the temporary files shows them as it writes, a picture in memory is read where it
    // lies. The sides are those of the reduced picture, turned.
    const int32_t madeW = reduce ? tw : info_.width, madeH = reduce ? th : info_.height;
    const int32_t finalW = across ? madeH : madeW, finalH = across ? madeW : madeH;
    const bool made = reduce || turn_ != 0 || denoise;
    const bool streamed = made && s.corrector.BeginRows(finalW, finalH, s.correction);
    if (streamed && !inMemory)
        s.sink = [&s](const uint8_t* rows, int32_t count) { s.corrector.AddRows(rows, count); };
    if (inMemory)
        rc = PrepareInMemory(reduce ? tw : 0, reduce ? th : 0, denoise);
    else
        rc = PrepareThroughFiles(reduce, tw, th, denoise);
    s.sink = nullptr;
    if (rc != 0)
        return rc;
    if (streamed && inMemory)
        if (auto* memory = dynamic_cast<MemoryPicture*>(s.file.get()))
            if (const uint8_t* rows = memory->PlainRows(0, memory->Height()))
                s.corrector.AddRows(rows, memory->Height());
    ImageInfo info;
    if ((rc = s.file->GetInfo(&info)) != 0)
        return rc;
    s.width = info.width;
    s.height = info.height;
    if (static_cast<uint64_t>(s.width) * 3 * (kRowsPerStep + 64) > (uint64_t(1) << 31))
        return ERR_BADFILE;
    PrintCorrectionRecord record =
        args.correction != nullptr ? *args.correction : PrintCorrectionRecord{};
    const bool analysed = streamed && info.width == finalW && info.height == finalH &&
                          s.corrector.FinishRows(s.correction, record, &s.meta, &s.lookahead);
    if (!analysed &&
        (rc = s.corrector.Analyze(s.file.get(), s.correction, record, s.colorConversion,
                                  &s.colorSetup, &s.meta, &s.lookahead)) != 0)
        return rc;
    if (s.file->BeginRead() != 0)
        return ERR_READ;
    s.reading = true;
    const size_t row = size_t(s.width) * 3;
    try {
        s.source.resize(row * size_t(kRowsPerStep + s.lookahead));
        s.corrected.resize(row * size_t(kRowsPerStep + 2 * s.lookahead));
        s.bgr.resize(row * size_t(kRowsPerStep + 2 * s.lookahead));
        if (info.hasMask)
            s.mask.resize(size_t(s.width) * size_t(kRowsPerStep + s.lookahead));
    } catch (const std::bad_alloc&) {
        return ERR_NOMEMORY;
    }
    return 0;
}

int UtilObjectImage::OutputChunk(const PrintTarget& target, const RECT& strip)
{
    ImagePrintState& s = *print_;
    const int32_t rows = s.pendingRows;
    const RECT dst = Shift(s.pendingRect, 0, -strip.top);
    const RECT clip = Shift(record_->clipFlag ? s.clip : s.cell, 0, -strip.top);
    if (rows <= 0 || IsEmpty(dst))
        return 0;
    if (target.canvas != nullptr && !s.mask.empty()) {
        // Through the mask onto the canvas: nearest neighbour, blended per pixel.
        const DibSurface& c = *target.canvas;
        const int32_t cw = c.header.biWidth, ch = std::abs(c.header.biHeight);
        const RECT area = Intersect(Intersect(dst, clip), RECT{0, 0, cw, ch});
        const size_t stride = GetDibStride(size_t(cw) * 24);
        const int64_t dw = dst.right - dst.left, dh = dst.bottom - dst.top;
        for (int32_t y = area.top; y < area.bottom; ++y) {
            const int32_t sy = static_cast<int32_t>(int64_t(y - dst.top) * rows / dh);
            uint8_t* out = c.pixels + size_t(ch - 1 - y) * stride;
            const uint8_t* in = s.bgr.data() + size_t(sy) * s.width * 3;
            const uint8_t* m = s.mask.data() + size_t(sy) * s.width;
            for (int32_t x = area.left; x < area.right; ++x) {
                const int32_t sx = static_cast<int32_t>(int64_t(x - dst.left) * s.width / dw);
                const int a = m[sx];
                for (int k = 0; k < 3; ++k) {
                    uint8_t& o = out[size_t(x) * 3 + k];
                    o = a == 255 ? in[sx * 3 + k]
                                 : static_cast<uint8_t>((a * in[sx * 3 + k] + (256 - a) * o) >> 8);
                }
            }
        }
        return 0;
    }
    PixelView view;
    view.pixels = s.bgr.data();
    view.width = s.width;
    view.height = rows;
    view.stride = size_t(s.width) * 3;
    view.bottomUp = false;
    target.dc->StretchPixels(dst, view, RECT{0, 0, s.width, rows});
    return 0;
}

int UtilObjectImage::PrintNextLines(const PrintTarget& target, const RECT& strip)
{
    ImagePrintState& s = *print_;
    if (strip.bottom <= s.fitted.top)
        return 0;
    if (s.pending) {
        OutputChunk(target, strip);
        if (strip.bottom < s.pendingRect.bottom)
            return 0;
        s.pending = false;
    }
    const int64_t fh = s.fitted.bottom - s.fitted.top;
    const size_t row = size_t(s.width) * 3;
    while (s.rowsDone < s.height) {
        if (s.callback != nullptr && !s.callback(s.user))
            return ERR_ABORTED;
        const int32_t want = s.nextRow == 0 ? kRowsPerStep + s.lookahead : kRowsPerStep;
        const int32_t toRead = std::min(want, s.height - s.nextRow);
        const bool last = s.nextRow + toRead >= s.height;
        const int32_t toWrite =
            last ? s.height - s.rowsDone : std::min(kRowsPerStep, s.height - s.rowsDone);
        // Rows that pass uncorrected are turned into B, G, R straight from where they were
        // read, and from a picture in memory without reading them out first.
        const bool through = toRead == toWrite && s.mask.empty() && s.corrector.PassesThrough();
        const uint8_t* rows = nullptr;
        if (through)
            if (auto* memory = dynamic_cast<MemoryPicture*>(s.file.get()))
                rows = memory->PlainRows(s.nextRow, toRead);
        if (toRead > 0 && rows == nullptr) {
            const int rc = s.file->ReadLines(
                s.source.data(), s.mask.empty() ? nullptr : s.mask.data(), s.nextRow, toRead);
            if (rc != 0)
                return rc;
        }
        if (through) {
            if (rows == nullptr)
                rows = s.source.data();
        } else {
            s.corrector.ApplyLines(s.corrected.data(), s.source.data(), toWrite, toRead);
            rows = s.corrected.data();
        }
        for (int32_t i = 0; i < toWrite; ++i) {
            const uint8_t* in = rows + size_t(i) * row;
            uint8_t* out = s.bgr.data() + size_t(i) * row;
            // Words of four bytes while a fourth can be read and written (the extra byte is
            // the next pixel's, written again right after); the row's last pixel by bytes.
            static_assert(std::endian::native == std::endian::little);
            int32_t x = 0;
            for (; x + 1 < s.width; ++x) {
                uint32_t v;
                std::memcpy(&v, in + x * 3, 4);
                v = (v & 0xFF00FF00u) | ((v & 0xFFu) << 16) | ((v >> 16) & 0xFFu);
                std::memcpy(out + x * 3, &v, 4);
            }
            for (; x < s.width; ++x) {
                out[x * 3] = in[x * 3 + 2];
                out[x * 3 + 1] = in[x * 3 + 1];
                out[x * 3 + 2] = in[x * 3];
            }
        }
        s.nextRow += toRead;
        const int32_t y0 = s.fitted.top + static_cast<int32_t>(int64_t(s.rowsDone) * fh / s.height);
        s.rowsDone += toWrite;
        const int32_t y1 = s.fitted.top + static_cast<int32_t>(int64_t(s.rowsDone) * fh / s.height);
        s.pendingRows = toWrite;
        s.pendingRect = RECT{s.fitted.left, y0, s.fitted.right, y1};
        if (y1 > y0)
            OutputChunk(target, strip);
        if (y1 > strip.bottom) {
            s.pending = true;
            return 0;
        }
    }
    return 0;
}

int UtilObjectImage::PrintBand(const PrintTarget& target, const LayoutPrintSettings&,
                               const RECT& strip)
{
    if (!print_ || !print_->file)
        return 0;
    RECT clip = Shift(record_->clipFlag ? print_->clip : print_->cell, 0, -strip.top);
    clip.top = std::max(clip.top, 0);
    clip.bottom = std::min(clip.bottom, kMaxStripRows);
    DrawRegion saved;
    const bool hadClip = target.dc->GetClip(&saved);
    DrawRegion region = MakeRectRegion(clip);
    if (hadClip)
        region = CombineRegions(saved, region, RGN_AND);
    target.dc->SetClip(&region);
    const int rc = PrintNextLines(target, strip);
    target.dc->SetClip(hadClip ? &saved : nullptr);
    return rc;
}

void UtilObjectImage::PrintEnd()
{
    if (!print_)
        return;
    ImagePrintState& s = *print_;
    if (s.reading && s.file)
        s.file->EndRead();
    s.file.reset();
    s.corrector.End();
    lastTemps_.clear();
    for (const std::string& t : s.temps) {
        if (!t.empty()) {
            RemoveFile(t.c_str());
            lastTemps_.push_back(t);
        }
    }
    print_.reset();
}

// ---- Frame ------------------------------------------------------------------------------

UtilObjectFrame::UtilObjectFrame(PhotoRecord* photo, const LayoutFrameRecord* record,
                                 const FrameSettings& settings, const PhotoInfoBlock blocks[4],
                                 const LayoutPaperInfo* paper, const DocumentResources* resources,
                                 int mode)
    : UtilObjectImage(photo ? photo->path : "", record, paper, resources, OBJ_FRAME), photo_(photo),
      settings_(settings), mode_(mode)
{
    for (int i = 0; i < 4; ++i)
        blocks_[i] = blocks[i];
    if (valid_)
        UtilObjectFrame::Recalc();
}

UtilObjectFrame::UtilObjectFrame(const LayoutFrameRecord* record, const LayoutPaperInfo* paper,
                                 const DocumentResources* resources, int type)
    : UtilObjectImage("", record, paper, resources, type)
{
}

bool UtilObjectFrame::SingleRollFrame() const
{
    return paper_->sheetOrRoll == 2 && paper_->photoFrameCount <= 1;
}

int UtilObjectFrame::DecideRotation() const
{
    const int userTurned = photo_ != nullptr && photo_->userRotation != 0;
    if (record_->autoTurn && !userTurned)
        return UtilObjectImage::DecideRotation();
    const int photoTurn = photo_ ? photo_->rotation : 0;
    int turn = record_->rotation + photoTurn;
    if (record_->autoTurn && userTurned && paper_->horizontal)
        turn = photoTurn + 90;
    return ((turn % 360) + 360) % 360;
}

int UtilObjectFrame::GetFitMode() const
{
    if (mode_ == 1)
        return record_->fit;
    if (settings_.v[FS_TRIM] == 0)
        return 1;
    if (settings_.v[FS_PANO_OFF] == 1)
        return 0;
    const int64_t w = info_.width, h = info_.height;
    return w > 2 * h || h > 2 * w ? 1 : 0;
}

void UtilObjectFrame::Recalc()
{
    if (!valid_)
        return;
    const int upi = paper_->unitsPerInch;
    turn_ = DecideRotation();
    const bool across = turn_ == 90 || turn_ == 270;
    const SIZE pic = across ? SIZE{info_.height, info_.width} : SIZE{info_.width, info_.height};
    const int size = settings_.v[FS_PRINT_SIZE];
    const int32_t d20 = Tenths(20, upi), d40 = Tenths(40, upi), d50 = Tenths(50, upi),
                  d75 = Tenths(75, upi);
    const bool sheetOrMany = paper_->sheetOrRoll != 2 || paper_->photoFrameCount > 1;
    if (record_->verticalOpen || record_->horizontalOpen) {
        cell_ = record_->rect;
        const int32_t tb = paper_->rollBorderless ? d75 : d50;
        if (size == 2)
            cell_ = RECT{cell_.left + d75, cell_.top + tb, cell_.right - d75, cell_.top + tb};
        cell_.bottom = cell_.top + static_cast<int32_t>(int64_t(cell_.right - cell_.left) * pic.cy /
                                                        std::max(pic.cx, 1));
        outer_ = cell_;
        if (size == 2)
            outer_ = RECT{cell_.left - d75, cell_.top - tb, cell_.right + d75, cell_.bottom + tb};
        fitted_ = cell_;
    } else {
        outer_ = cell_ = record_->rect;
        if (size == 0) {
            if (sheetOrMany) {
                cell_ =
                    RECT{cell_.left - d20, cell_.top - d20, cell_.right + d20, cell_.bottom + d20};
            } else {
                cell_.bottom += d40;
                outer_ = Shift(outer_, 0, d20);
            }
        } else if (size == 2) {
            if (sheetOrMany) {
                cell_ =
                    RECT{cell_.left + d40, cell_.top + d40, cell_.right - d40, cell_.bottom - d40};
            } else {
                const int32_t tb = paper_->rollBorderless ? d75 : d50;
                cell_ =
                    RECT{cell_.left + d75, cell_.top + tb, cell_.right - d75, cell_.bottom - tb};
            }
        }
        FitImageRect(&fitted_, pic, cell_);
    }
    cell_ = Shift(cell_, 0, offset_);
    fitted_ = Shift(fitted_, 0, offset_);
    outer_ = Shift(outer_, 0, offset_);
    if (printMode_ == 2 && paper_->rollBorderless)
        outer_ = Shift(outer_, 0, 36);
    clip_ = record_->clipFlag ? Shift(record_->clip, 0, offset_) : cell_;
    LayoutCaptions();
}

void UtilObjectFrame::LayoutCaptions()
{
    const bool inside = settings_.v[FS_CAPTION_POS] == 0;
    const PhotoInfoBlock& right = blocks_[inside ? 3 : 2];
    const PhotoInfoBlock& left = blocks_[inside ? 1 : 0];
    auto place = [&](const RECT& block, POINT corner) { return Shift(block, corner.x, corner.y); };
    if (!paper_->horizontal) {
        rightRect_ = place(right.rect, POINT{outer_.right, outer_.bottom});
        leftRect_ = place(left.rect, POINT{outer_.left, outer_.bottom});
    } else {
        rightRect_ = place(right.rect, POINT{outer_.left, outer_.bottom});
        leftRect_ = place(left.rect, POINT{outer_.left, outer_.top});
    }
    if (inside && record_->horizontalOpen) {
        rightRect_.top = outer_.top + right.rect.top;
        rightRect_.bottom = outer_.bottom + right.rect.bottom;
        leftRect_.top = outer_.top + left.rect.top;
        leftRect_.bottom = outer_.bottom + left.rect.bottom;
    }
    BuildLeftCaption();
    BuildRightCaption();
}

void UtilObjectFrame::BuildLeftCaption()
{
    leftText_[0] = '\0';
    if (photo_ == nullptr || settings_.v[FS_CAPTION_POS] == -1)
        return;
    if (settings_.v[FS_TITLE_AUTO] && photo_->titleText[0] != '\0') {
        CopyString(leftText_, sizeof(leftText_), photo_->titleText);
        return;
    }
    switch (settings_.v[FS_LEFT]) {
    case 0:
        std::snprintf(leftText_, sizeof(leftText_), "%d",
                      settings_.v[FS_NUM_ORDER] == 0 ? photo_->ordinal : photo_->photoNumber);
        break;
    case 1:
        if (photo_->source != PHOTO_SOURCE_SCANNER) {
            const char* slash = std::strrchr(photo_->path, kPathSep);
            if (slash != nullptr)
                CopyString(leftText_, sizeof(leftText_), slash + 1);
        }
        break;
    case 2:
        CopyString(leftText_, sizeof(leftText_), photo_->titleText);
        break;
    default:
        break;
    }
}

void UtilObjectFrame::BuildRightCaption()
{
    rightText_[0] = '\0';
    if (photo_ == nullptr || photo_->source == PHOTO_SOURCE_SCANNER ||
        settings_.v[FS_CAPTION_POS] == -1)
        return;
    switch (settings_.v[FS_RIGHT]) {
    case 0:
        CopyString(rightText_, sizeof(rightText_), photo_->shootingDate);
        break;
    case 2:
        CopyString(rightText_, sizeof(rightText_), photo_->fileDate);
        break;
    case 1: {
        std::string t;
        const char* parts[5] = {photo_->shutterText, photo_->fNumberText, photo_->isoText,
                                photo_->modelText, photo_->flashText};
        for (int i = 0; i < 5; ++i)
            if (settings_.v[FS_EXP + i] && parts[i][0] != '\0')
                t += std::string(parts[i]) + " ";
        CopyString(rightText_, sizeof(rightText_), t.c_str());
        break;
    }
    default:
        break;
    }
}

RECT UtilObjectFrame::GetDrawRect() const
{
    if (!valid_)
        return RECT{};
    RECT r = outer_;
    if (SingleRollFrame() && settings_.v[FS_PRINT_SIZE] == 0)
        r.bottom += Tenths(20, paper_->unitsPerInch);
    if (rightText_[0] != '\0')
        r = Union(r, rightRect_);
    if (leftText_[0] != '\0')
        r = Union(r, leftRect_);
    return r;
}

void UtilObjectFrame::GetCellRect(RECT* out, SIZE preview, SIZE paper) const
{
    ScaleRectToPreview(out, record_->clipFlag ? clip_ : outer_, paper, preview);
}

int UtilObjectFrame::HasPrintMatchingPhoto() const
{
    return valid_ && photo_ && photo_->correction.kind == CORRECTION_PRINTMATCHING ? 1 : 0;
}

void UtilObjectFrame::GetPhotoRecord(PhotoRecord* out) const
{
    if (valid_ && photo_)
        *out = *photo_;
}

void UtilObjectFrame::SetPhotoRecord(const PhotoRecord& record)
{
    if (photo_ == nullptr)
        return;
    *photo_ = record;
    Recalc();
}

void UtilObjectFrame::SetFrameSettings(const FrameSettings& settings)
{
    settings_ = settings;
    Recalc();
}

void UtilObjectFrame::SetDisplayMode(int mode)
{
    mode_ = mode;
    Recalc();
}

int UtilObjectFrame::GetPhotoSourceId() const
{
    return valid_ && photo_ ? photo_->source : 0;
}

int UtilObjectFrame::GetThumbnailPath(char* out, size_t size) const
{
    if (photo_ == nullptr || resources_ == nullptr || resources_->thumbnailFolder[0] == '\0' ||
        photo_->cacheName[0] == '\0')
        return 0;
    return JoinPath(out, size, resources_->thumbnailFolder, photo_->cacheName) == 0 ? 1 : 0;
}

void UtilObjectFrame::PrepareFilterSettings(PhotoCorrection* correction)
{
    *correction = photo_ ? photo_->correction : PhotoCorrection{};
}

namespace
{
// Eight strokes, two at each corner pointing outward along the edges.
void DrawCutMarks(DrawTarget* dc, const RECT& r, int32_t width, int32_t length, int32_t gap,
                  COLORREF color)
{
    const int32_t xs[2] = {r.left, r.right};
    const int32_t ys[2] = {r.top, r.bottom};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const int32_t x = xs[i], y = ys[j];
            const int32_t sy = j == 0 ? -1 : 1, sx = i == 0 ? -1 : 1;
            // Vertical stroke beyond the corner, horizontal stroke beside it.
            const int32_t v0 = y + sy * gap, v1 = y + sy * (gap + length);
            dc->FillRect(
                RECT{x - width / 2, std::min(v0, v1), x - width / 2 + width, std::max(v0, v1)},
                color);
            const int32_t h0 = x + sx * gap, h1 = x + sx * (gap + length);
            dc->FillRect(
                RECT{std::min(h0, h1), y - width / 2, std::max(h0, h1), y - width / 2 + width},
                color);
        }
}

void FrameRect(DrawTarget* dc, const RECT& r, int32_t w, COLORREF c)
{
    dc->FillRect(RECT{r.left, r.top, r.right, r.top + w}, c);
    dc->FillRect(RECT{r.left, r.bottom - w, r.right, r.bottom}, c);
    dc->FillRect(RECT{r.left, r.top, r.left + w, r.bottom}, c);
    dc->FillRect(RECT{r.right - w, r.top, r.right, r.bottom}, c);
}
} // namespace

void UtilObjectFrame::DrawCaptionsOn(DrawTarget* dc, bool printing,
                                     const LayoutPrintSettings* settings, const RECT& strip,
                                     const PreviewTarget* preview)
{
    const bool inside = settings_.v[FS_CAPTION_POS] == 0;
    const PhotoInfoBlock& right = blocks_[inside ? 3 : 2];
    const PhotoInfoBlock& left = blocks_[inside ? 1 : 0];
    auto toDevice = [&](const RECT& r) {
        RECT out;
        if (printing) {
            LayoutRectToPrinter(&out, r, *paper_, settings->resolution);
            out = Shift(out, 0, -strip.top);
        } else {
            ScaleRectToPreview(&out, r, preview->paper, preview->preview);
            out = Shift(out, -preview->offset.x, -preview->offset.y);
        }
        return out;
    };
    auto styleFor = [&](const PhotoInfoBlock& b) {
        LayoutTextStyle s = b.style;
        if (printing)
            s.font.height =
                ScaleLengthToPrinter(s.font.height, settings->resolution, paper_->unitsPerInch);
        else
            s.font.height =
                std::max(2, ScaleLengthToPreview(s.font.height, preview->paper, preview->preview));
        return s;
    };
    int used = 0;
    if (rightText_[0] != '\0') {
        const RECT r = toDevice(rightRect_);
        used = printing ? DrawPrintText(dc, rightText_, r, styleFor(right), *paper_,
                                        settings->resolution, 1)
                        : DrawPreviewText(dc, rightText_, r, styleFor(right), *paper_, 1);
    }
    if (leftText_[0] != '\0') {
        RECT r = toDevice(leftRect_);
        // The left caption gives way to what the right one used.
        if (used > 0)
            r = LeftCaptionRoom(r, toDevice(rightRect_), used, paper_->horizontal != 0);
        if (printing)
            DrawPrintText(dc, leftText_, r, styleFor(left), *paper_, settings->resolution, 1);
        else
            DrawPreviewText(dc, leftText_, r, styleFor(left), *paper_, 1);
    }
    const COLORREF black = MakeColorRef(0, 0, 0);
    const RECT outer = toDevice(outer_);
    const int guide = settings_.v[FS_CUT_GUIDE];
    if (!printing) {
        if (SingleRollFrame())
            return;
        if (guide == 1)
            FrameRect(dc, outer, 1, black);
        else if (guide == 0)
            DrawCutMarks(dc, outer, 1, 3, 3, black);
        return;
    }
    const int upi = paper_->unitsPerInch;
    const int32_t stroke = std::max(1, ScaleLengthToPrinter(2, settings->resolution, upi));
    if (!SingleRollFrame()) {
        const int32_t mark = ScaleLengthToPrinter(42, settings->resolution, upi);
        if (guide == 1)
            FrameRect(dc, outer, stroke, black);
        else if (guide == 0)
            DrawCutMarks(dc, outer, stroke, mark, mark, black);
    } else if (guide == 1) {
        dc->FillRect(RECT{outer.left, outer.top, outer.right, outer.top + stroke}, black);
        dc->FillRect(RECT{outer.left, outer.bottom - stroke, outer.right, outer.bottom}, black);
    } else if (guide == 0) {
        const int32_t bar = ScaleLengthToPrinter(71, settings->resolution, upi);
        for (int32_t y : {outer.top, outer.bottom - stroke}) {
            dc->FillRect(RECT{outer.left, y, outer.left + bar, y + stroke}, black);
            dc->FillRect(RECT{outer.right - bar, y, outer.right, y + stroke}, black);
        }
    }
}

int UtilObjectFrame::DrawPreview(const PreviewTarget& t)
{
    const int rc = UtilObjectImage::DrawPreview(t);
    if (rc != 0)
        return rc;
    DrawCaptionsOn(t.surface.dc, false, nullptr, RECT{}, &t);
    return 0;
}

int UtilObjectFrame::PrintPrepare(const PrintPrepareArgs& args)
{
    return UtilObjectImage::PrintPrepare(args);
}

int UtilObjectFrame::PrintBand(const PrintTarget& target, const LayoutPrintSettings& settings,
                               const RECT& strip)
{
    const int rc = UtilObjectImage::PrintBand(target, settings, strip);
    if (rc != 0)
        return rc;
    if (valid_)
        DrawCaptionsOn(target.dc, true, &settings, strip, nullptr);
    return 0;
}

// ---- Empty frame ------------------------------------------------------------------------

UtilObjectFrameBlank::UtilObjectFrameBlank(const LayoutFrameRecord* record,
                                           const LayoutPaperInfo* paper,
                                           const DocumentResources* resources)
    : UtilObjectFrame(record, paper, resources, OBJ_FRAME_BLANK)
{
    UtilObjectFrameBlank::Recalc();
}

void UtilObjectFrameBlank::Recalc()
{
    cell_ = Shift(record_->clipFlag ? record_->clip : record_->rect, 0, offset_);
    outer_ = cell_;
}

void UtilObjectFrameBlank::GetCellRect(RECT* out, SIZE preview, SIZE paper) const
{
    ScaleRectToPreview(out, cell_, paper, preview);
}

int UtilObjectFrameBlank::DrawPreview(const PreviewTarget& t)
{
    if (resources_ == nullptr || resources_->blankPicture[0] == '\0')
        return 0;
    RECT cell;
    ScaleRectToPreview(&cell, cell_, t.paper, t.preview);
    cell = Shift(cell, -t.offset.x, -t.offset.y);
    SIZE box{cell.right - cell.left, cell.bottom - cell.top};
    if (box.cx <= 0 || box.cy <= 0)
        return 0;
    DibImage picture;
    const int rc = LoadImageDib(resources_->blankPicture, &picture, &box);
    if (rc != 0)
        return rc;
    const RECT src{0, 0, picture.header.biWidth, std::abs(picture.header.biHeight)};
    DrawDibScaledMasked(t.surface, cell, picture, src);
    FreeDibImage(&picture);
    return 0;
}
