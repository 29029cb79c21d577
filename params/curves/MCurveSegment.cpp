/*
 * Builds the pieces of an envelope curve and evaluates them. The Make functions turn end points
 * and a curvature into a type and a flat array: the end X at v[0], then coefficients in the layout
 * that the kernels of that type read. The render methods and Value look up the kernels by type and
 * pass them that array; constants are filled directly and never reach a kernel. The slope methods
 * differentiate the coefficients where that is exact and otherwise take a difference of two
 * Values.
 */
#include "params/curves/MCurveSegment.h"

#include "kernels/curves/CurveShapes.h"
#include "kernels/vectorlib/VectorLib.h"
#include "params/curves/MEnvelope.h"

#include <algorithm>
#include <cmath>

namespace
{
namespace cf = curvefield;

// The kernels of one shape and where its kernel block starts: at the end X (offset 0) for the
// shapes whose kernel layout lists it, else at the first parameter. The two-part shapes have no
// ramp kernel of their own: they ramp each half with the one-part kernel.
struct ShapeKernels
{
    int32_t offset;
    CurveRampKernel* ramp;
    CurveInputKernel* input;
    CurveRampKernelDouble* rampDouble;
    CurveInputKernelDouble* inputDouble;
};

// Indexed by the segment type, so the rows must keep the order of the enum. The null row is never
// called, because the render methods return for Constant before the lookup.
const ShapeKernels kShapes[MCurveSegment::TypeCount] = {
    {0, nullptr, nullptr, nullptr, nullptr}, // Constant: vector fills
    {0, &EvaluateLinearRamp, &EvaluateLinear, &EvaluateLinearRampDouble, &EvaluateLinearDouble},
    {1, &EvaluateQuadraticRamp, &EvaluateQuadratic, &EvaluateQuadraticRampDouble, &EvaluateQuadraticDouble},
    {1, &EvaluateQuarticRamp, &EvaluateQuartic, &EvaluateQuarticRampDouble, &EvaluateQuarticDouble},
    {1, &EvaluatePowerCurveRamp, &EvaluatePowerCurve, &EvaluatePowerCurveRampDouble,
     &EvaluatePowerCurveDouble},
    {1, &EvaluateQuadraticBezierRamp, &EvaluateQuadraticBezier, &EvaluateQuadraticBezierRampDouble,
     &EvaluateQuadraticBezierDouble},
    {1, &EvaluateQuarticRamp, &EvaluateSplitQuartic, &EvaluateQuarticRampDouble, &EvaluateSplitQuarticDouble},
    {1, &EvaluatePowerCurveRamp, &EvaluateSplitPowerCurve, &EvaluatePowerCurveRampDouble,
     &EvaluateSplitPowerCurveDouble},
    {1, &EvaluateCubicRamp, &EvaluateCubic, &EvaluateCubicRampDouble, &EvaluateCubicDouble},
    {0, &EvaluateStairRamp, &EvaluateStair, &EvaluateStairRampDouble, &EvaluateStairDouble},
    {0, &EvaluatePulseRamp, &EvaluatePulse, &EvaluatePulseRampDouble, &EvaluatePulseDouble},
    {0, &EvaluateSawtoothRamp, &EvaluateSawtooth, &EvaluateSawtoothRampDouble, &EvaluateSawtoothDouble},
    {0, &EvaluateTriangleRamp, &EvaluateTriangle, &EvaluateTriangleRampDouble, &EvaluateTriangleDouble},
    {0, &EvaluateSineRamp, &EvaluateSine, &EvaluateSineRampDouble, &EvaluateSineDouble},
};

// A Bezier whose X is linear in its parameter evaluates with the quadratic kernels.
const ShapeKernels kPlainBezier = kShapes[MCurveSegment::Quadratic];

MCurveSegment Shaped(MCurveSegment::Type type, double endX)
{
    MCurveSegment s;
    s.type = type;
    s.v[0] = endX;
    return s;
}

void SetQuartic(double* k, double x0, double y0, double x1, double y1, double c)
{
    const double dx = x1 - x0, dy = y1 - y0;
    // The floor keeps the powers of kappa finite when both points share an X.
    const double kappa = 1.0 / std::max(dx, 1e-5);
    double s4 = c, s3 = 0, s2 = 0, s1 = 1 - c;
    if (c <= 0)
    {
        s3 = -4 * c;
        s2 = 6 * c;
        s1 = 1 - 3 * c;
    }
    // The polynomial runs in x - x0 rather than x, so a slope taken from these coefficients has to
    // apply the shift too.
    k[cf::kQuarticShift] = -x0;
    k[cf::kQuarticC4] = s4 * kappa * kappa * kappa * kappa * dy;
    k[cf::kQuarticC3] = s3 * kappa * kappa * kappa * dy;
    k[cf::kQuarticC2] = s2 * kappa * kappa * dy;
    k[cf::kQuarticC1] = s1 * kappa * dy;
    k[cf::kQuarticC0] = y0;
}

// Both x1 - x0 and the exponent are divided by, so neither may be 0.
void SetPower(double* k, double x0, double y0, double x1, double y1, double exponent)
{
    k[cf::kPowerShift] = -x0;
    k[cf::kPowerScale] = 1.0 / (x1 - x0);
    k[cf::kPowerBaseLevel] = y0;
    k[cf::kPowerSpan] = y1 - y0;
    k[cf::kPowerInnerExponent] = exponent;
    k[cf::kPowerOuterExponent] = 1.0 / exponent;
}

// Solves share^e = 1/2 for e: a share of 0.5 gives 1 and a share of 0.25 gives 0.5. The inner
// limit keeps a share of 0 out of the division, the outer one keeps a share of 1, whose logarithm
// is 0, from dividing by zero.
double HalfPowerExponent(double share)
{
    return std::log(2.0) / std::max(std::log(1.0 / std::max(share, 1e-10)), 1e-10);
}

// How many of count ramp positions start + i * step lie before the knot.
int32_t PositionsBefore(double knot, double start, double step, int32_t count)
{
    if (!(start < knot))
        return 0;
    // With start 0, step 0.25 and knot 0.6 this is trunc(2.4) + 1 = 3, for the positions 0, 0.25
    // and 0.5.
    const double k = std::trunc((knot - start) / step) + 1;
    // The comparison is made in double before the cast, since a zero step gives infinity, which no
    // int32_t holds; the whole ramp then lies before the knot.
    return k >= double(count) || !(k >= 0) ? count : int32_t(k);
}
} // namespace

