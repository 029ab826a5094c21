// Crop: copies the source's crop rectangle into a destination of the same format.
#pragma once

#include "filters/UCFilter.h"

class UCF_CROP : public UCFilter
{
  public:
    explicit UCF_CROP(UtilFilter* driver);
    UCF_CROP();
    ~UCF_CROP() override;

    UCResult GetInfo(const UCImageDesc* src, int paramSize, const void* params,
                     UCFilterInfo* info) override;
    UCResult FilterBand() override;
};
