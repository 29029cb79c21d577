// Body of the oscillator shape kernels, compiled once per instruction-set build. Each kernel is
// a phase step, the table read and a step on the values, written once as generic steps that
// the frame runs on vectors and on single elements (V = float).
#include "kernels/oscillators/OscillatorKernels.h"

#include "kernels/common/BuildBegin.inl"
#include "kernels/common/VectorMath.inl"
#include "kernels/oscillators/OscillatorSupport.inl"

namespace
{
// The kernels that read twice work in chunks of this many samples with two scratch arrays.
constexpr int32_t kChunk = 256;

struct ShapeCall
{
    const float* table;
    float* out;
    const float* phases;
    const float* amounts;
    int32_t shift;
    int32_t count;
    bool cubic;
};

#define SHAPE_CALL                                                                                           \
    ShapeCall                                                                                                \
    {                                                                                                        \
        table->entries, out, phases, amounts, shift & 31, count, cubic                                       \
    }

// dst[i] = step(src[i], amount of sample offset + i) for i < count.
template <typename Step>
inline void StepPass(float* dst, const float* src, const float* amounts, int32_t offset, int32_t shift,
                     int32_t count, Step step)
{
    Frame(count, [&](auto v, int32_t i) {
        using V = decltype(v);
        St(dst + i, step(Ld<V>(src + i), Amount<V>(amounts, offset + i, shift)));
    });
}

// out = T(warp(p, a)), the warped phases written to out and read in place.
template <typename Warp> inline void WarpThenRead(const ShapeCall& c, Warp warp)
{
    if (c.count <= 0)
        return;
    StepPass(c.out, c.phases, c.amounts, 0, c.shift, c.count, warp);
    ReadPass(c.table, c.out, c.out, c.count, c.cubic);
}

// out = step(out, p, a) after the read; out must not be the phases.
template <typename Step> inline void StepAfterRead(const ShapeCall& c, Step step)
{
    Frame(c.count, [&](auto v, int32_t i) {
        using V = decltype(v);
        St(c.out + i, step(Ld<V>(c.out + i), Ld<V>(c.phases + i), Amount<V>(c.amounts, i, c.shift)));
    });
}

// out = step(T(p), p, a).
template <typename Step> inline void ReadThenStep(const ShapeCall& c, Step step)
{
    if (c.count <= 0)
        return;
    ReadPass(c.table, c.out, c.phases, c.count, c.cubic);
    StepAfterRead(c, step);
}

// Two reads per chunk: out = combine(T(p), T(derive(p, a)), a).
template <typename Derive, typename Combine>
inline void TwoReads(const ShapeCall& c, Derive derive, Combine combine)
{
    alignas(64) float derived[kChunk];
    alignas(64) float values[kChunk];
    for (int32_t start = 0; start < c.count; start += kChunk)
    {
        const int32_t n = c.count - start < kChunk ? c.count - start : kChunk;
        float* out = c.out + start;
        StepPass(derived, c.phases + start, c.amounts, start, c.shift, n, derive);
        ReadPass(c.table, out, c.phases + start, n, c.cubic);
        ReadPass(c.table, values, derived, n, c.cubic);
        Frame(n, [&](auto v, int32_t j) {
            using V = decltype(v);
            St(out + j, combine(Ld<V>(out + j), Ld<V>(values + j), Amount<V>(c.amounts, start + j, c.shift)));
        });
    }
}

// out = v + (y - v) a, v = T(p), y = T(value phase of v) taken `rounds` times.
inline void SelfIndexBlend(const ShapeCall& c, int rounds)
{
    if (c.count <= 0)
        return;
    ReadPass(c.table, c.out, c.phases, c.count, c.cubic);
    alignas(64) float derived[kChunk];
    alignas(64) float values[kChunk];
    const auto valuePhase = [](auto v, auto) {
        using V = decltype(v);
        return Max(Min(Fma(v, K<V>(0.5f), K<V>(0.5f)), K<V>(1.0f)), K<V>(0.0f));
    };
    for (int32_t start = 0; start < c.count; start += kChunk)
    {
        const int32_t n = c.count - start < kChunk ? c.count - start : kChunk;
        float* out = c.out + start;
        const float* source = out;
        for (int round = 0; round < rounds; ++round)
        {
            StepPass(derived, source, c.amounts, start, c.shift, n, valuePhase);
            ReadPass(c.table, values, derived, n, c.cubic);
            source = values;
        }
        Frame(n, [&](auto v, int32_t j) {
            using V = decltype(v);
            const V x = Ld<V>(out + j);
            St(out + j, Fma(Ld<V>(values + j) - x, Amount<V>(c.amounts, start + j, c.shift), x));
        });
    }
}

// out = T((clamp(v, -1, 1) + 1) d), d = depth a^2 + 0.5, v = T(p), taken `rounds` times.
inline void SelfIndexScaled(const ShapeCall& c, float depth, int rounds)
{
    if (c.count <= 0)
        return;
    ReadPass(c.table, c.out, c.phases, c.count, c.cubic);
    for (int round = 0; round < rounds; ++round)
    {
        StepPass(c.out, c.out, c.amounts, 0, c.shift, c.count, [depth](auto v, auto a) {
            using V = decltype(v);
            const V d = Fma(a * a, K<V>(depth), K<V>(0.5f));
            return Fma(Max(Min(v, K<V>(1.0f)), K<V>(-1.0f)), d, d);
        });
        ReadPass(c.table, c.out, c.out, c.count, c.cubic);
    }
}

// Knee g = 0.01 + 0.98a: the phases below it fill the first half of the cycle.
// Vector code forms it as one fused operation and its complement as 1 - g; single samples
// round 0.98a first and take the complement as 0.99 - 0.98a.
struct Knee
{
    template <typename V> static V Of(V a, V& complement)
    {
        if constexpr (kScalar<V>)
        {
            const float e = a * 0.98f;
            complement = 0.99f - e;
            return e + 0.01f;
        }
        else
        {
            const V g = Fma(a, K<V>(0.98f), K<V>(0.01f));
            complement = K<V>(1.0f) - g;
            return g;
        }
    }
};

template <typename V> inline V Bend(V p, V a)
{
    V complement;
    const V g = Knee::Of(a, complement);
    const V lower = Div(p * 0.5f, g);
    const V upper = Div((p - g) * 0.5f, complement) + 0.5f;
    return p <= g ? lower : upper;
}

// The power warp on h = x (a >= 0.5) or 1 - x: x^k or 1 - (1 - x)^k, k = 8^|2a - 1|.
template <typename V> inline V PowerWarp(V x, V a)
{
    const auto high = a >= K<V>(0.5f);
    const V d = high ? Fma(a, K<V>(2.0f), K<V>(-1.0f)) : Fma(a, K<V>(-2.0f), K<V>(1.0f));
    const V powered = Pow(high ? x : K<V>(1.0f) - x, PowerOf(d, 3.0f, 2.07944155f));
    return high ? Min(powered, K<V>(1.0f)) : Max(K<V>(1.0f) - powered, K<V>(0.0f));
}

template <typename V> inline V Fold(V p)
{
    return Abs(Fma(p, K<V>(2.0f), K<V>(-1.0f)));
}

const auto kMultiply = [](auto p, auto a) { return Fma(p, a * 15.0f, p); };

const auto kChirp = [](auto p, auto a) {
    if constexpr (kScalar<decltype(p)>)
        return Fma(a * 15.0f, p * p, p);
    else
        return Fma((p * 15.0f) * a, p, p);
};

// Fades in over the first quarter cycle and out over the last.
const auto kEndTaper = [](auto v, auto p, auto) {
    using V = decltype(v);
    if constexpr (kScalar<V>)
    {
        if (p >= 0.25f && p <= 0.75f)
            return v;
        const double d = p < 0.25f ? 12.566370614359172 * double(p)
                                   : Fma(12.566370614359172, double(p), -6.283185307179586);
        return v * float(Fma(-0.5, cos(d), 0.5));
    }
    else
    {
        const V q = p < K<V>(0.5f) ? p : p - 0.5f;
        const V w = Fma(K<V>(-0.5f), Cos(q * 12.566371f), K<V>(0.5f));
        return v * (Abs(p - 0.5f) > K<V>(0.25f) ? w : K<V>(1.0f));
    }
};

const auto kHann = [](auto v, auto p, auto) {
    using V = decltype(v);
    if constexpr (kScalar<V>)
        return v * float(Fma(-0.5, cos(6.283185307179586 * double(p)), 0.5));
    else
        return v * Fma(K<V>(-0.5f), Cos(p * 6.2831855f), K<V>(0.5f));
};

const auto kReversed = [](auto p, auto) {
    using V = decltype(p);
    return Max(K<V>(1.0f) - p, K<V>(0.0f));
};

} // namespace

