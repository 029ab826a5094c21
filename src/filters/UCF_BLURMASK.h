// Blurs the image and blends the blur back with the unblurred image, through a grey mask or
// through a blend mode.
#pragma once

#include "filters/UCFilter.h"
#include "filters/UCFilterMerge.h"

#include <cstdint>
#include <memory>

// Parameter block, handed to the driver with size 16.
struct UCBlurMaskParams {
    int32_t radius = 2; // 2 to UCF_BLURMASK::kMaxRadius
    int32_t reserved = 0;
    int32_t mode = 0;     // blend mode used without a mask
    int32_t amount = 100; // blend amount used without a mask
};

class UCF_BLURMASK : public UCFilter
{
  public:
    explicit UCF_BLURMASK(UtilFilter* driver);
    UCF_BLURMASK();
    ~UCF_BLURMASK() override;

    // Larger radii only grow the ring without a visible change.
    static constexpr int kMaxRadius = 255;

    // Fills weights[0 .. 2 radius - 2] and returns their sum; 0 for a radius out of range.
    static int ComputeKernel(int radius, int16_t* weights);

    UCResult GetInfo(const UCImageDesc* src, int paramSize, const void* params,
                     UCFilterInfo* info) override;
    UCResult SetSubImage(UCDataRef* ref) override;
    UCResult BeginFilter() override;
    UCResult PrepareFilter() override;
    UCResult FilterBand() override;
    UCResult EndFilter() override;

  private:
    void LoadRow(const uint8_t* line, uint8_t* ringRow) const;

    UCImageDesc m_mask;
    std::unique_ptr<UCFilterMerge> m_merge;
    UCRowRing m_ring;
    UCPixelLayout m_srcLayout;
    int m_h = 0;
    int m_width = 0;
    int64_t m_norm = 1; // (sum of the weights)^2
    int16_t* m_kernel = nullptr;
    int32_t* m_sums[3] = {};
};
