// The filter driver: construction, work slots, whole, band-by-band, band-output and callback
// runs, and the caller-driven analysis and filter operations.
#include "filters/UtilFilter.h"

#include "filters/UCFilter.h"

#include <cstdlib>
#include <cstring>
#include <new>

// Runs one filter object over an image by sending it commands, with this state shared by every
// kind of run. The constructor copies the descriptors and parameters, creates the filter and
// initializes it; a run then checks its arguments, records callback, band size and overlap here,
// and goes through an analysis pass, a filter pass or both. Before each step the driver rewrites
// the working descriptors wsrc and wdst, through which the filter learns which lines it reads and
// writes. Clients either leave the loop to the driver or feed bands themselves in the order begin,
// band calls, end, and the cd counters follow that second form.
struct UtilFilterState {
    UCImageDesc* src = nullptr; // owned copies; a null destination means in place
    UCImageDesc* dst = nullptr;
    int paramSize = 0;
    void* params = nullptr;
    UtilFilterCallback callback = nullptr;
    // Only the value 1 cancels, and it is looked at in ReportProgress. Starting a run does not
    // clear it.
    int cancel = 0;
    intptr_t userData = 0;
    // Holds the caller's pointer, not a copy, and is not freed here.
    UCDataRef subImage;
    int progress = 0;
    int flags = 0;
    bool hasAnalysis = false;
    bool bandsAllowed = false;
    bool takesParams = false;
    bool bandOutputAllowed = false;
    bool needsDest = false;
    UCFilterInfo info;
    int runKind = 0;
    int mode = 0;
    bool bandOutput = false;
    // Lines per output band in the current run; -1 means the image is handled whole.
    int bandLines = -1;
    // Source lines the filter must have ahead of its output; -1 marks a filter that cannot work in
    // bands.
    int overlap = 0;
    int remaining = 0;
    int srcLines = 0; // lines of the whole image in the current run
    int srcWidth = 0;
    UCImageDesc wsrc; // the descriptors the filter reads and writes
    UCImageDesc wdst;
    UCFilter* filter = nullptr;
    // Blocks from malloc, freed with the driver or when their slot is refilled.
    void* work[UC_WORK_SLOTS] = {};
    // caller-driven operations
    int cdRemainSrc = 0;
    // Source and destination progress are counted apart because, with an overlap, the output lags
    // behind the input.
    int cdSrcDone = 0;
    int cdDstDone = 0;
    int cdRemainDst = 0;
    bool cdPrepared = false;
    // Set once construction succeeded; a driver whose construction failed runs nothing.
    bool ready = false;
    // What the run functions return for as long as ready is false.
    UCResult constructError = UC_ERR_NOFILTER;
    // band output of whole-image filters
    bool inOutputPass = false;
    // Borrowed from the destination descriptor for the length of an output pass, so it is not
    // freed here.
    uint8_t* outBuffer = nullptr;
    int outTotal = 0;
    int outDone = 0;
};

namespace
{

// The test on pixel bytes refuses a format value that shares a bit with the mask but has no known
// pixel size.
bool FormatAccepted(int format, int mask)
{
    return UCPixelBytes(format) > 0 && (format & mask) != 0;
}

// A descriptor whose geometry could make a filter read or write outside its buffer.
bool BadDesc(const UCImageDesc& d)
{
    // The stride is checked only when there are pixels and the format is known; a descriptor
    // without pixels may serve as a plain shape. The product is taken in 64 bits so that a huge
    // width cannot wrap past the check. At 3 bytes per pixel, a width of 100 needs at least 300
    // bytes per row.
    if (d.width < 1 || d.lines < 1)
        return true;
    const int pb = UCPixelBytes(d.format);
    if (d.pixels && pb > 0 &&
        static_cast<int64_t>(d.bytesPerRow) < static_cast<int64_t>(d.width) * pb)
        return true;
    return false;
}

void ClearOrigin(UCImageDesc& d)
{
    d.originValid = 0;
    d.bandFirstLine = 0;
    d.originX = 0;
    d.originY = 0;
}

// Tells the filter which image line the first row of the band is, since the pixel pointer of a
// band says nothing about its place.
void SetBandPlace(UCImageDesc& d, int firstLine)
{
    d.originValid = 1;
    d.bandFirstLine = firstLine;
    d.originY = firstLine;
}

// A working descriptor of a caller-driven run: the source's shape, placed at the image's
// origin, with no pixels until the first band comes.
void StartCallerDriven(UCImageDesc& w, const UCImageDesc& src)
{
    w = src;
    ClearOrigin(w);
    w.originValid = 1;
    w.pixels = nullptr;
    w.totalLines = w.lines;
}

// Points a working descriptor at the first lines of a caller's band that starts at image line
// firstLine.
void PointAtBand(UCImageDesc& w, const UCImageDesc& band, int lines, int firstLine)
{
    // Width, format and total lines stay those of the source; only buffer, stride, line range and
    // place come from the band. The crop rectangle is reset to the full band, so a crop set on the
    // source does not carry over.
    w.bytesPerRow = band.bytesPerRow;
    w.pixels = band.pixels;
    w.lines = lines;
    w.left = 0;
    w.top = 0;
    w.right = w.width;
    w.bottom = lines;
    SetBandPlace(w, firstLine);
}

// Holds a copy of desc (none for null) in place of the slot's descriptor.
UCResult ReplaceDesc(UCImageDesc*& slot, const UCImageDesc* desc)
{
    // The copy is made before the old descriptor is deleted. A failed allocation therefore leaves
    // the slot as it was, and desc may even be the descriptor the slot already holds. The slot
    // owns the descriptor but not the pixels it points to.
    UCImageDesc* copy = nullptr;
    if (desc) {
        copy = new (std::nothrow) UCImageDesc(*desc);
        if (!copy)
            return UC_ERR_NOMEMORY;
    }
    delete slot;
    slot = copy;
    return UC_OK;
}

int Min(int a, int b)
{
    return a < b ? a : b;
}

} // namespace

// ---------------------------------------------------------------------------------------------

