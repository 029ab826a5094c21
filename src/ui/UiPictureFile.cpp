// BMP (1, 4, 8, 24 and 32 bits, uncompressed) and Targa (true colour, plain or run-length)
// decoding for the control pictures, every size checked before anything is allocated.
#include "ui/UiPictureFile.h"

#include "platform/FileSystem.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "common/ByteOrder.h"
#include "common/Paths.h"
#include "common/Result.h"
#include "imaging/UtilImageFile.h"

namespace
{
// Picture bytes become a bottom-up 24-bit image in blue, green, red order, with a mask when the
// source has 32 bits per pixel. UiLoadPictureIn resolves the name and calls UiLoadPicture, which
// reads the file and sends JPEG to LoadJpeg and other data to UiDecodePicture. Each decoder checks
// the header, calls Allocate once and then fills the picture through Put, which does no bounds
// check of its own. A failed decode leaves an empty picture, never a half-filled one.
void Allocate(UiPicture* out, int32_t w, int32_t h, bool withMask)
{
    out->width = w;
    out->height = h;
    // The stride is asked for in bits. DIB rows are padded to four bytes, so three pixels, 9
    // bytes, take 12.
    const size_t stride = GetDibStride(static_cast<size_t>(w) * 24);
    out->pixels.assign(stride * static_cast<size_t>(h), 0);
    // The mask has one byte per pixel and no row padding, so Put indexes it by width and not by
    // stride.
    if (withMask)
        out->mask.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 255);
    else
        out->mask.clear();
    out->image.header = BITMAPINFOHEADER();
    out->image.header.biWidth = w;
    out->image.header.biHeight = h;
    out->image.header.biBitCount = 24;
    out->image.header.biSizeImage = static_cast<uint32_t>(stride * static_cast<size_t>(h));
    // These are plain pointers into the vectors, so neither vector may be resized after this.
    out->image.pixels = out->pixels.data();
    out->image.mask = withMask ? out->mask.data() : nullptr;
}

// Puts one pixel; row 0 is the picture's top.
void Put(UiPicture* out, int32_t x, int32_t yTop, uint8_t b, uint8_t g, uint8_t r, int a)
{
    const size_t stride = GetDibStride(static_cast<size_t>(out->width) * 24);
    // Rows are stored from the bottom: in a picture 4 high, yTop 0 goes to row 3.
    const size_t row = static_cast<size_t>(out->height - 1 - yTop);
    uint8_t* p = out->pixels.data() + row * stride + static_cast<size_t>(x) * 3;
    p[0] = b;
    p[1] = g;
    p[2] = r;
    // A negative a means that the source has no alpha.
    if (a >= 0 && !out->mask.empty())
        out->mask[row * static_cast<size_t>(out->width) + static_cast<size_t>(x)] =
            static_cast<uint8_t>(a);
}

