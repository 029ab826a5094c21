// TIFF reading and writing through libtiff with per-handle silent error handlers, no memory
// mapping (a pulled card must not kill the process) and strip-aligned YCbCr rendering.
#include "imaging/UtilImageFileTiff.h"

#include "common/Memory.h"
#include "common/Result.h"
#include "common/UtilFile.h"
#include "imaging/UtilTiffTagReader.h"
#include "platform/FileSystem.h"

#include <cstring>
#include <memory>
#include <new>

#include <tiffio.h>

namespace
{

// Reads uncompressed grey, RGB and YCbCr pictures through libtiff as rows of 8-bit RGB, and writes
// 24-bit RGB. CheckFields is the gate for reading: BeginRead, GetInfo and ReadNextDirectory pass
// through it, and it settles the decoder and strip height that ReadLines and DecodeYccRow depend
// on. Reading and writing share tiff_, open_ and info_, so a begin call must be matched by its end
// call before the next one. Exif lookups by ScanExif and ReadMakerNoteJpeg bypass the libtiff
// handle and parse the first bytes of the file. ReadExifThumbnail tries the second directory, then
// a JPEG inside the maker note.
constexpr size_t kExifScanBytes = 65536;
// libtiff refuses single allocations beyond this for us: no photo strip needs more.
constexpr tmsize_t kMaxTiffAlloc = tmsize_t(512) * 1024 * 1024;

// A nonzero result tells libtiff that the message is dealt with, so its global handlers are not
// called as well.
int SilentHandler(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// The library is handed a descriptor of the file layer, so a file the program made is opened
// only as itself, as every other open of it is. "w" makes or empties the file.
TIFF* OpenTiff(const char* path, const char* mode)
{
    const bool write = mode[0] == 'w';
    const int fd = FsOpenUnlocked(path, write ? kFsRead | kFsWrite : kFsRead,
                                  write ? FsCreate::CreateAlways : FsCreate::OpenExisting);
    if (fd < 0) {
        return nullptr;
    }
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) {
        FsClose(fd);
        return nullptr;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, SilentHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, SilentHandler, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxTiffAlloc);
    // Closing the handle closes the descriptor; a refused open leaves it to us.
    TIFF* tiff = TIFFFdOpenExt(fd, path, mode, options);
    // The options matter only during the open, so they are freed whether it succeeded or not.
    TIFFOpenOptionsFree(options);
    if (!tiff) {
        FsClose(fd);
    }
    return tiff;
}

inline TIFF* T(void* p)
{
    return static_cast<TIFF*>(p);
}

} // namespace

UtilImageFileTiff::UtilImageFileTiff(const char* path, int mode) : UtilImageFile(path, mode) {}

// Closes what an unfinished read or write left open. A write that ends here cannot report a
// failure; EndWrite can.
UtilImageFileTiff::~UtilImageFileTiff()
{
    CloseHandle();
}

// Does no harm when nothing is open. Forgetting the cached strip keeps a later open from serving
// rows rendered from the earlier file.
void UtilImageFileTiff::CloseHandle()
{
    if (tiff_) {
        TIFFClose(T(tiff_));
        tiff_ = nullptr;
    }
    open_ = false;
    rasterStrip_ = -1;
}

int UtilImageFileTiff::OpenForReading()
{
    // "m": no memory mapping.
    tiff_ = OpenTiff(Path(), "rm");
    if (!tiff_) {
        return ERR_OPEN;
    }
    open_ = true;
    return 0;
}

