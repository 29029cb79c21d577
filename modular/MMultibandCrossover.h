#pragma once

// The running crossover objects of the multiband plug-in, kept out of its header: the
// spectral crossovers (one per input bus) and the level split points live here; the state is
// built by MAudioPluginMB::SetupCrossover under the state lock and read by the band loop.

#include "dsp/MSpectralCrossover.h"

#include <memory>
#include <vector>

class MMultibandCrossover
{
public:
    void ClearSpectral() { std::vector<std::unique_ptr<MSpectralCrossover>>().swap(spectral); }

    std::vector<std::unique_ptr<MSpectralCrossover>> spectral;
};

// The power of two nearest to L (ties go to the smaller); L itself for L of 2 and below.
int32_t NearestPowerOfTwo(int32_t length);
