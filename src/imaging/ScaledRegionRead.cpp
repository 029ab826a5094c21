// The scaled read of one rectangle of a JPEG file. The library calls run in one guard function
// with only trivially destructible locals, so its longjmp never skips a destructor. A file with
// restart markers at row starts is entered at the marker above the part instead of being
// entropy-decoded from the top.
#include "imaging/ScaledRegionRead.h"

#include "common/Memory.h"
#include "common/Result.h"
#include "common/UtilFile.h"
#include "imaging/JpegMemoryBudget.h"
#include "imaging/JpegRestartEntry.h"
#include "imaging/RowScaling.h"
#include "imaging/UtilImageFile.h"

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <new>
#include <vector>

extern "C" {
#include <jpeglib.h>
#include <jerror.h>
}

namespace
{

#if KESTROVA_JPEG_SKIP_AND_CROP
constexpr bool kLibraryCanSkip = true;
#else
constexpr bool kLibraryCanSkip = false;
#endif
std::atomic<bool> skipWhereTheLibraryCan{true};

// Where the library delivers blue first (its extended colour spaces), no swap of our own.
#ifdef JCS_EXTENSIONS
constexpr bool kLibraryGivesBgr = true;
#else
constexpr bool kLibraryGivesBgr = false;
#endif

struct RegionErrorManager {
    jpeg_error_mgr pub;
    jmp_buf env;
};

extern "C" void RegionErrorExit(j_common_ptr cinfo)
{
    longjmp(reinterpret_cast<RegionErrorManager*>(cinfo->err)->env, 1);
}

extern "C" void RegionSilentMessage(j_common_ptr, int) {}

// The file read in large blocks. The library decodes a block's worth of blocks at a time by its
// quick road only while that many bytes are waiting; with the small buffer of its own stdio
// source it falls back to the slow, bit-by-bit road for most of every buffer.
constexpr size_t kRegionSourceBytes = 256 * 1024;

struct RegionSource {
    jpeg_source_mgr pub;
    std::FILE* file;
    JOCTET* buffer;
    bool started;
    // Entered at a restart marker: these header bytes come first, then the file from where it
    // stands, and the file's markers run `restartShift` ahead of the numbers the decoder expects.
    const JOCTET* prefix;
    size_t prefixSize;
    int restartShift;
};

extern "C" void RegionInitSource(j_decompress_ptr cinfo)
{
    reinterpret_cast<RegionSource*>(cinfo->src)->started = false;
}

extern "C" boolean RegionFillInput(j_decompress_ptr cinfo)
{
    auto* src = reinterpret_cast<RegionSource*>(cinfo->src);
    if (src->prefix) {
        src->pub.next_input_byte = src->prefix;
        src->pub.bytes_in_buffer = src->prefixSize;
        src->prefix = nullptr;
        src->started = true;
        return TRUE;
    }
    size_t n = std::fread(src->buffer, 1, kRegionSourceBytes, src->file);
    if (n == 0) {
        if (!src->started) {
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        }
        // A file cut short ends as the library's own source ends it: with an end marker.
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        n = 2;
    }
    src->started = true;
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = n;
    return TRUE;
}

extern "C" void RegionSkipInput(j_decompress_ptr cinfo, long count)
{
    jpeg_source_mgr* src = cinfo->src;
    if (count <= 0) {
        return;
    }
    while (size_t(count) > src->bytes_in_buffer) {
        count -= long(src->bytes_in_buffer);
        RegionFillInput(cinfo);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= size_t(count);
}

extern "C" void RegionTermSource(j_decompress_ptr) {}

// A decode entered at a restart marker sees the file's markers numbered from where it entered:
// the marker the file holds in sequence is the one expected; anything else is handled as the
// library handles it from the top, against the number the file should hold there.
extern "C" boolean RegionResyncToRestart(j_decompress_ptr cinfo, int desired)
{
    const int inFile = (desired + reinterpret_cast<RegionSource*>(cinfo->src)->restartShift) & 7;
    if (cinfo->unread_marker == JPEG_RST0 + inFile) {
        cinfo->unread_marker = 0;
        return TRUE;
    }
    return jpeg_resync_to_restart(cinfo, inFile);
}

void SetRegionSource(jpeg_decompress_struct* cinfo, std::FILE* file)
{
    auto* src = static_cast<RegionSource*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(RegionSource)));
    src->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_large)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kRegionSourceBytes));
    src->file = file;
    src->started = false;
    src->prefix = nullptr;
    src->prefixSize = 0;
    src->restartShift = 0;
    src->pub.init_source = RegionInitSource;
    src->pub.fill_input_buffer = RegionFillInput;
    src->pub.skip_input_data = RegionSkipInput;
    src->pub.resync_to_restart = RegionResyncToRestart;
    src->pub.term_source = RegionTermSource;
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
    cinfo->src = &src->pub;
}

