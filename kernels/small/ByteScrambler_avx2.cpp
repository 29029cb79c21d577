// Compiles the shared scrambler source as the avx2 build.
#define KERNEL_BUILD avx2
#include "kernels/small/ByteScrambler.inl"
