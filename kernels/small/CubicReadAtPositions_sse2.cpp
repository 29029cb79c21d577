// Compiles the shared cubic read source as the sse2 build.
#define KERNEL_BUILD sse2
#include "kernels/small/CubicReadAtPositions.inl"
