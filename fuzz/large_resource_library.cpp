/*
 * Passes each libFuzzer input unchanged to ReadLargeResourceLibrary and returns 0.
 */
#include "fuzz/ResourceLibraryFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    thrumwell::fuzz::ReadLargeResourceLibrary(data, size);
    return 0;
}
