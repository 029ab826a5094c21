// Windows bitmap reading and writing with our own little-endian header code; every size from a
// header is checked against the file before it is used.
#include "imaging/UtilImageFileBmp.h"

#include "common/ByteOrder.h"
#include "common/Memory.h"
#include "common/Result.h"
#include "common/UtilFile.h"

#include <cstring>
#include <memory>
#include <new>

namespace
{

// Bytes of one stored row of the given depth.
size_t StoredRowSize(int32_t width, int bits)
{
    // The stride helper takes bits, not bytes: a 4-bit row 10 pixels wide passes 40 bits, which is
    // 5 bytes of pixels stored as 8, because bitmap rows are padded to a multiple of four bytes.
    return GetDibStride(size_t(width) * bits);
}

} // namespace

// Cleared does not mean all zero here: the defaults of the struct put "BM" in the type and 54 in
// the pixel offset, so the result suits a 24-bit file whose pixels follow the two headers
// directly.
void ClearBmpFileHeader(BmpFileHeader* header)
{
    *header = BmpFileHeader{};
}

void PackBmpFileHeader(const BmpFileHeader& h, uint8_t out[kBmpFileHeaderSize])
{
    // Each field goes to an explicit byte offset because the struct cannot be copied as it lies in
    // memory: on disk the 32-bit size starts at byte 2, while the compiler would normally align it
    // to byte 4.
    ByteWriter w(out, kBmpFileHeaderSize, ByteOrder::Little);
    w.U16(0, h.type);
    w.U32(2, h.size);
    w.U16(6, h.reserved1);
    w.U16(8, h.reserved2);
    w.U32(10, h.offBits);
}

void UnpackBmpFileHeader(const uint8_t in[kBmpFileHeaderSize], BmpFileHeader* h)
{
    const ByteReader r(in, kBmpFileHeaderSize, ByteOrder::Little);
    h->type = r.U16(0);
    h->size = r.U32(2);
    h->reserved1 = r.U16(6);
    h->reserved2 = r.U16(8);
    h->offBits = r.U32(10);
}

void PackBmpInfoHeader(const BITMAPINFOHEADER& h, uint8_t out[kBmpInfoHeaderSize])
{
    ByteWriter w(out, kBmpInfoHeaderSize, ByteOrder::Little);
    w.U32(0, h.biSize);
    w.U32(4, uint32_t(h.biWidth));
    w.U32(8, uint32_t(h.biHeight));
    w.U16(12, h.biPlanes);
    w.U16(14, h.biBitCount);
    w.U32(16, h.biCompression);
    w.U32(20, h.biSizeImage);
    w.U32(24, uint32_t(h.biXPelsPerMeter));
    w.U32(28, uint32_t(h.biYPelsPerMeter));
    w.U32(32, h.biClrUsed);
    w.U32(36, h.biClrImportant);
}

// Fields the buffer cannot supply stay zero, so callers have to check biSize and the sides before
// using the result. No error is returned for a short buffer.
void UnpackBmpInfoHeader(const uint8_t* in, size_t size, BITMAPINFOHEADER* h)
{
    *h = BITMAPINFOHEADER{};
    const ByteReader r(in, size, ByteOrder::Little);
    if (size < 4) {
        h->biSize = 0;
        return;
    }
    h->biSize = r.U32(0);
    if (h->biSize == 12 && size >= 12) {
        // The old core header: 16-bit sizes.
        h->biWidth = r.U16(4);
        h->biHeight = r.U16(6);
        h->biPlanes = r.U16(8);
        h->biBitCount = r.U16(10);
        return;
    }
    // biSize is already set at this point although the sides are still zero; a matching biSize
    // alone does not prove that the rest was read.
    if (size < kBmpInfoHeaderSize) {
        return;
    }
    // The sides are signed in the file. The cast keeps a negative height, which marks a top-down
    // picture, so that GetInfo can recognise and refuse it.
    h->biWidth = int32_t(r.U32(4));
    h->biHeight = int32_t(r.U32(8));
    h->biPlanes = r.U16(12);
    h->biBitCount = r.U16(14);
    h->biCompression = r.U32(16);
    h->biSizeImage = r.U32(20);
    h->biXPelsPerMeter = int32_t(r.U32(24));
    h->biYPelsPerMeter = int32_t(r.U32(28));
    h->biClrUsed = r.U32(32);
    h->biClrImportant = r.U32(36);
}

