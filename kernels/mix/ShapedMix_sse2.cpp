// Builds ShapedMix.inl for sse2, with the build name set before the include.
#define KERNEL_BUILD sse2
#include "kernels/mix/ShapedMix.inl"
