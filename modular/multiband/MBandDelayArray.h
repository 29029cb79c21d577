#pragma once

// MBandDelayArray: the multiband plug-in's latency compensation between bands. Per band, one
// delay line per input bus and channel (index bus x channels + channel).

#include "dsp/buffers/MDelayLine.h"

#include <cstdint>
#include <vector>

class MBandDelayArray
{
public:
    // Exactly bands entries of lines lines each; lines of kept bands keep their state.
    void Resize(int32_t bands, int32_t lines);
    // Frees every line and band.
    void Clear();
    // Zeroes the stored samples; lengths stay.
    void ClearSamples();
    int32_t GetBandCount() const { return int32_t(m_bands.size()); }
    int32_t GetLineCount(int32_t band) const { return int32_t(m_bands[size_t(band)].size()); }
    MDelayLine& Line(int32_t band, int32_t line) { return m_bands[size_t(band)][size_t(line)]; }

private:
    std::vector<std::vector<MDelayLine>> m_bands;
};
