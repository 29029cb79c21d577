#pragma once

// The host side of every plug-in: bus layout, request events, the host parameter table with
// its names and lookup, change reporting to the host, host and editor values with their
// ramps for the audio thread (MAudioPluginBaseAutomation.cpp), the undo history
// (MAudioPluginBaseUndo.cpp), the channel buffer operations that modules call and meter
// updates.
//
// LOCK ORDER. Every path that takes more than one of a plug-in's locks takes them in this
// order and never the other way round:
//
//     ProcessingLock  ->  StateLock  ->  PluginLock
//
// The request handlers (clear, rebuild) take ProcessingLock and StateLock and then build or
// clear the table, which takes PluginLock. Paths without ProcessingLock (Destroy, PostAttach,
// the end of MSuspendParameterUpdates, RebuildParameterList, RenameRows, ClearParameters) take
// StateLock before PluginLock. Code holding PluginLock takes no other plug-in lock, so the queue of
// edits (StateLock) is cleared before PluginLock is entered. The audio thread only tries
// ProcessingLock (shared) and then StateLock (shared); it never waits for either and never takes
// PluginLock, which guards the table's structure and the host's reads of it (shared), not values.
//
// Host values: the thread inside the host's process call (SetParameterFromHost) tries
// ProcessingLock and StateLock and puts them in at their offsets; a value that finds one busy
// is queued (MHostValueQueue) rather than dropped. Another thread's values are queued while
// blocks run, and the next block start applies each as the process call would have applied it
// then, so which thread a value came on never changes what plays. The undo history has a lock
// of its own that is taken last and held only while the list changes: no other lock is taken
// under it, and undo steps are applied after it is released.

#include "plugin/MAudioPluginCore.h"
#include "plugin/automation/MAutomationRamps.h"
#include "plugin/automation/MHostValueQueue.h"
#include "plugin/automation/MUndoList.h"

#include "core/text/MStringArray.h"
#include "core/threads/MRelaxed.h"
#include "core/threads/MTableLock.h"
#include "params/MHostParameterList.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class MAudioPluginInterface;
class MStringArray;
struct MPluginSharedSettings;

struct MTransportInfo
{
    double tempo = -1, position = -1, barStart = -1;
    int64_t samplePosition = -1;
    int32_t numerator = 4, denominator = 4;
    double loopStart = -1, loopEnd = -1;
    enum : uint8_t
    {
        Playing = 1 << 0,
        Jumped = 1 << 1,         // the position moved by more than two beats
        PlayingChanged = 1 << 2, // started or stopped since the last block
        Movement = Playing | Jumped | PlayingChanged,
    };
    uint8_t flags = 0;
};

// How an edit reached a row: from the editor, from the host with the plug-in's locks held (at
// a position in the block), or from the host-value queue at a block start (the audio thread).
enum class MEditRoad : uint8_t
{
    Editor,
    Host,
    HostQueued,
};

// An object that adds a group of parameters to a plug-in's table when asked.
class MParameterSet
{
public:
    virtual ~MParameterSet() = default;
    virtual void AddParameters(class MAudioPluginBase& plugin) = 0;
};

class MAudioPluginBase : public MAudioPluginCore, public MHostParameterList
{
public:
    enum : uint8_t
    {
        BuildsParameterList = 1 << 0,
        ResetupDone = 1 << 2,
        UpdatesSuspended = 1 << 3,
    };
    // hostOptions: what the entry points announce to the host.
    enum : uint8_t
    {
        HostTakesMIDI = 1 << 1,
        HostGivesMIDI = 1 << 2,
        // VST3: the event input stays announced where nothing takes MIDI, for the pin maps
        // hosts saved with versions that took it.
        HostKeepsEventInput = 1 << 3,
    };

    // A row of the host parameter table. It follows its parameter (listed in it, no event of
    // the parameter's to make) and forwards what it hears to the plug-in (automation, undo,
    // the audio thread's queue).
    class Parameter final : public MParameterFollower
    {
    public:
        Parameter() = default;
        ~Parameter();
        // Rows come from one pool of row-sized blocks for the process: a table's rows lie side
        // by side, without a heap block's header each.
        static void* operator new(size_t size);
        static void operator delete(void* row);

