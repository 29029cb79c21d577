/*
 * Forwards each input to CompileExpression; returning 0 lets libFuzzer add it to the corpus.
 */
#include "fuzz/ExpressionFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    thrumwell::fuzz::CompileExpression(data, size);
    return 0;
}
