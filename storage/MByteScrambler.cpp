/*
 * XORs bytes in place and hands back the advanced key for continuation.
 */
#include "storage/MByteScrambler.h"

void MByteScrambler::Scramble(uint8_t* data, int32_t count, uint8_t* key)
{
    uint8_t k = *key;
    for (int32_t i = 0; i < count; ++i)
    {
        data[i] ^= k;
        k = uint8_t(uint8_t(k + kAddend) ^ kMask);
    }
    *key = k;
}
