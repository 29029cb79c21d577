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

using CurveRampKernel =
    KernelSlot<void(const double* coefficients, float* out, double start, double step, int32_t count)>;
using CurveInputKernel =
    KernelSlot<void(const double* coefficients, float* out, const float* in, int32_t count)>;
using CurveRampKernelDouble =
    KernelSlot<void(const double* coefficients, double* out, double start, double step, int32_t count)>;
using CurveInputKernelDouble =
    KernelSlot<void(const double* coefficients, double* out, const double* in, int32_t count)>;

// Float evaluators (slots 84 to 107).
extern CurveRampKernel EvaluateLinearRamp;          // 84
extern CurveInputKernel EvaluateLinear;             // 85
extern CurveRampKernel EvaluateQuadraticRamp;       // 86
extern CurveInputKernel EvaluateQuadratic;          // 87
extern CurveRampKernel EvaluateQuadraticBezierRamp; // 88
extern CurveInputKernel EvaluateQuadraticBezier;    // 89
extern CurveRampKernel EvaluateCubicRamp;           // 90
extern CurveInputKernel EvaluateCubic;              // 91
extern CurveRampKernel EvaluateQuarticRamp;         // 92
extern CurveInputKernel EvaluateQuartic;            // 93
extern CurveInputKernel EvaluateSplitQuartic;       // 94
extern CurveRampKernel EvaluatePowerCurveRamp;      // 95
extern CurveInputKernel EvaluatePowerCurve;         // 96
extern CurveInputKernel EvaluateSplitPowerCurve;    // 97
extern CurveRampKernel EvaluateStairRamp;           // 98
extern CurveInputKernel EvaluateStair;              // 99
extern CurveRampKernel EvaluatePulseRamp;           // 100
extern CurveInputKernel EvaluatePulse;              // 101
extern CurveRampKernel EvaluateSawtoothRamp;        // 102
extern CurveInputKernel EvaluateSawtooth;           // 103
extern CurveRampKernel EvaluateTriangleRamp;        // 104
extern CurveInputKernel EvaluateTriangle;           // 105
extern CurveRampKernel EvaluateSineRamp;            // 106
extern CurveInputKernel EvaluateSine;               // 107

// Double twins (slots 116 to 139; slot 116 + k is the twin of slot 84 + k).
extern CurveRampKernelDouble EvaluateLinearRampDouble;          // 116
extern CurveInputKernelDouble EvaluateLinearDouble;             // 117
extern CurveRampKernelDouble EvaluateQuadraticRampDouble;       // 118
extern CurveInputKernelDouble EvaluateQuadraticDouble;          // 119
extern CurveRampKernelDouble EvaluateQuadraticBezierRampDouble; // 120
extern CurveInputKernelDouble EvaluateQuadraticBezierDouble;    // 121
extern CurveRampKernelDouble EvaluateCubicRampDouble;           // 122
extern CurveInputKernelDouble EvaluateCubicDouble;              // 123
extern CurveRampKernelDouble EvaluateQuarticRampDouble;         // 124
extern CurveInputKernelDouble EvaluateQuarticDouble;            // 125
extern CurveInputKernelDouble EvaluateSplitQuarticDouble;       // 126
extern CurveRampKernelDouble EvaluatePowerCurveRampDouble;      // 127
extern CurveInputKernelDouble EvaluatePowerCurveDouble;         // 128
extern CurveInputKernelDouble EvaluateSplitPowerCurveDouble;    // 129
extern CurveRampKernelDouble EvaluateStairRampDouble;           // 130
extern CurveInputKernelDouble EvaluateStairDouble;              // 131
extern CurveRampKernelDouble EvaluatePulseRampDouble;           // 132
extern CurveInputKernelDouble EvaluatePulseDouble;              // 133
extern CurveRampKernelDouble EvaluateSawtoothRampDouble;        // 134
extern CurveInputKernelDouble EvaluateSawtoothDouble;           // 135
extern CurveRampKernelDouble EvaluateTriangleRampDouble;        // 136
extern CurveInputKernelDouble EvaluateTriangleDouble;           // 137
extern CurveRampKernelDouble EvaluateSineRampDouble;            // 138
extern CurveInputKernelDouble EvaluateSineDouble;               // 139
