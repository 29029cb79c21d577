#pragma once

// A modulator: a member of its plug-in that produces one control value per processing block
// and drives target parameters through its parameter links. The value comes from one of five
// sources, chosen by the mode: the signal generator's waveform at the LFO phase ("Normal"),
// an envelope follower on the input ("Envelope"), an ADSR envelope started by MIDI notes or
// audio thresholds ("MIDI Envelope"), a random source ("Random") or a pitch detector ("Pitch").
//
// It is a parameter-link owner (its links store as "Parameter" items and save and load as
// presets of their own) and a MIDI retrigger processor (a matching note restarts its phase).
//
// THREADS. Reset and the stores run on the thread that constructs the modulator or loads the
// plug-in's settings (a load holds the plug-in's locks). The "Enabled" handlers run where the
// switch changes; restoring link targets holds the owner lock, as the per-block application
// does. The dirty flags are atomic: any thread sets them, the per-block computation clears them.

#include "modular/macros/MParameterLinkOwner.h"
#include "modular/midi/MMIDIRetrigger.h"
#include "modulation/generators/MSignalGenerator.h"
#include "modulation/modulators/MLFOSections.h"

#include <atomic>
#include <memory>

// What a modulator needs of the plug-in that owns it, besides its parameter list.
struct MLFOPluginFacts
{
    int32_t audioInputs = 1;      // 0 none, 1 main, 2 main and side-chain
    bool hasArpeggiator = false;  // "ArpReset" is stored
    int32_t feedbackChannels = 0; // channels a follower may listen to; 0: none offered
};

// The plug-in side of "Enabled": recomputes whether any modulator is active.
class MModulatorActivity : public MEventTarget
{
public:
    virtual void UpdateModulatorActivity(MEventPayload* payload) = 0;
};

class MLFO : public MEventTarget, public MParameterLinkOwner, public MMIDIRetrigger
{
public:
    enum Mode : int32_t
    {
        Normal,
        Envelope,
        MIDIEnvelope,
        Random,
        Pitch,
        ModeCount
    };
    static const char* const kModeNames[ModeCount];

    // targets: the plug-in's host parameter list; plugin may be null (tests), facts are then
    // those of a plug-in with one audio input.
    MLFO(MLinkTargets* targets, MAudioPlugin* plugin, const MLFOPluginFacts& facts,
         MModulatorActivity* activity = nullptr);
    ~MLFO() override;

    // --- parameter-link owner ---
    // Deletes every link and defines every parameter and setting with its default.
    void Reset();
    void ClearLinks() override { Reset(); }
    bool UpdateLinkParameters() override;
    // One link with its "ValueBackup".
    void StoreLink(MParameterLink& link, const MStoreContext& context) override;
    bool HasEnabledLink();

    // --- MIDI ---
    // Nothing while disabled; otherwise the retrigger filter, then the mode's note handling.
    void ProcessNote(MMIDIEvent& event) override;
    // A note passed the filter: an enabled modulator restarts at the retrigger phase.
    void Retrigger() override;

    // --- set-up and stores ---
    // Binds the shape group and the envelope's parameter set; once, after construction.
    void SetupParameterSets();
    // Every setting of the modulator in the context's item (its "LFO" item), both directions.
    void Store(const MStoreContext& context);
    // "Enabled" and the links.
    void StoreParameters(const MStoreContext& context);
    // The follower object, made on first need.
    MFollowerDetector& GetFollowerDetector();
    bool HasFollowerDetector() const { return followerDetector != nullptr; }

    // --- handlers ---
    void OnEnabledChanged(MEventPayload* payload);
    void OnFollowerDetectorChanged(MEventPayload* payload);
    void OnEnvelopeDetectorChanged(MEventPayload* payload);

    bool IsEnabled() const { return enabled.GetState() != 0; }
    bool HasAudioInput() const { return facts.audioInputs != 0; }

    MLFOPluginFacts facts;
    MModulatorActivity* activity;
    MSwitchParameter enabled;
    bool previousEnabled = false;
    MSignalGenerator generator;
    MLFOShape shape;
    MFrequencyParameter frequency;
    MSwitchParameter sideChain;
    int32_t feedbackChannel = 0;
    int32_t mode = Normal;
    MLFOFollower follower;
    MLFOEnvelope envelope;
    MLFORandom random;
    MLFOPitch pitch;
    MModulatorPercent pitchModulation;
    MModulatorPercent transientModulation;
    int32_t transientMode = 0;
    bool restoreWhenDisabled = false;
    double lfoPhase = 1.0;
    double followerLevel = 0, envelopeValue = 0;
    int32_t phaseSyncGroup = 0;
    MLFOSync sync;
    double phaseIncrement = 0;
    MSwitchParameter midiReset;
    bool midiResetLast = false;
    bool arpReset = false;
    int32_t index = 0;
    int32_t numberingBase = 0;
    std::atomic<bool> followerDetectorDirty{false};
    std::atomic<bool> envelopeDetectorDirty{false};

private:
    void DefineFollower();
    void DefineEnvelope(bool audio);
    void DefineRandom();
    void DefinePitch();
    void StoreFollower(const MStoreContext& context, MXMLItem& item);
    void StoreDetector(const MStoreContext& context, MXMLItem& item, MXMLItem* envelopeItem);
    void StoreEnvelope(const MStoreContext& context, MXMLItem& item);
    void StoreRandom(const MStoreContext& context, MXMLItem& item);
    void StorePitch(const MStoreContext& context, MXMLItem& item);
    void ResetFollowerSection();
    void ResetEnvelopeSection();
    void ResetRandomSection();
    void ResetPitchSection();

    std::unique_ptr<MFollowerDetector> followerDetector;
};
