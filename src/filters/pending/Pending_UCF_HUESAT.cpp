// Placeholder factory of UCF_HUESAT until the filter is built: the driver answers 2004 for it.
#include "filters/FilterFactories.h"

UCFilter* CreateFilter_UCF_HUESAT(UtilFilter*)
{
    return nullptr;
}
