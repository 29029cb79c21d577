/*
 * Filters blocks of audio through a set of equalizer bands, then applies optional saturation and
 * output gain in place on the outputs. Update reads the parameters and marks the design changed
 * where a value has moved; Process runs the audio and asks for new filters itself only while a
 * band's frequency is off its target. Filter and saturation memory lives in per-channel stages,
 * the processor's own or a set passed in by the caller. SetFormat has to come before processing,
 * as it sets the rate and builds the own stages.
 */
#include "modules/equalizer/MEqualizerProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
// Differences below this count as none, both for a moving saturation level and for an output gain
// of 1.
constexpr double kUnchanged = 1e-10;
constexpr double kSemitone = 0.057762265046662105; // ln 2 / 12

void SetupShaper(MSaturationShaper& shaper)
{
    shaper.Setup(0, 0.0, true, true);
}
} // namespace

void MEqualizerChannelStages::Resize(int32_t count, int32_t sections)
{
    count = std::max(count, 0);
    // Set before the stages are made, because AddStage reserves by it. All earlier stages are
    // dropped, so every channel starts with fresh filter and saturation states.
    sectionCapacity = std::max(sections, 0);
    stages.clear();
    for (int32_t i = 0; i < count; ++i)
        AddStage();
    saturationStates.assign(size_t(count), MSaturationShaper::State());
}

// Unlike Resize, keeps the states of the channels that stay. The saturation states only grow, so
// each stage has one at its index.
void MEqualizerChannelStages::ResizeStages(int32_t count)
{
    count = std::max(count, 0);
    while (int32_t(stages.size()) > count)
        stages.pop_back();
    while (int32_t(stages.size()) < count)
        AddStage();
    if (int32_t(saturationStates.size()) < count)
        saturationStates.resize(size_t(count));
}

void MEqualizerChannelStages::AddStage()
{
    // Room for every section a design can hold, so filtering never grows the states.
    auto stage = std::make_unique<MEqShape::Channel>();
    stage->Reserve(sectionCapacity);
    stages.push_back(std::move(stage));
}

MEqualizerProcessor::MEqualizerProcessor()
{
    outputGain.value.SetRange(-24, 24);
    dryWet.value.SetRange(0, 1);
    dryWet.value.maxinc = 0.0025;
    softSaturation.value.SetRange(0, 1);
    nonlinearGain.value.SetRange(0, 1);
    shift.value.SetRange(-12, 12);
    shift.value.format = "{0;+.02}";
    SetupShaper(ownShaper);
    SetupShaper(externalShaper);
}

void MEqualizerProcessor::SetFormat(int32_t channels, double rate)
{
    channelCount = channels;
    sampleRate = rate;
    SnapAllBands();
    // Every section is designed for a rate: a new one is a new response.
    MarkChanged();
    recompute = true;
    resetRequested = true;
    // Only the own stages are rebuilt here; a set handed to Process from outside remains its
    // owner's to size.
    channelStages.Resize(channels, GetSectionCapacity());
    resetRequested = false;
}

void MEqualizerProcessor::Update()
{
    // A parameter that is not set up takes a neutral value: full mix here, a factor of 1 for the
    // shift, 0 for the nonlinear gain and the band mode.
    dryWetFactor = IsSetUp(dryWet) ? dryWet.GetProcessingNumber() : 1.0;
    // Compared in float, as it is stored: a double such as 0.1 differs from its rounded copy and
    // would mark a change at every update.
    if (float(dryWetFactor) != dryWetAmount)
    {
        dryWetAmount = float(dryWetFactor);
        MarkChanged();
    }
    // A shift of 12 gives exp(ln 2) = 2, one of -12 gives 0.5.
    shiftFactor = IsSetUp(shift) ? std::exp(shift.GetProcessingNumber() * kSemitone) : 1.0;
    nonlinearGainValue = IsSetUp(nonlinearGain) ? nonlinearGain.GetProcessingNumber() : 0.0;
    if (shiftFactor != frequencyFactor || nonlinearGainValue != gainCurve)
    {
        frequencyFactor = shiftFactor;
        gainCurve = nonlinearGainValue;
        MarkChanged();
    }
    bandMode = IsSetUp(bandModeParameter) ? bandModeParameter.value.GetNumber() : 0;
    if (IsSetUp(processingModeParameter))
    {
        const int32_t mode = processingModeParameter.value.GetNumber();
        if (mode != processingMode)
            resetRequested = true;
        processingMode = mode;
    }
    TryUpdateFilters();
    channelStages.ResizeStages(channelCount);
    ++updateCounter;
    // Cleared last, so the request raised by a new processing mode still stands while
    // TryUpdateFilters runs.
    resetRequested = false;
}

// Puts the saturation level and the band frequencies at their targets, so the next block neither
// ramps nor glides from older values.
void MEqualizerProcessor::Settle()
{
    if (IsSetUp(softSaturation))
        saturationLevel = softSaturation.GetProcessingNumber();
    SnapBandFrequencies();
}

bool MEqualizerProcessor::BandsOffTarget() const
{
    const int32_t count = std::min(bandCount, int32_t(bands.size()));
    // The comparison is exact: Process stays on its stepped path until each smoothed frequency
    // equals its target.
    for (int32_t i = 0; i < count; ++i)
        if (bands[size_t(i)]->smoothedFrequency != bands[size_t(i)]->frequencyTarget) [[unlikely]]
            return true;
    return false;
}