        // Small fields first, in the follower's tail.
        uint8_t borrowed = 0;
        // How many characters of fullName are the prefix the name was joined to (its " - "
        // not counted): a renamed parameter's row is named again from them. 0 when borrowed.
        uint16_t prefixLength = 0;
        int32_t index = -1;
        // What the set-up and the host-value refresh after a load read of every row first.
        MParameter* param = nullptr;
        // The value last sent to the host; a host value on the audio thread compares with it
        // while a load on another thread sends every row's.
        MRelaxed<double> lastValue = 0;
        uint32_t syncedInSetup = 0; // the set-up pass that last synced it from the own list
        MAudioPluginBase* plugin = nullptr;
        // Interned: in the process's shared set (the same for every instance), or in the
        // plug-in's name pool once that set is full.
        const char* fullName = "";

        // How many of the parameter's events the row follows (the GUI update and the edit
        // count as two): 0 once it was taken out or its parameter went.
        int32_t FollowedEventCount() const;
        // Takes the row out of its parameter's followers (RenewParameterList builds it again).
        void Unfollow();
        void Unfollow_Locked();

        void OnFollowedDisplay() override;
        void OnFollowedEdit(int64_t kind) override;
        void OnFollowedValue() override;
    };

    explicit MAudioPluginBase(const MInstanceDescriptor& descriptor);
    ~MAudioPluginBase() override;

    void SetPluginName(MString name, MString category);

    // --- virtual operations of the host side ---
    void PostAttach() override;
    void Destroy() override;
    virtual int32_t GetOutputBusCount() const { return outputBusCount; }
    virtual MString GetInputBusName(int32_t bus) const;
    virtual MString GetOutputBusName(int32_t bus) const;
    // The base part: derived classes call it from their own set-up with the locks held.
    virtual void Setup_Locked();
    virtual void SetupGUI();
    virtual void RefreshGUI() {}
    virtual void OnResetupRequest() { stateFlags |= ResetupDone; }
    virtual void OnProgramChange(uint8_t program, uint8_t channel)
    {
        (void)program;
        (void)channel;
    }
    virtual void ProcessUpdate() {}
    virtual int32_t GetLatency() const { return 0; }
    virtual void OnParametersCleared() {}
    virtual void CreateParameterList();
    virtual bool ClearParameterObjects() { return false; }
    virtual void AdjustParameterFlags() {}
    virtual void RebuildParameters() { RebuildParameterList(true); }
    virtual void ResolveParameterLinks() {}
    virtual int32_t GetHostParameterCount() const { return hostParameterCount; }
    // May rewrite a name that was not found; no class of this system does.
    virtual bool RenameParameter(MString& name)
    {
        (void)name;
        return false;
    }
    virtual void ReportParameterChange(int32_t index, double value)
    {
        ReportParameterChangeBase(index, value);
    }
    virtual void OnParameterReported(int32_t index, double value)
    {
        (void)index;
        (void)value;
    }
    // Ends the current undo group: the next edit starts a new step (mouse released).
    virtual void CloseUndoGroup();
    // After an undo step loaded a settings snapshot (both locks released again).
    virtual void SettingsLoadedGUI() {}
    // Asleep on silence: edits apply at once, since no block takes a ramp.
    virtual bool IsAsleep() const { return false; }
    // A smooth parameter makes the block loop use short sub-blocks while its ramp runs.
    virtual bool IsSmoothRow(int32_t row) const
    {
        (void)row;
        return false;
    }
    // The plug-in that hosts this one (null at the top).
    virtual MAudioPluginBase* GetParentPlugin() const { return nullptr; }
    // The product's feature record: the top-level plug-in's, which a hosted one reaches
    // through its parents; null when no plug-in above holds one.
    virtual const MPluginSharedSettings* GetSharedSettings() const
    {
        const MAudioPluginBase* parent = GetParentPlugin();
        return parent ? parent->GetSharedSettings() : nullptr;
    }

