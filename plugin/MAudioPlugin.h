#pragma once

// The class of every audio object: construction with the four built-in parameters, set-up,
// the processing frame (sleep on silence, busy fallback, oversampling, bypass crossfade,
// limiter, channel modes, sub-blocks at MIDI times), latency and oversampling control, and
// the MIDI output sink.
//
// THREADS. The audio thread comes in through ProcessBlock (a hosted module also through
// ProcessHostedBlock, the same road with its host's promises) and never allocates, never waits
// for a lock and never calls the host: it enters ProcessingLock and StateLock (shared) in one
// step through the plug-in's block gate (MBlockGate; each lock tried when other locks were put
// in their place) and takes the busy road when either is held; every buffer it touches is sized by
// Setup_Locked; a latency change it finds is only flagged (TakeLatencyCheckDue) and the GUI
// timer of the interface reports it; a MIDI queue clear asked for by set-up is done by the
// audio thread at the start of its next block or schedule. Host blocks longer than the
// buffers are processed in chunks (GetChunkFrames), so nothing grows with the host's block
// size. A block with nothing pending (no host value, ramp, MIDI event, bypass fade, channel
// mode rewrite or extra stage) takes a short pass (ProcessQuietBlock) with the same results.
//
// Set-up (Setup, Resetup, RequestSetup, UpdateLatency) takes ProcessingLock, then StateLock,
// exclusively and waiting, on a non-audio thread.

#include "core/memory/MPageRoom.h"
#include "params/kinds/MParameterKinds.h"
#include "plugin/MAudioPluginBase.h"
#include "plugin/MPluginListEntry.h"
#include "plugin/MSurroundSettings.h"
#include "plugin/editor/MEditorRoot.h"
#include "plugin/frame/MCompensationDelay.h"
#include "plugin/frame/MMIDIEventQueue.h"
#include "plugin/frame/MPluginOversampler.h"

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

using MPlaybackInfo = MTransportInfo;

// What a hosting plug-in works out once for all the modules it runs in one block.
struct MHostedBlock
{
    // The hosting plug-in's record: its own pass already set the process-wide tempo from it.
    const MPlaybackInfo* transport = nullptr;
    int32_t frames = 0; // positive, within the host's set-up
    // Every field of the transport is known (MAudioPlugin::IsCompleteRecord).
    bool completeTransport = false;
    // No input buffer of a module is also one of its outputs.
    bool inputsApart = false;
    // Names the transport's content: a host hands the same stamp again only for the same record,
    // bit for bit, and never hands one that another record had (0: none; MAudioPlugin::
    // NewTransportStamp). A module whose own copy already came from it takes nothing.
    uint64_t transportStamp = 0;
    // The stamp the host handed before this one (0: none), and the flags a take of this record
    // leaves in a module whose copy came from that one (MAudioPlugin::FlagsAfter): such a
    // module, every module of a playing host's chain, copies the record and is done.
    uint64_t previousStamp = 0;
    uint8_t chainedFlags = 0;
};

class MAudioPlugin;
class MGainMatcher;
class MPluginDefinition;
struct MStoredModule;

// Multiparameters, modulators, the arpeggiator: the modular layer plugs them in here. The
// frame calls them at set-up and around every sub-block (audio thread: no allocation).
class MPluginControlSet
{
public:
    virtual ~MPluginControlSet() = default;
    virtual void Setup(MAudioPlugin& plugin) { (void)plugin; }
    // True while the set needs short sub-blocks (a running modulator, a transition). Only a set
    // that says so moves the plug-in's phase slots: while none does, the frame lets them rest.
    virtual bool NeedsBlockWork() const { return false; }
    virtual void Prepare(float* const* inputs, int32_t frames)
    {
        (void)inputs;
        (void)frames;
    }
    virtual void Finish(int32_t frames) { (void)frames; }
    // A due MIDI message, at the start of the sub-block it falls in.
    virtual void ProcessMIDIEvent(const MMIDIMessage& message) { (void)message; }
    // An asleep block: meters, transitions and the arpeggiator move on without audio.
    virtual void AdvanceAsleep(int32_t frames) { (void)frames; }
    virtual void Reset() {}
    // The GUI timer's step (never the audio thread): reports what the audio thread left for
    // the host.
    virtual void TimerStep() {}
    // The set's items in the plug-in's settings tree (both directions), in the plug-in's store
    // at its step: first every Sets set's settings (Store), then the host list is refreshed
    // and rebuilt, then every Sets set's parameters (StoreParameters, for values that need
    // the rebuilt list), then the Controllers, Arp and ParamLock sets (Store). Each call runs
    // under a guard of its own (its label in a trace): a failure costs only that call.
    enum class StoreStep
    {
        Sets,
        Controllers,
        Arp,
        ParamLock,
    };
    virtual StoreStep GetStoreStep() const { return StoreStep::Sets; }
    virtual const char* GetStoreLabel(bool parameters) const
    {
        return parameters ? "MAudioPlugin::Store sets parameters" : "MAudioPlugin::Store sets settings";
    }
    virtual void Store(MStoreContext& context) { (void)context; }
    virtual void StoreParameters(MStoreContext& context) { (void)context; }
    // The set renews its own parameter objects; true when it changed any. Asked when the host
    // list is refreshed (after it was cleared) and at every settings load, with the list's
    // lock held (the list is then cleared and built again when any set says true).
    virtual bool RefreshParameters(MAudioPlugin& plugin)
    {
        (void)plugin;
        return false;
    }
    // Re-resolves the set's links by their stored parameter names.
    virtual void RelinkParameters(MAudioPlugin& plugin) { (void)plugin; }
    // Bracket every settings store and load (the parameter lock): Capture takes the values
    // that are to survive the load, Restore writes them back afterwards.
    virtual void CaptureParameters() {}
    virtual void RestoreParameters() {}
    // Whether a link of the set drives parameter p.
    virtual bool TargetsParameter(MAudioPlugin& plugin, const MParameter* p)
    {
        (void)plugin;
        (void)p;
        return false;
    }
};

// Options every plug-in of the process shares; the first plug-in constructed settles them.
class MModulationContext;

struct MPluginProcessOptions
{
    bool acm = false, surround = false, ambisonics = false;
    bool confirmationEnabled = true, defaultColorsByType = true, allowStyleChangeToFit = true;
};

// One entry of a parameter's context menu; a negative command is a separator.
struct MParameterMenuItem
{
    MString caption;
    int32_t command = 0;
};

