#pragma once
// Double-precision vector operations, each called through its kernel slot. count <= 0 writes
// nothing; every kernel but FillRampDouble may run in place (dst == src). The wide builds fuse
// the multiply-adds of FillRampDouble's lanes, ScaleOffsetDouble and NormalizeVectors2D.

#include "kernels/KernelSlot.h"

// X(name, slot number, result, (arguments))
#define THRUMWELL_DOUBLE_VECTOR_OPS(X)                                                                       \
    /* dst[i] = start + i*step; returns the value after the last one written (start for count <= 0) */       \
    X(FillRampDouble, 108, double, (double* dst, int32_t count, double start, double step))                  \
    /* dst[i] = max(min(src[i], high), low): low wins when low > high */                                     \
    X(ClampDouble, 109, void, (double* dst, const double* src, int32_t count, double low, double high))      \
    /* dst[i] = (src[i] + offset)*scale */                                                                   \
    X(OffsetScaleDouble, 110, void,                                                                          \
      (double* dst, const double* src, int32_t count, double offset, double scale))                          \
    /* dst[i] = src[i]*scale + offset */                                                                     \
    X(ScaleOffsetDouble, 111, void,                                                                          \
      (double* dst, const double* src, int32_t count, double scale, double offset))                          \
    /* count (x, y) pairs scaled by 1/sqrt(max(x*x + y*y, 1e-10)); returns 2*count */                        \
    X(NormalizeVectors2D, 112, int32_t, (double* dst, const double* src, int32_t count))                     \
    /* count (x, y) pairs turned to (-y, x); returns 2*count */                                              \
    X(RotateQuarterTurn2D, 113, int32_t, (double* dst, const double* src, int32_t count))                    \
    /* dst[i] = (x*x)*x */                                                                                   \
    X(CubeDouble, 114, void, (double* dst, const double* src, int32_t count))                                \
    /* dst[i] = (x*x)*(x*x) */                                                                               \
    X(FourthPowerDouble, 115, void, (double* dst, const double* src, int32_t count))

#define THRUMWELL_DECLARE_SLOT(name, number, result, arguments) extern KernelSlot<result arguments> name;
THRUMWELL_DOUBLE_VECTOR_OPS(THRUMWELL_DECLARE_SLOT)
#undef THRUMWELL_DECLARE_SLOT