static const ShapeKernels& KernelsOf(const MCurveSegment& s)
{
    // The flag sits in the coefficient block, so it travels with a copied segment. The swap relies
    // on the Bezier's A2, A1 and A0 lying where the quadratic kernels read theirs.
    if (s.type == MCurveSegment::Bezier && s.v[1 + cf::kBezierIsPlain] != 0)
        return kPlainBezier;
    return kShapes[s.type];
}

MCurveSegment MCurveSegment::MakeConstant(double y, double endX)
{
    MCurveSegment s = Shaped(Constant, endX);
    s.v[1] = y;
    return s;
}

// Stored as slope and level at x = 0, so the two points must differ in X. From (1, 2) to (3, 6)
// the slope is 2 and the intercept 0.
MCurveSegment MCurveSegment::MakeLinear(const MEnvelopePoint& p, const MEnvelopePoint& q)
{
    MCurveSegment s = Shaped(Linear, q.x);
    const double a = (q.y - p.y) / (q.x - p.x);
    s.v[cf::kLinearSlope] = a;
    s.v[cf::kLinearIntercept] = p.y - a * p.x;
    return s;
}

MCurveSegment MCurveSegment::MakeQuadratic(const MEnvelopePoint& p, const MEnvelopePoint& q, double c)
{
    MCurveSegment s = Shaped(Quadratic, q.x);
    const double dx = q.x - p.x, dy = q.y - p.y, x0 = p.x;
    // c sets the starting slope as a share of the straight line's: 0 gives the line, 1 starts
    // flat. The quadratic term makes up the rest of the rise, and the result is then expanded into
    // powers of x. From (1, 0) to (3, 4) with c = 0.5, slope is 1 and a is 0.5, giving 0.5 x^2 -
    // 0.5.
    const double slope = (1 - c) * dy / dx, a = (dy - slope * dx) / (dx * dx);
    double* k = s.v + 1;
    k[cf::kQuadraticA2] = a;
    k[cf::kQuadraticA1] = slope - 2 * a * x0;
    k[cf::kQuadraticA0] = a * x0 * x0 - slope * x0 + p.y;
    return s;
}