UtilFilter::UtilFilter(const UCImageDesc* src, const UCImageDesc* dst, int filterId, int paramSize,
                       const void* params)
{
    // Allocation does not throw; failures end up in m_lastError, and the object can still be
    // destroyed and queried. Methods therefore test m_state and the filter before they use them.
    m_state = new (std::nothrow) UtilFilterState();
    if (!m_state) {
        m_lastError = UC_ERR_NOMEMORY;
        return;
    }
    UtilFilterState& s = *m_state;
    s.filter = UCCreateFilter(filterId);
    if (!s.filter) {
        m_lastError = UC_ERR_NOFILTER;
        return;
    }
    s.flags = UCGetFilterFlags(filterId);
    s.hasAnalysis = (s.flags & UCFF_ANALYSIS) != 0;
    s.bandsAllowed = (s.flags & UCFF_WHOLEONLY) == 0;
    s.takesParams = (s.flags & UCFF_PARAMS) != 0;
    s.bandOutputAllowed = (s.flags & UCFF_NOBANDOUTPUT) == 0;
    s.needsDest = (s.flags & UCFF_NEEDDEST) != 0;
    // The filter reaches its parameters, work slots and descriptors through this pointer, so it
    // has to be set before the first command.
    s.filter->SetDriver(this);

    // A null destination is allowed and means in place, whereas a source is required.
    if (!src || BadDesc(*src) || (dst && BadDesc(*dst)) || paramSize < 0 ||
        (paramSize > 0 && !params)) {
        m_lastError = UC_ERR_BADARG;
        return;
    }
    UCResult r = SetSrcDesc(src);
    if (r == UC_OK)
        r = SetDstDesc(dst);
    if (r != UC_OK) {
        m_lastError = r;
        return;
    }
    s.paramSize = paramSize;
    if (paramSize >= 1) {
        s.params = std::malloc(static_cast<size_t>(paramSize));
        if (!s.params) {
            m_lastError = UC_ERR_NOMEMORY;
            return;
        }
        std::memcpy(s.params, params, static_cast<size_t>(paramSize));
    }
    // The working descriptors are filled before GetInfo and Initialize, so a filter that looks at
    // them there already finds the image's shape. Without a destination, wdst has the source's
    // shape and null pixels.
    s.wsrc = *s.src;
    s.wdst = s.dst ? *s.dst : *s.src;
    if (!s.dst)
        s.wdst.pixels = nullptr;
    s.srcLines = s.src->lines;
    s.srcWidth = s.src->width;

    // A filter without the parameter flag is shown no block even if the caller passed one,
    // matching GetParams and GetParamSize.
    r = s.filter->GetInfo(src, s.takesParams ? s.paramSize : 0, s.takesParams ? s.params : nullptr,
                          &s.info);
    if (r == UC_OK)
        r = SendCommand(UCCMD_Initialize);
    m_lastError = r;
    s.constructError = r;
    s.ready = r == UC_OK;
}

// The filter gets Terminate and is deleted first, while its work slots and parameters still exist;
// FreeAll releases those afterwards.
UtilFilter::~UtilFilter()
{
    if (!m_state)
        return;
    if (m_state->filter) {
        m_state->filter->Command(UCCMD_Terminate, nullptr);
        delete m_state->filter;
        m_state->filter = nullptr;
    }
    FreeAll();
    delete m_state;
}

UCFilter* UtilFilter::Filter() const
{
    return m_state ? m_state->filter : nullptr;
}

// Needs a state and a filter, which callers check first. The answer is passed on unchanged, and
// for UCCMD_GetOverlap it is a line count and not an error code.
UCResult UtilFilter::SendCommand(int command, void* arg)
{
    return m_state->filter->Command(command, arg);
}

// ---- results and sub-image -------------------------------------------------------------------

UCResult UtilFilter::GetResult(UCDataRef* out)
{
    if (!m_state)
        return UC_ERR_NOSTATE;
    if (!m_state->filter)
        return UC_ERR_NOFILTER;
    if (!out)
        return UC_ERR_BADARG;
    return SendCommand(UCCMD_GetResult, out);
}

UCResult UtilFilter::SetResult(const UCDataRef* in)
{
    if (!m_state)
        return UC_ERR_NOSTATE;
    if (!m_state->filter)
        return UC_ERR_NOFILTER;
    if (!in || in->size < 0 || (in->size > 0 && !in->data))
        return UC_ERR_BADARG;
    // The block handed back may be the very one GetResult lent out, which the filter frees
    // when it replaces its result: hand the filter a private copy instead.
    UCDataRef copy;
    copy.size = in->size;
    if (in->size > 0) {
        copy.data = std::malloc(static_cast<size_t>(in->size));
        if (!copy.data)
            return UC_ERR_NOMEMORY;
        std::memcpy(copy.data, in->data, static_cast<size_t>(in->size));
    }
    const UCResult r = SendCommand(UCCMD_SetResult, &copy);
    // The copy lives only for the length of the command, so a filter that wants to keep the data
    // has to take its own copy.
    std::free(copy.data);
    return r;
}

// Size and pointer are stored as given, so the descriptor has to outlive its use by the filter.
UCResult UtilFilter::SetSubImage(int size, const UCImageDesc* desc)
{
    if (!m_state)
        return UC_ERR_NOSTATE;
    if (!m_state->filter)
        return UC_ERR_NOFILTER;
    m_state->subImage.size = size;
    m_state->subImage.data = const_cast<UCImageDesc*>(desc);
    return SendCommand(UCCMD_SetSubImage, &m_state->subImage);
}

// ---- runs ------------------------------------------------------------------------------------

int UtilFilter::ClampBandLines(int lines)
{
    if (!m_state || !m_state->bandsAllowed)
        return -1;
    // Asking for 256 lines of a 100-line image gives 100. The -1 for whole-image filters is the
    // same value bandLines has when no bands are used.
    return Min(m_state->srcLines, lines);
}

UCResult UtilFilter::CheckRunnable() const
{
    if (!m_state)
        return UC_ERR_NOSTATE;
    if (!m_state->filter)
        return UC_ERR_NOFILTER;
    if (!m_state->ready)
        return m_state->constructError;
    return UC_OK;
}

UCResult UtilFilter::CheckPassState() const
{
    if (!m_state || !m_state->filter)
        return UC_ERR_NOSTATE;
    if (!m_state->src)
        return UC_ERR_BADARG;
    return UC_OK;
}