// What the guarded decode needs, all prepared before the library runs.
struct RegionJob {
    std::FILE* file;
    int32_t boxW, boxH;    // in: the box; out: the picture's size in it
    RECT part;             // cut to the picture
    int32_t* columns;      // part width entries
    uint8_t* pixels;       // the output picture, bottom-up BGR
    size_t stride;
    int unsupported;
    bool skip; // the library skips the rows above and crops the columns beside
    unsigned denom;         // the reduced scale
    int32_t fullW, fullH;   // the whole picture at that scale
    // Entered at a restart marker (entryHeader set): the header bytes, where the file goes on,
    // the file's marker number there, and the scaled rows above the entry.
    const std::vector<uint8_t>* entryHeader;
    long entryOffset;
    int entryShift;
    int32_t entryRows;
};

void SetOutputFormat(jpeg_decompress_struct* cinfo, unsigned denom)
{
    cinfo->scale_num = 1;
    cinfo->scale_denom = denom;
    cinfo->out_color_space = cinfo->num_components == 1 ? JCS_GRAYSCALE
#ifdef JCS_EXTENSIONS
                                                        : JCS_EXT_BGR;
#else
                                                        : JCS_RGB;
#endif
}

void FitIntoBox(int32_t w, int32_t h, int32_t* boxW, int32_t* boxH)
{
    // The scaled read's own rule: the side that limits keeps the box, the other follows.
    if (int64_t(*boxW) * h < int64_t(w) * *boxH) {
        *boxH = int32_t(int64_t(*boxW) * h / w);
    } else {
        *boxW = int32_t(int64_t(w) * *boxH / h);
    }
    *boxW = std::max(*boxW, 1);
    *boxH = std::max(*boxH, 1);
}