MCurveSegment MCurveSegment::MakeQuartic(const MEnvelopePoint& p, const MEnvelopePoint& q, double c)
{
    MCurveSegment s = Shaped(Quartic, q.x);
    SetQuartic(s.v + 1, p.x, p.y, q.x, q.y, c);
    return s;
}

MCurveSegment MCurveSegment::MakePower(const MEnvelopePoint& p, const MEnvelopePoint& q, double c)
{
    MCurveSegment s = Shaped(Power, q.x);
    // The exponential keeps the exponent positive for either sign of c and makes c and -c
    // reciprocal: 0 gives 1, 1 gives about 20.1 and -1 about 0.05.
    SetPower(s.v + 1, p.x, p.y, q.x, q.y, std::exp(3 * c));
    return s;
}

MCurveSegment MCurveSegment::MakeBezier(const MEnvelopePoint& p, const MEnvelopePoint& q, double c, double cx)
{
    const double dx = q.x - p.x, dy = q.y - p.y;
    // Maps -1..1 to the box between the points, with 0 in the middle. From (0, 0) to (4, 2), cx =
    // 0.5 and c = 0 put the control point at (3, 1).
    return MakeBezierThrough(p.x, p.y, p.x + (cx + 1) / 2 * dx, p.y + (c + 1) / 2 * dy, q.x, q.y);
}

MCurveSegment MCurveSegment::MakeBezierThrough(double x0, double y0, double cx, double cy, double x1, double y1)
{
    MCurveSegment s = Shaped(Bezier, x1);
    double* k = s.v + 1;
    const double ay = y0 - 2 * cy + y1, by = 2 * (cy - y0);
    // g is the t^2 coefficient of X(t). When it is not near zero, t is found from x as offset +
    // scale * sqrt(root offset + g x), and Y is a quadratic in t. For X values 0, 3 and 4, g is
    // -2, the offset 1.5 and the root offset 9, so x = 4 gives 1.5 - 0.5 = 1.
    const double g = x0 - 2 * cx + x1;
    if (std::fabs(g) >= 1e-10)
    {
        k[cf::kBezierA2] = ay;
        k[cf::kBezierA1] = by;
        k[cf::kBezierA0] = y0;
        k[cf::kBezierIsPlain] = 0;
        k[cf::kBezierTOffset] = (x0 - cx) / g;
        k[cf::kBezierRootOffset] = cx * cx - x0 * x1;
        k[cf::kBezierRootScale] = g;
        k[cf::kBezierTScale] = 1.0 / g;
        return s;
    }
    // X linear in the curve parameter: a polynomial in x.
    const double beta = 1.0 / (x1 - x0), a2 = beta * beta * ay, a1 = -x0 * a2 + beta * by;
    // a1 carries -x0 * a2 once because it serves the constant term; the linear coefficient of the
    // expanded square needs it twice.
    k[cf::kBezierA2] = a2;
    k[cf::kBezierA1] = 2 * (-x0 * a2) + beta * by;
    k[cf::kBezierA0] = y0 - a1 * x0;
    k[cf::kBezierIsPlain] = 1;
    return s;
}

MCurveSegment MCurveSegment::MakeDoubleQuartic(const MEnvelopePoint& p, const MEnvelopePoint& q, double c)
{
    MCurveSegment s = Shaped(DoubleQuartic, q.x);
    const double mx = (p.x + q.x) / 2, my = (p.y + q.y) / 2;
    SetQuartic(s.v + 1, p.x, p.y, mx, my, c);
    // The opposite sign turns the second half about the midpoint, which makes a symmetric S. Both
    // halves pass through (mx, my), so the curve is continuous at the knot.
    SetQuartic(s.v + 1 + cf::kSplitSecond, mx, my, q.x, q.y, -c);
    s.v[1 + cf::kSplitKnot] = mx;
    return s;
}

MCurveSegment MCurveSegment::MakeDoublePower(const MEnvelopePoint& p, const MEnvelopePoint& q, double c)
{
    MCurveSegment s = Shaped(DoublePower, q.x);
    const double mx = (p.x + q.x) / 2, my = (p.y + q.y) / 2;
    // The two shares add up to 1. With c = 0 both exponents are 1; with c = 0.5 the shares are
    // 0.75 and 0.25, giving exponents of about 2.41 and 0.5.
    SetPower(s.v + 1, p.x, p.y, mx, my, HalfPowerExponent(c / 2 + 0.5));
    SetPower(s.v + 1 + cf::kSplitSecond, mx, my, q.x, q.y, HalfPowerExponent(0.5 - c / 2));
    s.v[1 + cf::kSplitKnot] = mx;
    return s;
}

