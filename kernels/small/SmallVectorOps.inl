// Body of the small vector operations, compiled once per instruction-set build.
#include "kernels/common/BuildBegin.inl"

void AddScaled(float* y, const float* x, int32_t count, float c)
{
    int32_t i = 0;
    const VF k = SplatF(c);
    for (; i + kFloatLanes <= count; i += kFloatLanes)
        StoreF(y + i, Fma(LoadF(x + i), k, LoadF(y + i)));
    for (; i < count; ++i)
        y[i] = Fma(x[i], c, y[i]);
}

#include "kernels/common/BuildEnd.inl"
