// Compiles the shared saturation kernel source as the avx512 build.
#define KERNEL_BUILD avx512
#include "kernels/saturation/SaturationKernels.inl"