class MAudioPlugin : public MAudioPluginBase
{
public:
    // option bits (options field)
    enum : uint32_t
    {
        OptSetsSuppressed = 1u << 0,
        OptSetsCreated = 1u << 1,
        OptHostedMarker = 1u << 2,
        OptBypassOffered = 1u << 3,
        OptOversamplingForHost = 1u << 4,
        OptAGCOffered = 1u << 5,
        OptInitialised = 1u << 6,
        OptSleepAllowed = 1u << 7,
        OptSleepArmed = 1u << 8,
        OptSleepWhenHosted = 1u << 9,
        OptCeilingValid = 1u << 10,
        OptOversamplingAndAGCAllowed = 1u << 11,
        OptMultichannel = 1u << 12,
        OptLimiterOffered = 1u << 13,
        OptAuditionOffered = 1u << 14,
        OptParallelOption = 1u << 15,
        OptResamplingOption = 1u << 16,
        OptPhaseSyncOption = 1u << 17,
        OptNoPhaseSync = 1u << 18,
        OptSlotFlagOption = 1u << 19,
        OptStoreInProgress = 1u << 20,
        OptEditorResizable = 1u << 21,
        OptLockOnPresetLoad = 1u << 22, // a preset load sets the instance up again under its locks
        OptAlternativeStore = 1u << 23, // the store transaction uses the compact store
        OptShowReplacementLog = 1u << 24,
        OptArpeggiatorWanted = 1u << 25,
        OptParamLockWanted = 1u << 26,
        // Set by a class whose settings go through the base's Store and StoreGlobal alone:
        // a load's walk may then take the rollback capture over (CaptureWaitsForLoadWalk).
        // A class that overrides either leaves it clear.
        OptBaseStoreOnly = 1u << 27,
    };
    enum : uint8_t
    {
        RunOffline = 1 << 0,
        RunWoke = 1 << 1,
        SleepTailStarted = 1 << 0,
    };
    static constexpr int32_t kAsleepMarker = -100000000;
    // Samples per channel at the processing rate that one chunk of a block may hold.
    static constexpr int32_t kMaxProcessingFrames = 4096;
    // Pointer slots (buses x stride) a block may carry; set-up keeps the layout below it.
    static constexpr int32_t kMaxChannelSlots = 128;
    static const int32_t kOversamplingFactors[15];

    explicit MAudioPlugin(const MInstanceDescriptor& descriptor);
    ~MAudioPlugin() override;

    static MPluginProcessOptions& ProcessOptions();
    // The editor's process-wide "PluginSleepOnSilence" switch (a global GUI option).
    static std::atomic<bool>& pluginSleepOnSilence;
    // The tempo of the last processed block, for displays.
    static std::atomic<double> currentHostTempo;

    // --- virtual operations ---
    virtual void Initialize();
    void Destroy() override;
    MAudioPluginBase* GetParentPlugin() const override { return parent; }
    virtual void ParametersChanged() {}
    virtual void ProcessBasicPlugin(float** inputs, float** outputs, int32_t frames)
    {
        (void)inputs;
        (void)outputs;
        (void)frames;
    }
    virtual int32_t GetTailSize() const { return -1; }
    // The largest settings tree (in its inflated binary form) this plug-in writes as its state;
    // a state chunk that inflates beyond MAudioPluginInterface::kStateInflation times this is
    // refused. The default is far above what the framework's plug-ins write (a modular chain
    // with every module stored is some tens of KB; the product's state under 1 KB).
    virtual int64_t GetLargestStateSize() const { return int64_t(1) << 20; }
    virtual void Reset();
    virtual void CreateParameters();
    virtual void SetupMultiParameters();
    // Makes the modulator set of a plug-in with modulators (count > 0). The modulators live in
    // a layer above this one, which installs the maker; without one no modulator is made. The
    // set it makes does nothing in Prepare and Finish while it needs no block work: a pass
    // whose only set it is skips them then.
    using ModulatorSetMakerFunction = std::unique_ptr<MPluginControlSet> (*)(MAudioPlugin& plugin,
                                                                             int32_t count,
                                                                             int32_t firstPrivate);
    static std::atomic<ModulatorSetMakerFunction>& ModulatorSetMaker();
    virtual void ParametersCreated() {}
    virtual void CancelLatencyCheck() { latencyCheckCountdown.store(-1, std::memory_order_relaxed); }
    virtual void ResetSilenceDetection();
    virtual int32_t UpdateOversamplingFactor();
    virtual int32_t AdjustChannelCount(int32_t count) const
    {
        return count < minChannelCount ? minChannelCount : count;
    }
    virtual void UpdateMaxBlockSize();
    virtual void ResetBuffers() { Reset(); }
    // Forgets held and latched notes and pedals: a loaded state starts with none.
    virtual void ResetMIDIProcessor() {}
    virtual void Setup();
    void Setup_Locked() override;
    virtual void RequestSetup();
    virtual bool CanUpdateLatency() { return true; }
    // Audio thread, inside the block (never allocates): whether the latency now differs from
    // the one the compensation was last built for. The delayed re-check after a set-up reaches
    // the timer only when it does: the re-check takes both locks, which makes blocks take the
    // busy road, and it has nothing to do when nothing moved.
    virtual bool LatencyMoved_Locked() const { return TotalLatencyNow() != compensatedLatency; }
    // GetTotalLatency without making an oversampler: what the compensation would be built for.
    int32_t TotalLatencyNow() const;
    virtual double GetCeilingValue() const { return (options & OptCeilingValid) ? ceilingValue : -1.0; }
    virtual void ProcessBypassed(float* channel, int32_t frames, bool dry)
    {
        (void)channel;
        (void)frames;
        (void)dry;
    }
    // The sub-block limits from the block limit, the LFO limits, offline running and the
    // control sets (a running modulator asks for short sub-blocks): every full pass, and every
    // quiet one of a plug-in with control sets.
    void RefreshBlockSizes();
    // The inputs of the sub-block limits, which every block works out from them.
    int32_t GetProcessingBlockLimit() const { return processingBlockLimit; }
    void SetProcessingBlockLimit(int32_t limit)
    {
        if (limit == processingBlockLimit)
            return;
        processingBlockLimit = limit;
    }
    int32_t GetMaxLFOBlockSize() const { return maxLFOBlockSize; }
    int32_t GetMaxLFOBlockSizeOffline() const { return maxLFOBlockSizeOffline; }
    void SetLFOBlockSizes(int32_t normal, int32_t offline)
    {
        if (normal == maxLFOBlockSize && offline == maxLFOBlockSizeOffline)
            return;
        maxLFOBlockSize = normal;
        maxLFOBlockSizeOffline = offline;
    }
    virtual int32_t GetSleepTail() const { return 0; }
    virtual bool CanSleep() { return true; }
    // The MIDI processor's entry: a queued event that is due (audio thread). By default it
    // goes to every control set.
    virtual void ProcessMIDIEvent(const MMIDIMessage& message)
    {
        for (auto& set : controlSets)
            set->ProcessMIDIEvent(message);
    }
    // The GUI timer's step for every control set.
    void TimerStep()
    {
        for (auto& set : controlSets)
            set->TimerStep();
    }

