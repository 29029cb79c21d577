/*
 * Expands the double-precision kernel list through the slot definition macro.
 */
#include "kernels/small/DoubleVectorOps.h"

#include "kernels/KernelSlotDefinitions.h"

THRUMWELL_DEFINE_KERNELS(THRUMWELL_DOUBLE_VECTOR_OPS)
