// MD5 as published in RFC 1321.

#include "storage/streams/MHashStream.h"

#include <cstring>

namespace
{
// n must be 1 to 31, since a shift by 32 is undefined; kShift holds 4 to 23.
inline uint32_t RotateLeft(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

// Builds the word byte by byte, so the result does not depend on the host's byte order or on p
// being aligned.
inline uint32_t LoadLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void StoreLE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// The sine table T[i] = floor(2^32 * |sin(i + 1)|) and the shift amounts of RFC 1321.
constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
// One row per round of 16 steps; within a round the four amounts repeat.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
} // namespace

MMD5Stream::MMD5Stream()
{
    MMD5Stream::Reset();
}

void MMD5Stream::Reset()
{
    MHashStream::Reset();
    // This count also gives the fill position of m_buffer, so clearing it empties the buffer as
    // well.
    m_bitLength = 0;
    m_state[0] = 0x67452301;
    m_state[1] = 0xefcdab89;
    m_state[2] = 0x98badcfe;
    m_state[3] = 0x10325476;
    std::memset(m_buffer, 0, sizeof(m_buffer));
}

void MMD5Stream::Transform(const uint8_t* block)
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = LoadLE32(block + 4 * i);
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (int i = 0; i < 64; ++i)
    {
        uint32_t f;
        int g;
        const int round = i >> 4;
        // Each round has its own mixing function and its own order of message words. In round 1,
        // step 16 takes word (5 * 16 + 1) & 15 = 1 and step 17 takes word 6.
        switch (round)
        {
        case 0:
            f = (b & c) | (~b & d);
            g = i;
            break;
        case 1:
            f = (d & b) | (~d & c);
            g = (5 * i + 1) & 15;
            break;
        case 2:
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
            break;
        default:
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
            break;
        }
        // The old d must be kept until the end of the step, where it becomes the new a.
        const uint32_t t = d;
        d = c;
        c = b;
        b = b + RotateLeft(a + f + kT[i] + x[g], kShift[round][i & 3]);
        a = t;
    }
    // Adding to the former state, rather than replacing it, chains this block to those before it.
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

void MMD5Stream::Write(const void* data, int64_t count)
{
    if (count <= 0)
        return;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // Bits to bytes, modulo the block: after 70 bytes (560 bits) the index is 6.
    size_t index = size_t((m_bitLength >> 3) & 63);
    m_bitLength += uint64_t(count) << 3;
    const size_t room = 64 - index;
    size_t n = size_t(count);
    size_t i = 0;
    if (n >= room)
    {
        std::memcpy(m_buffer + index, bytes, room);
        Transform(m_buffer);
        // Whole blocks are hashed straight from the caller's memory; i + 63 < n holds only while
        // 64 bytes remain.
        for (i = room; i + 63 < n; i += 64)
            Transform(bytes + i);
        index = 0;
    }
    std::memcpy(m_buffer + index, bytes + i, n - i);
}

// Call it once per message: it feeds padding through Write and changes the state, so a new message
// needs Reset first.
void MMD5Stream::Finish()
{
    // The length is taken before the padding, because Write adds the padding to m_bitLength too.
    uint8_t length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = uint8_t(m_bitLength >> (8 * i));
    const size_t index = size_t((m_bitLength >> 3) & 63);
    // Fills up to byte 56 so the 8 length bytes end the block. Index 3 gives 53 (3 + 53 + 8 = 64);
    // index 60 has no room left and gives 60, ending at 128.
    const size_t padding = index < 56 ? 56 - index : 120 - index;
    static const uint8_t kPadding[64] = {0x80};
    Write(kPadding, int64_t(padding));
    Write(length, 8);
}

void MMD5Stream::GetDigest(uint8_t digest[16]) const
{
    for (int i = 0; i < 4; ++i)
        StoreLE32(digest + 4 * i, m_state[i]);
}

void MMD5Stream::WriteDigest(MStream& target)
{
    uint8_t digest[16];
    GetDigest(digest);
    target.Write(digest, 16);
}
