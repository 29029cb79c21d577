#pragma once
// One piece of a built control-point curve: its end X and the shape's parameters, held by
// value and copied as plain memory. The parameters sit in the order the curve-shape kernels
// read them (kernels/curves/CurveShapes.h), so a block evaluation hands the segment's own
// fields to the kernel without any repacking; every shape evaluates one value through the
// double kernel of its own class, so single and block evaluation share one formula.

#include <cstdint>

struct MEnvelopePoint;

struct MCurveSegment
{
    enum Type : int32_t
    {
        Constant,
        Linear,
        Quadratic,
        Quartic,
        Power,
        Bezier,
        DoubleQuartic,
        DoublePower,
        Cubic,
        Stairs,
        Pulses,
        Saw,
        Triangles,
        Sines,
        TypeCount
    };

    // v[0] is the end X, v[1..13] the shape's parameters.
    double v[14] = {};
    int32_t type = Constant;

    double EndX() const { return v[0]; }
    void SetEndX(double x) { v[0] = x; }

    // Set-up from the start point P and end point Q; every segment ends at Q's X.
    static MCurveSegment MakeConstant(double y, double endX);
    static MCurveSegment MakeLinear(const MEnvelopePoint& p, const MEnvelopePoint& q);
    static MCurveSegment MakeQuadratic(const MEnvelopePoint& p, const MEnvelopePoint& q, double c);
    static MCurveSegment MakeQuartic(const MEnvelopePoint& p, const MEnvelopePoint& q, double c);
    static MCurveSegment MakePower(const MEnvelopePoint& p, const MEnvelopePoint& q, double c);
    static MCurveSegment MakeBezier(const MEnvelopePoint& p, const MEnvelopePoint& q, double c, double cx);
    static MCurveSegment MakeDoubleQuartic(const MEnvelopePoint& p, const MEnvelopePoint& q, double c);
    static MCurveSegment MakeDoublePower(const MEnvelopePoint& p, const MEnvelopePoint& q, double c);
    // Types 8 to 12; whole selects whole repeat counts (point flag bit 7).
    static MCurveSegment MakePeriodic(int32_t pointType, const MEnvelopePoint& p, const MEnvelopePoint& q,
                                     double c, bool whole);
    // The Hermite cubic through (x0, y0) with slope s0 and (x1, y1) with slope s1.
    static MCurveSegment MakeCubic(double x0, double y0, double s0, double x1, double y1, double s1);
    // The quadratic Bezier from (x0, y0) through the control point (cx, cy) to (x1, y1).
    static MCurveSegment MakeBezierThrough(double x0, double y0, double cx, double cy, double x1, double y1);

    // The cubic's coefficients a, b, c, d (powers of x, highest first); returns x0.
    static double FitCubic(double* out, double x0, double y0, double s0, double x1, double y1, double s1);
    // The repeat count of the periodic shapes for curvature c.
    static double RepeatCount(double c, bool whole);

    double Value(double x) const;
    void RenderRamp(float* out, double start, double step, int32_t count) const;
    void RenderRampDouble(double* out, double start, double step, int32_t count) const;
    void Render(float* out, const float* in, int32_t count) const;
    void RenderDouble(double* out, const double* in, int32_t count) const;
    double SlopeLeft(double x) const;
    double SlopeRight(double x) const;
};
