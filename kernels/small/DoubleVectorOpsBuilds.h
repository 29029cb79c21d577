/*
 * Expands the single list of double-precision kernels once in each instruction-set namespace, so
 * an entry added there reaches all three.
 */
#pragma once
// The three builds of the double-precision vector operations.

#include "kernels/small/DoubleVectorOps.h"

#define THRUMWELL_DECLARE_BUILD(name, number, result, arguments) result name arguments;
namespace kernel_sse2
{
THRUMWELL_DOUBLE_VECTOR_OPS(THRUMWELL_DECLARE_BUILD)
}
namespace kernel_avx2
{
THRUMWELL_DOUBLE_VECTOR_OPS(THRUMWELL_DECLARE_BUILD)
}
namespace kernel_avx512
{
THRUMWELL_DOUBLE_VECTOR_OPS(THRUMWELL_DECLARE_BUILD)
}
#undef THRUMWELL_DECLARE_BUILD
