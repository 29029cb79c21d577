/*
 * Gives each libFuzzer input, pointer and length, straight to FuzzMBX.
 */
#include "fuzz/SettingsTreeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    thrumwell::fuzz::FuzzMBX(data, size);
    return 0;
}