// Builds a one-band destination in the source's shape and asks the client to supply the pixels.
// Callback and bandLines must be set beforehand, since both are used here.
UCResult UtilFilter::MakeOutputBand()
{
    UtilFilterState& s = *m_state;
    UCImageDesc made = *s.src;
    made.pixels = nullptr;
    made.lines = s.bandLines;
    made.bottom = s.bandLines;
    const UCResult r = SetDstDesc(&made);
    if (r != UC_OK)
        return r;
    if (Notify(UFN_AllocOutput) != 0)
        return UC_ERR_CALLBACK;
    // s.dst is read again after the callback because the client may have replaced the descriptor
    // through SetDstDesc.
    if (!s.dst || !s.dst->pixels)
        return UC_ERR_NODEST;
    return UC_OK;
}

// Shared by Run and RunWithCallback, which differ in the two member functions they pass. A filter
// without analysis is an error when analysis alone is asked for, but with both passes the analysis
// is skipped and filtering goes ahead.
UCResult UtilFilter::RunPasses(int passes, UCResult (UtilFilter::*analyse)(),
                               UCResult (UtilFilter::*filter)())
{
    const bool hasAnalysis = m_state->hasAnalysis;
    UCResult r;
    switch (passes) {
    case UCRUN_ANALYSE:
        r = hasAnalysis ? (this->*analyse)() : UC_ERR_NOANALYSIS;
        break;
    case UCRUN_FILTER:
        r = (this->*filter)();
        break;
    case UCRUN_BOTH:
        r = hasAnalysis ? (this->*analyse)() : UC_OK;
        if (r == UC_OK)
            r = (this->*filter)();
        break;
    default:
        r = UC_ERR_BADARG;
        break;
    }
    return r;
}

// When BeginFilter fails, the filter still gets EndFilter to release a partial start, but the
// client hears nothing because it was not yet told of a beginning. When the client itself refuses
// at UFN_FilterBegin, it gets the matching UFN_FilterEnd.
UCResult UtilFilter::OpenFilterPass()
{
    const UCResult r = SendCommand(UCCMD_BeginFilter);
    if (r != UC_OK) {
        SendCommand(UCCMD_EndFilter);
        return r;
    }
    if (Notify(UFN_FilterBegin) != 0) {
        SendCommand(UCCMD_EndFilter);
        Notify(UFN_FilterEnd);
        return UC_ERR_CALLBACK;
    }
    return UC_OK;
}

UCResult UtilFilter::CloseFilterPass(UCResult r)
{
    // After a failed pass the filter is still ended, but the answer to that command is dropped so
    // that the first error reaches the caller.
    if (r != UC_OK) {
        SendCommand(UCCMD_EndFilter);
        Notify(UFN_FilterEnd);
        return r;
    }
    r = SendCommand(UCCMD_EndFilter);
    if (r != UC_OK)
        return r;
    Notify(UFN_FilterEnd);
    return UC_OK;
}

UCResult UtilFilter::OpenAnalysisPass()
{
    const UCResult r = SendCommand(UCCMD_BeginAnalysis);
    if (r != UC_OK)
        return r;
    if (Notify(UFN_AnalysisBegin) != 0)
        return AbortAnalysisPass();
    return UC_OK;
}

// Sends FreeAnalysis without EndAnalysis: the filter drops its working data and is not asked to
// conclude from an incomplete pass.
UCResult UtilFilter::AbortAnalysisPass()
{
    SendCommand(UCCMD_FreeAnalysis);
    Notify(UFN_AnalysisEnd);
    return UC_ERR_CALLBACK;
}

// FreeAnalysis is sent even when EndAnalysis failed, so the analysis data is released either way.
// If both fail, the error of FreeAnalysis is the one returned.
UCResult UtilFilter::CloseAnalysisPass()
{
    UCResult last = SendCommand(UCCMD_EndAnalysis);
    const UCResult r5 = SendCommand(UCCMD_FreeAnalysis);
    if (r5 != UC_OK)
        last = r5;
    Notify(UFN_AnalysisEnd);
    return last;
}

UCResult UtilFilter::Run(UtilFilterCallback callback, int mode, int bandLines)
{
    m_lastError = CheckRunnable();
    if (m_lastError != UC_OK)
        return m_lastError;
    UtilFilterState& s = *m_state;
    if (!s.src)
        return m_lastError = UC_ERR_BADARG;
    // Band output is a flag bit on top of the pass selection and has to be stripped before
    // RunPasses compares the value.
    const bool bandOutput = (mode & UCRUN_BANDOUTPUT) != 0;
    const int passes = mode & ~UCRUN_BANDOUTPUT;
    if (bandOutput) {
        if (!callback || bandLines < 1)
            return m_lastError = UC_ERR_BADARG;
        // A filter that works in bands can deliver them through BandLoop, and a whole-image filter
        // can hand its rows out itself; only a filter with neither ability is refused.
        if (!s.bandsAllowed && !s.bandOutputAllowed)
            return m_lastError = UC_ERR_UNSUPPORTED;
    } else {
        if (bandLines > 0 && !s.bandsAllowed)
            return m_lastError = UC_ERR_NOBANDS;
        // Checked only without band output, because a band-output run makes its own destination
        // below when there is none.
        if (s.needsDest && !s.dst)
            return m_lastError = UC_ERR_NODEST;
    }
    if (!FormatAccepted(s.src->format, s.info.formats))
        return m_lastError = UC_ERR_FORMAT;

    s.runKind = 0;
    s.mode = passes;
    s.bandOutput = bandOutput;
    s.overlap = s.bandsAllowed ? s.info.overlap : -1;
    s.bandLines = -1;
    s.callback = callback;
    s.srcLines = s.src->lines;
    s.srcWidth = s.src->width;
    if (bandLines > 0) {
        // Band output does not use ClampBandLines, which would answer -1 for a whole-image filter
        // although such a filter may still deliver its output in bands.
        s.bandLines = bandOutput ? Min(s.srcLines, bandLines) : ClampBandLines(bandLines);
        if (bandOutput && !s.dst) {
            if (const UCResult r = MakeOutputBand(); r != UC_OK)
                return m_lastError = r;
        }
        if (s.dst) {
            // One band is the least the destination must hold here; FilterInBands later asks for
            // the full height, because there the output stays in the image.
            if (s.dst->lines < s.bandLines)
                return m_lastError = UC_ERR_DSTBANDSMALL;
            if (!s.dst->pixels)
                return m_lastError = UC_ERR_BADARG;
        }
    }
    s.remaining = s.srcLines;

    return m_lastError =
               RunPasses(passes, &UtilFilter::RunAnalysisPass, &UtilFilter::RunFilterPass);
}