    // --- the parameter context menu (GUI thread; MAudioPluginParameterServices.cpp) ---
    enum : int32_t
    {
        MenuDefaultValue = 1,
        MenuHelp = 4,
    };
    // The items of row index's menu: "Default value", and "Help" unless the row's parameter
    // has no help text. The editor's menu and the host's menu (VST3) show the same items.
    void FillParameterMenu(int32_t index, std::vector<MParameterMenuItem>& items);
    // Runs a chosen item; any other command (0: nothing chosen) does nothing.
    void ExecuteParameterMenuCommand(int32_t index, int32_t command);
    // End of every sub-block: hands each source's captured samples to the editor's analyzer
    // and tuner of that source (never waiting for the editor) and empties the captures.
    void FeedAnalysisDisplays();
    // Start (prepare) and end of every sub-block: moves the shared phase slots on to the next
    // block. Before the block only the plug-in that owns the slots does it, after the block
    // only a plug-in that offers phase synchronisation.
    void AdvancePhaseSlots(bool prepare);
    // The slots are at rest and no control set of this plug-in runs a modulator that would move
    // them (the pass's RefreshBlockSizes asked the sets): a reset would change nothing.
    [[gnu::always_inline]] bool PhaseSlotsAtRest() const
    {
        // The work record is always the plug-in's own (a const pointer to it).
        return idlePhaseResets >= 2 && !modulatorsActive;
    }
    // No control set that would do anything (none, or only the modulator set with no modulator
    // running) and the slots at rest: the pass calls nothing around the processing.
    [[gnu::always_inline]] bool PassAtRest() const
    {
        return PhaseSlotsAtRest() &&
               (controlSets.empty() || (controlSets.size() == 1 && controlSets.front().get() == modulatorSet));
    }
    // A modulator's step in its sync group's slot (one of MSetupRecord::kPhaseSlots; another
    // index does nothing): the first caller of a block whose rate differs claims the slot and
    // keeps its phase; the others adopt the slot's rate and start phase. True when the
    // caller's rate differed from the slot's.
    static bool SyncPhaseSlot(MPhaseSlot* slots, int32_t slot, double& phase, double& rate,
                              int32_t blockLength);
    // Whether the editor root exists: menus open only over a shown editor.
    virtual bool HasEditor() const { return editorRoot != nullptr; }

    // --- the editor road (MAudioPluginEditor.cpp; host GUI thread) ---
    // The root is made by an open and kept until the adapter destroys it at the host's close
    // (DestroyPluginWindow, on the GUI thread); CloseEditor only takes its native window down.
    // True when the plug-in holds a root afterwards. A build that throws keeps nothing.
    bool CreateEditor();
    // Whether the plug-in can have an editor at all (base: none).
    virtual bool PrepareEditor() { return false; }
    // Makes the root (the product: its image-based editor); null: no editor.
    virtual MEditorRoot* CreateEditorControl(const MString& name)
    {
        (void)name;
        return nullptr;
    }
    // Frees what the editor's build made outside the control tree (under the GUI lock).
    virtual void DestroyEditorContents();
    // The host shows the editor (its native window made), right before it is shown; and
    // closes it (its native window about to go) or destroys its contents.
    virtual void OnEditorOpening() {}
    virtual void OnEditorClosing() {}
    // The root's native window, as a child to embed (all adapters) or a top-level window.
    void CreateEditorWindow(bool topLevel);
    // The host's view of the editor; a close tears the native window down, the root stays.
    void SetEditorOpen(bool open);
    bool IsEditorOpen() const { return editorOpen; }
    // Destroys the editor contents and the root (instance shut down, a VST2 host's close).
    void DestroyPluginWindow();
    // The root's size from the stored editor size (none stored: left alone).
    void UpdateEditorSize(bool respectMinimum);
    MEditorRoot* GetEditorRoot() const { return editorRoot.get(); }
    // The host's whole open: make, embed into hostWindow, show. False when there is no editor.
    bool OpenEditor(uintptr_t hostWindow);
    // The host's close (nothing without a root).
    void CloseEditor();
    // The editor size the host is told: the root's, a side of 4 or less as 0. False: no editor.
    // Without a root the size is measured on a root made for it and destroyed again (kept for
    // later queries until the stored size changes): a query leaves no root behind.
    bool GetEditorSize(int32_t& width, int32_t& height);
    // The GUI's step from the host's idle or run loop (nothing without a root).
    void IdleEditor();
    // The host resized its window: the root takes the size it accepts, which comes back.
    bool ResizeEditor(int32_t& width, int32_t& height);
    // The size the root accepts near the proposed one; false without a root.
    bool ConstrainEditorSize(int32_t& width, int32_t& height);
    // After a size request the host answered without telling the size (VST2): an editor larger
    // than the host's window gave it fits inside that window.
    void FitEditorToHostWindow();
    // The window-system descriptor a host's run loop watches for the editor (-1: none).
    int GetEditorEventDescriptor();
    // A host key for the shown editor (see MEditorRoot::HandleKey); false without one.
    bool HandleEditorKey(int32_t kind, int32_t keyCode, char16_t character);
    // The host row under a point of the editor, -1 for none (or without an editor).
    int32_t FindEditorParameter(int32_t x, int32_t y);
    // The stored editor size in style-independent units (0 or less: none). A state load
    // writes it while the editor's timer on the GUI thread reads it.
    MRelaxed<int32_t> storedEditorWidth = 0, storedEditorHeight = 0;
    // The mouse-button and modifier byte of the shown editor's window (bit 5: Alt); 0 without
    // an editor. The editor answers it.
    static constexpr uint8_t kAltKey = 0x20;
    virtual uint8_t GetEditorKeyState() const { return 0; }
    // Shows the help text of row index; the editor brings the window for it.
    virtual void ShowParameterHelp(int32_t index) { (void)index; }
    // The host renamed or recoloured the plug-in's track (the host interface holds both, as
    // trackName and trackColour); on the host's GUI thread.
    virtual void TrackInfoChanged() {}

