// Body of the byte-stream scrambler, compiled for the SSE2 and AVX2 builds.
#include "kernels/small/ByteScrambler.h"

#include "kernels/common/BuildBegin.inl"

namespace
{
inline uint8_t NextKey(uint8_t key)
{
    return uint8_t(uint8_t(key + kScrambleKeyAddend) ^ kScrambleKeyMask);
}
} // namespace

void ScrambleBytes(uint8_t* data, int32_t count, uint8_t* key)
{
    uint8_t k = *key;
    int32_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        data[i] ^= k;
        k = NextKey(k);
        data[i + 1] ^= k;
        k = NextKey(k);
        data[i + 2] ^= k;
        k = NextKey(k);
        data[i + 3] ^= k;
        k = NextKey(k);
    }
    for (; i < count; ++i)
    {
        data[i] ^= k;
        k = NextKey(k);
    }
    *key = k;
}

#include "kernels/common/BuildEnd.inl"
