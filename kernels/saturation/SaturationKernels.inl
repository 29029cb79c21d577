// Body of the saturation block kernels and their selector, compiled once per build.
//
// One frame serves every curve group: a group supplies its curve (evaluated on a scaled
// magnitude, as a vector or as one float) and, for the anti-aliased kernel
// (SaturationAntialiased.inl), its antiderivative with the straight line that continues it
// beyond the edge. Vector steps
// select between the branches of the shape lane by lane; the samples left over after the
// last vector step run one at a time with true divisions and the library functions.
#include "kernels/saturation/SaturationKernels.h"

#include "kernels/common/BuildBegin.inl"
#include "kernels/common/VectorMath.inl"

namespace saturation
{

template <class T> inline constexpr bool kIsScalar = std::is_same_v<T, float>;

template <class V> static inline V ToFloat(LaneInt<V> i)
{
    return __builtin_convertvector(i, V);
}

// p / u: a true division for one sample, the reciprocal estimate refined by one Newton step
// in vector steps.
static inline float Div(float p, float u)
{
    return p / u;
}
template <class V> static inline V Div(V p, V u)
{
    const V r = Rcp(u);
    const V q0 = p * r;
    return Fma(-r, Fma(u, q0, -p), q0);
}

// The triangle fold of period 2 that equals u on [0, 1].
static inline float FoldS(float u)
{
    const int32_t n = TruncToInt(u);
    const float r = u - float(n);
    return (uint32_t(n) & 0x80000001u) == 1u ? 1.0f - r : r;
}
template <class V> static inline V FoldV(V u)
{
    const auto n = TruncToInt(u);
    const V r = u - ToFloat<V>(n);
    return (n & 1) != 0 ? Splat<V>(1.0f) - r : r;
}

// The library function once per lane in the baseline build; the inline forms in the wide ones.
#if defined(__AVX2__)
#define SATURATION_LANE_FUNCTION(name, library, inlineForm)                                                  \
    static inline float name(float v)                                                                        \
    {                                                                                                        \
        return library(v);                                                                                   \
    }                                                                                                        \
    template <class V> static inline V name(V v)                                                             \
    {                                                                                                        \
        return inlineForm(v);                                                                                \
    }
#else
#define SATURATION_LANE_FUNCTION(name, library, inlineForm)                                                  \
    static inline float name(float v)                                                                        \
    {                                                                                                        \
        return library(v);                                                                                   \
    }                                                                                                        \
    template <class V> static inline V name(V v)                                                             \
    {                                                                                                        \
        for (int i = 0; i < kLanes<V>; ++i)                                                                  \
            v[i] = library(v[i]);                                                                            \
        return v;                                                                                            \
    }
#endif
SATURATION_LANE_FUNCTION(Sin, sinf, VectorSin<SpecialLanes::Zero>)
SATURATION_LANE_FUNCTION(Tanh, tanhf, VectorTanh)
SATURATION_LANE_FUNCTION(Atan, atanf, VectorAtan)
#undef SATURATION_LANE_FUNCTION

// Curves: Eval(w, S_in) gives the curve for the magnitude w before the output factor.
// kOutputScale says whether that factor includes S_out (the rational curve has none).
struct SineCurve
{
    static constexpr bool kOutputScale = true;
    template <class T> static T Eval(T w, T sIn) { return Sin(w * sIn); }
};

struct PolynomialCurve
{
    static constexpr bool kOutputScale = true;
    template <class T> static T Eval(T w, T sIn)
    {
        const T v = w * sIn;
        if constexpr (kIsScalar<T>)
        {
            const T q = (v * v) * 0.15f;
            return v + Fma(-q, v, -q);
        }
        else
        {
            const T q = (v * v) * Splat<T>(-0.15f);
            return Fma(q, v, q + v);
        }
    }
};

struct ParabolaCurve
{
    static constexpr bool kOutputScale = true;
    template <class T> static T Eval(T w, T sIn)
    {
        const T t = Fma(w, sIn, Splat<T>(-1.0f));
        return Fma(-t, t, Splat<T>(1.0f));
    }
};

struct RationalCurve
{
    static constexpr bool kOutputScale = false;
    template <class T> static T Eval(T w, T sIn)
    {
        const T m = w * sIn;
        return Div(w, Fma(m, m, Splat<T>(1.0f)));
    }
};

struct TanhCurve
{
    static constexpr bool kOutputScale = true;
    template <class T> static T Eval(T w, T sIn) { return Tanh(w * sIn); }
};

struct CubicRationalCurve
{
    static constexpr bool kOutputScale = true;
    template <class T> static T Eval(T w, T sIn)
    {
        const T m = w * sIn;
        const T p = m * m;
        return Div(m * (p + Splat<T>(27.0f)), Fma(p, Splat<T>(9.0f), Splat<T>(27.0f)));
    }
};

struct ArctangentCurve
{
    static constexpr bool kOutputScale = true;
    template <class T> static T Eval(T w, T sIn) { return Atan(w * sIn); }
};

// Record fields and the products formed once per call.
struct Consts
{
    float mix, oneMinusMix, amount, oneMinusAmount, bias, gain, edge, inputScale, plainFactor, kneeFactor,
        foldScale;
};

template <class C> static inline Consts MakeConsts(const SaturationShaperRecord& r)
{
    Consts c;
    c.mix = r.mix;
    c.oneMinusMix = 1.0f - r.mix;
    c.amount = r.amount;
    c.oneMinusAmount = 1.0f - r.amount;
    c.bias = r.bias;
    c.gain = r.gain;
    c.edge = r.edgeValue;
    c.inputScale = r.inputScale;
    c.plainFactor = C::kOutputScale ? r.outputScale * r.gain : r.gain;
    c.kneeFactor = C::kOutputScale ? r.outputScale : 1.0f;
    c.foldScale = r.foldScale;
    return c;
}

template <class C, bool Knee, bool Fold, bool Bias, class V> static inline V VectorStep(V x, const Consts& c)
{
    const V a = Abs(x);
    const V sIn = Splat<V>(c.inputScale);
    V v;
    if constexpr (!Knee && !Fold)
    {
        v = a < Splat<V>(1.0f) ? C::Eval(a, sIn) * c.plainFactor : Splat<V>(c.edge);
    }
    else if constexpr (Knee && !Fold)
    {
        const V curve = Fma(C::Eval(a - c.amount, sIn), Splat<V>(c.kneeFactor), Splat<V>(c.amount)) * c.gain;
        v = a < Splat<V>(c.amount) ? a * c.gain : curve;
        v = a < Splat<V>(1.0f) ? v : Splat<V>(c.edge);
    }
    else if constexpr (!Knee && Fold)
    {
        v = C::Eval(FoldV(a), sIn) * c.plainFactor;
    }
    else
    {
        const V w = FoldV((a - c.amount) * c.foldScale) * c.oneMinusAmount;
        const V curve = Fma(C::Eval(w, sIn), Splat<V>(c.kneeFactor), Splat<V>(c.amount)) * c.gain;
        v = a < Splat<V>(c.amount) ? a * c.gain : curve;
    }
    const V s = x < Splat<V>(0.0f) ? -v : v;
    const V g = Min(Abs(s - x), Abs(s));
    if constexpr (Bias)
        return Fma(Fma(g * g, Splat<V>(c.bias), s), Splat<V>(c.mix), x * c.oneMinusMix);
    else
        return Fma(s, Splat<V>(c.mix), x * c.oneMinusMix);
}

template <class C, bool Knee, bool Fold, bool Bias> static inline float ScalarStep(float x, const Consts& c)
{
    const float a = Abs(x);
    float v;
    if constexpr (!Knee && !Fold)
    {
        v = a >= 1.0f ? c.edge : C::Eval(a, c.inputScale) * c.plainFactor;
    }
    else if constexpr (Knee && !Fold)
    {
        if (a < c.amount)
            v = a * c.gain;
        else if (a >= 1.0f)
            v = c.edge;
        else
            v = Fma(C::Eval(a - c.amount, c.inputScale), c.kneeFactor, c.amount) * c.gain;
    }
    else if constexpr (!Knee && Fold)
    {
        v = C::Eval(a > 1.0f ? FoldS(a) : a, c.inputScale) * c.plainFactor;
    }
    else
    {
        if (a < c.amount)
        {
            v = a * c.gain;
        }
        else
        {
            const float w = a > 1.0f ? FoldS((a - c.amount) * c.foldScale) * c.oneMinusAmount : a - c.amount;
            v = Fma(C::Eval(w, c.inputScale), c.kneeFactor, c.amount) * c.gain;
        }
    }
    const float s = x < 0.0f ? -v : v;
    const float d = s - x;
    const float g = Min(Abs(d), Abs(s));
    if constexpr (Bias)
        return Fma(Fma(g * g, c.bias, d), c.mix, x);
    else
        return Fma(d, c.mix, x);
}

template <class C, bool Knee, bool Fold, bool Bias>
static void Loop(const Consts& c, const float* input, float* output, int32_t count)
{
    int32_t i = 0;
#if defined(__AVX512F__)
    for (; i + 16 <= count; i += 16)
        Store(output + i, VectorStep<C, Knee, Fold, Bias>(Load<F16>(input + i), c));
    if (i + 8 <= count)
    {
        Store(output + i, VectorStep<C, Knee, Fold, Bias>(Load<F8>(input + i), c));
        i += 8;
    }
    if (i + 4 <= count)
    {
        Store(output + i, VectorStep<C, Knee, Fold, Bias>(Load<F4>(input + i), c));
        i += 4;
    }
#elif defined(__AVX2__)
    for (; i + 8 <= count; i += 8)
        Store(output + i, VectorStep<C, Knee, Fold, Bias>(Load<F8>(input + i), c));
    if (i + 4 <= count)
    {
        Store(output + i, VectorStep<C, Knee, Fold, Bias>(Load<F4>(input + i), c));
        i += 4;
    }
#else
    for (; i + 4 <= count; i += 4)
        Store(output + i, VectorStep<C, Knee, Fold, Bias>(Load<F4>(input + i), c));
#endif
    for (; i < count; ++i)
        output[i] = ScalarStep<C, Knee, Fold, Bias>(input[i], c);
}

template <class C, bool Knee, bool Fold>
static void Run(const SaturationShaperRecord* record, const float* input, float* output, int32_t count)
{
    if (count <= 0)
        return;
    const Consts c = MakeConsts<C>(*record);
    // The even-harmonic term only costs time when it is really there.
    if (double(record->bias) > 1e-8)
        Loop<C, Knee, Fold, true>(c, input, output, count);
    else
        Loop<C, Knee, Fold, false>(c, input, output, count);
}

} // namespace saturation

