/*
 * Defines the BilinearRowPixels slot from the same list that declares it.
 */
#include "kernels/pixels/BilinearRow.h"

#include "kernels/KernelSlotDefinitions.h"

THRUMWELL_DEFINE_KERNELS(THRUMWELL_BILINEAR_ROW_KERNELS)