UtilImageFileBmp::UtilImageFileBmp(const char* path, int mode) : UtilImageFile(path, mode) {}

UtilImageFileBmp::~UtilImageFileBmp() = default;

size_t UtilImageFileBmp::FileRowSize() const
{
    return StoredRowSize(infoHeader_.biWidth, infoHeader_.biBitCount);
}

// Loads both headers into the members that the other methods work from. A file shorter than 54
// bytes fails here, and only the type is judged; GetInfo checks everything else.
int UtilImageFileBmp::ReadHeaders()
{
    uint8_t bytes[kBmpHeadersSize] = {};
    size_t got = 0;
    if (ReadAt(bytes, 0, sizeof bytes, &got) != 0 || got < sizeof bytes) {
        return ERR_READ;
    }
    UnpackBmpFileHeader(bytes, &fileHeader_);
    // Read as little-endian, the bytes 'B' (0x42) and 'M' (0x4D) give 0x4D42.
    if (fileHeader_.type != 0x4D42) {
        return ERR_READ;
    }
    UnpackBmpInfoHeader(bytes + kBmpFileHeaderSize, kBmpInfoHeaderSize, &infoHeader_);
    return 0;
}

// Validates the headers and, from them, sets the pixel offset, palette count and row size that row
// and band reads rely on, so it must succeed before either. The info is filled in only on success.
// A core header can be unpacked but is refused here, since biSize must be 40.
int UtilImageFileBmp::GetInfo(ImageInfo* info)
{
    if (ReadHeaders() != 0) {
        return ERR_READ;
    }
    const BITMAPINFOHEADER& h = infoHeader_;
    if (h.biSize != kBmpInfoHeaderSize || h.biPlanes != 1 ||
        (h.biBitCount == 16 && h.biCompression != 0)) {
        return ERR_BADFILE;
    }
    // Recognised depths and compressions that have no row expander answer ERR_READ, while headers
    // that make no sense answer ERR_BADFILE. The order of these tests decides which code a caller
    // sees.
    if (h.biBitCount == 16 || h.biBitCount == 32 || h.biCompression == 1 || h.biCompression == 2) {
        return ERR_READ;
    }
    if (h.biCompression != 0) {
        return ERR_BADFILE;
    }
    if (h.biWidth == 0 || h.biHeight == 0) {
        return ERR_BADFILE;
    }
    // Top-down files, sizes beyond any photo and more than 256 colours are outside the reader.
    if (h.biWidth < 0 || h.biHeight < 0 || h.biWidth > kMaxImageSide ||
        h.biHeight > kMaxImageSide || h.biClrUsed > 256) {
        return ERR_BADFILE;
    }
    uint32_t fileSize = 0;
    if (FileSize(&fileSize) != 0) {
        return ERR_READ;
    }
    fileSize_ = fileSize;
    // Needs 64 bits: at the largest accepted sides a 24-bit row takes 196608 bytes, and 65535 of
    // them come to about 12.9 billion, far past a 32-bit value.
    const uint64_t imageSize = uint64_t(FileRowSize()) * uint64_t(h.biHeight);
    switch (h.biBitCount) {
    case 1:
    case 4:
    case 8: {
        // Zero colours used means the full palette for the depth: 16 entries at 4 bits, so the
        // pixels start no earlier than 54 + 64 = 118. The limit of 256 checked above keeps the
        // count within palette_.
        paletteCount_ = h.biClrUsed != 0 ? h.biClrUsed : (1u << h.biBitCount);
        uint64_t paletteBytes = uint64_t(paletteCount_) * 4;
        // The size is computed from the picture's own width, height and depth: a header that
        // understates it cannot let the row expanders read past the data.
        pixelOffset_ = uint32_t(kBmpHeadersSize + paletteBytes);
        // The header's own offset is followed only when it lies behind the palette and inside the
        // file; otherwise the pixels are taken to start right after the palette.
        if (fileHeader_.offBits >= pixelOffset_ && fileHeader_.offBits < fileSize_) {
            pixelOffset_ = fileHeader_.offBits;
        }
        if (fileSize_ < uint64_t(pixelOffset_) + imageSize) {
            return ERR_READ;
        }
        break;
    }
    case 24:
        paletteCount_ = 0;
        // Unlike the indexed case there is no fallback for a bad offset: one that points into the
        // headers makes the file unreadable.
        pixelOffset_ = fileHeader_.offBits;
        // As for indexed pictures, the rows the header claims must be in the file before any
        // caller sizes a buffer after them.
        if (pixelOffset_ < kBmpHeadersSize || uint64_t(fileSize_) < pixelOffset_ + imageSize) {
            return ERR_BADFILE;
        }
        break;
    default:
        return ERR_READ;
    }
    // This is the row size of the 24-bit output, not of the file. For an 8-bit picture 10 pixels
    // wide, FileRowSize gives 12 while rowSize_ is 32.
    rowSize_ = GetDibStride(size_t(h.biWidth) * 24);
    bytesPerPixel_ = 3;
    *info = ImageInfo{IMAGE_TYPE_BMP, h.biWidth, h.biHeight, 0, 0, 0};
    // While a thumbnail stands in for the picture, the recorded main size must stay that of the
    // picture itself.
    if (!thumbnailMode_) {
        mainWidth_ = h.biWidth;
        mainHeight_ = h.biHeight;
    }
    return 0;
}

