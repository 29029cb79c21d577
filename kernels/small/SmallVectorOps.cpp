#include "kernels/small/SmallVectorOps.h"

#include "kernels/small/SmallVectorOpsBuilds.h"

THRUMWELL_KERNEL_SLOT(AddScaled, 44, kernel_sse2::AddScaled, kernel_avx2::AddScaled, kernel_avx512::AddScaled);