    // --- request events (posted from any thread, handled on the GUI thread) ---
    void OnClearParametersRequest(MEventPayload* payload);
    void OnRebuildParametersRequest(MEventPayload* payload);
    void OnSetupGUIRequest(MEventPayload*) { SetupGUI(); }
    void OnGUIRefreshRequest(MEventPayload*) { RefreshGUI(); }
    void OnResetupEvent(MEventPayload*) { OnResetupRequest(); }
    void OnProgramChangeEvent(MValueEventPayload* payload);
    // The parent's handler of a hosted plug-in's rebuild requests.
    void OnHostedRebuildRequest(MEventPayload* payload);
    // The program-change operation of the MIDI input (audio thread): when program changes are
    // forwarded, the last one waits in a slot for DeliverProgramChange, since posting an event
    // may allocate.
    void ProcessProgramChange(int32_t offset, double time, int32_t channel, uint8_t program);
    // The interface's timer (GUI thread): posts the waiting program change, if any.
    void DeliverProgramChange();

    // --- host parameter table ---
    Parameter* AddParameter(MParameter* p, MString prefix);
    Parameter* AddParameterInGroup(MParameter* p, MString prefix, int32_t group, int32_t automatable,
                                   bool keepHigherGroup);
    Parameter* AddBorrowedParameter(const Parameter& source, MString prefix);
    // A parameter followed by its modulation's own parameters, all under prefix.
    void AddParameterWithModulation(MParameter* p, const MString& prefix);
    // The listed parameters of a list, each with its modulation's parameters right after it
    // (those are skipped where they stand in the list).
    void AddParameterList(const MPointerArray<MParameter>& list, MString prefix);
    void AddParameterSets(const MPointerArray<MParameterSet>& sets, MString prefix);
    // MHostParameterList: the rows of the parameters' own groups.
    void AddHostParameter(MParameter* parameter, const MString& prefix) override;
    void AddParameterGroup(MParameterGroup* group) override;
    void RemoveParameterGroup(MParameterGroup* group) override;
    void RebuildParameterList(bool resolveLinks);
    // Clears and builds the table again (links resolved), but keeps every row, connected as it
    // is, when the new table lists the same parameters in the same order: only the names and
    // the rows' numbers are renewed then.
    void RenewParameterList();
    // After a load that may have renamed parameters but made, removed and reordered none
    // (the prefixes they were listed under stay too): each row takes its parameter's present
    // name (a borrowed row keeps its source's), and every row stays where it is, connected as it is, so links
    // resolved by row index hold. The finishing steps of a build follow (values, links, processing values).
    // A table that could not stay (rows no longer connected as they were, automatable rows no
    // longer first) is renewed in full instead.
    void RenameRows();
    void ClearParameters();
    int32_t GetRowCount() const { return int32_t(hostParameters.size()); }
    Parameter& GetRow(int32_t row) { return *hostParameters[size_t(row)]; }
    // The row's full name as interned (UTF-8), "" for a row out of range; allocates nothing.
    const char* GetRowName(int32_t row) const
    {
        return row >= 0 && row < GetRowCount() ? hostParameters[size_t(row)]->fullName : "";
    }
    MString ParameterNamesDigest();
    void UpdateParameterNamesDigest(bool force);
    void CreateBufferPool();

    // --- names and lookup ---
    MString GetHostParameterName(int32_t row) const;
    MString GetParameterRowName(int32_t row, bool full) const;
    // Exact full name (after RenameParameter); -1 when no row has it, also for an empty name
    // or an empty table. Shows nothing: callers report a missing name once.
    int32_t FindParameterByName(const MString& name);
    const int32_t* LookupParameterName(const MString& name) const;
    int32_t FindParameterIndex(const MParameter* p);
    // A name written by an older version: rewritten through the fixed rules, then a substring
    // and a word-similarity search. -1 when nothing matches. Logs each rewrite.
    int32_t FindParameterByOldName(MString name, MString* out = nullptr);
    MString GetModulePath() const;
    // The one warning for a name that resolved to no row.
    void WarnMissingParameter(const MString& name) const;

    // --- change reporting ---
    void ReportParameterChangeBase(int32_t index, double value);

