// Turns and the automatic correction of screen pictures, each one whole-picture run of the
// filter driver that leaves the source as it was and hands back a new picture.
#include "photos/DisplayImageOps.h"

#include "common/Memory.h"
#include "common/Result.h"
#include "filters/UCF_CLV.h"
#include "filters/UCF_CLVTypes.h"
#include "filters/UCF_FLIP.h"
#include "filters/UCF_ROTATE.h"
#include "imaging/PhotoMetadata.h"
#include "imaging/UtilImageFile.h"
#include "photos/PhotoList.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace
{

// Turns and corrects screen pictures by describing their pixels to a filter driver and running a
// filter into a newly allocated buffer, which passes to the caller on success. Correction has two
// passes on one driver: an analysis yields a block of values, which the photo's settings may edit
// and hand back, and a filter pass then writes the picture. If one of these passes fails,
// correction gives an unchanged copy, whereas a failed turn gives an error and no picture. The
// recompute hook is the one piece of shared state and is held in an atomic.
std::atomic<CorrectionRecomputeFn> g_recompute{nullptr};

// The smallest side that is still corrected: a photo of 320 x 4000 is shown as it is, one of 321 x
// 321 is corrected.
constexpr int kSmallPhotoSide = 321;
// The correction filter fills its 56-byte parameter block itself before its pass.
constexpr int kCorrectionParamWords = 14;

int32_t PictureHeight(const DibImage& p)
{
    // A negative height in a DIB header marks rows stored from the top down; sizes need the
    // magnitude.
    return p.header.biHeight < 0 ? -p.header.biHeight : p.header.biHeight;
}

size_t RowBytes(int32_t width)
{
    // 24 bits per pixel, with DIB rows padded to a multiple of four bytes: a width of 5 needs 15
    // bytes and takes 16.
    return GetDibStride(size_t(width) * 24);
}

// A new buffer for a picture of the given size; null when it is empty or too large.
uint8_t* NewPixels(int32_t width, int32_t height)
{
    const size_t bytes = DibPixelBytes(width, height);
    return bytes ? static_cast<uint8_t*>(AllocMemory(bytes)) : nullptr;
}

// The operations test this before describing the source, so the filters are not given a null
// buffer or an empty area.
bool HasPixels(const DibImage& p)
{
    return p.pixels && p.header.biWidth > 0 && PictureHeight(p) > 0;
}

// The uncorrected copy of a picture, under the source's header.
int CopyPicture(const DibImage& source, DibImage* out)
{
    const int32_t w = source.header.biWidth, h = PictureHeight(source);
    uint8_t* pixels = NewPixels(w, h);
    if (!pixels) {
        return ERR_NOMEMORY;
    }
    std::memcpy(pixels, source.pixels, RowBytes(w) * size_t(h));
    // Copying the header whole keeps the sign of the height, so the copied rows are read in the
    // same direction as the source's.
    out->header = source.header;
    out->pixels = pixels;
    // The copy carries no mask; sharing the source's pointer would leave two pictures holding one
    // buffer.
    out->mask = nullptr;
    return 0;
}

int AddClamped(int32_t* value, int64_t add, int low, int high)
{
    // Adds in 64 bits, so the sum cannot overflow before it is limited: 120 + 15 is stored as 127
    // when the upper bound is 127.
    int64_t v = int64_t(*value) + add;
    v = v < low ? low : (v > high ? high : v);
    *value = int32_t(v);
    return 0;
}

void Recompute(UCFilter* filter, UCCorrectionBlock* block)
{
    // Loaded once into a local, so a hook replaced by another thread between the test and the call
    // cannot turn it into null.
    if (CorrectionRecomputeFn fn = g_recompute.load()) {
        // An installed hook replaces the filter's own recompute entirely. Without one, a filter of
        // another class leaves the block unchanged.
        fn(filter, block);
    } else if (auto* clv = dynamic_cast<UCF_CLV*>(filter)) {
        clv->Recompute(block);
    }
}

// Brightness and enhance of kinds 0 and 1, applied after the recompute.
void ApplyUserAdjustments(UCCorrectionBlock* b, const PhotoCorrection& c)
{
    static const int kBrightness[5] = {-30, -15, 0, 15, 30};
    int64_t brightness = 0;
    // The setting is shifted by 2 to index the table: 1 reads entry 3 and adds 15. A value outside
    // -2 to 2 adds nothing.
    if (c.brightness >= -2 && c.brightness <= 2) {
        brightness = kBrightness[c.brightness + 2];
    }
    const int64_t enhance = c.enhance == 1 ? 10 : 0;
    AddClamped(&b->brightness, brightness, -128, 127);
    AddClamped(&b->contrast, enhance, -128, 127);
    // Starts at 1 because the first value of the group is not an adjustment target; the print
    // offsets skip it as well.
    for (int i = 1; i <= 3; ++i) {
        AddClamped(&b->saturation[i], enhance, -128, 127);
    }
    AddClamped(&b->sharpAmount, enhance, -128, 127);
}

// The six groups of four values in block order.
int32_t* Group(UCCorrectionBlock* b, int g)
{
    switch (g) {
    case 0:
        return b->balance;
    case 1:
        return b->tone;
    case 2:
        return b->saturation;
    case 3:
        return b->green;
    case 4:
        return b->sky;
    default:
        return b->skin;
    }
}

// Adds the print offsets to the block, limiting each sum. `o` must hold 24 values, and each of
// them is used once.
void ApplyPrintOffsets(UCCorrectionBlock* b, const int* o)
{
    // o[k] is the (k+1)-th offset.
    AddClamped(&b->blackLevel, o[0], -128, 127);
    AddClamped(&b->whiteCut, o[1], -128, 127);
    AddClamped(&b->contrast, o[2], -128, 127);
    AddClamped(&b->brightness, o[3], -128, 127);
    // Groups 0 and 1 interleave: offsets 5, 7, 9 and 6, 8, 10.
    for (int c = 0; c < 3; ++c) {
        // For c = 1 this adds o[6] to the third value of group 0, and the next line adds o[7] to
        // that of group 1. The other groups take three neighbouring offsets each.
        AddClamped(&Group(b, 0)[1 + c], o[4 + 2 * c], -128, 127);
        AddClamped(&Group(b, 1)[1 + c], o[5 + 2 * c], -128, 127);
        AddClamped(&Group(b, 2)[1 + c], o[10 + c], -128, 127);
        AddClamped(&Group(b, 3)[1 + c], o[15 + c], -128, 127);
        AddClamped(&Group(b, 4)[1 + c], o[18 + c], -128, 127);
        AddClamped(&Group(b, 5)[1 + c], o[21 + c], -128, 127);
    }
    AddClamped(&b->sharpAmount, o[13], -128, 127);
    // The threshold's range is 0 to 255, unlike the signed range of the other values.
    AddClamped(&b->sharpThreshold, o[14], 0, 255);
}

// Points the driver at the destination (and at a new source, when one is given) and runs its
// whole-picture filter pass.
UCResult RunToDestination(UtilFilter& driver, const UCImageDesc* dst,
                          const UCImageDesc* src = nullptr)
{
    // Each step runs only if the one before it succeeded, and the first error is returned. Without
    // `src` the driver stays on the source it already has.
    UCResult r = src ? driver.SetSrcDesc(src) : UC_OK;
    if (r == UC_OK) {
        r = driver.SetDstDesc(dst);
    }
    if (r == UC_OK) {
        r = driver.Run(nullptr, UCRUN_FILTER, 0);
    }
    return r;
}

// Makes a driver for one filter and runs it into the destination.
UCResult RunFilter(const UCImageDesc* src, const UCImageDesc* driverDst, int filterId,
                   int paramSize, const void* params, const UCImageDesc* dst)
{
    UtilFilter driver(src, driverDst, filterId, paramSize, params);
    // A constructor cannot return a result, so a failed setup has to be picked up here before the
    // driver is run.
    const UCResult r = driver.LastError();
    return r == UC_OK ? RunToDestination(driver, dst) : r;
}

} // namespace

