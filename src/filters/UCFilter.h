// The base of every filter of the library (itself the invert filter), its pixel-layout service
// and the ring of edge-replicated rows that neighbourhood filters run over bands with.
#pragma once

#include "filters/UCParams.h"
#include "filters/UtilFilter.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

class UCRowRing;

// Command numbers the driver sends to a filter.
enum UCFilterCommand : int {
    UCCMD_Initialize = 1,
    UCCMD_BeginAnalysis = 2,
    UCCMD_AnalyseBand = 3,
    UCCMD_EndAnalysis = 4,
    UCCMD_FreeAnalysis = 5,
    UCCMD_SetSubImage = 6,
    UCCMD_GetOverlap = 7,
    UCCMD_BeginFilter = 8,
    UCCMD_PrepareFilter = 9,
    UCCMD_FilterBand = 10,
    UCCMD_EndFilter = 11,
    UCCMD_SetResult = 12,
    UCCMD_GetResult = 13,
    UCCMD_FreeResult = 14,
    UCCMD_Terminate = 15,
};

// Work slots of the driver as the filters of this library use them.
constexpr int UC_SLOT_TABLES = 0;   // tables and other per-pass memory
constexpr int UC_SLOT_ANALYSIS = 3; // histograms or the sampling buffer of an analysis pass
constexpr int UC_SLOT_RESULT = 4;   // the analysis result
constexpr int UC_SLOT_RING = 5;     // the ring of rows of a neighbourhood filter

// One image as the per-pixel loops see it.
struct UCPixelLayout {
    int32_t format = 0;
    int32_t channels = 0;
    int32_t bytesPerSample = 0;
    int32_t pixelStride = 0; // channels x bytes per sample
    int32_t byteOrder = 0;
    uint8_t* pixels = nullptr;
    ptrdiff_t rowStride = 0;
    int32_t width = 0;
    int32_t lines = 0;
    int32_t offR = 0; // offsets in samples within a pixel
    int32_t offG = 0;
    int32_t offB = 0;
    int32_t offA = -1;       // -1 when there is no alpha
    uint8_t* sample[4] = {}; // samples of the first pixel in storage order, null beyond channels
};

// 2112 for a null descriptor, 2102 for a format outside the table.
UCResult UCGetPixelLayout(const UCImageDesc* desc, UCPixelLayout* layout);
// 2102 and both zero for a format outside the table.
UCResult UCGetFormatInfo(int format, int* channels, int* bytesPerSample);
// Bytes of one pixel of a format, 0 for a format outside the table.
int UCPixelBytes(int format);

// What one analysis or filter step works on.
struct UCFilterJob {
    int sameFormat = 1;
    int sameSize = 1;
    int sameKind = 1;
    int sameByteOrder = 1;
    int hasDest = 0;
    int originX = 0;
    int originY = 0;
    UCPixelLayout src;
    UCPixelLayout dst; // a copy of src when there are no destination pixels: in place
};

// Kinds of the analysis histogram in work slot 3.
constexpr int UC_HIST_COLOR8 = 0; // 3 x 256 uint32, R, G, B
constexpr int UC_HIST_RGB16 = 1;  // 3 x 65536 uint64
constexpr int UC_HIST_GRAY8 = 2;  // 256 uint32
constexpr int UC_HIST_GRAY16 = 3; // 65536 uint64

class UCFilter
{
  public:
    explicit UCFilter(UtilFilter* driver);
    UCFilter();
    virtual ~UCFilter();
    UCFilter(const UCFilter&) = delete;
    UCFilter& operator=(const UCFilter&) = delete;

    virtual UCResult GetInfo(const UCImageDesc* src, int paramSize, const void* params,
                             UCFilterInfo* info);
    virtual UCResult Command(int command, void* arg);
    // In-place correction of one row of R, G, B byte triples, applied by one filter to
    // another's rows.
    virtual void ApplyRow(uint8_t* rgb, int pixels);

