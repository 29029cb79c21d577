#pragma once
// Baseline-compiled helper that every build of the resampler calls out of line, so no inline
// code is shared between builds.

#include <cstdint>

namespace mixsupport
{
// The fixed-point ramp through its slot (the slot's call operator is inline code, which the
// wide builds must not instantiate).
int64_t FixedPointRampSlot(int64_t* positions, int32_t count, int64_t start, int64_t step, int64_t limit,
                           int32_t* produced);
} // namespace mixsupport
