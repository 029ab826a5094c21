// The colour-management stage: accepted, run, and leaves the pixels as they are.
#pragma once

#include "filters/UCFilter.h"

class UCF_CMM : public UCFilter
{
  public:
    explicit UCF_CMM(UtilFilter* driver);
    UCF_CMM();

    UCResult GetInfo(const UCImageDesc* src, int paramSize, const void* params,
                     UCFilterInfo* info) override;
    UCResult BeginFilter() override;
    UCResult ProcessRows(UCFilterJob* job) override;
    UCResult EndFilter() override;
};
