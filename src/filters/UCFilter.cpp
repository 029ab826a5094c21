// The filter base: command dispatch, default steps, pixel layouts, the per-row template, the
// histogram analysis, the invert filter's samples and the ring of rows.
#include "filters/UCFilter.h"

#include "filters/FilterFactories.h"
#include "filters/UCFilterCommon.h"

#include <cstring>
#include <new>

namespace
{

// Supplies the life cycle that the filters inherit, with sample inversion as the default effect.
// Command turns driver commands into virtual steps: Initialize caches the descriptors, the
// analysis steps gather a histogram, and FilterBand builds a job from the current band and passes
// it to ProcessRows, which goes down to rows and then samples. A filter may override any of these
// levels. Work memory belongs to the driver and is addressed by slot, so steps share it through
// slot numbers. Neighbourhood filters replace the band step and use the ring helpers at the end,
// which keep their rows between bands.
struct FormatRow {
    int format;
    int channels;
    int bytesPerSample;
    int r, g, b, a;
};

// The channel positions count samples, not bytes, so 16-bit readers multiply them by the sample
// size. Gray formats point red, green and blue at sample 0, and -1 marks a missing alpha.
constexpr FormatRow kFormats[] = {
    {UCPF_Gray8, 1, 1, 0, 0, 0, -1}, {UCPF_Rgb8, 3, 1, 0, 1, 2, -1},
    {UCPF_Bgr8, 3, 1, 2, 1, 0, -1},  {UCPF_Bgra8, 4, 1, 2, 1, 0, 3},
    {UCPF_Argb8, 4, 1, 1, 2, 3, 0},  {UCPF_Gray16, 1, 2, 0, 0, 0, -1},
    {UCPF_Rgb16, 3, 2, 0, 1, 2, -1},
};

const FormatRow* FindFormat(int format)
{
    for (const FormatRow& row : kFormats)
        if (row.format == format)
            return &row;
    return nullptr;
}

} // namespace

UCResult UCGetFormatInfo(int format, int* channels, int* bytesPerSample)
{
    const FormatRow* row = FindFormat(format);
    // Either output may be null. An unknown format sets the given ones to zero besides returning
    // the error.
    if (channels)
        *channels = row ? row->channels : 0;
    if (bytesPerSample)
        *bytesPerSample = row ? row->bytesPerSample : 0;
    return row ? UC_OK : UC_ERR_UNSUPPORTED;
}

int UCPixelBytes(int format)
{
    const FormatRow* row = FindFormat(format);
    return row ? row->channels * row->bytesPerSample : 0;
}

UCResult UCGetPixelLayout(const UCImageDesc* desc, UCPixelLayout* layout)
{
    if (!desc || !layout)
        return UC_ERR_NULLDESC;
    const FormatRow* row = FindFormat(desc->format);
    if (!row)
        return UC_ERR_UNSUPPORTED;
    // Filled locally and copied at the end, so the caller's layout stays untouched when the format
    // is refused.
    UCPixelLayout l;
    l.format = row->format;
    l.channels = row->channels;
    l.bytesPerSample = row->bytesPerSample;
    l.pixelStride = row->channels * row->bytesPerSample;
    l.byteOrder = desc->byteOrder;
    l.pixels = desc->pixels;
    l.rowStride = desc->bytesPerRow;
    l.width = desc->width;
    l.lines = desc->lines;
    l.offR = row->r;
    l.offG = row->g;
    l.offB = row->b;
    l.offA = row->a;
    // Channels the format lacks get a null pointer, as do all four when the descriptor has no
    // pixels.
    for (int c = 0; c < 4; ++c)
        l.sample[c] = (desc->pixels && c < row->channels)
                          ? desc->pixels + static_cast<ptrdiff_t>(c) * row->bytesPerSample
                          : nullptr;
    *layout = l;
    return UC_OK;
}

// ---------------------------------------------------------------------------------------------

UCFilter::UCFilter(UtilFilter* driver) : m_driver(driver) {}

UCFilter::UCFilter() = default;

