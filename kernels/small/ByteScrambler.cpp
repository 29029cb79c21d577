#include "kernels/small/ByteScrambler.h"

#include "kernels/KernelSlotNumbers.h"

static_assert(kernel_slot::ScrambleBytes == 143);
THRUMWELL_KERNEL_SLOT(ScrambleBytes, 143, kernel_sse2::ScrambleBytes, kernel_avx2::ScrambleBytes,
                      kernel_sse2::ScrambleBytes);