// Phase 1 reads the header and fixes the box; phase 2 decodes the part. Returns 0, ERR_READ or
// ERR_BADFILE (a multi-scan file whose buffer would pass the read budget).
int GuardedRegionDecode(jpeg_decompress_struct* cinfo, RegionErrorManager* err, RegionJob* job,
                        int phase)
{
    if (setjmp(err->env)) {
        return ERR_READ;
    }
    if (phase == 1) {
        jpeg_create_decompress(cinfo);
        LimitJpegMemory(cinfo);
        SetRegionSource(cinfo, job->file);
        jpeg_read_header(cinfo, TRUE);
        const int32_t w = int32_t(cinfo->image_width), h = int32_t(cinfo->image_height);
        if (cinfo->num_components != 1 && cinfo->num_components != 3) {
            job->unsupported = 1;
            return 0;
        }
        if (!JpegBuffersFitBudget(cinfo)) {
            return ERR_BADFILE;
        }
        if (w <= 0 || h <= 0) {
            return ERR_READ;
        }
        FitIntoBox(w, h, &job->boxW, &job->boxH);
        // The reduced scale the whole-picture read takes: the largest that still covers the box.
        unsigned denom = 1;
        for (unsigned d = 8; d >= 2; d /= 2) {
            if ((w + int32_t(d) - 1) / int32_t(d) >= job->boxW &&
                (h + int32_t(d) - 1) / int32_t(d) >= job->boxH) {
                denom = d;
                break;
            }
        }
        job->denom = denom;
        SetOutputFormat(cinfo, denom);
        jpeg_calc_output_dimensions(cinfo);
        job->fullW = int32_t(cinfo->output_width);
        job->fullH = int32_t(cinfo->output_height);
        return 0;
    }
    if (job->entryHeader) {
        // The same decoder again, on the header that starts at the entry row.
        jpeg_abort_decompress(cinfo);
        auto* src = reinterpret_cast<RegionSource*>(cinfo->src);
        if (std::fseek(job->file, job->entryOffset, SEEK_SET) != 0) {
            return ERR_READ;
        }
        src->prefix = job->entryHeader->data();
        src->prefixSize = job->entryHeader->size();
        src->restartShift = job->entryShift;
        src->pub.bytes_in_buffer = 0;
        src->pub.next_input_byte = nullptr;
        jpeg_read_header(cinfo, TRUE);
        SetOutputFormat(cinfo, job->denom);
    }
    jpeg_start_decompress(cinfo);
    const int32_t sw = int32_t(cinfo->output_width), sh = job->fullH;
    const int32_t base = job->entryHeader ? job->entryRows : 0; // rows above the decode's first
    if (sw != job->fullW || int32_t(cinfo->output_height) != sh - base) {
        return ERR_READ;
    }
    const RECT& p = job->part;
    const int32_t ow = p.right - p.left, oh = p.bottom - p.top;
    // The first source row of the part, as the whole read picks it.
    const int32_t r0 = int32_t(int64_t(p.top) * sh / job->boxH);
    JDIMENSION xoff = 0, width = JDIMENSION(sw);
#if KESTROVA_JPEG_SKIP_AND_CROP
    if (job->skip) {
        // Its first and last source columns.
        const int32_t c0 = int32_t(int64_t(p.left) * sw / job->boxW);
        const int32_t c1 = int32_t(int64_t(p.right - 1) * sw / job->boxW);
        // The library smooths subsampled colour across the edges of the columns it decodes as
        // if they were the picture's edges, so a margin of one block row's width stays on
        // either side. It widens the columns to whole blocks and says where they begin.
        const int32_t margin = 16;
        const int32_t x0 = std::max(c0 - margin, 0), x1 = std::min(c1 + margin, sw - 1);
        xoff = JDIMENSION(x0);
        width = JDIMENSION(x1 - x0 + 1);
        jpeg_crop_scanline(cinfo, &xoff, &width);
        if (r0 > base) {
            jpeg_skip_scanlines(cinfo, JDIMENSION(r0 - base));
        }
    }
#endif
    for (int32_t j = 0; j < ow; ++j) {
        job->columns[j] = int32_t(int64_t(p.left + j) * sw / job->boxW) - int32_t(xoff);
    }
    const int comps = cinfo->output_components;
    JSAMPARRAY row = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo),
                                                 JPOOL_IMAGE, width * JDIMENSION(comps), 1);
    JSAMPARRAY rgb = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo),
                                                 JPOOL_IMAGE, width * 3, 1);
    // Without the library's skipping, the rows above are decoded and passed over.
    while (base + int32_t(cinfo->output_scanline) < r0) {
        if (jpeg_read_scanlines(cinfo, row, 1) != 1) {
            return ERR_READ;
        }
    }
    int32_t have = r0 - 1; // the source row in `row`
    for (int32_t i = 0; i < oh; ++i) {
        const int32_t want = int32_t(int64_t(p.top + i) * sh / job->boxH);
        while (have < want) {
            if (jpeg_read_scanlines(cinfo, row, 1) != 1) {
                return ERR_READ;
            }
            ++have;
        }
        if (have == want && i > 0 && int32_t(int64_t(p.top + i - 1) * sh / job->boxH) == want) {
            // The same source row again: copy the finished output row.
            std::copy(job->pixels + size_t(oh - i) * job->stride,
                      job->pixels + size_t(oh - i) * job->stride + size_t(ow) * 3,
                      job->pixels + size_t(oh - 1 - i) * job->stride);
            continue;
        }
        const uint8_t* src = row[0];
        if (comps == 1) {
            for (JDIMENSION x = 0; x < width; ++x) {
                rgb[0][3 * x] = rgb[0][3 * x + 1] = rgb[0][3 * x + 2] = src[x];
            }
            src = rgb[0];
        }
        uint8_t* out = job->pixels + size_t(oh - 1 - i) * job->stride;
        if (comps == 3 && !kLibraryGivesBgr) {
            CopyPixelsByIndexSwapped(out, src, job->columns, ow);
        } else {
            CopyPixelsByIndex(out, src, job->columns, ow);
        }
    }
    jpeg_abort_decompress(cinfo);
    return 0;
}

