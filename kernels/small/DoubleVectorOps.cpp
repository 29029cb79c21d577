#include "kernels/small/DoubleVectorOps.h"

#include "kernels/KernelSlotNumbers.h"
#include "kernels/small/DoubleVectorOpsBuilds.h"

#define THRUMWELL_DEFINE_SLOT(name, number, result, arguments)                                               \
    static_assert(number == kernel_slot::name, "slot number of " #name);                                     \
    THRUMWELL_KERNEL_SLOT(name, number, kernel_sse2::name, kernel_avx2::name, kernel_avx512::name);
THRUMWELL_DOUBLE_VECTOR_OPS(THRUMWELL_DEFINE_SLOT)
#undef THRUMWELL_DEFINE_SLOT
