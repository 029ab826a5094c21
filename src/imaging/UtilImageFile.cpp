// The image-file base: lazily opened raw reads, colour-correction set-up, the scaled read with
// its thumbnail shape rule, band helpers, the factory and the whole-picture loaders.
#include "imaging/UtilImageFile.h"

#include "common/Memory.h"
#include "common/Result.h"
#include "common/UtilFile.h"
#include "imaging/RowScaling.h"
#include "imaging/UtilImageFileBmp.h"
#include "imaging/UtilImageFileJpeg.h"
#include "imaging/UtilImageFileTarga.h"
#include "imaging/UtilImageFileTiff.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <unistd.h>

// Zero is the refusal: a side that is zero, negative or above kMaxImageSide gives 0, so callers
// test the result before they allocate. The limit on the sides also keeps the products here and in
// the callers small.
size_t DibPixelBytes(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) {
        return 0;
    }
    return GetDibStride(size_t(width) * 24) * size_t(height);
}

// Counts what a finished 24-bit picture takes: its padded rows, plus one byte per pixel when it
// has a mask. A 100 x 50 picture with a mask adds 5000 bytes to the pixel size. Sizes that
// DibPixelBytes refuses do not fit either, and a total equal to the budget still does.
bool FitsImageReadBudget(int32_t width, int32_t height, bool withMask)
{
    const size_t pixels = DibPixelBytes(width, height);
    if (pixels == 0) {
        return false;
    }
    // Sides of at most 65535: neither product can overflow.
    const size_t mask = withMask ? size_t(width) * size_t(height) : 0;
    return pixels + mask <= kImageReadBudget;
}

UtilImageFile::UtilImageFile(const char* path, int mode) : mode_(mode)
{
    SetPath(path);
}

UtilImageFile::~UtilImageFile()
{
    CloseLazyFile();
}

// Drops only the handle. The path stays, so the next ReadAt that needs the file opens it again.
void UtilImageFile::CloseLazyFile()
{
    file_.reset();
}

// The base class refuses writing, metadata and bands with ERR_UNSUPPORTED, so a format supplies
// just the operations it has.
int UtilImageFile::BeginWrite(const ImageInfo*)
{
    return ERR_UNSUPPORTED;
}
int UtilImageFile::WriteLines(const uint8_t*, const uint8_t*, int32_t, int32_t)
{
    return ERR_UNSUPPORTED;
}
int UtilImageFile::EndWrite()
{
    return ERR_UNSUPPORTED;
}
// Zero here means "no Exif data", not success, unlike the result codes around it.
int UtilImageFile::HasExif()
{
    return 0;
}
int UtilImageFile::GetPhotoMetadata(PhotoMetadata*, DibImage*, SIZE*)
{
    return ERR_UNSUPPORTED;
}
int UtilImageFile::WriteExif(const ExifRecord*)
{
    return ERR_UNSUPPORTED;
}
int UtilImageFile::GetDateTime(char*, size_t)
{
    return ERR_UNSUPPORTED;
}
// A format that reads in bands can build its own version on PrepareBand, ReadBandByLines and
// ClearBand below.
int UtilImageFile::BeginBand(DibImage*, int32_t, int32_t)
{
    return ERR_UNSUPPORTED;
}
int UtilImageFile::EndBand(DibImage*, int)
{
    return ERR_UNSUPPORTED;
}
int UtilImageFile::ReadBand(DibImage*)
{
    return ERR_UNSUPPORTED;
}

void UtilImageFile::FreeDib(DibImage* image)
{
    FreeDibImage(image);
}

// Copies kImagePathSize bytes whatever the length of the path, so the caller's buffer must have
// room for all of them.
void UtilImageFile::GetPath(char* out) const
{
    std::memcpy(out, path_, kImagePathSize);
}

void UtilImageFile::SetPath(const char* path)
{
    // The open handle belongs to the old path; kept, it would make ReadAt go on reading the
    // previous file.
    CloseLazyFile();
    std::memset(path_, 0, sizeof path_);
    if (path) {
        size_t n = std::strlen(path);
        // A path that is too long is cut to one byte less than the array, so that the zero fill
        // above leaves a terminator. A null path leaves an empty string.
        if (n >= sizeof path_) {
            n = sizeof path_ - 1;
        }
        std::memcpy(path_, path, n);
    }
}

