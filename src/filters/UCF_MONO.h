// Grey by channel average: red, green and blue of each pixel become their mean.
#pragma once

#include "filters/UCFilter.h"

class UCF_MONO : public UCFilter
{
  public:
    explicit UCF_MONO(UtilFilter* driver);
    UCF_MONO();

    UCResult GetInfo(const UCImageDesc* src, int paramSize, const void* params,
                     UCFilterInfo* info) override;
    UCResult ProcessRows(UCFilterJob* job) override;

    static void AverageRow8(const uint8_t* src, uint8_t* dst, int pixels, int offR, int offG,
                            int offB, int pixelStride);
    static void AverageRow16(const uint8_t* src, uint8_t* dst, int pixels, int offR, int offG,
                             int offB, int pixelStride, int byteOrder);
};
