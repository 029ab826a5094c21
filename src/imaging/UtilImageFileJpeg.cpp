// JPEG reading and writing over the system libjpeg. Every library call runs inside one of the
// small guard functions below: each arms the object's own recovery point with setjmp and holds
// only trivially destructible locals, so the library's longjmp never skips a C++ destructor.
#include "imaging/UtilImageFileJpeg.h"

#include "platform/FailureDetail.h"

#include "common/ByteOrder.h"
#include "common/Memory.h"
#include "common/Result.h"
#include "common/UtilFile.h"
#include "imaging/ExifWriter.h"
#include "imaging/JpegMemoryBudget.h"
#include "imaging/UtilTiffTagReader.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

namespace
{

constexpr int kMaskMarker = JPEG_APP0 + 5;

struct JpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf env;
    void (*standardEmit)(j_common_ptr, int);
    int prematureEnd; // the data ended before the picture did
    const char* path;
};

// The library's messages, at most one line per file however often it is opened: a damaged
// photo is read several times (information, rows, bands) and each read would warn again.
// Work that collects why it failed (a print) gets the reason of a read that fails instead, with
// the photo named; its own warnings then say nothing.
extern "C" void JpegOutputMessage(j_common_ptr cinfo)
{
    static std::mutex mutex;
    static std::string lastPath;
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    const char* path = err->path != nullptr ? err->path : "";
    if (FailureDetail::Current() != nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (lastPath == path)
            return;
        lastPath = path;
    }
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    std::fprintf(stderr, "JPEG %s: %s\n", path, text);
}

// The reason a read of the photo failed, for the work that collects it.
void NoteReadFailure(j_common_ptr cinfo, const char* what)
{
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    if (FailureDetail::Current() == nullptr || err->path == nullptr || err->path[0] == 0)
        return;
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    FailureDetail::Note(std::string("the photo ") + err->path + " " + what + ": " + text);
}

extern "C" void JpegErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    NoteReadFailure(cinfo, "cannot be read");
    (*cinfo->err->output_message)(cinfo);
    longjmp(err->env, 1);
}

extern "C" void JpegEmitMessage(j_common_ptr cinfo, int level)
{
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    // The file ends, or a marker (its end marker, say) comes, before the picture's data does:
    // the library would go on with grey rows.
    if (level < 0 &&
        (cinfo->err->msg_code == JWRN_JPEG_EOF || cinfo->err->msg_code == JWRN_HIT_MARKER)) {
        if (!err->prematureEnd)
            NoteReadFailure(cinfo, "is cut short");
        err->prematureEnd = 1;
    }
    err->standardEmit(cinfo, level);
}

void InitErrorManager(JpegErrorManager* err, const char* path)
{
    jpeg_std_error(&err->pub);
    err->pub.error_exit = JpegErrorExit;
    err->pub.output_message = JpegOutputMessage;
    err->standardEmit = err->pub.emit_message;
    err->pub.emit_message = JpegEmitMessage;
    err->prematureEnd = 0;
    err->path = path;
}

} // namespace

struct JpegDecodeState {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    std::FILE* file;
    // When set, the bytes decoded in place of the file (an EXIF thumbnail held in memory).
    const uint8_t* memory;
    size_t memorySize;
    int live; // the decompression object exists
    int kind;
    JSAMPARRAY buffer;
    int stride;
};

struct JpegEncodeState {
    jpeg_compress_struct cinfo;
    JpegErrorManager err;
    std::FILE* file;
    int live;
};

namespace
{

void ReleaseDecoder(JpegDecodeState* st)
{
    if (st->live) {
        jpeg_destroy_decompress(&st->cinfo);
        st->live = 0;
    }
    if (st->file) {
        CloseStdioFile(st->file);
        st->file = nullptr;
    }
    st->buffer = nullptr;
}

void ReleaseEncoder(JpegEncodeState* st)
{
    if (st->live) {
        jpeg_destroy_compress(&st->cinfo);
        st->live = 0;
    }
    if (st->file) {
        CloseStdioFile(st->file);
        st->file = nullptr;
    }
}

bool HasMaskSignature(j_decompress_ptr cinfo)
{
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next) {
        if (m->marker == kMaskMarker && m->original_length > 7 && m->data_length >= 7 &&
            std::memcmp(m->data, "VEVIDAR", 7) == 0) {
            return true;
        }
    }
    return false;
}

