#define KERNEL_BUILD avx2
#include "kernels/vectorlib/VectorLibKernels.inl"