    // --- automation (MAudioPluginBaseAutomation.cpp) ---
    // A host value from any thread; never waits. Busy locks queue the value for the next block;
    // a busy table lock only what reads back (the value keeps its place in the block).
    // brought: the host's audio thread brings it for the coming block (see broughtInBlock).
    void SetParameterFromHost(int32_t offset, int32_t index, double value, bool brought = false);
    // The adapters' entry for a host value: while the automation-send depth is above 0 (the
    // plug-in is sending, saving or loading) a value equal to the row's cached value is the
    // host's echo and is dropped; any other is queued for the next block, never lost. The
    // audio thread's values go in at their offsets; another thread's are queued for the next
    // block while blocks run (it takes no lock a block needs), else read back at once and
    // played from the first block.
    void ReceiveHostValue(int32_t offset, int32_t index, double value);
    // While no block runs: the value reads back at once and the row takes it at the next block
    // start (or the idle turn), at once, unless that block brings a value of its own for the
    // row. false for a switch (whose value is what plays), a row that is not there, or while
    // the table is being rebuilt.
    bool ShowHostValue(int32_t index, double value);
    // What a save holds takes value now (any thread but the audio thread); the processing copy
    // keeps its road. false when the row is not there or the table is being rebuilt.
    bool ShowValue(int32_t index, double value);
    // What a save must hold: every value the host or the editor set that still waits for a
    // block goes into what reads back and is saved now; the processing copy keeps its road.
    void ShowPendingValues();
    // Whether value is the host's echo of the cached value sent, in a host's double or (VST2)
    // float form.
    static bool IsEchoOf(double sent, double value)
    {
        return std::fabs(sent - value) < 1e-8 || float(sent) == float(value);
    }
    // Applies a value at once or queues it as a ramp point at offset (kNoSamplePosition: at
    // the end of the next block). Waits for StateLock: editor and set-up threads only; the
    // audio thread's paths hold the lock already and call SetParameterEdited_Locked.
    void SetParameterEdited(int32_t offset, int32_t index, double value);
    // The same with StateLock held by the caller (taken exclusively, or tried): takes no lock.
    void SetParameterEdited_Locked(int32_t offset, int32_t index, double value);
    // An editor edit: a ramp while blocks run (one within the last 1024 ms), else at once.
    void SetParameterFromGUI(int32_t index, double value);
    // Whether blocks come: one ran within the last 1024 ms and no set-up since awaits its first.
    // While none come, a value left for the next block waits for good.
    bool BlockRanLately() const;
    // Whether blocks run: as BlockRanLately, or a block runs now; not while a set-up awaits its
    // first block.
    bool BlocksRun() const;
    // The host stopped processing: no block comes until the next set-up, so values set from now
    // on apply at once, and those left for a block are taken now (not on the audio thread).
    void EndBlocks()
    {
        hostChangesAtOnce.store(true);
        TakeQueuedValuesWhileIdle();
    }
    // Values another thread queued while no block ran, taken under the block's locks when
    // still none runs (the GUI timer): what is saved and shown then has them.
    void TakeQueuedValuesWhileIdle();
    // Drops the values waiting for the next block (a state load supersedes them).
    void ForgetQueuedHostValues() { hostValues.Clear(); }
    // After an edit of row index (value normalized) reached its parameter. The base does
    // nothing; a plug-in that links rows (the multiband band link) passes the value on to them
    // by the same road with ApplyEdit. The host roads may be the audio thread: nothing here may
    // wait, allocate or call the host there.
    virtual void OnParameterEdited(int32_t index, double value, MEditRoad road, int32_t offset)
    {
        (void)index;
        (void)value;
        (void)road;
        (void)offset;
    }
    // Applies value to row index as an edit of that road does: the editor's shows it, applies
    // it and reports it to the host and undo; the host's apply it as host values (the editor
    // hears of it by the parameter's notification).
    void ApplyEdit(int32_t index, double value, MEditRoad road, int32_t offset);
    void CancelPendingAutomation(int32_t index);
    void ClearPendingAutomation();
    int32_t GetPendingRampCount() const { return ramps.GetPendingCount(); }
    // Rows the host-value queue has room for: none in a hosted plug-in, whose host values
    // reach its host's rows.
    int32_t GetHostValueRoom() const { return hostValues.GetRoom(); }
    // A host value of the row that waits for the next block (any thread, never waits).
    bool GetPendingHostValue(int32_t row, double& value) const { return hostValues.Peek(row, value); }
    const MAutomationRamps& GetRamps() const { return ramps; }
    void RequestInterpolationJump() { interpolationJump.store(true); }

