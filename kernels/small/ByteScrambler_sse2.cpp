// Compiles the shared scrambler source as the sse2 build.
#define KERNEL_BUILD sse2
#include "kernels/small/ByteScrambler.inl"
