/*
 * Holds two oversamplers behind one interface: one repeats and picks samples, the other forwards
 * to the filters of dsp. In both, Configure creates the stages that the later calls index without
 * a check, so it must run first, and the stage and block size given to those calls must stay
 * within what it was told. A block then goes from the host's samples into a stage's input, through
 * the caller's processing into the stage's output, and back down.
 */
#include "plugin/frame/MPluginOversampler.h"

#include "dsp/buffers/MOversampler.h"

#include <algorithm>

// Host rate and quality are ignored, as there are no filters to design.
void MPassThroughOversampler::Configure(double, int32_t factor, bool, int32_t stageCount,
                                        int32_t maxHostFrames)
{
    m_factor = std::max(factor, 1);
    m_stages.resize(size_t(std::max(stageCount, 0)));
    // Sized in size_t, so a large factor times a large block does not overflow 32 bits. Factor 4
    // with 512 host frames gives 2048 samples.
    const size_t length = size_t(m_factor) * size_t(std::max(maxHostFrames, 1));
    for (Stage& stage : m_stages)
    {
        stage.input.assign(length, 0.0f);
        stage.output.assign(length, 0.0f);
    }
}

void MPassThroughOversampler::Upsample(int32_t stage, const float* source, int32_t hostFrames)
{
    if (!source)
    {
        PrepareSilent(stage, hostFrames);
        return;
    }
    float* out = GetStageInput(stage);
    for (int32_t i = 0; i < hostFrames; ++i)
        std::fill_n(out + size_t(i) * size_t(m_factor), m_factor, source[i]);
}

void MPassThroughOversampler::PrepareSilent(int32_t stage, int32_t hostFrames)
{
    // Only the part this block uses is zeroed; samples beyond it keep their older content.
    std::fill_n(GetStageInput(stage), size_t(hostFrames) * size_t(m_factor), 0.0f);
}

void MPassThroughOversampler::Downsample(int32_t stage, float* destination, int32_t hostFrames)
{
    // This reads the output buffer, which Upsample never fills: processing that changes nothing
    // must still copy input to output. With factor 2, host sample 3 comes from index 6.
    const float* in = GetStageOutput(stage);
    for (int32_t i = 0; i < hostFrames; ++i)
        destination[i] = in[size_t(i) * size_t(m_factor)];
}

namespace
{
// The filter-based oversampler of dsp behind the seam: one channel record per stage, all
// designed and sized in Configure. Its high-quality filters are linear phase with power-of-two
// lengths, so their delay is a whole number of host samples and GetLatency is exact; the
// normal mode's IIR low-pass reports no latency.
class MFilterOversampler : public MPluginOversampler
{
public:
    void Configure(double hostRate, int32_t factor, bool highQuality, int32_t stageCount,
                   int32_t maxHostFrames) override
    {
        m_oversampler.Configure(hostRate, std::max(factor, 1), highQuality);
        m_oversampler.SetMaximumBlockSize(std::max(maxHostFrames, 1));
        // Clearing first makes every record a newly constructed one; a resize alone would keep the
        // existing ones.
        m_channels.clear();
        m_channels.resize(size_t(std::max(stageCount, 0)));
        for (MOversamplerChannel& channel : m_channels)
            m_oversampler.Reset(channel);
    }
    int32_t GetLatency() const override { return m_oversampler.GetLatency(); }
    int32_t GetTail() const override { return m_oversampler.GetTailLength(); }
    int32_t GetStageCount() const override { return int32_t(m_channels.size()); }
    float* GetStageInput(int32_t stage) override { return m_channels[size_t(stage)].upBuffer.GetData(); }
    float* GetStageOutput(int32_t stage) override
    {
        return m_channels[size_t(stage)].highRateOutput.GetData();
    }
    void Upsample(int32_t stage, const float* source, int32_t hostFrames) override
    {
        m_oversampler.Upsample(m_channels[size_t(stage)], source, hostFrames);
    }
    void PrepareSilent(int32_t stage, int32_t hostFrames) override
    {
        m_oversampler.PrepareSilent(m_channels[size_t(stage)], hostFrames);
    }
    void Downsample(int32_t stage, float* destination, int32_t hostFrames) override
    {
        m_oversampler.Downsample(m_channels[size_t(stage)], destination, hostFrames, false);
    }

private:
    MOversampler m_oversampler;
    std::vector<MOversamplerChannel> m_channels;
};
} // namespace

// The result has no stages until Configure is called.
std::unique_ptr<MPluginOversampler> MakePluginOversampler()
{
    return std::make_unique<MFilterOversampler>();
}
