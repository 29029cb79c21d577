/*
 * Defines the slot and out-of-line caller of every curve kernel.
 */
#include "kernels/curves/CurveShapes.h"

#include "kernels/KernelSlotDefinitions.h"

THRUMWELL_DEFINE_KERNELS(THRUMWELL_CURVE_KERNELS)
