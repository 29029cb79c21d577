#pragma once
// Baseline-compiled helpers that every build of the mixing kernels calls out of line (so no
// inline code is shared between builds): whole-array operations and calls through slots.

#include <cstdint>

namespace mixsupport
{
// Sum of a float array accumulated in double, rounded once to float.
float SumAccurate(const float* x, int32_t count);
// x[i] *= k
void MultiplyConstantInPlace(float* x, int32_t count, float k);
// x[i] = level where x[i] < level (a NaN stays).
void ThresholdLessThan(float* x, int32_t count, float level);
void ZeroFill(float* x, int32_t count);
// The fixed-point ramp through its slot.
int64_t FixedPointRampSlot(int64_t* positions, int32_t count, int64_t start, int64_t step, int64_t limit,
                           int32_t* produced);
} // namespace mixsupport
