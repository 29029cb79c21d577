#pragma once

// The offline test host: loads a plug-in library with dlopen through its entry point exactly
// as a Linux host does (VSTPluginMain or main for VST2; ModuleEntry and GetPluginFactory for a
// VST3 bundle) and drives one instance through one format-neutral interface, so the same
// scenario tables run through both. Every callback the plug-in makes into the host is
// recorded with the thread that made it; Process runs on the host's own audio thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct MHostCall
{
    const char* name = ""; // the host operation ("audioMasterAutomate", "performEdit", ...)
    bool audioThread = false;
    // The host's call into the plug-in this one arrived in ("setState", "effSetChunk"); null
    // on the plug-in's own turn (VST2 effEditIdle, the VST3 run loop's timers and descriptors).
    const char* inside = nullptr;
};

struct MHostMIDI
{
    int32_t offset = 0;
    uint8_t bytes[3] = {};
};

struct MHostAutomation
{
    uint32_t id = 0; // row index (VST2) or parameter identifier (VST3)
    int32_t offset = 0;
    double value = 0;
};

// A program list as a host offers it (VST3 IUnitInfo).
struct MHostProgramList
{
    std::string name;
    int32_t programs = 0;
    int32_t distinctNames = 0; // programs whose names no other program of the list has
    // A unit that uses the list has a parameter flagged as its program change: the only road
    // by which a host selects one of the programs.
    bool selectable = false;
};

struct MHostPluginInfo
{
    std::string name, vendor;
    std::string url, email;          // the VST3 factory's; empty for VST2
    int32_t inputs = 0, outputs = 0; // channels (VST2) or channels of the main buses (VST3)
    int32_t parameters = 0;
    int32_t latency = 0;
    bool midiIn = false, midiOut = false;
    // VST3: each event input bus as "name, N channels, main" (or "aux"); empty elsewhere.
    std::vector<std::string> eventInputs;
    // VST3: every bus, audio and event, in and out, as "audio in 0: In, 2 channels, main";
    // empty elsewhere.
    std::vector<std::string> buses;
    // VST3: the units and the program lists the controller describes; none elsewhere.
    int32_t units = 0;
    std::vector<MHostProgramList> programLists;
    std::vector<uint32_t> parameterIds;
    int64_t bypassId = -1; // the parameter flagged as the bypass (VST3); -1 for none
    std::vector<std::string> parameterNames;
    // Steps between the lowest and the highest value as VST3 counts them: 0 continuous, 1 a
    // switch (VST2: from the parameter properties, 0 where the plug-in gives none).
    std::vector<int32_t> parameterSteps;
};