void SetCorrectionRecompute(CorrectionRecomputeFn fn)
{
    // Storing null brings back the filter's own recompute.
    g_recompute.store(fn);
}

CorrectionRecomputeFn GetCorrectionRecompute()
{
    return g_recompute.load();
}

// Describes the whole picture, with the crop equal to the full area. The descriptor borrows the
// pixel pointer, so the picture's buffer must outlive its use.
void MakeFilterImage(const DibImage& picture, UCImageDesc* out)
{
    const int32_t w = picture.header.biWidth, h = PictureHeight(picture);
    *out = UCImageDesc{};
    out->alignment = 1;
    out->left = 0;
    out->top = 0;
    out->right = w;
    out->bottom = h;
    out->width = w;
    out->lines = h;
    out->bytesPerRow = int32_t(RowBytes(w));
    out->pixels = picture.pixels;
    out->kind = 1;
    out->format = UCPF_Bgr8;
    out->byteOrder = 0;
    out->reserved = 1;
    out->cropLeft = 0;
    out->cropTop = 0;
    out->cropRight = w;
    out->cropBottom = h;
    out->totalLines = h;
}

void ClampValue(int* value, int low, int high)
{
    // An inverted range has no valid value, so the input is left alone.
    if (high < low) {
        return;
    }
    if (*value < low) {
        *value = low;
    } else if (*value > high) {
        *value = high;
    }
}