// Analyses the source as one piece, also when the run filters in bands, since the image is held
// whole.
UCResult UtilFilter::RunAnalysisPass()
{
    if (const UCResult r = CheckPassState(); r != UC_OK)
        return r;
    UtilFilterState& s = *m_state;
    s.wsrc = *s.src;
    ClearOrigin(s.wsrc);
    UCResult r = OpenAnalysisPass();
    if (r != UC_OK)
        return r;
    r = SendCommand(UCCMD_AnalyseBand);
    if (r != UC_OK)
        return AbortAnalysisPass();
    return CloseAnalysisPass();
}

UCResult UtilFilter::RunFilterPass()
{
    if (const UCResult r = CheckPassState(); r != UC_OK)
        return r;
    UtilFilterState& s = *m_state;
    // Without band lines the filter gets the image in one step; otherwise the output kind decides
    // between delivering bands and writing them into the image.
    if (s.bandLines < 1)
        return s.bandOutput ? UC_ERR_NOBANDS : FilterWhole();
    return s.bandOutput ? FilterToOutputBands() : FilterInBands();
}

// Sends BeginFilter, PrepareFilter, one FilterBand and EndFilter. Without a destination, wdst
// keeps null pixels, which tells the filter to work in place; band runs instead point wdst at the
// source's own lines.
UCResult UtilFilter::FilterWhole()
{
    if (const UCResult r = CheckPassState(); r != UC_OK)
        return r;
    UtilFilterState& s = *m_state;
    s.wsrc = *s.src;
    ClearOrigin(s.wsrc);
    s.wsrc.totalLines = s.wsrc.lines;
    if (s.dst) {
        s.wdst = *s.dst;
        ClearOrigin(s.wdst);
    } else {
        s.wdst = s.wsrc;
        s.wdst.pixels = nullptr;
    }
    UCResult r = OpenFilterPass();
    if (r != UC_OK)
        return r;
    r = SendCommand(UCCMD_PrepareFilter);
    if (r == UC_OK)
        r = SendCommand(UCCMD_FilterBand);
    return CloseFilterPass(r);
}

// A band run over an image held whole: the destination (or, without one, the source itself)
// takes the output band by band, exactly as a whole-image run would write it.
UCResult UtilFilter::FilterInBands()
{
    if (const UCResult r = CheckPassState(); r != UC_OK)
        return r;
    UtilFilterState& s = *m_state;
    // The write pointer moves down the destination band by band, so it needs room for every source
    // line and not just for one band.
    if (s.dst && s.dst->lines < s.srcLines)
        return UC_ERR_DSTBANDSMALL;
    if (!s.src->pixels)
        return UC_ERR_NOPIXELS;
    return BandLoop(false, false);
}

UCResult UtilFilter::FilterToOutputBands()
{
    if (const UCResult r = CheckPassState(); r != UC_OK)
        return r;
    UtilFilterState& s = *m_state;
    if (!s.dst || !s.dst->pixels)
        return UC_ERR_NODEST;
    // An overlap of 0 or more means the filter works in bands, so the common loop can deliver; -1
    // leads to the whole-image form below.
    if (s.overlap >= 0)
        return BandLoop(false, true);

    // A whole-image filter: one filter step over the whole source, which hands its output
    // out itself through GetOutputBand and DeliverBand.
    s.wsrc = *s.src;
    ClearOrigin(s.wsrc);
    s.wsrc.totalLines = s.wsrc.lines;
    s.wdst = *s.dst;
    ClearOrigin(s.wdst);
    // The destination's total lines tell how many output lines there are (a quarter turn of
    // a non-square image has as many as the source is wide).
    s.outTotal = s.dst->totalLines > 0 ? s.dst->totalLines : s.srcLines;
    s.outDone = 0;
    s.outBuffer = s.dst->pixels;
    s.wdst.lines = s.outTotal;
    s.wdst.totalLines = s.outTotal;
    // The band buffer holds band lines, not the whole output: a filter reaches it only
    // through GetOutputBand, never by writing the working destination's lines.
    s.wdst.pixels = nullptr;
    UCResult r = OpenFilterPass();
    if (r != UC_OK)
        return r;
    // Set after the pass has been opened and cleared before it is closed. Only while it is set
    // does GetOutputBand lend the band buffer and DeliverBand notify the client.
    s.inOutputPass = true;
    r = SendCommand(UCCMD_PrepareFilter);
    if (r == UC_OK)
        r = SendCommand(UCCMD_FilterBand);
    s.inOutputPass = false;
    return CloseFilterPass(r);
}