// From here on FileSize and ReadAt answer from these bytes and do not touch the disk. Ownership is
// shared, so the content lives at least as long as the reader holds it; a null pointer switches
// back to the file.
void UtilImageFile::HoldFileBytes(std::shared_ptr<const std::vector<uint8_t>> bytes)
{
    held_ = std::move(bytes);
    heldPosition_ = 0;
}

int UtilImageFile::FileSize(uint32_t* size) const
{
    if (held_) {
        // The size is reported in 32 bits, so larger content is an error rather than a truncated
        // number.
        if (held_->size() > 0xFFFFFFFFull) {
            return ERR_SEEK;
        }
        *size = uint32_t(held_->size());
        return 0;
    }
    return QueryFileSize(Path(), size);
}

// A negative offset means "continue where the last read stopped". Reading past the end is no
// error: the call returns 0 and bytesRead tells how much arrived. With 10 held bytes, offset 8 and
// size 4 deliver 2 bytes and leave the position at 10; a following read at offset -1 delivers 0.
int UtilImageFile::ReadAt(void* buffer, int64_t offset, size_t size, size_t* bytesRead)
{
    if (bytesRead) {
        *bytesRead = 0;
    }
    if (held_) {
        const size_t total = held_->size();
        if (offset >= 0) {
            // An offset past the end is cut to the end, which keeps total - heldPosition_ below
            // from wrapping round.
            heldPosition_ = uint64_t(offset) < total ? size_t(offset) : total;
        }
        const size_t got = std::min(size, total - heldPosition_);
        if (got > 0) {
            std::memcpy(buffer, held_->data() + heldPosition_, got);
        }
        heldPosition_ += got;
        if (bytesRead) {
            *bytesRead = got;
        }
        return 0;
    }
    // The first read opens the file. The handle is stored only after Open succeeds, so a failed
    // open leaves file_ null and the next call tries again.
    if (!file_) {
        auto file = std::make_unique<UtilFile>(path_);
        if (file->Open(false, OPEN_EXISTING) != 0) {
            return ERR_OPEN;
        }
        file_ = std::move(file);
    }
    if (offset >= 0 && file_->Seek(offset, 0) != 0) {
        return ERR_READ;
    }
    size_t got = 0;
    if (file_->Read(buffer, size, &got) != 0) {
        return ERR_READ;
    }
    if (bytesRead) {
        *bytesRead = got;
    }
    return 0;
}

// Enabling twice keeps the first setup: a different one takes effect only after a call with enable
// 0. A null setup stands for a default-constructed ColorMatchSetup.
void UtilImageFile::SetColorCorrection(const ColorMatchSetup* setup, int enable)
{
    if (!enable) {
        colorCorrection_ = 0;
        return;
    }
    if (colorCorrection_) {
        return;
    }
    colorSetup_ = setup ? *setup : ColorMatchSetup{};
    // Rows leave the readers as three bytes per pixel, converted in place: a four-byte layout
    // would write past the caller's row.
    if (colorSetup_.layout == COLOR_LAYOUT_0RGB) {
        colorSetup_.layout = COLOR_LAYOUT_RGB;
    }
    // Built after the layout was adjusted, since the tables are made from the setup as it stands
    // at this point.
    BuildColorTables(&colorSetup_);
    colorCorrection_ = 1;
}

namespace
{

// Fits a picture of w x h into the box keeping its shape; each side at least 1.
void FitIntoBox(int32_t w, int32_t h, int32_t* boxW, int32_t* boxH)
{
    // Compares the two shapes by cross-multiplying, in 64 bits, to avoid rounding. 4000 x 3000
    // into 200 x 200: 200 * 3000 is less than 4000 * 200, so the width limits and the height
    // becomes 150. Small pictures are enlarged: 100 x 50 into 400 x 400 gives 400 x 200. A 1000 x
    // 1 strip in 100 x 100 would get height 0, hence the minimum below.
    if (int64_t(*boxW) * h < int64_t(w) * *boxH) {
        *boxH = int32_t(int64_t(*boxW) * h / w);
    } else {
        *boxW = int32_t(int64_t(w) * *boxH / h);
    }
    if (*boxW < 1) {
        *boxW = 1;
    }
    if (*boxH < 1) {
        *boxH = 1;
    }
}

} // namespace

