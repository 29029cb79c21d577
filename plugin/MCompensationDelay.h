#pragma once

// A delay of a fixed number of samples for latency compensation: channels that bypass the
// processing, the dry signal of the bypass crossfade and of the difference monitor. The ring
// is allocated by SetLength (set-up, with the plug-in's locks held); Process and Write run on
// the audio thread and never allocate.

#include <cstdint>
#include <vector>

class MCompensationDelay
{
public:
    // Allocates and clears; a length of 0 makes Process a copy.
    void SetLength(int32_t length);
    int32_t GetLength() const { return int32_t(m_ring.size()); }
    void Clear();
    // out[i] = the input of GetLength() samples ago; in and out may be the same buffer.
    void Process(const float* in, float* out, int32_t n);
    // Feeds the history without reading it (the block's last GetLength() samples remain).
    void Write(const float* in, int32_t n);

private:
    std::vector<float> m_ring;
    int32_t m_position = 0;
};