int DecodeBmp(const uint8_t* d, size_t n, UiPicture* out)
{
    // 14 bytes of file header and 40 of the smallest info header accepted make 54, so the fixed
    // fields below can be read.
    if (n < 54)
        return ERR_BADFILE;
    const ByteReader le(d, n, ByteOrder::Little);
    const uint32_t offset = le.U32(10);
    const uint32_t headerSize = le.U32(14);
    if (headerSize < 40 || 14 + static_cast<size_t>(headerSize) > n)
        return ERR_BADFILE;
    const int32_t w = static_cast<int32_t>(le.U32(18));
    int32_t h = static_cast<int32_t>(le.U32(22));
    const int bits = le.U16(28);
    const uint32_t compression = le.U32(30);
    const bool topDown = h < 0;
    if (topDown) {
        // INT32_MIN has no positive counterpart, so negating it would overflow.
        if (h == INT32_MIN)
            return ERR_BADFILE;
        h = -h;
    }
    // This limit also keeps the size products below small: 8192 by 8192 at 32 bits is 268435456
    // bytes.
    if (w <= 0 || h <= 0 || w > UI_PICTURE_MAX_SIDE || h > UI_PICTURE_MAX_SIDE)
        return ERR_BADFILE;
    if (compression != 0 && !(compression == 3 && bits == 32))
        return ERR_UNSUPPORTED;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return ERR_UNSUPPORTED;
    const size_t rowBytes = GetDibStride(static_cast<size_t>(w) * static_cast<size_t>(bits));
    // The offset is tested first, because n - offset would wrap round if it were larger than n.
    if (offset > n || rowBytes * static_cast<size_t>(h) > n - offset)
        return ERR_BADFILE;
    // A count of 0 stands for the full table, and so does one too large for the depth: 4 bits give
    // 16 colours.
    uint32_t colors = bits <= 8 ? le.U32(46) : 0;
    if (bits <= 8 && (colors == 0 || colors > (1u << bits)))
        colors = 1u << bits;
    // Sizes, not pointers, are compared: a pointer past the buffer may not even be formed.
    const size_t paletteAt = 14 + static_cast<size_t>(headerSize);
    if (bits <= 8 && !le.Has(paletteAt, static_cast<size_t>(colors) * 4))
        return ERR_BADFILE;
    const uint8_t* palette = d + paletteAt;
    Allocate(out, w, h, bits == 32);
    for (int32_t y = 0; y < h; ++y) {
        const int32_t fileRow = topDown ? y : h - 1 - y; // y counts from the top
        const uint8_t* row = d + offset + rowBytes * static_cast<size_t>(fileRow);
        for (int32_t x = 0; x < w; ++x) {
            if (bits == 24) {
                const uint8_t* p = row + x * 3;
                Put(out, x, y, p[0], p[1], p[2], -1);
            } else if (bits == 32) {
                const uint8_t* p = row + x * 4;
                Put(out, x, y, p[0], p[1], p[2], p[3]);
            } else {
                uint32_t index;
                // The leftmost pixel sits in the highest bits: at 4 bits the byte 0xA3 gives index
                // 10 for even x and 3 for odd x.
                if (bits == 8)
                    index = row[x];
                else if (bits == 4)
                    index = (row[x / 2] >> ((x & 1) ? 0 : 4)) & 0xF;
                else
                    index = (row[x / 8] >> (7 - (x & 7))) & 1;
                if (index >= colors)
                    index = 0; // a corrupt index reads the first colour, never past the table
                const uint8_t* c = palette + index * 4;
                Put(out, x, y, c[0], c[1], c[2], -1);
            }
        }
    }
    out->kind = UI_PICTURE_BMP;
    return 0;
}

// Decodes true-colour Targa, type 2 plain and type 10 run-length. The pixel data has no size field
// to check beforehand, so the bounds are tested as the pixels are read, and a short file fails
// midway.
int DecodeTarga(const uint8_t* d, size_t n, UiPicture* out)
{
    if (n < 18)
        return ERR_BADFILE;
    const ByteReader le(d, n, ByteOrder::Little);
    const int idLength = d[0];
    const int colorMapType = d[1];
    const int type = d[2];
    const int32_t w = le.U16(12);
    const int32_t h = le.U16(14);
    const int bits = d[16];
    const int descriptor = d[17];
    if (colorMapType != 0 || (type != 2 && type != 10))
        return ERR_UNSUPPORTED;
    if (bits != 24 && bits != 32)
        return ERR_UNSUPPORTED;
    if (w <= 0 || h <= 0 || w > UI_PICTURE_MAX_SIDE || h > UI_PICTURE_MAX_SIDE)
        return ERR_BADFILE;
    // Targa rows run from the bottom unless this bit is set.
    const bool topDown = (descriptor & 0x20) != 0;
    const size_t bpp = static_cast<size_t>(bits / 8);
    // The pixels follow the 18-byte header and the id field; no colour map lies between, as files
    // with one were refused above.
    size_t pos = 18 + static_cast<size_t>(idLength);
    if (pos > n)
        return ERR_BADFILE;
    Allocate(out, w, h, bits == 32);
    const size_t total = static_cast<size_t>(w) * static_cast<size_t>(h);
    size_t i = 0;
    // Pixels are counted in file order and not by row, so a run may cross a row end: with w = 4,
    // pixel 5 is x 1 of file row 1.
    auto emit = [&](const uint8_t* p) {
        const int32_t x = static_cast<int32_t>(i % static_cast<size_t>(w));
        const int32_t fileRow = static_cast<int32_t>(i / static_cast<size_t>(w));
        const int32_t y = topDown ? fileRow : h - 1 - fileRow;
        Put(out, x, y, p[0], p[1], p[2], bpp == 4 ? p[3] : -1);
        ++i;
    };
    while (i < total) {
        if (type == 2) {
            if (pos + bpp > n)
                return ERR_BADFILE;
            emit(d + pos);
            pos += bpp;
            continue;
        }
        if (pos >= n)
            return ERR_BADFILE;
        const int header = d[pos++];
        // The low seven bits hold the count less one: 0x83 repeats one pixel four times, 0x03 is
        // followed by four separate pixels.
        const size_t count = static_cast<size_t>(header & 0x7F) + 1;
        if (header & 0x80) {
            if (pos + bpp > n)
                return ERR_BADFILE;
            // A run longer than the rest of the picture is cut at total, which keeps Put inside
            // the buffers.
            for (size_t k = 0; k < count && i < total; ++k)
                emit(d + pos);
            pos += bpp;
        } else {
            for (size_t k = 0; k < count && i < total; ++k) {
                if (pos + bpp > n)
                    return ERR_BADFILE;
                emit(d + pos);
                pos += bpp;
            }
        }
    }
    out->kind = UI_PICTURE_TARGA;
    return 0;
}
} // namespace