// The header segments at the top of the file, read in growing pieces as far as a generous bound.
RestartHeaderResult ReadRestartHeader(std::FILE* file, JpegRestartHeader* header)
{
    std::vector<uint8_t> bytes;
    RestartHeaderResult r = RestartHeaderResult::NeedMore;
    for (size_t want = 64 * 1024; r == RestartHeaderResult::NeedMore && want <= 4 * 1024 * 1024;
         want *= 4) {
        const size_t had = bytes.size();
        bytes.resize(want);
        const size_t n = std::fread(bytes.data() + had, 1, want - had, file);
        bytes.resize(had + n);
        r = ParseJpegRestartHeader(bytes.data(), bytes.size(), header);
        if (n < want - had) {
            break; // the whole file is in
        }
    }
    return r;
}

// Where to enter the entropy data for a part whose first scaled row is `r0`: at the marker that
// starts the last entry row at least one MCU row above r0's row, so that the upsampler sees the
// rows just above the part as a decode from the top gives them. False: decode from the top.
bool FindRestartEntry(std::FILE* file, const JpegRestartHeader& header, int32_t r0,
                      RegionJob* job, std::vector<uint8_t>* entryHeader)
{
    const int32_t scaledRowHeight = int32_t(header.rowHeight / job->denom);
    const int32_t row = r0 / scaledRowHeight - 1;
    const int32_t entryRow = row / int32_t(header.rowsPerEntry) * int32_t(header.rowsPerEntry);
    if (entryRow <= 0) {
        return false;
    }
    const uint64_t wanted = uint64_t(entryRow) * header.mcusPerRow / header.restartInterval;
    RestartMarkerScanner scanner{uint32_t(wanted)};
    // The decoder has read the header from here on: a decode from the top goes on from here.
    const long resume = std::ftell(file);
    if (resume < 0 || std::fseek(file, long(header.entropyStart), SEEK_SET) != 0) {
        return false;
    }
    std::vector<uint8_t> block(kRegionSourceBytes);
    while (scanner.GetState() == RestartMarkerScanner::Scanning) {
        const size_t n = std::fread(block.data(), 1, block.size(), file);
        if (n == 0) {
            break;
        }
        scanner.Feed(block.data(), n);
    }
    if (scanner.GetState() != RestartMarkerScanner::Found) {
        // Markers missing or out of sequence: the file is decoded from the top.
        std::clearerr(file);
        // Should the file not go back, the decode fails as a read error.
        (void)std::fseek(file, resume, SEEK_SET);
        return false;
    }
    *entryHeader = JpegHeaderFromRow(header, uint32_t(entryRow));
    job->entryHeader = entryHeader;
    job->entryOffset = long(header.entropyStart + scanner.EntryOffset());
    job->entryShift = int(wanted & 7);
    job->entryRows = entryRow * scaledRowHeight;
    return true;
}

} // namespace

