// Targa reading and writing of 32-bit bottom-up true colour, with the alpha byte as the mask.
#include "imaging/UtilImageFileTarga.h"

#include "common/ByteOrder.h"
#include "common/Memory.h"
#include "common/Result.h"
#include "common/UtilFile.h"

#include <cstring>
#include <new>
#include <vector>

namespace
{

// Converts between bottom-up BGRA rows on disk and the top-down RGB rows with separate mask bytes
// that callers exchange, and loads whole pictures into a DIB. ReadHeader fills header_ and
// rowSize_, from which ReadLines works out its offsets, so GetInfo or BeginRead has to succeed
// first. On the writing side BeginWrite puts down the header and sets writeInfo_ and rowSize_,
// WriteLines places blocks of rows by offset, and EndWrite adds the footer behind the last pixel.
// LoadTgaFile uses the class only to probe the size and then copies the pixels itself.
const uint8_t kFooter[kTgaFooterSize] = {0,   0,   0,   0,   0,   0,   0,   0,   'T',
                                         'R', 'U', 'E', 'V', 'I', 'S', 'I', 'O', 'N',
                                         '-', 'T', 'A', 'R', 'G', 'A', 0,   0};

} // namespace

void PackTgaHeader(const TgaHeader& h, uint8_t out[kTgaHeaderSize])
{
    std::memset(out, 0, kTgaHeaderSize);
    out[0] = h.idLength;
    out[1] = h.colorMapType;
    out[2] = h.imageType;
    // These five bytes are carried along unparsed, since an accepted file has no colour map.
    std::memcpy(out + 3, h.colorMapSpec, 5);
    ByteWriter le(out, kTgaHeaderSize, ByteOrder::Little);
    le.U16(8, uint16_t(h.xOrigin));
    le.U16(10, uint16_t(h.yOrigin));
    le.U16(12, uint16_t(h.width));
    le.U16(14, uint16_t(h.height));
    out[16] = h.pixelDepth;
    out[17] = h.descriptor;
}

void UnpackTgaHeader(const uint8_t in[kTgaHeaderSize], TgaHeader* h)
{
    const ByteReader le(in, kTgaHeaderSize, ByteOrder::Little);
    // Bytes 0x80 0x02 at offset 12 give 0x0280, a width of 640, whatever the byte order of the
    // host.
    auto get16 = [&](size_t at) { return int16_t(le.U16(at)); };
    h->idLength = in[0];
    h->colorMapType = in[1];
    h->imageType = in[2];
    std::memcpy(h->colorMapSpec, in + 3, 5);
    h->xOrigin = get16(8);
    h->yOrigin = get16(10);
    h->width = get16(12);
    h->height = get16(14);
    h->pixelDepth = in[16];
    h->descriptor = in[17];
}

// The low four descriptor bits may have any value, so 0x08 for eight alpha bits passes. 0x28 is
// refused because 0x20 marks top-down rows, which the readers would deliver upside down.
bool IsAcceptedTgaHeader(const TgaHeader& h)
{
    // Sizes are signed 16-bit: a side of 32768 or more reads as negative and is refused here.
    return h.idLength == 0 && h.colorMapType == 0 && h.imageType == 2 && h.pixelDepth == 32 &&
           (h.descriptor & 0xF0) == 0 && h.width > 0 && h.height > 0;
}

UtilImageFileTarga::UtilImageFileTarga(const char* path, int mode) : UtilImageFile(path, mode) {}

// Sets rowSize_ only after all checks have passed; ReadLines takes a zero there to mean that no
// header has been accepted.
int UtilImageFileTarga::ReadHeader()
{
    uint8_t bytes[kTgaHeaderSize];
    size_t got = 0;
    if (ReadAt(bytes, 0, sizeof bytes, &got) != 0 || got != sizeof bytes) {
        return ERR_READ;
    }
    UnpackTgaHeader(bytes, &header_);
    if (!IsAcceptedTgaHeader(header_)) {
        return ERR_BADFILE;
    }
    // The rows are stored whole: a header claiming more rows than the file holds is refused
    // before any caller sizes a buffer after it.
    uint32_t fileSize = 0;
    if (FileSize(&fileSize) != 0) {
        return ERR_READ;
    }
    // Calculated in 64 bits. A 640 x 480 picture needs 18 + 1228800 = 1228818 bytes; a longer file
    // passes, which leaves room for a footer.
    if (uint64_t(fileSize) <
        kTgaHeaderSize + uint64_t(header_.width) * 4 * uint64_t(header_.height)) {
        return ERR_BADFILE;
    }
    rowSize_ = size_t(header_.width) * 4;
    return 0;
}

