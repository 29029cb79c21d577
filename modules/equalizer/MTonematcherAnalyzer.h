#pragma once

// The capture analyzer of the automatic equalization: one mixed stream cut into Hann-windowed
// frames, each transformed and its bin powers averaged over time; the average is read as a
// level curve of 1024 points on the logarithmic grid from 20 Hz to 20 kHz.
//
// THREADS. Prepare and the settings run off the audio thread under the analyzer's lock; the
// audio thread feeds through FeedMono, which only tries the lock (a block that finds it busy
// is not analysed) and never allocates: mixed channels go through a scratch block sized by
// Prepare.

#include "core/threads/MLock.h"
#include "dsp/spectral/MBlockAnalyzer.h"
#include "dsp/spectral/MLogFrequencyScale.h"

#include <cstdint>
#include <vector>

class MTonematcherAnalyzer : public MBlockAnalyzer
{
public:
    static constexpr int32_t kPoints = 1024;
    static constexpr int32_t kScratch = 1024;

    enum ChannelMode : int32_t
    {
        Left = 0,
        Right = 1,
        Mix = 2,
    };

    // The transform for rate at size n (a power of two), the grid mapped from 20 Hz up to
    // min(limit, rate/2); clears the average. Takes the lock.
    void PrepareFFT(double rate, int32_t n, double limit);
    // PrepareFFT with the size that suits the rate (4096 up to 50 kHz, else 8192); nothing
    // below a rate of 1.
    void SetSampleRate(double rate);
    // Feeds one stream picked by the channel mode: Right reads channel 1 (channel 0 when there
    // is no second channel), Mix the mean of all channels, anything else channel 0. Without
    // force nothing happens while no view is registered; nothing while frozen.
    void FeedMono(float* const* channels, int32_t count, int32_t channelCount, bool force);
    // The averaged levels in dB at the grid points, smoothed over the smoothing width; false
    // (and the curve untouched) before the first full frame.
    bool GetCurve(float* curve);
    // Forgets the average and the buffered samples.
    void Clear();

    void OnSpectrum(int32_t n, float* packed) override;

    MCriticalSection lock;
    int32_t channelMode = Mix;
    double averaging = 0.3;  // seconds of the time average
    double smoothing = 0.05; // decades of the level smoothing
    bool frozen = false;
    int32_t viewCount = 0;
    double rate = 0;
    int32_t frames = 0;
    MLogFrequencyBins bins;
    std::vector<double> power; // averaged power of bins 0 .. n/2
    std::vector<float> scratch;

private:
    void FeedLocked(float* const* channels, int32_t count, int32_t channelCount);
};
