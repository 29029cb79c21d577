#pragma once

// The arpeggiator: turns the notes held on the plug-in's MIDI input into a timed stream of
// generated notes. What each step plays comes from the step matrices of the bank in use.
//
// THREADS. ProcessNote and Process run on the audio thread and never allocate: the pending
// note-off list is reserved at construction and all 64 bank blocks exist from the start (a
// bank counts as absent, for storage, until it is first used or loaded). Parameters are read
// without locks. Reset runs with processing stopped (locked set-up).
//
// HANGING NOTES. Every note-off waits in the pending list until its block and sample come.
// Disabling the arpeggiator delivers them in its next block and Reset delivers them at once,
// so no generated note is left sounding.
//
// ORDER AND BUDGET. A block's events go out in time order, a note-off before a note-on at the
// same sample. A block sends at most 256 events: a note-on is left out when it and a note-off
// for every note then sounding might not fit, so a busy block drops new notes, never the end of
// one (the adapters' outgoing lists hold at least 512 events).

#include "core/events/MEvent.h"
#include "params/kinds/MInt32OffParameter.h"
#include "modular/midi/MMIDIProcessor.h"
#include "params/kinds/MRealParameters.h"
#include "params/kinds/MSteppedParameters.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/presets/MPresetClient.h"

#include <cstdint>
#include <memory>
#include <vector>

class MAudioPluginBase;

// One bank: five matrices of byte cells, one column per step; a cell is set when not 0.
struct MArpBank
{
    enum : int32_t
    {
        Columns = 32,
        NoteRows = 25,
        OctaveRows = 5,
        LevelRows = 4,
        RowUp = 18,
    };

    uint8_t note[NoteRows][Columns];
    uint8_t octave[OctaveRows][Columns];
    uint8_t velocity[LevelRows][Columns];
    uint8_t length[LevelRows][Columns];
    uint8_t probability[LevelRows][Columns];

    MArpBank() { SetDefaults(); }
    // Up in every column, unchanged octave, full velocity, length and probability.
    void SetDefaults();
    static void SetLevelDefault(uint8_t (&m)[LevelRows][Columns]);
    bool IsMatrixDefault() const;
    bool IsOctaveMatrixDefault() const;
    static bool IsLevelMatrixDefault(const uint8_t (&m)[LevelRows][Columns]);
    // The five matrices as sub-items "Matrix", "OctaveMatrix", "VelocityMatrix", "LengthMatrix"
    // and "ProbabilityMatrix"; defaults are not written, bad or short ones load the default.
    void Store(const MStoreContext& context);
};

// The tempo: a fourth-power knob over 10 to 3200 bpm whose minimum reads "Off" (follow the host).
class MArpTempoParameter : public MRealParameter
{
public:
    MArpTempoParameter();
    MString GetValueText() const override;
    MString NormalizedToText(double x) const override;
    // 60 / max(period, 1) beats per minute.
    bool SetFromPeriod(double period);
    bool IsOff() const { return value.GetNumber() <= value.min + 1e-10; }
};

// The modulators' restart hook: modulators flagged "ArpReset" go back to their start phase.
class MArpResetTarget
{
public:
    virtual ~MArpResetTarget() = default;
    virtual void ResetArpModulators() = 0;
};

class MArp : public MPresetClient, public MMIDIProcessorBase, public MEventTarget
{
public:
    // processor: the plug-in's MIDI processor, which gives transport and sample rate and
    // receives the generated notes (its children, its bookkeeping and its output).
    explicit MArp(MMIDIProcessor& processor, MArpResetTarget* modulators = nullptr);
    ~MArp() override;

    void DefineParameters();
    void Reset() override;
    void OnEnabledChanged(MEventPayload* payload);
    // The held-note table: the MIDI part's hook after its bookkeeping.
    void ProcessNote(MMIDIEvent& event) override;
    // One block of len samples at the processing rate.
    void Process(int32_t len);
    void Store(const MStoreContext& context, bool withEnabled);
    void RegisterParameters(MAudioPluginBase& plugin, int32_t tag);
    bool IsEnabled() const { return enabledParam.GetState() != 0; }
    // Channel above "Off": input notes also take the plug-in's own path.
    bool PassesInput() const { return channel.value.GetNumber() > 0; }

