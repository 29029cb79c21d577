// Builds SwapAverage.inl for avx512; the define has to precede the include.
#define KERNEL_BUILD avx512
#include "kernels/mix/SwapAverage.inl"
