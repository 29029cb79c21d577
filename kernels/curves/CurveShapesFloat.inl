// Float curve-shape evaluators, compiled once per instruction-set build.
#include "kernels/curves/CurveShapes.h"
#include "kernels/small/DoubleVectorOps.h"
#include "kernels/small/SmallVectorOps.h"
#include "kernels/vectorlib/VectorLib.h"

#include "kernels/common/BuildBegin.inl"
#include "kernels/common/VectorMath.inl"
#include "kernels/curves/CurveKernelSupport.inl"

namespace
{
namespace cf = curvefield;

// A quartic in u with the coefficients of one block (double arithmetic).
struct QuarticPart
{
    double shift, c4, c3, c2, c1, c0;

    explicit QuarticPart(const double* k)
        : shift(k[cf::kQuarticShift]), c4(k[cf::kQuarticC4]), c3(k[cf::kQuarticC3]), c2(k[cf::kQuarticC2]),
          c1(k[cf::kQuarticC1]), c0(k[cf::kQuarticC0])
    {}
    template <typename T> T operator()(T u) const
    {
        const T u2 = u * u;
        T a = Fma(u, Splat<T>(c3), Splat<T>(c2));
        a = Fma(u2, Splat<T>(c4), a);
        const T b = Fma(u, Splat<T>(c1), Splat<T>(c0));
        return Fma(u2, a, b);
    }
};

// One power-curve block's steps in double with the library pow (split power curve).
static inline double PowerPartDouble(const double* k, double x)
{
    const double u = (x + k[cf::kPowerShift]) * k[cf::kPowerScale];
    const double p = __builtin_pow(u, k[cf::kPowerInnerExponent]);
    const double d = Max(1.0 - p, 0.0); // a NaN power becomes 0
    const double q = __builtin_pow(d, k[cf::kPowerOuterExponent]);
    return Fma(1.0 - q, k[cf::kPowerSpan], k[cf::kPowerBaseLevel]);
}

static inline VF PowLanes(VF base, VF exponent)
{
#if defined(__AVX2__)
    return VectorPow(base, exponent);
#else
    VF r;
    for (int i = 0; i < kFloatLanes; ++i)
        r[i] = __builtin_powf(base[i], exponent[i]);
    return r;
#endif
}

static inline VF SinLanes(VF angle)
{
#if defined(__AVX2__)
    return VectorSin(angle);
#else
    VF r;
    for (int i = 0; i < kFloatLanes; ++i)
        r[i] = __builtin_sinf(angle[i]);
    return r;
#endif
}

// The power curve in single precision over an input array (in may be out). The first
// 4 * floor(count / 4) elements take the vector power in the wide builds, the rest powf.
static void EvaluatePowerShape(const double* k, float* out, const float* in, int32_t count)
{
    const float offset = float(k[cf::kPowerShift]), scale = float(k[cf::kPowerScale]);
    const float base = float(k[cf::kPowerBaseLevel]), span = float(k[cf::kPowerSpan]);
    const float inner = float(k[cf::kPowerInnerExponent]), outer = float(k[cf::kPowerOuterExponent]);
    const auto lanes = [=](VF x) {
        const VF u = (x + offset) * scale;
        const VF p = PowLanes(u, Splat<VF>(inner));
        const VF d = Max(1.0f - p, Splat<VF>(0.0f));
        const VF q = PowLanes(d, Splat<VF>(outer));
        return Fma(1.0f - q, Splat<VF>(span), Splat<VF>(base));
    };
    const auto single = [=](float x) {
        const float u = (x + offset) * scale;
        const float p = __builtin_powf(u, inner);
        const float d = Max(1.0f - p, 0.0f);
        const float q = __builtin_powf(d, outer);
        return Fma(1.0f - q, span, base);
    };
    MapFloatBlocked(out, in, count, count & ~3, lanes, single);
}

// The sine shape in single precision; the phase offset is pi/2 rounded to float.
static void EvaluateSineShape(const double* k, float* out, const float* in, int32_t count)
{
    const float origin = float(k[cf::kSineOriginX]), omega = float(k[cf::kSineAngularFrequency]);
    const float mid = float(k[cf::kSineMidLevel]), amplitude = float(k[cf::kSineAmplitude]);
    const auto lanes = [=](VF x) {
        const VF t = Fma(x - origin, Splat<VF>(omega), Splat<VF>(-1.57079637f));
        return Fma(SinLanes(t), Splat<VF>(amplitude), Splat<VF>(mid));
    };
    const auto single = [=](float x) {
        const float t = Fma(x - origin, omega, -1.57079637f);
        return Fma(__builtin_sinf(t), amplitude, mid);
    };
    MapFloatBlocked(out, in, count, count & ~3, lanes, single);
}

static inline auto StairShape(const double* k)
{
    const float origin = float(k[cf::kStairOriginX]), base = float(k[cf::kStairBaseLevel]);
    const float perUnit = float(k[cf::kStairStepsPerUnit]), level = float(k[cf::kStairLevelStep]);
    return [=](auto x) {
        using T = decltype(x);
        const T steps = ToReal(TruncToInt((x - origin) * perUnit));
        return Fma(steps, Splat<T>(level), Splat<T>(base));
    };
}

// Positions for the fill-then-evaluate ramps: the ramp itself, or float(start) everywhere
// when the step is too small to move (or NaN).
static inline void FillPositions(float* out, double start, double step, int32_t count)
{
    if (Abs(step) >= 1e-10)
        CallSlot<::FillRamp>(out, count, start, step);
    else
        VectorSet(out, float(start), count);
}

static inline auto QuadraticShape(const double* k)
{
    const float a2 = float(k[cf::kQuadraticA2]), a1 = float(k[cf::kQuadraticA1]),
                a0 = float(k[cf::kQuadraticA0]);
    return [=](auto x) {
        using T = decltype(x);
        return Fma(Fma(Splat<T>(a2), x, Splat<T>(a1)), x, Splat<T>(a0));
    };
}

static inline auto BezierShape(const double* k)
{
    const double a2 = k[cf::kBezierA2], a1 = k[cf::kBezierA1], a0 = k[cf::kBezierA0];
    const double tOffset = k[cf::kBezierTOffset], rootOffset = k[cf::kBezierRootOffset];
    const double rootScale = k[cf::kBezierRootScale], tScale = k[cf::kBezierTScale];
    return [=](auto x) {
        using T = decltype(x);
        const T radicand = Max(Fma(Splat<T>(rootScale), x, Splat<T>(rootOffset)), T{}); // NaN becomes 0
        const T t = Fma(Sqrt(radicand), Splat<T>(tScale), Splat<T>(tOffset));
        return Fma(Fma(Splat<T>(a2), t, Splat<T>(a1)), t, Splat<T>(a0));
    };
}

static inline auto CubicShape(const double* k)
{
    const double a3 = k[cf::kCubicA3], a2 = k[cf::kCubicA2], a1 = k[cf::kCubicA1], a0 = k[cf::kCubicA0];
    return [=](auto x) {
        using T = decltype(x);
        return Fma(Fma(Fma(Splat<T>(a3), x, Splat<T>(a2)), x, Splat<T>(a1)), x, Splat<T>(a0));
    };
}

static inline auto PulseShape(const double* k)
{
    const float origin = float(k[cf::kPulseOriginX]), perUnit = float(k[cf::kPulseHalvesPerUnit]);
    const float even = float(k[cf::kPulseEvenLevel]), odd = float(k[cf::kPulseOddLevel]);
    return [=](auto x) {
        using T = decltype(x);
        return IsEven(TruncToInt((x - origin) * perUnit)) ? Splat<T>(even) : Splat<T>(odd);
    };
}

static inline auto SawtoothShape(const double* k)
{
    const float origin = float(k[cf::kSawOriginX]), frequency = float(k[cf::kSawFrequency]);
    const float base = float(k[cf::kSawBaseLevel]), amplitude = float(k[cf::kSawAmplitude]);
    return [=](auto x) {
        using T = decltype(x);
        const T u = (x - origin) * frequency;
        return Fma(u - Floor(u), Splat<T>(amplitude), Splat<T>(base));
    };
}

static inline auto TriangleShape(const double* k)
{
    const float origin = float(k[cf::kTriangleOriginX]), frequency = float(k[cf::kTriangleFrequency]);
    const float base = float(k[cf::kTriangleBaseLevel]), amplitude = float(k[cf::kTriangleAmplitude]);
    return [=](auto x) {
        using T = decltype(x);
        const T u = (x - origin) * frequency;
        const T w = Abs(Fma(Splat<T>(2.0f), u - Floor(u), Splat<T>(-1.0f)));
        return Fma(Splat<T>(1.0f) - w, Splat<T>(amplitude), Splat<T>(base));
    };
}
} // namespace

