#pragma once

// The host-facing object of one plug-in instance. Each host adapter derives from it, attaches
// the plug-in once and then talks to it only through this class: sample rate, channel counts,
// offline state, set-up, audio blocks. In the other direction the plug-in reaches the host only
// through the virtual operations below (edit gestures, MIDI, latency, names); the base
// operations do the host-independent part and each adapter overrides what its host supports.
//
// THREADS. ProcessAudio runs on the host's audio thread: it never allocates (the fill buffers
// for channels the host does not deliver are made at construction; longer host blocks are
// processed in pieces), never waits and never calls the host. Everything else runs on the
// host's main or GUI thread. OnTimer is the 100 ms GUI-timer step the adapter drives: it ends
// forgotten touches and delivers latency changes that the audio thread only flagged.
//
// CALLS OUT. The plug-in never calls the host from inside a call of the host's: a host may hold
// a lock of its own around a state load or a parameter set and take it again in performEdit,
// restartComponent or the VST2 callback, and would wait for itself. Each adapter marks its host
// entries with a HostCall; a call out made meanwhile (ToHost) is kept and made on the plug-in's
// next turn (RunQueuedCalls: the editor's timer or the host's idle call), after the host's call
// has returned. The host's own loads are not echoed back as edits (NotifyValuesChanged), and a
// latency reaches the host only when it differs from the one it was last told.
//
// DEFERRED WORK. What the instance leaves for later (the GUI set-up after a set-up, an
// oversampling change) is posted to the instance's own event queue, which only the instance's
// own turns drain (RunQueuedCalls), on whichever thread the host gives them. No other
// instance's turn runs it, and the adapter ends the queue (EndTurns) first thing when it goes:
// a drain of it still running on another thread finishes before anything is destroyed.
//
// RELEASE. A host may let the instance go (VST2 effClose, the last VST3 release) on one thread
// while a turn of it runs on another, also from inside one of the turn's own call outs: the
// host's worker, holding the host's lock, releases the instance while the turn waits for that
// lock in the host's callback. So the release never waits for a turn: the last of the two to
// leave destroys the instance (Turn, ReleaseInstance), and nothing reaches the host after it.

#include "core/events/MEvent.h"
#include "core/text/MString.h"
#include "core/threads/MLock.h"
#include "core/threads/MRelaxed.h"
#include "plugin/MAudioPlugin.h"

#include <atomic>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class MAudioPluginBase;
class MBuffer;
class MPackedValueMemo;
class MStream;
class MXMLItem;

class MAudioPluginInterface : public MEventTarget
{
public:
    // Host channels per block piece that the fill buffers cover.
    static constexpr int32_t kFillFrames = 4096;

    MAudioPluginInterface();
    ~MAudioPluginInterface() override;

    // A control of the parameter was touched (kind 0, left button down) or released (3).
    virtual void TouchAutomation(int32_t index, int64_t kind, int64_t value);
    virtual void BeginEdit(int32_t index) { (void)index; }
    virtual void PerformEdit(int32_t index, double normalized)
    {
        (void)index;
        (void)normalized;
    }
    virtual void PerformEdit2(int32_t index, double normalized) { PerformEdit(index, normalized); }
    virtual void EndEdit(int32_t index) { (void)index; }
    virtual void SendBypassAutomation(bool on) { (void)on; }
    // An outgoing MIDI event at a sample offset of the current host block.
    virtual void GenerateMIDIEvent(int32_t offset, const uint8_t bytes[4])
    {
        (void)offset;
        (void)bytes;
    }
    // Every override runs this base part: the audio entry reads the reported latency.
    virtual void ReportLatency(int32_t samples) { reportedLatency.store(samples, std::memory_order_relaxed); }
    virtual void UpdateParameterNames() {}
    virtual void NotifyPresetChanged() {}
    // The host loaded values itself (its state or preset): it reads them back and is only told
    // that values changed (VST3 kParamValuesChanged, VST2 audioMasterUpdateDisplay).
    virtual void NotifyValuesChanged() {}
    virtual bool ChangeEditorSize(int32_t width, int32_t height)
    {
        (void)width;
        (void)height;
        return false;
    }

    // Makes a call out to the host (one of the operations above) now; inside a host call on
    // this thread, on the plug-in's next turn; while this thread holds the plug-in's editor
    // lock, once the thread lets go of it (see MEditorLock).
    template <class Call> void ToHost(Call&& call)
    {
        if (IsReleased())
            return;
        if (IsInsideHostCall())
            KeepCall(std::function<void()>(std::forward<Call>(call)));
        else if (m_plugin)
            m_plugin->editorLock.CallOut(std::forward<Call>(call));
        else
            call();
    }

