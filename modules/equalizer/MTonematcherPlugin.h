#pragma once

// The equalizer module ("Equalizer"): the ten-band equalizer with high- and low-pass filters,
// soft saturation, dry/wet and output gain, and the automatic equalization engine that can
// capture the signal (or the reference on the second input) and fit bands to a difference
// curve.
//
// THREADS. ProcessBasicPlugin and ParametersChanged run on the audio thread: they neither
// allocate nor wait for a lock once SetupChannelBuffers (under the plug-in's locks) has sized
// the channel stages and the analyzer. Matching runs on the caller's thread and writes the
// bands under the processing lock. Store runs on the GUI or host thread.

#include "modules/equalizer/MEqualizerProcessor.h"
#include "modules/equalizer/MTonematcherEngine.h"
#include "params/kinds/MRealParameters.h"
#include "params/kinds/MSteppedParameters.h"
#include "plugin/MAudioPlugin.h"

// One instance's filter history for hosts that run one module over several independent
// streams: its own channel stages, resized when the equalizer's layout stamp moves on.
struct MTonematcherProcessingState
{
    int32_t stamp = -1;
    MEqualizerChannelStages stages;
};

class MTonematcherPlugin : public MAudioPlugin
{
public:
    static constexpr int32_t kBands = 10;

    explicit MTonematcherPlugin(const MInstanceDescriptor& descriptor);
    ~MTonematcherPlugin() override;

    // The registry's factory for "Equalizer".
    static MAudioPlugin* Create(const MInstanceDescriptor& descriptor);
    // Makes the modular host build this module for the type name "Equalizer".
    static void Register();

    void ParametersChanged() override;
    int32_t Store(MStoreContext& context) override;
    void ProcessBasicPlugin(float** inputs, float** outputs, int32_t frames) override;
    int32_t GetTailSize() const override;
    // GUI timer: the base update; every failure ends here (an MException quietly, anything
    // else reported to the trace hook).
    void ProcessUpdate() override;
    int32_t UpdateOversamplingFactor() override;
    void Setup_Locked() override;
    void Settle() override;
    // The state-separated interface. Create returns the size of a state and, given storage,
    // constructs an empty one there (Destroy ends it); Init sizes its stages for the channel
    // count (off the audio thread); PrepareBlock takes pending parameter changes and the
    // equalizer's update over once per block; ProcessWithState filters with the state's own
    // stages and returns 0.
    int32_t CreateProcessingState(void* storage);
    void DestroyProcessingState(void* state);
    bool InitProcessingState(void* state);
    void PrepareBlock();
    int32_t ProcessWithState(void* state, float** inputs, float** outputs, int32_t frames);

    // The equalizer takes the rate and channel count and sizes its stages; the engine takes
    // the processing lock and the rate.
    void SetupChannelBuffers();

    // Former analyzer parameters that keep their host positions; never read.
    MRealParameter slope, overlap;
    MListParameter channelMode;
    MRealParameter analyzerGain;
    MSwitchParameter psychoacousticSimulation;

    MEqualizerProcessor equalizer;
    MTonematcherEngine engine;
    bool collapsedBandsPanel = true;
    bool collapsedTonematcherPanel = false;
    bool bandsShapeGraphEnabled = true;

private:
    double Rate() const;
    // Dry/Wet and the rest, taken over at the start of a block when a change asked for it.
    void TakeEqualizerUpdate();
};