// The band loop of band runs, band-output runs and callback runs. The first source band holds
// band lines + overlap (or the whole image when it is not larger), later ones band lines;
// every destination band holds band lines, the last ones the rest, so that a filter with an
// overlap emits each band as many lines behind its source as the overlap. clientInput: the
// client refills the source band buffer on NeedInput; deliver: the destination is one band
// buffer that the client drains on OutputReady.
UCResult UtilFilter::BandLoop(bool clientInput, bool deliver)
{
    UtilFilterState& s = *m_state;
    s.wsrc = *s.src;
    ClearOrigin(s.wsrc);
    s.wsrc.totalLines = s.srcLines;
    if (s.dst) {
        s.wdst = *s.dst;
    } else {
        s.wdst = *s.src;
    }
    ClearOrigin(s.wdst);
    s.wdst.totalLines = s.srcLines;

    UCResult r = OpenFilterPass();
    if (r != UC_OK)
        return r;
    // The filter may name a larger or smaller overlap than its info did, once BeginFilter has run.
    // The answer replaces the old value only when positive, and a filter whose info says 0 is not
    // asked.
    if (s.overlap > 0) {
        const int o = SendCommand(UCCMD_GetOverlap);
        if (o > 0)
            s.overlap = o;
    }
    const int total = s.srcLines;
    const int band = s.bandLines;
    const int overlap = s.overlap > 0 ? s.overlap : 0;
    int srcDone = 0;
    int dstDone = 0;
    bool prepared = false;
    r = UC_OK;
    while (dstDone < total) {
        // With 10 lines, bands of 4 and an overlap of 2, the source bands have 6, 4 and 0 lines
        // and the destination bands 4, 4 and 2. The last step brings no new source lines; the
        // filter emits its remaining output from what it has kept.
        int srcBand;
        if (srcDone == 0)
            srcBand = total > band + overlap ? band + overlap : total;
        else
            srcBand = Min(band, total - srcDone);
        const int dstBand = Min(band, total - dstDone);

        UCImageDesc& ws = s.wsrc;
        ws.lines = srcBand;
        ws.top = 0;
        ws.bottom = srcBand;
        // With client input the pixel pointer stays on the band buffer, which the client refills;
        // otherwise it walks down the whole image.
        if (!clientInput)
            ws.pixels = s.src->pixels + static_cast<ptrdiff_t>(srcDone) * s.src->bytesPerRow;
        SetBandPlace(ws, srcDone);

        UCImageDesc& wd = s.wdst;
        wd.lines = dstBand;
        wd.top = 0;
        wd.bottom = dstBand;
        if (deliver) {
            wd.pixels = s.dst->pixels;
        } else if (s.dst) {
            wd.pixels = s.dst->pixels + static_cast<ptrdiff_t>(dstDone) * s.dst->bytesPerRow;
        } else {
            // In place: the output band lies behind the source band by the overlap, and a
            // neighbourhood filter has taken those source lines into its ring already.
            wd.pixels = s.src->pixels + static_cast<ptrdiff_t>(dstDone) * s.src->bytesPerRow;
        }
        SetBandPlace(wd, dstDone);

        // No input is asked for in steps that only flush the overlap, as there are no source lines
        // left to supply.
        if (clientInput && srcBand > 0)
            Notify(UFN_NeedInput);
        // PrepareFilter waits until the first band is placed and, with client input, loaded, so
        // the filter can already look at real source lines and both descriptors.
        if (!prepared) {
            r = SendCommand(UCCMD_PrepareFilter);
            prepared = true;
            if (r != UC_OK)
                break;
        }
        r = SendCommand(UCCMD_FilterBand);
        if (r != UC_OK)
            break;
        // Sent before the next step, because the following band overwrites the same buffer.
        if (deliver)
            Notify(UFN_OutputReady);
        srcDone += srcBand;
        dstDone += dstBand;
        s.remaining = total - srcDone;
    }
    return CloseFilterPass(r);
}

// For images that are not held whole: the client fills one source band at a time and drains one
// output band at a time. The filter must therefore be able to work in bands, and a negative
// overlap is refused.
UCResult UtilFilter::RunWithCallback(UtilFilterCallback callback, int mode, int bandLines)
{
    m_lastError = CheckRunnable();
    if (m_lastError != UC_OK)
        return m_lastError;
    UtilFilterState& s = *m_state;
    // A band of no lines would never advance the run.
    if (!callback || bandLines < 1 || !s.src)
        return m_lastError = UC_ERR_BADARG;
    if (!FormatAccepted(s.src->format, s.info.formats))
        return m_lastError = UC_ERR_FORMAT;
    s.runKind = 1;
    s.mode = mode;
    s.bandOutput = false;
    s.callback = callback;
    s.overlap = s.bandsAllowed ? s.info.overlap : -1;
    if (s.overlap < 0)
        return m_lastError = UC_ERR_NOBANDS;
    // The source descriptor names the client's band buffer; its total lines, when given, the
    // whole image.
    s.srcLines = s.src->totalLines > 0 ? s.src->totalLines : s.src->lines;
    s.srcWidth = s.src->width;
    s.bandLines = Min(s.srcLines, bandLines);
    // The source buffer has to take the first band together with the overlap; bands of 64 lines
    // with an overlap of 2 need 66 lines, unless the whole image is smaller.
    const int firstBand = Min(s.srcLines, s.bandLines + s.overlap);
    if (s.src->lines < firstBand)
        return m_lastError = UC_ERR_BADARG;
    if (!s.dst) {
        if (const UCResult r = MakeOutputBand(); r != UC_OK)
            return m_lastError = r;
    }
    if (s.dst->lines < s.bandLines)
        return m_lastError = UC_ERR_DSTBANDSMALL;
    if (!s.dst->pixels || !s.src->pixels)
        return m_lastError = UC_ERR_BADARG;
    s.remaining = s.srcLines;

    return m_lastError =
               RunPasses(mode, &UtilFilter::AnalyseWithCallback, &UtilFilter::FilterWithCallback);
}

UCResult UtilFilter::AnalyseWithCallback()
{
    if (const UCResult r = CheckPassState(); r != UC_OK)
        return r;
    UtilFilterState& s = *m_state;
    s.wsrc = *s.src;
    ClearOrigin(s.wsrc);
    s.wsrc.totalLines = s.srcLines;
    UCResult r = OpenAnalysisPass();
    if (r != UC_OK)
        return r;
    int done = 0;
    int remaining = s.srcLines;
    while (remaining > 0) {
        const int band = Min(s.bandLines, remaining);
        s.wsrc.lines = band;
        s.wsrc.top = 0;
        s.wsrc.bottom = band;
        SetBandPlace(s.wsrc, done);
        Notify(UFN_NeedInput);
        r = SendCommand(UCCMD_AnalyseBand);
        if (r != UC_OK)
            return AbortAnalysisPass();
        done += band;
        remaining -= band;
        s.remaining = remaining;
    }
    return CloseAnalysisPass();
}

UCResult UtilFilter::FilterWithCallback()
{
    if (const UCResult r = CheckPassState(); r != UC_OK)
        return r;
    return BandLoop(true, true);
}

// ---- caller-driven analysis and filtering ----------------------------------------------------

UCResult UtilFilter::CheckBandDesc(const UCImageDesc* band) const
{
    if (!band || !m_state->src)
        return UC_ERR_BADARG;
    if (!band->pixels)
        return UC_ERR_NOPIXELS;
    if (band->lines < 1)
        return UC_ERR_BADARG;
    // The filter reads the source's width of pixels from every row of the band.
    const int pb = UCPixelBytes(m_state->src->format);
    // Used for source and destination bands alike, so both are measured against the source's width
    // and pixel size. Callers make sure that m_state exists.
    if (static_cast<int64_t>(band->bytesPerRow) < static_cast<int64_t>(m_state->srcWidth) * pb)
        return UC_ERR_BADARG;
    return UC_OK;
}