int UiDecodePicture(const uint8_t* data, size_t size, UiPicture* out)
{
    if (data == nullptr || out == nullptr)
        return ERR_BADFILE;
    *out = UiPicture();
    int result;
    // BMP and JPEG are known by their first two bytes. Targa has no such mark at its start, so
    // anything else is tried as Targa and its header checks decide.
    if (size >= 2 && data[0] == 'B' && data[1] == 'M')
        result = DecodeBmp(data, size, out);
    else if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8)
        result = ERR_UNSUPPORTED;
    else
        result = DecodeTarga(data, size, out);
    // The decoder may have allocated and partly filled the picture before it failed.
    if (result != 0)
        *out = UiPicture();
    return result;
}

namespace
{
// JPEG pictures come through the program's own JPEG reader, row by row from the top.
int LoadJpeg(const std::string& path, UiPicture* out)
{
    std::unique_ptr<UtilImageFile> file(OpenImageFile(path.c_str(), IMAGE_MODE_READ));
    ImageInfo info;
    if (!file || file->GetInfo(&info) != 0)
        return ERR_BADFILE;
    if (info.width <= 0 || info.height <= 0 || info.width > UI_PICTURE_MAX_SIDE ||
        info.height > UI_PICTURE_MAX_SIDE)
        return ERR_BADFILE;
    if (file->BeginRead() != 0)
        return ERR_BADFILE;
    Allocate(out, info.width, info.height, false);
    std::vector<uint8_t> row(static_cast<size_t>(info.width) * 3);
    for (int32_t y = 0; y < info.height; ++y) {
        // Once BeginRead has succeeded, every way out goes through EndRead.
        if (file->ReadLines(row.data(), nullptr, y, 1) != 0) {
            file->EndRead();
            return ERR_BADFILE;
        }
        // The row's first and third bytes change places, because Put takes blue first.
        for (int32_t x = 0; x < info.width; ++x)
            Put(out, x, y, row[x * 3 + 2], row[x * 3 + 1], row[x * 3], -1);
    }
    file->EndRead();
    out->kind = UI_PICTURE_JPEG;
    return 0;
}
} // namespace

int UiLoadPicture(const std::string& path, UiPicture* out)
{
    // A picture is read whole, so only a regular file within the picture cap is.
    std::string bytes;
    // When the read fails, out is left as it was; the decoding paths below clear it first.
    switch (FsReadInputFile(path.c_str(), FsInputKind::Picture, &bytes)) {
    case FsInputResult::Read:
        break;
    case FsInputResult::TooLarge:
        return ERR_NOMEMORY;
    default:
        return ERR_OPEN;
    }
    // Only the first two bytes matter for JPEG: LoadJpeg opens the file again by its path and does
    // not use the bytes read here.
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xD8) {
        *out = UiPicture();
        const int result = LoadJpeg(path, out);
        if (result != 0)
            *out = UiPicture();
        return result;
    }
    return UiDecodePicture(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
}

int UiLoadPictureIn(const std::string& folder, const std::string& name, UiPicture* out)
{
    char path[4096];
    // A refused name clears out and opens nothing.
    if (ResolveConfinedPath(path, sizeof path, folder.c_str(), folder.c_str(), name.c_str(),
                            '\\') != 0) {
        *out = UiPicture();
        return ERR_OPEN;
    }
    return UiLoadPicture(path, out);
}
