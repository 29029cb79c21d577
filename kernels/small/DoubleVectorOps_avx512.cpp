// Compiles the shared double-precision source as the avx512 build.
#define KERNEL_BUILD avx512
#include "kernels/small/DoubleVectorOps.inl"