int UtilImageFileTarga::GetInfo(ImageInfo* info)
{
    int r = ReadHeader();
    if (r != 0) {
        return r;
    }
    *info = ImageInfo{IMAGE_TYPE_TARGA, header_.width, header_.height, 0, 1, 0};
    // In thumbnail mode the main picture's recorded size stays as it is.
    if (!thumbnailMode_) {
        mainWidth_ = header_.width;
        mainHeight_ = header_.height;
    }
    return 0;
}

int UtilImageFileTarga::BeginRead()
{
    return ReadHeader();
}

int UtilImageFileTarga::EndRead()
{
    return 0;
}

// Delivers count rows from row first, counted from the top, as packed RGB. The mask may be null,
// and the alpha bytes are then dropped. The rows lie together in the file, so one read fetches
// them and the loop turns them over.
int UtilImageFileTarga::ReadLines(uint8_t* rgb, uint8_t* mask, int32_t first, int32_t count)
{
    const int32_t w = header_.width, h = header_.height;
    // The limit is tested by subtraction because first + count could overflow.
    if (rowSize_ == 0 || first < 0 || count <= 0 || first > h - count) {
        return ERR_READ;
    }
    std::vector<uint8_t> chunk;
    try {
        chunk.resize(rowSize_ * size_t(count));
    } catch (const std::bad_alloc&) {
        return ERR_NOMEMORY;
    }
    size_t got = 0;
    // With h = 100, first = 10 and count = 5, the stored rows 85 to 89 are read; picture row 10 is
    // stored row 89.
    const int64_t offset = int64_t(kTgaHeaderSize) + int64_t(h - first - count) * int64_t(rowSize_);
    if (ReadAt(chunk.data(), offset, chunk.size(), &got) != 0 || got != chunk.size()) {
        return ERR_READ;
    }
    for (int32_t j = 0; j < count; ++j) {
        // The last row of the chunk is the topmost one, so it goes out first.
        const uint8_t* src = chunk.data() + size_t(count - 1 - j) * rowSize_;
        uint8_t* dst = rgb + size_t(j) * w * 3;
        uint8_t* m = mask ? mask + size_t(j) * w : nullptr;
        for (int32_t x = 0; x < w; ++x) {
            dst[3 * x] = src[4 * x + 2];
            dst[3 * x + 1] = src[4 * x + 1];
            dst[3 * x + 2] = src[4 * x];
            if (m) {
                m[x] = src[4 * x + 3];
            }
        }
    }
    return 0;
}

int UtilImageFileTarga::BeginWrite(const ImageInfo* info)
{
    CloseLazyFile();
    // The sides have to fit the signed 16-bit header fields, or the file could not be read back.
    if (!info || info->width <= 0 || info->height <= 0 || info->width > 32767 ||
        info->height > 32767) {
        return ERR_WRITE;
    }
    writeInfo_ = *info;
    // The defaults of TgaHeader already describe uncompressed 32-bit bottom-up pixels, so only the
    // sides are filled in.
    TgaHeader h;
    h.width = int16_t(info->width);
    h.height = int16_t(info->height);
    uint8_t bytes[kTgaHeaderSize];
    PackTgaHeader(h, bytes);
    uint32_t written = 0;
    if (WriteFileAt(Path(), bytes, 0, kTgaHeaderSize, &written, 2) != 0 ||
        written != kTgaHeaderSize) {
        return ERR_WRITE;
    }
    header_ = h;
    rowSize_ = size_t(info->width) * 4;
    return 0;
}

// Mirrors ReadLines: rows come in top-down and are turned over in the chunk. The offset depends on
// first and count alone, not on earlier calls.
int UtilImageFileTarga::WriteLines(const uint8_t* rgb, const uint8_t* mask, int32_t first,
                                   int32_t count)
{
    const int32_t w = writeInfo_.width, h = writeInfo_.height;
    // The alpha channel is the mask: without one there is nothing to write into it.
    if (!mask || w <= 0 || first < 0 || count <= 0 || first > h - count) {
        return ERR_WRITE;
    }
    std::vector<uint8_t> chunk;
    try {
        chunk.resize(rowSize_ * size_t(count));
    } catch (const std::bad_alloc&) {
        return ERR_NOMEMORY;
    }
    for (int32_t j = 0; j < count; ++j) {
        const uint8_t* src = rgb + size_t(j) * w * 3;
        const uint8_t* m = mask + size_t(j) * w;
        // For h = 100, first = 0 and count = 2, the chunk starts at stored row 98, and picture row
        // 0 takes its second place, stored row 99.
        uint8_t* dst = chunk.data() + size_t(count - 1 - j) * rowSize_;
        for (int32_t x = 0; x < w; ++x) {
            dst[4 * x] = src[3 * x + 2];
            dst[4 * x + 1] = src[3 * x + 1];
            dst[4 * x + 2] = src[3 * x];
            dst[4 * x + 3] = m[x];
        }
    }
    uint32_t written = 0;
    const uint64_t offset = kTgaHeaderSize + uint64_t(h - first - count) * rowSize_;
    if (WriteFileAt(Path(), chunk.data(), uint32_t(offset), uint32_t(chunk.size()), &written, 3) !=
            0 ||
        written != chunk.size()) {
        return ERR_WRITE;
    }
    return 0;
}