UCFilter::~UCFilter() = default;

void UCFilter::SetDriver(UtilFilter* driver)
{
    m_driver = driver;
}

UCResult UCFilter::GetInfo(const UCImageDesc*, int, const void*, UCFilterInfo* info)
{
    if (!info)
        return UC_ERR_BADARG;
    // The base class describes itself as the invert filter, because its sample functions invert.
    UCStartInfo(info, "Inverse FILTER", 3, 3, UCPF_MASK_ALL);
    info->memory[0] = 3072;
    info->memory[1] = 0;
    info->memory[2] = 3072;
    return UC_OK;
}

UCResult UCFilter::Command(int command, void* arg)
{
    if (!m_driver)
        return UC_ERR_NODRIVER;
    // Analysis and filtering each walk the image, so the progress count starts again for both.
    if (command == UCCMD_BeginAnalysis || command == UCCMD_BeginFilter)
        m_rowCounter = 0;
    switch (command) {
    case UCCMD_Initialize:
        return Initialize();
    case UCCMD_BeginAnalysis:
        return BeginAnalysis();
    case UCCMD_AnalyseBand:
        return AnalyseBand();
    case UCCMD_EndAnalysis:
        return EndAnalysis();
    case UCCMD_FreeAnalysis:
        return FreeAnalysis();
    case UCCMD_SetSubImage:
        // The argument is cast unchecked: for the sub-image and result commands the caller must
        // pass a UCDataRef. The other commands ignore it.
        return SetSubImage(static_cast<UCDataRef*>(arg));
    case UCCMD_GetOverlap:
        // Here the return value carries the overlap instead of a status; the base class's -1
        // passes through the same way.
        return GetOverlap();
    case UCCMD_BeginFilter:
        return BeginFilter();
    case UCCMD_PrepareFilter:
        return PrepareFilter();
    case UCCMD_FilterBand:
        return FilterBand();
    case UCCMD_EndFilter:
        return EndFilter();
    case UCCMD_SetResult:
        return SetResult(static_cast<UCDataRef*>(arg));
    case UCCMD_GetResult:
        return GetResult(static_cast<UCDataRef*>(arg));
    case UCCMD_FreeResult:
        return FreeResult();
    case UCCMD_Terminate:
        return Terminate();
    default:
        return UC_ERR_BADCOMMAND;
    }
}

// Does nothing by default. UCF_USM calls it on its owner filter for 8-bit colour rows entering the
// ring, with R, G, B triples and a pixel count that includes the padding.
void UCFilter::ApplyRow(uint8_t*, int) {}

UCResult UCFilter::Initialize()
{
    if (!m_driver)
        return UC_ERR_NOSTATE;
    m_params = m_driver->GetParams();
    m_src = m_driver->GetWorkingSrc();
    m_dst = m_driver->GetWorkingDst();
    if (!m_src)
        return UC_ERR_NOSTATE;
    // This copy keeps the descriptor as it stands now, while m_src is fetched again for later
    // bands. CountRow takes its total from the copy, so the percentage fits only if its line count
    // is that of the whole image.
    m_srcCopy = *m_src;
    m_format = m_srcCopy.format;
    return UCGetFormatInfo(m_format, &m_channels, &m_bytesPerSample);
}

UCResult UCFilter::BeginAnalysis()
{
    size_t bytes = 0;
    // The kind chosen here fixes the block's layout, and AccumulateHistogram relies on it. 8-bit
    // kinds use 32-bit counters and 16-bit kinds 64-bit ones, so 8-bit colour takes 3 * 256 * 4 =
    // 3072 bytes, the figure GetInfo reports.
    switch (m_format) {
    case UCPF_Rgb16:
        m_histKind = UC_HIST_RGB16;
        bytes = 3 * 65536 * sizeof(uint64_t);
        break;
    case UCPF_Gray8:
        m_histKind = UC_HIST_GRAY8;
        bytes = 256 * sizeof(uint32_t);
        break;
    case UCPF_Gray16:
        m_histKind = UC_HIST_GRAY16;
        bytes = 65536 * sizeof(uint64_t);
        break;
    default:
        m_histKind = UC_HIST_COLOR8;
        bytes = 3 * 256 * sizeof(uint32_t);
        break;
    }
    void* hist = m_driver->AllocWork(UC_SLOT_ANALYSIS, bytes);
    if (!hist)
        return UC_ERR_NOMEMORY;
    // AnalyseBand adds to the counters band after band, so they must start at zero.
    std::memset(hist, 0, bytes);
    return UC_OK;
}

