// Double curve-shape evaluators (the twins of the float ones, computing and writing
// doubles), compiled once per instruction-set build.
#include "kernels/curves/CurveShapes.h"
#include "kernels/small/DoubleVectorOps.h"
#include "kernels/small/SmallVectorOps.h"
#include "kernels/vectorlib/VectorLib.h"

#include "kernels/common/BuildBegin.inl"
#include "kernels/common/VectorMathDouble.inl"
#include "kernels/curves/CurveKernelSupport.inl"

namespace
{
namespace cf = curvefield;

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

static inline double PowerPartDouble(const double* k, double x)
{
    const double u = (x + k[cf::kPowerShift]) * k[cf::kPowerScale];
    const double p = __builtin_pow(u, k[cf::kPowerInnerExponent]);
    const double d = Max(1.0 - p, 0.0); // a NaN power becomes 0
    const double q = __builtin_pow(d, k[cf::kPowerOuterExponent]);
    return Fma(1.0 - q, k[cf::kPowerSpan], k[cf::kPowerBaseLevel]);
}

static inline VD PowLanes(VD base, VD exponent)
{
#if defined(__AVX2__)
    return CurveVectorPowDouble(base, exponent);
#else
    VD r;
    for (int i = 0; i < kDoubleLanes; ++i)
        r[i] = __builtin_pow(base[i], exponent[i]);
    return r;
#endif
}

static inline VD SinLanes(VD angle)
{
#if defined(__AVX2__)
    return CurveVectorSinDouble(angle);
#else
    VD r;
    for (int i = 0; i < kDoubleLanes; ++i)
        r[i] = __builtin_sin(angle[i]);
    return r;
#endif
}

// The power curve in double: pairs of elements take the vector power in the wide builds,
// the last element of an odd count the library pow.
static void EvaluatePowerShapeDouble(const double* k, double* out, const double* in, int32_t count)
{
    const double offset = k[cf::kPowerShift], scale = k[cf::kPowerScale];
    const double base = k[cf::kPowerBaseLevel], span = k[cf::kPowerSpan];
    const double inner = k[cf::kPowerInnerExponent], outer = k[cf::kPowerOuterExponent];
    const auto lanes = [=](VD x) {
        const VD u = (x + offset) * scale;
        const VD p = PowLanes(u, Splat<VD>(inner));
        const VD d = Max(1.0 - p, Splat<VD>(0.0));
        const VD q = PowLanes(d, Splat<VD>(outer));
        return Fma(1.0 - q, Splat<VD>(span), Splat<VD>(base));
    };
    const auto single = [k](double x) { return PowerPartDouble(k, x); };
    MapDoubleBlocked(out, in, count, count & ~1, lanes, single);
}

// The sine shape in double; the phase offset is the double pi/2.
static void EvaluateSineShapeDouble(const double* k, double* out, const double* in, int32_t count)
{
    const double origin = k[cf::kSineOriginX], omega = k[cf::kSineAngularFrequency];
    const double mid = k[cf::kSineMidLevel], amplitude = k[cf::kSineAmplitude];
    const auto lanes = [=](VD x) {
        const VD t = Fma(x - origin, Splat<VD>(omega), Splat<VD>(-1.5707963267948966));
        return Fma(SinLanes(t), Splat<VD>(amplitude), Splat<VD>(mid));
    };
    const auto single = [=](double x) {
        const double t = Fma(x - origin, omega, -1.5707963267948966);
        return Fma(__builtin_sin(t), amplitude, mid);
    };
    MapDoubleBlocked(out, in, count, count & ~1, lanes, single);
}

static inline void FillPositions(double* out, double start, double step, int32_t count)
{
    if (Abs(step) >= 1e-10)
        CallSlot<::FillRampDouble>(out, count, start, step);
    else
        VectorSetDouble(out, start, count);
}

static inline auto QuadraticShape(const double* k)
{
    const double a2 = k[cf::kQuadraticA2], a1 = k[cf::kQuadraticA1], a0 = k[cf::kQuadraticA0];
    return [=](auto x) {
        using T = decltype(x);
        return Fma(Fma(x, Splat<T>(a2), Splat<T>(a1)), x, Splat<T>(a0));
    };
}

static inline auto BezierShape(const double* k)
{
    const double a2 = k[cf::kBezierA2], a1 = k[cf::kBezierA1], a0 = k[cf::kBezierA0];
    const double tOffset = k[cf::kBezierTOffset], rootOffset = k[cf::kBezierRootOffset];
    const double rootScale = k[cf::kBezierRootScale], tScale = k[cf::kBezierTScale];
    return [=](auto x) {
        using T = decltype(x);
        const T radicand = Max(Fma(x, Splat<T>(rootScale), Splat<T>(rootOffset)), T{}); // NaN becomes 0
        const T t = Fma(Sqrt(radicand), Splat<T>(tScale), Splat<T>(tOffset));
        return Fma(Fma(t, Splat<T>(a2), Splat<T>(a1)), t, Splat<T>(a0));
    };
}

static inline auto CubicShape(const double* k)
{
    const double a3 = k[cf::kCubicA3], a2 = k[cf::kCubicA2], a1 = k[cf::kCubicA1], a0 = k[cf::kCubicA0];
    return [=](auto x) {
        using T = decltype(x);
        return Fma(Fma(Fma(x, Splat<T>(a3), Splat<T>(a2)), x, Splat<T>(a1)), x, Splat<T>(a0));
    };
}

static inline auto StairShape(const double* k)
{
    const double origin = k[cf::kStairOriginX], base = k[cf::kStairBaseLevel];
    const double perUnit = k[cf::kStairStepsPerUnit], level = k[cf::kStairLevelStep];
    return [=](auto x) {
        using T = decltype(x);
        const T steps = ToReal(TruncToInt((x - origin) * perUnit));
        return Fma(steps, Splat<T>(level), Splat<T>(base));
    };
}

// The levels are copied as stored, bit for bit.
static inline auto PulseShape(const double* k)
{
    const double origin = k[cf::kPulseOriginX], perUnit = k[cf::kPulseHalvesPerUnit];
    const double even = k[cf::kPulseEvenLevel], odd = k[cf::kPulseOddLevel];
    return [=](auto x) {
        using T = decltype(x);
        return IsEven(TruncToInt((x - origin) * perUnit)) ? Splat<T>(even) : Splat<T>(odd);
    };
}

static inline auto SawtoothShape(const double* k)
{
    const double origin = k[cf::kSawOriginX], frequency = k[cf::kSawFrequency];
    const double base = k[cf::kSawBaseLevel], amplitude = k[cf::kSawAmplitude];
    return [=](auto x) {
        using T = decltype(x);
        const T u = (x - origin) * frequency;
        return Fma(u - Floor(u), Splat<T>(amplitude), Splat<T>(base));
    };
}

static inline auto TriangleShape(const double* k)
{
    const double origin = k[cf::kTriangleOriginX], frequency = k[cf::kTriangleFrequency];
    const double base = k[cf::kTriangleBaseLevel], amplitude = k[cf::kTriangleAmplitude];
    return [=](auto x) {
        using T = decltype(x);
        const T u = (x - origin) * frequency;
        const T w = Abs(Fma(Splat<T>(2.0), u - Floor(u), Splat<T>(-1.0)));
        return Fma(Splat<T>(1.0) - w, Splat<T>(amplitude), Splat<T>(base));
    };
}
} // namespace

