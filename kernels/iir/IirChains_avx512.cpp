// Compiles the shared chain source as the avx512 build, selected by KERNEL_BUILD.
#define KERNEL_BUILD avx512
#include "kernels/iir/IirChains.inl"
