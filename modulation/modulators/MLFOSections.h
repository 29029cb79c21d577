#pragma once

// The member groups of a modulator (MLFO): the generator-shape group, one section per mode that
// has settings of its own (follower, envelope, random, pitch) and the tempo sync. Each group
// only holds its parameters and plain settings; MLFO::Reset gives the parameters their names,
// ranges and defaults, and MLFO::Store stores the groups.

#include "modulation/generators/MADSR.h"
#include "modulation/modulators/MADSRParameters.h"
#include "modulation/modulators/MFollowerDetector.h"
#include "modulation/modulators/MMeterSource.h"
#include "params/kinds/MGainParameters.h"

#include <functional>
#include <memory>

class MAudioPlugin;
class MGeneratorParameters;
class MSignalGenerator;

// Percent parameters of the modulators: 0..1 with steps 2.5e-4 and 2.5e-3 at construction.
using MModulatorPercent = MPercentParameter;
// Decibel levels, constructed for -24 .. 24 dB.
class MModulatorLevel : public MDecibelParameter
{
public:
    MModulatorLevel() { value.SetRange(-24, 24); }
};
// A Q value with four decimals, constructed for 0 .. 1.
class MModulatorQ : public MRealParameter
{
public:
    MModulatorQ() { MakeFourDecimalValue(value, 0, 1); }
};
// Band edges: logarithmic 20 Hz .. 20 kHz with "Off" at the open end.
class MLowBandEdge : public MFrequencyMinTextParameter
{
public:
    MLowBandEdge();
};
class MHighBandEdge : public MFrequencyMaxTextParameter
{
public:
    MHighBandEdge();
};
// log10 of 20 Hz .. 20 kHz, 440 Hz, steps 0.00075 and 0.0075.
class MModulatorLogFrequency : public MLogFrequencyParameter
{
public:
    MModulatorLogFrequency();
};

// The generator's shape parameters. The option bits and the extra flag belong to the shape
// machinery of the generator; only their first values are set here.
struct MLFOShape : public MEventTarget
{
    MLFOShape();
    ~MLFOShape() override;
    // Points the parameters at the generator's edited and rendering shape settings.
    void Bind(MAudioPlugin* owner, MSignalGenerator& target, const MString& namePrefix);
    // The generator's transformation parameters exist while the generator is assignable or
    // the process option "ACM" is on; true when they were made or deleted.
    bool UpdateShapeTransformations();
    // Every transformation parameter with its group prefix under the shape group's prefix.
    void ForEachTransformation(const std::function<void(MParameter&, const MString&)>& visit);

    int32_t numbering = 0;
    MAudioPlugin* plugin = nullptr;
    MSignalGenerator* generator = nullptr;
    MString prefix;
    uint8_t options = 0x0F;
    bool extraFlag = true;
    MBoundRealParameter shape;   // "Shape": 0..15, starts at 5
    MShapeBoundReal customMorph; // "Custom morph"
    MShapeBoundPercent stepSequencer;
    MShapeBoundPercent smoothness;
    // The generator's parameter set, used for its transformation block only (made on demand).
    std::unique_ptr<MGeneratorParameters> transformations;
};

struct MLFOFollower
{
    MLFOFollower();
    MModulatorPercent lfoModulation;
    MMillisecondParameter attack, release, hold, rmsLength, delay;
    int32_t releaseTimeMode = 0;
    bool project = false;
    MPhaseParameter phase, intervalSize;
    bool maximize = false;
    int32_t followerMode = 2;
    MModulatorLevel levelMin, levelMax;
    MLevelMarker minMarker, maxMarker;
    MRampedGainParameter threshold;
    MLowBandEdge bandpassMin;
    MHighBandEdge bandpassMax;
    MModulatorQ bandpassQ;
    // Detected level, output and analysed audio, shown in the section's meter set.
    MLevelMeterSet meters;
    MDecibelMeterSource levelSource;
    MLinearMeterSource outputSource;
    MRangeMeterSource audioSource;
};

struct MLFOEnvelope
{
    MLFOEnvelope();
    MModulatorPercent lfoModulation;
    MADSRSettings adsr;
    MADSRParameters adsrParameters;
    // Voice and audio-trigger state, cleared at construction (the per-block computation's).
    double voiceLevel = 0, triggerLevel = 0;
    int32_t triggerCount = 0, gate = 0;
    bool project = false;
    MPhaseParameter phase, intervalSize;
    int32_t triggerSource = 0; // 0 "MIDI", 1 "Audio"
    int32_t actionOn = 0, actionOff = 4;
    MSwitchParameter trigger;
    bool lastTrigger = false;
    int32_t midiChannel = 0, midiNoteMin = 0, midiNoteMax = 127;
    MModulatorLevel thresholdOn, thresholdOff;
    MLevelMarker onMarker, offMarker;
    MMillisecondParameter detectorAttack, detectorRelease, detectorHold, rmsLength;
    int32_t releaseTimeMode = 0;
    MLowBandEdge bandpassMin;
    MHighBandEdge bandpassMax;
    MModulatorQ bandpassQ;
    MLevelMeterSet meters;
    MDecibelMeterSource levelSource;
    MLinearMeterSource outputSource;
    MRangeMeterSource audioSource;
    // The envelope generator the settings render into, and its one voice.
    MADSR generator;
    MADSR::Voice voice;
};

struct MLFORandom
{
    MModulatorPercent lfoModulation, speed, smoothness;
    int32_t type = 0; // 0 "Smooth", 1 "Steps", 2 "Change on MIDI note"
    bool eachTargetDifferent = false, syncToLFO = false, project = false;
    MPhaseParameter phase, intervalSize;
    bool trueRandom = false;
    double position = 0, held = 0; // free-running beats; the value of "Change on MIDI note"
    uint64_t lastStep = 0;
    uint64_t seeds[4] = {};
};

struct MLFOPitch
{
    MLFOPitch();
    MModulatorPercent lfoModulation;
    MModulatorLogFrequency minFrequency, maxFrequency, minRecognized, maxRecognized;
    MListParameter detectionMode;
    MMillisecondParameter stabilization;
    MModulatorPercent speed;
    MRampedGainParameter threshold;
    MModulatorPercent accuracy;
    MPowerOfTwoParameter fftSize;
    MModulatorPercent autoTuneSpeed, autoTuneDepth;
    bool autoTuneEnable = false;
    MPitchShiftParameters shift;
};
