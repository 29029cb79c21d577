#include "kernels/vectorlib/VectorLibKernels.h"

#include "kernels/common/VectorMathBlocks.h"

// The exponential's and the logarithm's builds are the vector maths' own whole-array forms.
#define THRUMWELL_BIND_VectorExpBlocks(name)                                                                 \
    &kernel_sse2::VectorExpBlocks, &kernel_avx2::VectorExpBlocks, &kernel_avx512::VectorExpBlocks
#define THRUMWELL_BIND_VectorLogBlocks(name)                                                                 \
    &kernel_sse2::VectorLogBlocks, &kernel_avx2::VectorLogBlocks, &kernel_avx512::VectorLogBlocks

#include "kernels/KernelSlotDefinitions.h"

THRUMWELL_DEFINE_KERNELS(THRUMWELL_VECTOR_LIB_KERNELS)
