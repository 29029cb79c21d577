/*
 * Expands the scrambler's kernel list through the slot definition macro.
 */
#include "kernels/small/ByteScrambler.h"

#include "kernels/KernelSlotDefinitions.h"

THRUMWELL_DEFINE_KERNELS(THRUMWELL_BYTE_SCRAMBLER_KERNELS)
