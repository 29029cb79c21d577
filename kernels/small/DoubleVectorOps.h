#pragma once
// Double-precision vector operations, each called through its kernel slot. count <= 0 writes
// nothing; every kernel but FillRampDouble may run in place (dst == src). The wide builds fuse
// the multiply-adds of FillRampDouble's lanes, ScaleOffsetDouble and NormalizeVectors2D.

#include "kernels/KernelSlot.h"

// X(name, result, (arguments), binding): see kernels/KernelSlot.h
#define THRUMWELL_DOUBLE_VECTOR_OPS(X)                                                                       \
    /* dst[i] = start + i*step; returns the value after the last one written (start for count <= 0) */       \
    X(FillRampDouble, double, (double* dst, int32_t count, double start, double step), Own)                  \
    /* dst[i] = max(min(src[i], high), low): low wins when low > high */                                     \
    X(ClampDouble, void, (double* dst, const double* src, int32_t count, double low, double high), Own)      \
    /* dst[i] = (src[i] + offset)*scale */                                                                   \
    X(OffsetScaleDouble, void, (double* dst, const double* src, int32_t count, double offset, double scale), \
      Own)                                                                                                   \
    /* dst[i] = src[i]*scale + offset */                                                                     \
    X(ScaleOffsetDouble, void, (double* dst, const double* src, int32_t count, double scale, double offset), \
      Own)                                                                                                   \
    /* count (x, y) pairs scaled by 1/sqrt(max(x*x + y*y, 1e-10)); returns 2*count */                        \
    X(NormalizeVectors2D, int32_t, (double* dst, const double* src, int32_t count), Own)                     \
    /* count (x, y) pairs turned to (-y, x); returns 2*count */                                              \
    X(RotateQuarterTurn2D, int32_t, (double* dst, const double* src, int32_t count), Own)                    \
    /* dst[i] = (x*x)*x */                                                                                   \
    X(CubeDouble, void, (double* dst, const double* src, int32_t count), Own)                                \
    /* dst[i] = (x*x)*(x*x) */                                                                               \
    X(FourthPowerDouble, void, (double* dst, const double* src, int32_t count), Own)

THRUMWELL_DECLARE_KERNELS(THRUMWELL_DOUBLE_VECTOR_OPS)
