// Body of the small vector operations, compiled once per instruction-set build.
#include "kernels/vectorlib/VectorLib.h"

#include "kernels/common/BuildBegin.inl"
#include "kernels/common/VectorMath.inl"

namespace
{

// Main steps take kUnroll vectors (8 floats in the SSE2 build, 32 in AVX2, 64 in AVX-512),
// then single vectors, then single elements.
#if defined(__AVX2__)
constexpr int kUnroll = 4;
#else
constexpr int kUnroll = 2;
#endif
constexpr int kBlock = kUnroll * kFloatLanes;

// Loads, stores and broadcasts for a body written once for vectors (T = VF) and for single
// elements (T = float).
template <typename T> inline T Ld(const float* p)
{
    if constexpr (sizeof(T) == sizeof(float))
        return *p;
    else
        return Load<VF>(p);
}
inline void St(float* p, float v)
{
    *p = v;
}
inline void St(float* p, VF v)
{
    Store(p, v);
}
template <typename T> inline T Lift(float x)
{
    if constexpr (sizeof(T) == sizeof(float))
        return x;
    else
        return Splat<VF>(x);
}

// Runs body(T{}, i) over the elements: vectors first, then the remainder one by one. Each
// call reads all it needs at i before it writes, so an output may be one of the inputs.
template <typename Body> inline void Run(int32_t count, Body body)
{
    int32_t i = 0;
    for (; i + kBlock <= count; i += kBlock)
        for (int u = 0; u < kUnroll; ++u)
            body(VF{}, i + u * kFloatLanes);
    for (; i + kFloatLanes <= count; i += kFloatLanes)
        body(VF{}, i);
    for (; i < count; ++i)
        body(0.0f, i);
}

// The clamp's minimum and maximum operand order: the SSE2 build's NaN comes out as hi, the
// wide builds pass a NaN through.
template <typename T> inline T ClampValue(T v, T lo, T hi)
{
#if defined(__AVX2__)
    return Max(lo, Min(hi, v));
#else
    return Max(Min(v, hi), lo);
#endif
}

// A gain ramp carried in double: lane k of the first vector is start + k*step (fused in the
// wide builds), every further vector adds lanes*step.
struct Ramp
{
    VD lo, hi, advance;

    Ramp(double start, double step)
    {
        const VD s = Splat<VD>(step);
        lo = Fma(LaneIndexD(), s, Splat<VD>(start));
        hi = Fma(LaneIndexD() + double(kDoubleLanes), s, Splat<VD>(start));
        advance = Splat<VD>(step * double(kFloatLanes));
    }
    VF Next()
    {
        const VF g = ToFloatPair(lo, hi);
        lo += advance;
        hi += advance;
        return g;
    }
};

// Lane shuffles of interleaved pairs.
#if defined(__AVX512F__)
#define EVEN_LANES 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30
#define ODD_LANES 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31
#define RE_DUP 0, 0, 2, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12, 12, 14, 14
#define IM_DUP 1, 1, 3, 3, 5, 5, 7, 7, 9, 9, 11, 11, 13, 13, 15, 15
#define PAIR_SWAP 1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14
#elif defined(__AVX2__)
#define EVEN_LANES 0, 2, 4, 6, 8, 10, 12, 14
#define ODD_LANES 1, 3, 5, 7, 9, 11, 13, 15
#define RE_DUP 0, 0, 2, 2, 4, 4, 6, 6
#define IM_DUP 1, 1, 3, 3, 5, 5, 7, 7
#define PAIR_SWAP 1, 0, 3, 2, 5, 4, 7, 6
#else
#define EVEN_LANES 0, 2, 4, 6
#define ODD_LANES 1, 3, 5, 7
#define RE_DUP 0, 0, 2, 2
#define IM_DUP 1, 1, 3, 3
#define PAIR_SWAP 1, 0, 3, 2
#endif

inline VF EvenLanes(VF a, VF b)
{
    return __builtin_shufflevector(a, b, EVEN_LANES);
}
inline VF OddLanes(VF a, VF b)
{
    return __builtin_shufflevector(a, b, ODD_LANES);
}

// Sums of squares take the vector path unless dst starts within one main step after a
// channel's start (but not at it), where a rising element-by-element loop gives other values
// than a vector step that reads ahead.
inline bool VectorStepsSafe(const float* dst, const float* const* channels, int32_t channelCount)
{
    for (int32_t c = 0; c < channelCount; ++c)
    {
        const uintptr_t distance =
            reinterpret_cast<uintptr_t>(dst) - reinterpret_cast<uintptr_t>(channels[c]);
        if (distance != 0 && distance < uintptr_t(kBlock) * sizeof(float))
            return false;
    }
    return true;
}

template <typename Square>
inline void SquaresOfChannels(float* dst, const float* const* channels, int32_t channelCount, int32_t count,
                              Square square)
{
    if (VectorStepsSafe(dst, channels, channelCount))
        Run(count, square);
    else
        for (int32_t i = 0; i < count; ++i)
            square(0.0f, i);
}

// The sum of squares at i over every channel, read in full before anything is stored, so the
// output may be any of the channels. Each square is rounded before it is added, in channel
// order ((c0² + c1²) + c2²) + ...: no fused step, so every build gives the same bits.
template <typename T> inline T SquareSum(const float* const* channels, int32_t channelCount, int32_t i)
{
    const T v0 = Ld<T>(channels[0] + i);
    T sum = v0 * v0;
    for (int32_t c = 1; c < channelCount; ++c)
    {
        const T v = Ld<T>(channels[c] + i);
        const T square = v * v;
        sum = sum + square;
    }
    return sum;
}

} // namespace

