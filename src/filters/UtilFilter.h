// The filter driver: the one entry point of the image filter library, with its image
// descriptors, pixel formats, result codes, filter ids and client callback.
#pragma once

#include <cstddef>
#include <cstdint>

class UCFilter;
class UtilFilter;
struct UtilFilterState;

// ---------------------------------------------------------------------------------------------
// Result codes (0 is success).
using UCResult = int;

constexpr UCResult UC_OK = 0;
constexpr UCResult UC_ERR_NOMEMORY = 2000;       // no memory
constexpr UCResult UC_ERR_BADCOMMAND = 2001;     // command number out of range
constexpr UCResult UC_ERR_NOANALYSIS = 2003;     // the filter has no analysis pass
constexpr UCResult UC_ERR_NOFILTER = 2004;       // no filter (unknown id or factory failed)
constexpr UCResult UC_ERR_CANCELLED = 2005;      // cancelled through the cancel word
constexpr UCResult UC_ERR_BADARG = 2006;         // bad argument
constexpr UCResult UC_ERR_CALLBACK = 2007;       // the callback refused, or a callback pass failed
constexpr UCResult UC_ERR_NOBANDS = 2008;        // bands not possible
constexpr UCResult UC_ERR_DSTBANDSMALL = 2009;   // destination band too small
constexpr UCResult UC_ERR_NODEST = 2010;         // no destination
constexpr UCResult UC_ERR_FORMAT = 2011;         // source format not accepted
constexpr UCResult UC_ERR_NOLINES = 2012;        // no lines left
constexpr UCResult UC_ERR_BADFIRSTBAND = 2013;   // bad first band
constexpr UCResult UC_ERR_NOSTATE = 2100;        // driver state missing
constexpr UCResult UC_ERR_NODRIVER = 2101;       // filter has no driver
constexpr UCResult UC_ERR_UNSUPPORTED = 2102;    // not supported
constexpr UCResult UC_ERR_TOOLITTLEDATA = 2103;  // too little data to analyse
constexpr UCResult UC_ERR_ALLOC = 2105;          // allocation failed inside a filter
constexpr UCResult UC_ERR_NOPIXELS = 2106;       // band without pixels
constexpr UCResult UC_ERR_PROGRESSCANCEL = 2107; // cancelled by the progress answer
constexpr UCResult UC_ERR_NOPARAMS = 2108;       // no parameter block
constexpr UCResult UC_ERR_NORESULT = 2110;       // no analysis result held
constexpr UCResult UC_ERR_CHANNEL = 2111;        // channel index out of range
constexpr UCResult UC_ERR_NULLDESC = 2112;       // null descriptor
constexpr UCResult UC_ERR_FORMATMISMATCH = 2113; // source and destination formats differ
constexpr UCResult UC_ERR_NOINNER = 2114;        // inner filter missing
constexpr UCResult UC_ERR_CORRECTIONREFUSED = 2115; // correction refused for this image
constexpr UCResult UC_ERR_NOSUBIMAGE = 2116;        // sub-image missing

// ---------------------------------------------------------------------------------------------
// Pixel formats: single-bit codes, so that a filter states what it accepts as a mask.
enum UCPixelFormat : int32_t {
    UCPF_Gray8 = 1,   // one byte
    UCPF_Rgb8 = 2,    // R, G, B bytes
    UCPF_Bgr8 = 4,    // B, G, R bytes
    UCPF_Bgra8 = 8,   // B, G, R, A bytes
    UCPF_Argb8 = 16,  // A, R, G, B bytes
    UCPF_Gray16 = 32, // one 16-bit sample
    UCPF_Rgb16 = 64,  // R, G, B 16-bit samples
};

constexpr int32_t UCPF_MASK_COLOR8 = 30;       // the 8-bit colour formats
constexpr int32_t UCPF_MASK_ALL8 = 31;         // every 8-bit format
constexpr int32_t UCPF_MASK_COLOR8_RGB16 = 94; // the 8-bit colour formats and Rgb16
constexpr int32_t UCPF_MASK_16 = 96;           // the 16-bit formats
constexpr int32_t UCPF_MASK_ALL = 127;         // every format

// ---------------------------------------------------------------------------------------------
// One image, or one band of lines of an image, in memory. Always copied by value.
struct UCImageDesc {
    int32_t alignment = 0; // 0 packed, 1 rows padded to 4 bytes, 2 rows padded to 16 bytes
    int32_t left = 0;      // region, exclusive right and bottom
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t width = 0;         // pixels per row
    int32_t lines = 0;         // lines held in the buffer
    int32_t bytesPerRow = 0;   // row stride; filters go by this, not by the alignment code
    uint8_t* pixels = nullptr; // first byte of the first line held
    int32_t kind = 0;          // compared between source and destination, else opaque
    int32_t format = 0;        // UCPixelFormat
    int32_t byteOrder = 0;     // byte order of 16-bit samples
    int32_t reserved = 0;      // interpreted by no filter
    int32_t cropLeft = 0;      // crop rectangle, read by the crop filter
    int32_t cropTop = 0;
    int32_t cropRight = 0;
    int32_t cropBottom = 0;
    int32_t totalLines = 0;    // lines of the whole image
    int32_t originValid = 0;   // rewritten by the driver for every pass and band
    int32_t bandFirstLine = 0; // first line of this band within the whole image
    int32_t originX = 0;
    int32_t originY = 0; // image line at which this band begins
};

