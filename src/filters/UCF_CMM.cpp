// The colour-management stage does no work: every step succeeds and nothing is written.
#include "filters/UCF_CMM.h"

#include "filters/FilterFactories.h"
#include "filters/UCFilterCommon.h"

#include <cstring>
#include <new>

// Provides a pass-through stage whose begin, row and end steps return success without touching the
// job, so only GetInfo produces any data.
UCF_CMM::UCF_CMM(UtilFilter* driver) : UCFilter(driver) {}

UCF_CMM::UCF_CMM() = default;

UCResult UCF_CMM::GetInfo(const UCImageDesc*, int, const void*, UCFilterInfo* info)
{
    if (!info)
        return UC_ERR_BADARG;
    UCStartInfo(info, "CMM FILTER", 1, 3, UCPF_MASK_COLOR8_RGB16);
    return UC_OK;
}

UCResult UCF_CMM::BeginFilter()
{
    return UC_OK;
}

UCResult UCF_CMM::ProcessRows(UCFilterJob*)
{
    return UC_OK;
}

UCResult UCF_CMM::EndFilter()
{
    return UC_OK;
}

UCFilter* CreateFilter_UCF_CMM(UtilFilter* driver)
{
    // The nothrow form yields null when memory runs out, so the caller has to test the result.
    return new (std::nothrow) UCF_CMM(driver);
}
