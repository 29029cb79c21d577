// Builds SwapAverage.inl for sse2; the define has to precede the include.
#define KERNEL_BUILD sse2
#include "kernels/mix/SwapAverage.inl"
