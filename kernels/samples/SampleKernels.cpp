/*
 * Defines the sample conversion and stepped read slots from the header's list.
 */
#include "kernels/samples/SampleKernels.h"

#include "kernels/KernelSlotDefinitions.h"

THRUMWELL_DEFINE_KERNELS(THRUMWELL_SAMPLE_KERNELS)