void EvaluateLinearRampDouble(const double* k, double* out, double start, double step, int32_t count)
{
    const double slope = k[curvefield::kLinearSlope];
    RampDouble(out, Fma(slope, start, k[curvefield::kLinearIntercept]), slope * step, count,
               [](auto v) { return v; });
}

void EvaluateLinearDouble(const double* k, double* out, const double* in, int32_t count)
{
    CallSlot<::ScaleOffsetDouble>(out, in, count, k[curvefield::kLinearSlope],
                                  k[curvefield::kLinearIntercept]);
}

void EvaluateQuadraticRampDouble(const double* k, double* out, double start, double step, int32_t count)
{
    RampDouble(out, start, step, count, QuadraticShape(k));
}

void EvaluateQuadraticDouble(const double* k, double* out, const double* in, int32_t count)
{
    MapDouble(out, in, count, QuadraticShape(k));
}

void EvaluateQuadraticBezierRampDouble(const double* k, double* out, double start, double step, int32_t count)
{
    RampDouble(out, start, step, count, BezierShape(k));
}

void EvaluateQuadraticBezierDouble(const double* k, double* out, const double* in, int32_t count)
{
    MapDouble(out, in, count, BezierShape(k));
}

void EvaluateCubicRampDouble(const double* k, double* out, double start, double step, int32_t count)
{
    RampDouble(out, start, step, count, CubicShape(k));
}