// Judges the handle's current directory. The results go to info and decoder only when every check
// has passed; rowsPerStrip_ is set on the way.
int UtilImageFileTiff::CheckFields(ImageInfo* info, Decoder* decoder)
{
    TIFF* t = T(tiff_);
    uint32_t width = 0, height = 0, rps = 0;
    uint16_t compression = 0, photometric = 0, bits = 0, samples = 0, planar = 1;
    uint16_t extraCount = 0;
    uint16_t* extra = nullptr;
    if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height)) {
        return ERR_BADFILE;
    }
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rps);
    // A missing compression tag counts as uncompressed, while a missing photometric tag is an
    // error, because the decoder cannot be chosen without it.
    if (!TIFFGetField(t, TIFFTAG_COMPRESSION, &compression)) {
        compression = 1;
    }
    if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric)) {
        return ERR_BADFILE;
    }
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    if (!TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extra)) {
        extraCount = 0;
    }
    // Sides are signed 16-bit numbers for the rest of the program.
    if (width == 0 || height == 0 || width > 32767 || height > 32767) {
        return ERR_BADFILE;
    }
    // Because declared extra samples are refused, the four-sample RGB case below is reached only
    // by files that declare none.
    if (compression != COMPRESSION_NONE || planar != PLANARCONFIG_CONTIG || extraCount != 0) {
        return ERR_BADFILE;
    }
    Decoder d;
    if (photometric == PHOTOMETRIC_MINISBLACK && samples == 1 && (bits == 8 || bits == 16)) {
        d = bits == 8 ? Decoder::Gray8 : Decoder::Gray16;
    } else if (photometric == PHOTOMETRIC_RGB && samples == 3 && (bits == 8 || bits == 16)) {
        d = bits == 8 ? Decoder::Rgb24 : Decoder::Rgb48;
    } else if (photometric == PHOTOMETRIC_RGB && samples == 4 && bits == 8) {
        d = Decoder::Rgba32;
    } else if (photometric == PHOTOMETRIC_YCBCR && samples == 3 && bits == 8) {
        d = Decoder::YCbCr;
    } else {
        return ERR_BADFILE;
    }
    // libtiff's default for a missing tag is the largest 32-bit number. That and 0 both mean one
    // strip: with 480 rows either gives 480, while a tag of 16 stays 16.
    rowsPerStrip_ = rps == 0 || rps > height ? height : rps;
    // Only uncompressed strips are read, so the file holds at least one byte per pixel (the
    // luma of YCbCr) and more for the other kinds; a header claiming more than that is
    // refused before any caller sizes a buffer after it. A YCbCr strip is rendered whole, so
    // its raster has a bound of its own.
    uint32_t fileSize = 0;
    if (QueryFileSize(Path(), &fileSize) != 0) {
        return ERR_READ;
    }
    // Three 16-bit samples make 6 bytes a pixel, so a 1000 x 1000 picture needs a file of at least
    // 6000000 bytes.
    const uint64_t bytesPerPixel = d == Decoder::YCbCr ? 1 : uint64_t(samples) * (bits / 8);
    if (uint64_t(width) * height * bytesPerPixel > fileSize) {
        return ERR_BADFILE;
    }
    // The raster takes four bytes a pixel. At a width of 32767 a strip of 4096 rows still fits
    // under the limit and one of 4097 does not.
    if (d == Decoder::YCbCr &&
        uint64_t(width) * rowsPerStrip_ * sizeof(uint32_t) > uint64_t(kMaxTiffAlloc)) {
        return ERR_BADFILE;
    }
    *decoder = d;
    *info = ImageInfo{IMAGE_TYPE_TIFF, int32_t(width), int32_t(height), 0, 0, 1};
    return 0;
}

// Limits the Exif search to the first 65536 bytes of the file. The callers parse no further than
// got, so tags beyond it are not found.
int UtilImageFileTiff::ReadScanBytes(std::unique_ptr<uint8_t[]>* buffer, size_t* got)
{
    buffer->reset(new (std::nothrow) uint8_t[kExifScanBytes]);
    if (!*buffer) {
        return ERR_NOMEMORY;
    }
    *got = 0;
    return ReadFileAt(Path(), buffer->get(), 0, uint32_t(kExifScanBytes), got) != 0 ? ERR_READ : 0;
}

// Gives two separate answers, both false on failure. hasExif needs no Exif directory: a directory
// 1 or tag 37500 is enough, the tag in which ReadMakerNoteJpeg looks for a thumbnail.
int UtilImageFileTiff::ScanExif(bool* exifDirectory, bool* hasExif)
{
    *exifDirectory = false;
    *hasExif = false;
    std::unique_ptr<uint8_t[]> buffer;
    size_t got = 0;
    if (int r = ReadScanBytes(&buffer, &got); r != 0) {
        return r;
    }
    UtilTiffTagReader reader;
    reader.Init(buffer.get(), 0, got);
    uint16_t type;
    uint32_t count;
    size_t pos;
    *exifDirectory = reader.FindTag(&type, &count, &pos, 34665) != 0;
    *hasExif = reader.HasDirectory(1) || reader.FindTag(&type, &count, &pos, 37500);
    return 0;
}

