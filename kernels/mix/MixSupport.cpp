/*
 * Passes the ramp's arguments unchanged through the slot and returns its result, adding no checks
 * of its own.
 */
#include "kernels/mix/MixSupport.h"

#include "kernels/mix/MixKernels.h"

namespace mixsupport
{
int64_t FixedPointRampSlot(int64_t* positions, int32_t count, int64_t start, int64_t step, int64_t limit,
                           int32_t* produced)
{
    return FixedPointRamp(positions, count, start, step, limit, produced);
}
} // namespace mixsupport
