#pragma once
// Curve-shape evaluators: one kernel per segment shape of a control-point curve, each
// called through its kernel slot. A segment computes its coefficient block once when the
// curve is built and evaluates blocks of positions with these kernels.
//
// Two call forms:
//   ramp:  (block, out, start, step, count)  positions start + i * step
//   input: (block, out, in, count)           positions in[i]; in may be out
// The float kernels write floats, the Double twins write doubles and compute in double.
// count <= 0 reads and writes nothing. No alignment is needed.
//
// A coefficient block is a run of doubles; the field indices below give its layout
// (fields marked "not read" belong to the segment object and only fix the positions).

#include "kernels/KernelSlot.h"

namespace curvefield
{
// LinearCoefficients: value = slope * x + intercept
enum Linear : int32_t
{
    kLinearEndX = 0, // not read
    kLinearIntercept = 1,
    kLinearSlope = 2,
};
// QuadraticCoefficients: (a2 * x + a1) * x + a0
enum Quadratic : int32_t
{
    kQuadraticA2 = 0,
    kQuadraticA1 = 1,
    kQuadraticA0 = 2,
};
// QuadraticBezierCoefficients: t = sqrt(max(rootScale * x + rootOffset, 0)) * tScale + tOffset,
// value (a2 * t + a1) * t + a0
enum QuadraticBezier : int32_t
{
    kBezierA2 = 0,
    kBezierA1 = 1,
    kBezierA0 = 2,
    kBezierIsPlain = 3, // not read: nonzero makes the segment use the quadratic kernels
    kBezierTOffset = 5,
    kBezierRootOffset = 6,
    kBezierRootScale = 7,
    kBezierTScale = 8,
};
// CubicCoefficients: ((a3 * x + a2) * x + a1) * x + a0
enum Cubic : int32_t
{
    kCubicA3 = 0,
    kCubicA2 = 1,
    kCubicA1 = 2,
    kCubicA0 = 3,
};
// QuarticCoefficients: u = x + shift; (c1 * u + c0) + u^2 * ((c3 * u + c2) + c4 * u^2)
enum Quartic : int32_t
{
    kQuarticShift = 0,
    kQuarticC4 = 1,
    kQuarticC3 = 2,
    kQuarticC2 = 3,
    kQuarticC1 = 4,
    kQuarticC0 = 5,
};
// SplitQuarticCoefficients / SplitPowerCurveCoefficients: two one-part blocks and the knot.
enum Split : int32_t
{
    kSplitSecond = 6,
    kSplitKnot = 12,
};
// PowerCurveCoefficients: b = (x + shift) * scale;
// value baseLevel + span * (1 - max(1 - b^innerExponent, 0)^outerExponent)
enum PowerCurve : int32_t
{
    kPowerShift = 0,
    kPowerScale = 1,
    kPowerBaseLevel = 2,
    kPowerSpan = 3,
    kPowerInnerExponent = 4,
    kPowerOuterExponent = 5,
};
// StairCoefficients: trunc((x - originX) * stepsPerUnit) * levelStep + baseLevel
enum Stair : int32_t
{
    kStairEndX = 0, // not read
    kStairOriginX = 1,
    kStairBaseLevel = 2,
    kStairStepWidth = 3, // not read
    kStairStepsPerUnit = 4,
    kStairLevelStep = 5,
};
// PulseCoefficients: evenLevel when trunc((x - originX) * halvesPerUnit) is even, else oddLevel
enum Pulse : int32_t
{
    kPulseEndX = 0, // not read
    kPulseOriginX = 1,
    kPulseEvenLevel = 2,
    kPulseOddLevel = 3,
    kPulseHalfPeriod = 4, // not read
    kPulseHalvesPerUnit = 5,
};
// SawtoothCoefficients: u = (x - originX) * frequency; (u - floor(u)) * amplitude + baseLevel
enum Sawtooth : int32_t
{
    kSawEndX = 0, // not read
    kSawOriginX = 1,
    kSawBaseLevel = 2,
    kSawAmplitude = 3,
    kSawFrequency = 4,
};
// TriangleCoefficients: (1 - |2 * frac(u) - 1|) * amplitude + baseLevel
enum Triangle : int32_t
{
    kTriangleEndX = 0, // not read
    kTriangleOriginX = 1,
    kTriangleBaseLevel = 2,
    kTriangleAmplitude = 3,
    kTriangleFrequency = 5,
};
// SineCoefficients: sin((x - originX) * angularFrequency - pi/2) * amplitude + midLevel
enum Sine : int32_t
{
    kSineEndX = 0, // not read
    kSineOriginX = 1,
    kSineMidLevel = 2,
    kSineAmplitude = 3,
    kSineAngularFrequency = 5,
};
} // namespace curvefield

