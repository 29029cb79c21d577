#include "dsp/crossovers/MBandBuffer.h"

#include <algorithm>
#include <bit>

void MBandBuffer::Reserve(int32_t fftSize, int32_t maxBlock)
{
    // A queue holds at most a hop plus a block (the output one a further hop of prefill); its
    // ring stays below twice that rounded up, and linearising may double it once more.
    const int32_t most = std::max(fftSize, 2) + std::max(maxBlock, 1);
    const int32_t room = 4 * int32_t(std::bit_ceil(uint32_t(most)));
    input.Reserve(room);
    output.Reserve(room);
    const int32_t half = fftSize / 2;
    if (overlap.GetCount() != half)
        overlap.SetCount(half);
}

void MBandBuffer::Reset()
{
    input.Clear();
    output.Clear();
    for (float& v : overlap)
        v = 0.0f;
    firstUse = true;
}
