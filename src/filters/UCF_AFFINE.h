// Free rotation about the image centre by nearest neighbour, bilinear or bicubic sampling,
// white where the turned destination falls outside the source.
#pragma once

#include "filters/UCFilter.h"

#include <cstdint>

// Parameter block, handed to the driver with size 16.
struct UCAffineParams {
    double angle = 0.0;        // degrees
    int32_t interpolation = 0; // 0 bilinear, 1 nearest neighbour, 2 bicubic
    int32_t reserved = 0;
};

class UCF_AFFINE : public UCFilter
{
  public:
    explicit UCF_AFFINE(UtilFilter* driver);
    UCF_AFFINE();
    ~UCF_AFFINE() override;

    UCResult GetInfo(const UCImageDesc* src, int paramSize, const void* params,
                     UCFilterInfo* info) override;
    UCResult FilterBand() override;

  private:
    template <class T>
    void TurnRow(const UCPixelLayout& s, const UCPixelLayout& d, int y, uint8_t* out,
                 int method) const;

    int32_t m_u = 0;
    int32_t m_v = 0;
    int64_t m_cx = 0;
    int64_t m_cy = 0;
};

// Width and height of the box that holds a width x height rectangle turned by `angle` degrees
// about its centre.
void UCGetTurnedSize(double angle, int width, int height, int16_t* outWidth, int16_t* outHeight);
