/*
 * Defines the mixing kernels' slots from their list, after adding a binding rule that the list
 * uses for BlendAddVector.
 */
#include "kernels/mix/MixKernels.h"

#include "kernels/small/SmallVectorOps.h"

// Addresses go in the order SSE2, AVX2, AVX-512; AddScaled must keep the blend's signature and its
// x + y a formula.
#define THRUMWELL_BIND_AddScaledWhenWide(name)                                                               \
    &kernel_sse2::name, &kernel_avx2::AddScaled, &kernel_avx512::AddScaled

#include "kernels/KernelSlotDefinitions.h"

THRUMWELL_DEFINE_KERNELS(THRUMWELL_MIX_KERNELS)