double MCurveSegment::RepeatCount(double c, bool whole)
{
    // The sign of c drops out here. c = 0.25 gives 4 repeats and c = 0.3 gives 5.76, or 6 when
    // whole. The lower limits keep the count above zero, as the step width divides by it.
    const double v = 64 * c * c;
    return whole ? std::max(std::floor(v + 0.5), 1.0) : std::max(v, 0.5);
}

MCurveSegment MCurveSegment::MakePeriodic(int32_t pointType, const MEnvelopePoint& p, const MEnvelopePoint& q,
                                        double c, bool whole)
{
    const double n = RepeatCount(c, whole);
    const double x0 = p.x, y0 = p.y, y1 = q.y, dx = q.x - p.x, dy = y1 - y0;
    // A negative c swaps the two levels for saws, triangles and sines. Stairs ignore the sign, and
    // pulses test it themselves.
    const bool falling = c < -1e-10;
    MCurveSegment s;
    s.v[0] = q.x;
    s.v[1] = x0; // the origin X sits at field 1 in every periodic layout
    switch (pointType)
    {
    case 8:
        s.type = Stairs;
        s.v[cf::kStairBaseLevel] = y0;
        s.v[cf::kStairStepWidth] = dx / n;
        s.v[cf::kStairStepsPerUnit] = n / dx;
        s.v[cf::kStairLevelStep] = dy / n;
        break;
    case 9:
        s.type = Pulses;
        s.v[cf::kPulseEvenLevel] = c > 1e-10 ? y1 : y0;
        s.v[cf::kPulseOddLevel] = c > 1e-10 ? y0 : y1;
        // One period is a high and a low half, so 4 repeats over a width of 2 make eight halves of
        // 0.25.
        s.v[cf::kPulseHalfPeriod] = dx / (2 * n);
        s.v[cf::kPulseHalvesPerUnit] = 2 * n / dx;
        break;
    case 10:
    case 11:
        s.type = pointType == 10 ? Saw : Triangles;
        // Triangles share the saw's base level and amplitude fields; just the frequency differs.
        s.v[cf::kSawBaseLevel] = falling ? y1 : y0;
        s.v[cf::kSawAmplitude] = falling ? y0 - y1 : dy;
        if (pointType == 10)
            s.v[cf::kSawFrequency] = n / dx;
        else
            s.v[cf::kTriangleFrequency] = (n - 0.5) / dx;
        break;
    default: {
        s.type = Sines;
        const double w = falling ? y1 : y0, o = falling ? y0 : y1;
        s.v[cf::kSineMidLevel] = w + (o - w) / 2;
        s.v[cf::kSineAmplitude] = (o - w) / 2;
        s.v[cf::kSineAngularFrequency] = (2 * M_PI * n - M_PI) / dx;
        break;
    }
    }
    return s;
}

double MCurveSegment::FitCubic(double* out, double x0, double y0, double s0, double x1, double y1, double s1)
{
    const double d = x1 - x0;
    // i and h are the square and cubic terms in x - x0 that meet the end level y1 and end slope
    // s1. The outputs are the same cubic expanded in x, highest power first. From (1, 0) to (2, 1)
    // with flat ends, i = 3 and h = -2, which gives -2, 9, -12 and 5. x1 must differ from x0.
    const double i = (3 * (y1 - y0) - (2 * s0 + s1) * d) / (d * d);
    const double h = (y1 - y0 - (d * d * i + d * s0)) / (d * d * d);
    out[0] = h;
    out[1] = i - 3 * h * x0;
    out[2] = 3 * h * x0 * x0 - 2 * i * x0 + s0;
    out[3] = i * x0 * x0 + y0 - (x0 * x0 * h + s0) * x0;
    return x0;
}

MCurveSegment MCurveSegment::MakeCubic(double x0, double y0, double s0, double x1, double y1, double s1)
{
    MCurveSegment s = Shaped(Cubic, x1);
    FitCubic(s.v + 1, x0, y0, s0, x1, y1, s1);
    return s;
}

double MCurveSegment::Value(double x) const
{
    if (type == Constant)
        return v[1];
    double y;
    // A batch of one through the double kernels, so a single value follows the same path as
    // RenderDouble.
    RenderDouble(&y, &x, 1);
    return y;
}

