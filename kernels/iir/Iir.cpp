/*
 * Expands the IIR kernel list through the slot-definition macro, in this one source file.
 */
#include "kernels/iir/IirSections.h"

#include "kernels/KernelSlotDefinitions.h"

THRUMWELL_DEFINE_KERNELS(THRUMWELL_IIR_KERNELS)