// Opens the file and reads the header; decides the colour kind. No C++ objects live here.
int GuardedOpenDecoder(JpegDecodeState* st, const char* path)
{
    if (st->memory == nullptr) {
        st->file = OpenStdioFile(path, "rb");
        if (!st->file) {
            return ERR_OPEN;
        }
    }
    InitErrorManager(&st->err, path);
    st->cinfo.err = &st->err.pub;
    if (setjmp(st->err.env)) {
        ReleaseDecoder(st);
        return ERR_READ;
    }
    jpeg_create_decompress(&st->cinfo);
    st->live = 1;
    LimitJpegMemory(&st->cinfo);
    if (st->memory != nullptr) {
        jpeg_mem_src(&st->cinfo, const_cast<unsigned char*>(st->memory),
                     static_cast<unsigned long>(st->memorySize));
    } else {
        jpeg_stdio_src(&st->cinfo, st->file);
    }
    jpeg_save_markers(&st->cinfo, kMaskMarker, 14);
    jpeg_read_header(&st->cinfo, TRUE);
    // A multi-scan buffer past the budget is needed by every read: the file is unreadable.
    if (!JpegBuffersFitBudget(&st->cinfo)) {
        ReleaseDecoder(st);
        return ERR_BADFILE;
    }
    if (st->cinfo.num_components == 4 && HasMaskSignature(&st->cinfo)) {
        // The library's YCCK path turns Y, Cb, Cr into inverted RGB with its own tables and
        // copies the fourth component unchanged.
        st->cinfo.jpeg_color_space = JCS_YCCK;
        st->cinfo.out_color_space = JCS_CMYK;
        st->kind = JPEG_KIND_RGB_MASK;
    } else if (st->cinfo.out_color_space == JCS_GRAYSCALE) {
        st->kind = JPEG_KIND_GRAY;
    } else if (st->cinfo.out_color_space == JCS_RGB) {
        st->kind = JPEG_KIND_RGB;
    } else {
        st->kind = 0;
    }
    return 0;
}

int GuardedStartDecoder(JpegDecodeState* st, int wantYcc, int wantBgr, int scaleDenom)
{
    if (setjmp(st->err.env)) {
        ReleaseDecoder(st);
        return ERR_READ;
    }
    if (wantYcc) {
        st->cinfo.out_color_space = JCS_YCbCr;
    } else if (wantBgr) {
        // The same conversion as RGB with the bytes in picture order.
        st->cinfo.out_color_space = JCS_EXT_BGR;
    }
    st->cinfo.scale_num = 1;
    st->cinfo.scale_denom = unsigned(scaleDenom);
    jpeg_start_decompress(&st->cinfo);
    st->stride = int(st->cinfo.output_width * unsigned(st->cinfo.output_components));
    st->buffer = (*st->cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&st->cinfo),
                                                JPOOL_IMAGE, JDIMENSION(st->stride), 1);
    return 0;
}

int GuardedReadRow(JpegDecodeState* st)
{
    if (setjmp(st->err.env)) {
        ReleaseDecoder(st);
        return ERR_READ;
    }
    if (jpeg_read_scanlines(&st->cinfo, st->buffer, 1) != 1) {
        return ERR_READ;
    }
    return st->err.prematureEnd ? ERR_READ : 0;
}

int GuardedReadRowInto(JpegDecodeState* st, uint8_t* row)
{
    if (setjmp(st->err.env)) {
        ReleaseDecoder(st);
        return ERR_READ;
    }
    JSAMPROW rows[1] = {row};
    if (jpeg_read_scanlines(&st->cinfo, rows, 1) != 1) {
        return ERR_READ;
    }
    return st->err.prematureEnd ? ERR_READ : 0;
}

int GuardedFinishDecoder(JpegDecodeState* st)
{
    if (!st->live) {
        ReleaseDecoder(st);
        return 0;
    }
    if (setjmp(st->err.env)) {
        ReleaseDecoder(st);
        return ERR_READ;
    }
    if (st->cinfo.output_scanline < st->cinfo.output_height) {
        // Stopping early is allowed: the rest of the data is not needed.
        jpeg_abort_decompress(&st->cinfo);
    } else {
        jpeg_finish_decompress(&st->cinfo);
    }
    ReleaseDecoder(st);
    return 0;
}

