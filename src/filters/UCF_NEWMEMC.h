// Memory-colour correction: shifts hue, saturation and value of the pixels whose colour lies
// in a chosen region of HSV space, with a soft membership fading out around the region.
#pragma once

#include "filters/UCF_CLVTypes.h"
#include "filters/UCFilter.h"

#include <cstdint>

class UCF_NEWMEMC : public UCFilter
{
  public:
    explicit UCF_NEWMEMC(UtilFilter* driver);
    UCF_NEWMEMC();

    // The parameter block: four words of the sharpening pass that shares it, then the
    // memory-colour words. Blocks may be longer.
    struct Block {
        int32_t leading[4] = {};
        UCMemColorParams memColor;
    };
    static constexpr int kParamSize = static_cast<int>(sizeof(Block));
    static_assert(kParamSize == 56, "the memory-colour words lie at int 4 of a 56-byte block");

    UCResult GetInfo(const UCImageDesc* src, int paramSize, const void* params,
                     UCFilterInfo* info) override;
    void ApplyRow(uint8_t* rgb, int pixels) override;
    UCResult BeginFilter() override;
    UCResult EndFilter() override;
    UCResult ProcessRows(UCFilterJob* job) override;

    // Builds the three membership tables of a parameter set; 2006 when no change is asked.
    UCResult Setup(const UCMemColorParams& params);
    // The transform of one pixel.
    void Transform(int& r, int& g, int& b) const;
    const uint8_t* HueTable() const { return m_hue; }
    const uint8_t* SatTable() const { return m_sat; }
    const uint8_t* ValTable() const { return m_val; }

  private:
    uint8_t m_hue[361] = {};
    uint8_t m_sat[101] = {};
    uint8_t m_val[101] = {};
    int m_hueShift = 0;
    int m_satChange = 0;
    int m_valChange = 0;
    bool m_ready = false;
};
