#pragma once
// Local stand-ins for kernels of other families that the curve shapes call, with the
// contracts of those kernels, until the real ones are available here: the double ramp fill
// (slot 108) and double scale-and-offset (slot 111).
// Plain loops compiled at the baseline.

#include <cstdint>

// out[i] = start + i * step; returns the value after the last.
double CurveStandInFillRampDouble(double* out, int32_t count, double start, double step);
// out[i] = in[i] * scale + offset
void CurveStandInScaleOffsetDouble(double* out, const double* in, int32_t count, double scale, double offset);
