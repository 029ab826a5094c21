// Resizing by bilinear interpolation, bicubic convolution or area average, 8 and 16 bits.
#pragma once

#include "filters/UCFilter.h"

#include <cstdint>

// Parameter block, handed to the driver with size 8.
struct UCResizeParams {
    int32_t method = 0; // 0 bilinear, 1 bicubic, 2 area average
    int32_t reserved = 0;
};

class UCF_RESIZE : public UCFilter
{
  public:
    explicit UCF_RESIZE(UtilFilter* driver);
    UCF_RESIZE();
    ~UCF_RESIZE() override;

    UCResult GetInfo(const UCImageDesc* src, int paramSize, const void* params,
                     UCFilterInfo* info) override;
    UCResult BeginFilter() override;
    UCResult FilterBand() override;
    UCResult EndFilter() override;

    // Source column (row) and phase of destination column x of dst for the bicubic method:
    // corner to corner, in 64-bit so that large pictures do not wrap; a destination of one
    // column samples column 0.
    static void CubicPosition(int64_t x, int64_t src, int64_t dst, int32_t* index, uint8_t* phase);

  private:
    template <class T> UCResult Bilinear(const UCPixelLayout& s, const UCPixelLayout& d);
    template <class T> UCResult Bicubic(const UCPixelLayout& s, const UCPixelLayout& d);
    template <class T> UCResult AreaAverage(const UCPixelLayout& s, const UCPixelLayout& d);

    int32_t* m_columns = nullptr;
    uint8_t* m_phases = nullptr;
    int32_t* m_rowSums = nullptr;
    int m_method = 0;
};
