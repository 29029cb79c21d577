#pragma once

// The audio analysis behind a modulator's follower and the audio trigger of its envelope: a
// band-pass on every channel, the channels mixed into one power signal (optionally turned into
// 0/1 by a threshold), blends with pitch and transient measures, a level detector with attack,
// hold, release and RMS length, and a delay.
//
// THREADS. Setup and Reserve run off the audio thread (the plug-in's set-up, a settings load)
// and take all memory: the work and scratch buffers, the delay line, the RMS and hold windows
// and the transient rings are sized for the longest settings, so Configure and Process, which
// run on the audio thread, never allocate.

#include "dsp/buffers/MDelayLine.h"
#include "dsp/dynamics/MLevelDetector.h"
#include "dsp/dynamics/MRunningSum.h"
#include "dsp/filters/MSideChainFilter.h"

#include <cstdint>
#include <vector>

// A transient measure: the ratio of two running RMS windows, the short one over the long one
// after it, scaled by the sample rate and capped.
class MTransientDetector
{
public:
    // window: seconds; the rings take room for it at the rate.
    void Setup(double sampleRate, double window);
    void Clear();
    // Both directions of change (Process) or rises only (ProcessAttack); weighted multiplies
    // each result by its input power. in and out may be one buffer.
    void Process(const float* in, float* out, int32_t n, bool weighted) { Run(in, out, n, weighted, false); }
    void ProcessAttack(const float* in, float* out, int32_t n, bool weighted)
    {
        Run(in, out, n, weighted, true);
    }

    double window = 0.01;
    double sampleRate = 0;
    double sensitivity = 1; // fs / 44100
    double cap = 1;

private:
    void Run(const float* in, float* out, int32_t n, bool weighted, bool attackOnly);

    std::vector<float> first, second;
    int32_t firstPosition = 0, secondPosition = 0;
    double firstSum = 0, secondSum = 0;
};

class MFollowerDetector
{
public:
    MFollowerDetector();
    // The detector, custom shapes and band-pass back to their defaults.
    void SetDefaults();
    // The detector takes the stored settings.
    void ApplySettings();

    // Channel count and rate of the plug-in: every state cleared, all room taken (blocks of up
    // to maxBlock samples).
    void Setup(int32_t channels, double sampleRate, int32_t maxBlock);
    // The detector's times and the delay from the current section (audio thread; no memory).
    void Configure(double attack, double release, double hold, double rmsLength, int32_t releaseTimeMode,
                   double delaySeconds);
    // Band edges and Q: the filters are designed again when one moved by 1e-10 or more.
    void SetBand(double minimum, double maximum, double q);

    // Steps 3 to 5 of the detector for n samples of c channels into the work buffer: the
    // filtered channels (or the inputs), then "Direct" (min/max mid value, true) or the mean
    // power (maximized against threshold when asked). n is limited to the block room.
    bool Mix(const float* const* channels, int32_t c, int32_t n, bool direct, bool maximize, double threshold,
             double& directValue);
    // The level detector and the delay over the work buffer.
    void Detect(int32_t n);
    float* Work() { return work.data(); }
    int32_t GetBlockRoom() const { return blockRoom; }

    MLevelDetector::Settings settings;
    MLevelDetector detector;
    MSideChainFilter filter;
    MLevelDetector::Channel channel;
    MDelayLine delay;
    MTransientDetector transient;
    std::vector<MSideChainFilter::Channel> channelStates;
    std::vector<float> work, scratch, transientScratch;
    double sampleRate = 0;
    int32_t channelCount = 0;
    int32_t blockRoom = 0;
};