void MCurveSegment::RenderRamp(float* out, double start, double step, int32_t count) const
{
    if (count <= 0)
        return;
    if (type == Constant)
        return VectorSet(out, float(v[1]), count);
    const ShapeKernels& k = KernelsOf(*this);
    const double* block = v + k.offset;
    if (type == DoubleQuartic || type == DoublePower)
    {
        // The second call starts at the position where the first one stopped, with the other
        // half's coefficients. When the ramp lies wholly on one side of the knot, one of the two
        // counts is 0.
        const int32_t first = PositionsBefore(block[cf::kSplitKnot], start, step, count);
        (*k.ramp)(block, out, start, step, first);
        (*k.ramp)(block + cf::kSplitSecond, out + first, start + first * step, step, count - first);
        return;
    }
    (*k.ramp)(block, out, start, step, count);
}

void MCurveSegment::RenderRampDouble(double* out, double start, double step, int32_t count) const
{
    if (count <= 0)
        return;
    if (type == Constant)
        return VectorSetDouble(out, v[1], count);
    const ShapeKernels& k = KernelsOf(*this);
    const double* block = v + k.offset;
    if (type == DoubleQuartic || type == DoublePower)
    {
        // The split must stay the same as in RenderRamp, or the two precisions would change halves
        // at different positions.
        const int32_t first = PositionsBefore(block[cf::kSplitKnot], start, step, count);
        (*k.rampDouble)(block, out, start, step, first);
        (*k.rampDouble)(block + cf::kSplitSecond, out + first, start + first * step, step, count - first);
        return;
    }
    (*k.rampDouble)(block, out, start, step, count);
}

void MCurveSegment::Render(float* out, const float* in, int32_t count) const
{
    if (count <= 0)
        return;
    if (type == Constant)
        return VectorSet(out, float(v[1]), count);
    // The two-part shapes are not divided here: their input kernels get the whole block, with both
    // halves and the knot.
    const ShapeKernels& k = KernelsOf(*this);
    (*k.input)(v + k.offset, out, in, count);
}

void MCurveSegment::RenderDouble(double* out, const double* in, int32_t count) const
{
    if (count <= 0)
        return;
    if (type == Constant)
        return VectorSetDouble(out, v[1], count);
    const ShapeKernels& k = KernelsOf(*this);
    (*k.inputDouble)(v + k.offset, out, in, count);
}

namespace
{
// The exact derivative of the polynomial shapes; false for the shapes that step numerically.
bool ExactSlope(const MCurveSegment& s, double x, double& slope)
{
    const double* k = s.v + 1;
    switch (s.type)
    {
    // Stairs and pulses report 0 even at a jump, where a difference over 1e-10 would give an
    // enormous slope.
    case MCurveSegment::Constant:
    case MCurveSegment::Stairs:
    case MCurveSegment::Pulses:
        slope = 0;
        return true;
    case MCurveSegment::Linear:
        slope = s.v[cf::kLinearSlope];
        return true;
    case MCurveSegment::Quadratic:
        slope = 2 * k[cf::kQuadraticA2] * x + k[cf::kQuadraticA1];
        return true;
    case MCurveSegment::Quartic: {
        // The quartic's coefficients are relative to the start X, unlike the quadratic's and
        // cubic's, which take x directly.
        const double u = x + k[cf::kQuarticShift];
        slope = ((4 * k[cf::kQuarticC4] * u + 3 * k[cf::kQuarticC3]) * u + 2 * k[cf::kQuarticC2]) * u +
                k[cf::kQuarticC1];
        return true;
    }
    case MCurveSegment::Cubic:
        slope = (3 * k[cf::kCubicA3] * x + 2 * k[cf::kCubicA2]) * x + k[cf::kCubicA1];
        return true;
    default:
        return false;
    }
}
} // namespace

double MCurveSegment::SlopeLeft(double x) const
{
    double slope;
    if (ExactSlope(*this, x, slope))
        return slope;
    // Steps backwards, so at the end X both samples lie within this segment. The values have to be
    // double: near 1, a float cannot tell x from x - 1e-10.
    return (Value(x) - Value(x - 1e-10)) * 1e10;
}

double MCurveSegment::SlopeRight(double x) const
{
    double slope;
    if (ExactSlope(*this, x, slope))
        return slope;
    // Steps forwards, which keeps both samples inside the segment when x is its start.
    return (Value(x + 1e-10) - Value(x)) * 1e10;
}
