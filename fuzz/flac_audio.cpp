/*
 * Passes each libFuzzer input unchanged to DecodeFLACSample and reports it as handled.
 */
#include "fuzz/AudioFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    thrumwell::fuzz::DecodeFLACSample(data, size);
    return 0;
}