UCResult UCFilter::AnalyseBand()
{
    UCResult r = SetupJob(m_src, nullptr);
    if (r != UC_OK)
        return r;
    return AccumulateHistogram(&m_job);
}

UCResult UCFilter::EndAnalysis()
{
    // Drops an earlier result, not the histogram, which stays in its own slot until FreeAnalysis
    // so that an override can still evaluate it.
    m_driver->FreeWork(UC_SLOT_RESULT);
    m_resultHeld = false;
    return UC_OK;
}

UCResult UCFilter::FreeAnalysis()
{
    m_driver->FreeWork(UC_SLOT_ANALYSIS);
    return UC_OK;
}

UCResult UCFilter::SetSubImage(UCDataRef*)
{
    return UC_ERR_UNSUPPORTED;
}

int UCFilter::GetOverlap()
{
    return -1;
}

UCResult UCFilter::BeginFilter()
{
    return UC_OK;
}

UCResult UCFilter::PrepareFilter()
{
    return UC_OK;
}

UCResult UCFilter::FilterBand()
{
    // Fetched for each band, since the descriptors taken in Initialize need not describe the
    // current one.
    m_src = m_driver->GetWorkingSrc();
    m_dst = m_driver->GetWorkingDst();
    UCResult r = SetupJob(m_src, m_dst);
    if (r != UC_OK)
        return r;
    return ProcessRows(&m_job);
}

UCResult UCFilter::EndFilter()
{
    return UC_OK;
}

UCResult UCFilter::SetResult(UCDataRef*)
{
    return UC_ERR_UNSUPPORTED;
}

UCResult UCFilter::GetResult(UCDataRef* ref)
{
    if (ref) {
        // Cleared even though the call fails, so the caller is not left with an old pointer or
        // size.
        ref->size = 0;
        ref->data = nullptr;
    }
    return UC_ERR_UNSUPPORTED;
}

UCResult UCFilter::FreeResult()
{
    // The slot is freed only while a result is held, which makes a second call harmless.
    if (m_resultHeld && m_driver)
        m_driver->FreeWork(UC_SLOT_RESULT);
    m_resultHeld = false;
    return UC_OK;
}

UCResult UCFilter::Terminate()
{
    return UC_OK;
}

UCResult UCFilter::SetupJob(const UCImageDesc* src, const UCImageDesc* dst)
{
    UCFilterJob job;
    UCResult r = UCGetPixelLayout(src, &job.src);
    if (r != UC_OK)
        return r;
    // The comparison flags and hasDest are set only for a destination with pixels.
    if (dst && dst->pixels) {
        r = UCGetPixelLayout(dst, &job.dst);
        if (r != UC_OK)
            return r;
        job.hasDest = 1;
        job.sameFormat = src->format == dst->format;
        job.sameSize = src->width == dst->width && src->lines == dst->lines;
        job.sameKind = src->kind == dst->kind;
        job.sameByteOrder = src->byteOrder == dst->byteOrder;
    } else {
        // Without destination pixels the job's destination is the source itself, so a row loop
        // would write in place.
        job.dst = job.src;
    }
    if (src->originValid) {
        job.originX = src->originX;
        job.originY = src->originY;
    }
    // Stored only after both layouts succeeded; on an error m_job keeps its former contents.
    m_job = job;
    return UC_OK;
}

int UCFilter::ReportProgress(int percent)
{
    // Zero means carry on, as CountRow takes any other value as a cancel request. Without a driver
    // nobody can cancel.
    if (!m_driver)
        return 0;
    return m_driver->ReportProgress(percent > 100 ? 100 : percent);
}

