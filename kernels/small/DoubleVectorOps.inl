// Body of the double-precision vector operations, compiled once per instruction-set build.
#include "kernels/common/BuildBegin.inl"
#include "kernels/common/VectorMath.inl"

namespace
{

// Main steps of kUnroll vectors: 4 doubles in the SSE2 build, 16 in AVX2, 32 in AVX-512.
#if defined(__AVX2__)
constexpr int kUnroll = 4;
#else
constexpr int kUnroll = 2;
#endif
constexpr int kBlock = kUnroll * kDoubleLanes;

template <typename T> inline T Ld(const double* p)
{
    if constexpr (sizeof(T) == sizeof(double))
        return *p;
    else
        return Load<VD>(p);
}
inline void St(double* p, double v)
{
    *p = v;
}
inline void St(double* p, VD v)
{
    Store(p, v);
}
template <typename T> inline T Lift(double x)
{
    if constexpr (sizeof(T) == sizeof(double))
        return x;
    else
        return Splat<VD>(x);
}

template <typename Body> inline void Run(int32_t count, Body body)
{
    int32_t i = 0;
    for (; i + kBlock <= count; i += kBlock)
        for (int u = 0; u < kUnroll; ++u)
            body(VD{}, i + u * kDoubleLanes);
    for (; i + kDoubleLanes <= count; i += kDoubleLanes)
        body(VD{}, i);
    for (; i < count; ++i)
        body(0.0, i);
}

#if defined(__AVX512F__)
#define EVEN_DUP 0, 0, 2, 2, 4, 4, 6, 6
#define PAIR_SWAP 1, 0, 3, 2, 5, 4, 7, 6
#elif defined(__AVX2__)
#define EVEN_DUP 0, 0, 2, 2
#define PAIR_SWAP 1, 0, 3, 2
#else
#define EVEN_DUP 0, 0
#define PAIR_SWAP 1, 0
#endif

} // namespace

double FillRampDouble(double* dst, int32_t count, double start, double step)
{
    if (count <= 0)
        return start;
    int32_t i = 0;
    if (count >= kBlock)
    {
        VD v = Fma(LaneIndexD(), Splat<VD>(step), Splat<VD>(start));
        const VD advance = Splat<VD>(step * double(kDoubleLanes));
        for (; i + kBlock <= count; i += kBlock)
            for (int u = 0; u < kUnroll; ++u)
            {
                Store(dst + i + u * kDoubleLanes, v);
                v += advance;
            }
    }
    if (i == count)
        return Fma(double(count), step, start);
    double g = Fma(double(i), step, start);
    for (; i < count; ++i)
    {
        dst[i] = g;
        g += step;
    }
    return g;
}

void ClampDouble(double* dst, const double* src, int32_t count, double low, double high)
{
    Run(count, [=](auto t, int32_t i) {
        using T = decltype(t);
        const T v = Ld<T>(src + i);
        // The SSE2 build's NaN comes out as high, the wide builds pass it through.
#if defined(__AVX2__)
        St(dst + i, Max(Lift<T>(low), Min(Lift<T>(high), v)));
#else
        St(dst + i, Max(Min(v, Lift<T>(high)), Lift<T>(low)));
#endif
    });
}

void OffsetScaleDouble(double* dst, const double* src, int32_t count, double offset, double scale)
{
    Run(count, [=](auto t, int32_t i) {
        using T = decltype(t);
        St(dst + i, (Ld<T>(src + i) + offset) * scale);
    });
}

void ScaleOffsetDouble(double* dst, const double* src, int32_t count, double scale, double offset)
{
    Run(count, [=](auto t, int32_t i) {
        using T = decltype(t);
        St(dst + i, Fma(Ld<T>(src + i), Lift<T>(scale), Lift<T>(offset)));
    });
}

int32_t NormalizeVectors2D(double* dst, const double* src, int32_t count)
{
    const int32_t values = count > 0 ? 2 * count : 0;
    int32_t i = 0;
    for (; i + kDoubleLanes <= values; i += kDoubleLanes)
    {
        const VD v = Load<VD>(src + i);
        const VD swapped = __builtin_shufflevector(v, v, PAIR_SWAP);
        // Even lanes: y*y + x*x (one rounding in the wide builds); copied to the odd lanes.
        VD s = Fma(swapped, swapped, v * v);
        s = __builtin_shufflevector(s, s, EVEN_DUP);
        const VD f = 1.0 / VectorSqrt(Max(s, Splat<VD>(1e-10)));
        Store(dst + i, v * f);
    }
    for (; i < values; i += 2)
    {
        const double x = src[i], y = src[i + 1];
        const double f = 1.0 / std::sqrt(Max(Fma(y, y, x * x), 1e-10));
        dst[i] = x * f;
        dst[i + 1] = y * f;
    }
    return 2 * count;
}

int32_t RotateQuarterTurn2D(double* dst, const double* src, int32_t count)
{
    const int32_t values = count > 0 ? 2 * count : 0;
    VL flipEven{};
    for (int l = 0; l < kDoubleLanes; l += 2)
        flipEven[l] = int64_t(0x8000000000000000ull);
    int32_t i = 0;
    for (; i + kDoubleLanes <= values; i += kDoubleLanes)
    {
        const VD v = Load<VD>(src + i);
        const VD swapped = __builtin_shufflevector(v, v, PAIR_SWAP);
        Store(dst + i, (VD)((VL)swapped ^ flipEven));
    }
    for (; i < values; i += 2)
    {
        const double x = src[i], y = src[i + 1];
        dst[i] = -y;
        dst[i + 1] = x;
    }
    return 2 * count;
}

void CubeDouble(double* dst, const double* src, int32_t count)
{
    Run(count, [=](auto t, int32_t i) {
        using T = decltype(t);
        const T v = Ld<T>(src + i);
        St(dst + i, (v * v) * v);
    });
}

void FourthPowerDouble(double* dst, const double* src, int32_t count)
{
    Run(count, [=](auto t, int32_t i) {
        using T = decltype(t);
        const T v = Ld<T>(src + i);
        St(dst + i, (v * v) * (v * v));
    });
}

#undef EVEN_DUP
#undef PAIR_SWAP

#include "kernels/common/BuildEnd.inl"