class MPluginHost
{
public:
    MPluginHost();
    virtual ~MPluginHost();
    // Loads the library and makes one instance; false with error set when anything fails.
    virtual bool Open(const std::string& path, std::string& error) = 0;
    virtual MHostPluginInfo Scan() = 0;
    // Again later for a new set-up: the instance is stopped and deactivated first.
    virtual bool Setup(double rate, int32_t maxFrames, int32_t channels) = 0;
    // Off and on again with the set-up it has, as Ardour deactivates and activates a processor:
    // VST3 setProcessing and setActive off, then on; VST2 effMainsChanged 0, then 1. False
    // before the first Setup.
    virtual bool Reactivate() { return false; }
    // One block on the host's audio thread: inputs and outputs hold channel x frames samples.
    // With no channels (empty outputs) the call carries no audio, as hosts flush parameters
    // while nothing plays: VST3 process with 0 samples and no buses, VST2 the values through
    // setParameter on the audio thread and a processReplacing of 0 frames.
    virtual void Process(const std::vector<std::vector<float>>& inputs,
                         std::vector<std::vector<float>>& outputs, const std::vector<MHostMIDI>& midi,
                         const std::vector<MHostAutomation>& automation) = 0;
    virtual std::vector<uint8_t> SaveState() = 0;
    virtual bool LoadState(const std::vector<uint8_t>& state) = 0;
    // A pick in the host's preset box: VST2 the program chunk (effSetChunk for one program), as
    // Ardour loads a chunk plug-in's preset; VST3 the component's state, as a state load.
    virtual bool LoadPreset(const std::vector<uint8_t>& state) { return LoadState(state); }
    virtual double GetParameter(uint32_t id) = 0;
    virtual void SetParameter(uint32_t id, double value) = 0; // from the GUI thread
    virtual std::string GetParameterText(uint32_t id) = 0;
    // The unit VST2 shows behind the text (its parameter label); empty elsewhere.
    virtual std::string GetParameterLabel(uint32_t id)
    {
        (void)id;
        return {};
    }
    // Bypass through the format's own road; false when the plug-in offers none.
    virtual bool SetBypass(bool on) = 0;
    virtual int32_t CanDo(const std::string& what) = 0; // VST2 only; 0 elsewhere
    // The name a host's program box shows for the first program (VST2); empty elsewhere.
    virtual std::string GetProgramName() { return {}; }
    // The host stops processing and stays active (VST3 setProcessing(0), VST2 effStopProcess);
    // the next Setup starts it again.
    virtual void StopProcessing() {}
    virtual void Close() = 0;
    // The host's last release of the instance, as a host's worker makes it. VST3: processing and
    // activation off, terminate only when asked, the releases; an open view stays open. VST2:
    // effClose, the idles going on with the address they took. The library stays loaded; Close
    // then lets the rest go.
    virtual void ReleaseInstance(bool terminateFirst) { (void)terminateFirst; }
    // The instance ended and begun again as the format allows on one object (VST3: terminate,
    // then initialize, of component and controller); Setup again before the next block. False
    // where the format has no such road (VST2).
    virtual bool Reinitialize() { return false; }
    // The parameter the plug-in maps a MIDI controller of an event bus to (VST3 IMidiMapping):
    // mapped false when the plug-in maps none. False when the format or the plug-in has no
    // mapping at all.
    virtual bool MidiControllerAssignment(int32_t bus, int16_t channel, int16_t controller, bool& mapped,
                                          uint32_t& id)
    {
        (void)bus;
        (void)channel;
        (void)controller;
        mapped = false;
        id = 0;
        return false;
    }

    // The editor, as a Linux host shows it (GUI thread). GetEditorSize: false when the plug-in
    // has none; 0 x 0 while the editor tells its size only once it is open. OpenEditor embeds
    // it into an X11 window of the host. IdleEditor is one turn of the host's GUI loop: VST2
    // effEditIdle; VST3 the due timers and the watched descriptors that have data, of what the
    // plug-in registered with the host's run loop.
    virtual bool GetEditorSize(int32_t& width, int32_t& height)
    {
        (void)width;
        (void)height;
        return false;
    }
    virtual bool OpenEditor(uintptr_t window)
    {
        (void)window;
        return false;
    }
    virtual void IdleEditor() {}
    virtual void CloseEditor() {}
    // Lets the editor's view go without taking it off the window first (VST3: the view's
    // release before removed(), as careless hosts do); false where the format has no view.
    virtual bool DropEditorView() { return false; }
    // A change on the GUI side only, read back with GetParameter: VST3's controller value
    // (the processor is not told); elsewhere SetParameter.
    virtual void SetControllerValue(uint32_t id, double value) { SetParameter(id, value); }
    // A resize the host starts (a user dragging the host window's frame), as the format
    // offers it: VST3 asks canResize and checkSizeConstraint, resizes the host window through
    // resizeEditorWindow and tells the view onSize. The size is the one the plug-in accepted.
    // False when the format or the plug-in offers none (VST2).
    virtual bool ResizeEditor(int32_t& width, int32_t& height)
    {
        (void)width;
        (void)height;
        return false;
    }
    // The last size the plug-in asked the host to give its editor (0, 0: none).
    int32_t requestedEditorWidth = 0, requestedEditorHeight = 0;
    // How the host resizes its editor window (set by whoever made the window, MEditorSession):
    // called for the plug-in's own requests (VST2 audioMasterSizeWindow, VST3 resizeView) and
    // for ResizeEditor; false refuses the size, else width and height come back as the size the
    // window got (a host window kept within the screen grants less). Unset, requests are only
    // recorded and granted.
    std::function<bool(int32_t& width, int32_t& height)> resizeEditorWindow;
    // What the plug-in registered with the run loop (VST3): timers and descriptors.
    int32_t runLoopTimers = 0, runLoopHandlers = 0;
    // The thread of the plug-in's last unregisterTimer (VST3).
    std::atomic<std::thread::id> lastTimerUnregisterThread{};
    // Releases of the plug-in's last reference to the host's handler made while a call of the
    // plug-in's was inside it (VST3): a host that frees by the count frees it under the call.
    std::atomic<int32_t> handlerLetGoInsideCalls{0};