// Keeps the palette and all stored rows in memory, still packed, so that rows can be expanded in
// any order without further file access. Relies on the palette count and pixel offset set by
// GetInfo.
int UtilImageFileBmp::ReadIndexedImage()
{
    uint8_t* whole = nullptr;
    uint32_t size = 0;
    if (ReadWholeFile(Path(), &whole, &size) != 0) {
        return ERR_READ;
    }
    // Frees the file buffer on every way out, the early returns included.
    std::unique_ptr<uint8_t, void (*)(uint8_t*)> hold(whole, [](uint8_t* p) { FreeMemory(p); });
    const size_t imageSize = FileRowSize() * size_t(infoHeader_.biHeight);
    const size_t paletteBytes = size_t(paletteCount_) * 4;
    // GetInfo compared these sizes with a separately obtained file size; they are compared again
    // with the bytes really read, since the copies below depend on them.
    if (size < kBmpHeadersSize + paletteBytes || size < size_t(pixelOffset_) + imageSize) {
        return ERR_READ;
    }
    // Entries beyond the file's palette become black. With 10 colours used in an 8-bit file, a
    // pixel of value 200 then reads a zero entry and not one left from an earlier read.
    std::memset(palette_, 0, sizeof palette_);
    std::memcpy(palette_, whole + kBmpHeadersSize, paletteBytes);
    try {
        indexedPixels_.assign(whole + pixelOffset_, whole + pixelOffset_ + imageSize);
    } catch (const std::bad_alloc&) {
        return ERR_READ;
    }
    return 0;
}

int UtilImageFileBmp::BeginRead()
{
    ImageInfo info;
    int r = GetInfo(&info);
    if (r != 0) {
        return r;
    }
    // Rows of 24-bit files are fetched from the file as they are asked for; only indexed files are
    // loaded up front.
    if (infoHeader_.biBitCount != 24) {
        return ReadIndexedImage();
    }
    return 0;
}

// Stored rows run from the bottom up: in a picture of 10 rows, row 0 is the last stored one, index
// 9. The row is not range-checked, and the pixels must have been loaded.
const uint8_t* UtilImageFileBmp::IndexedRow(int32_t row) const
{
    return indexedPixels_.data() + size_t(infoHeader_.biHeight - 1 - row) * FileRowSize();
}

// The default case stands for 1-bit rows. That holds because GetInfo lets only 1, 4, 8 and 24 bits
// through and callers handle 24-bit rows themselves.
void UtilImageFileBmp::ExpandIndexedRow(uint8_t* rgb, const uint8_t* row)
{
    switch (infoHeader_.biBitCount) {
    case 8:
        Expand8BitRow(rgb, row);
        break;
    case 4:
        Expand4BitRow(rgb, row);
        break;
    default:
        Expand1BitRow(rgb, row);
        break;
    }
}

// Palette entries are blue, green, red; rows are produced as B, G, R like the 24-bit rows.
void UtilImageFileBmp::Expand8BitRow(uint8_t* out, const uint8_t* row)
{
    for (int32_t x = 0; x < infoHeader_.biWidth; ++x, out += 3) {
        const uint8_t* p = palette_[row[x]];
        out[0] = p[0], out[1] = p[1], out[2] = p[2];
    }
}