// Hook for readers that can decode at a reduced size: they lower the width and height in info, and
// ReadScaled then samples from those. The base leaves info alone, so the full picture is read.
// Once this has succeeded, ReadScaled calls FinishScaledRead on every way out; after a failure
// here it does not.
int UtilImageFile::PrepareScaledRead(int32_t, int32_t, ImageInfo*)
{
    return 0;
}
void UtilImageFile::FinishScaledRead() {}

// Shared by ScaledSize and ReadScaled, so the size announced and the size delivered follow the
// same rules. The caller's box is overwritten with the fitted size only on success.
int UtilImageFile::FitScaledRead(ImageInfo* info, int32_t* boxWidth, int32_t* boxHeight)
{
    if (GetInfo(info) != 0 || info->width <= 0 || info->height <= 0) {
        return ERR_READ;
    }
    // In thumbnail mode the size of the main picture must be known beforehand, because the
    // thumbnail is accepted only if its shape is close to it.
    if (thumbnailMode_) {
        if (mainWidth_ <= 0 || mainHeight_ <= 0) {
            return ERR_READ;
        }
        double mainRatio = double(mainWidth_) / mainHeight_;
        double ratio = double(info->width) / info->height;
        // The larger ratio over the smaller, so the factor is at least 1 whichever picture is
        // wider. For a 4000 x 3000 main picture, a 160 x 100 thumbnail gives 1.6 / 1.33 = 1.2 and
        // passes; an upright 120 x 160 one gives 1.78 and is refused.
        double factor = mainRatio > ratio ? mainRatio / ratio : ratio / mainRatio;
        if (factor > 1.3) {
            return ERR_READ;
        }
    }
    if (*boxWidth <= 0 || *boxHeight <= 0 || *boxWidth > kMaxImageSide ||
        *boxHeight > kMaxImageSide) {
        return ERR_NOMEMORY;
    }
    int32_t bw = *boxWidth, bh = *boxHeight;
    FitIntoBox(info->width, info->height, &bw, &bh);
    // Only the picture made counts: a reduced read of a large photo is not limited by its size.
    if (!FitsImageReadBudget(bw, bh, info->hasMask != 0)) {
        return ERR_NOMEMORY;
    }
    *boxWidth = bw;
    *boxHeight = bh;
    return 0;
}

// Gives the size ReadScaled would produce from the picture's information alone, without reading
// rows or allocating pixels.
int UtilImageFile::ScaledSize(int32_t* boxWidth, int32_t* boxHeight)
{
    scaledFromThumbnail_ = false;
    ImageInfo info;
    return FitScaledRead(&info, boxWidth, boxHeight);
}

