// Body of the spectrum analyzer's frame kernels, compiled once per build.
#include "kernels/spectrum/SpectrumKernels.h"

#include "kernels/common/BuildBegin.inl"

namespace
{
// ln(x) / 2 for x from FLT_MIN to +inf (no other lanes: the callers raise every value to a
// normal floor first). x = 2^n z with z in [2/3, 4/3), found by moving the exponent field so
// that 2/3 starts a binade; with h = z/2 - 1/2 (exact) in [-1/6, 1/6),
//     ln(x) / 2 = n ln(2)/2 + h + h^2 Q(h),   Q(h) ~ (ln(1 + 2h)/2 - h) / h^2,
// Q a degree-7 minimax polynomial for the relative error of ln(z)/2 (about 0.2 units in the last
// place before rounding), evaluated in Estrin's order. +inf has z = 1 and n = 128.
template <typename V> inline V HalfLogCore(V x)
{
    using I = LaneInt<V>;
    constexpr int32_t kTwoThirds = 0x3f2aaaab;
    const I u = (I)x - kTwoThirds;
    const V n = __builtin_convertvector(u >> 23, V);
    // z/2: the mantissa of u under the exponent of 1/3.
    const V h = (V)((u & 0x007fffff) + (kTwoThirds - 0x00800000)) - 0.5f;
    const V h2 = h * h;
    const V h4 = h2 * h2;
    const V q01 = Fma(h, Splat<V>(0x1.5554fap+0f), Splat<V>(-0x1.ffffd6p-1f));
    const V q23 = Fma(h, Splat<V>(0x1.99d428p+1f), Splat<V>(-0x1.00148p+1f));
    const V q45 = Fma(h, Splat<V>(0x1.1ea256p+3f), Splat<V>(-0x1.5032ecp+2f));
    const V q67 = Fma(h, Splat<V>(0x1.1f428ap+5f), Splat<V>(-0x1.3b2838p+4f));
    const V q03 = Fma(q23, h2, q01);
    const V q47 = Fma(q67, h2, q45);
    const V q = Fma(q47, h4, q03);
    return Fma(q, h2, Fma(n, Splat<V>(0.346573591f), h)); // ln(2) / 2
}

// The real and the imaginary lanes of two vectors of pairs.
constexpr int RealLanes(int i)
{
    return 2 * i;
}
constexpr int ImaginaryLanes(int i)
{
    return 2 * i + 1;
}

// The powers of kFloatLanes bins from their pairs at p, raised to the floor (a NaN to it as
// well): the squares, their sums and the gain rounded as VectorComplexPower and a multiply by a
// constant round them.
inline VF PowersOf(const float* p, VF gain, VF floor)
{
#if defined(__AVX2__) && !defined(__AVX512F__)
    // Pairs 0, 1, 4, 5 and 2, 3, 6, 7 in the two vectors: then in-lane shuffles give the bins in
    // order, and no shuffle crosses the halves.
    const VF x = (VF)_mm256_loadu2_m128(p + 8, p), y = (VF)_mm256_loadu2_m128(p + 12, p + 4);
    const VF xx = x * x, yy = y * y;
    const VF sum = (VF)_mm256_add_ps(_mm256_shuffle_ps((__m256)xx, (__m256)yy, _MM_SHUFFLE(2, 0, 2, 0)),
                                     _mm256_shuffle_ps((__m256)xx, (__m256)yy, _MM_SHUFFLE(3, 1, 3, 1)));
#else
    const VF x = Load<VF>(p), y = Load<VF>(p + kFloatLanes);
    const VF xx = x * x, yy = y * y;
    const VF sum = Permute<RealLanes>(xx, yy) + Permute<ImaginaryLanes>(xx, yy);
#endif
    return Max(sum * gain, floor);
}

// Whole vectors of kFloatLanes elements through vector(i), unrolled by two; the last partial
// vector through tail(i, left).
template <typename Vector, typename Tail> inline void Vectors(int32_t count, Vector vector, Tail tail)
{
    int32_t i = 0;
    for (; i + 2 * kFloatLanes <= count; i += 2 * kFloatLanes)
    {
        vector(i);
        vector(i + kFloatLanes);
    }
    for (; i + kFloatLanes <= count; i += kFloatLanes)
        vector(i);
    if (i < count)
        tail(i, count - i);
}
} // namespace

