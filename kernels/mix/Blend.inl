// Body of the blend operators of parameter modulation, compiled once per build. Each is a
// small operator applied by one walk over the block.
#include "kernels/common/BuildBegin.inl"

namespace
{
template <typename Op> void BlendWalk(float* x, const float* y, int32_t count, Op op)
{
    int32_t i = 0;
    for (; i + kFloatLanes <= count; i += kFloatLanes)
        Store(x + i, op(Load<VF>(x + i), y ? Load<VF>(y + i) : VF{}));
    for (; i < count; ++i)
        x[i] = op(x[i], y ? y[i] : 0.0f);
}

// The larger / smaller of value and source; kBlendNaNKeepsSource decides which one a NaN
// leaves.
template <typename T> T PickMax(T value, T source)
{
    if constexpr (kBlendNaNKeepsSource)
        return value > source ? value : source;
    else
        return source > value ? source : value;
}

template <typename T> T PickMin(T value, T source)
{
    if constexpr (kBlendNaNKeepsSource)
        return value < source ? value : source;
    else
        return source < value ? source : value;
}
} // namespace

void BlendAddConstant(float* x, int32_t count, float source, float amount)
{
    const float p = source * amount;
    BlendWalk(x, nullptr, count, [p](auto v, auto) { return v + p; });
}

void BlendSubtractConstant(float* x, int32_t count, float source, float amount)
{
    const float p = source * amount;
    BlendWalk(x, nullptr, count, [p](auto v, auto) { return v - p; });
}

void BlendMaxConstant(float* x, int32_t count, float source, float amount)
{
    BlendWalk(x, nullptr, count, [source, amount](auto v, auto) {
        using T = decltype(v);
        return Fma(PickMax(v, Splat<T>(source)) - v, Splat<T>(amount), v);
    });
}

void BlendMinConstant(float* x, int32_t count, float source, float amount)
{
    BlendWalk(x, nullptr, count, [source, amount](auto v, auto) {
        using T = decltype(v);
        return Fma(PickMin(v, Splat<T>(source)) - v, Splat<T>(amount), v);
    });
}

void BlendMultiplyVector(float* x, const float* y, int32_t count, float amount)
{
    BlendWalk(x, y, count, [amount](auto v, auto s) {
        using T = decltype(v);
        return Fma(Fma(v, s, -v), Splat<T>(amount), v);
    });
}

#if !defined(__AVX2__)
// The wide slots of the add blend hold AddScaled, which computes the same formula.
void BlendAddVector(float* x, const float* y, int32_t count, float amount)
{
    BlendWalk(x, y, count, [amount](auto v, auto s) { return Fma(s, Splat<decltype(v)>(amount), v); });
}
#endif

void BlendSubtractVector(float* x, const float* y, int32_t count, float amount)
{
    BlendWalk(x, y, count, [amount](auto v, auto s) { return Fma(-s, Splat<decltype(v)>(amount), v); });
}

void BlendMaxVector(float* x, const float* y, int32_t count, float amount)
{
    BlendWalk(x, y, count, [amount](auto v, auto s) {
        using T = decltype(v);
        return Fma(PickMax(v, s) - v, Splat<T>(amount), v);
    });
}

void BlendMinVector(float* x, const float* y, int32_t count, float amount)
{
    BlendWalk(x, y, count, [amount](auto v, auto s) {
        using T = decltype(v);
        return Fma(PickMin(v, s) - v, Splat<T>(amount), v);
    });
}

#include "kernels/common/BuildEnd.inl"