// Nearest-neighbour read: one source row is held at a time and its columns are picked through a
// table. The caller's image is assigned only at the very end, so a failure leaves it as it was,
// and on success the caller owns the pixels and the mask. Failures after the fitting step are
// reported as ERR_NOMEMORY, whatever their cause.
int UtilImageFile::ReadScaled(DibImage* image, int32_t* boxWidth, int32_t* boxHeight)
{
    scaledFromThumbnail_ = false;
    ImageInfo info;
    const int fit = FitScaledRead(&info, boxWidth, boxHeight);
    if (fit != 0) {
        return fit;
    }
    const int32_t bw = *boxWidth, bh = *boxHeight;

    // A reader may deliver a reduced picture (JPEG DCT scaling) that still covers the box.
    if (PrepareScaledRead(bw, bh, &info) != 0) {
        return ERR_NOMEMORY;
    }
    // Taken after PrepareScaledRead, which may have reduced them: the row buffers, the column
    // table and the row mapping must all use the size the reader now delivers.
    const int32_t sw = info.width, sh = info.height;
    const size_t pixelBytes = DibPixelBytes(bw, bh);
    const size_t stride = GetDibStride(size_t(bw) * 24);
    DibImage out{};
    std::vector<uint8_t> row, maskRow;
    std::vector<int32_t> table;
    try {
        row.resize(size_t(sw) * 3);
        table.resize(size_t(bw));
        if (info.hasMask) {
            maskRow.resize(size_t(sw));
        }
    } catch (const std::bad_alloc&) {
        FinishScaledRead();
        return ERR_NOMEMORY;
    }
    // Zeroed, so that bytes no pixel covers, such as the padding at the end of a row, hold no
    // leftover memory.
    out.pixels = pixelBytes ? static_cast<uint8_t*>(AllocZeroMemory(pixelBytes)) : nullptr;
    if (info.hasMask) {
        out.mask = static_cast<uint8_t*>(AllocMemory(size_t(bw) * size_t(bh)));
    }
    // One of the two allocations may have succeeded, so the partly filled image is released as a
    // whole.
    if (!out.pixels || (info.hasMask && !out.mask)) {
        FreeDibImage(&out);
        FinishScaledRead();
        return ERR_NOMEMORY;
    }
    FillColumnTable(table.data(), bw, sw);
    if (BeginRead() != 0) {
        FreeDibImage(&out);
        FinishScaledRead();
        return ERR_NOMEMORY;
    }
    int32_t lastRow = -1;
    for (int32_t i = 0; i < bh; ++i) {
        // Rounds down, so the result stays below sh and never decreases, which suits readers that
        // decode from top to bottom. From 600 rows to 150, rows 0, 1, 2 take 0, 4, 8; from 3 to 6
        // they take 0, 0, 1, 1, 2, 2.
        int32_t src = int32_t(int64_t(i) * sh / bh);
        // When enlarging, neighbouring output rows share a source row; it is still in the buffers
        // and is not read again.
        if (src != lastRow) {
            if (ReadLines(row.data(), info.hasMask ? maskRow.data() : nullptr, src, 1) != 0) {
                EndRead();
                FreeDibImage(&out);
                FinishScaledRead();
                return ERR_NOMEMORY;
            }
            lastRow = src;
        }
        // The DIB is stored bottom-up: output row 0 goes to the last stride of the buffer. The
        // mask below is flipped the same way so that both stay aligned.
        uint8_t* dst = out.pixels + size_t(bh - 1 - i) * stride;
        CopyPixelsByIndexSwapped(dst, row.data(), table.data(), bw);
        if (out.mask) {
            CopyMaskByIndex(out.mask + size_t(bh - 1 - i) * size_t(bw), maskRow.data(),
                            table.data(), bw);
        }
    }
    // An error reported only at the end still discards the picture. FinishScaledRead comes before
    // the check so that it runs in both cases.
    int endResult = EndRead();
    FinishScaledRead();
    if (endResult != 0) {
        FreeDibImage(&out);
        return ERR_NOMEMORY;
    }
    FillBmpInfoHeader(&out.header, bw, bh, 24);
    *image = out;
    return 0;
}

namespace
{
// A band request cut to the picture: a first row at or past the end is the last row alone.
bool ClampBand(int32_t height, int32_t* first, int32_t* rows)
{
    // With 100 rows, a request for 20 from row 90 becomes 10 rows, and one that starts at row 100
    // becomes row 99 alone. A negative start moves to 0 without shortening the count.
    if (height <= 0 || *rows <= 0) {
        return false;
    }
    if (*first < 0) {
        *first = 0;
    }
    if (*first >= height) {
        *first = height - 1;
        *rows = 1;
    }
    if (*rows > height - *first) {
        *rows = height - *first;
    }
    return true;
}
} // namespace

// Answers in advance whether PrepareBand would accept the band, with nothing allocated. The values
// are passed by copy, so the clamping does not reach the caller.
bool UtilImageFile::BandFitsReadBudget(const ImageInfo& info, int32_t first, int32_t rowsPerBand,
                                       bool withMask)
{
    return ClampBand(info.height, &first, &rowsPerBand) &&
           FitsImageReadBudget(info.width, rowsPerBand, withMask);
}

