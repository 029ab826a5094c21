// The picture object: turn and fit in the cell, preview drawing, the print temporaries, and the
// streaming of corrected rows strip by strip.
#include "layout/UtilObjectImage.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <numeric>
#include <string>
#include <sys/stat.h>

#include "common/DrawHelpers.h"
#include "common/Paths.h"
#include "common/Result.h"
#include "common/Strings.h"
#include "common/UtilFile.h"
#include "imaging/ImageRotateToFile.h"
#include "imaging/MemoryPicture.h"
#include "imaging/PrintCorrection.h"
#include "layout/PrintTemporaries.h"
#include "photos/ThumbnailCache.h"
#include "platform/FailureDetail.h"

namespace
{
constexpr int kRowsPerStep = 10;

// Says which photo a print could not read and why, when the photo itself is what fails now: it
// was deleted, replaced by something else, or spoilt after it was chosen. A photo that still
// opens says nothing, so that the reason of a failing temporary is not laid on it.
void NotePhotoFailingNow(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return;
    struct stat st {
    };
    if (::stat(path, &st) != 0) {
        FailureDetail::Note(std::string("the photo ") + path +
                            " cannot be opened: " + std::strerror(errno));
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        FailureDetail::Note(std::string("the photo ") + path + " is not a regular file");
        return;
    }
    std::unique_ptr<UtilImageFile> file(OpenImageFile(path, IMAGE_MODE_READ));
    ImageInfo info;
    if (!file || file->GetInfo(&info) != 0 || info.width < 32 || info.height < 32 ||
        info.width > kMaxImageSide || info.height > kMaxImageSide)
        FailureDetail::Note(std::string("the photo ") + path + " is not readable as a photo");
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
int32_t ResY(const PrinterResolution& r)
{
    return r.resolutionOverride != 0 ? r.resolutionOverride : r.resolutionY;
}
// Copies `count` contiguous pixels, R, G, B to B, G, R; `out` may be `in` itself, but may not
// overlap it otherwise.
void CopyPixelsSwapped(uint8_t* out, const uint8_t* in, size_t count)
{
    // Words of four bytes while a fourth can be read and written (the extra byte is the next
    // pixel's, written again right after); the last pixel by bytes.
    static_assert(std::endian::native == std::endian::little);
    size_t x = 0;
    for (; x + 1 < count; ++x) {
        uint32_t v;
        std::memcpy(&v, in + x * 3, 4);
        v = (v & 0xFF00FF00u) | ((v & 0xFFu) << 16) | ((v >> 16) & 0xFFu);
        std::memcpy(out + x * 3, &v, 4);
    }
    for (; x < count; ++x) {
        out[x * 3] = in[x * 3 + 2];
        out[x * 3 + 1] = in[x * 3 + 1];
        out[x * 3 + 2] = in[x * 3];
    }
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
    bool precorrected = false; // the picture in memory was corrected while it was prepared
    bool bgrInMemory = false;  // ... and holds its rows as B, G, R, the order the page takes
    const uint8_t* outRows = nullptr; // the B, G, R rows of the step being output
    std::shared_ptr<const void> outOwner; // what holds them when they lie in the picture
    bool readsPhoto = false;              // the rows are read from the photo itself as they print
    // Only the rows and columns that show are sent: the page copies the rows of a picture it
    // enlarges anyway, so it need not be given the rest.
    bool cropToClip = false;
    // Enlarged this many times or more (0: less), the rows are sent at a whole factor that the
    // page scales, through `scaled`.
    int32_t pageFactor = 0;
    std::vector<uint8_t> scaled;
    bool pending = false;
    int32_t pendingRows = 0;
    RECT pendingRect;
};

// ---- Picture ----------------------------------------------------------------------------

UtilObjectImage::UtilObjectImage(const char* path, const LayoutFrameRecord* record,
                                 const LayoutPaperInfo* paper, const DocumentResources* resources,
                                 int type, int orientation)
    : UtilObjectPrimitive(type, paper), record_(record), resources_(resources),
      camera_(CameraGeometry(orientation))
{
    CopyString(pathStore_, sizeof(pathStore_), path ? path : "");
    path_ = pathStore_;
    if (path_[0] != '\0') {
        std::unique_ptr<UtilImageFile> file(OpenImageFile(path_, IMAGE_MODE_READ));
        if (file && file->GetInfo(&info_) == 0 && info_.width >= 32 && info_.height >= 32 &&
            info_.width <= kMaxImageSide && info_.height <= kMaxImageSide)
            valid_ = 1;
    }
    // Everything the cell works out is of the upright picture.
    SidesInGeometry(camera_, &info_.width, &info_.height);
    if (valid_)
        UtilObjectImage::Recalc();
}

SIZE UtilObjectImage::StoredSize() const
{
    SIZE stored{info_.width, info_.height};
    SidesInGeometry(camera_, &stored.cx, &stored.cy);
    return stored;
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
    cell_ = ShiftRect(cell_, 0, offset_);
    fitted_ = ShiftRect(fitted_, 0, offset_);
    clip_ = record_->clipFlag ? ShiftRect(record_->clip, 0, offset_) : cell_;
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
    if (IsEmptyRect(visible))
        return 0;
    // The photo's own pixels take the camera's geometry and the turn; a cached thumbnail is
    // upright already and takes the turn only. Either is read into the box it comes out of
    // turned to fill the fitted rectangle.
    PictureGeometry geometry = DrawnGeometry();
    const auto boxFor = [&](PictureGeometry g) {
        SIZE box{fw, fh};
        SidesInGeometry(g, &box.cx, &box.cy);
        return box;
    };
    char thumb[512] = {};
    const char* source = path_;
    if (fw <= 200 && fh <= 200 && GetThumbnailPath(thumb, sizeof(thumb)) &&
        WriteDeferredThumbnail(thumb) == 0 && CheckFileExists(thumb))
        source = thumb;
    // A zoomed picture is read only as far as the view needs (small frames keep the whole
    // read, which may take the file's own thumbnail).
    if (source == path_ && (fw > 200 || fh > 200) && (visible.left != fitted.left || visible.top != fitted.top ||
                            visible.right != fitted.right || visible.bottom != fitted.bottom)) {
        const int part = DrawVisiblePart(t, fitted, visible, boxFor(geometry));
        if (part != ERR_UNSUPPORTED)
            return part;
    }
    DibImage read;
    int rc = ERR_READ;
    if (source != path_) {
        SIZE box = boxFor(PictureGeometry{false, turn_});
        rc = LoadImageDib(source, &read, &box);
        if (rc == 0)
            geometry = PictureGeometry{false, turn_};
    }
    if (rc != 0) {
        SIZE box = boxFor(geometry);
        rc = LoadImageDib(path_, &read, &box);
    }
    if (rc != 0)
        return rc;
    DibImage turned;
    const DibImage* picture = &read;
    if (!geometry.Plain()) {
        if ((rc = MakePictureInGeometry(&turned, read, geometry)) != 0) {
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
    if (!IsEmptyRect(src))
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
    cell = ShiftRect(cell, -t.offset.x, -t.offset.y);
    fitted = ShiftRect(fitted, -t.offset.x, -t.offset.y);
    clip = ShiftRect(clip, -t.offset.x, -t.offset.y);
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
    const PictureGeometry geometry = DrawnGeometry();
    if (tw > 0 || !geometry.Plain()) {
        auto reduced = std::make_unique<MemoryPicture>();
        // Colours converted on reading are no longer the photo's own.
        const bool asDecoded = s.colorConversion == 0;
        if ((rc = ResampleTurnToMemory(reduced.get(), path_, tw, th, geometry.turn, s.callback,
                                       s.user, s.colorConversion, &s.colorSetup,
                                       geometry.mirror)) != 0)
            return rc;
        s.colorConversion = 0;
        if (asDecoded)
            MakeOwedThumbnail(reduced.get());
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
    // Only the pass that writes the final picture shows its rows. The reduction mirrors as it
    // picks; the turn mirrors what is left to mirror.
    const RowSink* sink = s.sink ? &s.sink : nullptr;
    const PictureGeometry geometry = DrawnGeometry();
    bool mirror = geometry.mirror;
    if (reduce) {
        if (CreateUniqueTempFile(temp, sizeof(temp), "resize", "rgb") != 0)
            return ERR_CREATE;
        s.temps[2] = temp;
        PrintTemporaryLedger::Note(temp);
        if ((rc = ResampleImageToBmp(temp, work.c_str(), tw, th, s.colorConversion, &s.colorSetup,
                                     geometry.turn == 0 && !denoise ? sink : nullptr, mirror)) != 0)
            return rc;
        s.colorConversion = 0;
        mirror = false;
        work = temp;
    }
    if (geometry.turn != 0 || mirror) {
        std::unique_ptr<UtilImageFile> src(OpenImageFile(work.c_str(), IMAGE_MODE_READ));
        ImageInfo info;
        if (!src || src->GetInfo(&info) != 0)
            return ERR_BADFILE;
        if (CreateUniqueTempFile(temp, sizeof(temp), "roll", "rgb") != 0)
            return ERR_CREATE;
        s.temps[0] = temp;
        PrintTemporaryLedger::Note(temp);
        if ((rc = RollImageFile(temp, src.get(), info, geometry.turn, s.callback, s.user, 0,
                                s.colorConversion, &s.colorSetup, denoise ? nullptr : sink,
                                mirror)) != 0)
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

void UtilObjectImage::MakeOwedThumbnail(const MemoryPicture* decoded)
{
    char thumb[512];
    if (!GetThumbnailPath(thumb, sizeof(thumb)))
        return;
    DeferredThumbnail owed;
    if (decoded == nullptr || !TakeDeferredThumbnail(thumb, &owed)) {
        // No decode of this print to make it from: the photo is read for it as usual.
        WriteDeferredThumbnail(thumb);
        return;
    }
    if (owed.photoPath != path_) {
        WriteOwedThumbnailFromPhoto(thumb, owed);
        return;
    }
    // The decode holds the stored pixels reduced, in the camera's geometry and the cell's turn.
    const PictureGeometry geometry = DrawnGeometry();
    DecodedPhotoView view;
    view.rows = decoded->PlainRows(0, decoded->Height());
    view.stride = size_t(decoded->Width()) * 3;
    view.width = decoded->Width();
    view.height = decoded->Height();
    view.geometry = geometry;
    view.storedWidth = geometry.Across() ? view.height : view.width;
    view.storedHeight = geometry.Across() ? view.width : view.height;
    WriteThumbnailFromDecoded(thumb, owed, view);
}

void UtilObjectImage::NoteUnreadablePhoto(int rc) const
{
    // A photo that cannot be decoded whole stops the print instead of printing part grey; the
    // print's failure says which photo it was, where its reader did not say so first.
    if (rc == ERR_READ || rc == ERR_BADFILE)
        FailureDetail::Note(std::string("the photo ") + path_ +
                            " cannot be read to its end, so it was not printed");
}

int UtilObjectImage::CorrectInMemory()
{
    ImagePrintState& s = *print_;
    auto* memory = dynamic_cast<MemoryPicture*>(s.file.get());
    if (memory == nullptr || !s.mask.empty())
        return 0;
    const size_t pixels = size_t(s.width) * size_t(s.height);
    if (s.corrector.PassesThrough()) {
        // Rows that print as they are only need the page's order: turned around in place.
        if (s.lookahead != 0 || memory->PlainRows(0, s.height) == nullptr)
            return 0;
        CopyPixelsSwapped(memory->Row(0), memory->Row(0), pixels);
        s.precorrected = s.bgrInMemory = true;
        return 0;
    }
    // Corrected in place, in the same steps as the print takes them, so the filter sees the
    // same bands: each step reads its rows out before it writes the corrected rows, and those
    // lie behind the rows read (the filter keeps what it needs of the rows it was given). Kept
    // in the page's order, so the printing thread hands the rows on where they lie and the
    // pictures of a page are turned around side by side as they are prepared.
    int32_t nextRow = 0, rowsDone = 0;
    while (rowsDone < s.height) {
        if (s.callback != nullptr && !s.callback(s.user))
            return ERR_ABORTED;
        const int32_t want = nextRow == 0 ? kRowsPerStep + s.lookahead : kRowsPerStep;
        const int32_t toRead = std::min(want, s.height - nextRow);
        const bool last = nextRow + toRead >= s.height;
        const int32_t toWrite =
            last ? s.height - rowsDone : std::min(kRowsPerStep, s.height - rowsDone);
        if (toRead > 0) {
            const int rc = s.file->ReadLines(s.source.data(), nullptr, nextRow, toRead);
            if (rc != 0)
                return rc;
        }
        s.corrector.ApplyLines(s.corrected.data(), s.source.data(), toWrite, toRead);
        CopyPixelsSwapped(memory->Row(rowsDone), s.corrected.data(),
                          size_t(toWrite) * size_t(s.width));
        nextRow += toRead;
        rowsDone += toWrite;
    }
    s.file->EndRead();
    s.reading = false;
    // The print keeps the steps of a corrected picture (its lookahead too): where the picture
    // is stretched onto the page, each step's rows map onto the page by themselves.
    s.corrector.End();
    // Its rows were converted as they were read out; they are final now.
    memory->SetColorCorrection(nullptr, 0);
    if (s.file->BeginRead() != 0)
        return ERR_READ;
    s.reading = true;
    s.precorrected = s.bgrInMemory = true;
    return 0;
}

int UtilObjectImage::PrintPrepare(const PrintPrepareArgs& args)
{
    if (!valid_) {
        NotePhotoFailingNow(path_);
        return ERR_OPEN;
    }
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
        s.cell = ShiftRect(s.cell, 0, down);
        s.fitted = ShiftRect(s.fitted, 0, down);
        s.clip = ShiftRect(s.clip, 0, down);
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
    // The reduction works on the stored pixels, before the geometry turns them.
    const PictureGeometry geometry = DrawnGeometry();
    const bool across = geometry.Across(), reshaped = !geometry.Plain();
    const SIZE stored = StoredSize();
    const int32_t fw = fitted_.right - fitted_.left, fh = fitted_.bottom - fitted_.top;
    const int32_t tw = across ? fh : fw, th = across ? fw : fh;
    const bool reduce = !HasMask() && tw > 0 && th > 0 && tw < stored.cx && th < stored.cy;
    const bool denoise = WantsNoiseReduction(info_, s.correction, s.meta);
    int rc = 0;
    const bool inMemory = !HasMask() && (reduce || reshaped || denoise) &&
                          FitsPrintMemory(reduce ? tw : stored.cx, reduce ? th : stored.cy,
                                          (reduce || reshaped) && denoise ? 2 : 1);
    // A picture made here is analysed from the rows that make it, not read again: the final
    // pass of the temporary files shows them as it writes, a picture in memory is read where it
    // lies. The sides are those of the reduced picture, turned.
    const int32_t madeW = reduce ? tw : stored.cx, madeH = reduce ? th : stored.cy;
    const int32_t finalW = across ? madeH : madeW, finalH = across ? madeW : madeH;
    const bool made = reduce || reshaped || denoise;
    const bool streamed = made && s.corrector.BeginRows(finalW, finalH, s.correction);
    if (streamed && !inMemory)
        s.sink = [&s](const uint8_t* rows, int32_t count) { s.corrector.AddRows(rows, count); };
    if (inMemory)
        rc = PrepareInMemory(reduce ? tw : 0, reduce ? th : 0, denoise);
    else
        rc = PrepareThroughFiles(reduce, tw, th, denoise);
    s.sink = nullptr;
    if (rc != 0) {
        // The photo gone or spoilt since it was chosen says so first; a photo that still opens
        // but cannot be decoded whole says that.
        if (rc == ERR_OPEN || rc == ERR_BADFILE || rc == ERR_READ)
            NotePhotoFailingNow(path_);
        NoteUnreadablePhoto(rc);
        return rc;
    }
    // A thumbnail still owed to the cache when no decode of the photo here could make it.
    MakeOwedThumbnail(nullptr);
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
    // Without a form made here, the rows are the photo's own, read as they print.
    s.readsPhoto = !made;
    if (!analysed &&
        (rc = s.corrector.Analyze(s.file.get(), s.correction, record, s.colorConversion,
                                  &s.colorSetup, &s.meta, &s.lookahead)) != 0) {
        if (s.readsPhoto)
            NoteUnreadablePhoto(rc);
        return rc;
    }
    if (s.file->BeginRead() != 0) {
        if (s.readsPhoto)
            NoteUnreadablePhoto(ERR_READ);
        return ERR_READ;
    }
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
    if ((rc = CorrectInMemory()) != 0)
        return rc;
    const int64_t printedRows = s.fitted.bottom - s.fitted.top;
    s.cropToClip = printedRows > s.height;
    // A picture enlarged at least twice goes at a whole factor: every sent row covers as many
    // device rows and shows the row the nearest pick gives its first one, so each device row
    // shows the row the pick gives it or one beside it. The factor just below its own when that
    // sends no more than one row in eight twice (no row of the picture is left out), else the
    // one just above when that leaves out no more than one row in sixty-four; otherwise the
    // rows go device row by device row, as they come.
    const int64_t below = printedRows / s.height;
    const int64_t above = below + (printedRows % s.height != 0 ? 1 : 0);
    if (s.mask.empty()) {
        if (below >= 2 && 8 * printedRows <= 9 * below * s.height)
            s.pageFactor = static_cast<int32_t>(below);
        else if (above >= 2 && 64 * printedRows >= 63 * above * s.height)
            s.pageFactor = static_cast<int32_t>(above);
    }
    return 0;
}

int UtilObjectImage::OutputChunk(const PrintTarget& target, const RECT& strip)
{
    ImagePrintState& s = *print_;
    const int32_t rows = s.pendingRows;
    const RECT dst = ShiftRect(s.pendingRect, 0, -strip.top);
    const RECT clip = ShiftRect(record_->clipFlag ? s.clip : s.cell, 0, -strip.top);
    if (rows <= 0 || IsEmptyRect(dst))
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
            const uint8_t* in = s.outRows + size_t(sy) * s.width * 3;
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
    // A picture the page enlarges is copied onto the page (its rows repeated as they land),
    // never kept where it lies: only what the clip lets through is sent, its rows and columns
    // that show, so the page holds no image of what is cut away. (A picture kept where it lies
    // is sent whole: the page holds its memory anyway.)
    RECT place = dst, src{0, 0, s.width, rows};
    if (target.canvas == nullptr && s.cropToClip) {
        RECT seen = clip;
        seen.top = std::max(seen.top, 0);
        seen.bottom = std::min(seen.bottom, kMaxStripRows);
        const RECT shown = Intersect(dst, seen);
        if (IsEmptyRect(shown))
            return 0;
        const int64_t dw = dst.right - dst.left, w = s.width;
        // Cut only at columns that start on a whole device pixel, so the columns sent land on
        // the very pixels they cover in the whole picture.
        const int64_t step = w / std::gcd(w, dw);
        if (step < w && (shown.left > dst.left || shown.right < dst.right)) {
            const int64_t from = int64_t(shown.left - dst.left) * w / dw / step * step;
            const int64_t to = std::min(
                w, ((int64_t(shown.right - dst.left) * w + dw - 1) / dw + step - 1) / step * step);
            src.left = static_cast<int32_t>(from);
            src.right = static_cast<int32_t>(to);
            place.left = dst.left + static_cast<int32_t>(from * dw / w);
            place.right = dst.left + static_cast<int32_t>(to * dw / w);
        }
    }
    PixelView view;
    view.pixels = s.outRows;
    view.width = s.width;
    view.height = rows;
    view.stride = size_t(s.width) * 3;
    view.bottomUp = false;
    view.owner = s.outOwner;
    if (target.canvas == nullptr && s.pageFactor > 1) {
        // Enlarged many times, the rows go to the page as rows of `pageFactor` device rows
        // each, which the page scales up itself: it keeps the rows, not every device row
        // they cover. The step's rows of the fitted picture from the device row that starts
        // each one; the last may reach past the picture, where the clip ends it.
        const int64_t k = s.pageFactor, fh = s.fitted.bottom - s.fitted.top;
        const int64_t top = s.fitted.top - strip.top, kh = k * int64_t(s.height);
        const int32_t firstRow = s.rowsDone - s.pendingRows;
        // The step gives the sent rows whose first device row the nearest pick gives one of
        // its rows, so every sent row shows the very row the pick gives its first device row,
        // and no two show one for a step's edge. Those that end above the strip were sent in
        // the strip before; the step a strip starts with also gives the row that began in the
        // strip before and reaches into this one (from the nearest of its own rows).
        int64_t first = (int64_t(firstRow) * fh + kh - 1) / kh;
        const int64_t end = (int64_t(firstRow + rows) * fh + kh - 1) / kh;
        if (top < 0)
            first = dst.top <= 0 ? -top / k : std::max(first, -top / k);
        if (end <= first)
            return 0;
        const size_t rowBytes = size_t(s.width) * 3;
        try {
            s.scaled.resize(rowBytes * size_t(end - first));
        } catch (const std::bad_alloc&) {
            return ERR_NOMEMORY;
        }
        for (int64_t r = first; r < end; ++r) {
            const int32_t row = std::clamp(static_cast<int32_t>(r * k * s.height / fh), firstRow,
                                           firstRow + rows - 1);
            std::memcpy(s.scaled.data() + rowBytes * size_t(r - first),
                        s.outRows + rowBytes * size_t(row - firstRow), rowBytes);
        }
        view.pixels = s.scaled.data();
        view.height = static_cast<int32_t>(end - first);
        view.owner = nullptr;
        place.top = static_cast<int32_t>(top + first * k);
        place.bottom = static_cast<int32_t>(top + end * k);
        src.top = 0;
        src.bottom = view.height;
    }
    target.dc->StretchPixels(place, view, src);
    return 0;
}

void UtilObjectImage::ReleasePrintedRows()
{
    ImagePrintState& s = *print_;
    auto* memory = dynamic_cast<MemoryPicture*>(s.file.get());
    // The page holds the picture's own rows when it was given them where they lie: they stay.
    if (memory == nullptr || memory->Owners() > (s.outOwner ? 2 : 1))
        return;
    // The rows above the step just output are never read again; the step itself may be output
    // once more, on the next strip.
    memory->ReleaseRowsAbove(s.precorrected ? s.rowsDone - s.pendingRows : s.nextRow);
}

int UtilObjectImage::PrintNextLines(const PrintTarget& target, const RECT& strip)
{
    ImagePrintState& s = *print_;
    if (strip.bottom <= s.fitted.top)
        return 0;
    if (s.pending) {
        if (const int rc = OutputChunk(target, strip); rc != 0)
            return rc;
        if (strip.bottom < s.pendingRect.bottom)
            return 0;
        s.pending = false;
    }
    const int64_t fh = s.fitted.bottom - s.fitted.top;
    while (s.rowsDone < s.height) {
        if (s.callback != nullptr && !s.callback(s.user))
            return ERR_ABORTED;
        const int32_t want = s.nextRow == 0 ? kRowsPerStep + s.lookahead : kRowsPerStep;
        const int32_t toRead = std::min(want, s.height - s.nextRow);
        const bool last = s.nextRow + toRead >= s.height;
        const int32_t toWrite =
            last ? s.height - s.rowsDone : std::min(kRowsPerStep, s.height - s.rowsDone);
        // Rows that pass uncorrected are turned into B, G, R straight from where they were
        // read, and from a picture in memory without reading them out first; a picture
        // corrected while it was prepared gives each step's rows as they lie.
        const bool through = s.precorrected || (toRead == toWrite && s.mask.empty() &&
                                                 s.corrector.PassesThrough());
        const uint8_t* rows = nullptr;
        if (through)
            if (auto* memory = dynamic_cast<MemoryPicture*>(s.file.get()))
                rows = s.precorrected ? memory->PlainRows(s.rowsDone, toWrite)
                                      : memory->PlainRows(s.nextRow, toRead);
        if (s.precorrected && rows == nullptr)
            return ERR_READ;
        if (toRead > 0 && rows == nullptr) {
            const int rc = s.file->ReadLines(
                s.source.data(), s.mask.empty() ? nullptr : s.mask.data(), s.nextRow, toRead);
            if (rc != 0) {
                if (s.readsPhoto)
                    NoteUnreadablePhoto(rc);
                return rc;
            }
        }
        if (through) {
            if (rows == nullptr)
                rows = s.source.data();
        } else {
            s.corrector.ApplyLines(s.corrected.data(), s.source.data(), toWrite, toRead);
            rows = s.corrected.data();
        }
        if (s.bgrInMemory) {
            s.outRows = rows;
            if (!s.outOwner)
                if (auto* memory = dynamic_cast<MemoryPicture*>(s.file.get()))
                    s.outOwner = memory->SharedPixels();
        } else {
            CopyPixelsSwapped(s.bgr.data(), rows, size_t(toWrite) * size_t(s.width));
            s.outRows = s.bgr.data();
        }
        s.nextRow += toRead;
        const int32_t y0 = s.fitted.top + static_cast<int32_t>(int64_t(s.rowsDone) * fh / s.height);
        s.rowsDone += toWrite;
        const int32_t y1 = s.fitted.top + static_cast<int32_t>(int64_t(s.rowsDone) * fh / s.height);
        s.pendingRows = toWrite;
        s.pendingRect = RECT{s.fitted.left, y0, s.fitted.right, y1};
        if (y1 > y0)
            if (const int rc = OutputChunk(target, strip); rc != 0)
                return rc;
        ReleasePrintedRows();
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
    RECT clip = ShiftRect(record_->clipFlag ? print_->clip : print_->cell, 0, -strip.top);
    // Rows sent at a whole factor may reach past the fitted picture: it ends where it ends.
    if (print_->pageFactor > 1 && target.canvas == nullptr)
        clip = Intersect(clip, ShiftRect(print_->fitted, 0, -strip.top));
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

bool WantsNoiseReduction(const ImageInfo& info, const PhotoCorrection& correction,
                         const PhotoMetadata& meta)
{
    if (info.width <= 320 || info.height <= 320)
        return false;
    if (correction.kind == CORRECTION_SCENE)
        return correction.option == 1;
    if (correction.kind == CORRECTION_PRINTMATCHING)
        return meta.noiseReductionRequest != 0;
    return false;
}
