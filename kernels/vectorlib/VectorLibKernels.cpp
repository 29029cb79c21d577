#include "kernels/vectorlib/VectorLibKernels.h"

#include "kernels/KernelSlotNumbers.h"
#include "kernels/common/VectorMathBlocks.h"
#include "kernels/vectorlib/VectorLibKernelsBuilds.h"

#define THRUMWELL_DEFINE_SLOT(name, number, result, arguments)                                               \
    static_assert(number == kernel_slot::name, "slot number of " #name);                                     \
    THRUMWELL_KERNEL_SLOT(name, number, kernel_sse2::name, kernel_avx2::name, kernel_avx512::name);
THRUMWELL_VECTOR_LIB_KERNELS(THRUMWELL_DEFINE_SLOT)
#undef THRUMWELL_DEFINE_SLOT

THRUMWELL_KERNEL_SLOT(VectorLibExponential, kernel_slot::VectorLibExponential, kernel_sse2::VectorExpBlocks,
                      kernel_avx2::VectorExpBlocks, kernel_avx512::VectorExpBlocks);
