// Super Gaussian smoothing: a separable blur with stepped triangular weights over a square
// window, run over a ring of edge-replicated rows so that it works band by band.
#pragma once

#include "filters/UCFilter.h"

#include <cstdint>

// Parameter block, handed to the driver with size 8.
struct UCSGaussParams {
    int32_t size = 2;     // n, at least 2: the window is 2n - 1 pixels square
    int32_t reserved = 0; // stored, not used
};

class UCF_SGAUSS : public UCFilter
{
  public:
    explicit UCF_SGAUSS(UtilFilter* driver);
    UCF_SGAUSS();

    // Beyond this size the sums would leave 32 bits and the ring grow without need.
    static constexpr int kMaxSize = 64;

    // Fills weights[0 .. 2n - 2] for size n (2 to kMaxSize) and returns their sum; 0 for a
    // size outside that range.
    static int ComputeWeights(int n, int* weights);

    UCResult GetInfo(const UCImageDesc* src, int paramSize, const void* params,
                     UCFilterInfo* info) override;
    UCResult BeginFilter() override;
    UCResult PrepareFilter() override;
    UCResult FilterBand() override;
    UCResult EndFilter() override;

  private:
    void LoadRow(const uint8_t* line, uint8_t* ringRow) const;

    UCRowRing m_ring;
    UCPixelLayout m_srcLayout;
    int m_n = 0;
    int m_k = 0;
    int m_width = 0;
    int64_t m_norm = 1; // (sum of the weights)^2
    int* m_weights = nullptr;
    int32_t* m_colsum[3] = {};
};