    virtual UCResult Initialize();                // 1
    virtual UCResult BeginAnalysis();             // 2
    virtual UCResult AnalyseBand();               // 3
    virtual UCResult EndAnalysis();               // 4
    virtual UCResult FreeAnalysis();              // 5
    virtual UCResult SetSubImage(UCDataRef* ref); // 6
    virtual int GetOverlap();                     // 7: -1 keeps the info overlap
    virtual UCResult BeginFilter();               // 8
    virtual UCResult PrepareFilter();             // 9, once before the first band
    virtual UCResult FilterBand();                // 10
    virtual UCResult EndFilter();                 // 11
    virtual UCResult SetResult(UCDataRef* ref);   // 12
    virtual UCResult GetResult(UCDataRef* ref);   // 13
    virtual UCResult FreeResult();                // 14
    virtual UCResult Terminate();                 // 15

    virtual UCResult ProcessRows(UCFilterJob* job);
    virtual UCResult ProcessRow8(const uint8_t* src, uint8_t* dst, int srcPixelStride,
                                 int dstPixelStride, int pixels, int channels);
    virtual UCResult ProcessRow16(const uint8_t* src, uint8_t* dst, int srcPixelStride,
                                  int dstPixelStride, int pixels, int channels);
    virtual void ProcessSample8(uint8_t* dst, const uint8_t* src);
    virtual void ProcessSample16(uint8_t* dst, const uint8_t* src);
    virtual UCResult AccumulateHistogram(UCFilterJob* job);
    virtual int Reserved();

    void SetDriver(UtilFilter* driver);
    UtilFilter* Driver() const { return m_driver; }
    UCResult SetupJob(const UCImageDesc* src, const UCImageDesc* dst);
    // Non-zero answer means cancel.
    int ReportProgress(int percent);
    UCResult FlushBand(int lines);
    // Counts one row and reports progress against the source copy's lines; 2107 on cancel.
    UCResult CountRow();

    bool ResultHeld() const { return m_resultHeld; }
    int HistogramKind() const { return m_histKind; }

  protected:
    // Copies the driver's parameter block, which may be longer than P: 2108 without one, 2006
    // when it is shorter.
    template <class P> UCResult TakeParams(P* out) const
    {
        if (!m_params)
            return UC_ERR_NOPARAMS;
        return UCReadParams(m_driver->GetParamSize(), m_params, out, UCParamFit::AtLeast)
                   ? UC_OK
                   : UC_ERR_BADARG;
    }
    // Steps shared by the neighbourhood filters that run over a ring of rows.
    // Takes the driver's working source and its pixel layout.
    UCResult TakeWorkingSource(UCPixelLayout* layout);
    // Primes the ring from the working source over the whole image's lines.
    template <class Load> UCResult PrimeRing(UCRowRing& ring, Load load);
    // Takes the working band and sets up the job; 2100 when the filter is not ready.
    UCResult BeginRingBand(bool ready);
    // The lines this band writes, once its width matches the ring's and it stays inside the
    // image; 2006 otherwise.
    UCResult RingBandLines(const UCRowRing& ring, int width, int* lines) const;
    // Frees the tables and the ring after a filter pass.
    void ReleaseRing(UCRowRing& ring);

    UCImageDesc m_srcCopy;        // the source at initialisation; its lines are the total
    UCImageDesc* m_src = nullptr; // the driver's working source
    UCImageDesc* m_dst = nullptr; // the driver's working destination
    void* m_params = nullptr;
    UCFilterJob m_job;
    int m_format = 0;
    int m_channels = 0;
    int m_bytesPerSample = 0;
    bool m_resultHeld = false;
    bool m_subImageSet = false;
    UtilFilter* m_driver = nullptr;
    int m_histKind = 0;
    int m_rowCounter = 0;
};