// A {size, pointer} pair through which a filter's result is fetched and handed back.
struct UCDataRef {
    int32_t size = 0;
    void* data = nullptr;
};

// What a filter tells the driver about itself.
struct UCFilterInfo {
    char name[64] = {};
    int32_t classWord1 = 0;
    int32_t classWord2 = 0;
    int32_t formats = 0; // accepted UCPixelFormat mask
    int32_t overlap = 0; // lines a band needs beyond its own; -1 whole image only
    int32_t zero[3] = {};
    int64_t memory[3] = {}; // estimates in bytes, read by nothing
};

// ---------------------------------------------------------------------------------------------
// Filter ids: the index of the filter's row in the registry.
enum UCFilterId : int {
    UCFID_INVS = 0,
    UCFID_MONO = 1,
    UCFID_FLIP = 2,
    UCFID_ROTATE = 3,
    UCFID_AFFINE = 4,
    UCFID_AUTOLEVEL = 5,
    UCFID_RESIZE = 6,
    UCFID_SCONTRAST = 7,
    UCFID_HUESAT = 8,
    UCFID_CROP = 9,
    UCFID_USM = 10,
    UCFID_CLV = 11,
    UCFID_DSCNR = 12,
    UCFID_SGAUSS = 13,
    UCFID_CMM = 14,
    UCFID_NEWMEMC = 15,
    UCFID_MERGE = 16,
    UCFID_BLURMASK = 17,
    UCFID_TEXTURE = 18,
    UCFID_COUNT = 19,
};

// Registry flag bits that the driver reads; the others are stored and read by nothing.
enum UCFilterFlags : int {
    UCFF_WHOLEONLY = 0x20,       // works only on the whole image
    UCFF_ANALYSIS = 0x80,        // has an analysis pass
    UCFF_PARAMS = 0x100,         // takes a parameter block
    UCFF_NOBANDOUTPUT = 0x20000, // when clear a whole-image filter may run in band-output mode
    UCFF_NEEDDEST = 0x40000,     // needs a destination image
    // Kept in the rows as they are given; nothing reads them.
    UCFF_KEPT_1 = 0x1,
    UCFF_KEPT_2 = 0x2,
    UCFF_KEPT_4 = 0x4,
    UCFF_KEPT_200 = 0x200,
    UCFF_KEPT_400 = 0x400,
    UCFF_KEPT_10000 = 0x10000,
    UCFF_KEPT_80000 = 0x80000,
};

// Run modes of UtilFilter::Run and UtilFilter::RunWithCallback.
constexpr int UCRUN_ANALYSE = 1;
constexpr int UCRUN_FILTER = 2;
constexpr int UCRUN_BOTH = 3;
constexpr int UCRUN_BANDOUTPUT = 0x10;

// Callback codes.
enum UtilFilterNotify : int {
    UFN_Progress = 1, // the percent is in UtilFilter::GetProgress; the answer is a cancel request
    UFN_FilterBegin = 2, // non-zero answer aborts with 2007
    UFN_FilterEnd = 3,
    UFN_AnalysisBegin = 4, // non-zero answer aborts with 2007
    UFN_AnalysisEnd = 5,
    UFN_AllocOutput =
        6, // the client gives the destination band buffer (SetDstDesc); non-zero aborts
    UFN_NeedInput = 16,   // the client supplies the next source band into its buffer
    UFN_OutputReady = 32, // a destination band is complete
};

// The client callback: (user data, code, driver).
using UtilFilterCallback = int (*)(intptr_t userData, int code, UtilFilter* driver);

// One row of the registry.
struct UCFilterEntry {
    int id;
    int flags;
    UCFilter* (*factory)(UtilFilter* driver);
    const char* name;
    const char* infoName;
};

// The constant registry, one row per id in id order.
extern const UCFilterEntry UCFilterRegistry[UCFID_COUNT];

// Creates the filter of an id without driver; null for an id outside the registry or when the
// filter is not available.
UCFilter* UCCreateFilter(int id);
// The registry flags of an id; 0 for an id outside the registry.
int UCGetFilterFlags(int id);

// ---------------------------------------------------------------------------------------------
// Number of work slots a driver lends to its filter.
constexpr int UC_WORK_SLOTS = 7;

