// Placeholder factory of UCF_BLURMASK until the filter is built: the driver answers 2004 for it.
#include "filters/FilterFactories.h"

UCFilter* CreateFilter_UCF_BLURMASK(UtilFilter*)
{
    return nullptr;
}
