#pragma once

// The plug-in's MIDI: the root processor of its MIDI tree, plugged into the processing frame
// as a control set. Incoming MIDI also drives the plug-in's controller links and note
// controllers, reaches the host as outgoing MIDI and announces program changes. The handler
// stores the links and note controllers with the plug-in's settings and adds their parameters
// to the plug-in's table (the first 32 of each kind).
//
// THREADS. Messages are decoded on the audio thread at the sub-block they are due in. The
// handler takes no lock there (the processor's lock stays null: the audio thread owns the MIDI
// tree, and set-up and settings loads run with the processing lock held exclusively, so they
// never overlap a block). Targets are set through MLinkTargets; what the host must hear
// (automation, undo) is kept in fixed slots and reported by ReportPendingChanges on the GUI
// timer, since the audio thread never calls the host.

#include "modular/midi/MMIDIControllerLink.h"
#include "modular/midi/MMIDINoteController.h"
#include "modular/midi/MMIDIProcessor.h"
#include "plugin/MAudioPlugin.h"

#include <atomic>
#include <memory>
#include <vector>

class MArp;
class MLinkTargets;

class MPluginMIDIHandler : public MMIDIProcessor, public MPluginControlSet, public MParameterSet
{
public:
    static constexpr int32_t kRegisteredPerGroup = 32;

    // count links and as many note controllers (the plug-in's MIDI controller count; none for a
    // hosted plug-in). plugin may be null: nothing is scheduled, sent or reported then.
    MPluginMIDIHandler(MAudioPlugin* plugin, MParameterOwner* owner, MLinkTargets* targets, int32_t count);
    ~MPluginMIDIHandler() override;

    // --- the processor operations the plug-in overrides ---
    // With the arpeggiator on, input notes and the sustain pedal go to it; they take the
    // plug-in's own path as well only when its Channel is not "Off". Generated notes never
    // go back into the arpeggiator.
    void ProcessNotePerform(MMIDIEvent& event, bool callHook) override;
    void ProcessSustainPerform(int32_t offset, double beat, int8_t channel, bool down, double value) override;
    void ProcessNote(MMIDIEvent& event) override;
    void ProcessAftertouch(MMIDIEvent& event) override;
    void ProcessPitchBend(int32_t offset, double beat, int8_t channel, double value) override;
    bool ProcessMIDIController(int32_t offset, double beat, int8_t channel, int8_t controller,
                               double value) override;
    void ProcessProgramChange(int32_t offset, double beat, int8_t channel, int8_t program) override;
    void SendMIDIEvent(int32_t offset, const uint8_t bytes[4]) override;
    // A message scheduled ahead (a trigger's release); the plug-in's MIDI queue by default.
    virtual void ScheduleMIDIEvent(int32_t offset, const uint8_t bytes[4]);

    // Maps source value x through the link onto its target (channel and controller of the
    // message; for the sources 128 to 134 the controller is the source index).
    void ApplyMIDIControllerLink(MMIDIControllerLink& link, double x, int8_t channel, int32_t controller);
    // The link's source with a main controller replaced by its table entry (once).
    int32_t ResolveSource(const MMIDIControllerLink& link) const;

    // --- control set ---
    void Setup(MAudioPlugin& plugin) override;
    // Each block: a change of the arpeggiator's routing (see FollowArpRouting) is followed
    // before the arpeggiator's own step.
    void Prepare(float* const* inputs, int32_t frames) override;
    void AdvanceAsleep(int32_t frames) override;
    void Reset() override;
    void ProcessMIDIEvent(const MMIDIMessage& message) override;
    using MMIDIProcessor::ProcessMIDIEvent;
    void Store(MStoreContext& context) override { StoreControllers(context); }
    StoreStep GetStoreStep() const override { return StoreStep::Controllers; }
    const char* GetStoreLabel(bool) const override { return "MAudioPlugin::StoreControllers"; }
    void TimerStep() override { ReportPendingChanges(); }

    // --- storage and registration ---
    void StoreControllers(MStoreContext& context);
    void AddParameters(MAudioPluginBase& plugin) override;
    // Every target index again from its name (after a rebuild of the parameter list).
    void ResolveTargets();
    // GUI timer: reports the target changes the audio thread made (automation and undo).
    void ReportPendingChanges();

    MMIDIControllerLink& GetLink(int32_t i) { return *links[size_t(i)]; }
    MMIDINoteController& GetNoteController(int32_t i) { return *noteControllers[size_t(i)]; }
    int32_t GetLinkCount() const { return int32_t(links.size()); }
    int32_t GetNoteControllerCount() const { return int32_t(noteControllers.size()); }
    int32_t GetHeldNoteCount() const { return heldNotes; }

    // The plug-in's arpeggiator, not owned; null without one.
    MArp* arpeggiator = nullptr;
    bool controllersEnabled = true;
    bool noteControllersEnabled = false;
    bool singleChannel = true;
    bool doNotLoadFromPresets = false;
    int32_t lastNoteOnChannel = -1;
    // The main controllers' sources ("Main 1" to "Main 16"); the plug-in's table by default.
    const int32_t* mainControllers;

private:
    struct PendingReport
    {
        std::atomic<int32_t> index{-1};
        std::atomic<double> value{0};
    };
    // The channel rule: a link's channel setting n > 0 takes channel n - 1 only; 0 takes every
    // channel, or with single channel only the last note-on channel (not for note sources).
    bool Takes(int32_t setting, int8_t channel, bool noteSource) const;
    void SetTarget(int32_t slot, int32_t index, double value);
    // The plug-in's own path for a note (children, then the own core), counting the input
    // notes it holds there.
    void PassNote(MMIDIEvent& event, bool callHook);
    // When input notes stop taking the plug-in's own path (the arpeggiator switched on with
    // Channel "Off", or Channel set to "Off"), the notes that path holds from the input get
    // their note-offs now: their keys' releases will reach only the arpeggiator.
    void FollowArpRouting(int32_t offset, double beat);
    void NoteControllersNote(bool on, int32_t key, double velocity, int8_t channel);
    template <class T>
    void StoreList(MStoreContext& context, std::vector<std::unique_ptr<T>>& list, const char* base);

    MAudioPlugin* plugin;
    MLinkTargets* targets;
    std::vector<std::unique_ptr<MMIDIControllerLink>> links;
    std::vector<std::unique_ptr<MMIDINoteController>> noteControllers;
    std::unique_ptr<PendingReport[]> pending; // one slot per link, then per note controller
    int32_t heldNotes = 0;
    int8_t lastKey = 0;
    // Input note-ons minus note-offs that took the plug-in's own path, per channel and note.
    uint16_t inputHeld[16][128] = {};
    bool inputReachesChildren = true; // the routing last followed (audio thread)
};