int GuardedOpenEncoder(JpegEncodeState* st, const char* path, int width, int height)
{
    st->file = OpenStdioFile(path, "wb");
    if (!st->file) {
        return ERR_OPEN;
    }
    InitErrorManager(&st->err, path);
    st->cinfo.err = &st->err.pub;
    if (setjmp(st->err.env)) {
        ReleaseEncoder(st);
        return ERR_WRITE;
    }
    jpeg_create_compress(&st->cinfo);
    st->live = 1;
    jpeg_stdio_dest(&st->cinfo, st->file);
    st->cinfo.image_width = JDIMENSION(width);
    st->cinfo.image_height = JDIMENSION(height);
    st->cinfo.input_components = 3;
    st->cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&st->cinfo);
    st->cinfo.write_JFIF_header = TRUE;
    jpeg_start_compress(&st->cinfo, TRUE);
    return 0;
}

int GuardedWriteRow(JpegEncodeState* st, const uint8_t* row)
{
    if (setjmp(st->err.env)) {
        ReleaseEncoder(st);
        return ERR_WRITE;
    }
    JSAMPROW rows[1] = {const_cast<JSAMPROW>(row)};
    if (jpeg_write_scanlines(&st->cinfo, rows, 1) != 1) {
        return ERR_WRITE;
    }
    return 0;
}

int GuardedFinishEncoder(JpegEncodeState* st)
{
    if (setjmp(st->err.env)) {
        ReleaseEncoder(st);
        return ERR_WRITE;
    }
    jpeg_finish_compress(&st->cinfo);
    jpeg_destroy_compress(&st->cinfo);
    st->live = 0;
    int failed = std::ferror(st->file);
    int closed = CloseStdioFile(st->file);
    st->file = nullptr;
    return failed || closed != 0 ? ERR_WRITE : 0;
}

// A fresh state; a memory source set for the read stays.
void ResetDecodeState(JpegDecodeState* st)
{
    const uint8_t* memory = st->memory;
    const size_t memorySize = st->memorySize;
    std::memset(static_cast<void*>(st), 0, sizeof *st);
    st->memory = memory;
    st->memorySize = memorySize;
}

} // namespace

UtilImageFileJpeg::UtilImageFileJpeg(const char* path, int mode)
    : UtilImageFile(path, mode), decode_(new JpegDecodeState()), encode_(new JpegEncodeState)
{
    ResetDecodeState(decode_.get());
    std::memset(static_cast<void*>(encode_.get()), 0, sizeof *encode_);
}

UtilImageFileJpeg::~UtilImageFileJpeg()
{
    ReleaseDecoder(decode_.get());
    ReleaseEncoder(encode_.get());
}

namespace
{
// The decoder reads the file's content held in memory, when there is one and no other bytes
// (an EXIF thumbnail) were set for this read.
void UseHeldBytes(JpegDecodeState* st, const std::vector<uint8_t>* held)
{
    if (st->memory == nullptr && held != nullptr && !held->empty()) {
        st->memory = held->data();
        st->memorySize = held->size();
    }
}
} // namespace

int UtilImageFileJpeg::GetInfo(ImageInfo* info)
{
    JpegDecodeState* st = decode_.get();
    ReleaseDecoder(st);
    ResetDecodeState(st);
    UseHeldBytes(st, HeldBytes());
    int r = GuardedOpenDecoder(st, Path());
    if (r != 0) {
        return r;
    }
    const int32_t w = int32_t(st->cinfo.image_width), h = int32_t(st->cinfo.image_height);
    const int kind = st->kind;
    ReleaseDecoder(st);
    if (kind == 0) {
        return ERR_BADFILE;
    }
    if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide) {
        return ERR_BADFILE;
    }
    if (!thumbnailMode_) {
        mainWidth_ = w;
        mainHeight_ = h;
    }
    const int exif = HasExif() == 1 ? 1 : 0;
    *info = ImageInfo{exif ? IMAGE_TYPE_JPEG_EXIF : IMAGE_TYPE_JPEG,
                      w,
                      h,
                      exif,
                      kind == JPEG_KIND_RGB_MASK ? 1 : 0,
                      0};
    return 0;
}

