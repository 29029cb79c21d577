/*
 * Mixes the main input with a side-chain at a position set by the ratio. The main input first goes
 * through volume, panorama and gain into the outputs, and the side-chain is then crossfaded onto
 * them in place. The plain path ramps the ratio itself. The modulated path needs PrepareModulation
 * before each ProcessModulated, since that sets the state the latter reads. Both paths share
 * ratioApplied, the ratio at which the previous ramp ended.
 */
#include "modules/ratio/RatioModule.h"

#include "dsp/buffers/MCrossfade.h"
#include "kernels/small/SmallVectorOps.h"
#include "modular/host/MModuleType.h"
#include "modules/ratio/CrossfadeGains.h"
#include "params/modulation/MParameterModulation.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kUnchanged = 1e-10;

const char* const kModeItems[] = {"Squared",     "Linear", "Constant power", "Transition", "Fade",
                                  "Fade smooth", "Cut",    "Cut smooth"};

template <class P>
void SetupRange(P& p, RatioModule* owner, const char* label, const char* key, double min, double max,
                double initial, const char* help)
{
    p.value.SetRange(min, max);
    p.value.SetDefault(initial);
    p.SetupReal(owner, MString::Literal(label), MString::Literal(key), MString::Literal(help));
    p.SetNumber(initial);
    // The processing reads these every block: they need no reconfiguration.
    p.flags0 &= uint8_t(~MParameter::F0MarksOwner);
}
} // namespace

RatioModule::RatioModule(const MInstanceDescriptor& descriptor) : MAudioPlugin(descriptor)
{
    SetupRange(
        ratio, this, "Ratio", "Ratio", 0, 1, 0.5,
        "<name>Ratio</name> defines ratio between the 2 inputs, the main one and side-chain. It is the "
        "main feature of this plugin. It is often handy when having 2 different signals to mix them in "
        "requested ratio.");
    // While this is set, gain, volume and panorama are modulated too; otherwise the modulation
    // methods stop after the ratio.
    fullParameterSet = true;
    MRealValue::MakeDecibel(gain.value);
    SetupRange(gain, this, "Gain", "Gain", -24, 24, 0,
               "<name>Input gain</name> defines the input gain applied to the input only, not the "
               "side-chain. It serves as compensation for volume differences between input and side-chain.");
    SetupRange(volume, this, "Volume", "Volume", 0, 1, 1,
               "<name>Volume</name> defines the input volume adjustment applied to the input only, not the "
               "side-chain. It is basically only alternative to gain with different range.");
    SetupRange(panorama, this, "Panorama", "panorama", -1, 1, 0,
               "<name>Panorama</name> defines the panorama applied to the input.");
    // The item index is used directly as the crossfade shape 0 to 7, so the order of the names
    // must match the curves.
    mode.value.SetItems(kModeItems, 8);
    mode.SetupChoice(
        this, MString("Mode"), MString("Mode"),
        MString("<name>Mode</name> defines how the 2 signals are merged. You can see the profile "
                "in the bottom of the plugin."),
        2);
    mode.listOptions |= MListParameter::ListStoresNames;
    // Starting at the current value keeps the first block from ramping.
    ratioApplied = ratio.GetProcessingNumber();
    SetPluginName(MString("RatioModule"), MString("Tools"));
    multiParameterCount = 2;
    modulatorCount = 2;
    inputBusCount = 2;
    options &= ~uint32_t(OptOversamplingAndAGCAllowed);
}

RatioModule::~RatioModule()
{
    // The parameters are members: the list only forgets them.
    parameterList.DeleteAll(true, true);
}

MAudioPlugin* RatioModule::Create(const MInstanceDescriptor& descriptor)
{
    auto* module = new RatioModule(descriptor);
    module->options |= OptHostedMarker;
    return module;
}

void RatioModule::Register()
{
    MModuleType::InstallModuleCreator(MString("Ratio"), &RatioModule::Create);
}

void RatioModule::ParametersChanged()
{
    // No audio state needs refreshing here, because the blocks read the parameter values
    // themselves.
    editorUpdatePending = true;
}

// Inline in the block: a test of three pointers.
[[gnu::always_inline]] inline float** RatioModule::SecondInput(float** inputs) const
{
    // The side-chain's channel pointers follow the main ones after channelStride entries: with a
    // stride of 2 it starts at inputs[2]. A missing bus, or one whose first channel is the main
    // input's own buffer, counts as no side-chain. Only that first channel is tested.
    const int32_t s = channelStride;
    if (!inputs || inputBusCount < 2 || !inputs[s] || inputs[s] == inputs[0])
        return nullptr;
    return inputs + s;
}

void RatioModule::MixPerSample(float** outputs, float** second, const float* fadeIn, const float* fadeOut,
                               int32_t offset, int32_t n) const
{
    for (int32_t c = 0; c < channelCount; ++c)
    {
        // The offset moves the audio only; the gain arrays start again at 0 for each chunk.
        float* out = outputs[c] + offset;
        const float* side = second[c] + offset;
        for (int32_t i = 0; i < n; ++i)
            out[i] = out[i] * fadeOut[i] + side[i] * fadeIn[i];
    }
}

void RatioModule::MixConstant(float** outputs, float** second, double position, int32_t n) const
{
    ConstantGains& kept = constantGains;
    // The gains are computed again only when the shape or the position differs from the kept pair,
    // so a resting ratio costs just the mix.
    if (kept.shape != shape || kept.position != position)
    {
        kept = {shape, position, 0.0f, 1.0f};
        MCrossfade::GetGains(&shape, position, &kept.fadeIn, &kept.fadeOut);
    }
    for (int32_t c = 0; c < channelCount; ++c)
        MixIntoUnfused(outputs[c], second[c], n, kept.fadeOut, kept.fadeIn);
}

