// Blends the image with a grey mask image, or paints a solid colour through it.
#pragma once

#include "filters/UCFilter.h"
#include "filters/UCFilterMerge.h"

#include <cstdint>
#include <memory>

// Parameter block, handed to the driver with size 12.
struct UCMergeParams {
    int32_t mode = 0;
    int32_t amount = 100;
    uint8_t colour[4] = {}; // red, green, blue, unused
};
static_assert(sizeof(UCMergeParams) == 12, "callers hand the merge block over as 12 bytes");

class UCF_MERGE : public UCFilter
{
  public:
    explicit UCF_MERGE(UtilFilter* driver);
    UCF_MERGE();
    ~UCF_MERGE() override;

    UCResult GetInfo(const UCImageDesc* src, int paramSize, const void* params,
                     UCFilterInfo* info) override;
    UCResult SetSubImage(UCDataRef* ref) override;
    UCResult BeginFilter() override;
    UCResult EndFilter() override;
    UCResult ProcessRows(UCFilterJob* job) override;

  private:
    UCImageDesc m_mask;
    std::unique_ptr<UCFilterMerge> m_merge;
};

// Shared by the filters that take a Gray8 sub-image: copies the descriptor, 2006 for a
// reference of another size, 2102 for an image that is not Gray8.
UCResult UCTakeGraySubImage(const UCDataRef* ref, UCImageDesc* out);
