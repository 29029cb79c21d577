#pragma once

// The byte scrambler of packed streams: XOR with a running key byte that steps as
// k = ((k + kAddend) mod 256) XOR kMask. The key sequence depends only on the starting key,
// so the same call scrambles and unscrambles, and a run cut into pieces (key carried
// between calls) gives the same bytes as one call. The constants are part of the format of
// scrambled streams: writer and reader must agree on all three.

#include <cstdint>

namespace MByteScrambler
{
constexpr uint8_t kAddend = 0x3B;
constexpr uint8_t kMask = 0xA5;
// The key every scrambled zlib stream starts from.
constexpr uint8_t kSeed = 0x5C;

// Portable form of the scrambler kernel; count 0 or less touches nothing.
void Scramble(uint8_t* data, int32_t count, uint8_t* key);
} // namespace MByteScrambler
