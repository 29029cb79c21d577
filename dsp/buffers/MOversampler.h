#pragma once
// MOversampler: runs a plug-in at an integer multiple of the host rate. Per channel, Upsample
// turns a host block into factor times as many samples (zero stuffing plus an anti-image
// low-pass) and Downsample turns the plug-in's high-rate output back (anti-alias low-pass plus
// decimation). Normal mode filters with a 20th-order Butterworth IIR cascade and reports no
// latency; high-quality mode with a linear-phase Kaiser-windowed FIR through MFFTFilter, whose
// delay it reports. At power-of-two factors the FIR runs through MFFTOversamplingFilter, which
// transforms only the host-rate samples of a zero-stuffed hop and only the decimated output,
// with the plain road's result within rounding.
//
// Configure, SetMaximumBlockSize and Reset are set-up calls (they allocate: Reset sizes a
// channel for the maximum block). Upsample, PrepareSilent and Downsample never allocate: the
// owner hands them host blocks of at most the maximum block size, splitting longer ones into
// pieces as the plug-in frame does; the part of a longer block beyond it is not processed
// (Downsample writes silence there).

#include "core/containers/MArray.h"
#include "dsp/filters/MBiquad.h"
#include "dsp/spectral/MFFTFilter.h"
#include "dsp/spectral/MFFTOversamplingFilter.h"

#include <cstdint>

struct MOversamplerChannel
{
    static constexpr int32_t kSections = 10;

    MOversamplerChannel() = default;
    MOversamplerChannel(MOversamplerChannel&& other) noexcept;
    MOversamplerChannel& operator=(MOversamplerChannel&&) = delete;
    ~MOversamplerChannel();

    // This channel's copy of the normal mode's low-pass, made at Reset: the merged blocks of
    // a section pair track a bounded number of states, so channels do not share them.
    MBiquad sections[kSections] = {};
    MFFTFilterChannel upFilter;
    MFFTFilterChannel downFilter;
    MBiquadState upState[kSections] = {};
    MBiquadState downState[kSections] = {};
    MArray<float, 0, true> upBuffer;       // the plug-in's high-rate input
    MArray<float, 0, true> highRateOutput; // the plug-in's high-rate output
    int32_t highRateCount = 0;             // samples of the current block in both buffers
};

class MOversampler
{
public:
    static constexpr int32_t kSections = MOversamplerChannel::kSections;

    MOversampler();
    ~MOversampler();
    MOversampler(const MOversampler&) = delete;
    MOversampler& operator=(const MOversampler&) = delete;

    // Stores the settings and designs the filters; false (filters and history kept) when the
    // rate is the same within 1e-10 and factor and mode are unchanged.
    bool Configure(double sampleRate, int32_t factor, bool highQuality);
    // The longest host block the owner will pass; channels get room for it at Reset.
    void SetMaximumBlockSize(int32_t samples);
    void Setup();
    // Clears one channel's history and sizes its buffers for the maximum block. Run it on every
    // channel after Configure or SetMaximumBlockSize changed anything: a channel's FIR history
    // must match the new response.
    void Reset(MOversamplerChannel& channel);
    // Host samples of delay (high quality only) and of extra tail.
    int32_t GetLatency() const;
    int32_t GetTailLength() const;

    // n host samples (input null: silence, the up-path history stays) into upBuffer, n x factor
    // samples; clears highRateOutput.
    void Upsample(MOversamplerChannel& channel, const float* input, int32_t n);
    // Clears highRateOutput for a plug-in without inputs.
    void PrepareSilent(MOversamplerChannel& channel, int32_t n);
    // Filters highRateOutput and writes (or adds) n host samples; highRateOutput is left spent.
    void Downsample(MOversamplerChannel& channel, float* output, int32_t n, bool add);

    MFFTFilter filter;
    MBiquad sections[kSections];
    int32_t sectionCount = kSections;
    double sampleRate = 0;
    int32_t factor = 1;
    bool highQuality = true;
    int32_t maximumBlockSize = 0;

private:
    // The high-quality filter's road at power-of-two factors (inactive otherwise).
    MFFTOversamplingFilter m_powerOfTwo;

    void SizeBuffers(MOversamplerChannel& channel, int32_t n);
    // The part of an n-sample block the channel has room for; sets its high-rate count.
    int32_t BeginBlock(MOversamplerChannel& channel, int32_t n) const;
    void FilterUp(MOversamplerChannel& channel, float* data, int32_t count);
    void ReleaseSections();
};
