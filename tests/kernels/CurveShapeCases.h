/*
 * Builds a table of curve shapes, each joining a coefficient block to its float and double kernels
 * and to a reference function that evaluates the same block. The references read coefficients by
 * fixed position, so a block and its reference must agree on layout; QuarticBlock, PowerBlock and
 * Joined produce the layouts for the segment shapes. Most references pass coefficients through R
 * or ScaledOffset to reproduce float rounding where the float twin has it, then return a Ref. The
 * split shapes choose one half of a joined block and delegate to the single-segment reference.
 */
#pragma once
// Curve-shape cases shared by the curve kernel tests: one realistic coefficient block per
// shape, its kernels, and a reference written from the shape formulas in double that
// returns an interval (where the kernels may legitimately differ) and the magnitude of the
// terms (which scales the rounding tolerance).

#include "kernels/curves/CurveShapes.h"

#include <cmath>
#include <string>
#include <vector>

namespace curvetest
{

// Single: the float twin's arithmetic (fields and positions rounded to float where its
// contract says so); Double: the double twin's.
enum class Arith
{
    Single,
    Double
};

struct Ref
{
    // References without an allowed spread go through Exact, which sets lo equal to hi and leaves
    // mag as the only source of tolerance.
    double lo, hi; // the value, or an interval of allowed values
    double mag;    // size of the terms, for the rounding tolerance
};

using RefFn = Ref (*)(const double* k, double x, Arith arith);

struct ShapeCase
{
    std::string name;
    // The length varies by shape, from 3 values to 13, and RefFn receives only a pointer, so a
    // block must stay paired with its own reference.
    std::vector<double> block;
    CurveRampKernel* ramp; // null for the two-part shapes
    CurveInputKernel* input;
    // Null for the same cases as ramp, so callers have to check before using either.
    CurveRampKernelDouble* rampDouble;
    CurveInputKernelDouble* inputDouble;
    RefFn reference;
    bool floatRampPositions; // the float ramp rounds its positions to float before use
    bool continuous;
};

inline double R(double v, Arith a)
{
    // The round trip through float keeps the rounding error: 0.1 becomes about 0.1000000015 for
    // Single and stays as it is for Double.
    return a == Arith::Single ? double(float(v)) : v;
}

inline Ref Exact(double v, double mag)
{
    return {v, v, mag};
}

inline Ref LinearRef(const double* k, double x, Arith a)
{
    // k[0] is not used by the formula. x is left unrounded here, unlike in QuadraticRef. With the
    // Linear block, x = 1 gives 0.75 - 0.375 = 0.375.
    const double s = R(k[2], a), b = R(k[1], a);
    return Exact(x * s + b, std::fabs(x * s) + std::fabs(b));
}

inline Ref QuadraticRef(const double* k, double x, Arith a)
{
    const double a2 = R(k[0], a), a1 = R(k[1], a), a0 = R(k[2], a);
    // The float twin works on a float position, so x is rounded before it enters any term.
    x = R(x, a);
    return Exact((a2 * x + a1) * x + a0, std::fabs(a2 * x * x) + std::fabs(a1 * x) + std::fabs(a0));
}

inline Ref BezierRef(const double* k, double x, Arith)
{
    const double a2 = k[0], a1 = k[1], a0 = k[2], tOffset = k[5], rootOffset = k[6], rootScale = k[7],
                 tScale = k[8];
    // The radicand's own rounding moves the square root a lot near zero: take the interval.
    const double m = rootScale * x + rootOffset;
    // 0x1p-53 is the relative error of one double rounding; four of them, scaled by the two terms
    // of m, bound how far the radicand may drift.
    const double dm = 4 * 0x1p-53 * (std::fabs(rootScale * x) + std::fabs(rootOffset));
    double lo = INFINITY, hi = -INFINITY, mag = 0;
    for (double mm : {m - dm, m, m + dm})
    {
        // A radicand below zero is clamped, so the curve stays at its turning point instead of
        // becoming NaN. In the QuadraticBezier block, x = 0 gives m = 0.64, root 0.8 and t = 0; x
        // = 1 gives m = 0.04, root 0.2 and t = 1.
        const double root = std::sqrt(std::fmax(mm, 0.0));
        const double t = root * tScale + tOffset;
        const double y = (a2 * t + a1) * t + a0;
        lo = std::fmin(lo, y);
        hi = std::fmax(hi, y);
        // The last term is the derivative of y in t times the size of the terms of t, which
        // carries the rounding of t over into y. mag is overwritten each pass, so the value from m
        // + dm is returned.
        mag = std::fabs(a2 * t * t) + std::fabs(a1 * t) + std::fabs(a0) +
              std::fabs(2 * a2 * t + a1) * (std::fabs(root * tScale) + std::fabs(tOffset));
    }
    return {lo, hi, mag};
}

inline Ref CubicRef(const double* k, double x, Arith)
{
    const double y = ((k[0] * x + k[1]) * x + k[2]) * x + k[3];
    // Summing absolute terms matters when they cancel: the Cubic block at x = 1 gives y = 0.1
    // while mag is 1.5.
    return Exact(y, std::fabs(k[0] * x * x * x) + std::fabs(k[1] * x * x) + std::fabs(k[2] * x) +
                        std::fabs(k[3]));
}

inline Ref QuarticRefU(const double* k, double u)
{
    // u is already shifted by k[0], so the coefficients start at k[1], highest power first.
    const double c4 = k[1], c3 = k[2], c2 = k[3], c1 = k[4], c0 = k[5];
    const double y = (c1 * u + c0) + u * u * ((c3 * u + c2) + c4 * u * u);
    // Derivative of the polynomial in u. Multiplied by u in mag, it covers the effect on y of a
    // relative rounding error in u.
    const double slope = ((4 * c4 * u + 3 * c3) * u + 2 * c2) * u + c1;
    return Exact(y, std::fabs(c4 * u * u * u * u) + std::fabs(c3 * u * u * u) + std::fabs(c2 * u * u) +
                        std::fabs(c1 * u) + std::fabs(c0) + std::fabs(slope * u));
}

inline Ref QuarticRef(const double* k, double x, Arith)
{
    return QuarticRefU(k, x + k[0]);
}

inline Ref SplitQuarticRef(const double* k, double x, Arith a)
{
    // A joined block holds one segment at 0 to 5, the other at 6 to 11 and the knot at 12. At the
    // knot itself the second segment applies, as in SplitPowerRef.
    return x >= k[12] ? QuarticRef(k + 6, x, a) : QuarticRef(k, x, a);
}

// Power curve; the float twin computes in float with powf or the vector power, so the two
// powers are allowed a small relative error (an interval through the monotone steps).
inline Ref PowerRefWith(const double* k, double x, Arith a, bool libraryDouble)
{
    const double base = R(k[2], a), span = R(k[3], a), e1 = R(k[4], a), e2 = R(k[5], a);
    double u;
    if (a == Arith::Single)
    {
        // Offset and scale are applied in float, in this order, because the rounding of the sum
        // carries into u; computing in double and rounding once at the end could give a different
        // u.
        const float sum = float(x) + float(k[0]);
        u = double(sum * float(k[1]));
    }
    else
    {
        u = (x + k[0]) * k[1];
    }
    // For x before the segment start u is negative, and a fractional exponent then yields NaN. The
    // branch below returns base + span, the end value of the segment, for it.
    const double p = std::pow(u, e1);
    const double mag = std::fabs(base) + std::fabs(span);
    if (std::isnan(p))
        return Exact(base + span, mag); // the clamp turns a NaN power into 0
    // With the library pow in double both deltas vanish and lo equals hi; otherwise each of the
    // two powers gets its own relative error.
    const double delta = libraryDouble ? 0.0 : a == Arith::Single ? 0x1p-19 : 0x1p-46;
    double lo = INFINITY, hi = -INFINITY;
    for (double pp : {p * (1 - delta), p * (1 + delta)})
    {
        // Past the segment end p exceeds 1, and the clamp keeps the base of the second power at 0,
        // so y stays at base + span. At u = 0, p is 0, q is 1 and y is base.
        const double q = std::pow(std::fmax(1 - pp, 0.0), e2);
        for (double qq : {q * (1 - delta), q * (1 + delta)})
        {
            const double y = base + span * (1 - qq);
            lo = std::fmin(lo, y);
            hi = std::fmax(hi, y);
        }
    }
    return {lo, hi, mag};
}

inline Ref PowerRef(const double* k, double x, Arith a)
{
    return PowerRefWith(k, x, a, false);
}

// The split power curve computes in double with the library pow in both twins.
inline Ref SplitPowerRef(const double* k, double x, Arith)
{
    // Arith::Double is passed whatever the twin, so neither the coefficients nor x are rounded to
    // float.
    return PowerRefWith(x < k[12] ? k : k + 6, x, Arith::Double, true);
}

// u = (x - origin) * factor as the twin forms it (float operations for the float twin).
inline double ScaledOffset(double x, double origin, double factor, Arith a)
{
    if (a == Arith::Single)
    {
        // Storing the difference in a float rounds it before the multiplication, as the float twin
        // does.
        const float d = float(x) - float(origin);
        return double(d * float(factor));
    }
    return (x - origin) * factor;
}

inline Ref StairRef(const double* k, double x, Arith a)
{
    const double u = ScaledOffset(x, k[1], k[4], a);
    // The cast truncates towards zero, so u between -1 and 0 still counts as step 0. u must fit in
    // int32_t, as the conversion is undefined otherwise. With the Stair block, x = 1.3 gives u =
    // 2.6, two steps and 2 * 0.25 + 0.1 = 0.6.
    const double steps = double(int32_t(u));
    const double level = R(k[5], a), base = R(k[2], a);
    return Exact(steps * level + base, std::fabs(steps * level) + std::fabs(base));
}

inline Ref PulseRef(const double* k, double x, Arith a)
{
    const double u = ScaledOffset(x, k[1], k[5], a);
    // Even periods give k[2], odd ones k[3]; in the Pulse block x = 0.6 gives u = 1.4, period 1
    // and 0.8. The zero magnitude fits a result that is copied, not computed.
    return Exact((int32_t(u) & 1) == 0 ? R(k[2], a) : R(k[3], a), 0.0);
}

inline double Fraction(double u)
{
    // floor rounds down for negative u as well, so -0.25 gives 0.75. A tiny negative u can round
    // to exactly 1.
    return u - std::floor(u);
}

inline Ref SawRef(const double* k, double x, Arith a)
{
    const double fr = Fraction(ScaledOffset(x, k[1], k[4], a));
    // mag below uses the full amplitude rather than fr * amplitude, so the tolerance does not
    // shrink at the start of a tooth.
    const double amplitude = R(k[3], a), base = R(k[2], a);
    return Exact(fr * amplitude + base, std::fabs(amplitude) + std::fabs(base));
}

inline Ref TriangleRef(const double* k, double x, Arith a)
{
    const double fr = Fraction(ScaledOffset(x, k[1], k[5], a));
    // w falls from 1 at the start of a period to 0 in the middle and rises again, so the value
    // peaks at fr = 0.5. With the Triangle block, fr = 0.25 gives w = 0.5 and 0.5 * 0.9 + 0.1 =
    // 0.55.
    const double w = std::fabs(R(2 * fr - 1, a));
    const double amplitude = R(k[3], a), base = R(k[2], a);
    return Exact((1 - w) * amplitude + base, std::fabs(amplitude) + std::fabs(base));
}

inline Ref SineRef(const double* k, double x, Arith a)
{
    const double amplitude = R(k[3], a), mid = R(k[2], a);
    double t, slack;
    if (a == Arith::Single)
    {
        const float d = float(x) - float(k[1]);
        // Only the subtraction is done in float; the product and the quarter-turn shift are in
        // double, but with constants of float precision. The shift puts a trough, mid - amplitude,
        // at the origin.
        t = double(d) * double(float(k[5])) - double(1.57079637f);
        // The allowance grows with the phase because a relative error in t becomes an absolute
        // error in the angle; the fixed part remains when t is near 0.
        slack = std::fabs(amplitude) * (std::fabs(t) * 0x1p-22 + 0x1p-21);
    }
    else
    {
        t = (x - k[1]) * k[5] - 1.5707963267948966;
        slack = std::fabs(amplitude) * (std::fabs(t) * 0x1p-50 + 0x1p-50);
    }
    const double y = std::sin(t) * amplitude + mid;
    return {y - slack, y + slack, std::fabs(amplitude) + std::fabs(mid)};
}

// Block builders for realistic segments.

// QuarticCoefficients of the segment from (x0, y0) to (x1, y1) with curvature c.
inline std::vector<double> QuarticBlock(double x0, double y0, double x1, double y1, double c)
{
    const double kappa = 1 / (x1 - x0), dy = y1 - y0;
    // In v = (x - x0) * kappa the weights sum to 1, so the segment ends at y1 for any c. For c > 0
    // that is c + (1 - c).
    double s4 = c, s3 = 0, s2 = 0, s1 = 1 - c;
    if (c <= 0)
    {
        // With c = -0.6 the weights are -0.6, 2.4, -3.6 and 2.8, again summing to 1. c = 0 leaves
        // only the linear term, a straight line.
        s3 = -4 * c;
        s2 = 6 * c;
        s1 = 1 - 3 * c;
    }
    // The powers of kappa are folded into the coefficients, so QuarticRefU can work on the plain
    // offset x - x0. x1 must differ from x0.
    return {-x0,
            s4 * std::pow(kappa, 4) * dy,
            s3 * std::pow(kappa, 3) * dy,
            s2 * kappa * kappa * dy,
            s1 * kappa * dy,
            y0};
}

inline std::vector<double> PowerBlock(double x0, double y0, double x1, double y1, double exponent)
{
    // The second exponent is the reciprocal of the first, as PowerRefWith applies them in turn;
    // exponent must not be 0.
    return {-x0, 1 / (x1 - x0), y0, y1 - y0, exponent, 1 / exponent};
}

inline std::vector<double> Joined(std::vector<double> first, const std::vector<double>& second, double knot)
{
    // first is a by-value copy, so the caller's block is untouched. The knot lands at index 12
    // only if both halves have six values.
    first.insert(first.end(), second.begin(), second.end());
    first.push_back(knot);
    return first;
}

inline std::vector<ShapeCase> AllCases()
{
    const double pi = 3.141592653589793;
    // e1 makes 0.65 to that power equal 0.5, so the first half passes 0.35 of its rise at 0.65 of
    // its width. e2 mirrors this: 0.65 of the rise at 0.35 of the width.
    const double e1 = std::log(2.0) / std::log(1 / 0.65), e2 = std::log(2.0) / std::log(1 / 0.35);
    // Rows are aggregate-initialized in the field order of ShapeCase, so the two trailing flags
    // are floatRampPositions and then continuous. Both halves of each split shape meet at (1.0,
    // 0.5), the knot position.
    return {
        {"Linear",
         {2.0, -0.375, 0.75},
         &EvaluateLinearRamp,
         &EvaluateLinear,
         &EvaluateLinearRampDouble,
         &EvaluateLinearDouble,
         LinearRef,
         false,
         true},
        {"Quadratic",
         {0.15, 0.1, 0.25},
         &EvaluateQuadraticRamp,
         &EvaluateQuadratic,
         &EvaluateQuadraticRampDouble,
         &EvaluateQuadraticDouble,
         QuadraticRef,
         true,
         true},
        {"QuadraticBezier",
         {0.6, 0.4, 0.0, 0.0, 0.0, 0.8 / 0.6, 0.64, -0.6, -1 / 0.6},
         &EvaluateQuadraticBezierRamp,
         &EvaluateQuadraticBezier,
         &EvaluateQuadraticBezierRampDouble,
         &EvaluateQuadraticBezierDouble,
         BezierRef,
         false,
         true},
        {"Cubic",
         {0.3, -0.7, 0.4, 0.1},
         &EvaluateCubicRamp,
         &EvaluateCubic,
         &EvaluateCubicRampDouble,
         &EvaluateCubicDouble,
         CubicRef,
         false,
         true},
        {"Quartic", QuarticBlock(0.5, 0.25, 2.0, 1.0, -0.6), &EvaluateQuarticRamp, &EvaluateQuartic,
         &EvaluateQuarticRampDouble, &EvaluateQuarticDouble, QuarticRef, false, true},
        {"SplitQuartic",
         Joined(QuarticBlock(0.0, 0.0, 1.0, 0.5, 0.7), QuarticBlock(1.0, 0.5, 2.0, 1.0, -0.7), 1.0), nullptr,
         &EvaluateSplitQuartic, nullptr, &EvaluateSplitQuarticDouble, SplitQuarticRef, false, true},
        {"PowerCurve", PowerBlock(0.5, 0.2, 2.0, 1.1, std::exp(1.2)), &EvaluatePowerCurveRamp,
         &EvaluatePowerCurve, &EvaluatePowerCurveRampDouble, &EvaluatePowerCurveDouble, PowerRef, true, true},
        {"SplitPowerCurve",
         Joined(PowerBlock(0.0, 0.0, 1.0, 0.5, e1), PowerBlock(1.0, 0.5, 2.0, 1.0, e2), 1.0), nullptr,
         &EvaluateSplitPowerCurve, nullptr, &EvaluateSplitPowerCurveDouble, SplitPowerRef, false, false},
        {"Stair",
         {2.0, 0.0, 0.1, 0.5, 2.0, 0.25},
         &EvaluateStairRamp,
         &EvaluateStair,
         &EvaluateStairRampDouble,
         &EvaluateStairDouble,
         StairRef,
         true,
         false},
        {"Pulse",
         {2.0, 0.25, 0.3, 0.8, 0.25, 4.0},
         &EvaluatePulseRamp,
         &EvaluatePulse,
         &EvaluatePulseRampDouble,
         &EvaluatePulseDouble,
         PulseRef,
         true,
         false},
        {"Sawtooth",
         {2.0, 0.25, 0.1, 0.9, 1.5},
         &EvaluateSawtoothRamp,
         &EvaluateSawtooth,
         &EvaluateSawtoothRampDouble,
         &EvaluateSawtoothDouble,
         SawRef,
         true,
         false},
        {"Triangle",
         {2.0, 0.25, 0.1, 0.9, 0.0, 1.75},
         &EvaluateTriangleRamp,
         &EvaluateTriangle,
         &EvaluateTriangleRampDouble,
         &EvaluateTriangleDouble,
         TriangleRef,
         true,
         false},
        {"Sine",
         {2.0, 0.25, 0.5, 0.4, 0.0, (2 * pi * 3 - pi) / 1.75},
         &EvaluateSineRamp,
         &EvaluateSine,
         &EvaluateSineRampDouble,
         &EvaluateSineDouble,
         SineRef,
         true,
         true},
    };
}

} // namespace curvetest
