/*
 * Forwards each input to DrawBlits; C linkage lets libFuzzer's driver link to it.
 */
#include "fuzz/DrawerBlitsFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    thrumwell::fuzz::DrawBlits(data, size);
    return 0;
}