// Allocates a buffer for the largest band and sets the state ReadBandByLines works from: the next
// row to read, the rows per band and the end of the picture. It must therefore succeed before the
// first band is read. On failure the image holds no buffers.
int UtilImageFile::PrepareBand(DibImage* image, const ImageInfo& info, int32_t first,
                               int32_t rowsPerBand, bool withMask)
{
    if (info.width <= 0 || !ClampBand(info.height, &first, &rowsPerBand) ||
        !FitsImageReadBudget(info.width, rowsPerBand, withMask)) {
        return ERR_NOMEMORY;
    }
    bandFirst_ = first;
    bandRows_ = rowsPerBand;
    bandEnd_ = info.height;
    *image = DibImage{};
    size_t bytes = DibPixelBytes(info.width, rowsPerBand);
    image->pixels = bytes ? static_cast<uint8_t*>(AllocZeroMemory(bytes)) : nullptr;
    if (withMask) {
        image->mask = static_cast<uint8_t*>(AllocMemory(size_t(info.width) * rowsPerBand));
    }
    if (!image->pixels || (withMask && !image->mask)) {
        FreeDibImage(image);
        return ERR_NOMEMORY;
    }
    FillBmpInfoHeader(&image->header, info.width, rowsPerBand, 24);
    return 0;
}

// Reads the next band into the buffers from PrepareBand and moves on. The width and mask choice
// must match that call, since the buffers were sized by them. A picture of 250 rows in bands of
// 100 gives 100, 100 and 50 rows; a fourth call finds no rows left and returns ERR_NOMEMORY.
int UtilImageFile::ReadBandByLines(DibImage* image, int32_t width, bool withMask)
{
    if (!image->pixels || bandFirst_ >= bandEnd_ || bandRows_ <= 0) {
        return ERR_NOMEMORY;
    }
    int32_t rows = bandRows_;
    if (rows > bandEnd_ - bandFirst_) {
        rows = bandEnd_ - bandFirst_;
    }
    const size_t stride = GetDibStride(size_t(width) * 24);
    std::vector<uint8_t> row, maskRow;
    try {
        row.resize(size_t(width) * 3);
        maskRow.resize(size_t(width));
    } catch (const std::bad_alloc&) {
        return ERR_NOMEMORY;
    }
    for (int32_t k = 0; k < rows; ++k) {
        int r = ReadLines(row.data(), withMask ? maskRow.data() : nullptr, bandFirst_ + k, 1);
        if (r != 0) {
            return r;
        }
        uint8_t* dst = image->pixels + size_t(rows - 1 - k) * stride;
        for (int32_t x = 0; x < width; ++x) {
            // The readers deliver red, green, blue; a 24-bit DIB stores blue first.
            dst[3 * x] = row[3 * x + 2];
            dst[3 * x + 1] = row[3 * x + 1];
            dst[3 * x + 2] = row[3 * x];
        }
        if (withMask && image->mask) {
            std::memcpy(image->mask + size_t(rows - 1 - k) * width, maskRow.data(), width);
        }
    }
    // Written again for each band, because the last one may have fewer rows than PrepareBand
    // announced.
    FillBmpInfoHeader(&image->header, width, rows, 24);
    // Moves on only when all rows have arrived; after a failed read the position still points at
    // the start of the same band.
    bandFirst_ += rows;
    return 0;
}

// With all three at zero, ReadBandByLines refuses until PrepareBand has run again.
void UtilImageFile::ClearBand()
{
    bandFirst_ = 0;
    bandRows_ = 0;
    bandEnd_ = 0;
}

// Reads at most 16 bytes and passes on how many arrived, so a very short file is judged by what it
// has.
int SniffImageFormat(const char* path)
{
    uint8_t b[16] = {};
    size_t got = 0;
    if (!path || ReadFileAt(path, b, 0, sizeof b, &got) != 0) {
        return IMAGE_TYPE_NONE;
    }
    return SniffImageBytes(b, got);
}

