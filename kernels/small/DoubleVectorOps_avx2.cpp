// Compiles the shared double-precision source as the avx2 build.
#define KERNEL_BUILD avx2
#include "kernels/small/DoubleVectorOps.inl"
