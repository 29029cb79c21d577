#pragma once
// The three builds of the vector library's kernels (for the slot definitions, tests and
// benchmarks).

#include "kernels/vectorlib/VectorLibKernels.h"

#define THRUMWELL_DECLARE_BUILD(name, number, result, arguments) result name arguments;
namespace kernel_sse2
{
THRUMWELL_VECTOR_LIB_KERNELS(THRUMWELL_DECLARE_BUILD)
}
namespace kernel_avx2
{
THRUMWELL_VECTOR_LIB_KERNELS(THRUMWELL_DECLARE_BUILD)
}
namespace kernel_avx512
{
THRUMWELL_VECTOR_LIB_KERNELS(THRUMWELL_DECLARE_BUILD)
}
#undef THRUMWELL_DECLARE_BUILD
