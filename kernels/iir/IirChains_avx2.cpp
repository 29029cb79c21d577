// Compiles the shared chain source as the avx2 build; KERNEL_BUILD must be set before the include.
#define KERNEL_BUILD avx2
#include "kernels/iir/IirChains.inl"