#include "kernels/saturation/SaturationAntialiased.inl"

#define SATURATION_GROUP_KERNELS(word, curve, integral)                                                      \
    void Saturate##word(const SaturationShaperRecord* record, SaturationHistory*, const float* input,        \
                        float* output, int32_t count)                                                        \
    {                                                                                                        \
        saturation::Run<saturation::curve, false, false>(record, input, output, count);                      \
    }                                                                                                        \
    void Saturate##word##Fold(const SaturationShaperRecord* record, SaturationHistory*, const float* input,  \
                              float* output, int32_t count)                                                  \
    {                                                                                                        \
        saturation::Run<saturation::curve, false, true>(record, input, output, count);                       \
    }                                                                                                        \
    void Saturate##word##Knee(const SaturationShaperRecord* record, SaturationHistory*, const float* input,  \
                              float* output, int32_t count)                                                  \
    {                                                                                                        \
        saturation::Run<saturation::curve, true, false>(record, input, output, count);                       \
    }                                                                                                        \
    void Saturate##word##KneeFold(const SaturationShaperRecord* record, SaturationHistory*,                  \
                                  const float* input, float* output, int32_t count)                          \
    {                                                                                                        \
        saturation::Run<saturation::curve, true, true>(record, input, output, count);                        \
    }                                                                                                        \
    void Saturate##word##Antialiased(const SaturationShaperRecord* record, SaturationHistory* history,       \
                                     const float* input, float* output, int32_t count)                       \
    {                                                                                                        \
        antialiased::Run<antialiased::integral>(record, history, input, output, count);                      \
    }

