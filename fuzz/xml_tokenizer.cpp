/*
 * Passes each libFuzzer input unchanged to TokenizeXML and returns 0.
 */
#include "fuzz/StorageFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    thrumwell::fuzz::TokenizeXML(data, size);
    return 0;
}