void OscShapeBend THRUMWELL_OSC_SHAPE_ARGUMENTS
{
    WarpThenRead(SHAPE_CALL, [](auto p, auto a) { return Bend(p, a); });
}

void OscShapePower THRUMWELL_OSC_SHAPE_ARGUMENTS
{
    WarpThenRead(SHAPE_CALL, [](auto p, auto a) { return PowerWarp(p, a); });
}

void OscShapeSqueeze THRUMWELL_OSC_SHAPE_ARGUMENTS
{
    WarpThenRead(SHAPE_CALL, [](auto p, auto a) {
        using V = decltype(p);
        const V g = Fma(a, K<V>(0.99f), K<V>(0.01f));
        return p <= g ? Div(p, g) : K<V>(0.0f);
    });
}

void OscShapeMultiply THRUMWELL_OSC_SHAPE_ARGUMENTS
{
    WarpThenRead(SHAPE_CALL, kMultiply);
}

void OscShapeMultiplyTaper THRUMWELL_OSC_SHAPE_ARGUMENTS
{
    WarpThenRead(SHAPE_CALL, kMultiply);
    StepAfterRead(SHAPE_CALL, kEndTaper);
}

void OscShapeMultiplyHann THRUMWELL_OSC_SHAPE_ARGUMENTS
{
    WarpThenRead(SHAPE_CALL, kMultiply);
    StepAfterRead(SHAPE_CALL, kHann);
}