bool AnyAbsAtLeast(const float* x, int32_t count, float threshold)
{
    for (int32_t i = 0; i < count; ++i)
        if (__builtin_fabsf(x[i]) >= threshold)
            return true;
    return false;
}

// The largest lane, halves folded together by shuffles. Exact for lanes without NaN.
static inline float MaxAcrossLanes(F4 v)
{
    v = Max(v, __builtin_shufflevector(v, v, 2, 3, 0, 1));
    v = Max(v, __builtin_shufflevector(v, v, 1, 0, 3, 2));
    return v[0];
}
#if defined(__AVX2__)
static inline float MaxAcrossLanes(F8 v)
{
    return MaxAcrossLanes(
        Max(__builtin_shufflevector(v, v, 0, 1, 2, 3), __builtin_shufflevector(v, v, 4, 5, 6, 7)));
}
#endif
#if defined(__AVX512F__)
static inline float MaxAcrossLanes(F16 v)
{
    return MaxAcrossLanes(Max(__builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7),
                              __builtin_shufflevector(v, v, 8, 9, 10, 11, 12, 13, 14, 15)));
}
#endif

float PeakAbs(const float* x, int32_t count, float peak)
{
    // Max returns its second operand when the first is NaN, so a NaN sample leaves the peak.
    // Four running maxima in registers hide the latency of each.
    constexpr int32_t kStep = 4 * kFloatLanes;
    int32_t i = 0;
    if (count >= kStep)
    {
        VF m0 = Splat<VF>(0.0f), m1 = m0, m2 = m0, m3 = m0;
        for (; i + kStep <= count; i += kStep)
        {
            m0 = Max(Abs(Load<VF>(x + i)), m0);
            m1 = Max(Abs(Load<VF>(x + i + kFloatLanes)), m1);
            m2 = Max(Abs(Load<VF>(x + i + 2 * kFloatLanes)), m2);
            m3 = Max(Abs(Load<VF>(x + i + 3 * kFloatLanes)), m3);
        }
        // The running maxima never hold a NaN, so the order of the fold does not matter.
        peak = Max(MaxAcrossLanes(Max(Max(m0, m1), Max(m2, m3))), peak);
    }
    for (; i < count; ++i)
        peak = Max(__builtin_fabsf(x[i]), peak);
    return peak;
}

// Folds adjacent lane pairs: the first half of the result holds a's pairs, the second b's.
static inline F4 FoldPairs(F4 a, F4 b)
{
    return Max(__builtin_shufflevector(a, b, 0, 2, 4, 6), __builtin_shufflevector(a, b, 1, 3, 5, 7));
}