UCResult UCFilter::FlushBand(int lines)
{
    if (!m_driver)
        return UC_ERR_NODRIVER;
    return m_driver->DeliverBand(lines);
}

UCResult UCFilter::CountRow()
{
    ++m_rowCounter;
    // A line count of zero or less becomes 1, so the division below cannot fail.
    const int total = m_srcCopy.lines > 0 ? m_srcCopy.lines : 1;
    // The product is formed in 64 bits, because rows times 100 can exceed an int in a very tall
    // image. Row 150 of 600 gives 25.
    const int percent = static_cast<int>(static_cast<int64_t>(m_rowCounter) * 100 / total);
    return ReportProgress(percent) != 0 ? UC_ERR_PROGRESSCANCEL : UC_OK;
}

UCResult UCFilter::ProcessRows(UCFilterJob* job)
{
    // Different formats cannot be processed sample by sample: refuse rather than report a
    // success that wrote nothing.
    int lines = 0, width = 0;
    const UCResult extent = UCJobExtent(*job, &lines, &width);
    if (extent != UC_OK)
        return extent;
    const UCPixelLayout& s = job->src;
    const UCPixelLayout& d = job->dst;
    const bool eight = (s.format & UCPF_MASK_ALL8) != 0;
    const uint8_t* srow = s.pixels;
    uint8_t* drow = d.pixels;
    for (int y = 0; y < lines; ++y) {
        UCResult r =
            eight ? ProcessRow8(srow, drow, s.pixelStride, d.pixelStride, width, s.channels)
                  : ProcessRow16(srow, drow, s.pixelStride, d.pixelStride, width, s.channels);
        if (r != UC_OK)
            return r;
        // The row is already written when a cancel is noticed, so the rows up to this one stay
        // changed in the destination.
        if (CountRow() != UC_OK)
            return UC_ERR_PROGRESSCANCEL;
        srow += s.rowStride;
        drow += d.rowStride;
    }
    return UC_OK;
}

UCResult UCFilter::ProcessRow8(const uint8_t* src, uint8_t* dst, int srcPixelStride,
                               int dstPixelStride, int pixels, int channels)
{
    for (int x = 0; x < pixels; ++x) {
        // Runs over all channels in memory order, alpha included. ProcessSample8 is not told which
        // channel it gets, so a filter that treats channels differently has to override this level
        // or a higher one.
        for (int c = 0; c < channels; ++c)
            ProcessSample8(dst + c, src + c);
        src += srcPixelStride;
        dst += dstPixelStride;
    }
    return UC_OK;
}

UCResult UCFilter::ProcessRow16(const uint8_t* src, uint8_t* dst, int srcPixelStride,
                                int dstPixelStride, int pixels, int channels)
{
    for (int x = 0; x < pixels; ++x) {
        for (int c = 0; c < channels; ++c)
            ProcessSample16(dst + 2 * c, src + 2 * c);
        src += srcPixelStride;
        dst += dstPixelStride;
    }
    return UC_OK;
}

void UCFilter::ProcessSample8(uint8_t* dst, const uint8_t* src)
{
    *dst = static_cast<uint8_t>(255 - *src);
}

void UCFilter::ProcessSample16(uint8_t* dst, const uint8_t* src)
{
    uint16_t v;
    // Copied bytewise because a 16-bit sample need not lie on an even address.
    std::memcpy(&v, src, 2);
    v = static_cast<uint16_t>(65535 - v);
    std::memcpy(dst, &v, 2);
}