// Starts a caller-driven analysis, to be followed by AnalyseBand until no lines remain and then by
// EndAnalysis.
UCResult UtilFilter::BeginAnalysis(int* remainingLines)
{
    m_lastError = CheckRunnable();
    if (m_lastError != UC_OK)
        return m_lastError;
    UtilFilterState& s = *m_state;
    if (!s.hasAnalysis)
        return m_lastError = UC_ERR_NOANALYSIS;
    if (!s.src)
        return m_lastError = UC_ERR_BADARG;
    StartCallerDriven(s.wsrc, *s.src);
    s.srcLines = s.src->lines;
    s.srcWidth = s.src->width;
    s.cdRemainSrc = s.src->lines;
    s.cdSrcDone = 0;
    const UCResult r = SendCommand(UCCMD_BeginAnalysis);
    if (r != UC_OK) {
        // With no lines remaining, a later AnalyseBand is refused with UC_ERR_NOLINES instead of
        // reaching a filter that did not start.
        s.cdRemainSrc = 0;
        return m_lastError = r;
    }
    if (remainingLines)
        *remainingLines = s.cdRemainSrc;
    return UC_OK;
}

UCResult UtilFilter::AnalyseBand(const UCImageDesc* band, int* remainingLines)
{
    if (!m_state)
        return UC_ERR_NOSTATE;
    UtilFilterState& s = *m_state;
    if (!s.filter)
        return UC_ERR_NOFILTER;
    UCResult r = CheckBandDesc(band);
    if (r != UC_OK)
        return r;
    if (s.cdRemainSrc <= 0)
        return UC_ERR_NOLINES;
    // Surplus lines in the last band are ignored: with 10 lines left, a band of 16 counts as 10.
    // FilterBand refuses such a band instead.
    const int lines = Min(band->lines, s.cdRemainSrc);
    PointAtBand(s.wsrc, *band, lines, s.cdSrcDone);
    r = SendCommand(UCCMD_AnalyseBand);
    if (r != UC_OK)
        return r;
    // The counters move only after success, so a band that failed can be offered again at the same
    // place.
    s.cdSrcDone += lines;
    s.cdRemainSrc -= lines;
    if (remainingLines)
        *remainingLines = s.cdRemainSrc;
    return UC_OK;
}

UCResult UtilFilter::EndAnalysis()
{
    if (!m_state)
        return UC_ERR_NOSTATE;
    if (!m_state->filter)
        return UC_ERR_NOFILTER;
    const UCResult r4 = SendCommand(UCCMD_EndAnalysis);
    if (r4 != UC_OK)
        m_lastError = r4;
    // Sent whatever EndAnalysis answered, so the filter's analysis data does not outlive the
    // analysis.
    const UCResult r5 = SendCommand(UCCMD_FreeAnalysis);
    if (r5 != UC_OK)
        m_lastError = r5;
    m_state->cdRemainSrc = 0;
    return m_lastError;
}

UCResult UtilFilter::BeginFilter(int* overlapLines, int* remainingLines)
{
    m_lastError = UC_OK;
    if (!m_state)
        return m_lastError = UC_ERR_NOSTATE;
    UtilFilterState& s = *m_state;
    // Overlap and counters are reset before the checks. After a refused start GetOverlap therefore
    // answers -1 and FilterBand finds no lines to work on, even if an earlier run was left
    // unfinished.
    s.overlap = -1;
    s.cdRemainSrc = s.cdRemainDst = 0;
    if (!s.filter)
        return m_lastError = UC_ERR_NOFILTER;
    if (!s.ready)
        return m_lastError = s.constructError;
    if (!s.src)
        return m_lastError = UC_ERR_BADARG;
    if (!FormatAccepted(s.src->format, s.info.formats))
        return m_lastError = UC_ERR_FORMAT;
    if (!s.bandsAllowed)
        return m_lastError = UC_ERR_NOBANDS;
    StartCallerDriven(s.wsrc, *s.src);
    StartCallerDriven(s.wdst, *s.src);
    s.srcLines = s.src->lines;
    s.srcWidth = s.src->width;
    UCResult r = SendCommand(UCCMD_BeginFilter);
    if (r != UC_OK) {
        // Let the filter free what its failed start left behind.
        SendCommand(UCCMD_EndFilter);
        return m_lastError = r;
    }
    s.overlap = s.info.overlap;
    const int o = SendCommand(UCCMD_GetOverlap);
    if (o > 0)
        s.overlap = o;
    // Both counts start at the full height; they drift apart by the overlap after the first band
    // and meet again at 0 with the last one.
    s.cdRemainSrc = s.cdRemainDst = s.src->lines;
    s.cdSrcDone = s.cdDstDone = 0;
    s.cdPrepared = false;
    if (overlapLines)
        *overlapLines = s.overlap;
    if (remainingLines)
        *remainingLines = s.cdRemainSrc;
    return UC_OK;
}

int UtilFilter::GetOverlap()
{
    return m_state ? m_state->overlap : -1;
}

