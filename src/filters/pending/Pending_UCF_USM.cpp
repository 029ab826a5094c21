// Placeholder factory of UCF_USM until the filter is built: the driver answers 2004 for it.
#include "filters/FilterFactories.h"

UCFilter* CreateFilter_UCF_USM(UtilFilter*)
{
    return nullptr;
}
