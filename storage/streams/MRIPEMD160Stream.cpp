// RIPEMD-160 as published by its designers: two parallel lines of five rounds over each
// 64-byte block.

#include "storage/streams/MHashStream.h"

#include <cstring>

namespace
{
// n must be 1 to 31; the shift tables hold 5 to 15, and the fixed rotation is 10.
inline uint32_t RotateLeft(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

inline uint32_t F(int j, uint32_t x, uint32_t y, uint32_t z)
{
    switch (j >> 4)
    {
    case 0:
        return x ^ y ^ z;
    case 1:
        return (x & y) | (~x & z);
    case 2:
        return (x | ~y) ^ z;
    case 3:
        return (x & z) | (y & ~z);
    default:
        return x ^ (y | ~z);
    }
}

constexpr uint32_t kLeftK[5] = {0x00000000, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xA953FD4E};
constexpr uint32_t kRightK[5] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x7A6D76E9, 0x00000000};

// Index of the message word used at each step; every row of 16 uses all sixteen words once.
constexpr uint8_t kLeftWord[80] = {
    // clang-format off
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
    7, 4, 13, 1, 10, 6, 15, 3, 12, 0, 9, 5, 2, 14, 11, 8,
    3, 10, 14, 4, 9, 15, 8, 1, 2, 7, 0, 6, 13, 11, 5, 12,
    1, 9, 11, 10, 0, 8, 12, 4, 13, 3, 7, 15, 14, 5, 6, 2,
    4, 0, 5, 9, 7, 12, 2, 10, 14, 1, 3, 8, 11, 6, 15, 13,
    // clang-format on
};
constexpr uint8_t kRightWord[80] = {
    // clang-format off
    5, 14, 7, 0, 9, 2, 11, 4, 13, 6, 15, 8, 1, 10, 3, 12,
    6, 11, 3, 7, 0, 13, 5, 10, 14, 15, 8, 12, 4, 9, 1, 2,
    15, 5, 1, 3, 7, 14, 6, 9, 11, 8, 12, 2, 10, 0, 4, 13,
    8, 6, 4, 1, 3, 11, 15, 0, 5, 12, 2, 13, 9, 7, 10, 14,
    12, 15, 10, 4, 1, 5, 8, 7, 6, 2, 13, 14, 0, 3, 9, 11,
    // clang-format on
};
constexpr uint8_t kLeftShift[80] = {
    // clang-format off
    11, 14, 15, 12, 5, 8, 7, 9, 11, 13, 14, 15, 6, 7, 9, 8,
    7, 6, 8, 13, 11, 9, 7, 15, 7, 12, 15, 9, 11, 7, 13, 12,
    11, 13, 6, 7, 14, 9, 13, 15, 14, 8, 13, 6, 5, 12, 7, 5,
    11, 12, 14, 15, 14, 15, 9, 8, 9, 14, 5, 6, 8, 6, 5, 12,
    9, 15, 5, 11, 6, 8, 13, 12, 5, 12, 13, 14, 11, 8, 5, 6,
    // clang-format on
};
constexpr uint8_t kRightShift[80] = {
    // clang-format off
    8, 9, 9, 11, 13, 15, 15, 5, 7, 7, 8, 11, 14, 14, 12, 6,
    9, 13, 15, 7, 12, 8, 9, 11, 7, 7, 12, 7, 6, 15, 13, 11,
    9, 7, 15, 11, 8, 6, 6, 14, 12, 13, 5, 14, 13, 13, 7, 5,
    15, 5, 8, 11, 14, 14, 6, 14, 6, 9, 12, 9, 12, 5, 15, 8,
    8, 5, 12, 9, 12, 5, 14, 6, 8, 13, 6, 5, 15, 13, 11, 11,
    // clang-format on
};

inline uint32_t LoadLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
} // namespace

MRIPEMD160Stream::MRIPEMD160Stream()
{
    // Without a block size the inherited Write would throw.
    SetBlockSize(64);
    MRIPEMD160Stream::Reset();
}

