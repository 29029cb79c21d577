#pragma once
// Baseline-compiled calls of the double vector kernels that the double curve shapes use
// (the ramp fill of slot 108 and scale-and-offset of slot 111). Every build calls these out of
// line: a slot's call operator is inline code, which the wide builds must not instantiate.

#include <cstdint>

namespace curvesupport
{
// out[i] = start + i * step; returns the value after the last.
double FillRampDouble(double* out, int32_t count, double start, double step);
// out[i] = in[i] * scale + offset
void ScaleOffsetDouble(double* out, const double* in, int32_t count, double scale, double offset);
} // namespace curvesupport