    // The bank numbered n (1 to 64, clamped); marks it in use.
    MArpBank& UseBank(int32_t n);
    bool HasBank(int32_t n) const { return n >= 1 && n <= 64 && bankUsed[n - 1]; }
    int32_t GetPendingCount() const { return int32_t(pending.size()); }
    int32_t GetStepIndex() const { return stepIndex; }
    int32_t GetHeldCount(int32_t note) const { return heldCounts[note & 127]; }
    // Steps per quarter note of rate item i (clamped to 0 to 9).
    static double StepsPerQuarter(int32_t i);

    MMIDIProcessor& processor;
    MArpResetTarget* modulators;
    MSwitchParameter enabledParam;
    bool lastEnabled = false;
    MInt32Parameter steps;
    MListParameter rate;
    MInt32Parameter octaves;
    MPercentParameter noteLength;
    MPercentParameter shuffle;
    MInt32Parameter sequenceLength;
    MInt32OffParameter channel;
    MInt32Parameter bank;
    MArpTempoParameter tempo;
    MSwitchParameter hold;
    bool monophonic = false;
    bool ignoreVelocity = true;
    bool noteLength8 = false;
    bool autoReset = true;
    MBareEvent stepEvent;

private:
    struct Step;
    void PlayStep(const Step& step);
    void Deliver(MMIDIEvent& event);
    // Into the pending list, in order of offset (this block's samples), then channel.
    void QueueNoteOff(const MMIDIEvent& event);
    // The pending note-offs with offsets below end go out, in order.
    void DeliverPendingBefore(int32_t end);
    // The next block's offsets for what is left in the list.
    void MovePendingOn(int32_t len);
    // Whether a note may start in this block (the block's event budget).
    bool HasRoomForNote() const;
    // Every pending note-off at once (offset 0 when it was later).
    void FlushPending();
    uint32_t NextRandom();
    void ClearRuntime();
    int32_t Generate(int32_t row, int32_t n, int32_t u, int32_t& shift);

    double position = -10;
    double nextStep = -10;
    int32_t stepIndex = 0;
    int32_t counters[6] = {};
    bool notesChanged = false;
    bool restartWaiting = false; // a restart put off until the next even (unshuffled) step
    double lastHostTempo = 120;
    std::vector<MMIDIEvent> pending;
    int32_t blockEvents = 0; // events sent in the current block
    std::unique_ptr<MArpBank[]> banks;
    bool bankUsed[64] = {};
    int32_t heldCounts[128] = {};
    double heldVelocities[128] = {};
    uint64_t randomState = 235342;
};

// The arpeggiator as one of the plug-in's control sets: its "Arp" item (removed again when it
// holds nothing), a step per processed or sleeping block, and its reset with the plug-in's.
// Its parameters are host rows in the group "Arpeggiator".
class MArpSet : public MPluginControlSet, public MParameterSet
{
public:
    explicit MArpSet(MMIDIProcessor& processor, MArpResetTarget* modulators = nullptr)
        : arp(processor, modulators)
    {}
    void Prepare(float* const* inputs, int32_t frames) override
    {
        (void)inputs;
        arp.Process(frames);
    }
    void AdvanceAsleep(int32_t frames) override { arp.Process(frames); }
    void Reset() override { arp.Reset(); }
    void Store(MStoreContext& context) override;
    StoreStep GetStoreStep() const override { return StoreStep::Arp; }
    const char* GetStoreLabel(bool) const override { return "MAudioPlugin::StoreArp"; }
    // Version tag 91100 in the modular host ("Qorx"), else 0.
    void AddParameters(MAudioPluginBase& plugin) override;

    MArp arp;
};
