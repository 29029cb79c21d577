// Sets KERNEL_BUILD to avx512 before the shared vector-maths source is read.
#define KERNEL_BUILD avx512
#include "kernels/common/VectorMathBlocks.inl"