// One channel's running maxima narrowed to four lanes by folding the halves.
static inline F4 Narrow(F4 v)
{
    return v;
}
#if defined(__AVX2__)
static inline F4 Narrow(F8 v)
{
    return Max(__builtin_shufflevector(v, v, 0, 1, 2, 3), __builtin_shufflevector(v, v, 4, 5, 6, 7));
}
#endif
#if defined(__AVX512F__)
static inline F4 Narrow(F16 v)
{
    return Narrow(Max(__builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7),
                      __builtin_shufflevector(v, v, 8, 9, 10, 11, 12, 13, 14, 15)));
}
#endif

// Max(a, b) by the processor's instruction (b when either is NaN): written as the comparison,
// the AVX-512 build compares into a mask and blends, a chain twice as long in each running
// maximum, and loads every vector twice.
static inline VF MaxInstruction(VF a, VF b)
{
#if defined(__AVX512F__)
    return (VF)_mm512_mask_max_ps((__m512)b, 0xFFFF, (__m512)a, (__m512)b);
#elif defined(__AVX__)
    return (VF)_mm256_max_ps((__m256)a, (__m256)b);
#else
    return (VF)_mm_max_ps((__m128)a, (__m128)b);
#endif
}

// PeakAbs of kChannels (1 to 4) channels in one pass: the channels' running maxima are folded
// into one vector, lane c holding channel c, so the channels share one reduction tree.
template <int kChannels> static inline float PeakAbsGroup(const float* const* x, int32_t count, float* peaks)
{
    // Four running maxima per channel for one or two channels, two for more: at 64 samples the
    // chain through each running maximum is what a call waits for.
    constexpr int kUnrollGroup = kChannels >= 3 ? 2 : 4;
    constexpr int32_t kStep = kUnrollGroup * kFloatLanes;
    // The loops over channels and running maxima are unrolled so the maxima stay in registers.
    VF m[kChannels][kUnrollGroup];
#pragma GCC unroll 4
    for (int c = 0; c < kChannels; ++c)
#pragma GCC unroll 4
        for (int u = 0; u < kUnrollGroup; ++u)
            m[c][u] = Splat<VF>(0.0f);
    int32_t i = 0;
    for (; i + kStep <= count; i += kStep)
#pragma GCC unroll 4
        for (int c = 0; c < kChannels; ++c)
#pragma GCC unroll 4
            for (int u = 0; u < kUnrollGroup; ++u)
                m[c][u] = MaxInstruction(Abs(Load<VF>(x[c] + i + u * kFloatLanes)), m[c][u]);
    for (; i + kFloatLanes <= count; i += kFloatLanes)
#pragma GCC unroll 4
        for (int c = 0; c < kChannels; ++c)
            m[c][0] = MaxInstruction(Abs(Load<VF>(x[c] + i)), m[c][0]);
    // The running maxima never hold a NaN, so the order of the folds does not matter.
    F4 r[kChannels];
#pragma GCC unroll 4
    for (int c = 0; c < kChannels; ++c)
    {
        VF v = Max(m[c][0], m[c][1]);
        if constexpr (kUnrollGroup == 4)
            v = Max(v, Max(m[c][2], m[c][3]));
        r[c] = Narrow(v);
    }
    // Lane lane * c of the folded vector holds channel c's maximum: one or two channels fill
    // pairs of lanes, three or four one lane each.
    F4 v;
    constexpr int lane = kChannels >= 3 ? 1 : kChannels == 2 ? 2 : 4;
    if constexpr (kChannels == 1)
        v = FoldPairs(r[0], r[0]);
    else if constexpr (kChannels == 2)
        v = FoldPairs(r[0], r[1]);
    else
        v = FoldPairs(FoldPairs(r[0], r[1]), FoldPairs(r[2], r[kChannels - 1]));
    if constexpr (kChannels <= 2)
        v = Max(v, __builtin_shufflevector(v, v, 1, 0, 3, 2));
    float largest = 0.0f;
#pragma GCC unroll 4
    for (int c = 0; c < kChannels; ++c)
    {
        float peak = v[lane * c];
        for (int32_t j = i; j < count; ++j)
            peak = Max(__builtin_fabsf(x[c][j]), peak);
        peaks[c] = peak;
        largest = Max(peak, largest);
    }
    return largest;
}

