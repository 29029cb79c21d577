#pragma once

// A delay of a fixed number of samples for latency compensation: channels that bypass the
// processing, the dry signal of the bypass crossfade and of the difference monitor. A new
// length (set-up, with the plug-in's locks held) keeps the waiting samples, stretched to it,
// so a latency change does not drop a block of history; Process and Write run on the audio
// thread and never allocate.

#include "dsp/buffers/MDelayLine.h"

#include <cstdint>

class MCompensationDelay
{
public:
    // A length of 0 makes Process a copy.
    void SetLength(int32_t length) { m_line.SetLength(length > 0 ? length : 0); }
    int32_t GetLength() const { return m_line.requestedLength > 0 ? m_line.GetLength() : 0; }
    void Clear() { m_line.Clear(); }
    // out[i] = the input of GetLength() samples ago; in and out may be the same buffer.
    void Process(const float* in, float* out, int32_t n) { m_line.Process(in, out, n); }
    // Feeds the history without reading it (the block's last GetLength() samples remain).
    void Write(const float* in, int32_t n) { m_line.Write(in, n); }

private:
    MDelayLine m_line;
};
