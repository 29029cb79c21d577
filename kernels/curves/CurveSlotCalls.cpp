/*
 * Forwards four plain functions to the global kernel slots of the same names, passing the
 * arguments on unchanged.
 */
#include "kernels/curves/CurveSlotCalls.h"

#include "kernels/small/DoubleVectorOps.h"
#include "kernels/small/SmallVectorOps.h"

namespace curvesupport
{

double FillRamp(float* out, int32_t count, double start, double step)
{
    // The leading :: picks the global slot; without it the name would find this wrapper, which
    // would call itself.
    return ::FillRamp(out, count, start, step);
}

void ScaleOffset(float* out, const float* in, int32_t count, float k, float c)
{
    ::ScaleOffset(out, in, count, k, c);
}

double FillRampDouble(double* out, int32_t count, double start, double step)
{
    return ::FillRampDouble(out, count, start, step);
}

void ScaleOffsetDouble(double* out, const double* in, int32_t count, double scale, double offset)
{
    ::ScaleOffsetDouble(out, in, count, scale, offset);
}

} // namespace curvesupport
