// Automatic photo correction: samples the photo, derives statistics and a correction held in
// a UCCorrectionBlock, and applies it row by row with sharpening and memory colours.
#pragma once

#include "filters/UCF_CLVTypes.h"
#include "filters/UCFilter.h"

#include <cstdint>
#include <memory>

class UCF_USM;
class UCF_NEWMEMC;

// The correction filter's parameter block (56 bytes): the filter fills the driver's copy at
// the start of the pass for its inner filters.
struct UCCorrectionParams {
    int32_t usm[4];       // radius, amount, threshold, kernel select
    int32_t memColor[10]; // UCMemColorParams
};
static_assert(sizeof(UCCorrectionParams) == 56, "the correction parameters have a fixed size");

// The sampling buffer of the analysis (work slot 3).
struct UCClvSampling;

class UCF_CLV : public UCFilter
{
  public:
    explicit UCF_CLV(UtilFilter* driver);
    UCF_CLV();
    ~UCF_CLV() override;

    UCResult GetInfo(const UCImageDesc* src, int paramSize, const void* params,
                     UCFilterInfo* info) override;
    void ApplyRow(uint8_t* rgb, int pixels) override;
    UCResult Initialize() override;
    UCResult BeginAnalysis() override;
    UCResult EndAnalysis() override;
    UCResult FreeAnalysis() override;
    UCResult AccumulateHistogram(UCFilterJob* job) override;
    int GetOverlap() override;
    UCResult BeginFilter() override;
    UCResult PrepareFilter() override;
    UCResult FilterBand() override;
    UCResult EndFilter() override;
    UCResult SetResult(UCDataRef* ref) override;
    UCResult GetResult(UCDataRef* ref) override;
    UCResult FreeResult() override;
    UCResult Terminate() override;

    // Recomputes the correction of a block the client edited and writes it back into that
    // block; 2006 for a null block.
    UCResult Recompute(UCCorrectionBlock* block);

    // ---- helpers, also used by tests
    static int GetHue(int r, int g, int b);
    static int GetSaturation(int r, int g, int b);
    static uint32_t ISqrt(uint32_t n);
    static int Abs(int v) { return v < 0 ? -v : v; }
    static int IntLog(int n);
    static void MakeGammaTable(int exponent, uint8_t* table);
    // Integer natural cubic spline: y is scaled in place, m receives the coefficients.
    static void SplineSetup(const int64_t* x, int64_t* y, int64_t* m, int n);
    static int64_t SplineValue(const int64_t* x, const int64_t* y, const int64_t* m, int n,
                               int64_t v);
    // Maps `src` through the spline of the knots into `dst` (clamped to 0..255); the two may
    // be the same table.
    static void SplineMap(const int* kx, const int* ky, int n, const uint8_t* src, uint8_t* dst);

    static void SetDefaultParams(UCCorrectionPlan* plan, UCCorrectionTuning* tuning,
                                 UCCorrectionBlock* block);
    static void ApplySceneType(UCCorrectionCurves* curves, UCCorrectionPlan* plan,
                               UCCorrectionTuning* tuning);
    static void ApplySubScene(UCCorrectionCurves* curves, UCCorrectionPlan* plan,
                              UCCorrectionTuning* tuning);
    // Returns 1 when the levels or the brightness cannot be computed, else 0. width and lines
    // are the image's, for the sharpening amount.
    static int ComputeCorrection(int width, int lines, const UCCorrectionStats* stats,
                                 UCCorrectionCurves* curves, UCCorrectionPlan* plan,
                                 const UCCorrectionTuning* tuning);
    static void ValuesToCurves(const UCCorrectionValues* values, UCCorrectionCurves* curves);
    static void CurvesToValues(const UCCorrectionCurves* curves, UCCorrectionValues* values);
    static void BlockToValues(const UCCorrectionBlock* block, UCCorrectionValues* values);
    static void ValuesToBlock(const UCCorrectionValues* values, UCCorrectionBlock* block);
    static void WriteResult(UCCorrectionBlock* block, const UCCorrectionCurves* curves,
                            const UCCorrectionPlan* plan, bool writeBack);
    // The recompute from the correction values alone, without statistics: levels, contrast,
    // brightness, balance, negative post-curves, gamma and memory-colour curves as the plan
    // words ask. Not used by the application's flows.
    static void SimpleRecompute(UCCorrectionCurves* curves, UCCorrectionPlan* plan,
                                UCCorrectionTuning* tuning);
    // The quality score words 50 to 55 of the statistics.
    static void QualityScore(UCCorrectionStats* stats);

    const UCCorrectionCurves& Curves() const { return m_curves; }
    const UCCorrectionPlan& Plan() const { return m_plan; }
    const UCCorrectionStats& Stats() const { return m_stats; }
    const UCCorrectionTuning& Tuning() const { return m_tuning; }

  private:
    void SetupSampling(int width, int lines);
    void SampleBand(const UCPixelLayout& src, const uint8_t* line, int sampledRow, int originX);
    bool HasEnoughData() const;
    void Summarize();
    // The recompute sequence shared by Recompute and the filter start; returns the
    // computation's failure flag.
    int RecomputeInto(UCCorrectionBlock* block, bool filterStart);
    void WriteBlock(UCCorrectionBlock* block) const;
    void ApplyCurves(uint8_t* rgb, int pixels) const;
    void ReleaseInner();
    UCCorrectionBlock* HeldBlock() const;

    int32_t m_lumaR[256] = {};
    int32_t m_lumaG[256] = {};
    int32_t m_lumaB[256] = {};
    UCClvSampling* m_sampling = nullptr;
    int m_step = 1;
    int m_sampledCols = 0;
    int m_sampledRows = 0;
    int m_colBound[6] = {};
    int m_rowBound[6] = {};
    int m_halfCols = 0;
    int m_halfRows = 0;
    int m_width = 0;
    int m_lines = 0;
    int m_portrait = 0;
    int m_rowCount = 0;

    UCCorrectionValues m_values = {};
    UCCorrectionPlan m_plan = {};
    UCCorrectionTuning m_tuning = {};
    UCCorrectionCurves m_curves = {};
    UCCorrectionStats m_stats = {};
    bool m_filterReady = false;
    std::unique_ptr<UCF_USM> m_usm;
    std::unique_ptr<UCF_NEWMEMC> m_memc;
};
