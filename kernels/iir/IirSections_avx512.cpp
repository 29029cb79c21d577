// Compiles the shared section source as the avx512 build; KERNEL_BUILD must come first.
#define KERNEL_BUILD avx512
#include "kernels/iir/IirSections.inl"