    // --- parameter services (MAudioPluginParameterServices.cpp) ---
    // Clears the host list, lets every set renew its parameters and builds the list again;
    // true when a set changed any.
    virtual bool RefreshParameters();
    // RefreshParameters as one step of the top plug-in: its locks held (processing, state,
    // parameter list: the one order of this class), host echoes held back, the before- and
    // after-refresh events around it. With showLog the replacement log of the refresh is
    // reported (and 0 returned); otherwise the automation-send depth after the step.
    int32_t RefreshPluginParameters(bool showLog);
    virtual int32_t RefreshParameterList() { return RefreshPluginParameters(false); }
    // Appends text (when given) to the "Parameter replacement log"; shows a non-empty log over
    // a shown editor when forced (or MPresetManager::ShowsReplacementLog) and the plug-in
    // allows it; empties it in every case.
    void LogParameterReplacement(bool force, const MString* text);
    // The editor's window for the log.
    virtual void ShowReplacementLog(const MString& log) { (void)log; }
    virtual void RelinkParameters();
    virtual bool IsParameterLinked(const MParameter* p);
    virtual std::unique_ptr<MPluginOversampler> CreateOversampler() { return MakePluginOversampler(); }
    // Voice processing for hosting plug-ins (called under this plug-in's locks); returns 3.
    virtual int32_t ProcessVoices(void* voices, float** outputs, int32_t frames, bool flag)
    {
        (void)voices;
        (void)outputs;
        (void)frames;
        (void)flag;
        return 3;
    }

    // --- settings store (MAudioPluginStore.cpp) ---
    // Written by every store; a load keeps the number it found (0 when absent).
    static constexpr int32_t kSettingsVersion = 133120;
    static const char* const kChannelModeNames[13];
    // One direction of the whole settings of the plug-in on the context's item. An MException
    // passes to the caller: StoreLock turns it into a failed transaction.
    int32_t Store(MStoreContext& context) override;
    // Instance settings that presets neither carry nor change.
    virtual void StoreGlobal(MStoreContext& context);
    void StoreEngineOptions(MStoreContext& context);
    // One step of the sets' store (see MPluginControlSet::StoreStep).
    void StoreSets(MStoreContext& context, MPluginControlSet::StoreStep step, bool parameters);
    // Between the sets' two passes of a load: the sets renew their parameters and the host
    // list is rebuilt, the before- (when a set changed any) and after-refresh events around it.
    void RefreshSetsAfterLoad();
    void StoreControllerSlots(MStoreContext& context);
    // The store entry of the transaction: the compact store when the plug-in asks for it.
    void Store_Locked(MStoreContext& context);
    // Only the instance settings and the multiparameter values, as one "MP" block of
    // little-endian doubles in set order. A load from an item without "MP" is a full Store;
    // a shorter block loads the missing values as 0 (clamped to each range).
    void StoreCompact(MStoreContext& context);
    // The store as one transaction: a load holds the processing and state locks, holds back
    // table rebuilds and host automation, and runs the after-load steps. False when the store
    // failed (the caller decides whether to roll back).
    bool StoreLock(MStoreContext& context, bool clearHistory, bool notify);
    // StoreLock on a tree treated as a whole state even when it is a preset tree.
    bool StoreAll(MStoreContext& context);
    // Whether the rollback capture of a load may wait for the load walk (see
    // MStoreJournal::DeferCapture): only this class's own store code runs between the rollback
    // save and the walk. False when a subclass overrides Store or StoreGlobal (told by the
    // bound function's address with GCC; elsewhere always false), with control sets, the
    // compact store, a parent, or a parameter table still to build.
    bool CaptureWaitsForLoadWalk();
    virtual void SettingsLoaded();
    void SettingsLoadedGUI() override {}
    // What a load may change of the plug-in's own that its set-up reads (channel mode,
    // oversampling, engine options).
    std::vector<int64_t> LoadedSetupInputs() const;
    // SettingsLoaded after its set-up: the latency check, the host's and the rows' values.
    void AnnounceLoadedSettings();
    // True for a host whose SettingsLoaded runs its children's first: a child loaded inside
    // such a host's load leaves its set-up to that step.
    virtual bool RunsChildrenAfterLoad() const { return false; }
    MAudioPlugin* GetTopPlugin();
    // Shows and empties the missing-resource list once the outermost load has ended.
    void ReportMissingResources();
    // Files and resources a load looked for and did not find, kept on the top plug-in.
    void AddMissingResource(const MString& text);
    // Shows the report to the user; a plug-in with a GUI shows it in its own viewer, the
    // base hands it to the module's warning.
    virtual void ShowMissingResources(const MString& text);

    // --- preset identifiers, A/B banks and definition options (MAudioPluginPresets.cpp) ---
    MPluginDefinition& GetDefinition() { return *definition; }
    // The "presetid" items of the definition: identifiers with their multiparameters (counted
    // from 1 in the definition) and modules.
    void ReadPresetIds();
    // Bank sizes, the oversampling choice's range ("maxoversampling") and "resizable".
    void ApplyDefinitionOptions();
    void ApplyOversamplingChoice(bool rerunSetup);
    void RandomizePreset(const MString& id, bool vary);
    // The public multiparameter values into the current bank (the other bank takes a copy the
    // first time).
    void CaptureBank();
    void ApplyBank(bool interactive);
    void UpdateBankIndicators();
    void SwitchBank();
    void CopyBankToOther();
    // The stored module of that identifier; throws "Module with id {0} has not been found.".
    virtual MAudioPluginCore& FindStoredModule(const MString& id);

    // --- preset files (MAudioPluginPresetFiles.cpp; editor thread or host state calls) ---
    // Folder and name parts are checked: nothing leaves the preset root.
    MString GetPresetRoot(const MString& id, bool common);
    MString GetPresetPath(const MString& folder, const MString& name, const MString& id);
    MString& GetCurrentPresetName(const MString& id);
    void BuildPresetTree(MXMLItem& tree, const MString& id);
    // Writes the current state (replacing a file of that name) and makes it current.
    void SavePresetFile(const MString& folder, const MString& name, const MString& id);
    // As SavePresetFile, but an existing file is never replaced: the name gets the first free
    // number (" 2", " 3", ...). Returns the name written.
    MString NewPresetFile(const MString& folder, const MString& name, const MString& id);
    // Reads and applies the identifier's current preset. A file that cannot be read throws and
    // changes nothing; a failure while applying restores the settings from before.
    void LoadPresetFile(const MString& id);
    void LoadPresetTree(MXMLItem& tree, const MString& id);
    // The next (+1) or previous (-1) preset file of the identifier, loaded.
    void StepPreset(int32_t step, const MString& id);
    void StoreStoredModules(MStoreContext& context, std::vector<MStoredModule>& modules);

