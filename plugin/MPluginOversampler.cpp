/*
 * Changes the rate without filtering: Upsample repeats each host sample m_factor times, and
 * Downsample keeps the first of each such group. Configure has to size the stages first.
 * Downsample reads the stage's output buffer, not the input Upsample filled, so the processing in
 * between must write it.
 */
#include "plugin/MPluginOversampler.h"

#include <algorithm>

void MPassThroughOversampler::Configure(double, int32_t factor, bool, int32_t stageCount,
                                        int32_t maxHostFrames)
{
    m_factor = std::max(factor, 1);
    m_stages.resize(size_t(std::max(stageCount, 0)));
    // Factor 4 and 512 host frames give 2048 samples; later calls must keep hostFrames within
    // maxHostFrames.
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
        // A null source counts as silence; without this the stage would still hold the previous
        // block.
        PrepareSilent(stage, hostFrames);
        return;
    }
    float* out = GetStageInput(stage);
    for (int32_t i = 0; i < hostFrames; ++i)
        std::fill_n(out + size_t(i) * size_t(m_factor), m_factor, source[i]);
}

void MPassThroughOversampler::PrepareSilent(int32_t stage, int32_t hostFrames)
{
    std::fill_n(GetStageInput(stage), size_t(hostFrames) * size_t(m_factor), 0.0f);
}

void MPassThroughOversampler::Downsample(int32_t stage, float* destination, int32_t hostFrames)
{
    const float* in = GetStageOutput(stage);
    for (int32_t i = 0; i < hostFrames; ++i)
        destination[i] = in[size_t(i) * size_t(m_factor)];
}

std::unique_ptr<MPluginOversampler> MakePluginOversampler()
{
    return std::make_unique<MPassThroughOversampler>();
}