UCResult UtilFilter::FilterBand(const UCImageDesc* srcBand, const UCImageDesc* dstBand,
                                int* remainingSrcLines)
{
    if (!m_state)
        return UC_ERR_NOSTATE;
    UtilFilterState& s = *m_state;
    if (!s.filter)
        return UC_ERR_NOFILTER;
    if (!srcBand || !dstBand)
        return UC_ERR_BADARG;
    if (!srcBand->pixels || !dstBand->pixels)
        return UC_ERR_NOPIXELS;
    // Bands are not cut to fit here: one with more lines than remain on its side is refused. A
    // call needs lines on both sides, so the output has to be finished together with the last
    // source band.
    if (s.cdRemainSrc <= 0 || s.cdRemainDst <= 0 || srcBand->lines > s.cdRemainSrc ||
        dstBand->lines > s.cdRemainDst)
        return UC_ERR_NOLINES;
    UCResult r = CheckBandDesc(srcBand);
    if (r == UC_OK)
        r = CheckBandDesc(dstBand);
    if (r != UC_OK)
        return r;
    const int overlap = s.overlap > 0 ? s.overlap : 0;
    // The last source band is free of the size rule because its call must also yield the overlap
    // lines. With 10 lines and an overlap of 2, a first call of 6 source and 4 destination lines
    // can be followed by a last one of 4 and 6.
    const bool lastSource = srcBand->lines == s.cdRemainSrc;
    if (s.cdSrcDone == 0) {
        if (srcBand->lines != dstBand->lines + overlap && !lastSource)
            return UC_ERR_BADFIRSTBAND;
    } else if (!lastSource && srcBand->lines != dstBand->lines) {
        // A later band that brings more or fewer lines than it yields would make the filter
        // skip or repeat source lines.
        return UC_ERR_BADARG;
    }
    PointAtBand(s.wsrc, *srcBand, srcBand->lines, s.cdSrcDone);
    PointAtBand(s.wdst, *dstBand, dstBand->lines, s.cdDstDone);
    // Runs after both bands are placed, so the filter sees its first lines while preparing. The
    // flag is set only on success, so a failed preparation is tried again with the next band.
    if (!s.cdPrepared) {
        r = SendCommand(UCCMD_PrepareFilter);
        if (r != UC_OK)
            return m_lastError = r;
        s.cdPrepared = true;
    }
    r = SendCommand(UCCMD_FilterBand);
    if (r != UC_OK)
        return m_lastError = r;
    // Each side advances by its own lines; these places become the bandFirstLine of the next
    // call's descriptors.
    s.cdSrcDone += srcBand->lines;
    s.cdRemainSrc -= srcBand->lines;
    s.cdDstDone += dstBand->lines;
    s.cdRemainDst -= dstBand->lines;
    if (remainingSrcLines)
        *remainingSrcLines = s.cdRemainSrc;
    return UC_OK;
}

UCResult UtilFilter::EndFilter()
{
    if (!m_state)
        return UC_ERR_NOSTATE;
    if (!m_state->filter)
        return UC_ERR_NOFILTER;
    const UCResult r = SendCommand(UCCMD_EndFilter);
    if (r != UC_OK)
        m_lastError = r;
    // Clearing the counts makes further FilterBand calls fail until BeginFilter has been called
    // again.
    m_state->cdRemainSrc = m_state->cdRemainDst = 0;
    return r;
}

// Frees the descriptors but not their pixels, which belong to the caller. Pointers are cleared as
// they go, so a second call does no harm.
void UtilFilter::FreeAll()
{
    if (!m_state)
        return;
    delete m_state->src;
    m_state->src = nullptr;
    delete m_state->dst;
    m_state->dst = nullptr;
    std::free(m_state->params);
    m_state->params = nullptr;
    for (void*& block : m_state->work) {
        std::free(block);
        block = nullptr;
    }
}

// Without a callback the answer is 0, which the passes take as permission to go on.
int UtilFilter::Notify(int code)
{
    if (!m_state || !m_state->callback)
        return 0;
    return m_state->callback(m_state->userData, code, this);
}

// ---- services for filters --------------------------------------------------------------------

UCResult UtilFilter::ReportProgress(int percent)
{
    if (!m_state)
        return 0;
    // Stored before the callback so that the client can read the figure with GetProgress from
    // inside it.
    m_state->progress = percent;
    int answer = 0;
    if (m_state->callback)
        answer = m_state->callback(m_state->userData, UFN_Progress, this);
    // Tested after the callback, so a SetCancel(1) made inside it takes effect at once. Otherwise
    // a non-zero answer from the callback goes back to the filter as the result.
    if (m_state->cancel == 1)
        return UC_ERR_CANCELLED;
    return answer;
}

int UtilFilter::GetProgress() const
{
    return m_state ? m_state->progress : 0;
}

// The old block is freed first, so its contents are lost and pointers to it become invalid even if
// the new allocation fails. A request for 0 bytes still yields a block, which keeps null as the
// sign of failure.
void* UtilFilter::AllocWork(int slot, size_t bytes)
{
    if (!m_state || slot < 0 || slot >= UC_WORK_SLOTS)
        return nullptr;
    std::free(m_state->work[slot]);
    m_state->work[slot] = std::malloc(bytes ? bytes : 1);
    return m_state->work[slot];
}

void UtilFilter::FreeWork(int slot)
{
    if (!m_state || slot < 0 || slot >= UC_WORK_SLOTS)
        return;
    std::free(m_state->work[slot]);
    m_state->work[slot] = nullptr;
}

void* UtilFilter::GetWork(int slot) const
{
    if (!m_state || slot < 0 || slot >= UC_WORK_SLOTS)
        return nullptr;
    return m_state->work[slot];
}

// Hands a block over to the driver, which later releases it with free, so it must come from
// malloc. Only slots 0, 2, 3 and 4 accept one.
UCResult UtilFilter::SetWork(int slot, void* block)
{
    if (!m_state)
        return UC_ERR_NOSTATE;
    if (slot != 0 && slot != 2 && slot != 3 && slot != 4)
        return UC_ERR_BADARG;
    // Setting the block a slot already holds must not free it, or the slot would keep a dangling
    // pointer.
    if (m_state->work[slot] != block)
        std::free(m_state->work[slot]);
    m_state->work[slot] = block;
    return UC_OK;
}

// The pointer is borrowed and becomes invalid when SetParams replaces the block.
void* UtilFilter::GetParams() const
{
    if (!m_state || !m_state->takesParams)
        return nullptr;
    return m_state->params;
}

int UtilFilter::GetParamSize() const
{
    if (!m_state || !m_state->takesParams)
        return 0;
    return m_state->paramSize;
}

// The address stays the same for the driver's lifetime, but the contents are rewritten for each
// band, so a filter has to read them anew in each step.
UCImageDesc* UtilFilter::GetWorkingSrc() const
{
    return m_state ? &m_state->wsrc : nullptr;
}

UCImageDesc* UtilFilter::GetWorkingDst() const
{
    return m_state ? &m_state->wdst : nullptr;
}

