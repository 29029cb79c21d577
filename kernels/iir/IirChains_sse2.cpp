// Compiles the shared chain source as the sse2 build, selected by KERNEL_BUILD.
#define KERNEL_BUILD sse2
#include "kernels/iir/IirChains.inl"
