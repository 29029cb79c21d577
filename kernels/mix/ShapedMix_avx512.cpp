// Builds ShapedMix.inl for avx512, with the build name set before the include.
#define KERNEL_BUILD avx512
#include "kernels/mix/ShapedMix.inl"
