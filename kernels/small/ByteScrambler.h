#pragma once
// The byte-stream scrambler of packed streams, called through its kernel slot:
//     uint8_t key = kScrambleInitialKey;          // once per stream
//     ScrambleBytes(chunk, chunkSize, &key);      // every chunk, key carried along
// Each byte is XORed with the running key, which then steps to ((key + addend) mod 256) XOR mask.
// The key sequence never depends on the data, so the same call scrambles and unscrambles, and
// a run cut into chunks gives the bytes of one call over the whole run. count <= 0 changes
// nothing (the key byte keeps its value).

#include "kernels/KernelSlot.h"

#include <cstdint>

// The constants of the scrambled stream format, shared by every writer and reader. The
// addend and mask give the key a full cycle of 256 values.
inline constexpr uint8_t kScrambleKeyAddend = 0x9B;
inline constexpr uint8_t kScrambleKeyMask = 0x5A;
inline constexpr uint8_t kScrambleInitialKey = 0xC7;

// The SSE2 build also serves AVX-512 processors (no AVX-512 build).
#define THRUMWELL_BYTE_SCRAMBLER_KERNELS(X)                                                                  \
    X(ScrambleBytes, void, (uint8_t * data, int32_t count, uint8_t * key), Sse2ServesAvx512)

THRUMWELL_DECLARE_KERNELS(THRUMWELL_BYTE_SCRAMBLER_KERNELS)
