#pragma once

// Small pieces the fuzz target bodies share.

#include "core/streams/MStream.h"

#include <cstdint>
#include <cstdlib>

namespace thrumwell::fuzz
{

// An oracle that does not hold stops the run, so the fuzzer keeps the input.
inline void Check(bool holds)
{
    if (!holds)
        std::abort();
}

// Reads a stream to its end (at most 16 MB).
inline void ReadToEnd(MStream& stream)
{
    uint8_t piece[4096];
    for (int64_t total = 0; total < (int64_t(1) << 24);)
    {
        const int64_t n = stream.Read(piece, int64_t(sizeof piece));
        if (n <= 0)
            return;
        total += n;
    }
}

} // namespace thrumwell::fuzz