    // A call of the host's into the plug-in, for its length on this thread (nested ones count
    // once). The audio thread's process call makes none: it never calls out.
    class HostCall
    {
    public:
        HostCall();
        ~HostCall();
        HostCall(const HostCall&) = delete;
        HostCall& operator=(const HostCall&) = delete;
    };
    static bool IsInsideHostCall();
    // The plug-in's own turn: the calls kept during host calls, in order, outside any lock;
    // then the instance's deferred events. Stops where the host lets the instance go.
    void RunQueuedCalls();
    // The way in of every road by which a host thread reaches the instance on its own (the
    // VST3 run loop's timers and views, VST2 effIdle and effEditIdle): the running entries and
    // the host's release in one word, so that exactly one of them sees itself last and
    // destroys the instance. An entry begins only while the release has not: once it has, the
    // road is cut, atomically, and whatever comes later steps down without touching the
    // instance. Shared: the host's objects that hold it (a timer, a view) may outlive the
    // instance.
    class Gate
    {
    public:
        explicit Gate(MAudioPluginInterface& instance) : m_instance(&instance) {}
        Gate(const Gate&) = delete;
        Gate& operator=(const Gate&) = delete;
        bool IsReleased() const { return (m_word.load() & kReleased) != 0; }

    private:
        friend class MAudioPluginInterface;
        static constexpr uint32_t kReleased = 1, kEntry = 2;
        // The instance, or null once the release came.
        MAudioPluginInterface* Enter();
        // The last to leave after the release destroys the instance (and the gate with it when
        // the instance held its last reference): nothing of either is touched after.
        void Leave();
        std::atomic<uint32_t> m_word{0};
        MAudioPluginInterface* const m_instance;
    };
    // One turn of the instance's on the calling thread, held for the turn's length (VST2 effIdle
    // and effEditIdle, the VST3 run loop's timers, a view's calls). A turn begun after the
    // release never holds the instance and does nothing (Goes() false, Instance() null); one
    // that holds it skips what is left once the host let go (Goes() false), and the last one to
    // leave after the release destroys the instance: it may be gone when the Turn ends, so
    // nothing of it is touched after. The gate must outlive the Turn: a host object holds its
    // reference, or the caller was handed the instance by the host for the call.
    class Turn
    {
    public:
        explicit Turn(Gate& gate) : m_gate(gate), m_instance(gate.Enter()) {}
        explicit Turn(MAudioPluginInterface& instance) : Turn(*instance.m_gate) {}
        ~Turn()
        {
            if (m_instance)
                m_gate.Leave();
        }
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        bool Goes() const { return m_instance && !m_gate.IsReleased(); }
        MAudioPluginInterface* Instance() const { return m_instance; }

    private:
        Gate& m_gate;
        MAudioPluginInterface* const m_instance;
    };
    // The gate, for the host's objects that reach the instance on their own.
    const std::shared_ptr<Gate>& GetGate() const { return m_gate; }
    // The host lets the instance go: destroyed now, or by the last of its turns still running
    // (never waited for: the turn may be waiting for a lock the releasing thread holds).
    void ReleaseInstance();
    bool IsReleased() const { return m_gate->IsReleased(); }
    bool HasQueuedCalls();
    // The queue of the instance's deferred events.
    MEventQueue& GetEventQueue() { return m_eventQueue; }
    // The queue of the instance a plug-in belongs to (a hosted plug-in's: its root's); null,
    // the global queue, for a plug-in without a host interface.
    static MEventQueue* InstanceQueueOf(const MAudioPluginBase& plugin);

    // Passes a host-visible parameter's value to the host. The plug-in's AutomationSending
    // counter is raised for the call, so a host that answers with the same value at once is
    // not told again. Failures end quietly (an MException) or are traced.
    void SendAutomation(MAudioPluginBase& plugin, int32_t index, double normalized);
    // After a settings load: every host-visible value the host has not seen yet (PerformEdit2),
    // then every open gesture ends. Without an interface the rows' automation events are raised
    // so that whoever listens sees every value. The send depth is raised meanwhile.
    // refreshRows: every row's cached value becomes its parameter's current one as well, in
    // the same walk (a load's last step).
    static void SendAllAutomation(MAudioPluginBase& plugin, bool refreshRows = false);
    // Every row's cached value becomes its parameter's current one; the host is not told.
    static void RefreshRows(MAudioPluginBase& plugin);
    // Ends every open gesture (EndEdit in touch order) and forgets them.
    void EndAllTouches();

    // --- the state chunk (MAudioPluginInterfaceState.cpp) ---
    // The whole state of the instance as the host keeps it: the settings tree rooted at
    // GetSettingsRootName in the compressed binary form (XML text when that is disabled), the
    // same bytes for every host format. A load that fails (unreadable bytes or a store that
    // fails half-way) is shown as a warning, returns false and leaves the instance's settings
    // as they were. A chunk that inflates beyond kStateInflation times the plug-in's largest
    // state (MAudioPlugin::GetLargestStateSize) is refused when it passes that bound, before it
    // takes the time and memory a bomb of a chunk asks for.
    static constexpr int64_t kStateInflation = 16;
    MString GetSettingsRootName() const;
    void SaveSettings(MStream& stream);
    bool LoadSettings(const void* data, int64_t size);
    // The adapters' form: the chunk in a buffer; false (and an empty buffer) on failure.
    bool GetChunk(MBuffer& chunk);
    bool SetChunk(const void* data, int64_t size) { return LoadSettings(data, size); }

