// Unsharp mask: adds the difference between each sample and a weighted average of its square
// neighbourhood, above a threshold; run over a ring of widened rows so that it works in bands.
#pragma once

#include "filters/UCFilter.h"

#include <cstdint>

// Parameter block, handed to the driver with size 16 (the correction filter hands its own
// larger block, whose first four words are these).
struct UCUsmParams {
    int32_t radius = 0;       // 0 to 30, larger taken as 30
    int32_t amount = 0;       // percent
    int32_t threshold = 0;    // in 8-bit sample units
    int32_t kernelSelect = 0; // 0 the first kernel table, else the second
};

// Half-size of the window for a radius: 1 to 4, or -1 above 30 (and below 0).
int UCUsmHalfSize(int radius);

class UCF_USM : public UCFilter
{
  public:
    explicit UCF_USM(UtilFilter* driver);
    UCF_USM();

    UCResult GetInfo(const UCImageDesc* src, int paramSize, const void* params,
                     UCFilterInfo* info) override;
    UCResult BeginFilter() override;
    UCResult PrepareFilter() override;
    UCResult FilterBand() override;
    UCResult EndFilter() override;

    // The filter whose ApplyRow corrects every row entering the ring; null for none.
    void SetOwnerFilter(UCFilter* owner) { m_owner = owner; }
    // The effective amount of a percent amount: amount x 2.56 x 0.5, truncated.
    static int EffectiveAmount(int amount) { return amount * 32 / 25; }

  private:
    void LoadRow(const uint8_t* line, uint8_t* ringRow) const;
    template <class T> UCResult Core(int lines);

    UCRowRing m_ring;
    UCPixelLayout m_srcLayout;
    UCFilter* m_owner = nullptr;
    int m_radius = 0;
    int m_k = 1;
    int m_width = 0;
    int m_amount = 0;
    int m_threshold = 0;
    int m_shift = 7;
    int m_weight[5][5] = {}; // by |dy|, |dx|
    bool m_begun = false;
};
