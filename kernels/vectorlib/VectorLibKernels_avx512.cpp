#define KERNEL_BUILD avx512
#include "kernels/vectorlib/VectorLibKernels.inl"
