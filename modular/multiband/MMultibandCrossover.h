#pragma once

// The running crossover objects of the multiband plug-in, kept out of its header: the IIR bank
// with one split state per input channel, the linear-phase crossover with one band buffer list
// per input channel, the spatial split and the spectral crossovers (one per input bus). They are
// built by MAudioPluginMB::SetupCrossover under the state lock and read by the band loop;
// channel lists are indexed bus x channels per bus + channel.

#include "dsp/crossovers/MBandBuffer.h"
#include "dsp/crossovers/MIIRCrossover.h"
#include "dsp/crossovers/MLinearPhaseCrossover.h"
#include "dsp/crossovers/MSpatialSplit.h"
#include "dsp/crossovers/MSpectralCrossover.h"

#include <memory>
#include <vector>

class MMultibandCrossover
{
public:
    void ClearSpectral() { std::vector<std::unique_ptr<MSpectralCrossover>>().swap(spectral); }
    void ClearIIRStates() { iirStates.Clear(false, true); }
    void ClearBandBuffers() { bandBuffers.Clear(false, true); }

    MIIRCrossover iir;
    MBandSplitStateList iirStates;
    std::unique_ptr<MLinearPhaseCrossover> fir;
    MBandBufferListArray bandBuffers;
    MSpatialSplit spatial;
    std::vector<std::unique_ptr<MSpectralCrossover>> spectral;
};

// The power of two nearest to L (ties go to the smaller); L itself for L of 2 and below.
int32_t NearestPowerOfTwo(int32_t length);
