#pragma once
// Small float vector operations and decimation by stride, each called through its kernel slot:
//     AddScaled(y, x, count, c);
// Conventions: count <= 0 touches nothing (FillRamp and MultiplyGainRamp then return their
// start, AnyAbsAtLeast false); no alignment is needed; an output may be exactly one of the
// inputs (same start address) but never overlap one partly; ramps are carried in double and
// rounded to float where they meet the data. The AVX2 and AVX-512 builds fuse each product
// with the sum that takes it (one rounding), so those kernels may differ from the SSE2 build
// in the last bit; the others give the same bits in every build for all inputs but NaN.

#include "kernels/KernelSlot.h"

// X(name, slot number, result, (arguments))
#define THRUMWELL_SMALL_VECTOR_OPS(X)                                                                        \
    /* true when some |x[i]| >= threshold; scans in order and stops at the first; NaN never counts */        \
    X(AnyAbsAtLeast, 34, bool, (const float* x, int32_t count, float threshold))                             \
    /* x[i] = -x[i] by flipping the sign bit */                                                              \
    X(NegateInPlace, 35, void, (float* x, int32_t count))                                                    \
    /* dst[i] = float(start + i*step); returns start + count*step as carried */                              \
    X(FillRamp, 36, double, (float* dst, int32_t count, double start, double step))                          \
    /* dst[i] = x[i] - floor(x[i]) (in 0..1 inclusive) */                                                    \
    X(FractionalPart, 37, void, (float* dst, const float* x, int32_t count))                                 \
    /* dst[i] = c - x[i] */                                                                                  \
    X(SubtractFromConstant, 38, void, (float* dst, const float* x, int32_t count, float c))                  \
    /* dst[i] = max(min(x[i], hi), lo): lo wins when lo > hi */                                              \
    X(ClampBlock, 39, void, (float* dst, const float* x, int32_t count, float lo, float hi))                 \
    /* a[i] = x[2i], b[i] = x[2i+1] for i < count/2 (count counts the values in x) */                        \
    X(DeinterleavePairs, 40, void, (float* a, float* b, const float* x, int32_t count))                      \
    /* dst[i] = src[i*stride]; stride >= 1, dst and src must not overlap */                                  \
    X(DecimateStride, 41, void, (float* dst, const float* src, int32_t count, int32_t stride))               \
    /* dst[i] += src[i*stride] */                                                                            \
    X(DecimateStrideAdd, 42, void, (float* dst, const float* src, int32_t count, int32_t stride))            \
    /* dst[i] = x[i] * float(gain + i*step); returns gain + count*step */                                    \
    X(MultiplyGainRamp, 43, double, (float* dst, const float* x, int32_t count, double gain, double step))   \
    /* y[i] = x[i]*c + y[i] */                                                                               \
    X(AddScaled, 44, void, (float* y, const float* x, int32_t count, float c))                               \
    /* y[i] = float(gain + i*step)*x[i] + y[i] */                                                            \
    X(AddScaledGainRamp, 45, void, (float* y, const float* x, int32_t count, double gain, double step))      \
    /* dst[i] = (x[i] + c)*k */                                                                              \
    X(OffsetScale, 46, void, (float* dst, const float* x, int32_t count, float c, float k))                  \
    /* dst[i] = max(min((x[i] + c)*k, hi), lo) */                                                            \
    X(OffsetScaleClamp, 47, void,                                                                            \
      (float* dst, const float* x, int32_t count, float c, float k, float lo, float hi))                     \
    /* dst[i] = x[i]*k + c */                                                                                \
    X(ScaleOffset, 48, void, (float* dst, const float* x, int32_t count, float k, float c))                  \
    /* a[i] = b[i] = x[i]*k */                                                                               \
    X(ScaleToTwo, 49, void, (float* a, float* b, const float* x, int32_t count, float k))                    \
    /* t = x[i]*k; a[i] += t; b[i] += t */                                                                   \
    X(AddScaledToTwo, 50, void, (float* a, float* b, const float* x, int32_t count, float k))                \
    /* a[i] = b[i] = y[i]*x[i] */                                                                            \
    X(MultiplyToTwo, 51, void, (float* a, float* b, const float* x, const float* y, int32_t count))          \
    /* t = y[i]*x[i]; a[i] += t; b[i] += t */                                                                \
    X(AddProductToTwo, 52, void, (float* a, float* b, const float* x, const float* y, int32_t count))        \
    /* dst[i] = (x[i]*k)*y[i] */                                                                             \
    X(MultiplyScaled, 53, void, (float* dst, const float* x, const float* y, int32_t count, float k))        \
    /* dst[i] = (x[i]*k)*y[i] + dst[i] */                                                                    \
    X(AddMultiplyScaled, 54, void, (float* dst, const float* x, const float* y, int32_t count, float k))     \
    /* dst[i] = x[i]*kx + y[i]*ky */                                                                         \
    X(MixTwo, 55, void, (float* dst, const float* x, const float* y, int32_t count, float kx, float ky))     \
    /* y[i] = y[i]*ky + x[i]*kx */                                                                           \
    X(MixInto, 56, void, (float* y, const float* x, int32_t count, float ky, float kx))                      \
    /* y[i] = y[i]*gy[i] + x[i]*gx[i] */                                                                     \
    X(MixIntoPerSample, 57, void,                                                                            \
      (float* y, const float* x, int32_t count, const float* gy, const float* gx))                           \
    /* dst[i] = x[i]*float(gx + i*sx) + y[i]*float(gy + i*sy) */                                             \
    X(MixTwoGainRamps, 58, void,                                                                             \
      (float* dst, const float* x, const float* y, int32_t count, double gx, double sx, double gy,           \
       double sy))                                                                                           \
    /* dst[i] = (y[i] - x[i])*w[i] + x[i] */                                                                 \
    X(InterpolatePerSample, 59, void,                                                                        \
      (float* dst, const float* x, const float* y, int32_t count, const float* w))                           \
    /* interleaved (re, im) pairs, count complex values: dst = x * conj(y) */                                \
    X(MultiplyConjugate, 60, void, (float* dst, const float* x, const float* y, int32_t count))              \
    /* dst[i] = (x[i]*x[i])*(x[i]*x[i]) */                                                                   \
    X(FourthPower, 61, void, (float* dst, const float* x, int32_t count))                                    \
    /* dst[i] = sum over the channelCount (>= 1) channels of ch[i]^2; dst may be any channel */              \
    X(SumOfSquares, 62, void,                                                                                \
      (float* dst, const float* const* channels, int32_t channelCount, int32_t count))                       \
    /* SumOfSquares times scale */                                                                           \
    X(SumOfSquaresScaled, 63, void,                                                                          \
      (float* dst, const float* const* channels, int32_t channelCount, int32_t count, float scale))          \
    /* y[i] += x[i] */                                                                                       \
    X(AddBlock, 64, void, (float* y, const float* x, int32_t count))                                         \
    /* s[i] = (a[i] + b[i])*0.5; d[i] = (a[i] - b[i])*0.5 */                                                 \
    X(HalfSumDifference, 65, void, (float* s, float* d, const float* a, const float* b, int32_t count))      \
    /* s[i] = a[i] + b[i]; d[i] = a[i] - b[i] */                                                             \
    X(SumDifference, 66, void, (float* s, float* d, const float* a, const float* b, int32_t count))

#define THRUMWELL_DECLARE_SLOT(name, number, result, arguments) extern KernelSlot<result arguments> name;
THRUMWELL_SMALL_VECTOR_OPS(THRUMWELL_DECLARE_SLOT)
#undef THRUMWELL_DECLARE_SLOT
