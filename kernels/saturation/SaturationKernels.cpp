#include "kernels/saturation/SaturationKernels.h"

#include "kernels/KernelSlotNumbers.h"
#include "kernels/saturation/SaturationKernelsBuilds.h"

THRUMWELL_KERNEL_SLOT(SelectSaturationKernel, kernel_slot::SelectSaturationKernel,
                      kernel_sse2::SelectSaturationKernel, kernel_avx2::SelectSaturationKernel,
                      kernel_avx512::SelectSaturationKernel);
