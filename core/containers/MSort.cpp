#include "core/containers/MSort.h"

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
    MMergeSortWithScratch(data, n, kDoubleSortStackLimit, DoubleAfter);
}
