// Placeholder factory of UCF_AUTOLEVEL until the filter is built: the driver answers 2004 for it.
#include "filters/FilterFactories.h"

UCFilter* CreateFilter_UCF_AUTOLEVEL(UtilFilter*)
{
    return nullptr;
}
