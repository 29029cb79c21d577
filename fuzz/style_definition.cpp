/*
 * Passes each libFuzzer input unchanged to LoadStyleDefinition and returns 0.
 */
#include "fuzz/GUIReadersFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    thrumwell::fuzz::LoadStyleDefinition(data, size);
    return 0;
}
