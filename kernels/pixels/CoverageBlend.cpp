/*
 * Defines the BlendColourByCoverage slot from the same list that declares it.
 */
#include "kernels/pixels/CoverageBlend.h"

#include "kernels/KernelSlotDefinitions.h"

THRUMWELL_DEFINE_KERNELS(THRUMWELL_COVERAGE_BLEND_KERNELS)