int SniffImageBytes(const uint8_t* b, size_t got)
{
    if (!b || got < 2) {
        return IMAGE_TYPE_NONE;
    }
    // FF D8 is the start-of-image marker that opens a JPEG stream.
    if (b[0] == 0xFF && b[1] == 0xD8) {
        return IMAGE_TYPE_JPEG;
    }
    if (b[0] == 'B') {
        return b[1] == 'M' ? IMAGE_TYPE_BMP : IMAGE_TYPE_NONE;
    }
    if (b[0] == 'I' && b[1] == 'I') {
        return IMAGE_TYPE_TIFF;
    }
    if (b[0] == 'M' || b[1] == 'M') {
        return IMAGE_TYPE_TIFF;
    }
    // Targa has no signature at the front, so its header fields serve: no identification field, no
    // colour map, image type 2 for uncompressed true colour. A run-length file, type 10, is not
    // recognised.
    if (got >= 3 && b[0] == 0 && b[1] == 0 && b[2] == 2) {
        return IMAGE_TYPE_TARGA;
    }
    return IMAGE_TYPE_NONE;
}

namespace
{
// The largest file a reader opened once holds whole.
constexpr int64_t kHeldFileLimit = 64 << 20;

// A new reader or writer of the class for a SniffImageFormat answer, or null.
UtilImageFile* NewImageFile(int type, const char* path, int mode)
{
    // Null means either an unknown format or a failed allocation. The caller owns the object.
    switch (type) {
    case IMAGE_TYPE_BMP:
        return new (std::nothrow) UtilImageFileBmp(path, mode);
    case IMAGE_TYPE_JPEG:
        return new (std::nothrow) UtilImageFileJpeg(path, mode);
    case IMAGE_TYPE_TIFF:
        // The TIFF library reads the file itself, held content or not.
        return new (std::nothrow) UtilImageFileTiff(path, mode);
    case IMAGE_TYPE_TARGA:
        return new (std::nothrow) UtilImageFileTarga(path, mode);
    default:
        return nullptr;
    }
}
} // namespace

// Passes ownership to the caller. The file is read briefly to find its format, then the new reader
// opens it for itself when needed.
UtilImageFile* OpenImageFile(const char* path, int mode)
{
    return NewImageFile(SniffImageFormat(path), path, mode);
}

// Reads the file once and uses the same bytes both to find the format and to feed the reader,
// instead of opening it again for each. The caller owns the result; type is set even if creating
// the reader then fails.
UtilImageFile* OpenImageFileOnce(const char* path, int* type)
{
    *type = IMAGE_TYPE_NONE;
    if (!path) {
        return nullptr;
    }
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    {
        UtilFile file(path);
        if (file.Open(false, OPEN_EXISTING) != 0) {
            return nullptr;
        }
        // Read in pieces up to the limit: the size a file claims is not trusted, it only sizes
        // the buffer, so that a photo of several megabytes is not copied from one doubling
        // buffer into the next (readers side by side would each hold twice its size).
        try {
            uint32_t claimed = 0;
            if (QueryFileSize(path, &claimed) == 0) {
                // The extra megabyte is room for the last pass of the loop, which grows the buffer
                // before it learns that the file has ended. For a 5 MiB file 6 MiB are reserved,
                // so that final resize does not move the data.
                bytes->reserve(size_t(std::min<int64_t>(claimed, kHeldFileLimit)) + (1 << 20));
            }
            size_t got = 0;
            do {
                const size_t at = bytes->size();
                bytes->resize(at + (1 << 20));
                if (file.Read(bytes->data() + at, 1 << 20, &got) != 0) {
                    return nullptr;
                }
                // Cuts the piece back to what arrived. The loop ends on an empty read or once the
                // limit is passed; a file of exactly 64 MiB is still held.
                bytes->resize(at + got);
            } while (got > 0 && int64_t(bytes->size()) <= kHeldFileLimit);
        } catch (const std::bad_alloc&) {
            // Running out of memory is not fatal here: the null pointer leads to the same ordinary
            // reading as a file that is too large.
            bytes.reset();
        }
    }
    if (!bytes || int64_t(bytes->size()) > kHeldFileLimit) {
        // Too large to hold: read as usual.
        *type = SniffImageFormat(path);
        return NewImageFile(*type, path, IMAGE_MODE_READ);
    }
    *type = SniffImageBytes(bytes->data(), bytes->size());
    UtilImageFile* file = NewImageFile(*type, path, IMAGE_MODE_READ);
    if (file) {
        file->HoldFileBytes(std::move(bytes));
    }
    return file;
}

