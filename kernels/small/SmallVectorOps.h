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

// X(name, result, (arguments), binding): see kernels/KernelSlot.h
#define THRUMWELL_SMALL_VECTOR_OPS(X)                                                                        \
    /* true when some |x[i]| >= threshold; scans in order and stops at the first; NaN never counts */        \
    X(AnyAbsAtLeast, bool, (const float* x, int32_t count, float threshold), Own)                            \
    /* the largest of peak and every |x[i]| (exact, so the same in every build); NaN never counts */         \
    X(PeakAbs, float, (const float* x, int32_t count, float peak), Own)                                      \
    /* peaks[c] = PeakAbs(channels[c], count, 0) for each channel (0 for a null channel); returns the  */    \
    /* largest of them (0 when none); up to four channels share one reduction, so it beats a call each */    \
    X(PeakAbsChannels, float,                                                                                \
      (const float* const* channels, int32_t channelCount, int32_t count, float* peaks), Own)                \
    /* x[i] = -x[i] by flipping the sign bit */                                                              \
    X(NegateInPlace, void, (float* x, int32_t count), Own)                                                   \
    /* dst[i] = float(start + i*step); returns start + count*step as carried */                              \
    X(FillRamp, double, (float* dst, int32_t count, double start, double step), Own)                         \
    /* dst[i] = x[i] - floor(x[i]) (in 0..1 inclusive) */                                                    \
    X(FractionalPart, void, (float* dst, const float* x, int32_t count), Own)                                \
    /* dst[i] = c - x[i] */                                                                                  \
    X(SubtractFromConstant, void, (float* dst, const float* x, int32_t count, float c), Own)                 \
    /* dst[i] = max(min(x[i], hi), lo): lo wins when lo > hi */                                              \
    X(ClampBlock, void, (float* dst, const float* x, int32_t count, float lo, float hi), Own)                \
    /* a[i] = x[2i], b[i] = x[2i+1] for i < count/2 (count counts the values in x) */                        \
    X(DeinterleavePairs, void, (float* a, float* b, const float* x, int32_t count), Own)                     \
    /* dst[i] = src[i*stride]; stride >= 1, dst and src must not overlap */                                  \
    X(DecimateStride, void, (float* dst, const float* src, int32_t count, int32_t stride), Own)              \
    /* dst[i] += src[i*stride] */                                                                            \
    X(DecimateStrideAdd, void, (float* dst, const float* src, int32_t count, int32_t stride), Own)           \
    /* dst[i] = x[i] * float(gain + i*step); returns gain + count*step */                                    \
    X(MultiplyGainRamp, double, (float* dst, const float* x, int32_t count, double gain, double step), Own)  \
    /* dst[i] = float(double(x[i])*(start + double(i)*step)), each operation rounded on its own: the */      \
    /* same bits in every build, and as the plain double loop */                                             \
    X(MultiplyByDoubleRamp, void, (float* dst, const float* x, int32_t count, double start, double step),    \
      Own)                                                                                                   \
    /* y[i] = x[i]*c + y[i] */                                                                               \
    X(AddScaled, void, (float* y, const float* x, int32_t count, float c), Own)                              \
    /* y[i] = float(gain + i*step)*x[i] + y[i] */                                                            \
    X(AddScaledGainRamp, void, (float* y, const float* x, int32_t count, double gain, double step), Own)     \
    /* dst[i] = (x[i] + c)*k */                                                                              \
    X(OffsetScale, void, (float* dst, const float* x, int32_t count, float c, float k), Own)                 \
    /* dst[i] = max(min((x[i] + c)*k, hi), lo) */                                                            \
    X(OffsetScaleClamp, void,                                                                                \
      (float* dst, const float* x, int32_t count, float c, float k, float lo, float hi), Own)                \
    /* dst[i] = x[i]*k + c */                                                                                \
    X(ScaleOffset, void, (float* dst, const float* x, int32_t count, float k, float c), Own)                 \
    /* a[i] = b[i] = x[i]*k */                                                                               \
    X(ScaleToTwo, void, (float* a, float* b, const float* x, int32_t count, float k), Own)                   \
    /* t = x[i]*k; a[i] += t; b[i] += t */                                                                   \
    X(AddScaledToTwo, void, (float* a, float* b, const float* x, int32_t count, float k), Own)               \
    /* a[i] = b[i] = y[i]*x[i] */                                                                            \
    X(MultiplyToTwo, void, (float* a, float* b, const float* x, const float* y, int32_t count), Own)         \
    /* t = y[i]*x[i]; a[i] += t; b[i] += t */                                                                \
    X(AddProductToTwo, void, (float* a, float* b, const float* x, const float* y, int32_t count), Own)       \
    /* dst[i] = (x[i]*k)*y[i] */                                                                             \
    X(MultiplyScaled, void, (float* dst, const float* x, const float* y, int32_t count, float k), Own)       \
    /* dst[i] = (x[i]*k)*y[i] + dst[i] */                                                                    \
    X(AddMultiplyScaled, void, (float* dst, const float* x, const float* y, int32_t count, float k), Own)    \
    /* dst[i] = x[i]*kx + y[i]*ky */                                                                         \
    X(MixTwo, void, (float* dst, const float* x, const float* y, int32_t count, float kx, float ky), Own)    \
    /* y[i] = y[i]*ky + x[i]*kx */                                                                           \
    X(MixInto, void, (float* y, const float* x, int32_t count, float ky, float kx), Own)                     \
    /* y[i] = y[i]*ky + x[i]*kx, each product rounded apart: the same bits in every build */                 \
    X(MixIntoUnfused, void, (float* y, const float* x, int32_t count, float ky, float kx), Own)              \
    /* y[i] = y[i]*gy[i] + x[i]*gx[i] */                                                                     \
    X(MixIntoPerSample, void, (float* y, const float* x, int32_t count, const float* gy, const float* gx),   \
      Own)                                                                                                   \
    /* dst[i] = x[i]*float(gx + i*sx) + y[i]*float(gy + i*sy) */                                             \
    X(MixTwoGainRamps, void,                                                                                 \
      (float* dst, const float* x, const float* y, int32_t count, double gx, double sx, double gy,           \
       double sy),                                                                                           \
      Own)                                                                                                   \
    /* dst[i] = (y[i] - x[i])*w[i] + x[i] */                                                                 \
    X(InterpolatePerSample, void,                                                                            \
      (float* dst, const float* x, const float* y, int32_t count, const float* w), Own)                      \
    /* interleaved (re, im) pairs, count complex values: dst = x * conj(y) */                                \
    X(MultiplyConjugate, void, (float* dst, const float* x, const float* y, int32_t count), Own)             \
    /* dst[i] = (x[i]*x[i])*(x[i]*x[i]) */                                                                   \
    X(FourthPower, void, (float* dst, const float* x, int32_t count), Own)                                   \
    /* dst[i] = sum over the channelCount (>= 1) channels of ch[i]^2; dst may be any channel */              \
    X(SumOfSquares, void, (float* dst, const float* const* channels, int32_t channelCount, int32_t count),   \
      Own)                                                                                                   \
    /* SumOfSquares times scale */                                                                           \
    X(SumOfSquaresScaled, void,                                                                              \
      (float* dst, const float* const* channels, int32_t channelCount, int32_t count, float scale), Own)     \
    /* y[i] += x[i]; the AVX2 build serves AVX-512 processors, where it is the faster (DispatchAddBlock) */  \
    X(AddBlock, void, (float* y, const float* x, int32_t count), Avx2ServesAvx512)                           \
    /* s[i] = (a[i] + b[i])*0.5; d[i] = (a[i] - b[i])*0.5 */                                                 \
    X(HalfSumDifference, void, (float* s, float* d, const float* a, const float* b, int32_t count), Own)     \
    /* s[i] = a[i] + b[i]; d[i] = a[i] - b[i] */                                                             \
    X(SumDifference, void, (float* s, float* d, const float* a, const float* b, int32_t count), Own)

THRUMWELL_DECLARE_KERNELS(THRUMWELL_SMALL_VECTOR_OPS)
