/*
 * Passes each libFuzzer input unchanged to ReadHTTPReply and returns 0.
 */
#include "fuzz/HTTPReplyFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    thrumwell::fuzz::ReadHTTPReply(data, size);
    return 0;
}
