#include "kernels/vectorlib/VectorLibKernels.h"

#include "kernels/common/VectorMathBlocks.h"

// The exponential's builds are the vector maths' own whole-array exp.
#define THRUMWELL_BIND_VectorExpBlocks(name)                                                                 \
    &kernel_sse2::VectorExpBlocks, &kernel_avx2::VectorExpBlocks, &kernel_avx512::VectorExpBlocks

#include "kernels/KernelSlotDefinitions.h"

THRUMWELL_DEFINE_KERNELS(THRUMWELL_VECTOR_LIB_KERNELS)