void EvaluateCubicDouble(const double* k, double* out, const double* in, int32_t count)
{
    MapDouble(out, in, count, CubicShape(k));
}

void EvaluateQuarticRampDouble(const double* k, double* out, double start, double step, int32_t count)
{
    const QuarticPart part(k);
    RampDouble(out, start + part.shift, step, count, part);
}

void EvaluateQuarticDouble(const double* k, double* out, const double* in, int32_t count)
{
    const QuarticPart part(k);
    MapDouble(out, in, count, [part](auto x) { return part(x + part.shift); });
}

void EvaluateSplitQuarticDouble(const double* k, double* out, const double* in, int32_t count)
{
    const QuarticPart first(k), second(k + curvefield::kSplitSecond);
    const double knot = k[curvefield::kSplitKnot];
    MapDouble(out, in, count, [=](auto x) {
        const auto a = first(x + first.shift);
        const auto b = second(x + second.shift);
        return x >= knot ? b : a;
    });
}

void EvaluatePowerCurveRampDouble(const double* k, double* out, double start, double step, int32_t count)
{
    if (count <= 0)
        return;
    FillPositions(out, start, step, count);
    EvaluatePowerShapeDouble(k, out, out, count);
}

void EvaluatePowerCurveDouble(const double* k, double* out, const double* in, int32_t count)
{
    EvaluatePowerShapeDouble(k, out, in, count);
}

void EvaluateSplitPowerCurveDouble(const double* k, double* out, const double* in, int32_t count)
{
    const double knot = k[curvefield::kSplitKnot];
    for (int32_t i = 0; i < count; ++i)
    {
        const double x = in[i];
        out[i] = PowerPartDouble(x < knot ? k : k + curvefield::kSplitSecond, x);
    }
}

void EvaluateStairRampDouble(const double* k, double* out, double start, double step, int32_t count)
{
    if (count <= 0)
        return;
    FillPositions(out, start, step, count);
    MapDouble(out, out, count, StairShape(k));
}

void EvaluateStairDouble(const double* k, double* out, const double* in, int32_t count)
{
    MapDouble(out, in, count, StairShape(k));
}

void EvaluatePulseRampDouble(const double* k, double* out, double start, double step, int32_t count)
{
    RampDouble(out, start, step, count, PulseShape(k));
}

void EvaluatePulseDouble(const double* k, double* out, const double* in, int32_t count)
{
    MapDouble(out, in, count, PulseShape(k));
}

void EvaluateSawtoothRampDouble(const double* k, double* out, double start, double step, int32_t count)
{
    RampDouble(out, start, step, count, SawtoothShape(k));
}

void EvaluateSawtoothDouble(const double* k, double* out, const double* in, int32_t count)
{
    MapDouble(out, in, count, SawtoothShape(k));
}

void EvaluateTriangleRampDouble(const double* k, double* out, double start, double step, int32_t count)
{
    RampDouble(out, start, step, count, TriangleShape(k));
}

void EvaluateTriangleDouble(const double* k, double* out, const double* in, int32_t count)
{
    MapDouble(out, in, count, TriangleShape(k));
}

void EvaluateSineRampDouble(const double* k, double* out, double start, double step, int32_t count)
{
    if (count <= 0)
        return;
    FillPositions(out, start, step, count);
    EvaluateSineShapeDouble(k, out, out, count);
}

void EvaluateSineDouble(const double* k, double* out, const double* in, int32_t count)
{
    EvaluateSineShapeDouble(k, out, in, count);
}

#include "kernels/common/BuildEnd.inl"