// PeakAbsGroup for n (1 to 4) channels; returns the largest peak.
static inline float PeakAbsGroupOf(int n, const float* const* x, int32_t count, float* peaks)
{
    switch (n)
    {
    case 1:
        return PeakAbsGroup<1>(x, count, peaks);
    case 2:
        return PeakAbsGroup<2>(x, count, peaks);
    case 3:
        return PeakAbsGroup<3>(x, count, peaks);
    default:
        return PeakAbsGroup<4>(x, count, peaks);
    }
}

// PeakAbsChannels apart from a stereo pair: up to four channels all present in one group, any
// others gathered in fours, a null channel reading as silence.
static __attribute__((noinline)) float
PeakAbsChannelsGathered(const float* const* channels, int32_t channelCount, int32_t count, float* peaks)
{
    if (channelCount <= 0)
        return 0.0f;
    bool present = channelCount <= 4;
    for (int32_t c = 0; present && c < channelCount; ++c)
        present = channels[c] != nullptr;
    if (present)
        return PeakAbsGroupOf(channelCount, channels, count, peaks);
    const float* group[4];
    int32_t index[4];
    float groupPeaks[4];
    int n = 0;
    float largest = 0.0f;
    for (int32_t c = 0; c <= channelCount; ++c)
    {
        if (c < channelCount && !channels[c])
        {
            peaks[c] = 0.0f;
            continue;
        }
        if (c < channelCount)
        {
            group[n] = channels[c];
            index[n++] = c;
        }
        if (n == 4 || (c == channelCount && n > 0))
        {
            largest = Max(PeakAbsGroupOf(n, group, count, groupPeaks), largest);
            for (int k = 0; k < n; ++k)
                peaks[index[k]] = groupPeaks[k];
            n = 0;
        }
    }
    return largest;
}

float PeakAbsChannels(const float* const* channels, int32_t channelCount, int32_t count, float* peaks)
{
    // The usual block, a stereo pair, goes straight to its group without the gathering's set-up.
    if (channelCount == 2 && channels[0] && channels[1])
        return PeakAbsGroup<2>(channels, count, peaks);
    return PeakAbsChannelsGathered(channels, channelCount, count, peaks);
}

void NegateInPlace(float* x, int32_t count)
{
    Run(count, [=](auto t, int32_t i) {
        using T = decltype(t);
        if constexpr (sizeof(T) == sizeof(float))
            x[i] = -x[i];
        else
            St(x + i, (VF)((VI)Load<VF>(x + i) ^ int32_t(0x80000000u)));
    });
}

double FillRamp(float* dst, int32_t count, double start, double step)
{
    if (count <= 0)
        return start;
    int32_t i = 0;
    if (count >= kBlock)
    {
        Ramp ramp(start, step);
        for (; i + kBlock <= count; i += kBlock)
            for (int u = 0; u < kUnroll; ++u)
                Store(dst + i + u * kFloatLanes, ramp.Next());
    }
    if (i == count)
        return Fma(double(count), step, start);
    double g = Fma(double(i), step, start);
    for (; i < count; ++i)
    {
        dst[i] = float(g);
        g += step;
    }
    return g;
}

void FractionalPart(float* dst, const float* x, int32_t count)
{
    Run(count, [=](auto t, int32_t i) {
        using T = decltype(t);
        const T v = Ld<T>(x + i);
        if constexpr (sizeof(T) == sizeof(float))
            St(dst + i, v - ::floorf(v));
        else
            St(dst + i, v - VectorFloor(v));
    });
}

void SubtractFromConstant(float* dst, const float* x, int32_t count, float c)
{
    Run(count, [=](auto t, int32_t i) {
        using T = decltype(t);
        St(dst + i, Lift<T>(c) - Ld<T>(x + i));
    });
}