#define THRUMWELL_CURVE_RAMP                                                                                 \
    (const double* coefficients, float* out, double start, double step, int32_t count)
#define THRUMWELL_CURVE_INPUT (const double* coefficients, float* out, const float* in, int32_t count)
#define THRUMWELL_CURVE_RAMP_DOUBLE                                                                          \
    (const double* coefficients, double* out, double start, double step, int32_t count)
#define THRUMWELL_CURVE_INPUT_DOUBLE                                                                         \
    (const double* coefficients, double* out, const double* in, int32_t count)

using CurveRampKernel = KernelSlot<void THRUMWELL_CURVE_RAMP>;
using CurveInputKernel = KernelSlot<void THRUMWELL_CURVE_INPUT>;
using CurveRampKernelDouble = KernelSlot<void THRUMWELL_CURVE_RAMP_DOUBLE>;
using CurveInputKernelDouble = KernelSlot<void THRUMWELL_CURVE_INPUT_DOUBLE>;

// Float evaluators, then their double twins. The linear input kernels only hand over to the
// scale-and-offset kernels through their slots, so they bind their AVX2 build on AVX-512
// processors as well.
#define THRUMWELL_CURVE_KERNELS(X)                                                                           \
    X(EvaluateLinearRamp, void, THRUMWELL_CURVE_RAMP, Own)                                                   \
    X(EvaluateLinear, void, THRUMWELL_CURVE_INPUT, Avx2ServesAvx512)                                         \
    X(EvaluateQuadraticRamp, void, THRUMWELL_CURVE_RAMP, Own)                                                \
    X(EvaluateQuadratic, void, THRUMWELL_CURVE_INPUT, Own)                                                   \
    X(EvaluateQuadraticBezierRamp, void, THRUMWELL_CURVE_RAMP, Own)                                          \
    X(EvaluateQuadraticBezier, void, THRUMWELL_CURVE_INPUT, Own)                                             \
    X(EvaluateCubicRamp, void, THRUMWELL_CURVE_RAMP, Own)                                                    \
    X(EvaluateCubic, void, THRUMWELL_CURVE_INPUT, Own)                                                       \
    X(EvaluateQuarticRamp, void, THRUMWELL_CURVE_RAMP, Own)                                                  \
    X(EvaluateQuartic, void, THRUMWELL_CURVE_INPUT, Own)                                                     \
    X(EvaluateSplitQuartic, void, THRUMWELL_CURVE_INPUT, Own)                                                \
    X(EvaluatePowerCurveRamp, void, THRUMWELL_CURVE_RAMP, Own)                                               \
    X(EvaluatePowerCurve, void, THRUMWELL_CURVE_INPUT, Own)                                                  \
    X(EvaluateSplitPowerCurve, void, THRUMWELL_CURVE_INPUT, Own)                                             \
    X(EvaluateStairRamp, void, THRUMWELL_CURVE_RAMP, Own)                                                    \
    X(EvaluateStair, void, THRUMWELL_CURVE_INPUT, Own)                                                       \
    X(EvaluatePulseRamp, void, THRUMWELL_CURVE_RAMP, Own)                                                    \
    X(EvaluatePulse, void, THRUMWELL_CURVE_INPUT, Own)                                                       \
    X(EvaluateSawtoothRamp, void, THRUMWELL_CURVE_RAMP, Own)                                                 \
    X(EvaluateSawtooth, void, THRUMWELL_CURVE_INPUT, Own)                                                    \
    X(EvaluateTriangleRamp, void, THRUMWELL_CURVE_RAMP, Own)                                                 \
    X(EvaluateTriangle, void, THRUMWELL_CURVE_INPUT, Own)                                                    \
    X(EvaluateSineRamp, void, THRUMWELL_CURVE_RAMP, Own)                                                     \
    X(EvaluateSine, void, THRUMWELL_CURVE_INPUT, Own)                                                        \
    /* double twins: slot 116 + k is the twin of slot 84 + k */                                              \
    X(EvaluateLinearRampDouble, void, THRUMWELL_CURVE_RAMP_DOUBLE, Own)                                      \
    X(EvaluateLinearDouble, void, THRUMWELL_CURVE_INPUT_DOUBLE, Avx2ServesAvx512)                            \
    X(EvaluateQuadraticRampDouble, void, THRUMWELL_CURVE_RAMP_DOUBLE, Own)                                   \
    X(EvaluateQuadraticDouble, void, THRUMWELL_CURVE_INPUT_DOUBLE, Own)                                      \
    X(EvaluateQuadraticBezierRampDouble, void, THRUMWELL_CURVE_RAMP_DOUBLE, Own)                             \
    X(EvaluateQuadraticBezierDouble, void, THRUMWELL_CURVE_INPUT_DOUBLE, Own)                                \
    X(EvaluateCubicRampDouble, void, THRUMWELL_CURVE_RAMP_DOUBLE, Own)                                       \
    X(EvaluateCubicDouble, void, THRUMWELL_CURVE_INPUT_DOUBLE, Own)                                          \
    X(EvaluateQuarticRampDouble, void, THRUMWELL_CURVE_RAMP_DOUBLE, Own)                                     \
    X(EvaluateQuarticDouble, void, THRUMWELL_CURVE_INPUT_DOUBLE, Own)                                        \
    X(EvaluateSplitQuarticDouble, void, THRUMWELL_CURVE_INPUT_DOUBLE, Own)                                   \
    X(EvaluatePowerCurveRampDouble, void, THRUMWELL_CURVE_RAMP_DOUBLE, Own)                                  \
    X(EvaluatePowerCurveDouble, void, THRUMWELL_CURVE_INPUT_DOUBLE, Own)                                     \
    X(EvaluateSplitPowerCurveDouble, void, THRUMWELL_CURVE_INPUT_DOUBLE, Own)                                \
    X(EvaluateStairRampDouble, void, THRUMWELL_CURVE_RAMP_DOUBLE, Own)                                       \
    X(EvaluateStairDouble, void, THRUMWELL_CURVE_INPUT_DOUBLE, Own)                                          \
    X(EvaluatePulseRampDouble, void, THRUMWELL_CURVE_RAMP_DOUBLE, Own)                                       \
    X(EvaluatePulseDouble, void, THRUMWELL_CURVE_INPUT_DOUBLE, Own)                                          \
    X(EvaluateSawtoothRampDouble, void, THRUMWELL_CURVE_RAMP_DOUBLE, Own)                                    \
    X(EvaluateSawtoothDouble, void, THRUMWELL_CURVE_INPUT_DOUBLE, Own)                                       \
    X(EvaluateTriangleRampDouble, void, THRUMWELL_CURVE_RAMP_DOUBLE, Own)                                    \
    X(EvaluateTriangleDouble, void, THRUMWELL_CURVE_INPUT_DOUBLE, Own)                                       \
    X(EvaluateSineRampDouble, void, THRUMWELL_CURVE_RAMP_DOUBLE, Own)                                        \
    X(EvaluateSineDouble, void, THRUMWELL_CURVE_INPUT_DOUBLE, Own)

THRUMWELL_DECLARE_KERNELS(THRUMWELL_CURVE_KERNELS)
