// Compiles the shared saturation kernel source as the avx2 build.
#define KERNEL_BUILD avx2
#include "kernels/saturation/SaturationKernels.inl"
