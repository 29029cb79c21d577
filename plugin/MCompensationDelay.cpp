/*
 * Delays samples through a ring as long as the delay, so the slot at m_position holds the oldest
 * sample and is the next one to be overwritten. Process and Write advance the same position, so
 * blocks may switch between them without a break in the history.
 */
#include "plugin/MCompensationDelay.h"

#include <algorithm>
#include <cstring>

void MCompensationDelay::SetLength(int32_t length)
{
    m_ring.assign(size_t(std::max(length, 0)), 0.0f);
    m_position = 0;
}

void MCompensationDelay::Clear()
{
    std::fill(m_ring.begin(), m_ring.end(), 0.0f);
    m_position = 0;
}

void MCompensationDelay::Process(const float* in, float* out, int32_t n)
{
    const int32_t length = GetLength();
    if (length == 0)
    {
        if (in != out)
            std::memmove(out, in, sizeof(float) * size_t(n));
        return;
    }
    float* ring = m_ring.data();
    int32_t w = m_position;
    for (int32_t i = 0; i < n; ++i)
    {
        // Read before out[i] is written, because both may be the same memory.
        const float x = in[i];
        out[i] = ring[w];
        ring[w] = x;
        if (++w == length)
            w = 0;
    }
    m_position = w;
}

void MCompensationDelay::Write(const float* in, int32_t n)
{
    const int32_t length = GetLength();
    if (length == 0 || n <= 0)
        return;
    if (n >= length)
    {
        std::memcpy(m_ring.data(), in + (n - length), sizeof(float) * size_t(length));
        m_position = 0;
        return;
    }
    const int32_t first = std::min(n, length - m_position);
    std::memcpy(m_ring.data() + m_position, in, sizeof(float) * size_t(first));
    // With length 5, position 3 and n 4, two samples fill slots 3 and 4, two wrap to 0 and 1, and
    // the position becomes 2.
    std::memcpy(m_ring.data(), in + first, sizeof(float) * size_t(n - first));
    m_position = (m_position + n) % length;
}