int UtilImageFileTarga::EndWrite()
{
    if (writeInfo_.width <= 0) {
        return ERR_WRITE;
    }
    uint32_t written = 0;
    // For 640 x 480 the footer starts at byte 1228818.
    const uint64_t offset = kTgaHeaderSize + rowSize_ * uint64_t(writeInfo_.height);
    if (WriteFileAt(Path(), kFooter, uint32_t(offset), kTgaFooterSize, &written, 3) != 0 ||
        written != kTgaFooterSize) {
        return ERR_WRITE;
    }
    return 0;
}

int UtilImageFileTarga::GetPhotoMetadata(PhotoMetadata* meta, DibImage* image, SIZE* box)
{
    SetEmptyPhotoMetadata(meta);
    if (image && box) {
        return ReadScaled(image, &box->cx, &box->cy);
    }
    return 0;
}

// GetInfo also loads header_, from which ReadBand takes the width.
int UtilImageFileTarga::BeginBand(DibImage* image, int32_t first, int32_t rowsPerBand)
{
    ImageInfo info;
    int r = GetInfo(&info);
    if (r != 0) {
        return r;
    }
    return PrepareBand(image, info, first, rowsPerBand, true);
}

int UtilImageFileTarga::ReadBand(DibImage* image)
{
    return ReadBandByLines(image, header_.width, true);
}

// With freeBuffers zero the picture's buffers stay with the caller; the band state is cleared in
// both cases.
int UtilImageFileTarga::EndBand(DibImage* image, int freeBuffers)
{
    if (freeBuffers) {
        FreeDibImage(image);
    }
    ClearBand();
    return 0;
}

// On success the caller owns the pixels and the mask and releases them with FreeTgaFile. The
// picture is emptied first, so an early failure leaves no stale pointers in it.
int LoadTgaFile(const char* path, DibImage* image)
{
    *image = DibImage{};
    {
        // A picture past the read budget is refused before the file is read whole.
        UtilImageFileTarga probe(path, IMAGE_MODE_READ);
        ImageInfo info;
        // A failed probe is not reported here; the reads and checks below find the error and
        // choose its code.
        if (probe.GetInfo(&info) == 0 && !FitsImageReadBudget(info.width, info.height, true)) {
            return ERR_NOMEMORY;
        }
    }
    uint8_t* whole = nullptr;
    uint32_t size = 0;
    if (ReadWholeFile(path, &whole, &size) != 0) {
        return ERR_READ;
    }
    // Frees the file buffer on every return below.
    std::unique_ptr<uint8_t, void (*)(uint8_t*)> hold(whole, [](uint8_t* p) { FreeMemory(p); });
    if (size < kTgaHeaderSize) {
        return ERR_BADFILE;
    }
    TgaHeader h;
    UnpackTgaHeader(whole, &h);
    if (!IsAcceptedTgaHeader(h)) {
        return ERR_BADFILE;
    }
    const size_t w = size_t(h.width), ht = size_t(h.height);
    // In size_t: 4 x 32767 x 32767 does not fit 32 bits.
    if (size_t(size) - kTgaHeaderSize < 4 * w * ht) {
        return ERR_BADFILE;
    }
    // DIB rows are padded to four bytes: 5 pixels take 15 bytes and a stride of 16. The mask has
    // no padding and uses w bytes a row.
    const size_t stride = GetDibStride(w * 24);
    image->pixels = static_cast<uint8_t*>(AllocZeroMemory(stride * ht));
    image->mask = static_cast<uint8_t*>(AllocMemory(w * ht));
    if (!image->pixels || !image->mask) {
        FreeDibImage(image);
        return ERR_NOMEMORY;
    }
    const uint8_t* src = whole + kTgaHeaderSize;
    // A DIB is bottom-up and BGR like the file, so rows are neither turned over nor their colours
    // swapped.
    for (size_t y = 0; y < ht; ++y) {
        uint8_t* dst = image->pixels + y * stride;
        uint8_t* m = image->mask + y * w;
        for (size_t x = 0; x < w; ++x, src += 4) {
            dst[3 * x] = src[0];
            dst[3 * x + 1] = src[1];
            dst[3 * x + 2] = src[2];
            m[x] = src[3];
        }
    }
    FillBmpInfoHeader(&image->header, h.width, h.height, 24);
    return 0;
}

void FreeTgaFile(DibImage* image)
{
    FreeDibImage(image);
}