SATURATION_GROUP_KERNELS(Sine, SineCurve, SineIntegral)
SATURATION_GROUP_KERNELS(Polynomial, PolynomialCurve, PolynomialIntegral)
SATURATION_GROUP_KERNELS(Parabola, ParabolaCurve, ParabolaIntegral)
SATURATION_GROUP_KERNELS(Rational, RationalCurve, RationalIntegral)
SATURATION_GROUP_KERNELS(Tanh, TanhCurve, TanhIntegral)
SATURATION_GROUP_KERNELS(CubicRational, CubicRationalCurve, CubicRationalIntegral)
SATURATION_GROUP_KERNELS(Arctangent, ArctangentCurve, ArctangentIntegral)
#undef SATURATION_GROUP_KERNELS

// Every build returns its own kernels. The AVX-512 anti-aliased sine and rational kernels
// could have been the AVX2 ones; they give the AVX2 bits exactly and take 0.6 to 0.7 of the
// AVX2 time, so they stay (tests: SaturationAntialiasedBuilds; bench_saturation).
SaturationBlockKernel SelectSaturationKernel(uint8_t antiAliased, uint8_t knee, uint8_t fold, int32_t type)
{
    if (uint32_t(type) > 8u)
        return nullptr;
    static constexpr int32_t kGroupOfType[9] = {0, 1, 2, 3, 4, 5, 6, 1, 6};
    // Per group: plain, fold, knee, knee and fold, anti-aliased.
    static constexpr SaturationBlockKernel kKernels[7][5] = {
        {SaturateSine, SaturateSineFold, SaturateSineKnee, SaturateSineKneeFold, SaturateSineAntialiased},
        {SaturatePolynomial, SaturatePolynomialFold, SaturatePolynomialKnee, SaturatePolynomialKneeFold,
         SaturatePolynomialAntialiased},
        {SaturateParabola, SaturateParabolaFold, SaturateParabolaKnee, SaturateParabolaKneeFold,
         SaturateParabolaAntialiased},
        {SaturateRational, SaturateRationalFold, SaturateRationalKnee, SaturateRationalKneeFold,
         SaturateRationalAntialiased},
        {SaturateTanh, SaturateTanhFold, SaturateTanhKnee, SaturateTanhKneeFold, SaturateTanhAntialiased},
        {SaturateCubicRational, SaturateCubicRationalFold, SaturateCubicRationalKnee,
         SaturateCubicRationalKneeFold, SaturateCubicRationalAntialiased},
        {SaturateArctangent, SaturateArctangentFold, SaturateArctangentKnee, SaturateArctangentKneeFold,
         SaturateArctangentAntialiased},
    };
    const SaturationBlockKernel* group = kKernels[kGroupOfType[type]];
    if (antiAliased != 0)
        return group[4];
    return group[(knee != 0 ? 2 : 0) + (fold != 0 ? 1 : 0)];
}

#include "kernels/common/BuildEnd.inl"
