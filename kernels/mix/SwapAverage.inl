// Body of the swap, moving average and power weighting kernels, compiled once per build.
#include "kernels/vectorlib/VectorLib.h"

#include "kernels/common/BuildBegin.inl"

void SwapVectors(float* a, float* b, int32_t count)
{
    int32_t i = 0;
    for (; i + 2 * kFloatLanes <= count; i += 2 * kFloatLanes)
    {
        const VF a0 = Load<VF>(a + i), a1 = Load<VF>(a + i + kFloatLanes);
        const VF b0 = Load<VF>(b + i), b1 = Load<VF>(b + i + kFloatLanes);
        Store(a + i, b0);
        Store(a + i + kFloatLanes, b1);
        Store(b + i, a0);
        Store(b + i + kFloatLanes, a1);
    }
    for (; i < count; ++i)
    {
        const float t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

// Two running sums in double carry the window: before holds the samples before i, from the
// sample i and those after it. Serial, so every build computes the same bits.
void MovingAverage(float* out, const float* in, int32_t count, int32_t width, uint8_t clampNegative)
{
    if (count <= 0)
        return;
    const int64_t w = width < 1 ? 1 : width;
    const int64_t back = w / 2;
    const int64_t ahead = (w + 1) / 2; // back + ahead = w
    const int64_t n = count;
    double before = 0.0;
    double from = VectorSum(in, int32_t(ahead < n ? ahead : n));
    int64_t i = 0;
    if (n >= w)
    {
        for (; i < back; ++i)
        {
            out[i] = float(before + from);
            before += in[i];
            from += double(in[i + ahead] - in[i]);
        }
        for (; i < n - ahead; ++i)
        {
            out[i] = float(before + from);
            before += double(in[i] - in[i - back]);
            from += double(in[i + ahead] - in[i]);
        }
        for (; i < n; ++i)
        {
            out[i] = float(before + from);
            before += double(in[i] - in[i - back]);
            from -= in[i];
        }
    }
    else
    {
        // The window is longer than the block: update sample by sample, reading nothing
        // outside it.
        for (; i < n; ++i)
        {
            out[i] = float(before + from);
            before += in[i];
            if (i >= back)
                before -= in[i - back];
            from -= in[i];
            if (i + ahead < n)
                from += in[i + ahead];
        }
    }
    VectorMultiplyConstantInPlace(out, float(1.0 / double(w)), count);
    if (clampNegative)
        VectorThresholdBelow(out, 0.0f, count);
}

void WeightByPowers(float* out, const float* in, int32_t count, double x)
{
    double p = 1.0;
    for (int32_t i = 0; i < count; ++i)
    {
        out[i] = float(double(in[i]) * p);
        p *= x;
    }
}

#include "kernels/common/BuildEnd.inl"
