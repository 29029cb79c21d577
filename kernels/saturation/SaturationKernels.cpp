/*
 * Defines only the selector's slot; the block kernels are reached through its result.
 */
#include "kernels/saturation/SaturationKernels.h"

#include "kernels/KernelSlotDefinitions.h"

THRUMWELL_DEFINE_KERNELS(THRUMWELL_SATURATION_KERNELS)