void EvaluateLinearRamp(const double* k, float* out, double start, double step, int32_t count)
{
    // The ramp runs over the values: v = start * slope + intercept, dv = step * slope.
    const double slope = k[curvefield::kLinearSlope];
    RampWidened(out, Fma(start, slope, k[curvefield::kLinearIntercept]), step * slope, count,
                [](auto v) { return v; });
}

void EvaluateLinear(const double* k, float* out, const float* in, int32_t count)
{
    CallSlot<::ScaleOffset>(out, in, count, float(k[curvefield::kLinearSlope]),
                            float(k[curvefield::kLinearIntercept]));
}

void EvaluateQuadraticRamp(const double* k, float* out, double start, double step, int32_t count)
{
    RampFloat(out, start, step, count, QuadraticShape(k));
}

void EvaluateQuadratic(const double* k, float* out, const float* in, int32_t count)
{
    MapFloat(out, in, count, QuadraticShape(k));
}

void EvaluateQuadraticBezierRamp(const double* k, float* out, double start, double step, int32_t count)
{
    RampWidened(out, start, step, count, BezierShape(k));
}

void EvaluateQuadraticBezier(const double* k, float* out, const float* in, int32_t count)
{
    MapWidened(out, in, count, BezierShape(k));
}

void EvaluateCubicRamp(const double* k, float* out, double start, double step, int32_t count)
{
    RampWidened(out, start, step, count, CubicShape(k));
}