int UtilImageFileJpeg::BeginRead()
{
    JpegDecodeState* st = decode_.get();
    ReleaseDecoder(st);
    ResetDecodeState(st);
    UseHeldBytes(st, HeldBytes());
    int r = GuardedOpenDecoder(st, Path());
    if (r != 0) {
        return r;
    }
    if (st->kind == 0) {
        ReleaseDecoder(st);
        return ERR_BADFILE;
    }
    const bool wantYcc = colorCorrection_ && st->kind == JPEG_KIND_RGB;
    const bool wantBgr = bandDirect_ && !wantYcc && st->kind == JPEG_KIND_RGB;
    r = GuardedStartDecoder(st, wantYcc ? 1 : 0, wantBgr ? 1 : 0, scaleDenom_);
    if (r != 0) {
        return r;
    }
    rowKind_ = wantYcc ? JPEG_KIND_YCC : st->kind;
    bandDirect_ = wantBgr;
    width_ = int32_t(st->cinfo.output_width);
    height_ = int32_t(st->cinfo.output_height);
    nextRow_ = 0;
    return 0;
}

int UtilImageFileJpeg::ReadLines(uint8_t* rgb, uint8_t* mask, int32_t first, int32_t count)
{
    JpegDecodeState* st = decode_.get();
    if (!st->live || !st->buffer) {
        return ERR_READ;
    }
    // The decoder only goes forward: an earlier row cannot be delivered, and saying so is
    // better than leaving the caller's buffers as they were.
    if (first < nextRow_ || count <= 0 || first > height_ - count) {
        return ERR_READ;
    }
    while (nextRow_ < first) {
        int r = GuardedReadRow(st);
        if (r != 0) {
            return r;
        }
        ++nextRow_;
    }
    const size_t outRow = size_t(width_) * 3;
    if (rowKind_ == JPEG_KIND_RGB && !bandDirect_) {
        // Plain colour rows are the caller's layout already: decoded in place, not copied.
        for (int32_t j = 0; j < count; ++j) {
            int r = GuardedReadRowInto(st, rgb + size_t(j) * outRow);
            if (r != 0) {
                return r;
            }
            ++nextRow_;
        }
        return 0;
    }
    for (int32_t j = 0; j < count; ++j) {
        int r = GuardedReadRow(st);
        if (r != 0) {
            return r;
        }
        ++nextRow_;
        const uint8_t* src = st->buffer[0];
        uint8_t* dst = rgb + size_t(j) * outRow;
        switch (rowKind_) {
        case JPEG_KIND_GRAY:
            for (int32_t x = 0; x < width_; ++x) {
                dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = src[x];
            }
            if (colorCorrection_) {
                ConvertRgbRow(&colorSetup_, dst, dst, width_);
            }
            break;
        case JPEG_KIND_RGB_MASK:
            for (int32_t x = 0; x < width_; ++x) {
                dst[3 * x] = uint8_t(255 - src[4 * x]);
                dst[3 * x + 1] = uint8_t(255 - src[4 * x + 1]);
                dst[3 * x + 2] = uint8_t(255 - src[4 * x + 2]);
            }
            if (mask) {
                uint8_t* m = mask + size_t(j) * width_;
                for (int32_t x = 0; x < width_; ++x) {
                    m[x] = uint8_t(255 - src[4 * x + 3]);
                }
            }
            if (colorCorrection_) {
                ConvertRgbRow(&colorSetup_, dst, dst, width_);
            }
            break;
        case JPEG_KIND_YCC:
            ConvertYccRow(&colorSetup_, src, dst, width_);
            break;
        default:
            if (bandDirect_) {
                for (int32_t x = 0; x < width_; ++x) {
                    dst[3 * x] = src[3 * x + 2];
                    dst[3 * x + 1] = src[3 * x + 1];
                    dst[3 * x + 2] = src[3 * x];
                }
            } else {
                std::memcpy(dst, src, outRow);
            }
            break;
        }
    }
    return 0;
}

int UtilImageFileJpeg::EndRead()
{
    JpegDecodeState* st = decode_.get();
    int r = GuardedFinishDecoder(st);
    nextRow_ = 0;
    return r;
}

int UtilImageFileJpeg::BeginWrite(const ImageInfo* info)
{
    CloseLazyFile();
    ReleaseEncoder(encode_.get());
    if (!info || info->width <= 0 || info->height <= 0 || info->width > kMaxImageSide ||
        info->height > kMaxImageSide) {
        return ERR_WRITE;
    }
    std::memset(static_cast<void*>(encode_.get()), 0, sizeof *encode_);
    width_ = info->width;
    height_ = info->height;
    return GuardedOpenEncoder(encode_.get(), Path(), info->width, info->height);
}