    // --- the adapter's side ---
    // Takes the plug-in (owned from now on), links both ways and runs its Initialize; an
    // MException from it is shown as a warning and the instance stays usable.
    void AttachPlugin(MAudioPlugin* plugin, const MString& format);
    MAudioPlugin* GetPlugin() const { return m_plugin.get(); }
    // A host whose name begins with "Bitwig" gets no unhandled key messages from our windows.
    void CheckHostName();
    static std::atomic<bool>& hostKeepsKeys;
    bool SetSampleRate(double rate);
    bool SetChannelCounts(int32_t inputs, int32_t outputs);
    bool SetOfflineMode(bool offline);
    void SetOfflineRendering(bool offline);
    // The host's process level as a block finds it (audio thread): the modules follow it at
    // once; a set-up it calls for (an offline oversampling) runs on the instance's next turn,
    // since a block neither allocates nor waits.
    void TakeProcessLevel(bool offline);
    void UpdateSetup(bool onlyWhenChanged);
    void ProcessAudio(float** inputs, float** outputs, int32_t frames);
    // Completes a host channel-pointer array (bus by bus with the plug-in's stride) for the
    // plug-in: missing channels read zeros or write to a scratch buffer; a mono input feeds
    // both channels of a stereo plug-in. frames must not exceed kFillFrames.
    void MapChannels(float** channels, int32_t hostCount, int32_t busCount, bool isInput, int32_t frames);
    // The GUI timer's step, a part of the instance's turn: what it posts is delivered before it
    // returns. The time is the millisecond clock.
    void OnTimer();
    // The next tick looks at the latency and tells the host when it differs from the one it
    // was last told.
    void MarkLatencyChanged() { m_latencyPending.store(1); }
    // Tells the host a latency that differs from the one it was last told (ReportLatency).
    void DeliverLatency(int32_t samples);
    // Whether the next timer step has a latency to look at (marked here or flagged by the
    // plug-in's audio thread).
    bool IsLatencyWaiting() const
    {
        return m_latencyPending.load() != 0 || (m_plugin && m_plugin->IsLatencyCheckDue());
    }
    void BeginTouch(int32_t index);
    void EndTouch(int32_t index);
    int32_t GetTouchCount();
    int32_t GetReportedLatency() const { return reportedLatency.load(std::memory_order_relaxed); }
    int32_t GetDeliveredLatency() const { return m_deliveredLatency; }

    MString formatName;
    MString hostName;
    // The host's name and colour of the plug-in's track, where the format tells them.
    MString trackName;
    int32_t trackColour = 0;
    MPlaybackInfo playback;
    int32_t inputChannelCount = 1;
    int32_t outputChannelCount = 1;
    std::atomic<int32_t> reportedLatency{0};
    std::atomic<int32_t> editorResizeGuard{0};

protected:
    // No turn delivers the instance's events any more; waits for a drain running on another
    // thread. The adapter's destructor calls it before it lets anything go.
    void EndTurns() { m_eventQueue.Close(); }

private:
    struct Touch
    {
        int32_t index;
        int64_t time;
    };
    int32_t HostLatency();
    void TimerSteps();
    // The chunk of a saved tree (the tree's compressed form).
    void PackState(const MXMLItem& tree, MBuffer& chunk);
    // Forgets the touches (only those untouched for a second when onlyForgotten), in touch
    // order; the caller ends them.
    std::vector<int32_t> TakeTouches(bool onlyForgotten);
    // The transport moved back by the reported latency.
    void ShiftPlayback(const MAudioPlugin& plugin);
    // Any other host layout: guard, channel mapping and pieces the fill buffers cover.
    void ProcessMapped(float** inputs, float** outputs, int32_t frames);
    // Input slots the guard silences for the block, one bit each.
    using GuardedSlots = std::bitset<MAudioPlugin::kMaxChannelSlots>;
    void ProcessPiece(float** inputs, float** outputs, int32_t frames, const GuardedSlots& guardedInputs,
                      const MPlaybackInfo& record);

    void KeepCall(std::function<void()> call);

    const std::shared_ptr<Gate> m_gate = std::make_shared<Gate>(*this);

    std::mutex m_keptLock;
    std::vector<std::function<void()>> m_kept; // for the next turn, in order
    std::vector<Touch> m_touches;
    MCriticalSection m_touchLock;
    std::vector<float> m_scratchOutput;
    // Written by a host's set-up call and by the timer step, which may run on two threads.
    MRelaxed<int32_t> m_deliveredLatency = 0;
    std::atomic<uint8_t> m_latencyPending{0};
    std::atomic<uint8_t> m_levelSetupDue{0};
    // Before the plug-in, so it outlives the events that post to it.
    MEventQueue m_eventQueue;
    std::unique_ptr<MAudioPlugin> m_plugin;
    // The last small state saved, plain and packed (see PackState).
    std::unique_ptr<MPackedValueMemo> m_stateMemo;
};
