// Automatic levels: black and white points per channel from the histogram, then a stretch of
// each channel between them through one table per channel.
#pragma once

#include "filters/UCFilter.h"

#include <cstdint>

// Parameter block, handed to the driver with size 16.
struct UCAutoLevelParams {
    double lowClipPercent = 0.0;  // share of pixels let go to black in each channel
    double highClipPercent = 0.0; // share of pixels let go to white in each channel
};

// The filter's result: black and white point of red, green, blue, then grey.
struct UCLevelsResult {
    int32_t levels[8] = {};
};

class UCF_AUTOLEVEL : public UCFilter
{
  public:
    explicit UCF_AUTOLEVEL(UtilFilter* driver);
    UCF_AUTOLEVEL();

    UCResult GetInfo(const UCImageDesc* src, int paramSize, const void* params,
                     UCFilterInfo* info) override;
    UCResult Initialize() override;
    UCResult EndAnalysis() override;
    UCResult BeginFilter() override;
    UCResult EndFilter() override;
    UCResult SetResult(UCDataRef* ref) override;
    UCResult GetResult(UCDataRef* ref) override;
    UCResult ProcessRows(UCFilterJob* job) override;

    // Black and white point of one channel's histogram of `levels` counts (256 or 65536).
    template <class Count>
    static void FindLevels(const Count* hist, int levels, uint64_t pixels, double lowPercent,
                           double highPercent, int32_t* black, int32_t* white);

  private:
    UCAutoLevelParams m_p;
    void* m_tables = nullptr;
};