    // --- children, set-up, latency and oversampling ---
    // Makes child a plug-in hosted by this one (own lock pair when this one uses reader-writer
    // locks, surround channel mode) and initialises it.
    void AttachChild(MAudioPlugin& child);
    // The child takes this plug-in's layout and processing rate; with runSetup its set-up.
    void SetupChild(MAudioPlugin& child, bool runSetup);
    void Resetup();
    // Whether the oversampling factor the choices ask for (or the HQ switch) differs from what
    // the last set-up applied.
    bool OversamplingWantsSetup() const;
    bool SetBypass(bool on);
    // What plays first: a set-up, an activation or a wake from sleep asks for it (any thread,
    // never waits), and the next block starts the bypass crossfade and every smoother at the
    // values it finds, so the output is what those values give from its first sample. Every
    // change while audio plays glides, a load included.
    void RequestSettle() { settleRequested.store(true, std::memory_order_relaxed); }
    // Audio thread, inside the block, once the block's host values and macros are in and
    // before the processing: every smoother takes its target. The base puts the parameters'
    // ramp starts at their values; a plug-in with smoothers of its own (or modules) adds them.
    // Never allocates or waits.
    virtual void Settle();
    // The audio thread's bypass from the host, before the block enters the gate (a state load
    // may be setting the switch meanwhile): the block applies it inside the gate.
    void SetBypassFromBlock(bool on) { pendingBypass.store(on ? 1 : 0, std::memory_order_relaxed); }
    // The audio thread's call that runs no block (a host's parameter flush while nothing
    // plays) takes it at once, as it takes every other value: a state saved or loaded next
    // meets it. Never waits; a busy gate leaves it to the next block.
    void TakeBypassFromBlock()
    {
        if (pendingBypass.load(std::memory_order_relaxed) >= 0) [[unlikely]]
            TakePendingBypass();
    }
    bool IsBypassed() const { return bypass.GetState() != 0; }

    // --- the plug-in as a list entry ---
    // The name the plug-in shows (the base: its plug-in name).
    virtual MString GetPluginName() const { return pluginName; }
    // The marker character of list entries: "$".
    virtual MString GetListMarker() const { return MString("$"); }
    // The entry: the shown name, setting 24, flag 0x10, state 2 while bypassed.
    virtual MPluginListEntry GetListEntry() const;
    // Bypass switched to the opposite of its current value; true.
    virtual bool ToggleBypass();

    // --- broadcasts to hosted modules: nothing (or 0) in a plug-in without modules; a plug-in
    // hosting modules passes each to every module, for modules that take them ---
    virtual void BroadcastToModules(int64_t argument) { (void)argument; }
    // The sum of every module's answer for the two arguments.
    virtual int64_t SumOverModules(int64_t first, int64_t second)
    {
        (void)first;
        (void)second;
        return 0;
    }
    virtual void NotifyModules() {}
    void SetOversamplingFactor(uint32_t factor);
    void SetupOversampler(bool configure);
    int32_t GetTotalLatency();
    // The latency the host is told: the settled one (0 without latency reporting).
    int32_t GetReportedLatency();
    // Tells the host the settled latency and ends the pending re-check.
    void ReportSettledLatency();
    int32_t GetTotalTailSize();
    void ResetLatencyCompensation();
    // ask: give up when CanUpdateLatency says no. Reports a changed total to the interface and
    // rebuilds the compensation with both locks held: never on the audio thread.
    bool UpdateLatency(bool ask, bool force);
    // True once after the audio thread found the delayed latency re-check due.
    bool TakeLatencyCheckDue() { return latencyCheckDue.exchange(false); }
    void FlagLatencyCheckDue() { latencyCheckDue.store(true); }
    bool IsLatencyCheckDue() const { return latencyCheckDue.load(); }
    int32_t GetOversamplingFactor() const { return oversamplingFactor; }
    // "AuditionDifference": the output less the input. Switched on, blocks take the full pass
    // until the next set-up.
    bool GetAuditionDifference() const { return auditionDifference != 0; }
    void SetAuditionDifference(bool on)
    {
        if (on == (auditionDifference != 0))
            return;
        auditionDifference = on ? 1 : 0;
        if (on)
            quietLayout = false;
    }
    // The channel mode the last set-up settled on (channelMode within what the layout allows).
    int32_t GetEffectiveChannelMode() const { return effectiveChannelMode; }
    int32_t GetChunkFrames() const { return chunkFrames; }
    // A hosted module runs as its host does: a level a block takes reaches every module at once.
    bool IsOffline() const
    {
        return parent ? parent->IsOffline() : (runFlags.load(std::memory_order_relaxed) & RunOffline) != 0;
    }
    void SetOffline(bool on)
    {
        if (on == IsOffline())
            return;
        if (on)
            runFlags.fetch_or(RunOffline, std::memory_order_relaxed);
        else
            runFlags.fetch_and(uint8_t(~RunOffline), std::memory_order_relaxed);
    }

