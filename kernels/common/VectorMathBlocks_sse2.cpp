// Builds the same vector-maths source with KERNEL_BUILD set to sse2.
#define KERNEL_BUILD sse2
#include "kernels/common/VectorMathBlocks.inl"