int RotateImageQuarter(int direction, const DibImage& source, DibImage* out)
{
    *out = DibImage{};
    if (!HasPixels(source)) {
        return ERR_FAILED;
    }
    UCImageDesc src;
    MakeFilterImage(source, &src);
    DibImage turned;
    turned.header = source.header;
    // A quarter turn swaps the sides: 640 x 480 becomes 480 x 640, and the row size is worked out
    // again from the new width.
    turned.header.biWidth = PictureHeight(source);
    turned.header.biHeight = source.header.biWidth;
    turned.pixels = NewPixels(turned.header.biWidth, turned.header.biHeight);
    if (!turned.pixels) {
        return ERR_NOMEMORY;
    }
    UCImageDesc dst;
    MakeFilterImage(turned, &dst);
    UCRotateParams params;
    params.direction = direction;
    const UCResult r = RunFilter(&src, &dst, UCFID_ROTATE, int(sizeof params), &params, &dst);
    if (r != UC_OK) {
        // A preview must never show an unwritten buffer as if it were the photo.
        FreeMemory(turned.pixels);
        return r == UC_ERR_NOMEMORY ? ERR_NOMEMORY : ERR_FAILED;
    }
    // The source's byte count may no longer fit, because padding depends on the width: 5 x 2 takes
    // 2 rows of 16 bytes, 2 x 5 takes 5 rows of 8. Zero is allowed for uncompressed DIBs.
    turned.header.biSizeImage = 0;
    *out = turned;
    return 0;
}

int RotateImageHalf(const DibImage& source, DibImage* out)
{
    *out = DibImage{};
    if (!HasPixels(source)) {
        return ERR_FAILED;
    }
    UCImageDesc src;
    MakeFilterImage(source, &src);
    UCFlipParams params;
    params.type = 2;
    UCImageDesc dst;
    if (UtilFilter::MakeImageDesc(&src, &dst, src.lines, 0) != UC_OK) {
        return ERR_FAILED;
    }
    // Set after MakeImageDesc, so that the descriptor points at the new buffer. A half turn keeps
    // both sides, which is why the source's header can be reused below.
    dst.pixels = NewPixels(source.header.biWidth, PictureHeight(source));
    if (!dst.pixels) {
        return ERR_NOMEMORY;
    }
    const UCResult r = RunFilter(&src, nullptr, UCFID_FLIP, int(sizeof params), &params, &dst);
    if (r != UC_OK) {
        FreeMemory(dst.pixels);
        return r == UC_ERR_NOMEMORY ? ERR_NOMEMORY : ERR_FAILED;
    }
    out->header = source.header;
    out->pixels = dst.pixels;
    return 0;
}