    // --- the block loop's steps (audio thread, ProcessingLock and StateLock held shared) ---
    // True when no host value, ramp, jump or end-of-block point waits: a block may then skip
    // the host-value drain and the interpolation steps, which would do nothing.
    [[gnu::always_inline]] bool AutomationIdle() const
    {
        return ramps.GetPendingCount() == 0 && !hostValues.HasPending() &&
               !endOfBlockMarker.load(std::memory_order_relaxed) &&
               !interpolationJump.load(std::memory_order_relaxed);
    }
    // First of all at a block start: applies host values that were queued meanwhile; then the
    // marks of the rows the host brought for this block are spent.
    void ApplyQueuedHostValues();
    void EndBroughtMarks()
    {
        if (broughtAny) [[unlikely]]
        {
            broughtAny = false;
            if (++blockSerial == 0)
            {
                std::fill(broughtInBlock.begin(), broughtInBlock.end(), 0);
                blockSerial = 1;
            }
        }
    }
    // The pending ramps over the block: the first sub-block length (at most n and maxStep;
    // maxStep comes back as smoothStep while a smooth parameter ramps), the next one after
    // each sub-block, and the end of the block.
    virtual int32_t InterpolationPrepare(int32_t n, int32_t& maxStep, int32_t smoothStep);
    virtual int32_t InterpolationProcess(int32_t done, int32_t maximum);
    virtual void InterpolationFinish();

    // --- undo and redo (MAudioPluginBaseUndo.cpp; GUI thread) ---
    // After an editor edit of row index, before its cached value is replaced.
    void UndoStore(int32_t index, double oldValue);
    // A snapshot of the settings (preset loads, the randomiser); noMerge keeps an equal one.
    void UndoStoreSettings(bool noMerge);
    void Undo();
    void Redo();
    // A load of the whole state: the history starts again.
    void ClearUndoHistory();
    int32_t GetUndoStepCount();
    int32_t GetUndoCursor();
    // A copy of step i for inspection.
    std::shared_ptr<const MUndoStep> GetUndoStep(int32_t i);

