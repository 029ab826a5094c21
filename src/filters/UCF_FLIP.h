// Mirroring: left to right, upside down, or both (a half turn), into a destination or in
// place.
#pragma once

#include "filters/UCFilter.h"

#include <cstdint>

// Parameter block, handed to the driver with size 4.
struct UCFlipParams {
    int32_t type = 0; // 0 left to right, 1 upside down, 2 both
};

class UCF_FLIP : public UCFilter
{
  public:
    explicit UCF_FLIP(UtilFilter* driver);
    UCF_FLIP();

    UCResult GetInfo(const UCImageDesc* src, int paramSize, const void* params,
                     UCFilterInfo* info) override;
    UCResult FilterBand() override;

  private:
    UCResult FlipInPlace(const UCPixelLayout& s, int type);
};
