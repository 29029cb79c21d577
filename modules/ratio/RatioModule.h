#pragma once

// The two-input ratio module: mixes the main input (after its own volume, panorama and gain)
// with the second input along one of the eight crossfade curves of MCrossfade. Without a
// distinct second input the processed main input passes alone.
//
// Two processing roads: ProcessBasicPlugin ramps a changed ratio across one block;
// ProcessModulated (after PrepareModulation) takes per-parameter modulation into account and
// gives the same output as the basic road when nothing is modulated.
//
// THREADS. Both roads run on the audio thread, allocate nothing and take no lock: the gain
// buffers live on the stack (blocks longer than that are mixed in pieces).

#include "params/kinds/MPanParameter.h"
#include "params/kinds/MGainParameters.h"
#include "params/kinds/MRealParameters.h"
#include "params/kinds/MSteppedParameters.h"
#include "plugin/MAudioPlugin.h"

class MModulationContext;
class MModulationSources;

class RatioModule : public MAudioPlugin
{
public:
    static constexpr int32_t kGainBufferFrames = 1024;

    explicit RatioModule(const MInstanceDescriptor& descriptor);
    ~RatioModule() override;

    // The registry's factory for "Ratio": the module marked as hosted.
    static MAudioPlugin* Create(const MInstanceDescriptor& descriptor);
    // Makes the modular host build this module for the type name "Ratio".
    static void Register();

    void ParametersChanged() override;
    void Settle() override;
    void ProcessBasicPlugin(float** inputs, float** outputs, int32_t frames) override;

    // Per-parameter modulation of "Ratio", "Gain", "Volume" and "Panorama" from the hosting
    // plug-in's sources (set-up only).
    void EnableParameterModulation(MModulationSources* sources);
    // The block's modulation state; runs a pending ParametersChanged first.
    void PrepareModulation();
    // The block with modulation; 0.
    int32_t ProcessModulated(MModulationContext& context, float** inputs, float** outputs, int32_t frames);

    MPercentParameter ratio;
    MDecibelParameter gain;
    MSquareGainRampParameter volume;
    MPanParameter panorama;
    MListParameter mode;

    // The shape the last block mixed with ("Mode" index).
    uint32_t shape = 2;
    // Set by the constructor: "Gain", "Volume" and "Panorama" exist and are prepared.
    bool fullParameterSet = false;
    // The ratio the last block ended on; a change ramps from here across one block.
    double ratioApplied = 0.5;
    // Set when the editor needs to look again (the core's periodic update clears it).
    bool editorUpdatePending = false;

private:
    // The modulation state of one parameter for this block.
    struct ModulationState
    {
        double previous = 0;
        bool changed = false, active = false, steady = true;
    };
    // applied: the parameter's last applied value, which becomes current.
    void Prepare(MValueParameter& parameter, double current, double& applied, ModulationState& state);
    // out[c] = out[c] x fadeOut + second[c] x fadeIn, with one pair of gains per sample.
    void MixPerSample(float** outputs, float** second, const float* fadeIn, const float* fadeOut,
                      int32_t offset, int32_t n) const;
    void MixConstant(float** outputs, float** second, double position, int32_t n) const;
    // The constant mix's gains, kept while its shape and position stay: a steady ratio takes no
    // sine per block.
    struct ConstantGains
    {
        uint32_t shape = UINT32_MAX;
        double position = 0;
        float fadeIn = 0, fadeOut = 1;
    };
    mutable ConstantGains constantGains;
    // The second input's channel pointers, or null when it is not a distinct buffer.
    float** SecondInput(float** inputs) const;

    ModulationState ratioState, gainState, volumeState, panoramaState;
};