    // Notifications the plug-in made inside one of the host's calls ("restartComponent inside
    // setState"), which a host that holds a lock of its own there (Ardour) waits on for good.
    // Answers the interfaces give at once (time, rate, can-do) are no notifications.
    std::vector<std::string> TakeNestedCalls();
    // Records a callback that reaches the host through an object of its own (a VST3 frame).
    void RecordCall(const char* name) { Record(name); }
    // Told of each nested call as it happens (the tests fail with it); unset, they are kept.
    static void (*nestedCallFailure)(const std::string& what);
    // Told of every notification the plug-in makes, by its name, inside the callback on the
    // thread that makes it, once it is recorded: a case acts there as a host does inside its
    // callback (a worker of its takes the host's lock and releases the instance). Set it before
    // the calls it is to see.
    std::function<void(const char* name)> notificationHook;

    // What the plug-in sent back.
    std::vector<MHostMIDI> TakeMIDI();
    std::vector<MHostCall> TakeCalls();
    std::vector<MHostAutomation> TakeAutomation();

    // Host transport of the next blocks.
    double tempo = 120, ppq = 0;
    int64_t samplePosition = 0;
    bool playing = true;
    bool offline = false;
    // When set, Process hands the plug-in the output buffers as its inputs too (the inputs
    // copied there first): processing in place, as hosts may.
    bool inPlace = false;
    // When set, Setup makes the format's set-up call twice before switching processing on
    // (VST3 setupProcessing, VST2 effSetSampleRate), as some hosts do.
    bool setsUpTwice = false;
    // The track's inputs as Setup gives them to the plug-in (1 or 2; 0: as many as Setup's
    // channels, which are the outputs): 1 with 2 channels is a mono track feeding a stereo
    // plug-in. Process then hands the plug-in the first inputs and outputs only; the caller's
    // further output channels are left as they came.
    int32_t setupInputs = 0;
    // VST2 only: a set-up other than stereo is told with effSetSpeakerArrangement. When clear,
    // the host does what Ardour 7 does: the plug-in keeps its pins, the spare output pin goes to
    // a buffer of the host's, and the spare input pin carries the mono input, or silence when the
    // plug-in announces a MIDI input or the track has one output (strict I/O).
    bool vst2TellsArrangement = true;
    // VST2 only: how the host answers audioMasterPinConnected (0 connected, 1 not).
    enum class PinAnswers
    {
        None,         // as a host that does not know the question: 0 for every pin
        AllConnected, // every pin connected, whatever the track feeds (Audacity)
        // As Ardour: every pin unconnected at the instance's first resume; from the second on,
        // a pin the host fills with silence of its own (the spare input of a mono track with
        // strict I/O or of a plug-in that takes MIDI, the spare output) is unconnected.
        AsArdour,
    };
    PinAnswers vst2PinAnswers = PinAnswers::None;
    // VST3 only: Setup restores a mono track's pin map as Ardour saved it for a version that
    // announced an event input (one audio input and two outputs, the event input connected).
    // A plug-in that still has an event input gets that set-up; one without it is set up with
    // stereo buses each way and its second input fed silence by the host.
    bool vst3SavedEventInputMap = false;
    // VST3 only: the host's context (the object initialize gets) offers the host's run loop as
    // well, as some Linux hosts offer it, so that IdleEditor gives the instance its turns with
    // no editor open. Set before Open.
    bool vst3ContextRunLoop = false;
    // VST3 only: the run loop holds a re-entrant lock of its own while it serves its handlers,
    // and registerTimer and unregisterTimer take it too, as a strictly correct loop does (no
    // handler is called once its unregistering returned). Each turn then runs runLoopHostTimer
    // first (the host's own timer). runLoopLockWaiters counts the threads waiting for that lock.
    // With vst3EagerRunLoop every turn serves every timer, due or not. Set before Open.
    bool vst3LockedRunLoop = false, vst3EagerRunLoop = false;
    std::function<void()> runLoopHostTimer;
    std::atomic<int32_t> runLoopLockWaiters{0};
    // When set, Process runs on the calling thread, which then counts as the audio thread
    // (timings without the hand-over to the host's own audio thread). Set before the first
    // Process.
    bool audioOnCallingThread = false;
    // When set, wraps the plug-in's own process call on the audio thread (tests count the
    // allocations the plug-in makes there); for VST2 the automation and MIDI calls that come
    // with the block on the audio thread are inside it.
    std::function<void(const std::function<void()>&)> processWrapper;
    // When set, runs on the audio thread inside the block's process call at the moment the
    // plug-in reads the block's host values (VST3: its parameter changes' getParameterCount;
    // VST2: before the block's setParameter calls), so that a case can act on another thread
    // while a block is in flight. It is the host's own code: the counted calls leave it out.
    std::function<void()> blockValuesHook;

protected:
    // One call of the host's into the plug-in on this thread, named by the host operation;
    // calls inside it keep the outer name. The plug-in's turns make none.
    class Entry
    {
    public:
        explicit Entry(const char* name);
        ~Entry();
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