void OscShapeSineRing THRUMWELL_OSC_SHAPE_ARGUMENTS
{
    ReadThenStep(SHAPE_CALL, [](auto v, auto p, auto a) {
        const auto t = p * 6.2831855f;
        return v * Sin(Fma(t, a * 15.0f, t));
    });
}

void OscShapeChirp THRUMWELL_OSC_SHAPE_ARGUMENTS
{
    WarpThenRead(SHAPE_CALL, kChirp);
}

void OscShapeChirpTaper THRUMWELL_OSC_SHAPE_ARGUMENTS
{
    WarpThenRead(SHAPE_CALL, kChirp);
    StepAfterRead(SHAPE_CALL, kEndTaper);
}

void OscShapeChirpHann THRUMWELL_OSC_SHAPE_ARGUMENTS
{
    WarpThenRead(SHAPE_CALL, kChirp);
    StepAfterRead(SHAPE_CALL, kHann);
}

void OscShapeSymmetricPower THRUMWELL_OSC_SHAPE_ARGUMENTS
{
    WarpThenRead(SHAPE_CALL, [](auto p, auto a) {
        using V = decltype(p);
        const V k = Exp(Fma(K<V>(8.0f), a, K<V>(-4.0f)));
        const auto low = p <= K<V>(0.5f);
        const V v = Pow(low ? p + p : K<V>(2.0f) - (p + p), k) * 0.5f;
        return low ? v : Min(K<V>(1.0f) - v, K<V>(1.0f));
    });
}

void OscShapeOffset THRUMWELL_OSC_SHAPE_ARGUMENTS
{
    WarpThenRead(SHAPE_CALL, [](auto p, auto a) { return p + a; });
}

void OscShapeTwoCycle THRUMWELL_OSC_SHAPE_ARGUMENTS
{
    WarpThenRead(SHAPE_CALL, [](auto p, auto a) {
        using V = decltype(p);
        V complement;
        const V g = Knee::Of(a, complement);
        return p < g ? Div(p, g) : Div(p - 1.0f, complement) + 1.0f;
    });
}

void OscShapeMirrorBend THRUMWELL_OSC_SHAPE_ARGUMENTS
{
    WarpThenRead(SHAPE_CALL, [](auto p, auto a) { return Bend(Fold(p), a); });
}

void OscShapeMirrorPower THRUMWELL_OSC_SHAPE_ARGUMENTS
{
    WarpThenRead(SHAPE_CALL, [](auto p, auto a) { return PowerWarp(Fold(p), a); });
}

void OscShapeReverseTail THRUMWELL_OSC_SHAPE_ARGUMENTS
{
    WarpThenRead(SHAPE_CALL, [](auto p, auto a) { return p < a ? p : kReversed(p, a); });
}