int ApplyImageOperation(DibImage* out, const DibImage& source, int code)
{
    *out = DibImage{};
    switch (code) {
    // The code is an angle in degrees; the two quarter turns differ in the direction they pass.
    // Any other code, 0 included, leaves `out` empty and reports it as unsupported.
    case 90:
        return RotateImageQuarter(1, source, out);
    case 180:
        return RotateImageHalf(source, out);
    case 270:
        return RotateImageQuarter(0, source, out);
    default:
        return ERR_UNSUPPORTED;
    }
}

// Edits the analysed block to suit the photo's correction kind. Returns 1 when the caller has to
// hand the block back to the driver, and 0 when the block is untouched and the analysis stands.
int EditCorrectionBlock(UCCorrectionBlock* b, const PhotoCorrection& c, const PhotoMetadata* meta,
                        UCFilter* filter)
{
    switch (c.kind) {
    case CORRECTION_AUTO:
        // plan[1] and the edit flag are set for the recompute and put back right after it. The
        // user's adjustments follow, so they add to the recomputed values.
        b->plan[1] = 0;
        b->editFlag = 1;
        Recompute(filter, b);
        b->editFlag = 0;
        b->plan[1] = 255;
        ApplyUserAdjustments(b, c);
        break;
    case CORRECTION_SCENE:
        // Modes 0 to 2 become plan values 1 to 3. With another mode the recompute still runs, on
        // the plan the analysis left.
        if (c.sceneMode >= 0 && c.sceneMode <= 2) {
            b->plan[1] = c.sceneMode + 1;
            b->editFlag = 1;
        }
        Recompute(filter, b);
        b->editFlag = 0;
        b->plan[1] = 255;
        ApplyUserAdjustments(b, c);
        break;
    case CORRECTION_PRINTMATCHING: {
        if (!meta || !meta->hasPrintMatching) {
            return 0;
        }
        b->plan[3] = 0;
        b->plan[1] = meta->sceneCode;
        b->editFlag = 1;
        b->plan[2] = meta->sceneStrength;
        // Scene code 255 brings its own nine values, and the table gives the plan entry for each:
        // the first goes to plan[9], the second to plan[4], the last to plan[12].
        if (meta->sceneCode == 255) {
            static const int kCustomWords[9] = {9, 4, 5, 6, 7, 8, 10, 11, 12};
            for (int i = 0; i < 9; ++i) {
                b->plan[kCustomWords[i]] = int32_t(meta->customValues[i]);
            }
        }
        Recompute(filter, b);
        // Added after the recompute, so the offsets apply to its results and not to its input.
        ApplyPrintOffsets(b, meta->printOffsets);
        b->editFlag = 0;
        b->plan[1] = 255;
        // These three entries may hold custom values from above, so they are reset together with
        // plan[1].
        b->plan[10] = 255;
        b->plan[11] = 255;
        b->plan[12] = 255;
        break;
    }
    default:
        return 0;
    }
    b->tuning[30] = 122;
    return 1;
}

