#pragma once
// The vector library's hot operations, each called through its kernel slot; the functions of
// kernels/vectorlib/VectorLib.h call these, other code calls the library. Conventions are the
// library's: count <= 0 touches nothing, no alignment is needed, an output may be exactly one of
// the inputs but never overlap one partly. The arithmetic (the complex multiply included: no fused
// multiply-add) and the conversions give the same bits in every build; the exponential and the
// logarithm are each build's vector exp and log (kernels/common/VectorMath.inl), within a few units
// in the last place of expf and logf.

#include "kernels/KernelSlot.h"

// X(name, result, (arguments), binding): see kernels/KernelSlot.h
#define THRUMWELL_VECTOR_LIB_KERNELS(X)                                                                      \
    /* dst[i] = a[i] + b[i] */                                                                               \
    X(VectorLibAdd, void, (float* dst, const float* a, const float* b, int32_t count), Own)                  \
    /* dst[i] = a[i] * b[i] */                                                                               \
    X(VectorLibMultiply, void, (float* dst, const float* a, const float* b, int32_t count), Own)             \
    /* dst[i] = src[i] * c */                                                                                \
    X(VectorLibMultiplyConstant, void, (float* dst, const float* src, float c, int32_t count), Own)          \
    /* dst[i] = double(src[i]) */                                                                            \
    X(VectorLibFloatToDouble, void, (double* dst, const float* src, int32_t count), Own)                     \
    /* dst[i] = float(src[i]) rounded to nearest, beyond the largest float saturated to it (NaN stays) */    \
    X(VectorLibDoubleToFloat, void, (float* dst, const double* src, int32_t count), Own)                     \
    /* dst[i] = e^src[i]: the vector maths' whole-array exp (kernels/common/VectorMathBlocks.h) */           \
    X(VectorLibExponential, void, (float* dst, const float* src, int32_t count), VectorExpBlocks)            \
    /* dst[i] = ln src[i]: the vector maths' whole-array log; denormals count as 0 (-infinity) */            \
    X(VectorLibNaturalLog, void, (float* dst, const float* src, int32_t count), VectorLogBlocks)             \
    /* complex pairs: dst[k] = a[k] * b[k], (ar br - ai bi, ar bi + ai br) each product rounded; the AVX2    \
       build serves AVX-512 processors, where it is the faster (bench_kernels DispatchComplexMultiply) */    \
    X(VectorLibComplexMultiply, void, (float* dst, const float* a, const float* b, int32_t count),           \
      Avx2ServesAvx512)                                                                                      \
    /* complex pairs: dst[k] = a[k] * conj(b[k]), (ar br + ai bi, ai br - ar bi) each product rounded */     \
    X(VectorLibComplexMultiplyConjugate, void, (float* dst, const float* a, const float* b, int32_t count),  \
      Own)                                                                                                   \
    /* complex pairs: dst[k] += a[k] b[k] + c[k] d[k], each product as in the complex multiply */            \
    X(VectorLibComplexMultiplyAddPair, void,                                                                 \
      (float* dst, const float* a, const float* b, const float* c, const float* d, int32_t count), Own)      \
    /* complex pairs: dst[k] = conj(src[count - 1 - k]); dst and src do not overlap */                       \
    X(VectorLibComplexConjugateReverse, void, (float* dst, const float* src, int32_t count), Own)            \
    /* dst[i] = a[i] - b[i] */                                                                               \
    X(VectorLibSubtract, void, (float* dst, const float* a, const float* b, int32_t count), Own)             \
    /* complex pairs in, floats out: dst[k] = re * re + im * im, each square rounded; dst may be src */      \
    X(VectorLibComplexPower, void, (float* dst, const float* src, int32_t count), Own)                       \
    /* complex pairs in, floats out: dst[k] = |z|, sqrt(re^2 + im^2) in double, or infinity when a part is;  \
       dst may be src */                                                                                     \
    X(VectorLibComplexMagnitude, void, (float* dst, const float* src, int32_t count), Own)                   \
    /* in place: dst[i] < level -> level (a NaN stays) */                                                    \
    X(VectorLibThresholdBelow, void, (float* dst, float level, int32_t count), Own)                          \
    /* dst[i] = src[i] + c */                                                                                \
    X(VectorLibAddConstant, void, (float* dst, const float* src, float c, int32_t count), Own)               \
    /* dst[i] = a[i] < b[i] ? b[i] : a[i] (a NaN in a stays, one in b is passed over) */                     \
    X(VectorLibElementMaximum, void, (float* dst, const float* a, const float* b, int32_t count), Own)       \
    /* the largest value, NaNs skipped; of equal values the first (so -0 or +0 as they come); 0 for none */  \
    X(VectorLibMaximum, float, (const float* src, int32_t count), Own)                                       \
    /* dst[i] = value */                                                                                     \
    X(VectorLibSet, void, (float* dst, float value, int32_t count), Own)

THRUMWELL_DECLARE_KERNELS(THRUMWELL_VECTOR_LIB_KERNELS)
