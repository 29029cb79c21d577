#pragma once

// One VST3 instance: a single reference-counted object that is component, audio processor
// and edit controller at once (it refuses IConnectionPoint, so hosts never pair it with a
// separate controller), embedding the plug-in's host interface.
//
// THREADS. process runs on the host's audio thread: it allocates nothing (the output events
// live in a list sized by setupProcessing from the host's block size; events beyond it are
// dropped and counted), never waits (hostValues and the output events are only tried) and
// calls nothing of the host but the process data's own lists. Controller calls and the
// plug-in's way back (edits, bypass, latency, names) run on the host's GUI thread.
//
// TIMER. VST3 gives a plug-in no timer of its own, so the interface's timer step (ending
// forgotten touches, delivering latency changes the audio thread flagged) runs from the host's
// calls that never come on the audio thread: setActive, getState, setState and
// setParamNormalized.

#include "adapters/shared/MEventList.h"
#include "adapters/vst3/VST3Interface.h"
#include "core/text/MString.h"
#include "core/threads/MLock.h"
#include "plugin/MAudioPluginInterface.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class MAudioPlugin;
class MVST3EditorView;

class MAudioPluginVST3Adapter : public vst3::IComponent,
                                public vst3::IAudioProcessor,
                                public vst3::IEditController,
                                public vst3::IEditController2,
                                public vst3::IUnitInfo,
                                public vst3::IMidiMapping,
                                public vst3::IInfoListener,
                                public MAudioPluginInterface
{
public:
    static constexpr vst3::ParamID kBypassId = 32767;
    static constexpr vst3::ParamID kMidiControllerBase = 10000;

    explicit MAudioPluginVST3Adapter(MAudioPlugin* plugin);
    ~MAudioPluginVST3Adapter() override;

    // FUnknown (one object behind every interface)
    vst3::tresult queryInterface(const vst3::TUID iid, void** object) override;
    uint32_t addRef() override;
    uint32_t release() override;
    // IPluginBase
    vst3::tresult initialize(vst3::FUnknown* context) override;
    vst3::tresult terminate() override;
    // IComponent
    vst3::tresult getControllerClassId(vst3::TUID classId) override;
    vst3::tresult setIoMode(int32_t mode) override;
    int32_t getBusCount(vst3::MediaType type, vst3::BusDirection dir) override;
    vst3::tresult getBusInfo(vst3::MediaType type, vst3::BusDirection dir, int32_t index,
                             vst3::BusInfo& bus) override;
    vst3::tresult getRoutingInfo(vst3::RoutingInfo& in, vst3::RoutingInfo& out) override;
    vst3::tresult activateBus(vst3::MediaType type, vst3::BusDirection dir, int32_t index,
                              vst3::TBool state) override;
    vst3::tresult setActive(vst3::TBool state) override;
    vst3::tresult setState(vst3::IBStream* state) override;
    vst3::tresult getState(vst3::IBStream* state) override;
    // IAudioProcessor
    vst3::tresult setBusArrangements(vst3::SpeakerArrangement* inputs, int32_t numIns,
                                     vst3::SpeakerArrangement* outputs, int32_t numOuts) override;
    vst3::tresult getBusArrangement(vst3::BusDirection dir, int32_t index,
                                    vst3::SpeakerArrangement& arr) override;
    vst3::tresult canProcessSampleSize(int32_t size) override;
    uint32_t getLatencySamples() override;
    vst3::tresult setupProcessing(vst3::ProcessSetup& setup) override;
    vst3::tresult setProcessing(vst3::TBool state) override;
    vst3::tresult process(vst3::ProcessData& data) override;
    uint32_t getTailSamples() override;
    // IEditController
    vst3::tresult setComponentState(vst3::IBStream* state) override;
    int32_t getParameterCount() override;
    vst3::tresult getParameterInfo(int32_t index, vst3::ParameterInfo& info) override;
    vst3::tresult getParamStringByValue(vst3::ParamID id, vst3::ParamValue value,
                                        vst3::String128 text) override;
    vst3::tresult getParamValueByString(vst3::ParamID id, vst3::char16* text,
                                        vst3::ParamValue& value) override;
    vst3::ParamValue normalizedParamToPlain(vst3::ParamID id, vst3::ParamValue value) override;
    vst3::ParamValue plainParamToNormalized(vst3::ParamID id, vst3::ParamValue value) override;
    vst3::ParamValue getParamNormalized(vst3::ParamID id) override;
    vst3::tresult setParamNormalized(vst3::ParamID id, vst3::ParamValue value) override;
    vst3::tresult setComponentHandler(vst3::IComponentHandler* handler) override;
    vst3::IPlugView* createView(vst3::FIDString name) override;
    // IEditController2
    vst3::tresult setKnobMode(int32_t mode) override;
    vst3::tresult openHelp(vst3::TBool onlyCheck) override;
    vst3::tresult openAboutBox(vst3::TBool onlyCheck) override;
    // IUnitInfo
    int32_t getUnitCount() override { return 1; }
    vst3::tresult getUnitInfo(int32_t index, vst3::UnitInfo& info) override;
    int32_t getProgramListCount() override { return 0; }
    vst3::tresult getProgramListInfo(int32_t index, vst3::ProgramListInfo& info) override;
    vst3::tresult getProgramName(vst3::ProgramListID list, int32_t index, vst3::String128 name) override;
    vst3::tresult getProgramInfo(vst3::ProgramListID list, int32_t index, const char* attribute,
                                 vst3::String128 value) override;
    vst3::tresult hasProgramPitchNames(vst3::ProgramListID list, int32_t index) override;
    vst3::tresult getProgramPitchName(vst3::ProgramListID list, int32_t index, int16_t pitch,
                                      vst3::String128 name) override;
    vst3::UnitID getSelectedUnit() override { return m_selectedUnit; }
    vst3::tresult selectUnit(vst3::UnitID unit) override;
    vst3::tresult getUnitByBus(vst3::MediaType type, vst3::BusDirection dir, int32_t bus, int32_t channel,
                               vst3::UnitID& unit) override;
    vst3::tresult setUnitProgramData(int32_t list, int32_t index, vst3::IBStream* data) override;
    // IMidiMapping
    vst3::tresult getMidiControllerAssignment(int32_t bus, int16_t channel, int16_t controller,
                                              vst3::ParamID& id) override;
    // IInfoListener
    vst3::tresult setChannelContextInfos(vst3::IAttributeList* list) override;

    // The plug-in's way to the host.
    void BeginEdit(int32_t index) override;
    void PerformEdit(int32_t index, double normalized) override;
    void EndEdit(int32_t index) override;
    void SendBypassAutomation(bool on) override;
    void GenerateMIDIEvent(int32_t offset, const uint8_t bytes[4]) override;
    void ReportLatency(int32_t samples) override;
    void UpdateParameterNames() override;
    void NotifyValuesChanged() override;
    bool ChangeEditorSize(int32_t width, int32_t height) override;

    // A host value at a sample offset of the coming block (audio thread).
    void ApplyHostParameter(vst3::ParamID id, int32_t offset, double value);
    bool IsInitialized() const { return m_context != nullptr; }
    // The editor views: the last one made, the frame the host gave any of them, and the
    // view's own notice that it goes.
    MVST3EditorView* GetEditorView() const;
    // The live views, not counted, shared with them: a view that goes takes itself off under the
    // lock, also after the adapter went.
    struct ViewList
    {
        std::mutex lock;
        std::vector<MVST3EditorView*> views;
    };
    // The live views, each with a reference of ours for the caller to release.
    std::vector<MVST3EditorView*> HeldViews();
    // The interface's 100 ms step, on the plug-in's turn (the editor's run-loop timer); no host
    // call runs it.
    void TickTimer();
    // One turn of the instance, from the run loop: the kept calls and the timer step (timed),
    // the editor's idle (editor); nothing once the host let the instance go. The instance may be
    // gone after it: the host's last release may come on another thread meanwhile (see
    // MAudioPluginInterface::Turn).
    static void RunTurn(Gate& gate, bool timed, bool editor);
    // Room for generated events, and the events dropped because the list was full or busy.
    int32_t GetEventCapacity() const { return m_outEvents.Capacity(); }
    int64_t GetDroppedEvents() const { return m_outEvents.GetDropped(); }
    void SetPlugFrame(vst3::IPlugFrame* frame) { m_plugFrame = frame; }
    // The host's context menu for row index, for a mouse press of kind (1 right, 2 middle) at
    // (x, y) of the editor view with modifier bits (4 Ctrl, 5 Alt, 6 Shift). It offers the
    // plug-in's own parameter menu items; true when the host showed a menu (the press is then
    // consumed). Only over a shown editor, and never in hosts known to misplace the menu.
    bool OpenHostParameterMenu(int32_t index, int32_t kind, int32_t x, int32_t y, uint8_t modifiers);
    // The identifier of a MIDI controller parameter.
    static vst3::ParamID MidiControllerId(int32_t channel, int32_t controller)
    {
        return kMidiControllerBase + 130u * vst3::ParamID(channel) + vst3::ParamID(controller);
    }

private:
    struct Bus
    {
        MString name;
        int32_t busType = vst3::kMain;
        int32_t channels = 0;
        vst3::SpeakerArrangement arrangement = 0;
        bool active = false;
    };
    struct OutEvent
    {
        vst3::Event event;
        uint8_t bytes[4];
    };
    std::vector<Bus>* BusList(vst3::MediaType type, vst3::BusDirection dir);
    void BuildAudioBuses();
    void CreateParameterList();
    void AddParameter(vst3::ParamID id, const MString& title, int32_t steps, double defaultValue,
                      int32_t flags);
    void ReadTransport(const vst3::ProcessContext* context);
    void ReadEvents(vst3::IEventList* events);
    void SendEvents(vst3::IEventList* events);
    static void FillOutEvent(OutEvent& out, int32_t offset, const uint8_t bytes[4]);
    vst3::tresult SwitchState(bool on, bool& stored, bool onlyWhenChanged, const char* where);
    // The timer step: at most every 100 ms, at once when a latency change waits. A call that
    // finds another thread in it skips.

    std::atomic<uint32_t> m_references{1};
    vst3::FUnknown* m_context = nullptr;
    // The host's handler for one call out: read once, its reference held until the call
    // returns, so that a terminate on another thread frees nothing still in use.
    class HeldHandler
    {
    public:
        explicit HeldHandler(vst3::IComponentHandler* handler) : m_handler(handler) {}
        ~HeldHandler()
        {
            if (m_handler)
                m_handler->release();
        }
        HeldHandler(const HeldHandler&) = delete;
        HeldHandler& operator=(const HeldHandler&) = delete;
        explicit operator bool() const { return m_handler != nullptr; }
        vst3::IComponentHandler* operator->() const { return m_handler; }

    private:
        vst3::IComponentHandler* m_handler;
    };
    HeldHandler Handler();
    // Swaps the handler; the old one is released outside the lock.
    void ReplaceHandler(vst3::IComponentHandler* handler);
    std::mutex m_handlerLock; // around reading (with its addRef) and swapping the pointer only
    vst3::IComponentHandler* m_handler = nullptr;
    vst3::SpeakerArrangement m_inputArrangement = vst3::kStereo, m_outputArrangement = vst3::kStereo;
    std::vector<Bus> m_audioInputs, m_audioOutputs, m_eventInputs, m_eventOutputs;
    // What getParameterInfo hands out for the rows and the bypass, kept compact: the host's
    // record holds three texts of 128 characters, some 800 bytes a parameter. The MIDI
    // controllers' entries after them are not kept: the layout makes each when asked.
    struct ParameterEntry
    {
        vst3::ParamID id = 0;
        int32_t stepCount = 0;
        double defaultValue = 0;
        int32_t flags = 0;
        std::u16string title;
    };
    std::vector<ParameterEntry> m_parameters;
    // The list's layout, from which an identifier finds its entry: the rows, the bypass, then
    // the MIDI controllers, each controller on every channel.
    int32_t m_rowEntries = 0, m_controllerChannels = 1;
    // The entry of an identifier (the last one when two share it); -1 for none.
    int32_t IndexOfParameter(vst3::ParamID id) const;
    // The container's own values (the SDK's behaviour), one for every entry listed.
    std::vector<double> m_parameterValues;
    MCriticalSection m_hostValueLock;
    // Values the host sets on the controller reach the plug-in with the block that brings them
    // (the host sends them to the processor too). While no block runs nobody would: the plug-in
    // takes them at once, so the editor shows them and a state saved holds them. A value set
    // while blocks run is owed: the next block to begin after it takes it (the host brought it
    // or kept its own); one set while a block was in flight is left for a later block. Once the
    // blocks stop, the next value set or the next turn takes those still owed. Entries read
    // back until a block takes them. Changed under hostValueLock.
    struct HostValue
    {
        vst3::ParamID id;
        double value;
        uint64_t serial; // the order of the sets, for the block that began after them
        bool owed;
    };
    std::vector<HostValue> m_hostValues;
    std::atomic<int32_t> m_hostValueCount{0}; // lets process skip an empty list unlocked
    std::atomic<uint64_t> m_hostValueSerial{0};
    std::atomic<bool> m_controllerValuesOwed{false};
    // Takes from the list what a block took: the values set before it began (serial up to
    // taken). Audio thread.
    void TakeBlockHostValues(uint64_t taken);
    // What a save holds of the controller's owed values: each row shows its value (no lock a
    // block needs).
    void ShowOwedControllerValues();
    void TakeOwedControllerValues();
    MEventList<OutEvent> m_outEvents;
    bool m_processing = false, m_active = false;
    std::atomic<int32_t> m_setupGuard{0};
    MCriticalSection m_timerLock;
    int64_t m_lastTimer = 0;
    vst3::UnitID m_selectedUnit = 0;
    const std::shared_ptr<ViewList> m_views = std::make_shared<ViewList>();
    vst3::IPlugFrame* m_plugFrame = nullptr;
    // The plug-in's turn while no editor is open, where the host's context offers a run loop:
    // what host calls kept for the host goes out from its timer. An object of its own, counted:
    // the run loop may hold it, and call it, past the instance's end, so it reaches the
    // instance only through the gate.
    class ContextTimer final : public vst3::ITimerHandler
    {
    public:
        explicit ContextTimer(std::shared_ptr<Gate> gate) : m_gate(std::move(gate)) {}
        vst3::tresult queryInterface(const vst3::TUID iid, void** object) override;
        uint32_t addRef() override { return m_references.fetch_add(1) + 1; }
        uint32_t release() override;
        void onTimer() override;

    private:
        std::atomic<uint32_t> m_references{1};
        const std::shared_ptr<Gate> m_gate;
    };
    ContextTimer* const m_contextTimer = new ContextTimer(GetGate());
    // A restart of the component the next turn makes, with the flags asked meanwhile.
    void RestartOnTurn(int32_t flags);
    std::atomic<int32_t> m_pendingRestart{0};
    vst3::IRunLoop* m_contextLoop = nullptr;
};

// The framework's own entry: a new instance around the product plug-in, or null.
extern "C" vst3::IAudioProcessor* MVST3DispatchCreateInstance(void* context, const char* name,
                                                              const char* text);
// The process-wide factory (a new reference each call).
vst3::IPluginFactory2* MVST3GetPluginFactory();
