#pragma once
// Local stand-ins for kernels of other families that the curve shapes call, with the
// contracts of those kernels, until the real ones are available here: the float ramp fill
// (slot 36), float scale-and-offset (slot 48), the double ramp fill (slot 108), double
// scale-and-offset (slot 111) and the vector library's constant fills.
// Plain loops compiled at the baseline.

#include <cstdint>

// out[i] = (float)(start + i * step), carried in double; returns the value after the last.
double CurveStandInFillRamp(float* out, int32_t count, double start, double step);
// out[i] = in[i] * scale + offset
void CurveStandInScaleAndOffset(float* out, const float* in, int32_t count, float scale, float offset);
// out[i] = start + i * step; returns the value after the last.
double CurveStandInFillRampDouble(double* out, int32_t count, double start, double step);
// out[i] = in[i] * scale + offset
void CurveStandInScaleOffsetDouble(double* out, const double* in, int32_t count, double scale,
                                   double offset);
void CurveStandInFill(float* out, int32_t count, float value);
void CurveStandInFillDouble(double* out, int32_t count, double value);