// Works with or without an open handle. One that was already open stays open, and the answer then
// describes its current directory.
int UtilImageFileTiff::GetInfo(ImageInfo* info)
{
    if (mode_ != IMAGE_MODE_READ) {
        return ERR_OPEN;
    }
    const bool wasOpen = open_;
    if (!wasOpen) {
        int r = OpenForReading();
        if (r != 0) {
            return r;
        }
    }
    Decoder decoder;
    ImageInfo found;
    int r = CheckFields(&found, &decoder);
    // Closed before the result is looked at, so a refused picture does not leave the handle open.
    if (!wasOpen) {
        CloseHandle();
    }
    if (r != 0) {
        return r;
    }
    bool exifDirectory = false, hasExif = false;
    // A failed scan does not fail the call; the picture is then reported as a plain TIFF.
    if (ScanExif(&exifDirectory, &hasExif) == 0 && exifDirectory) {
        found.type = IMAGE_TYPE_TIFF_EXIF;
        found.hasExif = hasExif ? 1 : 0;
    }
    if (!thumbnailMode_) {
        mainWidth_ = found.width;
        mainHeight_ = found.height;
    }
    *info = found;
    return 0;
}

// Returns 1, 0 or ERR_NOMEMORY. A read failure counts as 0, because ScanExif has cleared the flag
// by then.
int UtilImageFileTiff::HasExif()
{
    bool exifDirectory = false, hasExif = false;
    int r = ScanExif(&exifDirectory, &hasExif);
    if (r == ERR_NOMEMORY) {
        return r;
    }
    return hasExif ? 1 : 0;
}

// Leaves the handle open for ReadLines until EndRead. A second call before that is refused, as it
// would overwrite tiff_ and lose the first handle.
int UtilImageFileTiff::BeginRead()
{
    if (mode_ != IMAGE_MODE_READ || open_) {
        return ERR_OPEN;
    }
    int r = OpenForReading();
    if (r != 0) {
        return r;
    }
    r = CheckFields(&info_, &decoder_);
    if (r != 0) {
        CloseHandle();
        return r;
    }
    try {
        scanline_.assign(size_t(TIFFScanlineSize(T(tiff_))), 0);
    } catch (const std::bad_alloc&) {
        CloseHandle();
        return ERR_NOMEMORY;
    }
    // Catches the zero with which TIFFScanlineSize reports failure. YCbCr is exempt because its
    // rows come from raster_ instead of scanline_.
    if (decoder_ != Decoder::YCbCr && scanline_.size() < size_t(info_.width)) {
        CloseHandle();
        return ERR_BADFILE;
    }
    return 0;
}

// Renders a whole strip when one of its rows is first wanted and serves its neighbours from
// raster_. rasterStrip_ holds the first row of the cached strip, so reading downwards renders each
// strip once.
int UtilImageFileTiff::DecodeYccRow(uint8_t* rgb, int32_t row)
{
    TIFF* t = T(tiff_);
    const uint32_t w = uint32_t(info_.width);
    // With 16 rows a strip, row 20 belongs to the strip that starts at row 16.
    const uint32_t stripStart = uint32_t(row) / rowsPerStrip_ * rowsPerStrip_;
    uint32_t stripRows = rowsPerStrip_;
    // The last strip may be short: with 100 rows and 16 a strip, the one at row 96 has 4.
    if (stripStart + stripRows > uint32_t(info_.height)) {
        stripRows = uint32_t(info_.height) - stripStart;
    }
    if (rasterStrip_ != int64_t(stripStart)) {
        char message[1024];
        if (!TIFFRGBAImageOK(t, message)) {
            return ERR_READ;
        }
        try {
            raster_.assign(size_t(w) * rowsPerStrip_, 0);
        } catch (const std::bad_alloc&) {
            return ERR_NOMEMORY;
        }
        TIFFRGBAImage img;
        if (!TIFFRGBAImageBegin(&img, t, 0, message)) {
            return ERR_READ;
        }
        // Rendering starts at the strip's first row: subsampled chroma is shared by row pairs.
        img.row_offset = int(stripStart);
        img.col_offset = 0;
        int ok = TIFFRGBAImageGet(&img, raster_.data(), w, stripRows);
        // Has to follow every successful begin, so it comes before the check of ok.
        TIFFRGBAImageEnd(&img);
        if (!ok) {
            rasterStrip_ = -1;
            return ERR_READ;
        }
        rasterStrip_ = stripStart;
    }
    const uint32_t k = uint32_t(row) - stripStart;
    // libtiff fills the raster from the bottom up. Row 20 in a strip of 16 rows from row 16 has k
    // = 4 and is raster row 11.
    const uint32_t* src = raster_.data() + size_t(stripRows - 1 - k) * w;
    for (uint32_t x = 0; x < w; ++x) {
        rgb[3 * x] = uint8_t(TIFFGetR(src[x]));
        rgb[3 * x + 1] = uint8_t(TIFFGetG(src[x]));
        rgb[3 * x + 2] = uint8_t(TIFFGetB(src[x]));
    }
    return 0;
}

