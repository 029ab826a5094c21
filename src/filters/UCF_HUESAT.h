// Hue shift or colorize, saturation and lightness of 8-bit colour and Rgb16 images.
#pragma once

#include "filters/UCFilter.h"

#include <cstdint>

// Parameter block, handed to the driver with size 16.
struct UCHueSatParams {
    int32_t lightness = 0;  // -100 to 100
    int32_t hue = 0;        // -180 to 180
    int32_t saturation = 0; // percent
    int32_t colorize = 0;
};

class UCF_HUESAT : public UCFilter
{
  public:
    explicit UCF_HUESAT(UtilFilter* driver);
    UCF_HUESAT();

    // Saturation beyond this would overflow the 8-bit tables' 16-bit entries.
    static constexpr int kMaxSaturation = 4000;

    UCResult GetInfo(const UCImageDesc* src, int paramSize, const void* params,
                     UCFilterInfo* info) override;
    UCResult Initialize() override;
    UCResult BeginFilter() override;
    UCResult FilterBand() override;
    UCResult EndFilter() override;

    UCResult AdjustBand8(UCFilterJob* job, int hue, int colorize);
    UCResult AdjustBand16(UCFilterJob* job, int hue, int colorize);

  private:
    template <class Sample, class TB, class TC>
    UCResult Adjust(UCFilterJob* job, int hue, int colorize, const Sample* a, const TB* tb,
                    const TC* tc, int max);

    UCHueSatParams m_p;
    int m_colorHue = 0;
    void* m_a = nullptr;
    void* m_tb = nullptr;
    void* m_tc = nullptr;
};
