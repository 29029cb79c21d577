/*
 * Expands the spectrum kernel list through the slot definition macro.
 */
#include "kernels/spectrum/SpectrumKernels.h"

#include "kernels/KernelSlotDefinitions.h"

THRUMWELL_DEFINE_KERNELS(THRUMWELL_SPECTRUM_KERNELS)
