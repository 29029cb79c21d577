/*
 * Defines the slot for each kernel in the header's list, here BlendPixelsOver.
 */
#include "kernels/pixels/AlphaBlendSpan.h"

#include "kernels/KernelSlotDefinitions.h"

THRUMWELL_DEFINE_KERNELS(THRUMWELL_ALPHA_BLEND_SPAN_KERNELS)
