/*
 * Passes each libFuzzer input unchanged to ReadTGAImage and returns 0.
 */
#include "fuzz/ImageFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    thrumwell::fuzz::ReadTGAImage(data, size);
    return 0;
}