void MEqualizerProcessor::GlideBands(int32_t length)
{
    // Slower than a level's glide: a band swept fast rings above both its ends.
    const int32_t glide = GlideSamples(sampleRate, 0.1);
    const int32_t count = std::min(bandCount, int32_t(bands.size()));
    for (int32_t i = 0; i < count; ++i)
    {
        MEqBandSet& band = *bands[size_t(i)];
        MBlockGlide& g = bandGlides[i];
        // In log10 Hz, from where the band stands (a snap elsewhere may have moved it).
        if (g.value != band.smoothedFrequency)
            g.StandAt(band.smoothedFrequency);
        double start, step;
        g.Next(band.frequencyTarget, length, glide, start, step);
        band.smoothedFrequency = g.value;
    }
    // The moved frequencies reach the filters through the TryUpdateFilters call that Process makes
    // right after this.
    MarkChanged();
}

void MEqualizerProcessor::SnapBandFrequencies()
{
    if (!BandsOffTarget())
        return;
    const int32_t count = std::min(bandCount, int32_t(bands.size()));
    for (int32_t i = 0; i < count; ++i)
    {
        bands[size_t(i)]->smoothedFrequency = bands[size_t(i)]->frequencyTarget;
        // The glide is moved along with the band, so a later glide starts from this frequency.
        bandGlides[i].StandAt(bands[size_t(i)]->frequencyTarget);
    }
    // Reached only when some band was off its target; otherwise the early return spares a new
    // design.
    MarkChanged();
}

void MEqualizerProcessor::FilterAllChannels(float** inputs, float** outputs, int32_t offset, int32_t n,
                                            int32_t channels, MEqualizerChannelStages& stages)
{
    // Stereo filters its channels as the left and right of the band's channel switches. Up to
    // four channels run side by side.
    for (int32_t first = 0; first < channels; first += 4)
    {
        const int32_t lanes = std::min(channels - first, int32_t(4));
        int32_t indexes[4];
        MEqShape::Channel* lanesStages[4];
        const float* in[4];
        float* out[4];
        for (int32_t i = 0; i < lanes; ++i)
        {
            // Two channels get indexes 0 and 1, any other count gets 0 throughout. Six channels
            // run as a group of four and a group of two, all with index 0.
            indexes[i] = channels == 2 ? first + i : 0;
            lanesStages[i] = &stages[first + i];
            in[i] = inputs[first + i] + offset;
            out[i] = outputs[first + i] + offset;
        }
        FilterChannels(lanes, indexes, lanesStages, in, out, n);
    }
}

void MEqualizerProcessor::Process(float** inputs, float** outputs, int32_t n, int32_t channels,
                                  MEqualizerChannelStages* external)
{
    MEqualizerChannelStages& stages = external ? *external : channelStages;
    // Each channel needs a stage for its states, so channels beyond the stage count are not
    // processed.
    channels = std::min(channels, stages.GetCount());
    if (channels <= 0 || n <= 0)
        return;
    if (!BandsOffTarget()) [[likely]]
        FilterAllChannels(inputs, outputs, 0, n, channels, stages);
    else if (external)
    {
        // A host's states run one after another through the same block: no glide to share.
        SnapBandFrequencies();
        TryUpdateFilters();
        FilterAllChannels(inputs, outputs, 0, n, channels, stages);
    }
    else
    {
        // A band frequency glides: designed again every few samples, each step's filters at
        // the frequencies the glide reaches at its end.
        for (int32_t done = 0; done < n;)
        {
            // The last piece is cut to what remains of the block.
            const int32_t length = std::min(kGlideStep, n - done);
            GlideBands(length);
            TryUpdateFilters();
            FilterAllChannels(inputs, outputs, done, length, channels, stages);
            done += length;
        }
    }

    if (IsSetUp(softSaturation))
    {
        const double v = softSaturation.GetProcessingNumber();
        double start = v, step = 0;
        if (std::fabs(v - saturationLevel) >= kUnchanged) [[unlikely]]
        {
            start = saturationLevel;
            // From 0.2 to 0.6 over 4 samples the step is 0.1, giving 0.2, 0.3, 0.4 and 0.5; the
            // next block starts at 0.6.
            step = (v - saturationLevel) / n;
            saturationLevel = v;
        }
        // A ramp down to 0 must still pass through the shaper, so the target level alone cannot
        // decide whether to skip it.
        if (step != 0 || v - kUnchanged > 0)
        {
            MSaturationShaper& shaper = external ? externalShaper : ownShaper;
            for (int32_t k = 0; k < channels; ++k)
                shaper.ProcessBlock(stages.saturationStates[size_t(k)], outputs[k], outputs[k], n, start,
                                    step);
        }
    }

    if (IsSetUp(outputGain))
    {
        double start, step;
        const bool ramps = outputGain.GetRamp(n, start, step, 1.0);
        // The gain is the last stage, so this return skips nothing else. A ramp that merely starts
        // at 1 is still applied.
        if (!ramps && std::fabs(start - 1.0) < kUnchanged) [[likely]]
            return;
        for (int32_t k = 0; k < channels; ++k)
            for (int32_t i = 0; i < n; ++i)
                outputs[k][i] = float(outputs[k][i] * (start + step * i));
    }
}

void MEqualizerProcessor::SetupDefinition(int32_t bands)
{
    // A request for 0 bands gives 1, one above kMaxBands gives kMaxBands. The argument hides the
    // member of the same name in this method.
    bandCount = std::clamp(bands, 1, kMaxBands);
    ownerFlag = false;
    SyncBandObjects(true);
    for (MEqBandSlot& slot : slots)
        std::fill(std::begin(slot.values), std::end(slot.values), 0.0);
    SetupShaper(ownShaper);
}
