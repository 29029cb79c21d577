// Compiles the shared double curve evaluators with KERNEL_BUILD set to avx2.
#define KERNEL_BUILD avx2
#include "kernels/curves/CurveShapesDouble.inl"