    // --- channel buffer operations (audio thread: no allocation, no locks) ---
    void CopyChannels(float** source, float** destination, int32_t n) const;
    void ClearChannels(float** buffers, int32_t n) const;
    // The gain parameter's ramp for a block: any real kind with GetRamp.
    template <class P> void ApplyGainRampInPlace(P& gain, float** buffers, int32_t n, double factor) const
    {
        double start, step;
        const bool ramps = gain.GetRamp(n, start, step, factor);
        GainInPlace(ramps, start, step, buffers, n);
    }
    template <class P>
    void ApplyGainRamp(P& gain, float** source, float** destination, int32_t n, double factor,
                       bool accumulate) const
    {
        double start, step;
        const bool ramps = gain.GetRamp(n, start, step, factor);
        for (int32_t c = 0; c < channelCount; ++c)
            GainToBuffer(ramps, start, step, source[c], destination[c], n, accumulate);
    }
    template <class P>
    void ApplyGainRampToChannel(P& gain, float* source, float* destination, int32_t n, double factor,
                                bool accumulate) const
    {
        double start, step;
        gain.GetRamp(n, start, step, factor);
        ApplyGainRampToBuffer(source, destination, n, start, step, accumulate);
    }
    void ApplyGainRampToBuffer(float* source, float* destination, int32_t n, double start, double step,
                               bool accumulate) const;
    // Position parameters: a real kind whose processing number is -1 (left) .. 1 (right).
    template <class P>
    void ApplyPosition(P& position, float* leftIn, float* rightIn, float* leftOut, float* rightOut, int32_t n,
                       bool accumulate) const
    {
        Place(position.GetProcessingNumber(), position.rampStart, 1.0, leftIn, rightIn, leftOut, rightOut, n,
              accumulate);
    }
    template <class P, class L>
    void ApplyPositionWithLaw(P& position, L& law, float* leftIn, float* rightIn, float* leftOut,
                              float* rightOut, int32_t n, bool accumulate) const
    {
        Place(position.GetProcessingNumber(), position.rampStart, LawFactor(law.GetProcessingNumber()),
              leftIn, rightIn, leftOut, rightOut, n, accumulate);
    }
    template <class G, class P>
    void ApplyGainAndPosition(G& gain, P& position, float** in, float** out, int32_t n, double factor,
                              double offset, bool accumulate) const
    {
        double start, step;
        if (channelCount != 2)
        {
            ApplyGainRamp(gain, in, out, n, factor, accumulate);
            return;
        }
        const bool ramps = gain.GetRamp(n, start, step, factor);
        GainAndPlace(ramps, start, step, position.GetProcessingNumber(), position.rampStart, offset, in, out,
                     n, accumulate);
    }
    template <class P>
    void ApplyInputPositions(P& leftPosition, P& rightPosition, float** in, float** out, int32_t n,
                             bool accumulate) const
    {
        PlaceInputs(leftPosition.GetProcessingNumber(), leftPosition.rampStart,
                    rightPosition.GetProcessingNumber(), rightPosition.rampStart, in, out, n, accumulate);
    }
    // Meter parameters: a real kind whose value holds the reading and its range. The host
    // notification is coalesced: at most one is pending per meter, so a queue nobody drains
    // does not grow. It is only tried: while another thread holds the event lock the audio
    // thread posts nothing and a later block posts it.
    template <class P> void UpdateMeterParameter(P& meter, double level, int32_t samples) const
    {
        SetMeter(meter, MeterHold(meter.value.GetNumber(), level, samples));
    }
    template <class P> void UpdateMeterParameterLinear(P& meter, double level, int32_t samples) const
    {
        SetMeter(meter, MeterFallLinear(meter.value.GetNumber(), level, samples));
    }
    template <class P> void UpdateReductionMeterParameter(P& meter, double level, int32_t samples) const
    {
        SetMeter(meter, MeterReduction(meter.value.GetNumber(), level, samples));
    }
    // Back to the reading it was made with, as a meter that has not metered yet.
    template <class P> void RestartMeterParameter(P& meter) const
    {
        SetMeter(meter, meter.value.defaultValue);
    }

    // --- fields ---
    MAudioPluginInterface* hostInterface = nullptr;
    double processingRateCopy = 0;
    double meterDecay = 0, meterFall = 0;
    // meterDecay to the power of the last block length the meters saw (audio thread): every
    // meter of a block decays by the same factor, so the power is taken once per length.
    mutable double meterDecayPower = 1;
    mutable int32_t meterDecaySamples = 0;
    uint8_t hostOptions = HostTakesMIDI;
    uint8_t forwardProgramChanges = 0;
    uint8_t midiListenerEnabled = 0;
    MBareEvent clearParametersEvent, rebuildParametersEvent, requestEvent2, requestEvent3, setupGUIEvent,
        guiRefreshEvent, resetupEvent, requestEvent7;
    MValueEvent programChangeEvent;
    std::atomic<int64_t> pendingProgramChange{-1};
    int32_t channelCount = 1;
    double processingRate = 0;
    int32_t maxBlockSize = 0;
    // The table's lock: held exclusively while rows or their parameters change (a set-up, a
    // load, a rebuild), shared by the host's reads. Values are not applied under it: a read
    // never meets a value on its way, and nothing the audio thread needs waits for a read.
    MTableLock pluginLock;
    MPointerArray<MParameterSet> parameterSets, parameterSets2;
    // Registered after the parameter sets, in the order they joined (not owned).
    std::vector<MParameterGroup*> parameterGroups;
    std::atomic<int32_t> automationSending{0};
    // Sample offset of queued editor edits (20 ms at the processing rate, set by set-up).
    int32_t guiEditOffset = 0;
    uint8_t stateFlags = 3;
    std::atomic<int64_t> lastBlockTime{0};
    // A host offset o is the processing position o x eventFactor + eventOffset.
    int32_t eventFactor = 1;
    int32_t eventOffset = 0;
    uint8_t sampleAccurateEvents = 1;
    MParameterView* undoButton = nullptr;
    MParameterView* redoButton = nullptr;
    // The undo recording block: recording and applying do nothing while it is above 0.
    std::atomic<int32_t> undoSuppressed{1};
    // Raised while any plug-in of the process applies an undo step.
    static std::atomic<int32_t> undoApplying;

private:
    // The ramps' view of the table: a ramp value reaches the row's processing value.
    struct RampTarget : MRampTarget
    {
        MAudioPluginBase* plugin = nullptr;
        void ApplyRampValue(int32_t row, double value) override;
    };

