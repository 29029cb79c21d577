// Compiles the shared vector-maths source with KERNEL_BUILD set to avx2.
#define KERNEL_BUILD avx2
#include "kernels/common/VectorMathBlocks.inl"
