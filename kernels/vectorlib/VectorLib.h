#pragma once
// The vector library: whole-array operations on floats and doubles (copies, fills, element-wise
// arithmetic, reductions, thresholds, complex pairs, conversions and signal windows). The hot
// operations (add, subtract, multiply, add and multiply by a constant, the element maximum, the
// threshold below, the maximum, the complex multiply and its pair form, the conjugate reverse,
// the complex power, the float/double conversions, the exponential and the logarithm) run
// through kernel slots
// (kernels/vectorlib/VectorLibKernels.h); the rest are plain loops compiled once at the
// baseline. Either way every build gives the same bits, but for the exponential and the
// logarithm, which follow the processor's build.
//
// Conventions: the destination comes first; count is a signed 32-bit element count and a count
// of 0 or less touches nothing (reductions then return 0). Unless a function says otherwise an
// output may be exactly one of its inputs (in place), but arrays never overlap partly. Complex
// arrays hold interleaved (re, im) float pairs and their count is the number of complex values.

#include <cstdint>

// --- Copies and fills ---
void VectorCopy(float* dst, const float* src, int32_t count); // no overlap
void VectorMove(float* dst, const float* src, int32_t count); // any overlap
void VectorSet(float* dst, float value, int32_t count);
void VectorZero(float* dst, int32_t count);
void VectorCopyDouble(double* dst, const double* src, int32_t count);
void VectorSetDouble(double* dst, double value, int32_t count);
void VectorZeroDouble(double* dst, int32_t count);

// --- Element-wise arithmetic ---
void VectorAdd(float* dst, const float* a, const float* b, int32_t count); // a + b
void VectorAddInPlace(float* dst, const float* src, int32_t count);        // dst += src
void VectorSubtract(float* dst, const float* minuend, const float* subtrahend, int32_t count);
void VectorSubtractInPlace(float* dst, const float* subtrahend, int32_t count); // dst -= src
void VectorMultiply(float* dst, const float* a, const float* b, int32_t count);
void VectorMultiplyInPlace(float* dst, const float* src, int32_t count); // dst *= src
// numerator / denominator, element by element (IEEE division: x/0 gives +-inf or NaN).
void VectorDivide(float* dst, const float* numerator, const float* denominator, int32_t count);
void VectorAddConstant(float* dst, const float* src, float c, int32_t count);
void VectorMultiplyConstant(float* dst, const float* src, float c, int32_t count);
// dst *= c; c exactly 1 leaves dst untouched and c exactly 0 writes zeros (also over
// infinities and NaNs), as the scaling callers expect.
void VectorMultiplyConstantInPlace(float* dst, float c, int32_t count);
// dst += a * b, the product and the sum rounded separately.
void VectorAddProduct(float* dst, const float* a, const float* b, int32_t count);
void VectorSquare(float* dst, const float* src, int32_t count);
void VectorSquareInPlace(float* dst, int32_t count);
void VectorSqrt(float* dst, const float* src, int32_t count);
void VectorAbs(float* dst, const float* src, int32_t count);
void VectorNaturalLog(float* dst, const float* src, int32_t count);
// e^x by the kernels' vector exp: within a few units in the last place of expf; |x| >= 87.3
// gives +inf above zero and 0 below, a NaN stays NaN.
void VectorExponential(float* dst, const float* src, int32_t count);

// a[i] < b[i] ? b[i] : a[i], as std::max: a NaN in a stays, one in b is passed over.
void VectorElementMaximum(float* dst, const float* a, const float* b, int32_t count);

// --- Thresholds (in place; a NaN stays NaN) ---
void VectorThresholdBelow(float* dst, float level, int32_t count); // x < level -> level
void VectorThresholdAbove(float* dst, float level, int32_t count); // x > level -> level

// --- Reductions (accumulated in double, returned as float) ---
float VectorSum(const float* src, int32_t count);
float VectorDotProduct(const float* a, const float* b, int32_t count);
// NaNs are skipped; of equal values the first counts (-0 or +0); count <= 0 or only NaNs give 0.
float VectorMaximum(const float* src, int32_t count);
float VectorMinimum(const float* src, int32_t count);

// --- Complex pairs ---
void VectorComplexMultiply(float* dst, const float* a, const float* b, int32_t count); // a*b
// dst += a*b + c*d, the products rounded as VectorComplexMultiply rounds them, then their sum.
void VectorComplexMultiplyAddPair(float* dst, const float* a, const float* b, const float* c, const float* d,
                                  int32_t count);
// dst[k] = conj(src[count - 1 - k]); dst and src do not overlap.
void VectorComplexConjugateReverse(float* dst, const float* src, int32_t count);
void VectorComplexMultiplyConjugate(float* dst, const float* a, const float* b, int32_t count); // a*conj(b)
void VectorComplexMagnitude(float* dst, const float* src, int32_t count);                       // |z|
void VectorComplexPower(float* dst, const float* src, int32_t count);                           // |z|^2
void VectorComplexPhase(float* dst, const float* src, int32_t count); // atan2(im, re)
void VectorPolarToComplex(float* dst, const float* magnitude, const float* phase,
                          int32_t count); // no overlap

// --- Conversions ---
void VectorFloatToDouble(double* dst, const float* src, int32_t count);
// Rounded to nearest; magnitudes beyond the largest float (infinities included) saturate to it.
void VectorDoubleToFloat(float* dst, const double* src, int32_t count);

// --- Signal windows, multiplied into data in place (coefficients computed in double; tables
// of fewer than 3 points are left untouched) ---
void VectorWindowHann(float* data, int32_t count); // 0.5 - 0.5 cos(2 pi i/(n-1))
void VectorWindowBlackman(float* data,
                          int32_t count); // 0.42 - 0.5 cos(2 pi i/(n-1)) + 0.08 cos(4 pi i/(n-1))
void VectorWindowBartlett(float* data, int32_t count); // 2i/(n-1) up to the middle, 2 - 2i/(n-1) after
