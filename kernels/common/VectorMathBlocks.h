#pragma once
// Whole-array forms of the vector maths of kernels/common/VectorMath.inl, one set per build:
// every element goes through the inline approximations (the last partial vector padded), so a
// result never depends on the element's position. The vector library binds its exp and log to
// these; tests check and time the approximations of each build through them.

#include <cstdint>

#define THRUMWELL_VECTOR_MATH_BLOCKS(ns)                                                                     \
    namespace ns                                                                                             \
    {                                                                                                        \
    void VectorExpBlocks(float* dst, const float* x, int32_t count);                                         \
    void VectorLogBlocks(float* dst, const float* x, int32_t count);                                         \
    void VectorPowBlocks(float* dst, const float* x, const float* y, int32_t count);                         \
    void VectorSinBlocks(float* dst, const float* x, int32_t count);                                         \
    void VectorCosBlocks(float* dst, const float* x, int32_t count);                                         \
    void VectorFloorBlocks(float* dst, const float* x, int32_t count);                                       \
    }

THRUMWELL_VECTOR_MATH_BLOCKS(kernel_sse2)
THRUMWELL_VECTOR_MATH_BLOCKS(kernel_avx2)
THRUMWELL_VECTOR_MATH_BLOCKS(kernel_avx512)
#undef THRUMWELL_VECTOR_MATH_BLOCKS
