// The anti-aliased saturation kernels (first-order antiderivative anti-aliasing), included by
// SaturationKernels.inl inside the build namespace.
//
// The antiderivative at a sample depends on that sample alone and the difference quotient on
// it and the previous one, so a block is worked in pieces: first the scaled inputs and their
// antiderivatives a vector at a time, then the quotients and the mixed outputs. Every sample
// takes the vector routines, a piece's last partial vector in zero-padded lanes, so a block
// gives the same values however it is split. The wide builds evaluate the transcendental
// antiderivatives with the inline double-precision routines; the baseline build calls the
// library once per lane.
//
// The rational and cubic rational groups, and the arctangent and tanh in the wide builds, skip
// the antiderivatives: their quotients have closed forms in which nothing cancels (LogForm,
// ArctangentForm, TanhForm), so they are worked in float, a whole vector of floats at a time, to
// a float's precision however small the step (RunInFloat). The history keeps the double scaled
// input and antiderivative all the same.

#include "kernels/common/VectorMath.inl"
#include "kernels/common/VectorMathDouble.inl"
#include "kernels/curves/CurveKernelSupport.inl"

namespace antialiased
{

#if defined(__AVX2__)
#define SATURATION_LANE_FUNCTION(name, library, inlineForm)                                                  \
    static inline VD name(VD v)                                                                              \
    {                                                                                                        \
        return inlineForm(v);                                                                                \
    }
#else
#define SATURATION_LANE_FUNCTION(name, library, inlineForm)                                                  \
    static inline VD name(VD v)                                                                              \
    {                                                                                                        \
        for (int i = 0; i < kDoubleLanes; ++i)                                                               \
            v[i] = library(v[i]);                                                                            \
        return v;                                                                                            \
    }
#endif
SATURATION_LANE_FUNCTION(SinD, sin, CurveVectorSinDouble)
// Only for |v| <= pi/4 in the wide builds.
SATURATION_LANE_FUNCTION(SmallSinD, sin, CurveVectorSinReducedDouble)
SATURATION_LANE_FUNCTION(AtanD, atan, CurveVectorAtanDouble)
#undef SATURATION_LANE_FUNCTION

// Floats widened to doubles, kDoubleLanes of them.
static inline VD LoadWidened(const float* p)
{
#if defined(__AVX512F__)
    // The zero-masked form: the plain one starts from an undefined register (a GCC 12 warning).
    return (VD)_mm512_maskz_cvtps_pd(0xFF, _mm256_loadu_ps(p));
#elif defined(__AVX2__)
    return (VD)_mm256_cvtps_pd(_mm_loadu_ps(p));
#else
    return Widen(Load<VFh>(p));
#endif
}

// ln(1 + u) for u >= 0, exactly 0 at 0 and accurate where 1 + u rounds.
static inline VD LogOnePlus(VD u)
{
#if defined(__AVX2__)
    return CurveVectorLogOnePlusDouble(u);
#else
    for (int i = 0; i < kDoubleLanes; ++i)
        u[i] = log1p(u[i]);
    return u;
#endif
}

// ln(1 + u) for 0 <= u < 3, exactly the values of LogOnePlus: 1 + u is split into a power of 2
// and a mantissa by two comparisons instead of its bits (other u give meaningless values).
static inline VD LogOnePlusBelowThree(VD u)
{
#if defined(__AVX2__)
    const VD w = u + 1.0;
    const VL one = w > 1.4142135623730951, two = w > 2.8284271247461903;
    const VD z = two   ? Fma(w, Splat<VD>(0.25), Splat<VD>(-1.0))
                 : one ? Fma(w, Splat<VD>(0.5), Splat<VD>(-1.0))
                       : u;
    const VD e = two ? Splat<VD>(2.0) : one ? Splat<VD>(1.0) : Splat<VD>(0.0);
    return CurveVectorLogCore(z, e);
#else
    return LogOnePlus(u);
#endif
}

// tanh per lane (the baseline build's curve at a tiny step; the wide builds take TanhForm).
static inline VD TanhD(VD m)
{
    for (int i = 0; i < kDoubleLanes; ++i)
        m[i] = tanh(m[i]);
    return m;
}

// ln(cosh a) for a >= 0.
static inline VD LogCosh(VD a)
{
#if defined(__AVX2__)
    // a + ln((1 + e^-2a) / 2), and near 0, where that cancels, its series to a^10.
    const VD far =
        a + CurveVectorLogDouble(Fma(CurveVectorExpDouble(a * -2.0), Splat<VD>(0.5), Splat<VD>(0.5)));
    const VL small = a < 0.0625;
    if (!Any(small))
        return far;
    const VD z = a * a;
    VD near = Fma(z, Splat<VD>(31.0 / 14175.0), Splat<VD>(-17.0 / 2520.0));
    near = Fma(near, z, Splat<VD>(1.0 / 45.0));
    near = Fma(near, z, Splat<VD>(-1.0 / 12.0));
    near = Fma(near, z, Splat<VD>(0.5)) * z;
    return small ? near : far;
#else
    for (int i = 0; i < kDoubleLanes; ++i)
        a[i] = log(cosh(a[i]));
    return a;
#endif
}

// Antiderivatives in the scaled input d = x * kScale: Inside for |x| <= 1, Line (the tangent
// at the edge) beyond; Curve is the derivative, used at the midpoint of a step too small to
// divide by; kEdgeSlope is the held edge value. Each Inside is exactly 0 at 0, so the first
// tiny step after a cleared history stays tiny.
struct SineIntegral
{
    static constexpr double kScale = 1.5707963267948966;
    static constexpr double kEdgeSlope = 1.0;
    // 1 - cos d, as 2 sin^2(d/2) to keep its precision near 0.
    static VD Inside(VD d, VD)
    {
        const VD s = SmallSinD(d * 0.5);
        return (s + s) * s;
    }
    static VD Line(VD ad) { return ad - 0.5707963267948966; }
    static VD Curve(VD m) { return SinD(m); }
};

struct PolynomialIntegral
{
    static constexpr double kScale = 1.1941918983186133;
    static constexpr double kEdgeSlope = 0.7248232177119183;
    static VD Inside(VD d, VD ad)
    {
        const VD dd = d * d;
        return Fma(ad, Splat<VD>(-0.05), Fma(dd, Splat<VD>(-0.0375), Splat<VD>(0.5))) * dd;
    }
    static VD Line(VD ad) { return Fma(ad, Splat<VD>(0.7248232177119183), Splat<VD>(-0.31394781631824953)); }
    static VD Curve(VD m) { return m * ((1.0 - 0.15 * Abs(m)) - 0.15 * m * m); }
};

struct ParabolaIntegral
{
    static constexpr double kScale = 1.0;
    static constexpr double kEdgeSlope = 1.0;
    static VD Inside(VD d, VD ad)
    {
        const VD dd = d * d;
        return Fma(ad * -0.3333333333333333, dd, dd);
    }
    static VD Line(VD ad) { return ad + -0.33333333333333326; }
    static VD Curve(VD m) { return 2.0 * m - m * Abs(m); }
};

struct RationalIntegral
{
    static constexpr double kScale = 1.0;
    static constexpr double kEdgeSlope = 0.5;
    // Inside as kSquare d^2 + kLog ln(1 + d^2 / kLogScale), for LogFormSlopes.
    static constexpr float kSquare = 0.0f, kLog = 0.5f, kLogScale = 1.0f;
    // atanh(sqrt z) / sqrt z for z <= 1/9, within 1e-8.
    static VF AtanhRatio(VF z)
    {
        const VF high =
            Fma(z * z, Splat<VF>(0.140788898f), Fma(z, Splat<VF>(0.139825791f), Splat<VF>(0.200122982f)));
        return Fma(z * z, high, Fma(z, Splat<VF>(0.333331615f), Splat<VF>(1.0f)));
    }
    static VF CurveF(VF m) { return m / (1.0f + m * m); }
    static VD Inside(VD d, VD) { return LogOnePlusBelowThree(d * d) * 0.5; }
    static VD Line(VD ad) { return Fma(ad, Splat<VD>(0.5), Splat<VD>(-0.15342640972002736)); }
};

struct TanhIntegral
{
    static constexpr double kScale = 3.141592653589793;
    static constexpr double kEdgeSlope = 0.99627207622075;
    static VF CurveF(VF m) { return saturation::Tanh(m); }
    static VD Inside(VD, VD ad) { return LogCosh(ad); }
    static VD Line(VD ad) { return Fma(ad, Splat<VD>(0.99627207622075), Splat<VD>(-0.6795698613736127)); }
    static VD Curve(VD m) { return TanhD(m); }
};

// d^2/18 + (4/3) ln(9 d^2 + 27) - 4 ln 3, written with ln(1 + d^2/3): a rounded constant at 0
// would turn the first tiny step after a cleared history into a spike.
struct CubicRationalIntegral
{
    static constexpr double kScale = 3.0;
    static constexpr double kEdgeSlope = 1.0;
    // The line meets the inside form at |d| = 3: 0.5 + (4/3) ln 4 - 3.
    static constexpr double kLineConstant = 0.5 + 4.0 / 3.0 * 1.3862943611198906 - 3.0;
    static constexpr float kSquare = float(1.0 / 18.0), kLog = float(4.0 / 3.0), kLogScale = 3.0f;
    // atanh(sqrt z) / sqrt z for z <= 0.36, within 1e-8.
    static VF AtanhRatio(VF z)
    {
        const VF z2 = z * z;
        const VF high = Fma(z2, Fma(z, Splat<VF>(0.292051047f), Splat<VF>(-0.0919284746f)),
                            Fma(z, Splat<VF>(0.148858473f), Splat<VF>(0.100635827f)));
        const VF low = Fma(z2, Fma(z, Splat<VF>(0.143858463f), Splat<VF>(0.19995378f)),
                           Fma(z, Splat<VF>(0.333334148f), Splat<VF>(1.0f)));
        return Fma(z2 * z2, high, low);
    }
    static VF CurveF(VF m) { return m * (m * m + 27.0f) / (9.0f * m * m + 27.0f); }
    static VD Inside(VD d, VD)
    {
        const VD dd = d * d;
        return Fma(LogOnePlusBelowThree(dd * (1.0 / 3.0)), Splat<VD>(4.0 / 3.0), dd * (1.0 / 18.0));
    }
    static VD Line(VD ad) { return ad + kLineConstant; }
};

struct ArctangentIntegral
{
    static constexpr double kScale = 6.283185307179586;
    static constexpr double kEdgeSlope = 1.4129651365067377;
    static VF CurveF(VF m) { return saturation::Atan(m); }
    static VD Inside(VD d, VD ad) { return Fma(ad, AtanD(ad), LogOnePlus(d * d) * -0.5); }
    static VD Line(VD ad) { return Fma(ad, Splat<VD>(1.4129651365067377), Splat<VD>(-1.8503844667068492)); }
    static VD Curve(VD m) { return AtanD(m); }
};

// A step in the scaled input at most this small is not divided by (the curve at its midpoint).
constexpr double kTinyStep = 1e-10;

// Samples per piece: the stack holds a piece's scaled inputs and antiderivatives (4 KB).
constexpr int32_t kPiece = 256;
static_assert(kPiece % kFloatLanes == 0);

// The difference quotients of kDoubleLanes samples from index i, where u and integral hold the
// previous sample at index 0; `divisible` marks the lanes whose step is large enough.
static inline VD Quotients(const double* u, const double* integral, int32_t i, VL& divisible)
{
    const VD step = Load<VD>(u + i + 1) - Load<VD>(u + i);
    divisible = Abs(step) > kTinyStep;
    return (Load<VD>(integral + i + 1) - Load<VD>(integral + i)) / step;
}

// A step too small to divide by takes the curve at the step's midpoint (not the previous
// slope), so a held input gives the curve's own value and silence after any signal gives
// silence.
template <class C> static inline VD MiddleSlopes(VD q, VL divisible, const double* u, int32_t i)
{
    const VD m = (Load<VD>(u + i + 1) + Load<VD>(u + i)) * 0.5;
    const VD held = (VD)(((VUL)m & 0x8000000000000000ull) | (VUL)Splat<VD>(C::kEdgeSlope));
    return divisible ? q : Abs(m) > C::kScale ? held : C::Curve(m);
}

// The output for the quotients s at the inputs x: the gain, the even-harmonic term and the mix.
static inline VF Shape(VF s, VF x, VF gain, VF bias, VF mix)
{
    s = s * gain;
    const VF t = s - x;
    const VF g = Min(Abs(s), Abs(t));
    return Fma(Fma(g * g, bias, t), mix, x);
}

// Whole vectors of n samples (a multiple of kFloatLanes) from x to y (which may be x); returns
// the quotient of sample `last`.
template <class C>
static inline double Piece(const float* x, float* y, int32_t n, int32_t last, double* u, double* integral,
                           VF gain, VF bias, VF mix)
{
    for (int32_t i = 0; i < n; i += kDoubleLanes)
    {
        const VD d = LoadWidened(x + i) * C::kScale;
        const VD ad = Abs(d);
        Store(u + i + 1, d);
        // |x| > 1 exactly when |d| > kScale: the product keeps the order.
        Store(integral + i + 1, ad > C::kScale ? C::Line(ad) : C::Inside(d, ad));
    }
    VD lo, hi;
    for (int32_t i = 0; i < n; i += kFloatLanes)
    {
        VL divisibleLo, divisibleHi;
        lo = Quotients(u, integral, i, divisibleLo);
        hi = Quotients(u, integral, i + kDoubleLanes, divisibleHi);
        if (Any(~(divisibleLo & divisibleHi)))
        {
            lo = MiddleSlopes<C>(lo, divisibleLo, u, i);
            hi = MiddleSlopes<C>(hi, divisibleHi, u, i + kDoubleLanes);
        }
        Store(y + i, Shape(Narrow(lo, hi), Load<VF>(x + i), gain, bias, mix));
    }
    const int32_t lane = last - (n - kFloatLanes);
    return lane < kDoubleLanes ? lo[lane] : hi[lane - kDoubleLanes];
}

// d limited to the edge, +-scale.
static inline VF Clamped(VF d, double scale)
{
    return Max(Min(d, Splat<VF>(float(scale))), Splat<VF>(-float(scale)));
}

// A step too small to divide by takes the curve at its midpoint, held beyond the edge (the rule
// of MiddleSlopes, in float).
template <class C> static inline VF MiddleWhereTiny(VF slopes, VF d0, VF d1)
{
    const auto tiny = !(Abs(d1 - d0) > float(kTinyStep));
    if (!Any(tiny))
        return slopes;
    const VF m = (d0 + d1) * 0.5f;
    const VF held = (VF)(((VU)m & 0x80000000u) | (VU)Splat<VF>(float(C::kEdgeSlope)));
    return tiny ? (Abs(m) > float(C::kScale) ? held : C::CurveF(m)) : slopes;
}

// The logarithmic groups (Inside = a d^2 + b ln(1 + d^2 / c), a line beyond the edge) in closed
// form and in float. Between a0 and a1 the logarithm rises by
// ln((c + a1^2) / (c + a0^2)) = 2 atanh(s), s = (a1 - a0)(a1 + a0) / (2c + a0^2 + a1^2),
// and atanh(s) / s is a short polynomial in s^2 (AtanhRatio, |s| bounded by the edge), so
// nothing cancels however small the step: every term keeps a float's relative precision. The
// parts beyond the edge rise along the line. The quotient is the mean of the curve over the
// rounded scaled inputs; its two divisions do not wait for each other.
template <class C> struct LogForm
{
    using Integral = C;
    static VF Carry(VF) { return VF{}; }
    static VF Slopes(VF x0, VF x1, VF, VF);
};
template <class C> __attribute__((always_inline)) inline VF LogForm<C>::Slopes(VF x0, VF x1, VF, VF)
{
    const VF scale = Splat<VF>(float(C::kScale));
    const VF d0 = x0 * scale, d1 = x1 * scale;
    const VF a0 = Clamped(d0, C::kScale), a1 = Clamped(d1, C::kScale);
    const VF step = d1 - d0, inner = a1 - a0, sum = a0 + a1;
    const VF r = sum / Fma(a0, a0, Fma(a1, a1, Splat<VF>(2.0f * C::kLogScale)));
    const VF perStep = 1.0f / step;
    const VF s = inner * r;
    VF inside = r * (2.0f * C::kLog) * C::AtanhRatio(s * s);
    if constexpr (C::kSquare != 0.0f)
        inside = Fma(sum, Splat<VF>(C::kSquare), inside);
    // The rise beyond the edge: (|d1| - |a1|) - (|d0| - |a0|), grouped so that nothing cancels.
    const VF beyond = (Abs(d1) - Abs(d0)) - (Abs(a1) - Abs(a0));
    const VF slopes = Fma(inner, inside, beyond * float(C::kEdgeSlope)) * perStep;
    return MiddleWhereTiny<C>(slopes, d0, d1);
}

// ln(h1 / h0) for positive h0 and h1 whose difference `rise` = h1 - h0 is given without
// cancellation: e ln 2 + 2 atanh(s), s = (h1 2^-e - h0) / (h1 2^-e + h0), with e the power of 2
// nearest the ratio (from an estimate), so |s| <= 0.18 and atanh(s) / s is a short polynomial.
// Where e = 0 the numerator is `rise` itself, so the result keeps a float's relative precision
// however close the two are; elsewhere it is at least ln(2) / 2 and the rounding of h1 and h0
// stays a float's precision of it.
static inline VF LogOfRatio(VF h0, VF h1, VF rise)
{
    using I = LaneInt<VF>;
    const I biased = ((I)(h1 * Rcp(h0) * 1.41421356f) >> 23) & 0xFF;
    const VF down = (VF)((254 - biased) << 23);
    const VF e = __builtin_convertvector(biased - 127, VF);
    const VF s = (biased == 127 ? rise : Fma(h1, down, -h0)) / Fma(h1, down, h0);
    return Fma(e, Splat<VF>(0.693147182f), (s + s) * RationalIntegral::AtanhRatio(s * s));
}

#if defined(__AVX2__)
// The arctangent group in closed form and in float. Between a0 and a1 the antiderivative
// a atan a - ln(1 + a^2) / 2 rises by
//     (a1 - a0)(atan a0 + atan a1) / 2 + (a0 + a1)(atan a1 - atan a0) / 2
//     - ln((1 + a1^2) / (1 + a0^2)) / 2:
// the last two terms nearly cancel for a small step, but each is of the step's size and keeps a
// float's relative precision, so the error they leave is a float's precision of the quotient,
// however small the step. Each sample's own arctangent is carried to the next sample. The
// angle atan a1 - atan a0 is atan((a1 - a0) / (1 + a0 a1)) where that ratio z is below
// tan(pi/8), a polynomial in z; elsewhere the step is at least 0.4 (1 + a0 a1), or a0 and a1
// differ in sign, and the difference of the carried arctangents is within a float's precision
// of the quotient.
struct ArctangentForm
{
    using Integral = ArctangentIntegral;
    static VF Carry(VF x) { return saturation::Atan(Clamped(x * float(Integral::kScale), Integral::kScale)); }
    static VF Slopes(VF x0, VF x1, VF angle0, VF angle1);
};
__attribute__((always_inline)) inline VF ArctangentForm::Slopes(VF x0, VF x1, VF angle0, VF angle1)
{
    using C = ArctangentIntegral;
    const VF scale = Splat<VF>(float(C::kScale));
    const VF d0 = x0 * scale, d1 = x1 * scale;
    const VF a0 = Clamped(d0, C::kScale), a1 = Clamped(d1, C::kScale);
    const VF step = d1 - d0, inner = a1 - a0, sum = a0 + a1;
    const VF perStep = 1.0f / step;
    const VF across = Fma(a0, a1, Splat<VF>(1.0f));
    // The ratio from the reciprocal estimate and one Newton step.
    const VF r0 = Rcp(across), q = inner * r0;
    const VF z = Fma(-r0, Fma(across, q, -inner), q), zz = z * z;
    const VF p = Fma(zz * zz, Fma(Splat<VF>(0.080537446f), zz, Splat<VF>(-0.13877685f)),
                     Fma(Splat<VF>(0.19977711f), zz, Splat<VF>(-0.3333295f)));
    const VF angle = across > 0.0f && Abs(z) < 0.41421357f ? Fma(zz * z, p, z) : angle1 - angle0;
    const VF logRise = LogOfRatio(Fma(a0, a0, Splat<VF>(1.0f)), Fma(a1, a1, Splat<VF>(1.0f)), inner * sum);
    const VF beyond = (Abs(d1) - Abs(d0)) - (Abs(a1) - Abs(a0));
    const VF mean = (angle0 + angle1) * 0.5f;
    const VF rise = Fma(
        inner, mean, Fma(sum * 0.5f, angle, Fma(logRise, Splat<VF>(-0.5f), beyond * float(C::kEdgeSlope))));
    return MiddleWhereTiny<C>(rise * perStep, d0, d1);
}
#endif

#if defined(__AVX2__)
// The tanh group in closed form and in float. With ln cosh a = |a| - ln 2 + ln(1 + E),
// E = e^-2|a|, the antiderivative rises between a0 and a1 by
//     k + ln((1 + E1) / (1 + E0)),  k = |a1| - |a0|,  E1 - E0 = E0 (e^-2k - 1),
// each part of the step's size and of a float's relative precision (LogOfRatio), so the
// quotient keeps a float's precision however small the step. Each sample's E is carried to
// the next sample.
struct TanhForm
{
    using Integral = TanhIntegral;
    static VF Carry(VF x)
    {
        const VF a = Clamped(x * float(Integral::kScale), Integral::kScale);
        return VectorExp<SpecialLanes::Leave>(Abs(a) * -2.0f);
    }
    static VF Slopes(VF x0, VF x1, VF e0, VF e1);
};
__attribute__((always_inline)) inline VF TanhForm::Slopes(VF x0, VF x1, VF e0, VF e1)
{
    using C = TanhIntegral;
    const VF scale = Splat<VF>(float(C::kScale));
    const VF d0 = x0 * scale, d1 = x1 * scale;
    const VF a0 = Clamped(d0, C::kScale), a1 = Clamped(d1, C::kScale);
    const VF perStep = 1.0f / (d1 - d0);
    const VF k = Abs(a1) - Abs(a0);
    const VF logRise = LogOfRatio(e0 + 1.0f, e1 + 1.0f, e0 * VectorExpMinusOne(k * -2.0f));
    const VF beyond = (Abs(d1) - Abs(d0)) - k;
    const VF rise = Fma(beyond, Splat<VF>(float(C::kEdgeSlope)), k + logRise);
    return MiddleWhereTiny<C>(rise * perStep, d0, d1);
}
#endif

// Lanes (previous's last, current's first to last but one): each lane's previous input.
static inline VF PreviousLanes(VF previous, VF current)
{
#if defined(__AVX512F__)
    return __builtin_shufflevector(previous, current, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
                                   29, 30);
#elif defined(__AVX2__)
    return __builtin_shufflevector(previous, current, 7, 8, 9, 10, 11, 12, 13, 14);
#else
    return __builtin_shufflevector(previous, current, 3, 4, 5, 6);
#endif
}

// Inputs beyond 1e30 are held there, so that no scaled input or step overflows a float (a NaN
// passes).
static inline VF Limited(VF x)
{
    return Max(Splat<VF>(-1e30f), Min(Splat<VF>(1e30f), x));
}

template <class Form>
static void RunInFloat(const SaturationShaperRecord* record, SaturationHistory* history, const float* input,
                       float* output, int32_t count)
{
    if (count <= 0)
        return;
    const VF gain = Splat<VF>(record->gain), bias = Splat<VF>(record->bias), mix = Splat<VF>(record->mix);
    using C = typename Form::Integral;
    const float lastInput = input[count - 1];
    // The previous scaled input was stored in double; dividing restores the float it came from.
    VF previous = Limited(Splat<VF>(float(history->previousInput / C::kScale)));
    VF previousCarry = Form::Carry(previous);
    VF slopes{};
    // The quotients of one vector of limited inputs after the vector `before`.
    const auto slopesAfter =
        [](VF before, VF beforeCarry, VF limited, VF carry) __attribute__((always_inline))
    {
        return Form::Slopes(PreviousLanes(before, limited), limited, PreviousLanes(beforeCarry, carry),
                            carry);
    };
    const auto work = [&](const float* x, float* y) __attribute__((always_inline))
    {
        const VF current = Load<VF>(x), limited = Limited(current), carry = Form::Carry(limited);
        slopes = slopesAfter(previous, previousCarry, limited, carry);
        previous = limited;
        previousCarry = carry;
        Store(y, Shape(slopes, current, gain, bias, mix));
    };
    const int32_t whole = count / kFloatLanes * kFloatLanes;
    int32_t i = 0;
    // Two vectors a step: the second's loads and carry go ahead of the first's long chain.
    for (; i + 2 * kFloatLanes <= whole; i += 2 * kFloatLanes)
    {
        const VF current0 = Load<VF>(input + i), current1 = Load<VF>(input + i + kFloatLanes);
        const VF limited0 = Limited(current0), limited1 = Limited(current1);
        const VF carry0 = Form::Carry(limited0), carry1 = Form::Carry(limited1);
        const VF slopes0 = slopesAfter(previous, previousCarry, limited0, carry0);
        slopes = slopesAfter(limited0, carry0, limited1, carry1);
        previous = limited1;
        previousCarry = carry1;
        Store(output + i, Shape(slopes0, current0, gain, bias, mix));
        Store(output + i + kFloatLanes, Shape(slopes, current1, gain, bias, mix));
    }
    for (; i < whole; i += kFloatLanes)
        work(input + i, output + i);
    int32_t lastLane = kFloatLanes - 1;
    // The last samples in zero-padded lanes, through the same vector code.
    if (whole < count)
    {
        const int32_t n = count - whole;
        float x[kFloatLanes] = {};
        std::memcpy(x, input + whole, sizeof(float) * size_t(n));
        work(x, x);
        std::memcpy(output + whole, x, sizeof(float) * size_t(n));
        lastLane = n - 1;
    }
    const double d = double(lastInput) * C::kScale, ad = std::fabs(d);
    history->previousInput = d;
    history->previousIntegral =
        (ad > C::kScale ? C::Line(Splat<VD>(ad)) : C::Inside(Splat<VD>(d), Splat<VD>(ad)))[0];
    history->previousSlope = slopes[lastLane];
}

template <class C>
static void RunInDouble(const SaturationShaperRecord* record, SaturationHistory* history, const float* input,
                        float* output, int32_t count)
{
    if (count <= 0)
        return;
    const VF gain = Splat<VF>(record->gain), bias = Splat<VF>(record->bias), mix = Splat<VF>(record->mix);
    double u[kPiece + 1], integral[kPiece + 1];
    u[0] = history->previousInput;
    integral[0] = history->previousIntegral;
    double lastSlope = 0.0;
    const int32_t whole = count / kFloatLanes * kFloatLanes;
    for (int32_t start = 0; start < whole; start += kPiece)
    {
        const int32_t n = whole - start < kPiece ? whole - start : kPiece;
        lastSlope = Piece<C>(input + start, output + start, n, n - 1, u, integral, gain, bias, mix);
        u[0] = u[n];
        integral[0] = integral[n];
    }
    // The last samples in zero-padded lanes, through the same vector code: a sample's value
    // does not depend on where its block was split.
    if (whole < count)
    {
        const int32_t n = count - whole;
        float x[kFloatLanes] = {};
        std::memcpy(x, input + whole, sizeof(float) * size_t(n));
        lastSlope = Piece<C>(x, x, kFloatLanes, n - 1, u, integral, gain, bias, mix);
        std::memcpy(output + whole, x, sizeof(float) * size_t(n));
        u[0] = u[n];
        integral[0] = integral[n];
    }
    history->previousInput = u[0];
    history->previousIntegral = integral[0];
    history->previousSlope = lastSlope;
}

template <class C>
static void Run(const SaturationShaperRecord* record, SaturationHistory* history, const float* input,
                float* output, int32_t count)
{
    if constexpr (requires { C::kLogScale; })
        RunInFloat<LogForm<C>>(record, history, input, output, count);
#if defined(__AVX2__)
    else if constexpr (std::is_same_v<C, ArctangentIntegral>)
        RunInFloat<ArctangentForm>(record, history, input, output, count);
    else if constexpr (std::is_same_v<C, TanhIntegral>)
        RunInFloat<TanhForm>(record, history, input, output, count);
#endif
    else
        RunInDouble<C>(record, history, input, output, count);
}

} // namespace antialiased