    // --- the processing frame (audio thread) ---
    void ProcessBlock(float** inputs, float** outputs, int32_t frames, const MPlaybackInfo& record);
    // A module's block from its host, with what the host worked out once for all its modules;
    // the same results as ProcessBlock, whose road a module takes in any state beyond the
    // plain gated pass (asleep, sleep test, latency check, a test's own locks). outputs is
    // never null.
    void ProcessHostedBlock(float** inputs, float** outputs, const MHostedBlock& block);
    // A record with every field given, which UpdatePlaybackInfo takes as it is.
    [[gnu::always_inline]] static bool IsCompleteRecord(const MPlaybackInfo& record)
    {
        return record.tempo >= 0 && record.samplePosition >= 0 && record.position >= 0 &&
               record.numerator > 0 && record.denominator > 0 && record.barStart >= 0;
    }
    // The sleep countdown after a block that was silent (outputs and inputs) or not; true when
    // the plug-in fell asleep.
    bool SleepAfterBlock(bool silent, int32_t frames);
    // The delayed latency re-check's countdown by a block (while it runs).
    void CountLatencyCheckDown(int32_t frames);
    void TakePendingBypass();
    // Runs step(gated) inside the block gate, or directly where the locks are not gated; false
    // when the gate is busy and the step did not run.
    template <typename Step> bool StepInsideGate(Step&& step);
    void ProcessOversampled(float** inputs, float** outputs, int32_t frames, const MPlaybackInfo& record);
    void UpdatePlaybackInfo(const MPlaybackInfo& record);
    // UpdatePlaybackInfo for a complete record; stamp: the host's for it (MHostedBlock), or 0.
    void TakeCompleteRecord(const MPlaybackInfo& record, uint64_t stamp = 0);
    // A hosted block's complete record, taken only when the transport does not hold it already.
    [[gnu::always_inline]] void TakeHostedRecord(const MHostedBlock& block)
    {
        // An unstamped record (0) never equals the taken stamp: it is taken every time.
        if (block.transportStamp == takenTransportStamp)
            return;
        // The copy holds the record the host handed before, as a take left it: the host
        // worked out the flags this take would find.
        if (block.previousStamp == takenTransportStamp) [[likely]]
        {
            const MPlaybackInfo& record = *block.transport;
            // The fields before the flags in plain moves (an assignment of the whole record
            // compiles to a string copy here, which costs more to start than the copy).
            static_assert(offsetof(MPlaybackInfo, flags) == 56 && sizeof(MPlaybackInfo) == 64);
            std::memcpy(static_cast<void*>(&transport), &record, offsetof(MPlaybackInfo, flags));
            transport.flags = block.chainedFlags;
            previousPosition = record.position;
            takenTransportStamp = block.chainedFlags == (record.flags & MPlaybackInfo::Movement)
                                      ? block.transportStamp
                                      : kNoTakenStamp;
            return;
        }
        TakeCompleteRecord(*block.transport, block.transportStamp);
    }
    // The flags a take of record leaves in a plug-in whose transport holds taken as a take of
    // it left it (its position the one the take compares with).
    static uint8_t FlagsAfter(const MPlaybackInfo& taken, const MPlaybackInfo& record);
    // A stamp no caller had before (any thread), with the 2^32 - 1 after it that share its high
    // half: a host counts through them on its own.
    static uint64_t NewTransportStamp();
    void MixBypass(float** inputs, float** outputs, int32_t frames, bool useDelayLines);
    void ProcessSubBlocks(float** inputs, float** outputs, int32_t frames);
    void ProcessAudio(float** inputs, float** outputs, int32_t frames);
    // ProcessAudio's steps, inline in the quiet block (defined in MAudioPluginHosted.h).
    // atRest: PassAtRest() as the caller found it.
    inline void RunPluginAudio(float** inputs, float** outputs, int32_t frames, bool atRest);
    // MIDI from the adapter for the next block (audio thread); false when the event was not
    // queued (a full queue keeps its note-offs: MMIDIEventQueue).
    bool ScheduleMIDIEvent(int32_t hostOffset, const uint8_t bytes[4]);
    // Set-up asks for the queue to be emptied; the audio thread does it.
    void RequestMIDIClear() { midiClearRequested.store(true); }
    int32_t GetMIDIQueueCount() const { return midiQueue.GetCount(); }
    // The MIDI output: an event at an offset of the current sub-block, to the host.
    void SendMIDIEvent(int32_t offset, const uint8_t bytes[4]);
    bool IsAsleep() const override { return asleep != 0; }
    // The level stages of processing modules (MGainStages) over the processing channels, with
    // the parameter's modulation in context: one value per sample when it is modulated.
    void ApplyGain(MModulationContext& context, MValueParameter& decibels, float** inputs, float** outputs,
                   int32_t frames, float extraGain = 1.0f, int32_t maximumChannels = INT32_MAX);
    void ApplyVolume(MModulationContext& context, MValueParameter& volume, float** inputs, float** outputs,
                     int32_t frames, bool add = false);
    void ApplyVolumePanorama(MModulationContext& context, MValueParameter& volume, MValueParameter& panorama,
                             float** inputs, float** outputs, int32_t frames, bool add = false);
    void ApplyDryWet(MModulationContext& context, MValueParameter& mix, float** dry, float** outputs,
                     int32_t frames, bool equalPower = false);
    // ProcessVoices with this plug-in's locks tried (never waited for) unless the hosting
    // plug-in holds them; busy: the outputs are silent and the result 0.
    int32_t ProcessVoicesLocked(void* voices, float** outputs, int32_t frames, bool flag);
    // The record for the later pieces of a block cut in pieces: positions continue.
    static MPlaybackInfo ContinuationOf(const MPlaybackInfo& record);
    // The start of the bar (in whole beats) that holds position; numerator >= 1.
    static double BarStartOf(double position, int32_t numerator);
    // destination[s] = source[s] + offset (null stays null).
    static void OffsetChannels(float* const* source, float** destination, int32_t slots, int32_t offset);

