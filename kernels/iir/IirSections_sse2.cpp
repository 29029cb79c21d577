// Compiles the shared section source as the sse2 build; KERNEL_BUILD must come first.
#define KERNEL_BUILD sse2
#include "kernels/iir/IirSections.inl"