void ClampBlock(float* dst, const float* x, int32_t count, float lo, float hi)
{
    Run(count, [=](auto t, int32_t i) {
        using T = decltype(t);
        St(dst + i, ClampValue(Ld<T>(x + i), Lift<T>(lo), Lift<T>(hi)));
    });
}

void DeinterleavePairs(float* a, float* b, const float* x, int32_t count)
{
    const int32_t pairs = count / 2;
    int32_t i = 0;
    for (; i + kFloatLanes <= pairs; i += kFloatLanes)
    {
        const VF v0 = Load<VF>(x + 2 * i), v1 = Load<VF>(x + 2 * i + kFloatLanes);
        Store(a + i, EvenLanes(v0, v1));
        Store(b + i, OddLanes(v0, v1));
    }
    for (; i < pairs; ++i)
    {
        const float first = x[2 * i], second = x[2 * i + 1];
        a[i] = first;
        b[i] = second;
    }
}

void DecimateStride(float* dst, const float* src, int32_t count, int32_t stride)
{
    if (count <= 0)
        return;
    int32_t i = 0;
    if (stride == 1)
    {
        VectorCopy(dst, src, count);
        return;
    }
    if (stride == 2)
    {
        // A vector step reads up to src[2 (i + lanes) - 1], one past the last value it keeps:
        // stop while the value after it still belongs to the source.
        for (; i + kFloatLanes < count; i += kFloatLanes)
            Store(dst + i, EvenLanes(Load<VF>(src + 2 * i), Load<VF>(src + 2 * i + kFloatLanes)));
    }
    else if (stride == 4 || stride == 8)
    {
        for (; i + kFloatLanes <= count; i += kFloatLanes)
        {
            VF v;
            for (int l = 0; l < kFloatLanes; ++l)
                v[l] = src[std::ptrdiff_t(i + l) * stride];
            Store(dst + i, v);
        }
    }
    else
    {
        const std::ptrdiff_t k = stride;
        for (; i + 4 <= count; i += 4)
        {
            const float* s = src + std::ptrdiff_t(i) * k;
            dst[i] = s[0];
            dst[i + 1] = s[k];
            dst[i + 2] = s[2 * k];
            dst[i + 3] = s[3 * k];
        }
    }
    for (; i < count; ++i)
        dst[i] = src[std::ptrdiff_t(i) * stride];
}

void DecimateStrideAdd(float* dst, const float* src, int32_t count, int32_t stride)
{
    if (count <= 0)
        return;
    int32_t i = 0;
    if (stride == 1)
    {
        for (; i + kFloatLanes <= count; i += kFloatLanes)
            Store(dst + i, Load<VF>(dst + i) + Load<VF>(src + i));
    }
    else if (stride == 2)
    {
        for (; i + kFloatLanes < count; i += kFloatLanes) // see DecimateStride
            Store(dst + i,
                  Load<VF>(dst + i) + EvenLanes(Load<VF>(src + 2 * i), Load<VF>(src + 2 * i + kFloatLanes)));
    }
    else if (stride == 4 || stride == 8)
    {
        for (; i + kFloatLanes <= count; i += kFloatLanes)
        {
            VF v;
            for (int l = 0; l < kFloatLanes; ++l)
                v[l] = src[std::ptrdiff_t(i + l) * stride];
            Store(dst + i, Load<VF>(dst + i) + v);
        }
    }
    else
    {
        const std::ptrdiff_t k = stride;
        for (; i + 4 <= count; i += 4)
        {
            const float* s = src + std::ptrdiff_t(i) * k;
            dst[i] += s[0];
            dst[i + 1] += s[k];
            dst[i + 2] += s[2 * k];
            dst[i + 3] += s[3 * k];
        }
    }
    for (; i < count; ++i)
        dst[i] += src[std::ptrdiff_t(i) * stride];
}