    private:
        bool m_outer;
    };
    // Held while the host loads a state, as Ardour holds its own lock around a load and takes
    // it again in every callback that announces something: a notification from another thread
    // waits for the load; one made inside it is recorded (Ardour would wait for good).
    class StateHold
    {
    public:
        explicit StateHold(MPluginHost& host);
        ~StateHold();
        StateHold(const StateHold&) = delete;
        StateHold& operator=(const StateHold&) = delete;

    private:
        MPluginHost& m_host;
    };
    // The bodies are handed on by reference: a block's lambda holds more than a std::function
    // keeps in place, and a host must not allocate per block.
    template <class Call> void CallProcess(Call&& call)
    {
        if (processWrapper)
            processWrapper(std::function<void()>(std::ref(call)));
        else
            call();
    }
    // Records without allocating (room is reserved), so the host's own bookkeeping does not
    // count against a plug-in's audio thread; a preloaded counter does not count its lock.
    void Record(const char* name);
    void RecordMIDI(const MHostMIDI& midi);
    void RecordAutomation(const MHostAutomation& automation);
    // Runs body on the host's audio thread (one thread for the instance's life).
    template <class Body> void RunOnAudioThread(Body&& body)
    {
        if (audioOnCallingThread)
        {
            MarkCallingThreadAsAudio();
            body();
        }
        else
            RunOnOwnAudioThread(std::function<void()>(std::ref(body)));
    }
    void MarkCallingThreadAsAudio();
    void RunOnOwnAudioThread(const std::function<void()>& body);
    void StopAudioThread();

private:
    void Nested(const std::string& what);

    std::mutex m_stateLock;
    std::atomic<std::thread::id> m_stateOwner{};
    std::vector<std::string> m_nested;
    std::mutex m_lock;
    std::vector<MHostCall> m_calls;
    std::vector<MHostMIDI> m_midi;
    std::vector<MHostAutomation> m_automation;
    std::thread::id m_audioThread;
    std::unique_ptr<std::thread> m_thread;
    std::mutex m_jobLock;
    std::condition_variable m_jobReady, m_jobDone;
    std::function<void()> m_job;
    bool m_stop = false, m_busy = false;
};

// The shared object behind a library path: the path itself, or a VST3 bundle's
// Contents/x86_64-linux/<name>.so.
std::string MPluginBinaryPath(const std::string& path);
bool MIsVST3Path(const std::string& path);

std::unique_ptr<MPluginHost> MMakeVST2Host();
std::unique_ptr<MPluginHost> MMakeVST3Host();