    // --- members ---
    // The fields a block reads first lie together (the base's block fields end just before
    // them): a host's audio thread finds the object out of its caches at each block, and
    // spread over it they cost a line each, some thirty per hosted module.
    // Atomic: settings transactions mark themselves here while the audio thread reads the
    // sleep and oversampling bits.
    std::atomic<uint32_t> options{OptSleepAllowed | OptSleepArmed | OptOversamplingAndAGCAllowed |
                                  OptMultichannel};
    MAudioPlugin* parent = nullptr;
    // The channel layout: written by set-ups under the locks, read by the audio thread before it
    // is inside the block gate too (the host's channel tables, the asleep and busy roads). A
    // set-up while blocks run (a state load) keeps processed <= host <= stride, so a table laid
    // out for any of the values it may see holds the channels a block reads.
    MRelaxed<int32_t> hostChannelsPerBus = 2;
    MRelaxed<int32_t> processedChannelsPerBus = 2;
    MRelaxed<int32_t> channelStride = 2;
    int32_t processingChannelCount = 1;
    std::atomic<int32_t> latencyCheckCountdown{-1};
    // Read before the block is inside the gate (which road it takes), reset by set-ups; the
    // sleep countdown and flags (further on) are only touched inside the gate and by set-ups.
    MRelaxed<uint8_t> asleep = 0;
    uint8_t queuedMIDIDeliveryOff = 0;
    uint8_t hostHoldsLocks = 0; // set by a hosting plug-in that calls with its locks held
    std::vector<std::unique_ptr<MPluginControlSet>> controlSets;
    // The set ModulatorSetMaker made (null: none), one of controlSets.
    const MPluginControlSet* modulatorSet = nullptr;
    std::unique_ptr<MPluginDefinition> definition;
    double sampleRate = 0;

private:
    // Set by every set-up: the channel layout and stages allow ProcessQuietBlock (no channel
    // mode that rewrites channels, no limiter, AGC, oversampling or audition). Cleared by every
    // writer of those between set-ups: the layout's (SetupChannelLayout), the oversampling
    // factor's and SetAuditionDifference.
    bool quietLayout = false;
    // The plug-in keeps the base's PreProcess (set by it on its first call; audio thread).
    bool preProcessEmpty = false;
    // Written only by the set-up and UpdateOversamplingFactor, which keep quietLayout.
    int32_t oversamplingFactor = 1;
    int32_t effectiveChannelMode = 0;
    uint8_t auditionDifference = 0;
    uint8_t previousBypass = 0;
    // Taken with the settle request by the pass (ProcessOversampled), done by the plug-in's
    // processing step once the block's values are in.
    bool settleInPass = false;
    float bypassProgress = 1.0f;
    int32_t chunkFrames = kMaxProcessingFrames; // written only by the set-up
    // The longest block the quiet pass takes: within a chunk and one sub-block (worked out
    // with the sub-block limits).
    int32_t quietFrameLimit = 0;
    int32_t chunkOffset = 0;      // host samples from the block start to the current chunk
    int32_t subBlockPosition = 0; // processing samples from the chunk start to the sub-block
    uint8_t modulatorsActive = 0;
    // Written only through their setters.
    int32_t processingBlockLimit = 1024;
    // The level a block takes is read by the instance's turn too.
    std::atomic<uint8_t> runFlags{0};
    // Resets of the plug-in's own phase slots in a row with no modulator to move them: from
    // two on, the slots are at rest and a reset changes nothing.
    uint8_t idlePhaseResets = 0;
    int32_t stampCountdown = 0;
    std::atomic<bool> midiClearRequested{false};
    std::atomic<bool> latencyCheckDue{false};
    MMIDIEventQueue midiQueue;
    std::vector<MCompensationDelay> dryDelays;
    double previousPosition = -1.0;
    // The stamp of the hosted record that transport and previousPosition hold as a second take
    // of it would leave them (kNoTakenStamp: none; no host hands it, nor 0). Every other writer
    // of the two clears it.
    static constexpr uint64_t kNoTakenStamp = ~uint64_t(0);
    uint64_t takenTransportStamp = kNoTakenStamp;
    int32_t previousBlockLength = 0;

public:
    // The top plug-in's sleep test and the less usual roads.
    int32_t channelMode = 0;
    // The countdown's length, from the last set-up (OnSetupDone runs on another thread).
    std::atomic<int32_t> latencyCheckFrames{0};
    // SetBypassFromBlock's value until a block takes it (-1: none).
    std::atomic<int8_t> pendingBypass{-1};
    std::atomic<bool> settleRequested{false};
    int32_t sleepCountdown = 0;
    double wakeRate = -1; // the rate wakeCountdown (two seconds) was rounded for
    int32_t wakeCountdown = 0;
    uint8_t sleepFlags = 0;
    MBareEvent beforeRefreshEvent;
    MBareEvent afterRefreshEvent;

private:
    std::vector<MCompensationDelay> passDelays, modeDelays, auditionDelays;
    // UpdatePlaybackInfo's divisions for the inputs it saw last.
    struct PositionStep
    {
        double tempo = -1, rate = 0;
        int32_t frames = -1;
        double beats = 0;
    } positionStep;
    struct BarCache
    {
        int64_t whole = -1;
        int32_t numerator = 0;
        double start = 0;
    } barCache;
    int32_t maxLFOBlockSize = 256, maxLFOBlockSizeOffline = 2048;

public:
    int32_t minChannelCount = 1;
    int32_t maxChannelCount = 8;
    int32_t multiParameterCount = 4;
    int32_t multiParameterCountOverride = 0;
    int32_t modulatorCount = 0;
    // Modulators from this index on are private (their rows number from 90000).
    int32_t firstPrivateModulator = INT32_MAX;
    int32_t midiControllerCount = 32;
    MListParameter oversamplingNormal;
    MListParameter oversamplingOffline;
    MSwitchParameter hqOversampling;
    // Global options, stored with the plug-in's settings.
    uint8_t agc = 0, limiter = 0, smartBypass = 1, randomizerCompensation = 1, enableLatencyReporting = 1,
            parallelization = 1, sleepOnSilence = 1;
    MSwitchParameter bypass;
    MSurroundSettings surround;
    std::vector<uint8_t> channelSwitches, channelSwitchesCopy;
    std::vector<double> channelGains;
    double ceilingValue = -1.0;
    int32_t requestedMaxBlockSize = 1024, subBlockLimit = 1024, smoothRampLimit = 1;
    int32_t ownLatency = 0;
    int32_t totalLatency = 0;
    // What ResetLatencyCompensation built for (under both locks, as totalLatency).
    int32_t compensatedLatency = 0;
    // The same figure for the host's questions, which come on any thread while a set-up on
    // another rebuilds what the total is computed from.
    std::atomic<int32_t> settledLatency{0};
    // What the oversampler was last configured for: a set-up on a host thread writes them
    // while the instance's turn on another asks whether an oversampling change needs one.
    std::atomic<int32_t> appliedFactor{1};
    std::atomic<bool> appliedHQ{false};
    int32_t oversamplerLatency = 0;
    // Engine options and controller slots, stored with the plug-in's settings (the base holds
    // "SampleAccurateEvents", where the edit queue reads it).
    uint8_t midiThru = 0, sinc = 0, synchronizePhase = 0;
    int32_t controllerSlots[16] = {1, 2, 11, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135};
    uint8_t controllerSlotFlags[16] = {};
    int32_t loadedVersion = 0;
    int32_t storeNesting = 0; // loads in progress below the top plug-in
    // Set by a load that changed nothing a set-up reads, only values the processing follows
    // as it runs (parameters, names): its SettingsLoaded then keeps the processors running
    // as they were, with their filters, detectors and delay lines. Cleared by every load.
    bool setupKeptByLoad = false;
    // Set while a load runs whose SettingsLoaded sets the plug-in up: Store leaves it to that.
    bool setupAfterLoad = false;
    std::vector<MString> missingResources;
    std::unique_ptr<MEditorRoot> editorRoot;
    bool editorOpen = false;
    // The last size a root had, for the stored size it had then (GetEditorSize without a root).
    struct MeasuredEditor
    {
        bool known = false;
        int32_t storedWidth = 0, storedHeight = 0, width = 0, height = 0;
    } measuredEditor;
    // Set while an editor build runs: a nested build returns at once.
    std::atomic<int32_t> editorBuilding{0};

protected:
    MPluginOversampler* GetOversampler() { return oversampler.get(); }

private:
    // Work on the whole block before the processing (a band split), on every road. Private, so
    // an override can never call up to this one: reached, it is the plug-in's own, which has
    // nothing to do, and the block stops calling it.
    virtual void PreProcess(float** inputs, float** outputs, int32_t frames)
    {
        (void)inputs;
        (void)outputs;
        (void)frames;
        preProcessEmpty = true;
    }
    void CallPreProcess(float** inputs, float** outputs, int32_t frames)
    {
        if (!preProcessEmpty) [[unlikely]]
            PreProcess(inputs, outputs, frames);
    }
    void OnOversamplingNormalChanged(MEventPayload*);
    void OnOversamplingOfflineChanged(MEventPayload*);
    // The factor the oversampling choices ask for.
    int32_t WantedOversamplingFactor() const;
    void OnSetupDone(MEventPayload*);
    void SetupChannelLayout();
    void SetupBuffers();
    bool SleepTestTakesPart() const
    {
        // The plug-in's own bits first: a hosted module seldom sleeps, and the global is another
        // line.
        const uint32_t bits = options.load(std::memory_order_relaxed);
        if (!(bits & OptSleepArmed) || (!(bits & OptSleepWhenHosted) && parent))
            return false;
        return pluginSleepOnSilence.load(std::memory_order_relaxed) && sleepOnSilence;
    }
    void Wake();
    // Wake for a sounding block: every sounding block comes here, and only the first after a
    // quiet stretch (or a rate change) has anything to change.
    void KeepAwake()
    {
        if (asleep || sleepCountdown != wakeCountdown || (sleepFlags & SleepTailStarted) ||
            sampleRate != wakeRate) [[unlikely]]
            Wake();
    }
    bool InputsSilent(float** inputs, int32_t frames) const;
    // The block's steps below that are declared inline are defined in MAudioPluginProcess.cpp,
    // their only caller, and join its block into one function: every block pays for the calls.
    // Whether the pass must run on copies of the inputs (in-place host, rewriting channel mode).
    inline bool InputsNeedCopies(float* const* inputs, float* const* outputs) const;
    // Whether an input channel is also an output channel (in-place host).
    inline bool InputsAliasOutputs(float* const* inputs, float* const* outputs) const;
    // Processed channels of every output bus (non-null pointers) set to zero.
    void ClearProcessedOutputs(float** outputs, int32_t frames) const;
    // Limits the processed outputs; true when they are all silent.
    inline bool ClampProcessedOutputs(float** outputs, int32_t frames) const;
    // Host channels beyond the processed ones: input to output (through the delay lines when
    // useDelayLines and there are some), zero on output buses without an input bus.
    void PassExtraChannels(float** inputs, float** outputs, int32_t frames, bool useDelayLines);
    // The block while asleep: false (nothing done) when it must wake (MIDI waits or an input
    // sounds).
    bool ProcessAsleepBlock(float** inputs, float** outputs, int32_t frames, const MPlaybackInfo& record);
    // The block with both locks held: the pass, then the output limit and the sleep test;
    // `hosted` carries what a hosting plug-in promises for the block.
    inline void ProcessHeldBlock(float** inputs, float** outputs, int32_t frames, const MPlaybackInfo& record,
                                 bool sleepTest, const MHostedBlock* hosted = nullptr);
    // The block while the locks are busy: dry, or silent without inputs.
    void ProcessBusyBlock(float** inputs, float** outputs, int32_t frames);
    void ProcessLockedChunk(float** inputs, float** outputs, int32_t frames, const MPlaybackInfo& record);
    // The usual block (no channel-mode rewrite, oversampling, limiter, AGC, audition, bypass
    // fade, host value, ramp or MIDI event) in the fewest steps, with the full pass's results;
    // false, having done nothing, when the block needs the full pass. A hosted block's
    // promises spare the tests its host already made.
    inline bool ProcessQuietBlock(float** inputs, float** outputs, int32_t frames,
                                  const MPlaybackInfo& record, const MHostedBlock* hosted = nullptr);
    // The quiet block's pass once its tests passed: transport, pass bookkeeping, the plug-in's
    // processing. completeRecord: the hosted block whose complete record is taken as it is (null:
    // the record is completed); the slots: the tables' lengths (inSlots only read with inputs).
    [[gnu::always_inline]] inline void RunQuietPass(float** inputs, float** outputs, int32_t frames,
                                                    const MPlaybackInfo& record,
                                                    const MHostedBlock* completeRecord, bool atRest,
                                                    int32_t inSlots, int32_t outSlots);
    // The pass's bookkeeping at its start: host-value mode, tempo display, block time stamp.
    // Inline: every block pays for it, and it is a few loads.
    // tempoShown: the tempo is the hosting plug-in's, whose own pass already showed it.
    [[gnu::always_inline]] void BeginPass(int32_t frames, bool tempoShown = false)
    {
        // The first block after a set-up, or after a pause another thread noticed, stamps its
        // time at once: until then values set elsewhere would be taken as set with no block.
        if (hostChangesAtOnce.load(std::memory_order_relaxed) || stampWanted.load(std::memory_order_relaxed))
            [[unlikely]]
        {
            hostChangesAtOnce.store(false, std::memory_order_relaxed);
            stampWanted.store(false, std::memory_order_relaxed);
            stampCountdown = 0;
        }
        // Every instance of the process writes here: only a change, so the line stays shared.
        if (!tempoShown && currentHostTempo.load(std::memory_order_relaxed) != transport.tempo) [[unlikely]]
            currentHostTempo.store(transport.tempo, std::memory_order_relaxed);
        // The time of the last block only decides whether edits within the last second go to
        // the audio thread: stamping it every 50 ms of audio is enough and spares a clock read
        // (a read costs about as much as a whole steady 64-sample block).
        stampCountdown -= frames;
        if (stampCountdown <= 0) [[unlikely]]
            StampBlockTime();
    }
    void StampBlockTime();
    void SetIdlePhaseResets(uint8_t count) { idlePhaseResets = count; }
    void RunLimiter(float** outputs, int32_t frames);
    void WriteDryHistory(float** inputs, int32_t frames);
    void DispatchDueMIDIEvents(int32_t& length);
    void HonourMIDIClear()
    {
        if (midiClearRequested.load(std::memory_order_relaxed) && midiClearRequested.exchange(false))
            midiQueue.Clear();
    }
    void ChannelModeBefore(float** inputs, float** outputs, int32_t frames);
    void ChannelModeAfter(float** inputs, float** outputs, int32_t frames);
    void PackSurroundChannels(float** inputs, float** outputs, int32_t frames, float** packedIn,
                              float** packedOut);
    void AuditionDifference(float** inputs, float** outputs, int32_t frames);