void OscShapeReverseBlend THRUMWELL_OSC_SHAPE_ARGUMENTS
{
    TwoReads(SHAPE_CALL, kReversed, [](auto v, auto w, auto a) { return Fma(w - v, a, v); });
}

void OscShapeInvertTail THRUMWELL_OSC_SHAPE_ARGUMENTS
{
    // Single samples flip unless a >= p (a NaN flips), vector code where the ordered a < p holds.
    ReadThenStep(SHAPE_CALL, [](auto v, auto p, auto a) {
        if constexpr (kScalar<decltype(v)>)
            return a >= p ? v : -v;
        else
            return a < p ? -v : v;
    });
}

void OscShapeFoldTop THRUMWELL_OSC_SHAPE_ARGUMENTS
{
    ReadThenStep(SHAPE_CALL, [](auto v, auto, auto a) {
        using V = decltype(v);
        const V t = Fma(a, K<V>(2.0f), K<V>(-1.0f));
        if constexpr (kScalar<V>)
            return v < t ? v : (a + a) - v;
        else
            return v < t ? v : (K<V>(1.0f) - v) + t;
    });
}

void OscShapeClipBelow THRUMWELL_OSC_SHAPE_ARGUMENTS
{
    ReadThenStep(SHAPE_CALL, [](auto v, auto, auto a) {
        using V = decltype(v);
        return Max(Fma(a, K<V>(2.0f), K<V>(-1.0f)), v);
    });
}

void OscShapeDeadZone THRUMWELL_OSC_SHAPE_ARGUMENTS
{
    ReadThenStep(SHAPE_CALL, [](auto v, auto, auto a) {
        using V = decltype(v);
        // Single samples keep a value only where a <= |v| (a NaN gives 0), vector code zeroes
        // where the ordered |v| < a holds.
        if constexpr (kScalar<V>)
            return a <= Abs(v) ? v : 0.0f;
        else
            return Abs(v) < a ? K<V>(0.0f) : v;
    });
}

void OscShapePowerShaper THRUMWELL_OSC_SHAPE_ARGUMENTS
{
    ReadThenStep(SHAPE_CALL, [](auto v, auto, auto a) {
        using V = decltype(v);
        const V k = PowerOf(Fma(a, K<V>(2.0f), K<V>(-1.0f)), 4.32192802f, 2.99573231f);
        const V r = Pow(Abs(v), k);
        return v < K<V>(0.0f) ? -r : r;
    });
}

void OscShapeQuantize THRUMWELL_OSC_SHAPE_ARGUMENTS
{
    WarpThenRead(SHAPE_CALL, [](auto p, auto a) {
        using V = decltype(p);
        const V s = Fma(a * a, K<V>(100.0f), K<V>(2.0f));
        if constexpr (kScalar<V>)
            return floorf(p * s) / s;
        else
            return Div(VectorFloor(p * s), s);
    });
}

void OscShapeRingOffset THRUMWELL_OSC_SHAPE_ARGUMENTS
{
    TwoReads(
        SHAPE_CALL, [](auto p, auto a) { return p + a; }, [](auto v, auto w, auto) { return v * w; });
}

void OscShapeReverseRing THRUMWELL_OSC_SHAPE_ARGUMENTS
{
    TwoReads(SHAPE_CALL, kReversed, [](auto v, auto w, auto a) { return Fma(-a, Fma(-v, w, v), v); });
}

void OscShapeSelfIndexBlend THRUMWELL_OSC_SHAPE_ARGUMENTS
{
    SelfIndexBlend(SHAPE_CALL, 1);
}

void OscShapeSelfIndexBlendTwice THRUMWELL_OSC_SHAPE_ARGUMENTS
{
    SelfIndexBlend(SHAPE_CALL, 2);
}

void OscShapeSelfIndexScaled THRUMWELL_OSC_SHAPE_ARGUMENTS
{
    SelfIndexScaled(SHAPE_CALL, 8.0f, 1);
}

void OscShapeSelfIndexScaledTwice THRUMWELL_OSC_SHAPE_ARGUMENTS
{
    SelfIndexScaled(SHAPE_CALL, 2.0f, 2);
}

#undef SHAPE_CALL

#include "kernels/common/BuildEnd.inl"