UCResult UCFilter::AccumulateHistogram(UCFilterJob* job)
{
    // The block exists only between BeginAnalysis and FreeAnalysis; outside that span the call
    // fails here.
    void* block = m_driver ? m_driver->GetWork(UC_SLOT_ANALYSIS) : nullptr;
    if (!block)
        return UC_ERR_ALLOC;
    const UCPixelLayout& s = job->src;
    if (!s.pixels)
        return UC_ERR_NOPIXELS;
    const int bps = s.bytesPerSample;
    for (int y = 0; y < s.lines; ++y) {
        const uint8_t* p = s.pixels + static_cast<ptrdiff_t>(y) * s.rowStride;
        for (int x = 0; x < s.width; ++x, p += s.pixelStride) {
            switch (m_histKind) {
            case UC_HIST_COLOR8: {
                uint32_t* h = static_cast<uint32_t*>(block);
                // The planes are always red, green, blue, whatever the order in memory, and alpha
                // is not counted. A blue value of 10 raises entry 522.
                ++h[p[s.offR]];
                ++h[256 + p[s.offG]];
                ++h[512 + p[s.offB]];
                break;
            }
            case UC_HIST_RGB16: {
                uint64_t* h = static_cast<uint64_t*>(block);
                uint16_t r, g, b;
                std::memcpy(&r, p + s.offR * bps, 2);
                std::memcpy(&g, p + s.offG * bps, 2);
                std::memcpy(&b, p + s.offB * bps, 2);
                ++h[r];
                ++h[65536 + g];
                ++h[131072 + b];
                break;
            }
            case UC_HIST_GRAY8:
                ++static_cast<uint32_t*>(block)[p[0]];
                break;
            default: {
                uint16_t v;
                std::memcpy(&v, p, 2);
                ++static_cast<uint64_t*>(block)[v];
                break;
            }
            }
        }
    }
    return UC_OK;
}

int UCFilter::Reserved()
{
    return 0;
}

UCResult UCFilter::TakeWorkingSource(UCPixelLayout* layout)
{
    // Fetches the source afresh, so the layout belongs to the band that is about to prime the
    // ring.
    m_src = m_driver->GetWorkingSrc();
    return UCGetPixelLayout(m_src, layout);
}

UCResult UCFilter::BeginRingBand(bool ready)
{
    m_src = m_driver->GetWorkingSrc();
    m_dst = m_driver->GetWorkingDst();
    if (!ready)
        return UC_ERR_NOSTATE;
    return SetupJob(m_src, m_dst);
}

UCResult UCFilter::RingBandLines(const UCRowRing& ring, int width, int* lines) const
{
    const UCPixelLayout& s = m_job.src;
    const UCPixelLayout& d = m_job.dst;
    // The ring's rows were sized for this width, so the source must match it exactly. A wider
    // destination is accepted, as only its first width columns are written.
    if (s.width != width || d.width < width || !d.pixels)
        return UC_ERR_BADARG;
    // When the destination has no pixels, job.dst describes the source, so the row count comes
    // from the destination descriptor instead.
    const int n = m_job.hasDest ? d.lines : m_dst->lines;
    // All bands together may not yield more rows than the image has: at output row 90 of 100, a
    // band of 10 lines passes and one of 11 is refused.
    if (n < 0 || ring.OutputRow() + n > ring.TotalLines())
        return UC_ERR_BADARG;
    *lines = n;
    return UC_OK;
}

void UCFilter::ReleaseRing(UCRowRing& ring)
{
    // The table slot goes as well, so a filter that keeps pointers into it must clear them after
    // this call.
    m_driver->FreeWork(UC_SLOT_TABLES);
    m_driver->FreeWork(UC_SLOT_RING);
    ring.Reset();
}

UCFilter* CreateFilter_UCFilter(UtilFilter* driver)
{
    return new (std::nothrow) UCFilter(driver);
}

// ---------------------------------------------------------------------------------------------

