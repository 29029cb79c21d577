// The level stages of MAudioPlugin: the parameter's value for the block (per sample when it is
// modulated, rendered into a buffer on the stack) handed to MGainStages.

#include "plugin/MAudioPlugin.h"

#include "params/modulation/MParameterModulation.h"
#include "plugin/frame/MGainStages.h"

#include <algorithm>

namespace
{
// A block longer than this (never, given the processing chunks) takes one value for the block.
constexpr int32_t kCurveFrames = MAudioPlugin::kMaxProcessingFrames;

// Picks between a per-sample curve and one value for the block. The caller supplies curve, with
// room for kCurveFrames floats, so the storage outlives this call and is still there when the
// stage reads it.
MStageValue StageValue(MValueParameter& p, MModulationContext& context, int32_t frames, float* curve)
{
    // The length test keeps the render inside the caller's array: a block of exactly kCurveFrames
    // still gets a curve, one frame more takes the constant path.
    if (p.modulation && p.modulationOn && frames <= kCurveFrames)
    {
        RenderParameterBlock(p, context, frames, curve);
        return MStageValue::PerSample(curve);
    }
    // On this path curve stays unwritten, so its contents are indeterminate and must not be read.
    return MStageValue::Constant(GetModulatedParameterValue(p, context, frames));
}
} // namespace

void MAudioPlugin::ApplyGain(MModulationContext& context, MValueParameter& decibels, float** inputs,
                             float** outputs, int32_t frames, float extraGain, int32_t maximumChannels)
{
    alignas(16) float curve[kCurveFrames];
    // The smaller count wins: with two processing channels, a maximumChannels of 1 handles one
    // channel and 8 handles two.
    MGainStages::ApplyGain(StageValue(decibels, context, frames, curve), inputs, outputs, frames,
                           std::min(maximumChannels, processingChannelCount), extraGain);
}

void MAudioPlugin::ApplyVolume(MModulationContext& context, MValueParameter& volume, float** inputs,
                               float** outputs, int32_t frames, bool add)
{
    alignas(16) float curve[kCurveFrames];
    MGainStages::ApplyVolume(StageValue(volume, context, frames, curve), inputs, outputs, frames,
                             processingChannelCount, add);
}

void MAudioPlugin::ApplyVolumePanorama(MModulationContext& context, MValueParameter& volume,
                                       MValueParameter& panorama, float** inputs, float** outputs,
                                       int32_t frames, bool add)
{
    alignas(16) float volumeCurve[kCurveFrames];
    // Both parameters can be modulated in the same block, so each needs its own buffer; a shared
    // one would let the second render overwrite the first.
    alignas(16) float panoramaCurve[kCurveFrames];
    // Any layout other than stereo gets volume alone, and panorama is not evaluated for that
    // block.
    if (processingChannelCount != 2)
    {
        ApplyVolume(context, volume, inputs, outputs, frames, add);
        return;
    }
    // C++ does not fix the order in which these two arguments are evaluated, so neither StageValue
    // call may depend on the other having run.
    MGainStages::ApplyVolumePanorama(StageValue(volume, context, frames, volumeCurve),
                                     StageValue(panorama, context, frames, panoramaCurve), inputs, outputs,
                                     frames, processingChannelCount, add);
}

void MAudioPlugin::ApplyDryWet(MModulationContext& context, MValueParameter& mix, float** dry,
                               float** outputs, int32_t frames, bool equalPower)
{
    // Left uninitialised because StageValue fills it only when mix is rendered per sample.
    alignas(16) float curve[kCurveFrames];
    MGainStages::ApplyDryWet(StageValue(mix, context, frames, curve), dry, outputs, frames,
                             processingChannelCount, equalPower);
}
