// Compiles the shared saturation kernel source as the sse2 build.
#define KERNEL_BUILD sse2
#include "kernels/saturation/SaturationKernels.inl"
