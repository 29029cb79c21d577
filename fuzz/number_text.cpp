/*
 * Gives each libFuzzer input, pointer and length, straight to FuzzNumberText.
 */
#include "fuzz/TextFormsFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    thrumwell::fuzz::FuzzNumberText(data, size);
    return 0;
}
