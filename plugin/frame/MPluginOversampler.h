#pragma once

// The seam between the plug-in frame and an oversampler. The frame owns one per plug-in,
// configures it at set-up (never on the audio thread) and then, per block, up-samples each
// processed channel into a stage, runs its own processing at the higher rate on the stages'
// buffers and down-samples the stages back into the host's channels.
//
// Contract:
// - Configure allocates everything the stages need for blocks of up to maxHostFrames host
//   samples; Upsample, PrepareSilent and Downsample never allocate, lock or fail.
// - GetLatency is the delay, in host samples, that a signal really sees through one up- and
//   down-sampling pass: an impulse at host sample n comes out at n + GetLatency(). The frame
//   reports exactly this to the host, so an implementation whose filters delay by a
//   non-integer number of host samples rounds its own delay to the next whole host sample.
// - GetTail is the number of host samples the filters ring on after the input ends.
//
// MakePluginOversampler builds the one the frame uses: the filter-based oversampler of dsp.
// MPassThroughOversampler stays for tests that need bit-exact stages.

#include <cstdint>
#include <memory>
#include <vector>

class MPluginOversampler
{
public:
    virtual ~MPluginOversampler() = default;

    virtual void Configure(double hostRate, int32_t factor, bool highQuality, int32_t stageCount,
                           int32_t maxHostFrames) = 0;
    virtual int32_t GetLatency() const = 0;
    virtual int32_t GetTail() const = 0;
    virtual int32_t GetStageCount() const = 0;
    // The stage's buffers at the processing rate (factor x maxHostFrames samples each).
    virtual float* GetStageInput(int32_t stage) = 0;
    virtual float* GetStageOutput(int32_t stage) = 0;
    // source null: silence.
    virtual void Upsample(int32_t stage, const float* source, int32_t hostFrames) = 0;
    virtual void PrepareSilent(int32_t stage, int32_t hostFrames) = 0;
    virtual void Downsample(int32_t stage, float* destination, int32_t hostFrames) = 0;
};

// Repeats every host sample factor times on the way up and keeps the first of each group on
// the way down: no filtering, latency 0, tail 0. A signal that the processing leaves alone
// comes back bit for bit.
class MPassThroughOversampler : public MPluginOversampler
{
public:
    void Configure(double hostRate, int32_t factor, bool highQuality, int32_t stageCount,
                   int32_t maxHostFrames) override;
    int32_t GetLatency() const override { return 0; }
    int32_t GetTail() const override { return 0; }
    int32_t GetStageCount() const override { return int32_t(m_stages.size()); }
    float* GetStageInput(int32_t stage) override { return m_stages[size_t(stage)].input.data(); }
    float* GetStageOutput(int32_t stage) override { return m_stages[size_t(stage)].output.data(); }
    void Upsample(int32_t stage, const float* source, int32_t hostFrames) override;
    void PrepareSilent(int32_t stage, int32_t hostFrames) override;
    void Downsample(int32_t stage, float* destination, int32_t hostFrames) override;

protected:
    struct Stage
    {
        std::vector<float> input, output;
    };
    std::vector<Stage> m_stages;
    int32_t m_factor = 1;
};

std::unique_ptr<MPluginOversampler> MakePluginOversampler();