void MRIPEMD160Stream::Reset()
{
    MHashStream::Reset();
    m_state[0] = 0x67452301;
    m_state[1] = 0xEFCDAB89;
    m_state[2] = 0x98BADCFE;
    m_state[3] = 0x10325476;
    m_state[4] = 0xC3D2E1F0;
    m_countLow = 0;
    m_countHigh = 0;
}

void MRIPEMD160Stream::Compress(const uint32_t* x)
{
    uint32_t al = m_state[0], bl = m_state[1], cl = m_state[2], dl = m_state[3], el = m_state[4];
    // Both lines start from the same state and read the same words, but in different orders and
    // with different constants and shifts.
    uint32_t ar = al, br = bl, cr = cl, dr = dl, er = el;
    for (int j = 0; j < 80; ++j)
    {
        uint32_t t = RotateLeft(al + F(j, bl, cl, dl) + x[kLeftWord[j]] + kLeftK[j >> 4], kLeftShift[j]) + el;
        al = el;
        el = dl;
        dl = RotateLeft(cl, 10);
        cl = bl;
        bl = t;
        t = RotateLeft(ar + F(79 - j, br, cr, dr) + x[kRightWord[j]] + kRightK[j >> 4], kRightShift[j]) + er;
        ar = er;
        er = dr;
        dr = RotateLeft(cr, 10);
        cr = br;
        br = t;
    }
    // The two lines are added crosswise into the state. The first sum waits in t because the old
    // m_state[0] is still needed for m_state[4].
    const uint32_t t = m_state[1] + cl + dr;
    m_state[1] = m_state[2] + dl + er;
    m_state[2] = m_state[3] + el + ar;
    m_state[3] = m_state[4] + al + br;
    m_state[4] = m_state[0] + bl + cr;
    m_state[0] = t;
}

void MRIPEMD160Stream::ProcessBlock(const uint8_t* block)
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = LoadLE32(block + 4 * i);
    Compress(x);
    // Counts message bytes in 64 bits over two words: a low word smaller than before has wrapped,
    // so one is carried.
    const uint32_t before = m_countLow;
    m_countLow += 64;
    if (m_countLow < before)
        ++m_countHigh;
}

void MRIPEMD160Stream::Finish()
{
    // The waiting bytes, 0 to 63, join the count here because ProcessBlock has counted only full
    // blocks. Below, Compress is called directly so that padding is not counted as message.
    const uint32_t waiting = uint32_t(m_fill);
    const uint32_t before = m_countLow;
    m_countLow += waiting;
    if (m_countLow < before)
        ++m_countHigh;

    uint8_t block[64] = {};
    std::memcpy(block, m_block, waiting);
    block[waiting] = 0x80;
    uint32_t x[16];
    // The marker and the 8 length bytes need 9 bytes. With 55 waiting, the marker takes byte 55
    // and the length bytes 56 to 63; with 56 waiting, this block goes out without a length and a
    // zeroed one follows.
    if (waiting > 55)
    {
        for (int i = 0; i < 16; ++i)
            x[i] = LoadLE32(block + 4 * i);
        Compress(x);
        std::memset(block, 0, sizeof(block));
    }
    for (int i = 0; i < 14; ++i)
        x[i] = LoadLE32(block + 4 * i);
    // The message length in bits, as two little-endian words.
    x[14] = m_countLow << 3;
    // Bytes times eight: the top three bits shifted out of the low word move into the high one.
    x[15] = (m_countLow >> 29) | (m_countHigh << 3);
    Compress(x);
    // Only the buffer is emptied; the state keeps the digest for GetDigest until Reset.
    m_fill = 0;
}

void MRIPEMD160Stream::GetDigest(uint8_t digest[20]) const
{
    // Each state word is stored low byte first.
    for (int i = 0; i < 5; ++i)
        for (int b = 0; b < 4; ++b)
            digest[4 * i + b] = uint8_t(m_state[i] >> (8 * b));
}

void MRIPEMD160Stream::WriteDigest(MStream& target)
{
    uint8_t digest[20];
    GetDigest(digest);
    target.Write(digest, 20);
}