int ApplyCorrectionFilter(const PhotoRecord& photo, int photoWidth, int photoHeight,
                          const DibImage& source, DibImage* out)
{
    *out = DibImage{};
    if (!HasPixels(source)) {
        return ERR_NOMEMORY;
    }
    // Judged by the size of the photo passed in, not by that of the screen picture, which may be
    // much smaller.
    const bool small = photoWidth < kSmallPhotoSide || photoHeight < kSmallPhotoSide;
    UCImageDesc src;
    MakeFilterImage(source, &src);
    int32_t params[kCorrectionParamWords] = {};
    UtilFilter driver(&src, nullptr, UCFID_CLV, int(sizeof params), &params);
    if (driver.LastError() != UC_OK || driver.Run(nullptr, UCRUN_ANALYSE, 0) != UC_OK || small) {
        return CopyPicture(source, out);
    }
    UCDataRef ref;
    // The size must match exactly, or the copy below would read past the result or fill only part
    // of the block. On a mismatch the filter pass goes on with the unedited analysis.
    if (driver.GetResult(&ref) == UC_OK && ref.data &&
        ref.size == int32_t(sizeof(UCCorrectionBlock))) {
        std::unique_ptr<UCCorrectionBlock> block(new (std::nothrow) UCCorrectionBlock);
        if (!block) {
            return ERR_NOMEMORY;
        }
        std::memcpy(static_cast<void*>(block.get()), ref.data, sizeof *block);
        PhotoMetadata meta;
        const PhotoMetadata* metaPtr = nullptr;
        // The photo's file is opened only for this kind. If it cannot be read, metaPtr stays null,
        // no edit is made, and the analysed correction still applies.
        if (photo.correction.kind == CORRECTION_PRINTMATCHING) {
            std::unique_ptr<UtilImageFile> file(OpenImageFile(photo.path, IMAGE_MODE_READ));
            if (file && file->GetPhotoMetadata(&meta, nullptr, nullptr) == 0) {
                metaPtr = &meta;
            }
        }
        if (EditCorrectionBlock(block.get(), photo.correction, metaPtr, driver.Filter())) {
            UCDataRef in;
            in.size = int32_t(sizeof *block);
            in.data = block.get();
            driver.SetResult(&in);
        }
    }
    UCImageDesc dst;
    if (UtilFilter::MakeImageDesc(&src, &dst, src.lines, 0) != UC_OK) {
        return CopyPicture(source, out);
    }
    dst.pixels = NewPixels(source.header.biWidth, PictureHeight(source));
    if (!dst.pixels) {
        return ERR_NOMEMORY;
    }
    // Runs on the same driver as the analysis, so that the result set above is the one in use; a
    // new driver would know nothing of it.
    if (RunToDestination(driver, &dst, &src) != UC_OK) {
        // A failed pass would leave the buffer unwritten; the preview shows the photo as it is.
        std::memcpy(dst.pixels, source.pixels, RowBytes(source.header.biWidth) * size_t(src.lines));
    }
    out->header = source.header;
    out->pixels = dst.pixels;
    out->mask = nullptr;
    return 0;
}

int ApplyPhotoCorrection(DibImage* out, const DibImage& source, const PhotoRecord& photo,
                         const PhotoList& list)
{
    *out = DibImage{};
    // Checked before the list lookup, so an unknown kind is reported as unsupported even for a
    // photo that has no entry.
    if (photo.correction.kind < 0 || photo.correction.kind > 2) {
        return ERR_UNSUPPORTED;
    }
    // Copies in documents and print lists are renumbered, so the ordinal may point anywhere;
    // without its list entry the photo's size is unknown and it is shown as it is.
    const PhotoEntry* entry = list.At(photo.ordinal - 1);
    if (!entry) {
        return HasPixels(source) ? CopyPicture(source, out) : ERR_NOMEMORY;
    }
    return ApplyCorrectionFilter(photo, entry->width, entry->height, source, out);
}

// Corrects a picture without a photo record: the analysis result is used unedited, and there is no
// lower limit on the size.
int ApplyPlainCorrection(const DibImage& source, DibImage* out)
{
    *out = DibImage{};
    if (!HasPixels(source)) {
        return ERR_NOMEMORY;
    }
    UCImageDesc src;
    MakeFilterImage(source, &src);
    int32_t params[kCorrectionParamWords] = {};
    UtilFilter driver(&src, nullptr, UCFID_CLV, int(sizeof params), &params);
    UCImageDesc dst;
    // The order matters: the driver must be usable before the analysis runs, and the destination
    // is described only after that succeeds. A failure at any of the three steps gives the
    // uncorrected copy.
    if (driver.LastError() != UC_OK || driver.Run(nullptr, UCRUN_ANALYSE, 0) != UC_OK ||
        UtilFilter::MakeImageDesc(&src, &dst, src.lines, 0) != UC_OK) {
        return CopyPicture(source, out);
    }
    dst.pixels = NewPixels(source.header.biWidth, PictureHeight(source));
    if (!dst.pixels) {
        return ERR_NOMEMORY;
    }
    if (RunToDestination(driver, &dst) != UC_OK) {
        // The new buffer is still unwritten or half written at this point, so the source's rows
        // are put in and the call succeeds with the picture unchanged.
        std::memcpy(dst.pixels, source.pixels, RowBytes(source.header.biWidth) * size_t(src.lines));
    }
    out->header = source.header;
    out->pixels = dst.pixels;
    return 0;
}
