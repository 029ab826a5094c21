// The constant registry of the filter library: one row per filter id, in id order.
#include "filters/FilterFactories.h"
#include "filters/UCFilter.h"
#include "filters/UtilFilter.h"

// Maps a filter id to its flags, factory and names through a constant table, which the two
// functions below read. Both use the id directly as the row index and neither compares it with the
// id stored in the row, so the rows must stay in the order of the id values; a row put in the
// wrong place would hand out another filter's factory and flags. The array length is fixed by
// UCFID_COUNT, so a new id needs its row at the matching position. Should the table have fewer
// rows than that, the remaining ones are zero-filled and have a null factory.
const UCFilterEntry UCFilterRegistry[UCFID_COUNT] = {
    {UCFID_INVS, UCFF_NOBANDOUTPUT | UCFF_KEPT_1 | UCFF_KEPT_2 | UCFF_KEPT_4 | UCFF_KEPT_200,
     CreateFilter_UCFilter, "INVS", "Inverse FILTER"},
    {UCFID_MONO, UCFF_NOBANDOUTPUT | UCFF_KEPT_1 | UCFF_KEPT_2 | UCFF_KEPT_4 | UCFF_KEPT_200,
     CreateFilter_UCF_MONO, "MONO", "Monolize FILTER"},
    {UCFID_FLIP, UCFF_WHOLEONLY | UCFF_PARAMS | UCFF_KEPT_1 | UCFF_KEPT_2 | UCFF_KEPT_4,
     CreateFilter_UCF_FLIP, "FLIP", "Flip FILTER"},
    {UCFID_ROTATE, UCFF_WHOLEONLY | UCFF_PARAMS | UCFF_NEEDDEST | UCFF_KEPT_2 | UCFF_KEPT_200,
     CreateFilter_UCF_ROTATE, "ROTATE", "Rotate FILTER"},
    {UCFID_AFFINE, UCFF_WHOLEONLY | UCFF_PARAMS | UCFF_NEEDDEST | UCFF_KEPT_2 | UCFF_KEPT_200,
     CreateFilter_UCF_AFFINE, "AFFINE", "Affine FILTER"},
    {UCFID_AUTOLEVEL, UCFF_ANALYSIS | UCFF_PARAMS | UCFF_KEPT_1 | UCFF_KEPT_4,
     CreateFilter_UCF_AUTOLEVEL, "AUTO LEVEL", "Auto White Level FILTER"},
    {UCFID_RESIZE, UCFF_WHOLEONLY | UCFF_PARAMS | UCFF_NEEDDEST | UCFF_KEPT_2 | UCFF_KEPT_200,
     CreateFilter_UCF_RESIZE, "RESIZE", "Resizing FILTER"},
    {UCFID_SCONTRAST, UCFF_PARAMS | UCFF_KEPT_1 | UCFF_KEPT_4 | UCFF_KEPT_200,
     CreateFilter_UCF_SCONTRAST, "SCONTRAST", "S-Courve Contrast FILTER"},
    {UCFID_HUESAT, UCFF_PARAMS | UCFF_KEPT_1 | UCFF_KEPT_4 | UCFF_KEPT_200, CreateFilter_UCF_HUESAT,
     "HUESAT", "HueSaturation FILTER"},
    {UCFID_CROP, UCFF_WHOLEONLY | UCFF_NEEDDEST | UCFF_KEPT_2, CreateFilter_UCF_CROP, "CROP",
     "Crop FILTER"},
    {UCFID_USM,
     UCFF_PARAMS | UCFF_KEPT_1 | UCFF_KEPT_2 | UCFF_KEPT_4 | UCFF_KEPT_200 | UCFF_KEPT_400 |
         UCFF_KEPT_80000,
     CreateFilter_UCF_USM, "USM", "Unsharp Mask FILTER"},
    {UCFID_CLV,
     UCFF_ANALYSIS | UCFF_PARAMS | UCFF_KEPT_1 | UCFF_KEPT_400 | UCFF_KEPT_10000 | UCFF_KEPT_80000,
     CreateFilter_UCF_CLV, "CLV", "Clarivo FILTER"},
    {UCFID_DSCNR,
     UCFF_PARAMS | UCFF_KEPT_1 | UCFF_KEPT_2 | UCFF_KEPT_4 | UCFF_KEPT_200 | UCFF_KEPT_400 |
         UCFF_KEPT_80000,
     CreateFilter_UCF_DSCNR, "DSCNR", "DSC Noize Reduction"},
    {UCFID_SGAUSS,
     UCFF_PARAMS | UCFF_KEPT_1 | UCFF_KEPT_2 | UCFF_KEPT_4 | UCFF_KEPT_200 | UCFF_KEPT_400 |
         UCFF_KEPT_80000,
     CreateFilter_UCF_SGAUSS, "SGAUSS", "Super Gaussian FILTER"},
    {UCFID_CMM, UCFF_PARAMS | UCFF_KEPT_1 | UCFF_KEPT_4 | UCFF_KEPT_200, CreateFilter_UCF_CMM,
     "CMM", "CMM FILTER"},
    {UCFID_NEWMEMC, UCFF_PARAMS | UCFF_KEPT_1 | UCFF_KEPT_4 | UCFF_KEPT_200,
     CreateFilter_UCF_NEWMEMC, "NEW MEM COLOR", "New Memory color FILTER"},
    {UCFID_MERGE, UCFF_PARAMS | UCFF_KEPT_1 | UCFF_KEPT_2 | UCFF_KEPT_200 | UCFF_KEPT_10000,
     CreateFilter_UCF_MERGE, "MERGE", "Merge FILTER"},
    {UCFID_BLURMASK,
     UCFF_PARAMS | UCFF_KEPT_1 | UCFF_KEPT_2 | UCFF_KEPT_4 | UCFF_KEPT_200 | UCFF_KEPT_400 |
         UCFF_KEPT_10000 | UCFF_KEPT_80000,
     CreateFilter_UCF_BLURMASK, "BLUR MASK", "Blur Mask FILTER"},
    {UCFID_TEXTURE, UCFF_PARAMS | UCFF_KEPT_1 | UCFF_KEPT_2 | UCFF_KEPT_200 | UCFF_KEPT_10000,
     CreateFilter_UCF_TEXTURE, "TEXTURE", "Txture FILTER"},
};

// Returns null in three cases that the caller cannot tell apart: an id outside the table, a row
// without a factory, or a factory that found no memory. Otherwise the caller receives a new object
// of its own.
UCFilter* UCCreateFilter(int id)
{
    // The id comes from the caller: an id outside the table never reaches it.
    if (id < 0 || id >= UCFID_COUNT || !UCFilterRegistry[id].factory)
        return nullptr;
    // The filter is made without a driver, so work that goes through the driver needs one to be
    // supplied first.
    return UCFilterRegistry[id].factory(nullptr);
}

// An unknown id gives 0, so a caller that tests single flags sees it as having none of them, with
// no separate error. For UCFID_ROTATE the result includes UCFF_WHOLEONLY, UCFF_PARAMS and
// UCFF_NEEDDEST.
int UCGetFilterFlags(int id)
{
    // The factory is not looked at here, so the flags of a row can be read even if no filter can
    // be made from it.
    if (id < 0 || id >= UCFID_COUNT)
        return 0;
    return UCFilterRegistry[id].flags;
}
