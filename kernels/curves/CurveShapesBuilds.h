/*
 * Declares the curve evaluators once per instruction-set build, so that code compiled for the
 * baseline can name a particular build directly. One list of 48 rows drives it: a row's form picks
 * a signature macro, and the list is expanded inside three namespaces, which gives 144 functions
 * whose names differ only by namespace. The signatures use plain scalars and pointers, so
 * including this header brings in no vector types. The list and the signature macros stay defined
 * after the header, while the declaring macro is removed at the end.
 */
#pragma once
// The three builds of the curve-shape evaluators (for the slot definitions and tests).

#include <cstdint>

// Every evaluator with its slot number: F(name, slot, form) with form Ramp, Input,
// RampDouble or InputDouble.
#define THRUMWELL_CURVE_KERNELS(F)                                                                           \
    F(EvaluateLinearRamp, 84, Ramp)                                                                          \
    F(EvaluateLinear, 85, Input)                                                                             \
    F(EvaluateQuadraticRamp, 86, Ramp)                                                                       \
    F(EvaluateQuadratic, 87, Input)                                                                          \
    F(EvaluateQuadraticBezierRamp, 88, Ramp)                                                                 \
    F(EvaluateQuadraticBezier, 89, Input)                                                                    \
    F(EvaluateCubicRamp, 90, Ramp)                                                                           \
    F(EvaluateCubic, 91, Input)                                                                              \
    F(EvaluateQuarticRamp, 92, Ramp)                                                                         \
    F(EvaluateQuartic, 93, Input)                                                                            \
    F(EvaluateSplitQuartic, 94, Input)                                                                       \
    F(EvaluatePowerCurveRamp, 95, Ramp)                                                                      \
    F(EvaluatePowerCurve, 96, Input)                                                                         \
    F(EvaluateSplitPowerCurve, 97, Input)                                                                    \
    F(EvaluateStairRamp, 98, Ramp)                                                                           \
    F(EvaluateStair, 99, Input)                                                                              \
    F(EvaluatePulseRamp, 100, Ramp)                                                                          \
    F(EvaluatePulse, 101, Input)                                                                             \
    F(EvaluateSawtoothRamp, 102, Ramp)                                                                       \
    F(EvaluateSawtooth, 103, Input)                                                                          \
    F(EvaluateTriangleRamp, 104, Ramp)                                                                       \
    F(EvaluateTriangle, 105, Input)                                                                          \
    F(EvaluateSineRamp, 106, Ramp)                                                                           \
    F(EvaluateSine, 107, Input)                                                                              \
    F(EvaluateLinearRampDouble, 116, RampDouble)                                                             \
    F(EvaluateLinearDouble, 117, InputDouble)                                                                \
    F(EvaluateQuadraticRampDouble, 118, RampDouble)                                                          \
    F(EvaluateQuadraticDouble, 119, InputDouble)                                                             \
    F(EvaluateQuadraticBezierRampDouble, 120, RampDouble)                                                    \
    F(EvaluateQuadraticBezierDouble, 121, InputDouble)                                                       \
    F(EvaluateCubicRampDouble, 122, RampDouble)                                                              \
    F(EvaluateCubicDouble, 123, InputDouble)                                                                 \
    F(EvaluateQuarticRampDouble, 124, RampDouble)                                                            \
    F(EvaluateQuarticDouble, 125, InputDouble)                                                               \
    F(EvaluateSplitQuarticDouble, 126, InputDouble)                                                          \
    F(EvaluatePowerCurveRampDouble, 127, RampDouble)                                                         \
    F(EvaluatePowerCurveDouble, 128, InputDouble)                                                            \
    F(EvaluateSplitPowerCurveDouble, 129, InputDouble)                                                       \
    F(EvaluateStairRampDouble, 130, RampDouble)                                                              \
    F(EvaluateStairDouble, 131, InputDouble)                                                                 \
    F(EvaluatePulseRampDouble, 132, RampDouble)                                                              \
    F(EvaluatePulseDouble, 133, InputDouble)                                                                 \
    F(EvaluateSawtoothRampDouble, 134, RampDouble)                                                           \
    F(EvaluateSawtoothDouble, 135, InputDouble)                                                              \
    F(EvaluateTriangleRampDouble, 136, RampDouble)                                                           \
    F(EvaluateTriangleDouble, 137, InputDouble)                                                              \
    F(EvaluateSineRampDouble, 138, RampDouble)                                                               \
    F(EvaluateSineDouble, 139, InputDouble)

// The output is float, but start and step stay double, so a small step is not rounded to float
// before it is multiplied by the sample index. With start 0.25, step 0.5 and count 3 the positions
// are 0.25, 0.75 and 1.25.
#define THRUMWELL_CURVE_SIGNATURE_Ramp(name)                                                                 \
    void name(const double* coefficients, float* out, double start, double step, int32_t count)
// Positions come from an array instead of a start and step. The pointers carry no restrict
// qualifier, because CurveShapes.h allows in and out to be the same array. The two split shapes
// exist only in the input forms, so they have no ramp row in the list.
#define THRUMWELL_CURVE_SIGNATURE_Input(name)                                                                \
    void name(const double* coefficients, float* out, const float* in, int32_t count)
// Differs from Ramp only in the element type of out; the coefficient block is double in all four
// forms, so a float evaluator and its twin can read the same layout.
#define THRUMWELL_CURVE_SIGNATURE_RampDouble(name)                                                           \
    void name(const double* coefficients, double* out, double start, double step, int32_t count)
// Both arrays are double here, so evaluating in place still works on elements of one size.
#define THRUMWELL_CURVE_SIGNATURE_InputDouble(name)                                                          \
    void name(const double* coefficients, double* out, const double* in, int32_t count)

// Pastes the form onto the signature prefix, so the row (EvaluateSine, 107, Input) becomes void
// EvaluateSine(const double* coefficients, float* out, const float* in, int32_t count); in the
// enclosing namespace. A form without a matching signature macro does not compile. The slot number
// is accepted because each row passes it, but this expansion does not use it.
#define THRUMWELL_CURVE_DECLARE(name, slot, form) THRUMWELL_CURVE_SIGNATURE_##form(name);

namespace kernel_sse2
{
// The same expansion is repeated in each namespace, so a new row or a changed signature reaches
// all three builds together and their parameter lists cannot drift apart.
THRUMWELL_CURVE_KERNELS(THRUMWELL_CURVE_DECLARE)
}
namespace kernel_avx2
{
// Identical names do not clash with the other builds, since the namespace is part of each
// function's linkage name.
THRUMWELL_CURVE_KERNELS(THRUMWELL_CURVE_DECLARE)
}
namespace kernel_avx512
{
// The linear input evaluators are declared here too, although the table in CurveShapes.h has their
// slots take the AVX2 build on AVX-512 processors.
THRUMWELL_CURVE_KERNELS(THRUMWELL_CURVE_DECLARE)
}
#undef THRUMWELL_CURVE_DECLARE