// The ring of 2k + 1 rows of a neighbourhood filter (half-size k), kept in work slot 5.
// Slot j of the ring holds image line clamp(r + j - k) while output row r is computed, the
// image's first and last lines standing in for the lines above and below it, so that an image
// of any height (even fewer lines than k) is read only inside its own lines. The source may
// come in bands: each band's bandFirstLine word says where it lies in the whole image.
// Use: PrepareFilter allocates and primes from the working source, with the whole image's
// lines from its totalLines word (the driver sets it for every kind of run); FilterBand, for
// each line of the working destination, calls Advance with the working source, computes the
// output from Row(0) .. Row(2k) (centre Row(k)), then Rotate; EndFilter frees slot 5 and
// calls Reset. A last source band may hold no lines at all: the rows below the image are
// repeated from the ring itself.
class UCRowRing
{
  public:
    // Allocates slot 5: 2k + 1 rows of rowBytes, their pointer table and extraBytes more.
    // 2000 when short, 2006 for a bad size.
    UCResult Allocate(UtilFilter* driver, int halfSize, size_t rowBytes, size_t extraBytes = 0);
    // Fills slots 0 to 2k - 1 for output row 0 from the band; load(srcLine, ringRow).
    template <class Load> UCResult Prime(const UCImageDesc& band, int totalLines, Load load)
    {
        m_total = totalLines;
        m_outRow = 0;
        if (!m_rows || totalLines < 1)
            return UC_ERR_BADARG;
        for (int s = 0; s < 2 * m_k; ++s) {
            const uint8_t* line = SourceLine(band, s - m_k);
            if (!line)
                return UC_ERR_BADARG;
            load(line, m_rows[s]);
        }
        return UC_OK;
    }
    // Loads the line that output row OutputRow() needs into slot 2k.
    template <class Load> UCResult Advance(const UCImageDesc& band, Load load)
    {
        const int want = m_outRow + m_k;
        if (m_k > 0 && want - 1 >= m_total - 1) {
            // Below the bottom: slot 2k - 1 already holds the last line, so the band need
            // not (a last band may bring no lines at all).
            std::memcpy(m_rows[2 * m_k], m_rows[2 * m_k - 1], m_rowBytes);
            return UC_OK;
        }
        const uint8_t* line = SourceLine(band, want);
        if (!line)
            return UC_ERR_BADARG;
        load(line, m_rows[2 * m_k]);
        return UC_OK;
    }
    // Rotates the ring by one (slot 0's buffer becomes slot 2k's) and counts the output row.
    void Rotate();
    uint8_t* Row(int slot) const { return m_rows[slot]; }
    uint8_t* const* Rows() const { return m_rows; }
    uint8_t* Extra() const { return m_extra; }
    int HalfSize() const { return m_k; }
    int OutputRow() const { return m_outRow; }
    int TotalLines() const { return m_total; }
    bool Ready() const { return m_rows != nullptr; }
    void Reset();

  private:
    // The band's pointer to image line clamp(line); null when that line is not in the band.
    const uint8_t* SourceLine(const UCImageDesc& band, int line) const;

    uint8_t** m_rows = nullptr;
    uint8_t* m_extra = nullptr;
    size_t m_rowBytes = 0;
    int m_k = 0;
    int m_total = 0;
    int m_outRow = 0;
};

// Copies one image line into a ring row of R, G, B samples (a grey sample first, zeros after
// it), widened by pad copies of the edge pixel on each side; samples keep their byte size.
void UCLoadPaddedRow(const uint8_t* line, const UCPixelLayout& layout, int width, int pad,
                     uint8_t* out);

template <class Load> UCResult UCFilter::PrimeRing(UCRowRing& ring, Load load)
{
    const int total = m_src->totalLines > 0 ? m_src->totalLines : m_srcCopy.lines;
    return ring.Prime(*m_src, total, load);
}

// Factory of the invert filter.
UCFilter* CreateFilter_UCFilter(UtilFilter* driver);
