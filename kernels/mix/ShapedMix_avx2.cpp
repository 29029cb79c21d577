// Builds ShapedMix.inl for avx2; KERNEL_BUILD must be defined before the include.
#define KERNEL_BUILD avx2
#include "kernels/mix/ShapedMix.inl"
