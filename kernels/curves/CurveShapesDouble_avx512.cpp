// Sets KERNEL_BUILD to avx512 before the shared double evaluators are read.
#define KERNEL_BUILD avx512
#include "kernels/curves/CurveShapesDouble.inl"
