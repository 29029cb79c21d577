#include "kernels/curves/CurveSlotCalls.h"

#include "kernels/small/DoubleVectorOps.h"

namespace curvesupport
{

double FillRampDouble(double* out, int32_t count, double start, double step)
{
    return ::FillRampDouble(out, count, start, step);
}

void ScaleOffsetDouble(double* out, const double* in, int32_t count, double scale, double offset)
{
    ::ScaleOffsetDouble(out, in, count, scale, offset);
}

} // namespace curvesupport