// Two passes over pieces of the bins, the powers in between on the stack: the chain from a pair
// to its level is so long that the processor overlaps too few of them to keep its units busy
// (in one pass the kernel took a third longer on AMD Zen 3).
void SpectrumHalfLogPowers(float* dst, const float* src, float gain, float floor, int32_t count)
{
    constexpr int32_t kPiece = 256;
    const VF g = Splat<VF>(gain), f = Splat<VF>(floor);
    alignas(64) float powers[kPiece];
    for (int32_t at = 0; at < count; at += kPiece)
    {
        const int32_t n = count - at < kPiece ? count - at : kPiece;
        const float* pairs = src + 2 * at;
        int32_t k = 0;
        for (; k + kFloatLanes <= n; k += kFloatLanes)
            Store(powers + k, PowersOf(pairs + 2 * k, g, f));
        if (k < n)
        {
            // Padded with zero pairs, which the floor takes.
            alignas(64) float padded[2 * kFloatLanes] = {};
            std::memcpy(padded, pairs + 2 * k, size_t(2 * (n - k)) * sizeof(float));
            Store(powers + k, PowersOf(padded, g, f));
        }
        // The piece is read: in place, its levels go below the pairs still to come.
        float* levels = dst + at;
        for (k = 0; k + kFloatLanes <= n; k += kFloatLanes)
            Store(levels + k, HalfLogCore(Load<VF>(powers + k)));
        if (k < n)
        {
            alignas(64) float out[kFloatLanes];
            Store(out, HalfLogCore(Load<VF>(powers + k)));
            std::memcpy(levels + k, out, size_t(n - k) * sizeof(float));
        }
    }
}

void SpectrumHalfLog(float* dst, const float* src, float floor, int32_t count)
{
    const VF f = Splat<VF>(floor);
    Vectors(
        count, [=](int32_t i) { Store(dst + i, HalfLogCore(Max(Load<VF>(src + i), f))); },
        [=](int32_t i, int32_t left) {
            alignas(64) float in[kFloatLanes] = {}, out[kFloatLanes];
            std::memcpy(in, src + i, size_t(left) * sizeof(float));
            Store(out, HalfLogCore(Max(Load<VF>(in), f)));
            std::memcpy(dst + i, out, size_t(left) * sizeof(float));
        });
}

void SpectrumMovingSum(float* sum, float* oldest, const float* frame, int32_t count)
{
    const auto step = [=](int32_t i) {
        const VF v = Load<VF>(frame + i);
        Store(sum + i, (Load<VF>(sum + i) - Load<VF>(oldest + i)) + v);
        Store(oldest + i, v);
    };
    Vectors(count, step, [=](int32_t i, int32_t left) {
        for (int32_t j = i; j < i + left; ++j)
        {
            sum[j] = (sum[j] - oldest[j]) + frame[j];
            oldest[j] = frame[j];
        }
    });
}

void SpectrumFallingPeak(float* values, const float* frame, float step, int32_t count)
{
    const VF s = Splat<VF>(step);
    // Max(b, a) is b > a ? b : a, the scalar's a < b ? b : a to the bit.
    Vectors(
        count, [=](int32_t i) { Store(values + i, Max(Load<VF>(frame + i), Load<VF>(values + i) + s)); },
        [=](int32_t i, int32_t left) {
            for (int32_t j = i; j < i + left; ++j)
            {
                const float f = values[j] + step;
                values[j] = f < frame[j] ? frame[j] : f;
            }
        });
}

#include "kernels/common/BuildEnd.inl"
