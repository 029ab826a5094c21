// Placeholder factory of UCF_DSCNR until the filter is built: the driver answers 2004 for it.
#include "filters/FilterFactories.h"

UCFilter* CreateFilter_UCF_DSCNR(UtilFilter*)
{
    return nullptr;
}
