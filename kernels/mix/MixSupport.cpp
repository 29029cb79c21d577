#include "kernels/mix/MixSupport.h"

#include "kernels/mix/MixKernels.h"

namespace mixsupport
{
float SumAccurate(const float* x, int32_t count)
{
    double sum = 0.0;
    for (int32_t i = 0; i < count; ++i)
        sum += x[i];
    return float(sum);
}

void MultiplyConstantInPlace(float* x, int32_t count, float k)
{
    for (int32_t i = 0; i < count; ++i)
        x[i] *= k;
}

void ThresholdLessThan(float* x, int32_t count, float level)
{
    for (int32_t i = 0; i < count; ++i)
        if (x[i] < level)
            x[i] = level;
}

void ZeroFill(float* x, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        x[i] = 0.0f;
}

int64_t FixedPointRampSlot(int64_t* positions, int32_t count, int64_t start, int64_t step, int64_t limit,
                           int32_t* produced)
{
    return FixedPointRamp(positions, count, start, step, limit, produced);
}
} // namespace mixsupport
