#pragma once
// MGainMatcher: keeps a plug-in's output as loud as its input. Input and output are measured
// as K-weighted mean squares over a sliding 0.4 s window (the input delayed by the plug-in's
// latency, so both windows see the same material) and the output is multiplied by the square
// root of their ratio, limited to +-40 dB and ramped across each block. For two seconds after
// Setup the gain does not exceed 1.
//
// Setup allocates; MeasureInput and MatchOutput work in chunks of at most 1024 samples on the
// stack and never allocate, whatever the block size.

#include "dsp/filters/MBiquad.h"
#include "dsp/buffers/MDelayLine.h"
#include "dsp/dynamics/MRunningSum.h"

#include <cstdint>
#include <vector>

class MGainMatcher
{
public:
    static constexpr int32_t kSections = 2;

    MGainMatcher();
    // Returns the hold in samples (two seconds).
    int32_t Setup(int32_t channels, double sampleRate);
    void MeasureInput(const float* const* inputs, int32_t n, int32_t channelCount);
    // Measures the outputs and applies the gain in place.
    void MatchOutput(float* const* outputs, int32_t n, int32_t channelCount);

    MRunningSum inputWindow;
    MRunningSum outputWindow;
    MBiquad weighting[kSections]; // high shelf, then high-pass
    int32_t sectionCount = kSections;
    std::vector<MBiquadState> inputFilterStates; // kSections per channel
    std::vector<MBiquadState> outputFilterStates;
    std::vector<MDelayLine> delayLines; // input side, one per channel
    double sampleRate = 0;
    int32_t channels = 0;
    int32_t holdCounter = 0;
    double gain = 0;
    int32_t delay = 0; // the plug-in's latency, set by the owner before Setup
    double windowSeconds = 0.4;
    bool weightingOn = true;

private:
    // Mean over channels of the (weighted) squares of one chunk into power.
    void ChunkPower(const float* const* x, int32_t offset, int32_t m, int32_t count,
                    std::vector<MBiquadState>& states, bool delayed, float* power);
    void Measure(const float* const* x, int32_t n, int32_t count, std::vector<MBiquadState>& states,
                 bool delayed, MRunningSum& window);
};