double MultiplyGainRamp(float* dst, const float* x, int32_t count, double gain, double step)
{
    if (count <= 0)
        return gain;
    int32_t i = 0;
    if (count >= kBlock)
    {
        Ramp ramp(gain, step);
        for (; i + kBlock <= count; i += kBlock)
            for (int u = 0; u < kUnroll; ++u)
            {
                float* d = dst + i + u * kFloatLanes;
                Store(d, Load<VF>(x + i + u * kFloatLanes) * ramp.Next());
            }
    }
    if (i == count)
        return Fma(double(count), step, gain);
    double g = Fma(double(i), step, gain);
    for (; i < count; ++i)
    {
        dst[i] = x[i] * float(g);
        g += step;
    }
    return g;
}

void MultiplyByDoubleRamp(float* dst, const float* x, int32_t count, double start, double step)
{
    // The gain of each element from its own index (never carried), multiplied and added apart:
    // the file is built without contraction, so nothing fuses.
    const VD base = Splat<VD>(start), s = Splat<VD>(step), advance = Splat<VD>(double(kDoubleLanes));
    int32_t i = 0;
    // A level that stands still: start + 0 i is start itself when start is finite and not zero
    // (a zero start would take the sign of the sum), so the ramp is left out.
    if (step == 0.0 && start != 0.0 && std::isfinite(start))
    {
        for (; i + kFloatLanes <= count; i += kFloatLanes)
            Store(dst + i,
                  ToFloatPair(WidenToDouble(x + i) * base, WidenToDouble(x + i + kDoubleLanes) * base));
        for (; i < count; ++i)
            dst[i] = float(double(x[i]) * start);
        return;
    }
    VD index = LaneIndexD();
    for (; i + kFloatLanes <= count; i += kFloatLanes)
    {
        const VD lo = index * s + base;
        index += advance;
        const VD hi = index * s + base;
        index += advance;
        Store(dst + i, ToFloatPair(WidenToDouble(x + i) * lo, WidenToDouble(x + i + kDoubleLanes) * hi));
    }
    for (; i < count; ++i)
        dst[i] = float(double(x[i]) * (start + step * double(i)));
}

void AddScaled(float* y, const float* x, int32_t count, float c)
{
    Run(count, [=](auto t, int32_t i) {
        using T = decltype(t);
        St(y + i, Fma(Ld<T>(x + i), Lift<T>(c), Ld<T>(y + i)));
    });
}

void AddScaledGainRamp(float* y, const float* x, int32_t count, double gain, double step)
{
    if (count <= 0)
        return;
    int32_t i = 0;
    if (count >= kBlock)
    {
        Ramp ramp(gain, step);
        for (; i + kBlock <= count; i += kBlock)
            for (int u = 0; u < kUnroll; ++u)
            {
                const int32_t j = i + u * kFloatLanes;
                Store(y + j, Fma(Load<VF>(x + j), ramp.Next(), Load<VF>(y + j)));
            }
    }
    double g = Fma(double(i), step, gain);
    for (; i < count; ++i)
    {
        y[i] = Fma(x[i], float(g), y[i]);
        g += step;
    }
}

void OffsetScale(float* dst, const float* x, int32_t count, float c, float k)
{
    Run(count, [=](auto t, int32_t i) {
        using T = decltype(t);
        St(dst + i, (Ld<T>(x + i) + c) * k);
    });
}

void OffsetScaleClamp(float* dst, const float* x, int32_t count, float c, float k, float lo, float hi)
{
    Run(count, [=](auto t, int32_t i) {
        using T = decltype(t);
        St(dst + i, ClampValue((Ld<T>(x + i) + c) * k, Lift<T>(lo), Lift<T>(hi)));
    });
}

void ScaleOffset(float* dst, const float* x, int32_t count, float k, float c)
{
    Run(count, [=](auto t, int32_t i) {
        using T = decltype(t);
        St(dst + i, Fma(Ld<T>(x + i), Lift<T>(k), Lift<T>(c)));
    });
}

void ScaleToTwo(float* a, float* b, const float* x, int32_t count, float k)
{
    Run(count, [=](auto t, int32_t i) {
        using T = decltype(t);
        const T v = Ld<T>(x + i) * k;
        St(b + i, v);
        St(a + i, v);
    });
}