// Outside an output pass it gives the working destination's pixels and the large count 65535, so
// the band size does not limit the filter.
int UtilFilter::GetOutputBand(uint8_t** pixels)
{
    if (!m_state)
        return 0;
    UtilFilterState& s = *m_state;
    if (!s.inOutputPass) {
        if (pixels)
            *pixels = s.wdst.pixels;
        return 65535;
    }
    if (pixels)
        *pixels = s.outBuffer;
    // For 100 output lines in bands of 32 the answers are 32, 32, 32 and 4, and then 0 once
    // everything has been delivered.
    const int left = s.outTotal - s.outDone;
    if (left <= 0)
        return 0;
    return Min(s.bandLines, left);
}

UCResult UtilFilter::DeliverBand(int lines)
{
    if (!m_state)
        return UC_ERR_NOSTATE;
    UtilFilterState& s = *m_state;
    if (!s.inOutputPass)
        return UC_OK;
    // The same limit GetOutputBand gave out; a larger count would claim lines beyond the buffer or
    // the image.
    if (lines < 0 || lines > Min(s.bandLines, s.outTotal - s.outDone))
        return UC_ERR_BADARG;
    // For the length of the notification wdst describes just this band, so the client finds its
    // pixels, line count and place there. Afterwards the full height and null pixels return, which
    // keeps the filter on the GetOutputBand route.
    s.wdst.lines = lines;
    s.wdst.bottom = lines;
    s.wdst.pixels = s.outBuffer;
    SetBandPlace(s.wdst, s.outDone);
    Notify(UFN_OutputReady);
    s.outDone += lines;
    s.wdst.lines = s.outTotal;
    s.wdst.bottom = s.outTotal;
    s.wdst.pixels = nullptr;
    return UC_OK;
}

bool UtilFilter::InBandOutput() const
{
    return m_state && m_state->inOutputPass;
}

// ---- services for clients ---------------------------------------------------------------------

UCResult UtilFilter::MakeImageDesc(const UCImageDesc* src, UCImageDesc* out, int totalLines,
                                   int allocate)
{
    if (!src || !out)
        return UC_ERR_BADARG;
    *out = *src;
    // The total is the height of the whole image, of which the descriptor's lines are one band, so
    // it cannot be smaller than they are.
    if (totalLines < 1 || totalLines < src->lines)
        return UC_ERR_BADARG;
    out->totalLines = totalLines;
    out->pixels = nullptr;
    out->originValid = 0;
    out->bandFirstLine = 0;
    out->reserved = -1;
    // Room is made for the descriptor's own lines and not for totalLines: 64 lines of 300 bytes
    // take 19200 bytes, however tall the whole image is.
    if (allocate && src->bytesPerRow > 0 && src->lines > 0) {
        // In size_t: a large image must not wrap into a small or negative size.
        const size_t bytes =
            static_cast<size_t>(src->bytesPerRow) * static_cast<size_t>(src->lines);
        out->pixels = static_cast<uint8_t*>(std::malloc(bytes));
        if (!out->pixels)
            return UC_ERR_NOMEMORY;
    }
    return UC_OK;
}

// The counterpart of MakeImageDesc: it releases pixels that came from malloc and leaves the
// descriptor itself to the caller.
void UtilFilter::FreeImageDesc(UCImageDesc* desc)
{
    if (!desc)
        return;
    std::free(desc->pixels);
    desc->pixels = nullptr;
}

// Asks a short-lived filter object that has no driver and receives no Initialize, so GetInfo has
// to manage with its arguments alone.
UCResult UtilFilter::QueryFilterInfo(int id, const UCImageDesc* src, int paramSize,
                                     const void* params, int* flags, UCFilterInfo* info)
{
    UCFilter* filter = UCCreateFilter(id);
    if (!filter)
        return UC_ERR_NOFILTER;
    UCFilterInfo local;
    const UCResult r = filter->GetInfo(src, paramSize, params, info ? info : &local);
    if (flags)
        *flags = UCGetFilterFlags(id);
    delete filter;
    return r;
}

// Stores a copy of the descriptor while the pixels stay the caller's and must remain valid during
// runs. Null is accepted and removes the source, after which runs fail with UC_ERR_BADARG.
UCResult UtilFilter::SetSrcDesc(const UCImageDesc* desc)
{
    if (!m_state)
        return UC_ERR_NOSTATE;
    if (!m_state->filter)
        return UC_ERR_NOFILTER;
    if (desc && BadDesc(*desc))
        return UC_ERR_BADARG;
    return ReplaceDesc(m_state->src, desc);
}

// Null removes the destination, which switches later runs to working in place or, in the callback
// forms, to asking the client for a band.
UCResult UtilFilter::SetDstDesc(const UCImageDesc* desc)
{
    if (!m_state)
        return UC_ERR_NOSTATE;
    if (!m_state->filter)
        return UC_ERR_NOFILTER;
    if (desc && BadDesc(*desc))
        return UC_ERR_BADARG;
    return ReplaceDesc(m_state->dst, desc);
}

// Points at the driver's own copy, which is deleted by the next SetSrcDesc.
const UCImageDesc* UtilFilter::GetSrcDesc() const
{
    return m_state ? m_state->src : nullptr;
}

const UCImageDesc* UtilFilter::GetDstDesc() const
{
    return m_state ? m_state->dst : nullptr;
}

UCResult UtilFilter::SetParams(int paramSize, const void* params)
{
    if (!m_state)
        return UC_ERR_NOSTATE;
    if (!m_state->filter)
        return UC_ERR_NOFILTER;
    if (paramSize < 0 || (paramSize > 0 && !params))
        return UC_ERR_BADARG;
    // The new block is complete before the old one is freed, so lack of memory keeps the old
    // parameters, and params may point into the block being replaced.
    void* copy = nullptr;
    if (paramSize > 0) {
        copy = std::malloc(static_cast<size_t>(paramSize));
        if (!copy)
            return UC_ERR_NOMEMORY;
        std::memcpy(copy, params, static_cast<size_t>(paramSize));
    }
    std::free(m_state->params);
    m_state->params = copy;
    m_state->paramSize = paramSize;
    // The filter is initialized again so that whatever it derived from the old block is renewed.
    return m_lastError = SendCommand(UCCMD_Initialize);
}

// The value is passed back as the first argument of each callback and is not interpreted here.
void UtilFilter::SetUserData(intptr_t userData)
{
    if (m_state)
        m_state->userData = userData;
}

void UtilFilter::SetCancel(int cancel)
{
    if (m_state)
        m_state->cancel = cancel;
}
