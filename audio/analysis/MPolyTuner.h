#pragma once

// The poly-tuner: up to eight strings tuned at once from one channel. Every analysis block it
// looks, for each string slot with a note, for a series of spectral peaks that fits the note's
// partials, and publishes per string whether it was found and its deviation in semitones. The
// audio thread feeds and analyses without a lock and without allocating; the results are
// atomics the display reads as it finds them.

#include "audio/analysis/MTuner.h"
#include "dsp/spectral/MBlockAnalyzer.h"
#include "dsp/spectral/MFFTFrame.h"

#include <atomic>
#include <cstdint>

class MPolyTuner : public MBlockAnalyzer
{
public:
    static constexpr int32_t kStrings = MTunerSettings::kSlots;
    static constexpr int32_t kMaxCandidates = 256;

    MPolyTuner();

    void UpdateStringFrequencies();
    // Block size about 341 ms of audio (16384 at 48 kHz), the frame set up and reset.
    void SetSampleRate(double rate);
    void OnSpectrum(int32_t n, float* spectrum) override;

    bool IsDetected(int32_t slot) const { return detected[slot].load(std::memory_order_relaxed); }
    double GetStableDeviation(int32_t slot) const { return stableDeviation[slot].load(std::memory_order_relaxed); }
    double GetCurrentDeviation(int32_t slot) const
    {
        return currentDeviation[slot].load(std::memory_order_relaxed);
    }

    double sampleRate = 0.0;
    MFFTFrame frame;
    MArray<int32_t, 0, true> peakBins;
    int32_t peakCount = 0;
    double stringFrequency[kStrings];
    std::atomic<double> stableDeviation[kStrings];
    std::atomic<double> currentDeviation[kStrings];
    std::atomic<bool> detected[kStrings];
    MTunerSettings ownSettings;
    MTunerSettings* settings = &ownSettings;

private:
    struct Candidate
    {
        double frequency;
        double level;
        bool used;
    };
    void ClearFlags();
    // The partials of an anchor, or false when one is missing; fills the matched indexes.
    bool Match(int32_t anchor, int32_t m, int32_t K, int32_t* matched, double& deviation, double& level) const;

    Candidate m_candidates[kMaxCandidates];
    int32_t m_candidateCount = 0;
};
