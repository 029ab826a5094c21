// The constant registry of the filter library: one row per filter id, in id order.
#include "filters/FilterFactories.h"
#include "filters/UCFilter.h"
#include "filters/UtilFilter.h"

const UCFilterEntry UCFilterRegistry[UCFID_COUNT] = {
    {UCFID_INVS, 0x20207, CreateFilter_UCFilter, "INVS", "Inverse FILTER"},
    {UCFID_MONO, 0x20207, CreateFilter_UCF_MONO, "MONO", "Monolize FILTER"},
    {UCFID_FLIP, 0x127, CreateFilter_UCF_FLIP, "FLIP", "Flip FILTER"},
    {UCFID_ROTATE, 0x40322, CreateFilter_UCF_ROTATE, "ROTATE", "Rotate FILTER"},
    {UCFID_AFFINE, 0x40322, CreateFilter_UCF_AFFINE, "AFFINE", "Affine FILTER"},
    {UCFID_AUTOLEVEL, 0x185, CreateFilter_UCF_AUTOLEVEL, "AUTO LEVEL", "Auto White Level FILTER"},
    {UCFID_RESIZE, 0x40322, CreateFilter_UCF_RESIZE, "RESIZE", "Resizing FILTER"},
    {UCFID_SCONTRAST, 0x305, CreateFilter_UCF_SCONTRAST, "SCONTRAST", "S-Courve Contrast FILTER"},
    {UCFID_HUESAT, 0x305, CreateFilter_UCF_HUESAT, "HUESAT", "HueSaturation FILTER"},
    {UCFID_CROP, 0x40022, CreateFilter_UCF_CROP, "CROP", "Crop FILTER"},
    {UCFID_USM, 0x80707, CreateFilter_UCF_USM, "USM", "Unsharp Mask FILTER"},
    {UCFID_CLV, 0x90581, CreateFilter_UCF_CLV, "CLV", "Clarivo FILTER"},
    {UCFID_DSCNR, 0x80707, CreateFilter_UCF_DSCNR, "DSCNR", "DSC Noize Reduction"},
    {UCFID_SGAUSS, 0x80707, CreateFilter_UCF_SGAUSS, "SGAUSS", "Super Gaussian FILTER"},
    {UCFID_CMM, 0x305, CreateFilter_UCF_CMM, "CMM", "CMM FILTER"},
    {UCFID_NEWMEMC, 0x305, CreateFilter_UCF_NEWMEMC, "NEW MEM COLOR", "New Memory color FILTER"},
    {UCFID_MERGE, 0x10303, CreateFilter_UCF_MERGE, "MERGE", "Merge FILTER"},
    {UCFID_BLURMASK, 0x90707, CreateFilter_UCF_BLURMASK, "BLUR MASK", "Blur Mask FILTER"},
    {UCFID_TEXTURE, 0x10303, CreateFilter_UCF_TEXTURE, "TEXTURE", "Txture FILTER"},
};

UCFilter* UCCreateFilter(int id)
{
    // The id comes from the caller: an id outside the table never reaches it.
    if (id < 0 || id >= UCFID_COUNT || !UCFilterRegistry[id].factory)
        return nullptr;
    return UCFilterRegistry[id].factory(nullptr);
}

int UCGetFilterFlags(int id)
{
    if (id < 0 || id >= UCFID_COUNT)
        return 0;
    return UCFilterRegistry[id].flags;
}