// Writes packed RGB, top row first, and leaves the mask argument untouched. After a failure the
// rows before the failing one are already filled.
int UtilImageFileTiff::ReadLines(uint8_t* rgb, uint8_t*, int32_t first, int32_t count)
{
    if (!open_) {
        return ERR_OPEN;
    }
    if (first < 0 || count <= 0 || first > info_.height - count) {
        return ERR_READ;
    }
    const int32_t w = info_.width;
    for (int32_t j = 0; j < count; ++j) {
        uint8_t* dst = rgb + size_t(j) * w * 3;
        const int32_t row = first + j;
        if (decoder_ == Decoder::YCbCr) {
            int r = DecodeYccRow(dst, row);
            if (r != 0) {
                return r;
            }
        } else {
            if (TIFFReadScanline(T(tiff_), scanline_.data(), uint32_t(row), 0) < 0) {
                return ERR_READ;
            }
            const uint8_t* s = scanline_.data();
            const uint16_t* s16 = reinterpret_cast<const uint16_t*>(s);
            switch (decoder_) {
            case Decoder::Gray8:
                for (int32_t x = 0; x < w; ++x) {
                    dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = s[x];
                }
                break;
            case Decoder::Gray16:
                // Samples arrive in host order; the high byte is the visible one.
                for (int32_t x = 0; x < w; ++x) {
                    uint16_t v;
                    // Copied by memcpy because the scanline is a byte buffer, not an array of
                    // uint16_t.
                    std::memcpy(&v, s16 + x, 2);
                    dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = uint8_t(v >> 8);
                }
                break;
            case Decoder::Rgb24:
                std::memcpy(dst, s, size_t(w) * 3);
                break;
            case Decoder::Rgb48:
                // Input and output are both in RGB order, so all 3 * w samples are treated alike:
                // 0xABCD becomes 0xAB.
                for (int32_t x = 0; x < 3 * w; ++x) {
                    uint16_t v;
                    std::memcpy(&v, s16 + x, 2);
                    dst[x] = uint8_t(v >> 8);
                }
                break;
            // The fourth sample is skipped, since the output has no place for it.
            case Decoder::Rgba32:
                for (int32_t x = 0; x < w; ++x) {
                    dst[3 * x] = s[4 * x];
                    dst[3 * x + 1] = s[4 * x + 1];
                    dst[3 * x + 2] = s[4 * x + 2];
                }
                break;
            default:
                return ERR_READ;
            }
        }
        if (colorCorrection_) {
            // Converts in place after decoding, so every sample layout gets the same correction.
            ConvertRgbRow(&colorSetup_, dst, dst, w);
        }
    }
    return 0;
}

int UtilImageFileTiff::EndRead()
{
    CloseHandle();
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<uint8_t>().swap(scanline_);
    std::vector<uint32_t>().swap(raster_);
    return 0;
}

// Sets up uncompressed 8-bit RGB whatever else info says. info_ is taken over only once all tags
// are set, and WriteLines checks its rows against it.
int UtilImageFileTiff::BeginWrite(const ImageInfo* info)
{
    if (mode_ != IMAGE_MODE_WRITE || open_ || !info || info->width <= 0 || info->height <= 0) {
        return ERR_OPEN;
    }
    CloseLazyFile();
    tiff_ = OpenTiff(Path(), "w");
    if (!tiff_) {
        return ERR_OPEN;
    }
    open_ = true;
    TIFF* t = T(tiff_);
    // With one row a strip, each scanline written is a complete strip.
    if (!TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1) ||
        !TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(info->width)) ||
        !TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(info->height)) ||
        !TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8) ||
        !TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3) ||
        !TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE) ||
        !TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) ||
        !TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG)) {
        CloseHandle();
        return ERR_WRITE;
    }
    info_ = *info;
    return 0;
}

