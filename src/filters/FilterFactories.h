// Factories of the nineteen filters of the registry, one function per filter.
//
// How filters plug in: the registry table (FilterRegistry.cpp) names one factory per row,
// declared here and defined in the filter's own .cpp, e.g.
//     UCFilter* CreateFilter_UCF_CLV(UtilFilter* driver)
//     {
//         return new (std::nothrow) UCF_CLV(driver);
//     }
// The factory takes the driver (or null) and returns a new filter, or null when memory is
// short; the driver then answers 2004 (no filter) for its id.
#pragma once

class UCFilter;
class UtilFilter;

UCFilter* CreateFilter_UCFilter(UtilFilter* driver);      // 0 INVS
UCFilter* CreateFilter_UCF_MONO(UtilFilter* driver);      // 1
UCFilter* CreateFilter_UCF_FLIP(UtilFilter* driver);      // 2
UCFilter* CreateFilter_UCF_ROTATE(UtilFilter* driver);    // 3
UCFilter* CreateFilter_UCF_AFFINE(UtilFilter* driver);    // 4
UCFilter* CreateFilter_UCF_AUTOLEVEL(UtilFilter* driver); // 5
UCFilter* CreateFilter_UCF_RESIZE(UtilFilter* driver);    // 6
UCFilter* CreateFilter_UCF_SCONTRAST(UtilFilter* driver); // 7
UCFilter* CreateFilter_UCF_HUESAT(UtilFilter* driver);    // 8
UCFilter* CreateFilter_UCF_CROP(UtilFilter* driver);      // 9
UCFilter* CreateFilter_UCF_USM(UtilFilter* driver);       // 10
UCFilter* CreateFilter_UCF_CLV(UtilFilter* driver);       // 11
UCFilter* CreateFilter_UCF_DSCNR(UtilFilter* driver);     // 12
UCFilter* CreateFilter_UCF_SGAUSS(UtilFilter* driver);    // 13
UCFilter* CreateFilter_UCF_CMM(UtilFilter* driver);       // 14
UCFilter* CreateFilter_UCF_NEWMEMC(UtilFilter* driver);   // 15
UCFilter* CreateFilter_UCF_MERGE(UtilFilter* driver);     // 16
UCFilter* CreateFilter_UCF_BLURMASK(UtilFilter* driver);  // 17
UCFilter* CreateFilter_UCF_TEXTURE(UtilFilter* driver);   // 18