int UtilImageFileJpeg::WriteLines(const uint8_t* rgb, const uint8_t*, int32_t, int32_t count)
{
    JpegEncodeState* st = encode_.get();
    if (!st->live) {
        return ERR_WRITE;
    }
    for (int32_t j = 0; j < count; ++j) {
        int r = GuardedWriteRow(st, rgb + size_t(j) * width_ * 3);
        if (r != 0) {
            return r;
        }
    }
    return 0;
}

int UtilImageFileJpeg::EndWrite()
{
    JpegEncodeState* st = encode_.get();
    if (!st->live) {
        return ERR_WRITE;
    }
    return GuardedFinishEncoder(st);
}

int UtilImageFileJpeg::ReadTiffStructure(std::unique_ptr<uint8_t[]>* data, size_t* size)
{
    uint8_t head[12] = {};
    size_t got = 0;
    int r = ReadAt(head, 0, sizeof head, &got);
    if (r != 0) {
        return r;
    }
    if (got < sizeof head || head[0] != 0xFF || head[1] != 0xD8 ||
        std::memcmp(head + 6, "Exif", 4) != 0) {
        return ERR_BADFILE;
    }
    const size_t length = ByteReader(head, sizeof head, ByteOrder::Big).U16(4);
    // The segment length counts itself and the six bytes of "Exif\0\0".
    if (length < 8) {
        return ERR_BADFILE;
    }
    const size_t tiffLength = length - 8;
    data->reset(new (std::nothrow) uint8_t[tiffLength ? tiffLength : 1]);
    if (!*data) {
        return ERR_NOMEMORY;
    }
    r = ReadAt(data->get(), 12, tiffLength, &got);
    if (r != 0) {
        return r;
    }
    *size = got;
    return 0;
}

int UtilImageFileJpeg::HasExif()
{
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
    if (ReadTiffStructure(&data, &size) != 0) {
        return 0;
    }
    UtilTiffTagReader reader;
    reader.Init(data.get(), 0, size);
    uint16_t type;
    uint32_t count;
    size_t pos;
    if (!reader.FindTag(&type, &count, &pos, 0x9000) || count < 4 || pos + 4 > size) {
        return 0;
    }
    int version = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t c = data[pos + i];
        if (c < '0' || c > '9') {
            return 0;
        }
        version = version * 10 + (c - '0');
    }
    // Version 2.1 and every later one share the thumbnail structure.
    return version >= 210 ? 1 : 0;
}

int UtilImageFileJpeg::ExtractExifThumbnailBytes(std::vector<uint8_t>* out)
{
    std::unique_ptr<uint8_t[]> data;
    size_t length = 0;
    int r = ReadTiffStructure(&data, &length);
    if (r != 0) {
        return r;
    }
    UtilTiffTagReader reader;
    reader.Init(data.get(), 0, length);
    uint32_t offset = 0, bytes = 0;
    if (!reader.FindNumber(513, &offset) || !reader.FindNumber(514, &bytes) || bytes == 0 ||
        offset > length || bytes > length - offset) {
        return ERR_BADFILE;
    }
    try {
        out->assign(data.get() + offset, data.get() + offset + bytes);
    } catch (const std::bad_alloc&) {
        return ERR_NOMEMORY;
    }
    return 0;
}

int UtilImageFileJpeg::ExtractExifThumbnail(char* pathOut, size_t size)
{
    std::vector<uint8_t> thumbnail;
    const int r = ExtractExifThumbnailBytes(&thumbnail);
    if (r != 0) {
        return r;
    }
    const uint32_t bytes = static_cast<uint32_t>(thumbnail.size());
    char temp[kImagePathSize] = {};
    if (CreateUniqueTempFile(temp, "Thumb", "jpg") != 0) {
        return ERR_OPEN;
    }
    uint32_t written = 0;
    if (WriteFileAt(temp, thumbnail.data(), 0, bytes, &written, 2) != 0 || written != bytes) {
        RemoveFile(temp);
        return ERR_OPEN;
    }
    std::snprintf(pathOut, size, "%s", temp);
    return 0;
}