    void ApplyHostValue_Locked(int32_t offset, int32_t index, double value);
    bool markingBrought = false;
    // The audio thread's marks of the rows its host brought for the coming block (the block
    // serial): a value another thread queued meanwhile is older in the host's time and must
    // not replace them. Sized with the table, while no block runs.
    // broughtValue: the last value the host brought for the row, which the row shows then.
    std::vector<uint32_t> broughtInBlock;
    std::vector<double> broughtValue;
    uint32_t blockSerial = 1;
    bool broughtAny = false;
    void MarkBrought(int32_t index, double value)
    {
        if (index >= 0 && size_t(index) < broughtInBlock.size())
        {
            broughtInBlock[size_t(index)] = blockSerial;
            broughtValue[size_t(index)] = value;
            broughtAny = true;
        }
    }
    bool BroughtInThisBlock(int32_t index) const
    {
        return size_t(index) < broughtInBlock.size() && broughtInBlock[size_t(index)] == blockSerial;
    }
    static void ApplyQueuedHostValue(void* context, int32_t index, double value);
    void ApplyUndoStep(const MUndoStep& step);
    // A snapshot step of the present settings (Store into its tree); no history lock held.
    std::shared_ptr<MUndoStep> MakeSnapshotStep();
    void UpdateUndoButtons();
    // Whether a row's change and touch reports can reach a host: ConnectRow lists them then.
    bool RowsReachHost() const;
    // What ConnectRow lists a row in its parameter for (MParameterFollower's bits; the caller
    // holds the event lock).
    uint8_t RowFollows(const Parameter& row) const;
    void ConnectRow(Parameter& row);
    // A row made in the next block of the run taken from the rows' pool (a new run when none is
    // left): one hold of the pool's lock per run, not per row. A build gives back what is left.
    Parameter* NewRow();
    void ReturnSpareRows();
    bool RowStillConnected(const Parameter& row) const;
    // The steps of a build with both locks held: the rows in their order, then the numbers,
    // counts, connections (when asked) and values.
    void CollectRows_Locked();
    void FinishRows_Locked(bool resolveLinks, bool connect);
    // Whether the rows can stay as they are for RenameRows.
    bool RowsCanStay_Locked() const;
    // Renames row from its parameter's present name; the former name stays interned.
    void RenameRow_Locked(Parameter& row);
    void ClearTable_Locked();
    void MakeNameSlots();
    // JoinWithDash(prefix, name) as a row's name keeps it (see Parameter::fullName).
    const char* InternRowName(const MString& prefix, const MString& name);
    // The old-name lookup after the rewrites: map, substring and similarity steps.
    int32_t FindRewrittenName(MString& name, bool& similar);
    int32_t FindSimilarRow(const MString& name);
    void GainInPlace(bool ramps, double start, double step, float** buffers, int32_t n) const;
    void GainToBuffer(bool ramps, double start, double step, float* s, float* d, int32_t n,
                      bool accumulate) const;
    void Place(double position, double& rampStart, double law, float* leftIn, float* rightIn, float* leftOut,
               float* rightOut, int32_t n, bool accumulate) const;
    void GainAndPlace(bool ramps, double start, double step, double position, double& rampStart,
                      double offset, float** in, float** out, int32_t n, bool accumulate) const;
    void PlaceInputs(double left, double& leftRampStart, double right, double& rightRampStart, float** in,
                     float** out, int32_t n, bool accumulate) const;
    static double LawFactor(double lawDecibels);
    double MeterHold(double number, double level, int32_t samples) const;
    double MeterDecayPower(int32_t samples) const;
    double MeterFallLinear(double number, double level, int32_t samples) const;
    double MeterReduction(double number, double level, int32_t samples) const;
    // The blocks write a meter while the GUI reads it (an undo entry, a save, a display): the
    // number and its processing copy are relaxed atomics, as the value's own readers take them.
    template <class P> static void SetMeter(P& meter, double v)
    {
        using Number = decltype(meter.GetProcessingNumber());
        v = v < meter.value.min ? meter.value.min : (v > meter.value.max ? meter.value.max : v);
        std::atomic_ref<Number>(*meter.processingValue).store(Number(v), std::memory_order_relaxed);
        meter.processingChanged = true;
        meter.value.SetChanged(true);
        if (meter.value.GetNumber() != v)
            std::atomic_ref<Number>(meter.value.Number()).store(Number(v), std::memory_order_relaxed);
        meter.TryQueueChangeNotification();
    }

