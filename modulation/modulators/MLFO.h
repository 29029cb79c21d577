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
#include "modulation/generators/MHostSyncParameters.h"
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

class MAudioPluginBase;
class MPitchDetector;
struct MPhaseSlot;
struct MTransportInfo;

// What a modulator reads of its plug-in while it runs, refreshed by the set at set-up and at
// every block (tests fill it themselves).
struct MLFOHost
{
    double sampleRate = 48000;
    int32_t channels = 2;    // per bus; the side-chain's channels follow the main bus's
    int32_t maxBlock = 2048; // the longest sub-block the plug-in runs
    const MTransportInfo* transport = nullptr;
    MPhaseSlot* phaseSlots = nullptr;
    bool sideChainInputs = false;
    MLock* displayLock = nullptr; // the plug-in's, given to the meter sets
};

// One entry of a plug-in's feedback table: samples another part of the plug-in left for the
// followers, analysed once.
struct MLFOFeedbackEntry
{
    int32_t count = 0;
    int32_t companion = 0;
    float* channels[8] = {};
};

// Pulls a detected note towards the nearest note of its scale: a per-sample weight that
// rises after a note change and a smoothed deviation.
struct MAutoTuneCorrector
{
    void SetSampleRate(double rate);
    void Update(double newSpeed, double newDepth);
    double Process(double note, int32_t n);
    double speed = 0.5, depth = 0.5, sampleRate = 48000;
    double increment = 0, length = 0;
    int32_t target = -1;
    double deviation = 0, weight = 0;
    uint16_t scale = 0x0FFF; // pitch classes C .. B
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
    // Deletes every link and defines every parameter and setting with its default. Named apart
    // from the MIDI processor's Reset (note bookkeeping only), which its MIDI parent calls on
    // the audio thread.
    void ResetToDefaults();
    void ClearLinks() override { ResetToDefaults(); }
    bool UpdateLinkParameters() override;
    // One link with its "ValueBackup".
    void StoreLink(MParameterLink& link, const MStoreContext& context) override;
    bool HasEnabledLink();

    // --- MIDI ---
    // Nothing while disabled; otherwise the retrigger filter, then the mode's note handling.
    void ProcessNote(MMIDIEvent& event) override;
    // A note passed the filter: an enabled modulator restarts at the retrigger phase.
    void Retrigger() override;

    // --- processing (MLFOProcess.cpp, MLFOSetup.cpp, MLFOPitchValue.cpp) ---
    // Off the audio thread: phases, voice, detectors and meters from the host's facts.
    void Setup();
    // Detector settings of the current mode into the follower object.
    void SetupDetector();
    // One sub-block: n samples of c channels (n = 0 primes without consuming audio).
    void ProcessBlock(const float* const* channels, int32_t n, int32_t c);
    // The "Mode" setting; a mode that analyses audio gets its detectors here, off the audio
    // thread.
    void SetMode(int32_t newMode);
    // The envelope action for the audio gate and the "Trigger" switch.
    void TriggerEnvelope(bool on);
    double ComputePitchValue(const float* const* channels, int32_t n, bool linear);
    // The pitch detector's sizes when the settings ask for others (off the audio thread,
    // processing excluded); true when it was set up again.
    bool ApplyPitchDetectorSettings();
    bool PitchSetupDue() const { return pitchSetupDue.load(std::memory_order_relaxed); }
    // The output of the last block (bipolar) and the values of random mode.
    double GetOutput() const { return output; }

    // --- host parameters and the periodic update (MLFOHostParameters.cpp) ---
    void AddParameters(MAudioPluginBase& plugin);
    void ProcessUpdate();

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
    MModulatorHostSync sync;
    double phaseIncrement = 0;
    MSwitchParameter midiReset;
    bool midiResetLast = false;
    bool arpReset = false;
    int32_t index = 0;
    int32_t numberingBase = 0;
    std::atomic<bool> followerDetectorDirty{false};
    std::atomic<bool> envelopeDetectorDirty{false};
    MLFOHost host;
    // The plug-in's feedback table (not owned), enabled when set.
    MLFOFeedbackEntry* feedback = nullptr;
    int32_t feedbackCount = 0;
    double output = 0;
    float randomValues[64] = {};
    std::unique_ptr<MPitchDetector> pitchDetector;
    MAutoTuneCorrector autoTune;
    double lastPitch = 0;
    std::atomic<bool> pitchSetupDue{false};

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
    void StoreMeters(const MStoreContext& context, MXMLItem& parent, MLevelMeterSet& meters);
    void ResetFollowerSection();
    void ResetEnvelopeSection();
    void ResetRandomSection();
    void ResetPitchSection();

    // One link after another gets the block's value (the link lock held).
    void WriteTargets(bool perTarget);
    double Shaped(double phase) const;
    double SectionValue(bool project, const MPhaseParameter& phase, const MPhaseParameter& interval,
                        double value, const MModulatorPercent& lfoModulation, double lfo) const;
    void RunAction(int32_t action, double offset);
    double FollowerStep(const float* const* channels, int32_t n, int32_t c, double lfo);
    double EnvelopeStep(const float* const* channels, int32_t n, int32_t analysed, int32_t c, double lfo);
    void RandomStep(int32_t n, double lfo);
    const float* ProcessDetector(const float* const* channels, int32_t n, int32_t c, double minimum,
                                 bool direct, double maximum, double q, bool maximize);
    bool ApplyDetectorModulations(const float* const* channels, int32_t n, float* work);
    void EnsureDetectors(bool withFollower);
    void ResetVoice();
    void CommitEnvelope();

    std::unique_ptr<MFollowerDetector> followerDetector;
    int32_t pitchBlock = 0;
    double pitchOverlap = -1;
};
