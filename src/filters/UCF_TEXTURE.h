// Lays a grey texture, tiled, over the image through a contrast curve.
#pragma once

#include "filters/UCFilter.h"

#include <cstdint>

// Parameter block, handed to the driver with size 12.
struct UCTextureParams {
    int32_t contrast = 0; // -100 to 100
    int32_t pivot = 127;  // the level the curve keeps
    int32_t offset = 0;   // added to the texture's mid-grey
};

class UCF_TEXTURE : public UCFilter
{
  public:
    explicit UCF_TEXTURE(UtilFilter* driver);
    UCF_TEXTURE();

    // The 256-entry contrast curve.
    static void BuildCurve(int contrast, int pivot, uint8_t* curve);

    UCResult GetInfo(const UCImageDesc* src, int paramSize, const void* params,
                     UCFilterInfo* info) override;
    UCResult SetSubImage(UCDataRef* ref) override;
    UCResult BeginFilter() override;
    UCResult EndFilter() override;
    UCResult ProcessRows(UCFilterJob* job) override;

  private:
    UCImageDesc m_texture;
    uint8_t* m_curve = nullptr;
    int m_centre = 127;
};