int ReadScaledRegion(const char* path, int32_t* boxWidth, int32_t* boxHeight, const RECT& part,
                     DibImage* image)
{
    *image = DibImage{};
    if (*boxWidth <= 0 || *boxHeight <= 0 || *boxWidth > 65535 || *boxHeight > 65535) {
        return ERR_NOMEMORY;
    }
    std::FILE* file = OpenStdioFile(path, "rb");
    if (!file) {
        return ERR_BADFILE;
    }
    unsigned char magic[2] = {0, 0};
    if (std::fread(magic, 1, 2, file) != 2 || magic[0] != 0xFF || magic[1] != 0xD8) {
        CloseStdioFile(file);
        return ERR_UNSUPPORTED;
    }
    std::rewind(file);
    const bool skip = skipWhereTheLibraryCan.load();
    JpegRestartHeader restart;
    const bool canEnter = skip && ReadRestartHeader(file, &restart) == RestartHeaderResult::Usable;
    std::rewind(file);
    jpeg_decompress_struct cinfo;
    RegionErrorManager err;
    jpeg_std_error(&err.pub);
    err.pub.error_exit = RegionErrorExit;
    err.pub.emit_message = RegionSilentMessage;
    cinfo.err = &err.pub;
    RegionJob job{file, *boxWidth, *boxHeight, part, nullptr, nullptr, 0, 0, false,
                  1, 0, 0, nullptr, 0, 0, 0};
    job.skip = kLibraryCanSkip && skip;
    std::vector<uint8_t> entryHeader;
    int rc = GuardedRegionDecode(&cinfo, &err, &job, 1);
    std::vector<int32_t> columns;
    RECT& p = job.part;
    if (rc == 0 && !job.unsupported) {
        p.left = std::max(p.left, 0);
        p.top = std::max(p.top, 0);
        p.right = std::min(p.right, job.boxW);
        p.bottom = std::min(p.bottom, job.boxH);
        if (p.right <= p.left || p.bottom <= p.top) {
            rc = ERR_NOMEMORY; // nothing of the picture lies in the part
        }
    }
    if (rc == 0 && !job.unsupported) {
        const int32_t ow = p.right - p.left, oh = p.bottom - p.top;
        const size_t bytes = FitsImageReadBudget(ow, oh, false) ? DibPixelBytes(ow, oh) : 0;
        try {
            columns.resize(size_t(ow));
        } catch (const std::bad_alloc&) {
            rc = ERR_NOMEMORY;
        }
        image->pixels = bytes ? static_cast<uint8_t*>(AllocZeroMemory(bytes)) : nullptr;
        if (!image->pixels) {
            rc = ERR_NOMEMORY;
        }
        if (rc == 0) {
            job.columns = columns.data();
            job.pixels = image->pixels;
            job.stride = GetDibStride(size_t(ow) * 24);
            if (canEnter) {
                FindRestartEntry(file, restart, int32_t(int64_t(p.top) * job.fullH / job.boxH),
                                 &job, &entryHeader);
            }
            rc = GuardedRegionDecode(&cinfo, &err, &job, 2);
        }
        if (rc == 0) {
            FillBmpInfoHeader(&image->header, ow, oh, 24);
        } else {
            FreeDibImage(image);
        }
    }
    jpeg_destroy_decompress(&cinfo);
    CloseStdioFile(file);
    if (job.unsupported) {
        return ERR_UNSUPPORTED;
    }
    if (rc == 0) {
        *boxWidth = job.boxW;
        *boxHeight = job.boxH;
    }
    return rc;
}

bool SetRegionReadSkipping(bool on)
{
    return skipWhereTheLibraryCan.exchange(on);
}

bool RegionReadCanSkip()
{
    return kLibraryCanSkip;
}
