#include "kernels/oscillators/OscillatorKernels.h"

#include "kernels/KernelSlotDefinitions.h"

THRUMWELL_DEFINE_KERNELS(THRUMWELL_WAVETABLE_KERNELS)
THRUMWELL_DEFINE_KERNELS(THRUMWELL_OSC_SHAPE_KERNELS)