void RatioModule::ProcessBasicPlugin(float** inputs, float** outputs, int32_t n)
{
    if (n <= 0)
        return;
    // The outputs are written before the side-chain is read, so they must not share its buffers.
    ApplyGainAndPosition(volume, panorama, inputs, outputs, n, 1.0, 0.0, false);
    ApplyGainRampInPlace(gain, outputs, n, 1.0);
    float** second = SecondInput(inputs);
    // Returning here leaves ratioApplied alone, so a ratio moved in the meantime ramps in on the
    // first block that has a side-chain.
    if (!second)
        return;
    shape = uint32_t(mode.value.Index());
    const double r = ratio.GetProcessingNumber();
    const double r0 = ratioApplied;
    if (std::fabs(r - r0) < kUnchanged)
    {
        MixConstant(outputs, second, r, n);
        return;
    }
    // Going from 0.2 to 0.7 in 100 frames gives a step of 0.005: the last sample gets 0.695 and
    // the next block starts at 0.7.
    const double step = (r - r0) / n;
    ratioApplied = r;
    alignas(16) float fadeIn[kGainBufferFrames];
    alignas(16) float fadeOut[kGainBufferFrames];
    for (int32_t done = 0; done < n; done += kGainBufferFrames)
    {
        const int32_t count = std::min(kGainBufferFrames, n - done);
        // Starting each chunk at r0 + step x done keeps the ramp continuous across the chunks.
        CrossfadeGainsRamp(shape, r0 + step * done, step, count, fadeIn, fadeOut);
        MixPerSample(outputs, second, fadeIn, fadeOut, done, count);
    }
}

void RatioModule::EnableParameterModulation(MModulationSources* sources)
{
    EnableModulation(ratio, sources);
    if (!fullParameterSet)
        return;
    EnableModulation(gain, sources);
    EnableModulation(volume, sources);
    EnableModulation(panorama, sources);
}

void RatioModule::Settle()
{
    MAudioPlugin::Settle();
    // With the applied ratio at its target, the next block has nothing to ramp.
    ratioApplied = ratio.GetProcessingNumber();
}

void RatioModule::Prepare(MValueParameter& parameter, double current, double& applied, ModulationState& state)
{
    // Without a modulation object neither the applied value nor the state is touched, so the state
    // means nothing then and callers must test the pointer first.
    if (!parameter.modulation)
        return;
    // The end of the previous block becomes the start of this one, and the current value is stored
    // as the start of the next.
    state.previous = applied;
    applied = current;
    parameter.modulation->BlockStart = state.previous;
    parameter.modulation->BlockEnd = current;
    state.changed = std::fabs(current - state.previous) >= kUnchanged;
    state.active = parameter.modulationOn && !parameter.modulation->IsIdle();
    // Whether an active source holds still within the block is the source's business: an
    // active modulation counts as moving.
    state.steady = !state.changed && !state.active;
}

void RatioModule::PrepareModulation()
{
    // The exchange reads and clears the flag in one step, so a change flagged after it is kept for
    // the next block.
    if (parametersChanged.exchange(false))
        ParametersChanged();
    Prepare(ratio, ratio.GetProcessingNumber(), ratioApplied, ratioState);
    if (!fullParameterSet)
        return;
    // Prepare updates its argument through a double reference, so each rampStart goes through a
    // local. Without writing it back, the next block would start from an old value.
    double applied = gain.rampStart;
    Prepare(gain, gain.GetProcessingNumber(), applied, gainState);
    gain.rampStart = applied;
    applied = volume.rampStart;
    Prepare(volume, volume.GetProcessingNumber(), applied, volumeState);
    volume.rampStart = applied;
    applied = panorama.rampStart;
    Prepare(panorama, panorama.GetProcessingNumber(), applied, panoramaState);
    panorama.rampStart = applied;
}

int32_t RatioModule::ProcessModulated(MModulationContext& context, float** inputs, float** outputs, int32_t n)
{
    if (n <= 0)
        return 0;
    ApplyVolumePanorama(context, volume, panorama, inputs, outputs, n);
    ApplyGain(context, gain, outputs, outputs, n);
    float** second = SecondInput(inputs);
    if (!second)
        return 0;
    shape = uint32_t(mode.value.Index());
    // One position serves the whole block when the ratio has no modulation, holds still, or the
    // block is longer than the stack buffers. A ratio that moved without an active source is not
    // steady and is rendered per sample below.
    if (!ratio.modulation || ratioState.steady || n > kMaxProcessingFrames)
    {
        // An active source gets here only with an oversized block, since active rules out steady;
        // the block then takes a single modulated value.
        const double r = ratio.modulation && ratioState.active ? GetModulatedParameterValue(ratio, context, n)
                                                               : double(ratio.GetProcessingNumber());
        MixConstant(outputs, second, r, n);
        return 0;
    }
    alignas(16) float positions[kMaxProcessingFrames];
    alignas(16) float fadeIn[kMaxProcessingFrames];
    alignas(16) float fadeOut[kMaxProcessingFrames];
    // The ratio is rendered to one position per sample, which the curves turn into gains; the
    // length test above keeps n within these arrays.
    RenderParameterBlock(ratio, context, n, positions);
    CrossfadeGainsPerSample(shape, positions, n, fadeIn, fadeOut);
    MixPerSample(outputs, second, fadeIn, fadeOut, 0, n);
    return 0;
}
