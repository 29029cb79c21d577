/*
 * Runs libFuzzer's input through the Base64 round-trip checks, which abort on mismatch.
 */
#include "fuzz/TextFormsFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    thrumwell::fuzz::FuzzBase64Text(data, size);
    return 0;
}
