/*
 * Gives each libFuzzer input, pointer and length, straight to FuzzXML.
 */
#include "fuzz/SettingsTreeFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    thrumwell::fuzz::FuzzXML(data, size);
    return 0;
}
