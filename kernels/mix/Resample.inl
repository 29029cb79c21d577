// Body of the fixed-point ramp and the cubic resampler, compiled once per build.
#include "kernels/mix/MixKernels.h"
#include "kernels/vectorlib/VectorLib.h"

#include "kernels/common/BuildBegin.inl"

#if !defined(__AVX2__)
// Integer work only, so the baseline build serves every processor. The additions wrap.
int64_t FixedPointRamp(int64_t* positions, int32_t count, int64_t start, int64_t step, int64_t limit,
                       int32_t* produced)
{
    uint64_t p = uint64_t(start);
    for (int32_t i = 0; i < count; ++i)
    {
        positions[i] = int64_t(p);
        p += uint64_t(step);
        if (int64_t(p) > limit)
        {
            *produced = i;
            return int64_t(p);
        }
    }
    *produced = count;
    return int64_t(p);
}
#endif

namespace
{
// Catmull-Rom through a, b, c, d at t in [0, 1), th = t / 2 (the vector form folds the 0.5 of
// the cubic term into t).
template <typename V> V CatmullRomHalf(V a, V b, V c, V d, V t, V th)
{
    const V c1 = (c - a) * Splat<V>(0.5f);
    const V x = Fma(b - c, Splat<V>(3.0f), d - a);
    const V k = Fma(b, Splat<V>(5.0f), d);
    const V c23 = Fma(th, x, Fma(Splat<V>(-0.5f), k, Fma(c, Splat<V>(2.0f), a)));
    return Fma(Fma(c23, t, c1), t, b);
}

float CatmullRom(float a, float b, float c, float d, float t)
{
    const float c1 = (c - a) * 0.5f;
    const float x = Fma(b - c, 3.0f, d - a);
    const float k = Fma(b, 5.0f, d);
    const float c23 = Fma(0.5f, Fma(t, x, -k), Fma(c, 2.0f, a));
    return Fma(Fma(c23, t, c1), t, b);
}

// Groups of G positions. The fraction is converted as its low 31 bits plus 2^31 when the top
// bit is set. A group of consecutive sample indices loads its neighbours as contiguous runs.
template <typename V, typename VI, typename VL, int G>
int32_t InterpolateGroups(const float* s, float* out, const int64_t* positions, int32_t i, int32_t count)
{
    VI lane;
    for (int j = 0; j < G; ++j)
        lane[j] = j;
    for (; i + G <= count; i += G)
    {
        VL p;
        std::memcpy(&p, positions + i, sizeof p);
        const VI k = __builtin_convertvector(p >> 32, VI);
        const VI f = __builtin_convertvector(p & 0xFFFFFFFF, VI);
        const V tf = __builtin_convertvector(f & 0x7FFFFFFF, V) + (f < 0 ? Splat<V>(2147483648.0f) : V{});
        const V t = tf * Splat<V>(2.3283064365386963e-10f);  // 2^-32
        const V th = tf * Splat<V>(1.1641532182693481e-10f); // 2^-33
        V a, b, c, d;
        bool contiguous = true;
        for (int j = 0; j < G; ++j)
            contiguous &= k[j] == k[0] + lane[j];
        if (contiguous)
        {
            const float* base = s + k[0];
            std::memcpy(&a, base - 1, sizeof a);
            std::memcpy(&b, base, sizeof b);
            std::memcpy(&c, base + 1, sizeof c);
            std::memcpy(&d, base + 2, sizeof d);
        }
        else
        {
            for (int j = 0; j < G; ++j)
            {
                const float* q = s + k[j];
                a[j] = q[-1];
                b[j] = q[0];
                c[j] = q[1];
                d[j] = q[2];
            }
        }
        const V y = CatmullRomHalf(a, b, c, d, t, th);
        std::memcpy(out + i, &y, sizeof y);
    }
    return i;
}

// trunc(v 2^32) as a 64-bit integer; out of range and NaN give the processor's conversion
// result (the most negative value) or the largest value, never undefined behaviour.
int64_t ToFixed(double v)
{
    const double x = v * 4294967296.0;
    if (x >= -9223372036854775808.0 && x < 9223372036854775808.0)
        return int64_t(x);
    return x > 0.0 ? INT64_MAX : INT64_MIN;
}
} // namespace

// Cubic reads of source at 32.32 positions: source[k - 1] ... source[k + 2] for index k.
void InterpolateCubicAtPositions(const float* source, float* out, const int64_t* positions, int32_t count)
{
    int32_t i = 0;
#if defined(__AVX2__)
    i = InterpolateGroups<F8, I8, L8, 8>(source, out, positions, i, count);
#endif
    i = InterpolateGroups<F4, I4, L4, 4>(source, out, positions, i, count);
    for (; i < count; ++i)
    {
        const int64_t p = positions[i];
        const float* q = source + int32_t(p >> 32);
        const float t = float(uint32_t(p)) * 2.3283064365386963e-10f;
        out[i] = CatmullRom(q[-1], q[0], q[1], q[2], t);
    }
}

void ResampleCubic(float* out, int32_t count, const float* source, int32_t lastReadable, double start,
                   double step)
{
    if (count <= 0)
        return;
    // The mixing routine's blocks of up to 1024 stay off the heap.
    alignas(32) int64_t local[1024];
    int64_t* positions = count <= 1024 ? local : new int64_t[size_t(count)];

    // A counted position p has p + step <= limit, so with start >= 0 and step > 0 its index
    // is at most lastReadable - 2 and its last neighbour source[lastReadable].
    const int64_t startFx = ToFixed(start);
    const int64_t stepFx = ToFixed(step);
    const int64_t limitFx = ToFixed(double(lastReadable) - 1.0);
    int32_t produced = 0;
    CallSlot<::FixedPointRamp>(positions, count, startFx, stepFx, limitFx, &produced);

    int64_t span = 0;
    const bool rising = startFx >= 0 && stepFx > 0 &&
                        !__builtin_mul_overflow(stepFx, int64_t(count), &span) &&
                        !__builtin_add_overflow(startFx, span, &span);
    if (rising)
        InterpolateCubicAtPositions(source, out, positions, produced);
    else
    {
        // Any other ramp (negative start, no or negative step, wrapping) may leave the
        // source: check every position.
        for (int32_t i = 0; i < produced; ++i)
        {
            const int64_t k = positions[i] >> 32;
            if (k >= 0 && k <= int64_t(lastReadable) - 2)
                InterpolateCubicAtPositions(source, out + i, positions + i, 1);
            else
                out[i] = 0.0f;
        }
    }
    VectorZero(out + produced, count - produced);
    if (positions != local)
        delete[] positions;
}

#include "kernels/common/BuildEnd.inl"
