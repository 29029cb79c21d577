#include "core/MSort.h"

#include <alloca.h>
#include <cstdlib>

namespace
{
// A NaN difference is not above the tolerance, so the left value stays first.
bool DoubleAfter(double left, double right)
{
    return left - right > 1e-10;
}
} // namespace

void MSortDoubles(double* data, int32_t n)
{
    if (n < 2)
        return;
    if (n < kDoubleSortStackLimit)
    {
        // Only as much stack as the list needs.
        double* scratch = static_cast<double*>(alloca(size_t(n) * sizeof(double)));
        MMergeSort(data, n, scratch, DoubleAfter);
        return;
    }
    double* scratch = static_cast<double*>(MArrayAllocate(size_t(n) * sizeof(double), false));
    MMergeSort(data, n, scratch, DoubleAfter);
    MArrayRelease(scratch, false);
}
