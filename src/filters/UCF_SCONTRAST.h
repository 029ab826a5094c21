// S-curve contrast through a cubic spline, followed by a brightness gamma.
#pragma once

#include "filters/UCFilter.h"

#include <cstdint>

// Parameter block, handed to the driver with size 8.
struct UCSContrastParams {
    int32_t brightness = 0; // percent, -100 to 100
    int32_t contrast = 0;   // percent, -100 to 100
};

class UCF_SCONTRAST : public UCFilter
{
  public:
    explicit UCF_SCONTRAST(UtilFilter* driver);
    UCF_SCONTRAST();

    UCResult GetInfo(const UCImageDesc* src, int paramSize, const void* params,
                     UCFilterInfo* info) override;
    UCResult BeginFilter() override;
    UCResult ProcessRows(UCFilterJob* job) override;
    UCResult EndFilter() override;

    // Fills the curve for 8-bit (256 entries into table8) or 16-bit samples (65536 into
    // table16). False when the spline cannot be set up.
    static bool BuildTable(int brightness, int contrast, bool sixteen, uint8_t* table8,
                           uint16_t* table16);

  private:
    void* m_table = nullptr;
};
