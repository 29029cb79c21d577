#pragma once

// The equalizer module's signal path: the band set of an MEqShape run per channel, then a soft
// saturation, then the output gain. The module's definition registers the parameters it offers;
// one that was never registered (empty display name) contributes its neutral value and its
// step is skipped.
//
// THREADS. SetFormat runs at set-up under the module's locks; Update and Process run on the
// audio thread and do not allocate once SetFormat has sized the stages for the channel count.
// Per-instance states of the module bring their own stages to Process and compare the update
// counter to notice that the layout changed.

#include "dsp/filters/MEqShape.h"
#include "dsp/shapers/MSaturationShaper.h"
#include "modules/shared/MBlockGlide.h"
#include "params/kinds/MGainParameters.h"
#include "params/kinds/MRealParameters.h"
#include "params/kinds/MSteppedParameters.h"

#include <memory>
#include <vector>

// Per channel: the filter stage and the saturation history. Stages are separate heap objects,
// so growing the list never moves a stage that the filter is pointing into.
class MEqualizerChannelStages
{
public:
    // count stages and saturation states, all fresh, each with room for sections states.
    void Resize(int32_t count, int32_t sections);
    // count stages; the ones kept keep their state.
    void ResizeStages(int32_t count);

    int32_t GetCount() const { return int32_t(stages.size()); }
    MEqShape::Channel& operator[](int32_t i) { return *stages[size_t(i)]; }

    std::vector<std::unique_ptr<MEqShape::Channel>> stages;
    std::vector<MSaturationShaper::State> saturationStates;
    int32_t sectionCapacity = 0;

private:
    void AddStage();
};

class MEqualizerProcessor : public MEqShape
{
public:
    MEqualizerProcessor();

    // Stores the layout, carries the band values over as the previous ones and sizes the own
    // stages afresh.
    void SetFormat(int32_t channels, double rate);
    // Takes the parameter values over and redesigns the filters.
    void Update();
    // The soft saturation's next block stands at its value and every band at its frequency
    // (audio thread, between blocks).
    void Settle();
    // inputs to outputs (may be the same buffers) through bands, saturation and output gain;
    // external: stages of a per-instance state, null for the own ones.
    void Process(float** inputs, float** outputs, int32_t n, int32_t channels,
                 MEqualizerChannelStages* external);
    // Binds the parameters for a band count and sets the bands up.
    void SetupDefinition(int32_t bands);

    static bool IsSetUp(const MParameter& p) { return !p.displayName.IsEmpty(); }

    MDecibelParameter outputGain;
    MRealParameter dryWet, softSaturation, nonlinearGain;
    MInt32Parameter bandModeParameter, processingModeParameter;
    MRealParameter shift;

    // What Update took over.
    double dryWetFactor = 1, shiftFactor = 1, nonlinearGainValue = 0;
    int32_t bandMode = 0, processingMode = 0;
    bool resetRequested = false;
    bool recompute = false;
    int32_t updateCounter = 0;

    // Samples between two designs while a band frequency glides.
    static constexpr int32_t kGlideStep = 32;

    MEqualizerChannelStages channelStages;
    double saturationLevel = 0;
    MSaturationShaper ownShaper, externalShaper;

private:
    // True when a band's design frequency is off its target.
    bool BandsOffTarget() const;
    // Moves every band that is off its target on by length samples of its glide (a new target
    // starts a glide of its own from where the band stands); marks the response changed.
    void GlideBands(int32_t length);
    // Every band at its target at once.
    void SnapBandFrequencies();
    // The bands over n samples from offset on, up to four channels side by side.
    void FilterAllChannels(float** inputs, float** outputs, int32_t offset, int32_t n, int32_t channels,
                           MEqualizerChannelStages& stages);

    MBlockGlide bandGlides[kMaxBands];
};
