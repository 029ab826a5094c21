// Builds the shared cubic convolution table from the kernel, rounding each weight to the
// nearest integer.
#include "filters/UCCubicTable.h"

#include <cmath>

double UCCubicKernel(double t)
{
    const double a = std::fabs(t);
    if (a <= 1.0)
        return a * a * a - 2.0 * a * a + 1.0;
    if (a < 2.0)
        return -a * a * a + 5.0 * a * a - 8.0 * a + 4.0;
    return 0.0;
}

namespace
{

struct CubicTable {
    int16_t rows[65][4];
    CubicTable()
    {
        for (int p = 0; p <= 64; ++p) {
            const double f = p / 64.0;
            const double w[4] = {UCCubicKernel(1.0 + f), UCCubicKernel(f), UCCubicKernel(1.0 - f),
                                 UCCubicKernel(2.0 - f)};
            for (int k = 0; k < 4; ++k)
                rows[p][k] = static_cast<int16_t>(std::lround(1024.0 * w[k]));
        }
    }
};

} // namespace

const UCCubicRow* UCGetCubicTable()
{
    static const CubicTable table;
    return table.rows;
}