// The filter driver: one image, one filter, run whole, band by band or through a callback.
// Construct it, test LastError(), run, delete. Used by one thread at a time.
class UtilFilter
{
  public:
    UtilFilter(const UCImageDesc* src, const UCImageDesc* dst, int filterId, int paramSize,
               const void* params);
    virtual ~UtilFilter();
    UtilFilter(const UtilFilter&) = delete;
    UtilFilter& operator=(const UtilFilter&) = delete;

    // The outcome of construction and of the last operation that kept its error.
    UCResult LastError() const { return m_lastError; }
    // The driver's filter (null when construction could not make one).
    UCFilter* Filter() const;

    // ---- results and sub-image
    virtual UCResult GetResult(UCDataRef* out);
    virtual UCResult SetResult(const UCDataRef* in);
    virtual UCResult SetSubImage(int size, const UCImageDesc* desc);

    // ---- runs
    virtual int ClampBandLines(int lines);
    virtual UCResult Run(UtilFilterCallback callback, int mode, int bandLines);
    virtual UCResult RunAnalysisPass();
    virtual UCResult RunFilterPass();
    virtual UCResult FilterWhole();
    virtual UCResult FilterInBands();
    virtual UCResult FilterToOutputBands();
    virtual UCResult RunWithCallback(UtilFilterCallback callback, int mode, int bandLines);
    virtual UCResult AnalyseWithCallback();
    virtual UCResult FilterWithCallback();

    // ---- caller-driven analysis and filtering
    virtual UCResult BeginAnalysis(int* remainingLines);
    virtual UCResult AnalyseBand(const UCImageDesc* band, int* remainingLines);
    virtual UCResult EndAnalysis();
    virtual UCResult BeginFilter(int* overlapLines, int* remainingLines);
    virtual int GetOverlap();
    virtual UCResult FilterBand(const UCImageDesc* srcBand, const UCImageDesc* dstBand,
                                int* remainingSrcLines);
    virtual UCResult EndFilter();

    virtual void FreeAll();
    virtual int Notify(int code);

    // ---- services for filters
    UCResult ReportProgress(int percent);
    int GetProgress() const;
    void* AllocWork(int slot, size_t bytes);
    void FreeWork(int slot);
    void* GetWork(int slot) const;
    UCResult SetWork(int slot, void* block);
    void* GetParams() const;
    int GetParamSize() const;
    // The descriptors the filter actually reads and writes, rewritten for every band.
    UCImageDesc* GetWorkingSrc() const;
    UCImageDesc* GetWorkingDst() const;
    // Whole-image filters hand their output out through these in band-output mode: the
    // working destination then has no pixels and its lines are the whole output's (the
    // destination's total-lines word, else the source's lines); GetOutputBand gives the band
    // buffer and how many rows to put in it (0 when all are out, 65535 outside band-output
    // mode), DeliverBand hands those rows to the client (OutputReady).
    int GetOutputBand(uint8_t** pixels);
    UCResult DeliverBand(int lines);
    // True while a band-output pass runs.
    bool InBandOutput() const;

    // ---- services for clients
    static UCResult MakeImageDesc(const UCImageDesc* src, UCImageDesc* out, int totalLines,
                                  int allocate);
    static void FreeImageDesc(UCImageDesc* desc);
    static UCResult QueryFilterInfo(int id, const UCImageDesc* src, int paramSize,
                                    const void* params, int* flags, UCFilterInfo* info);
    UCResult SetSrcDesc(const UCImageDesc* desc);
    UCResult SetDstDesc(const UCImageDesc* desc);
    const UCImageDesc* GetSrcDesc() const;
    const UCImageDesc* GetDstDesc() const;
    UCResult SetParams(int paramSize, const void* params);
    // The user-data word handed to the callback and the cancel word tested after progress.
    void SetUserData(intptr_t userData);
    void SetCancel(int cancel);

  private:
    UCResult SendCommand(int command, void* arg = nullptr);
    UCResult BandLoop(bool clientInput, bool deliver);
    UCResult CheckBandDesc(const UCImageDesc* band) const;
    // 0 when a run may start, else why not.
    UCResult CheckRunnable() const;
    // 0 when a pass has a filter and a source to work on.
    UCResult CheckPassState() const;
    // Has the client allocate the band buffer of a band-output run from the source's shape.
    UCResult MakeOutputBand();
    // The analysis and filter passes of a run's mode, each by the run's own kind of pass.
    UCResult RunPasses(int passes, UCResult (UtilFilter::*analyse)(),
                       UCResult (UtilFilter::*filter)());
    // The start and end of a pass, with the client told where it begins and ends; a failed
    // start leaves the filter and the client as a finished pass would.
    UCResult OpenFilterPass();
    UCResult CloseFilterPass(UCResult r);
    UCResult OpenAnalysisPass();
    UCResult AbortAnalysisPass();
    UCResult CloseAnalysisPass();

    UtilFilterState* m_state = nullptr;
    UCResult m_lastError = UC_OK;
};
