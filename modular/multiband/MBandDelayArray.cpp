/*
 * Keeps a grid of delay lines that Resize grows or shrinks in place, so a dimension that already
 * fits is left alone.
 */
#include "modular/multiband/MBandDelayArray.h"

#include <algorithm>

void MBandDelayArray::Resize(int32_t bands, int32_t lines)
{
    bands = std::max(bands, 0);
    lines = std::max(lines, 0);
    if (int32_t(m_bands.size()) != bands)
        m_bands.resize(size_t(bands));
    for (auto& band : m_bands)
        if (int32_t(band.size()) != lines)
            band.resize(size_t(lines));
}

void MBandDelayArray::Clear()
{
    // Swapping with an empty temporary gives the memory back; clear() would keep the outer
    // capacity.
    std::vector<std::vector<MDelayLine>>().swap(m_bands);
}

void MBandDelayArray::ClearSamples()
{
    for (auto& band : m_bands)
        for (MDelayLine& line : band)
            line.Clear();
}