    std::vector<std::unique_ptr<Parameter>> hostParameters;
    void* spareRows = nullptr; // the run NewRow takes from, spareRowCount blocks
    int32_t spareRowCount = 0;
    std::unique_ptr<MStringSet> namePool;
    int32_t hostParameterCount = 0;
    uint32_t setupPass = 0; // counts the set-ups, to tell the rows synced by this one
    // The rows by full name, for the lookups of a load: open addressing over a power of two
    // at least twice the rows, each slot a row index or -1, the first of equal names taking
    // it. Made at the first lookup, emptied whenever a row's name changes.
    std::vector<int32_t> nameSlots;
    std::unordered_map<const MParameter*, int32_t> pointerMap;
    std::vector<MStringArray> similarityCache;
    MString parameterNamesDigest;
    std::mutex undoLock;
    MUndoList undoList;
    std::shared_ptr<MUndoStep> currentUndoGroup;
    int64_t lastUndoChangeTime = 0;
    // From here to the end the fields every block reads, next to the plug-in's own (see
    // MAudioPlugin's members): the host value queue's pending mark is its last word, the
    // ramps' pending count their first.
    MHostValueQueue hostValues;
    std::atomic<bool> endOfBlockMarker{false};
    std::atomic<bool> interpolationJump{false};
    MAutomationRamps ramps;
    RampTarget rampTarget;

public:
    // Read by the audio thread before it is inside the block gate, while a set-up under the
    // locks may write them.
    MRelaxed<int32_t> inputBusCount = 1;
    MRelaxed<int32_t> outputBusCount = 1;
    // Set at construction and by set-up, cleared by every block: no block will take a ramp.
    std::atomic<bool> hostChangesAtOnce{true};
    // Asked by a thread that found the block time old: the next block stamps it at once.
    mutable std::atomic<bool> stampWanted{false};
    // Written by the processing frame only: a hosted module keeps it from block to block while
    // its host hands the same record.
    MTransportInfo transport;
};

// Raises the automation-send depth for its lifetime; the depth is lowered on every way out,
// exceptions included, and never below 0.
class MAutomationSendScope
{
public:
    explicit MAutomationSendScope(std::atomic<int32_t>& depth) : m_depth(depth) { m_depth.fetch_add(1); }
    ~MAutomationSendScope();
    MAutomationSendScope(const MAutomationSendScope&) = delete;
    MAutomationSendScope& operator=(const MAutomationSendScope&) = delete;

private:
    std::atomic<int32_t>& m_depth;
};

// Holds back table rebuilds while a group of parameters changes; the outermost guard rebuilds
// once when it ends. GUI thread only.
class MSuspendParameterUpdates
{
public:
    explicit MSuspendParameterUpdates(MAudioPluginBase* plugin);
    ~MSuspendParameterUpdates();
    MSuspendParameterUpdates(const MSuspendParameterUpdates&) = delete;
    MSuspendParameterUpdates& operator=(const MSuspendParameterUpdates&) = delete;

private:
    MAudioPluginBase* m_plugin;
    bool m_wasSuspended;
};