    std::unique_ptr<MPluginOversampler> oversampler;
    // Work arrays every block writes before it reads them: they only grow, and are never
    // cleared, so the pages a set-up reserves stay untouched until a block uses them.
    // The set-up's work copies share one room of zero pages: a heap block of their own cost the
    // pages its allocation header and its neighbours touched, on every plug-in object of a
    // chain, though most copies are never written. The mid/side copies are there only for a
    // layout whose mode makes them.
    struct WorkFloats
    {
        float* block = nullptr;
        float* data() const { return block; }
    };
    WorkFloats inputCopies, stereoCopies, auditionScratch;
    MPageRoom workFloats;
    // The buses and channels per bus inputCopies was sized for: a bus count raised after the
    // set-up (a modular host giving a module its second input) must not write past it.
    int32_t inputCopyBuses = 0, inputCopyChannels = 0;
    struct LimiterState
    {
        double envelope = 0, gain = 1;
    };
    std::vector<LimiterState> limiterStates;
    // "AGC": keeps the output as loud as the input; made when first switched on at a set-up.
    std::unique_ptr<MGainMatcher> gainCompensator;
    uint8_t gainCompensationOn = 0; // the copy of "AGC" taken at the last set-up
    double limiterInputWeight = 0, limiterEnvelopeWeight = 0, limiterDecay = 0, limiterAttack = 0,
           limiterRelease = 0;
    uint8_t limiterOn = 0;
};