void AddScaledToTwo(float* a, float* b, const float* x, int32_t count, float k)
{
    Run(count, [=](auto t, int32_t i) {
        using T = decltype(t);
        const T v = Ld<T>(x + i) * k;
        const T va = Ld<T>(a + i), vb = Ld<T>(b + i);
        St(a + i, va + v);
        St(b + i, vb + v);
    });
}

void MultiplyToTwo(float* a, float* b, const float* x, const float* y, int32_t count)
{
    Run(count, [=](auto t, int32_t i) {
        using T = decltype(t);
        const T v = Ld<T>(y + i) * Ld<T>(x + i);
        St(b + i, v);
        St(a + i, v);
    });
}

void AddProductToTwo(float* a, float* b, const float* x, const float* y, int32_t count)
{
    Run(count, [=](auto t, int32_t i) {
        using T = decltype(t);
        const T v = Ld<T>(y + i) * Ld<T>(x + i);
        const T va = Ld<T>(a + i), vb = Ld<T>(b + i);
        St(a + i, va + v);
        St(b + i, vb + v);
    });
}

void MultiplyScaled(float* dst, const float* x, const float* y, int32_t count, float k)
{
    Run(count, [=](auto t, int32_t i) {
        using T = decltype(t);
        St(dst + i, (Ld<T>(x + i) * k) * Ld<T>(y + i));
    });
}

void AddMultiplyScaled(float* dst, const float* x, const float* y, int32_t count, float k)
{
    Run(count, [=](auto t, int32_t i) {
        using T = decltype(t);
        St(dst + i, Fma(Ld<T>(x + i) * k, Ld<T>(y + i), Ld<T>(dst + i)));
    });
}

void MixTwo(float* dst, const float* x, const float* y, int32_t count, float kx, float ky)
{
    Run(count, [=](auto t, int32_t i) {
        using T = decltype(t);
        St(dst + i, Fma(Ld<T>(y + i), Lift<T>(ky), Ld<T>(x + i) * kx));
    });
}

void MixInto(float* y, const float* x, int32_t count, float ky, float kx)
{
    Run(count, [=](auto t, int32_t i) {
        using T = decltype(t);
        St(y + i, Fma(Ld<T>(x + i), Lift<T>(kx), Ld<T>(y + i) * ky));
    });
}

void MixIntoUnfused(float* y, const float* x, int32_t count, float ky, float kx)
{
    // The file is built without contraction: the two products stay apart.
    Run(count, [=](auto t, int32_t i) {
        using T = decltype(t);
        St(y + i, Ld<T>(y + i) * ky + Ld<T>(x + i) * kx);
    });
}

void MixIntoPerSample(float* y, const float* x, int32_t count, const float* gy, const float* gx)
{
    Run(count, [=](auto t, int32_t i) {
        using T = decltype(t);
        St(y + i, Fma(Ld<T>(x + i), Ld<T>(gx + i), Ld<T>(y + i) * Ld<T>(gy + i)));
    });
}

void MixTwoGainRamps(float* dst, const float* x, const float* y, int32_t count, double gx, double sx,
                     double gy, double sy)
{
    if (count <= 0)
        return;
    int32_t i = 0;
    if (count >= kBlock)
    {
        Ramp rampX(gx, sx), rampY(gy, sy);
        for (; i + kBlock <= count; i += kBlock)
            for (int u = 0; u < kUnroll; ++u)
            {
                const int32_t j = i + u * kFloatLanes;
                const VF fx = rampX.Next(), fy = rampY.Next();
                Store(dst + j, Fma(Load<VF>(y + j), fy, Load<VF>(x + j) * fx));
            }
    }
    double ax = Fma(double(i), sx, gx), ay = Fma(double(i), sy, gy);
    for (; i < count; ++i)
    {
        dst[i] = Fma(y[i], float(ay), x[i] * float(ax));
        ax += sx;
        ay += sy;
    }
}

