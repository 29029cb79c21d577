#define KERNEL_BUILD sse2
#include "kernels/vectorlib/VectorLibKernels.inl"
