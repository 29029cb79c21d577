#pragma once

// The parameter set that exposes an envelope's settings (MADSRSettings) as parameters: each
// parameter's number is a field of the edited block and its applied number the matching field
// of the render block. Options: FullSet adds the tremolo, hold level and tremolo fade-in
// parameters (without it, changes of those settings commit the whole block); Placeholders adds
// seven "Reserved" parameters that keep host positions free.

#include "modulation/modulators/MBoundParameters.h"

class MAudioPluginBase;
class MParameterModulationSource;

class MADSRParameters : public MEventTarget
{
public:
    enum : uint8_t
    {
        FullSet = 1 << 0,
        Placeholders = 1 << 1,
    };
    static constexpr int32_t kPlaceholderCount = 7;

    MADSRParameters();
    virtual ~MADSRParameters();
    MADSRParameters(const MADSRParameters&) = delete;
    MADSRParameters& operator=(const MADSRParameters&) = delete;

    // Binds the set to settings and defines its parameters (names, ranges, defaults taken from
    // the edited settings, owner list none). Once.
    void Define(MADSRSettings& settings, const MString& prefix);
    // The parameters in host order (those the options leave out are skipped).
    int32_t GetParameters(MParameter** out, int32_t capacity);
    // Adds the parameters to the plug-in's host list in host order.
    virtual void AddParameters(MAudioPluginBase& plugin);
    // Handler for settings without a parameter of their own: the whole block is committed.
    void CommitEnvelopeSettings(MEventPayload* payload);

    int32_t numbering = 0;
    uint8_t automatable = 0;
    uint8_t options = FullSet;
    MADSRSettings* settings = nullptr;
    MString prefix;

    MADSRTimeParameter delay, attack, hold, decay, release, tremoloFadeIn;
    MADSRGainParameter sustain;
    MADSRPercentParameter smoothing;
    MADSRGainParameter holdLevel;
    MADSRPercentParameter tremolo;
    MADSRPercentParameter attackShape, decayShape, releaseShape;
    MADSRFrequencyParameter tremoloRate;
    MADSRPercentParameter placeholders[kPlaceholderCount];

private:
    template <class P>
    void Bind(P& p, MADSRSettings::Setting setting, const char* display, const char* shortName,
              bool withRange, double minimum, double maximum);
    void Finish(MParameter& p);
};