void InterpolatePerSample(float* dst, const float* x, const float* y, int32_t count, const float* w)
{
    Run(count, [=](auto t, int32_t i) {
        using T = decltype(t);
        const T vx = Ld<T>(x + i);
        St(dst + i, Fma(Ld<T>(y + i) - vx, Ld<T>(w + i), vx));
    });
}

void MultiplyConjugate(float* dst, const float* x, const float* y, int32_t count)
{
    if (count <= 0)
        return;
    // re = x.im*y.im + x.re*y.re and im = x.im*y.re - x.re*y.im as one fused step each:
    // fma((x.im, x.im), (y.im, y.re), (x.re, x.re) * (y.re, -y.im)).
    VI conjugate{};
    for (int l = 1; l < kFloatLanes; l += 2)
        conjugate[l] = int32_t(0x80000000u);
    const int32_t floats = 2 * count;
    int32_t i = 0;
    for (; i + kFloatLanes <= floats; i += kFloatLanes)
    {
        const VF a = Load<VF>(x + i), b = Load<VF>(y + i);
        const VF reDup = __builtin_shufflevector(a, a, RE_DUP);
        const VF imDup = __builtin_shufflevector(a, a, IM_DUP);
        const VF bSwap = __builtin_shufflevector(b, b, PAIR_SWAP);
        Store(dst + i, Fma(imDup, bSwap, reDup * (VF)((VI)b ^ conjugate)));
    }
    for (; i < floats; i += 2)
    {
        const float ar = x[i], ai = x[i + 1], br = y[i], bi = y[i + 1];
        dst[i] = Fma(ai, bi, ar * br);
        dst[i + 1] = Fma(ai, br, -(ar * bi));
    }
}

void FourthPower(float* dst, const float* x, int32_t count)
{
    Run(count, [=](auto t, int32_t i) {
        using T = decltype(t);
        const T v = Ld<T>(x + i);
        St(dst + i, (v * v) * (v * v));
    });
}

void SumOfSquares(float* dst, const float* const* channels, int32_t channelCount, int32_t count)
{
    if (count <= 0 || channelCount < 1)
        return;
    SquaresOfChannels(dst, channels, channelCount, count, [=](auto t, int32_t i) {
        using T = decltype(t);
        St(dst + i, SquareSum<T>(channels, channelCount, i));
    });
}

void SumOfSquaresScaled(float* dst, const float* const* channels, int32_t channelCount, int32_t count,
                        float scale)
{
    if (count <= 0 || channelCount < 1)
        return;
    // Scale 0 writes zeros whatever the channels hold (an infinite sum included), scale 1 the
    // plain sums.
    if (scale == 0.0f)
    {
        for (int32_t i = 0; i < count; ++i)
            dst[i] = 0.0f;
        return;
    }
    if (scale == 1.0f)
    {
        SumOfSquares(dst, channels, channelCount, count);
        return;
    }
    SquaresOfChannels(dst, channels, channelCount, count, [=](auto t, int32_t i) {
        using T = decltype(t);
        St(dst + i, SquareSum<T>(channels, channelCount, i) * scale);
    });
}

void AddBlock(float* y, const float* x, int32_t count)
{
    Run(count, [=](auto t, int32_t i) {
        using T = decltype(t);
        St(y + i, Ld<T>(y + i) + Ld<T>(x + i));
    });
}

void HalfSumDifference(float* s, float* d, const float* a, const float* b, int32_t count)
{
    Run(count, [=](auto t, int32_t i) {
        using T = decltype(t);
        const T va = Ld<T>(a + i), vb = Ld<T>(b + i);
        St(s + i, (va + vb) * 0.5f);
        St(d + i, (va - vb) * 0.5f);
    });
}

void SumDifference(float* s, float* d, const float* a, const float* b, int32_t count)
{
    Run(count, [=](auto t, int32_t i) {
        using T = decltype(t);
        const T va = Ld<T>(a + i), vb = Ld<T>(b + i);
        St(s + i, va + vb);
        St(d + i, va - vb);
    });
}

#undef EVEN_LANES
#undef ODD_LANES
#undef RE_DUP
#undef IM_DUP
#undef PAIR_SWAP

#include "kernels/common/BuildEnd.inl"