int UtilImageFileTiff::WriteLines(const uint8_t* rgb, const uint8_t*, int32_t first, int32_t count)
{
    if (!open_ || mode_ != IMAGE_MODE_WRITE) {
        return ERR_OPEN;
    }
    if (first < 0 || count <= 0 || first > info_.height - count) {
        return ERR_WRITE;
    }
    // TIFFWriteScanline takes a buffer that is not const and may change it, so the caller's rows
    // are copied first. The row size is also the step through rgb, which therefore has no padding.
    std::vector<uint8_t> row(size_t(info_.width) * 3);
    for (int32_t j = 0; j < count; ++j) {
        std::memcpy(row.data(), rgb + size_t(j) * row.size(), row.size());
        if (TIFFWriteScanline(T(tiff_), row.data(), uint32_t(first + j), 0) < 0) {
            return ERR_WRITE;
        }
    }
    return 0;
}

int UtilImageFileTiff::EndWrite()
{
    if (!open_) {
        return ERR_OPEN;
    }
    // Closing cannot report a failure; flushing first can.
    int ok = TIFFFlush(T(tiff_));
    // The handle is closed even when the flush failed, so a second EndWrite returns ERR_OPEN.
    CloseHandle();
    return ok ? 0 : ERR_WRITE;
}

int UtilImageFileTiff::GetPhotoMetadata(PhotoMetadata* meta, DibImage* image, SIZE* box)
{
    SetDefaultPhotoMetadata(meta);
    meta->status = 0;
    // An Exif failure ends the call before any picture is scaled.
    int r = ReadExifMetadata(meta);
    if (r != 0) {
        return r;
    }
    if (image && box) {
        return ReadScaled(image, &box->cx, &box->cy);
    }
    return 0;
}

int UtilImageFileTiff::GetDateTime(char* text, size_t size)
{
    // Empties the text up front; with a size of 0 there is no room even for the terminator.
    if (size > 0) {
        text[0] = 0;
    }
    return GetExifDateTime(text, size, 0);
}

// Keeps the handle open across the bands until EndBand. If PrepareBand refuses, the read is ended
// here and the caller has nothing to close.
int UtilImageFileTiff::BeginBand(DibImage* image, int32_t first, int32_t rowsPerBand)
{
    int r = BeginRead();
    if (r != 0) {
        return r;
    }
    r = PrepareBand(image, info_, first, rowsPerBand, false);
    if (r != 0) {
        EndRead();
    }
    return r;
}

int UtilImageFileTiff::ReadBand(DibImage* image)
{
    return ReadBandByLines(image, info_.width, false);
}

int UtilImageFileTiff::EndBand(DibImage* image, int freeBuffers)
{
    EndRead();
    if (freeBuffers) {
        FreeDibImage(image);
    }
    ClearBand();
    return 0;
}

// Answers 1 or 0, not an error code. The trial uses a handle of its own, so tiff_ and open_ do not
// change.
int UtilImageFileTiff::TestOpen()
{
    if (mode_ != IMAGE_MODE_READ) {
        return 0;
    }
    if (open_) {
        return 1;
    }
    TIFF* t = OpenTiff(Path(), "rm");
    if (!t) {
        return 0;
    }
    TIFFClose(t);
    return 1;
}

// Moves the open handle on by one directory. The new fields and scanline are built in locals and
// replace the members only after every check has passed.
int UtilImageFileTiff::ReadNextDirectory()
{
    if (!open_) {
        return ERR_OPEN;
    }
    if (!TIFFReadDirectory(T(tiff_))) {
        return ERR_BADFILE;
    }
    ImageInfo info;
    Decoder decoder;
    int r = CheckFields(&info, &decoder);
    if (r != 0) {
        return r;
    }
    std::vector<uint8_t> scanline;
    try {
        scanline.assign(size_t(TIFFScanlineSize(T(tiff_))), 0);
    } catch (const std::bad_alloc&) {
        return ERR_NOMEMORY;
    }
    if (decoder != Decoder::YCbCr && scanline.size() < size_t(info.width)) {
        return ERR_BADFILE;
    }
    info_ = info;
    decoder_ = decoder;
    scanline_.swap(scanline);
    // Strips are numbered from row 0 in each directory, so a strip cached from the previous one
    // could be mistaken for the new one.
    rasterStrip_ = -1;
    return 0;
}

