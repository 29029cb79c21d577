#pragma once
// Baseline-compiled calls of the vector kernels that the curve shapes use (the ramp fills of
// slots 36 and 108, scale-and-offset of slots 48 and 111). Every build calls these out of
// line: a slot's call operator is inline code, which the wide builds must not instantiate.

#include <cstdint>

namespace curvesupport
{
// out[i] = (float)(start + i * step); returns the value after the last.
double FillRamp(float* out, int32_t count, double start, double step);
// out[i] = in[i] * k + c
void ScaleOffset(float* out, const float* in, int32_t count, float k, float c);
// out[i] = start + i * step; returns the value after the last.
double FillRampDouble(double* out, int32_t count, double start, double step);
// out[i] = in[i] * scale + offset
void ScaleOffsetDouble(double* out, const double* in, int32_t count, double scale, double offset);
} // namespace curvesupport
