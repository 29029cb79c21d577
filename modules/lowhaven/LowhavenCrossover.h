#pragma once

// The sub-bass module's two-band crossover at one split: a recursive filter network of MBiquad
// sections for the eight slopes, and its linear-phase copy (one FFT filter per band whose
// kernel has the magnitude of that band's recursive path and no phase), for slopes from
// 12 dB/oct up, where the two magnitudes add up to one.
//
// Slopes: 0 and 1 are complementary first-order pairs (the bands sum to the input); 2 is one
// second-order section of Q 0.5 per band, the upper band negated; 3 to 7 run k = slope - 2
// Butterworth sections twice (Linkwitz-Riley of order 4k), so the bands sum to an all-pass.
//
// Design and BuildLinearPhase run at set-up or at the start of a block; they allocate only
// when the FIR length changes (a new sample rate). FilterBand and FilterBandLinear never
// allocate once the channel was reset for the current length.

#include "dsp/MBiquad.h"
#include "dsp/MFFTFilter.h"

#include <cstdint>
#include <vector>

struct LowhavenCrossoverChannel
{
    static constexpr int32_t kMaxSections = 10;
    MBiquadState iir[2][kMaxSections];
    MFFTFilterChannel fir[2];

    void ClearIIR();
};

class LowhavenCrossover
{
public:
    static constexpr int32_t kSlopeCount = 8;

    // Split in Hz (limited to 0.499 of the rate), slope index 0..7. True when it changed.
    bool Design(double split, double sampleRate, int32_t slope);
    // Band 0 (low) or 1 (high) of input into output (may be the same buffer).
    void FilterBand(int32_t band, LowhavenCrossoverChannel& channel, const float* input, float* output,
                    int32_t n);

    // The FIR length for a rate: rint(0.17067 fs) rounded to the nearest power of two (a tie
    // takes the lower one); lengths below 3 stay.
    static int32_t LinearPhaseLength(double sampleRate);
    // Rebuilds both FFT filters from the current design with kernels of the given length.
    void BuildLinearPhase(int32_t length);
    void FilterBandLinear(int32_t band, LowhavenCrossoverChannel& channel, const float* input, float* output,
                          int32_t n);
    // Sizes and clears a channel's FFT-filter states for the current filters.
    void ResetLinear(LowhavenCrossoverChannel& channel) const;
    // (kernel length + FFT size) / 2 of the first filter; 0 before any build.
    int32_t LinearPhaseLatency() const;
    int32_t LinearPhaseKernelLength() const { return firLength; }
    // How many times the FFT filters were built (their design is the costly part).
    int32_t GetLinearPhaseBuildCount() const { return firBuilds; }

    double GetSplit() const { return split; }
    int32_t GetSlope() const { return slope; }

private:
    MBiquad sections[2][LowhavenCrossoverChannel::kMaxSections];
    int32_t sectionCount[2] = {};
    double split = 0, sampleRate = 0;
    int32_t slope = -1;
    bool negateHigh = false;

    MFFTFilter fir[2];
    int32_t firLength = 0;
    int32_t firBuilds = 0;
    MRealFFT designTransform;
    std::vector<float> designScratch;
};
