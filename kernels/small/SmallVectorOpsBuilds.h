#pragma once
// The three builds of the small vector operations (for the slot definitions, tests, and the
// slots of other families that bind these builds, such as the blend add of slot 80).

#include "kernels/small/SmallVectorOps.h"

#define THRUMWELL_DECLARE_BUILD(name, number, result, arguments) result name arguments;
namespace kernel_sse2
{
THRUMWELL_SMALL_VECTOR_OPS(THRUMWELL_DECLARE_BUILD)
}
namespace kernel_avx2
{
THRUMWELL_SMALL_VECTOR_OPS(THRUMWELL_DECLARE_BUILD)
}
namespace kernel_avx512
{
THRUMWELL_SMALL_VECTOR_OPS(THRUMWELL_DECLARE_BUILD)
}
#undef THRUMWELL_DECLARE_BUILD
