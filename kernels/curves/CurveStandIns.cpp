/*
 * Fills and transforms double arrays with scalar loops; a count of zero or less writes nothing.
 */
#include "kernels/curves/CurveStandIns.h"

double CurveStandInFillRampDouble(double* out, int32_t count, double start, double step)
{
    double x = start;
    // The ramp accumulates by addition, so rounding builds up over long runs: start 1, step 0.5,
    // count 3 writes 1, 1.5, 2 and returns 2.5.
    for (int32_t i = 0; i < count; ++i, x += step)
        out[i] = x;
    return x;
}

void CurveStandInScaleOffsetDouble(double* out, const double* in, int32_t count, double scale, double offset)
{
    for (int32_t i = 0; i < count; ++i)
        out[i] = in[i] * scale + offset;
}
