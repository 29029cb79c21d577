/*
 * Expands the small float kernel list through the slot definition macro.
 */
#include "kernels/small/SmallVectorOps.h"

#include "kernels/KernelSlotDefinitions.h"

THRUMWELL_DEFINE_KERNELS(THRUMWELL_SMALL_VECTOR_OPS)