// Works on a second reader, so this object's own handle and directory are not moved.
int UtilImageFileTiff::ReadSecondDirectory(DibImage* image)
{
    UtilImageFileTiff second(Path(), IMAGE_MODE_READ);
    int r = second.BeginRead();
    if (r != 0) {
        return r;
    }
    r = second.ReadNextDirectory();
    // Checked before the RGB buffer is sized.
    if (r == 0 && !FitsImageReadBudget(second.info_.width, second.info_.height, false)) {
        r = ERR_NOMEMORY;
    }
    if (r == 0) {
        std::vector<uint8_t> rgb;
        try {
            rgb.resize(size_t(second.info_.width) * size_t(second.info_.height) * 3);
        } catch (const std::bad_alloc&) {
            r = ERR_NOMEMORY;
        }
        if (r == 0) {
            r = second.ReadLines(rgb.data(), nullptr, 0, second.info_.height);
        }
        if (r == 0) {
            r = RgbToDib(image, nullptr, rgb.data(), nullptr, second.info_.width,
                         second.info_.height);
        }
    }
    // Reached on success and on every failure after BeginRead.
    second.EndRead();
    return r;
}

int UtilImageFileTiff::ReadMakerNoteJpeg(DibImage* image)
{
    std::unique_ptr<uint8_t[]> buffer;
    size_t got = 0;
    if (int r = ReadScanBytes(&buffer, &got); r != 0) {
        return r;
    }
    UtilTiffTagReader reader;
    reader.Init(buffer.get(), 0, got);
    uint16_t type;
    uint32_t count;
    size_t pos;
    // pos is checked first so that got - pos cannot wrap. With got = 65536 and pos = 65000, a
    // count of 600 is refused, as only 536 bytes are left.
    if (!reader.FindTag(&type, &count, &pos, 37500) || count < 4 || pos > got ||
        count > got - pos) {
        return ERR_BADFILE;
    }
    // The thumbnail is the first complete JPEG stream in the note: SOI to the last EOI.
    const uint8_t* note = buffer.get() + pos;
    // start = count stands for no start marker found, and end = 0 for no end marker.
    size_t start = count, end = 0;
    for (size_t i = 0; i + 2 < count; ++i) {
        if (note[i] == 0xFF && note[i + 1] == 0xD8 && note[i + 2] == 0xFF) {
            start = i;
            break;
        }
    }
    // Searches backwards and stops short of the start marker. If the note has 1000 bytes, start is
    // 100 and the last FF D9 ends at index 899, then end is 900 and 800 bytes are taken.
    for (size_t i = count - 1; i > start + 2; --i) {
        if (note[i - 1] == 0xFF && note[i] == 0xD9) {
            end = i + 1;
            break;
        }
    }
    if (start >= count || end == 0) {
        return ERR_BADFILE;
    }
    char temp[kImagePathSize] = {};
    // LoadImageDib takes a path, so the stream goes through a temporary file, which is removed
    // below whether or not loading worked.
    if (CreateUniqueTempFile(temp, "Thumb", "jpg") != 0) {
        return ERR_OPEN;
    }
    const uint32_t bytes = uint32_t(end - start);
    uint32_t written = 0;
    int r = WriteFileAt(temp, note + start, 0, bytes, &written, 2);
    if (r == 0 && written == bytes) {
        r = LoadImageDib(temp, image, nullptr);
    } else {
        r = ERR_OPEN;
    }
    RemoveFile(temp);
    return r;
}

// Running out of memory or budget ends the search at once; any other failure of the second
// directory leads on to the maker note.
int UtilImageFileTiff::ReadExifThumbnail(DibImage* image)
{
    *image = DibImage{};
    if (mode_ != IMAGE_MODE_READ) {
        return ERR_OPEN;
    }
    int r = ReadSecondDirectory(image);
    if (r == 0 || r == ERR_NOMEMORY) {
        return r;
    }
    return ReadMakerNoteJpeg(image);
}