int UtilImageFileJpeg::PrepareScaledRead(int32_t boxW, int32_t boxH, ImageInfo* info)
{
    // The library's reduced decoding (1/2, 1/4, 1/8) is used when the reduced picture still
    // covers the box, so the nearest-neighbour pick never enlarges.
    scaleDenom_ = 1;
    for (int d = 8; d >= 2; d /= 2) {
        int32_t sw = (info->width + d - 1) / d, sh = (info->height + d - 1) / d;
        if (sw >= boxW && sh >= boxH) {
            scaleDenom_ = d;
            info->width = sw;
            info->height = sh;
            break;
        }
    }
    return 0;
}

void UtilImageFileJpeg::FinishScaledRead()
{
    scaleDenom_ = 1;
}

int UtilImageFileJpeg::ReadThumbnailScaled(DibImage* image, int32_t* boxWidth, int32_t* boxHeight)
{
    const int32_t a = *boxWidth, b = *boxHeight;
    if (a <= 0 || b <= 0 || HasExif() != 1) {
        return ERR_UNSUPPORTED;
    }
    int32_t tw, th;
    if (int64_t(a) * 120 < int64_t(b) * 160) {
        tw = a;
        th = int32_t(int64_t(a) * 120 / 160);
    } else {
        tw = int32_t(int64_t(b) * 160 / 120);
        th = b;
    }
    std::vector<uint8_t> thumb;
    if (tw >= 200 || th >= 150 || ExtractExifThumbnailBytes(&thumb) != 0) {
        return ERR_UNSUPPORTED;
    }
    int r = 0;
    if (mainWidth_ <= 0 || mainHeight_ <= 0) {
        ImageInfo info;
        r = GetInfo(&info);
    }
    if (r == 0) {
        // The thumbnail is decoded from memory, in place of the photo's file.
        JpegDecodeState* st = decode_.get();
        ReleaseDecoder(st);
        thumbnailMode_ = 1;
        st->memory = thumb.data();
        st->memorySize = thumb.size();
        int32_t w = a, h = b;
        r = UtilImageFile::ReadScaled(image, &w, &h);
        ReleaseDecoder(st);
        st->memory = nullptr;
        st->memorySize = 0;
        thumbnailMode_ = 0;
        if (r == 0) {
            *boxWidth = w;
            *boxHeight = h;
        }
    }
    return r;
}

int UtilImageFileJpeg::ReadScaled(DibImage* image, int32_t* boxWidth, int32_t* boxHeight)
{
    if (ReadThumbnailScaled(image, boxWidth, boxHeight) == 0) {
        scaledFromThumbnail_ = true;
        return 0;
    }
    return UtilImageFile::ReadScaled(image, boxWidth, boxHeight);
}

int UtilImageFileJpeg::ScaledSize(int32_t* boxWidth, int32_t* boxHeight)
{
    // The thumbnail is small: reading it is the only sure way to know it serves the box.
    DibImage thumb;
    if (ReadThumbnailScaled(&thumb, boxWidth, boxHeight) == 0) {
        FreeDib(&thumb);
        scaledFromThumbnail_ = true;
        return 0;
    }
    return UtilImageFile::ScaledSize(boxWidth, boxHeight);
}

int UtilImageFileJpeg::GetPhotoMetadata(PhotoMetadata* meta, DibImage* image, SIZE* box)
{
    SetDefaultPhotoMetadata(meta);
    if (image && box) {
        int r = ReadScaled(image, &box->cx, &box->cy);
        if (r != 0) {
            return r;
        }
    }
    // The camera's orientation is the photo's own geometry, whatever kind the file's metadata
    // has (none at all too): it is read wherever the EXIF segment stands.
    meta->orientation = ReadJpegOrientation();
    int kind = 0;
    int64_t position = 0;
    if (ClassifyJpegMetadata(&kind, &position) != 0) {
        return 0;
    }
    if (kind == JPEG_META_APP12) {
        if (ParseDiagInfo(meta, position) == 0) {
            meta->status = 0;
        }
    } else if (kind == JPEG_META_EXIF) {
        if (ReadExifMetadata(meta) == 0) {
            meta->status = 0;
        }
    }
    return 0;
}

int UtilImageFileJpeg::GetDateTime(char* text, size_t size)
{
    if (size > 0) {
        text[0] = 0;
    }
    int kind = 0;
    int64_t position = 0;
    if (ClassifyJpegMetadata(&kind, &position) != 0 || kind != JPEG_META_EXIF) {
        return 0;
    }
    // The TIFF structure follows the segment length and "Exif\0\0".
    return GetExifDateTime(text, size, position + 2 + 6);
}

