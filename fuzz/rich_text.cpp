/*
 * Passes each libFuzzer input unchanged to ParseRichText and returns 0.
 */
#include "fuzz/RichTextFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    thrumwell::fuzz::ParseRichText(data, size);
    return 0;
}