void EvaluateCubic(const double* k, float* out, const float* in, int32_t count)
{
    MapWidened(out, in, count, CubicShape(k));
}

void EvaluateQuarticRamp(const double* k, float* out, double start, double step, int32_t count)
{
    // u itself is ramped: shift is added to start once.
    const QuarticPart part(k);
    RampWidened(out, start + part.shift, step, count, part);
}

void EvaluateQuartic(const double* k, float* out, const float* in, int32_t count)
{
    const QuarticPart part(k);
    MapWidened(out, in, count, [part](auto x) { return part(x + part.shift); });
}

void EvaluateSplitQuartic(const double* k, float* out, const float* in, int32_t count)
{
    const QuarticPart first(k), second(k + curvefield::kSplitSecond);
    const double knot = k[curvefield::kSplitKnot];
    MapWidened(out, in, count, [=](auto x) {
        const auto a = first(x + first.shift);
        const auto b = second(x + second.shift);
        return x >= knot ? b : a;
    });
}

void EvaluatePowerCurveRamp(const double* k, float* out, double start, double step, int32_t count)
{
    if (count <= 0)
        return;
    FillPositions(out, start, step, count);
    EvaluatePowerShape(k, out, out, count);
}

void EvaluatePowerCurve(const double* k, float* out, const float* in, int32_t count)
{
    EvaluatePowerShape(k, out, in, count);
}

void EvaluateSplitPowerCurve(const double* k, float* out, const float* in, int32_t count)
{
    // Library pow per element in every build; x < knot takes the first part (NaN the second).
    const double knot = k[curvefield::kSplitKnot];
    for (int32_t i = 0; i < count; ++i)
    {
        const double x = in[i];
        out[i] = float(PowerPartDouble(x < knot ? k : k + curvefield::kSplitSecond, x));
    }
}

void EvaluateStairRamp(const double* k, float* out, double start, double step, int32_t count)
{
    if (count <= 0)
        return;
    FillPositions(out, start, step, count);
    MapFloat(out, out, count, StairShape(k));
}

void EvaluateStair(const double* k, float* out, const float* in, int32_t count)
{
    MapFloat(out, in, count, StairShape(k));
}

void EvaluatePulseRamp(const double* k, float* out, double start, double step, int32_t count)
{
    RampFloat(out, start, step, count, PulseShape(k));
}

void EvaluatePulse(const double* k, float* out, const float* in, int32_t count)
{
    MapFloat(out, in, count, PulseShape(k));
}

void EvaluateSawtoothRamp(const double* k, float* out, double start, double step, int32_t count)
{
    RampFloat(out, start, step, count, SawtoothShape(k));
}

void EvaluateSawtooth(const double* k, float* out, const float* in, int32_t count)
{
    MapFloat(out, in, count, SawtoothShape(k));
}

void EvaluateTriangleRamp(const double* k, float* out, double start, double step, int32_t count)
{
    RampFloat(out, start, step, count, TriangleShape(k));
}

void EvaluateTriangle(const double* k, float* out, const float* in, int32_t count)
{
    MapFloat(out, in, count, TriangleShape(k));
}

void EvaluateSineRamp(const double* k, float* out, double start, double step, int32_t count)
{
    if (count <= 0)
        return;
    FillPositions(out, start, step, count);
    EvaluateSineShape(k, out, out, count);
}

void EvaluateSine(const double* k, float* out, const float* in, int32_t count)
{
    EvaluateSineShape(k, out, in, count);
}

#include "kernels/common/BuildEnd.inl"