int UtilImageFileJpeg::WriteExif(const ExifRecord* record)
{
    if (!record) {
        return ERR_BADFILE;
    }
    std::vector<uint8_t> segment;
    if (BuildExifApp1(*record, &segment, nullptr) != 0) {
        return ERR_BADFILE;
    }
    CloseLazyFile();
    uint8_t* whole = nullptr;
    uint32_t size = 0;
    if (ReadWholeFile(Path(), &whole, &size) != 0) {
        return ERR_READ;
    }
    if (size < 2 || whole[0] != 0xFF || whole[1] != 0xD8) {
        FreeMemory(whole);
        return ERR_BADFILE;
    }
    // Written beside the photo and moved over it only when complete, so a failed write never
    // leaves a damaged photo.
    char temp[kImagePathSize + 8];
    std::snprintf(temp, sizeof temp, "%s.exif", Path());
    uint32_t written = 0;
    int r = WriteFileAt(temp, whole, 0, 2, &written, 2);
    if (r == 0) {
        r = WriteFileAt(temp, segment.data(), 2, uint32_t(segment.size()), &written, 3);
    }
    if (r == 0) {
        r = WriteFileAt(temp, whole + 2, uint32_t(2 + segment.size()), size - 2, &written, 3);
    }
    FreeMemory(whole);
    if (r != 0 || std::rename(temp, Path()) != 0) {
        RemoveFile(temp);
        return ERR_WRITE;
    }
    return 0;
}

int UtilImageFileJpeg::BeginBand(DibImage* image, int32_t first, int32_t rowsPerBand)
{
    // The band's picture is held to the read budget from the header, before the decoder
    // starts: a few bytes can claim a picture of gigabytes.
    ImageInfo header;
    if (GetInfo(&header) != 0 ||
        !BandFitsReadBudget(header, first, rowsPerBand, header.hasMask != 0)) {
        return ERR_NOMEMORY;
    }
    // Plain colour rows may be decoded straight into the band's rows.
    bandDirect_ = true;
    int r = BeginRead();
    if (r != 0) {
        bandDirect_ = false;
        return ERR_NOMEMORY;
    }
    ImageInfo info{IMAGE_TYPE_JPEG, width_, height_, 0, rowKind_ == JPEG_KIND_RGB_MASK, 0};
    r = PrepareBand(image, info, first, rowsPerBand, info.hasMask != 0);
    if (r != 0) {
        EndRead();
        bandDirect_ = false;
        return ERR_NOMEMORY;
    }
    // Rows before the band are decoded and dropped.
    while (nextRow_ < bandFirst_) {
        if (GuardedReadRow(decode_.get()) != 0) {
            FreeDibImage(image);
            EndRead();
            bandDirect_ = false;
            return ERR_NOMEMORY;
        }
        ++nextRow_;
    }
    return 0;
}

int UtilImageFileJpeg::ReadBand(DibImage* image)
{
    if (bandDirect_) {
        if (!image->pixels || bandRows_ <= 0 || bandFirst_ >= bandEnd_) {
            return ERR_NOMEMORY;
        }
        const int32_t rows = bandRows_ < bandEnd_ - bandFirst_ ? bandRows_ : bandEnd_ - bandFirst_;
        const size_t stride = GetDibStride(size_t(width_) * 24);
        for (int32_t k = 0; k < rows; ++k) {
            int r =
                GuardedReadRowInto(decode_.get(), image->pixels + size_t(rows - 1 - k) * stride);
            if (r != 0) {
                return r;
            }
            ++nextRow_;
        }
        FillBmpInfoHeader(&image->header, width_, rows, 24);
        bandFirst_ += rows;
        return 0;
    }
    // The mask follows the same rule as row reads (255 opaque), so both read paths agree.
    return ReadBandByLines(image, width_, rowKind_ == JPEG_KIND_RGB_MASK);
}

int UtilImageFileJpeg::EndBand(DibImage* image, int freeBuffers)
{
    EndRead();
    bandDirect_ = false;
    if (freeBuffers) {
        FreeDibImage(image);
    }
    ClearBand();
    return 0;
}

bool IsDecodableJpeg(const char* path)
{
    UtilImageFileJpeg file(path, IMAGE_MODE_READ);
    ImageInfo info;
    return file.GetInfo(&info) == 0;
}