// With a box the picture is scaled to fit, and on success the box receives the size actually made;
// without one it is loaded at full size. On success the caller owns the image's buffers.
int LoadImageDib(const char* path, DibImage* image, SIZE* box)
{
    *image = DibImage{};
    std::unique_ptr<UtilImageFile> file(OpenImageFile(path, IMAGE_MODE_READ));
    if (!file) {
        return ERR_BADFILE;
    }
    ImageInfo info;
    int r = file->GetInfo(&info);
    if (r != 0) {
        return r;
    }
    if (box) {
        int32_t w = box->cx, h = box->cy;
        r = file->ReadScaled(image, &w, &h);
        if (r == 0) {
            box->cx = w;
            box->cy = h;
        }
        return r;
    }
    // The first reader served only to learn type and size. It is released before the file is read
    // again, by a whole-file loader or by a new reader.
    file.reset();
    if (info.type == IMAGE_TYPE_BMP) {
        return LoadBmpFile(path, image);
    }
    if (info.type == IMAGE_TYPE_TARGA) {
        return LoadTgaFile(path, image);
    }
    file.reset(OpenImageFile(path, IMAGE_MODE_READ));
    if (!file) {
        return ERR_BADFILE;
    }
    // The whole picture is requested as a single band, so one ReadBand call delivers all of it.
    r = file->BeginBand(image, 0, info.height);
    if (r != 0) {
        return r;
    }
    r = file->ReadBand(image);
    // Called after a failed read as well, with a nonzero flag to say so; the result returned is
    // that of ReadBand.
    file->EndBand(image, r != 0);
    return r;
}

// Loads a cut-out of the picture as it would look at scaledWidth x scaledHeight, without making
// the rest. The rectangle is in scaled coordinates, and each output pixel is traced back to its
// nearest source pixel, as in ReadScaled.
int LoadImageRegion(const char* path, DibImage* image, const RECT* rect, int32_t scaledWidth,
                    int32_t scaledHeight)
{
    *image = DibImage{};
    std::unique_ptr<UtilImageFile> file(OpenImageFile(path, IMAGE_MODE_READ));
    if (!file) {
        return ERR_BADFILE;
    }
    ImageInfo info;
    int r = file->GetInfo(&info);
    if (r != 0) {
        return r;
    }
    if (scaledWidth <= 0 || scaledHeight <= 0 || info.width <= 0 || info.height <= 0) {
        return ERR_NOMEMORY;
    }
    // The rectangle is clipped to the scaled picture so that no index runs past the source.
    RECT rc = *rect;
    if (rc.left < 0) {
        rc.left = 0;
    }
    if (rc.top < 0) {
        rc.top = 0;
    }
    if (rc.right > scaledWidth) {
        rc.right = scaledWidth;
    }
    if (rc.bottom > scaledHeight) {
        rc.bottom = scaledHeight;
    }
    // A rectangle wholly outside the scaled picture leaves a zero or negative side after clipping;
    // DibPixelBytes turns that into 0 and the call ends with ERR_NOMEMORY.
    const int32_t ow = rc.right - rc.left, oh = rc.bottom - rc.top;
    const size_t pixelBytes = DibPixelBytes(ow, oh);
    if (pixelBytes == 0 || !FitsImageReadBudget(ow, oh, info.hasMask != 0)) {
        return ERR_NOMEMORY;
    }
    std::vector<int32_t> table;
    std::vector<uint8_t> row, maskRow;
    try {
        table.resize(size_t(ow));
        row.resize(size_t(info.width) * 3);
        maskRow.resize(size_t(info.width));
    } catch (const std::bad_alloc&) {
        return ERR_NOMEMORY;
    }
    DibImage out{};
    out.pixels = static_cast<uint8_t*>(AllocZeroMemory(pixelBytes));
    if (info.hasMask) {
        out.mask = static_cast<uint8_t*>(AllocMemory(size_t(ow) * oh));
    }
    if (!out.pixels || (info.hasMask && !out.mask)) {
        FreeDibImage(&out);
        return ERR_NOMEMORY;
    }
    for (int32_t j = 0; j < ow; ++j) {
        // For a source 4000 wide scaled to 1000, left 250 starts at source column 1000 and goes on
        // in steps of 4. Since rc.left + j stays below scaledWidth, the result stays below
        // info.width.
        table[j] = int32_t(int64_t(rc.left + j) * info.width / scaledWidth);
    }
    if (file->BeginRead() != 0) {
        FreeDibImage(&out);
        return ERR_NOMEMORY;
    }
    const size_t stride = GetDibStride(size_t(ow) * 24);
    int32_t last = -1;
    for (int32_t m = 0; m < oh; ++m) {
        // The offset rc.top is added before scaling, so the rows match those of the whole scaled
        // picture. With 3000 rows scaled to 750 and top 100, the first two output rows come from
        // 400 and 404.
        int32_t src = int32_t(int64_t(rc.top + m) * info.height / scaledHeight);
        if (src != last) {
            if (file->ReadLines(row.data(), info.hasMask ? maskRow.data() : nullptr, src, 1) != 0) {
                file->EndRead();
                FreeDibImage(&out);
                return ERR_NOMEMORY;
            }
            last = src;
        }
        CopyPixelsByIndexSwapped(out.pixels + size_t(oh - 1 - m) * stride, row.data(), table.data(),
                                 ow);
        if (out.mask) {
            CopyMaskByIndex(out.mask + size_t(oh - 1 - m) * ow, maskRow.data(), table.data(), ow);
        }
    }
    file->EndRead();
    FillBmpInfoHeader(&out.header, ow, oh, 24);
    *image = out;
    return 0;
}

