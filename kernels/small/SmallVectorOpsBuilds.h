#pragma once
// The three builds of the small vector operations (for the slot definitions and tests).

#include <cstdint>

#define THRUMWELL_SMALL_VECTOR_OPS_BUILD(ns)                                                             \
    namespace ns                                                                                         \
    {                                                                                                    \
    void AddScaled(float* y, const float* x, int32_t count, float c);                                   \
    }

THRUMWELL_SMALL_VECTOR_OPS_BUILD(kernel_sse2)
THRUMWELL_SMALL_VECTOR_OPS_BUILD(kernel_avx2)
THRUMWELL_SMALL_VECTOR_OPS_BUILD(kernel_avx512)
#undef THRUMWELL_SMALL_VECTOR_OPS_BUILD
