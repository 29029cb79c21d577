#pragma once
// The two ways sample pitch analysis brings one period of a tone to 8192 points.

#include <cstdint>

// Stretches the first length entries of buffer in place to 8192 entries, linearly, keeping
// the first and the last; buffer holds at least max(length, 8192) floats. Length 0 or 8192
// leaves it as it is; length 1 fills it with entry 0.
void StretchPeriod(float* buffer, int32_t length);
// target[i] = the period source[0 .. length) read at i * step with Catmull-Rom interpolation,
// indices wrapping around the period (8192 values; zeros for a step that is not finite).
void ResamplePeriodCubic(const float* source, int32_t length, float* target, double step);