// Expects rows from top to bottom, packed without padding, and a mask of one byte per pixel or
// null. It makes a bottom-up copy that the caller owns, so the source buffers can be released
// afterwards.
int RgbToDib(DibImage* image, int* made, const uint8_t* rgb, const uint8_t* mask, int32_t width,
             int32_t height)
{
    *image = DibImage{};
    const size_t bytes = DibPixelBytes(width, height);
    if (bytes == 0) {
        return ERR_NOMEMORY;
    }
    image->pixels = static_cast<uint8_t*>(AllocZeroMemory(bytes));
    if (mask) {
        image->mask = static_cast<uint8_t*>(AllocMemory(size_t(width) * height));
    }
    if (!image->pixels || (mask && !image->mask)) {
        FreeDibImage(image);
        return ERR_NOMEMORY;
    }
    const size_t stride = GetDibStride(size_t(width) * 24);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* src = rgb + size_t(y) * width * 3;
        uint8_t* dst = image->pixels + size_t(height - 1 - y) * stride;
        for (int32_t x = 0; x < width; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
        if (mask) {
            std::memcpy(image->mask + size_t(height - 1 - y) * width, mask + size_t(y) * width,
                        size_t(width));
        }
    }
    FillBmpInfoHeader(&image->header, width, height, 24);
    // Set only on success and left untouched on failure, so the caller must initialise it. It may
    // be null.
    if (made) {
        *made = 1;
    }
    return 0;
}

void GetDibSize(int32_t* width, int32_t* height, const DibImage* image)
{
    *width = image->header.biWidth;
    *height = image->header.biHeight;
}

int ReadersWithinMemory(int wanted)
{
    // At its largest a reader holds its file whole and runs a JPEG decoder at the decoder's
    // budget; readers decoding side by side keep that worst case within half the memory, so
    // a machine with many cores and little memory decodes fewer photos at once.
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 for a value it cannot tell; the wanted number then stands, raised to at
    // least 1.
    if (pages <= 0 || pageSize <= 0) {
        return std::max(wanted, 1);
    }
    // Widened before multiplying, because long may have 32 bits and the product can exceed that.
    const uint64_t memory = uint64_t(pages) * uint64_t(pageSize);
    const uint64_t perReader = uint64_t(kHeldFileLimit) + uint64_t(kJpegMemoryBudget);
    // If the two limits came to 512 MiB together, a machine with 8 GiB would allow 4 GiB / 512 MiB
    // = 8 readers. The minimum of 1 keeps a small machine working, even if one reader could exceed
    // half its memory.
    const uint64_t fit = std::max<uint64_t>(memory / 2 / perReader, 1);
    return int(std::min<uint64_t>(uint64_t(std::max(wanted, 1)), fit));
}
