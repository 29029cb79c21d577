#pragma once
// Spectrum accumulators: the ways the spectrum analyzer shows spectra over time. Each keeps N/2
// values for FFT size N and takes frames of bins (magnitudes, or their natural logarithms when
// the layer works in the log domain; the fill values are chosen for that domain):
//   0 MSpectrumMovingAverage  mean of the last F frames
//   1 MSpectrumAverage        mean of every frame since the reset, quiet frames left out
//   2 MSpectrumDecayingPeak   peak hold falling by 1 per second (rate = frames per second)
//   3 MSpectrumPeakHold       peak hold that never falls
// Setup keeps the content when the size (and for kind 0 the frame count) does not change.
// The accumulators take no lock: their channel's lock (MSpectrumChannel) is held around them.

#include "core/containers/MArray.h"

#include <cstdint>
#include <vector>

class MSpectrumAccumulator
{
public:
    static constexpr float kEmptyAverage = -23.0258503f; // ln(1e-10)
    static constexpr float kEmptyPeak = -400.0f;

    virtual ~MSpectrumAccumulator() = default;
    // frames to average, FFT size N (N/2 bins kept), frames per second.
    virtual void Setup(int32_t frames, int32_t size, double rate) = 0;
    virtual void Reset() = 0;
    // count bins of a frame (bins beyond the kept ones are ignored).
    virtual void Add(const float* frame, int32_t count) = 0;
    // Writes count values; values beyond the kept bins get the empty value.
    virtual void Get(float* out, int32_t count) const = 0;

    int32_t GetBinCount() const { return values.GetCount(); }

protected:
    // Resizes the kept values to half bins; true when the count changed.
    bool Resize(int32_t half);
    // The mean of sum over n frames, or the empty value without frames.
    void GetMean(float* out, int32_t count, int32_t n) const;

    MArray<float, 0, true> values; // the sum or the held values
};

class MSpectrumMovingAverage : public MSpectrumAccumulator
{
public:
    void Setup(int32_t frames, int32_t size, double rate) override;
    void Reset() override;
    void Add(const float* frame, int32_t count) override;
    void Get(float* out, int32_t count) const override;

private:
    std::vector<MArray<float, 0, true>> m_ring;
    int32_t m_filled = 0;
    int32_t m_writeIndex = 0;
};

class MSpectrumAverage : public MSpectrumAccumulator
{
public:
    static constexpr float kQuietFrame = -9.210340372f; // ln(1e-4)

    void Setup(int32_t frames, int32_t size, double rate) override;
    void Reset() override;
    void Add(const float* frame, int32_t count) override;
    void Get(float* out, int32_t count) const override;

private:
    int32_t m_frames = 0;
};

class MSpectrumPeakHold : public MSpectrumAccumulator
{
public:
    void Setup(int32_t frames, int32_t size, double rate) override;
    void Reset() override;
    void Add(const float* frame, int32_t count) override;
    void Get(float* out, int32_t count) const override;
};

class MSpectrumDecayingPeak : public MSpectrumPeakHold
{
public:
    void Setup(int32_t frames, int32_t size, double rate) override;
    void Add(const float* frame, int32_t count) override;

    float decayStep = 0.0f; // -1 / rate
};
