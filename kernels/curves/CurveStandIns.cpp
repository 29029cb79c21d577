#include "kernels/curves/CurveStandIns.h"

double CurveStandInFillRamp(float* out, int32_t count, double start, double step)
{
    double x = start;
    for (int32_t i = 0; i < count; ++i, x += step)
        out[i] = float(x);
    return x;
}

void CurveStandInScaleAndOffset(float* out, const float* in, int32_t count, float scale, float offset)
{
    for (int32_t i = 0; i < count; ++i)
        out[i] = in[i] * scale + offset;
}

double CurveStandInFillRampDouble(double* out, int32_t count, double start, double step)
{
    double x = start;
    for (int32_t i = 0; i < count; ++i, x += step)
        out[i] = x;
    return x;
}

void CurveStandInScaleOffsetDouble(double* out, const double* in, int32_t count, double scale, double offset)
{
    for (int32_t i = 0; i < count; ++i)
        out[i] = in[i] * scale + offset;
}

void CurveStandInFill(float* out, int32_t count, float value)
{
    for (int32_t i = 0; i < count; ++i)
        out[i] = value;
}

void CurveStandInFillDouble(double* out, int32_t count, double value)
{
    for (int32_t i = 0; i < count; ++i)
        out[i] = value;
}
