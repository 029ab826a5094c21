// Rotation by a quarter turn: a per-pixel reference walk and a blocked transpose beside it
// that gives the same bytes faster.
#pragma once

#include "filters/UCFilter.h"

#include <cstdint>

// Parameter block, handed to the driver with size 4.
struct UCRotateParams {
    // 0: output row y is source column y read from the source's last row towards its first;
    // 1: output row y is source column (width - 1 - y) read from the first row towards the last.
    int32_t direction = 0;
};

class UCF_ROTATE : public UCFilter
{
  public:
    explicit UCF_ROTATE(UtilFilter* driver);
    UCF_ROTATE();

    UCResult GetInfo(const UCImageDesc* src, int paramSize, const void* params,
                     UCFilterInfo* info) override;
    UCResult FilterBand() override;

    // Writes destination rows y0 to y1 - 1 of the turned source into dst (the row of y0 first,
    // rows dstStride apart, each src.lines pixels wide). Alpha samples of the destination are
    // left as they are. The reference follows the pixel walk literally; the blocked version
    // copies tiles so that reads and writes stay in cache. Both give identical bytes.
    static void RotateReference(const UCPixelLayout& src, uint8_t* dst, ptrdiff_t dstStride, int y0,
                                int y1, int direction);
    static void RotateBlocked(const UCPixelLayout& src, uint8_t* dst, ptrdiff_t dstStride, int y0,
                              int y1, int direction);
};