UCResult UCRowRing::Allocate(UtilFilter* driver, int halfSize, size_t rowBytes, size_t extraBytes)
{
    // Comes first so that a failed call leaves an empty ring instead of pointers to an earlier
    // block.
    Reset();
    if (!driver)
        return UC_ERR_NODRIVER;
    if (halfSize < 0 || rowBytes == 0)
        return UC_ERR_BADARG;
    const size_t count = 2 * static_cast<size_t>(halfSize) + 1;
    const size_t table = count * sizeof(uint8_t*);
    // Keep the rows aligned behind the pointer table.
    const size_t align = alignof(std::max_align_t);
    // With a half-size of 1 and 8-byte pointers the table takes 24 bytes, and an alignment of 16
    // makes the rows start at byte 32.
    const size_t tableRounded = (table + align - 1) / align * align;
    // Tested by division, because count * rowBytes could wrap round before a comparison saw it.
    if (rowBytes > (SIZE_MAX - tableRounded - extraBytes) / count)
        return UC_ERR_BADARG;
    const size_t total = tableRounded + count * rowBytes + extraBytes;
    uint8_t* block = static_cast<uint8_t*>(driver->AllocWork(UC_SLOT_RING, total));
    if (!block)
        return UC_ERR_NOMEMORY;
    m_rows = reinterpret_cast<uint8_t**>(block);
    for (size_t i = 0; i < count; ++i)
        m_rows[i] = block + tableRounded + i * rowBytes;
    // The extra area follows the last row directly, so its alignment depends on rowBytes. UCF_USM
    // rounds its rows up to 16 bytes because it keeps 32-bit sums there.
    m_extra = extraBytes ? block + tableRounded + count * rowBytes : nullptr;
    m_rowBytes = rowBytes;
    m_k = halfSize;
    m_outRow = 0;
    return UC_OK;
}

void UCRowRing::Rotate()
{
    // Only pointers move: with k = 2 the rows a b c d e become b c d e a, and the buffer of the
    // oldest row is last, free for the next line. The centre row is always at index k.
    uint8_t* first = m_rows[0];
    for (int i = 0; i < 2 * m_k; ++i)
        m_rows[i] = m_rows[i + 1];
    m_rows[2 * m_k] = first;
    ++m_outRow;
}

void UCRowRing::Reset()
{
    m_rows = nullptr;
    m_extra = nullptr;
    m_rowBytes = 0;
    m_k = 0;
    m_total = 0;
    m_outRow = 0;
}

const uint8_t* UCRowRing::SourceLine(const UCImageDesc& band, int line) const
{
    if (line < 0)
        line = 0;
    if (line > m_total - 1)
        line = m_total - 1;
    const int inBand = line - band.bandFirstLine;
    // A line inside the image can still be missing from this band, when the band carries too
    // little overlap; null reports that to the caller.
    if (!band.pixels || inBand < 0 || inBand >= band.lines)
        return nullptr;
    return band.pixels + static_cast<ptrdiff_t>(inBand) * band.bytesPerRow;
}

void UCLoadPaddedRow(const uint8_t* line, const UCPixelLayout& l, int width, int pad, uint8_t* out)
{
    const int wide = width + 2 * pad;
    const int bps = l.bytesPerSample;
    for (int j = 0; j < wide; ++j) {
        int x = j - pad;
        // Columns outside the line repeat its edge pixel: width 4 and pad 2 read columns 0 0 0 1 2
        // 3 3 3. The width must be at least 1, or there is no edge pixel to repeat.
        x = x < 0 ? 0 : x >= width ? width - 1 : x;
        const uint8_t* p = line + static_cast<ptrdiff_t>(x) * l.pixelStride;
        uint8_t* q = out + static_cast<ptrdiff_t>(j) * 3 * bps;
        if (bps == 1) {
            // Byte samples are the common case: no size-generic copies.
            if (l.channels == 1) {
                q[0] = p[0];
                // The two unused places are zeroed because UCF_USM sums whole triples for gray
                // rows too and would otherwise read unset memory.
                q[1] = q[2] = 0;
            } else {
                q[0] = p[l.offR];
                q[1] = p[l.offG];
                q[2] = p[l.offB];
            }
        } else if (l.channels == 1) {
            std::memcpy(q, p, bps);
            std::memset(q + bps, 0, 2 * bps);
        } else {
            std::memcpy(q, p + l.offR * bps, bps);
            std::memcpy(q + bps, p + l.offG * bps, bps);
            std::memcpy(q + 2 * bps, p + l.offB * bps, bps);
        }
    }
}