void UtilImageFileBmp::Expand4BitRow(uint8_t* out, const uint8_t* row)
{
    for (int32_t x = 0; x < infoHeader_.biWidth; ++x, out += 3) {
        uint8_t b = row[x / 2];
        // The left pixel of a pair is in the high half of the byte: 0xA3 gives entry 10 for the
        // even x and entry 3 for the odd one.
        const uint8_t* p = palette_[(x % 2 == 0) ? (b >> 4) : (b & 0x0F)];
        out[0] = p[0], out[1] = p[1], out[2] = p[2];
    }
}

void UtilImageFileBmp::Expand1BitRow(uint8_t* out, const uint8_t* row)
{
    for (int32_t x = 0; x < infoHeader_.biWidth; ++x, out += 3) {
        // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
        const uint8_t* p = palette_[(row[x / 8] >> (7 - x % 8)) & 1];
        out[0] = p[0], out[1] = p[1], out[2] = p[2];
    }
}

// Needs a successful BeginRead. Rows may be asked for in any order and more than once, since each
// call works out its own position.
int UtilImageFileBmp::ReadLines(uint8_t* rgb, uint8_t* mask, int32_t first, int32_t count)
{
    const int32_t w = infoHeader_.biWidth, h = infoHeader_.biHeight;
    // Written as a subtraction because first + count could overflow for large arguments.
    if (w <= 0 || h <= 0 || first < 0 || count <= 0 || first > h - count) {
        return ERR_READ;
    }
    const size_t outRow = size_t(w) * 3;
    if (infoHeader_.biBitCount == 24) {
        const size_t fileRow = FileRowSize();
        std::vector<uint8_t> chunk;
        try {
            chunk.resize(fileRow * size_t(count));
        } catch (const std::bad_alloc&) {
            return ERR_NOMEMORY;
        }
        // The requested rows lie together in the file in reverse order, so one read gets them all.
        // With 100 rows, first 10 and count 20, it starts at stored row 70, which is picture row
        // 29, and ends with picture row 10.
        const int64_t offset =
            int64_t(pixelOffset_) + int64_t(h - first - count) * int64_t(fileRow);
        size_t got = 0;
        // A truncated file is a failed read, never rows of whatever the buffer held.
        if (ReadAt(chunk.data(), offset, chunk.size(), &got) != 0 || got != chunk.size()) {
            return ERR_READ;
        }
        for (int32_t j = 0; j < count; ++j) {
            const uint8_t* src = chunk.data() + size_t(count - 1 - j) * fileRow;
            uint8_t* dst = rgb + size_t(j) * outRow;
            for (int32_t x = 0; x < w; ++x) {
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
        }
    } else {
        if (indexedPixels_.empty()) {
            return ERR_READ;
        }
        for (int32_t j = 0; j < count; ++j) {
            uint8_t* dst = rgb + size_t(j) * outRow;
            ExpandIndexedRow(dst, IndexedRow(first + j));
            for (int32_t x = 0; x < w; ++x) {
                // The expanders deliver blue first; callers of ReadLines expect red first.
                std::swap(dst[3 * x], dst[3 * x + 2]);
            }
        }
    }
    // Correction works in place and has to come after the reordering, because it takes red, green,
    // blue rows.
    if (colorCorrection_) {
        for (int32_t j = 0; j < count; ++j) {
            uint8_t* dst = rgb + size_t(j) * outRow;
            ConvertRgbRow(&colorSetup_, dst, dst, w);
        }
    }
    // Bitmaps carry no mask here, so a caller that asks for one gets every pixel opaque.
    if (mask) {
        std::memset(mask, 255, size_t(w) * size_t(count));
    }
    return 0;
}

int UtilImageFileBmp::EndRead()
{
    // Swapping with an empty vector gives the memory back, which clear() would not. Indexed rows
    // are refused afterwards until the next BeginRead.
    std::vector<uint8_t>().swap(indexedPixels_);
    return 0;
}

int UtilImageFileBmp::BeginWrite(const ImageInfo* info)
{
    // The handle kept for reading is let go before the same path is written.
    CloseLazyFile();
    if (!info || info->width <= 0 || info->height <= 0 || info->width > kMaxImageSide ||
        info->height > kMaxImageSide) {
        return ERR_WRITE;
    }
    writeInfo_ = *info;
    BmpFileHeader fh;
    ClearBmpFileHeader(&fh);
    FillBmpInfoHeader(&infoHeader_, info->width, info->height, 24);
    uint8_t bytes[kBmpHeadersSize];
    PackBmpFileHeader(fh, bytes);
    PackBmpInfoHeader(infoHeader_, bytes + kBmpFileHeaderSize);
    uint32_t written = 0;
    if (WriteFileAt(Path(), bytes, 0, kBmpFileHeaderSize, &written, 3) != 0 ||
        WriteFileAt(Path(), bytes + kBmpFileHeaderSize, kBmpFileHeaderSize, kBmpInfoHeaderSize,
                    &written, 3) != 0) {
        return ERR_WRITE;
    }
    rowSize_ = GetDibStride(size_t(info->width) * 24);
    return 0;
}

// Each call places its rows by their own position, so bands may arrive in any order after
// BeginWrite; before it the stored width is zero and the call is refused. The mask is ignored.
int UtilImageFileBmp::WriteLines(const uint8_t* rgb, const uint8_t*, int32_t first, int32_t count)
{
    const int32_t w = writeInfo_.width, h = writeInfo_.height;
    if (w <= 0 || first < 0 || count <= 0 || first > h - count) {
        return ERR_WRITE;
    }
    std::vector<uint8_t> chunk;
    try {
        chunk.assign(rowSize_ * size_t(count), 0); // padding bytes stay zero
    } catch (const std::bad_alloc&) {
        return ERR_NOMEMORY;
    }
    for (int32_t j = 0; j < count; ++j) {
        const uint8_t* src = rgb + size_t(j) * w * 3;
        // The first row given goes last in the chunk, as the file is stored from the bottom up.
        uint8_t* dst = chunk.data() + size_t(count - 1 - j) * rowSize_;
        for (int32_t x = 0; x < w; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    uint32_t written = 0;
    const uint64_t offset = kBmpHeadersSize + uint64_t(h - first - count) * rowSize_;
    if (WriteFileAt(Path(), chunk.data(), uint32_t(offset), uint32_t(chunk.size()), &written, 3) !=
            0 ||
        written != chunk.size()) {
        return ERR_WRITE;
    }
    return 0;
}

int UtilImageFileBmp::EndWrite()
{
    // WriteLines has already put its rows in the file, so nothing is held back to flush.
    return 0;
}

// The metadata is always the empty record. The picture is read only when both image and box are
// given, and then the answer is that of the scaled read.
int UtilImageFileBmp::GetPhotoMetadata(PhotoMetadata* meta, DibImage* image, SIZE* box)
{
    SetEmptyPhotoMetadata(meta);
    if (image && box) {
        return ReadScaled(image, &box->cx, &box->cy);
    }
    return 0;
}

int UtilImageFileBmp::BeginBand(DibImage* image, int32_t first, int32_t rowsPerBand)
{
    ImageInfo info;
    // Held to the read budget before an indexed file's pixels are read in.
    int r = GetInfo(&info);
    if (r != 0) {
        return r;
    }
    if (!BandFitsReadBudget(info, first, rowsPerBand, false)) {
        return ERR_NOMEMORY;
    }
    r = BeginRead();
    if (r != 0) {
        return r;
    }
    info = ImageInfo{IMAGE_TYPE_BMP, infoHeader_.biWidth, infoHeader_.biHeight, 0, 0, 0};
    r = PrepareBand(image, info, first, rowsPerBand, false);
    if (r != 0) {
        // Drops the indexed pixels that BeginRead loaded, since no band was set up to use them.
        EndRead();
    }
    return r;
}

int UtilImageFileBmp::ReadBand(DibImage* image)
{
    const int32_t w = infoHeader_.biWidth, h = infoHeader_.biHeight;
    if (!image->pixels || bandRows_ <= 0 || bandFirst_ >= bandEnd_) {
        return ERR_NOMEMORY;
    }
    // The last band may be shorter: 100 rows in bands of 30 come as 30, 30, 30 and 10.
    int32_t rows = bandRows_ < bandEnd_ - bandFirst_ ? bandRows_ : bandEnd_ - bandFirst_;
    const size_t stride = rowSize_;
    if (infoHeader_.biBitCount == 24) {
        // Stored rows are already bottom-up B, G, R with the same padding as the picture.
        const int64_t offset =
            int64_t(pixelOffset_) + int64_t(h - rows - bandFirst_) * int64_t(stride);
        size_t got = 0;
        if (ReadAt(image->pixels, offset, stride * size_t(rows), &got) != 0 ||
            got != stride * size_t(rows)) {
            return ERR_READ;
        }
    } else {
        if (indexedPixels_.empty()) {
            return ERR_READ;
        }
        for (int32_t k = 0; k < rows; ++k) {
            // The picture is bottom-up too, so the band's top row goes to its last line. The
            // expanders' blue-first order is already what the picture needs, hence no swap as in
            // ReadLines.
            ExpandIndexedRow(image->pixels + size_t(rows - 1 - k) * stride,
                             IndexedRow(bandFirst_ + k));
        }
    }
    // Starting from the file's header keeps its resolution; the fields that describe the stored
    // depth, palette and full height are replaced to fit this band.
    BITMAPINFOHEADER header = infoHeader_;
    header.biHeight = rows;
    header.biBitCount = 24;
    header.biClrUsed = 0;
    header.biClrImportant = 0;
    header.biSizeImage = uint32_t(stride * size_t(rows));
    (void)w;
    image->header = header;
    // Moves on only after success, so a failed band leaves the position where it was.
    bandFirst_ += rows;
    return 0;
}

int UtilImageFileBmp::EndBand(DibImage* image, int freeBuffers)
{
    EndRead();
    if (freeBuffers) {
        FreeDibImage(image);
    }
    ClearBand();
    return 0;
}

// On success the caller owns the pixels. A complete 24-bit bitmap keeps the file buffer as its
// pixel buffer; anything else goes through the matching reader as one band of full height.
int LoadBmpFile(const char* path, DibImage* image)
{
    *image = DibImage{};
    {
        // A picture past the read budget is refused before the file is read whole.
        UtilImageFileBmp probe(path, IMAGE_MODE_READ);
        ImageInfo info;
        // A failed probe is not an error yet: the file may be another image format, which the
        // reader opened further down can handle.
        if (probe.GetInfo(&info) == 0 && !FitsImageReadBudget(info.width, info.height, false)) {
            return ERR_NOMEMORY;
        }
    }
    uint8_t* whole = nullptr;
    uint32_t size = 0;
    if (ReadWholeFile(path, &whole, &size) != 0) {
        return ERR_READ;
    }
    if (size >= kBmpHeadersSize && whole[0] == 'B' && whole[1] == 'M') {
        BmpFileHeader fh;
        BITMAPINFOHEADER h;
        UnpackBmpFileHeader(whole, &fh);
        UnpackBmpInfoHeader(whole + kBmpFileHeaderSize, kBmpInfoHeaderSize, &h);
        if (h.biSize == kBmpInfoHeaderSize && h.biPlanes == 1 && h.biBitCount == 24 &&
            h.biCompression == 0 && h.biWidth > 0 && h.biHeight > 0 && h.biWidth <= kMaxImageSide &&
            h.biHeight <= kMaxImageSide && h.biClrUsed <= 256 && fh.offBits >= kBmpHeadersSize) {
            const size_t bytes = DibPixelBytes(h.biWidth, h.biHeight);
            // The pixels are used in place only when the file holds all of them.
            if (bytes != 0 && fh.offBits <= size && bytes <= size - fh.offBits) {
                // Source and target overlap, so memcpy would not do. The pixels must start at the
                // head of the allocation because that is the pointer that is later freed.
                std::memmove(whole, whole + fh.offBits, bytes);
                image->pixels = whole;
                FillBmpInfoHeader(&image->header, h.biWidth, h.biHeight, 24);
                image->header.biXPelsPerMeter = h.biXPelsPerMeter;
                image->header.biYPelsPerMeter = h.biYPelsPerMeter;
                return 0;
            }
            FreeMemory(whole);
            return ERR_READ;
        }
    }
    // Released before the reader opens the file, so the two copies are never in memory together.
    FreeMemory(whole);
    std::unique_ptr<UtilImageFile> file(OpenImageFile(path, IMAGE_MODE_READ));
    if (!file) {
        return ERR_BADFILE;
    }
    ImageInfo info;
    int r = file->GetInfo(&info);
    if (r != 0) {
        return r;
    }
    r = file->BeginBand(image, 0, info.height);
    if (r != 0) {
        return r;
    }
    r = file->ReadBand(image);
    // The picture is freed only when the read failed; after a good read it stays with the caller.
    file->EndBand(image, r != 0);
    return r;
}

void FreeBmpFile(DibImage* image)
{
    FreeDibImage(image);
}
