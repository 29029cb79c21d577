#include "kernels/saturation/SaturationKernels.h"

#include "kernels/saturation/SaturationKernelsBuilds.h"

THRUMWELL_KERNEL_SLOT(SelectSaturationKernel, 144, kernel_sse2::SelectSaturationKernel,
                      kernel_avx2::SelectSaturationKernel, kernel_avx512::SelectSaturationKernel);
