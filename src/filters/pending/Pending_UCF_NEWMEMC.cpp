// Placeholder factory of UCF_NEWMEMC until the filter is built: the driver answers 2004 for it.
#include "filters/FilterFactories.h"

UCFilter* CreateFilter_UCF_NEWMEMC(UtilFilter*)
{
    return nullptr;
}
