// Builds the same double curve evaluators with KERNEL_BUILD set to sse2.
#define KERNEL_BUILD sse2
#include "kernels/curves/CurveShapesDouble.inl"
