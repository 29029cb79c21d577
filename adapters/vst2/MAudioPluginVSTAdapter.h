#pragma once

// One VST2 instance: the effect record handed to the host, the dispatcher and parameter
// entries, and the way back to the host for edits, MIDI, latency and display updates. The
// adapter embeds the plug-in's host interface (it is one) and owns the plug-in through it.
//
// THREADS. processReplacing (and processEvents, which hosts send right before it) runs on
// the host's audio thread: it allocates nothing (the event lists are sized at resume from the
// host's block size; events beyond them are dropped and counted), only tries the event locks
// (a busy list waits for the next block) and calls the host only for the time information,
// the process level and the MIDI it sends. Everything else runs on the host's GUI or automation threads;
// parameter reads only try the parameter-list lock.

#include "adapters/shared/MEventList.h"
#include "adapters/vst2/VST2Interface.h"
#include "core/memory/MBuffer.h"
#include "core/text/MString.h"
#include "core/threads/MLock.h"
#include "plugin/MAudioPluginInterface.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class MAudioPlugin;

class MAudioPluginVSTAdapter : public MAudioPluginInterface
{
public:
    static constexpr int32_t kVendorVersion = 133120;

    MAudioPluginVSTAdapter(vst2::HostCallback host, MAudioPlugin* plugin, int32_t uniqueId);
    ~MAudioPluginVSTAdapter() override;

    vst2::AEffect* GetEffect() { return &m_effect; }
    static MAudioPluginVSTAdapter* FromEffect(vst2::AEffect* effect)
    {
        return effect ? static_cast<MAudioPluginVSTAdapter*>(effect->object) : nullptr;
    }
    // An instance's turn through its gate (effIdle, effEditIdle with the editor's idle): the
    // instance may be gone after it (see MAudioPluginInterface::Turn).
    static void RunTurn(Gate& gate, bool editor);

    // --- the host's operations ---
    intptr_t Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    void setSampleRate(float rate);
    void resume();
    int32_t getChunk(void** data);
    int32_t setChunk(const void* data, int32_t size);
    void setParameter(int32_t index, float value);
    float getParameter(int32_t index);
    void getParameterName(int32_t index, char* text);
    void getParameterDisplay(int32_t index, char* text);
    void getParameterLabel(int32_t index, char* text);
    // The full name (getParameterName has 8 bytes), a short one and the steps of a stepped row.
    bool getParameterProperties(int32_t index, vst2::VstParameterProperties* properties);
    void getProgramName(char* text);
    bool getInputProperties(int32_t index, vst2::VstPinProperties* properties);
    bool getOutputProperties(int32_t index, vst2::VstPinProperties* properties);
    bool setSpeakerArrangement(const vst2::VstSpeakerArrangement* inputs,
                               const vst2::VstSpeakerArrangement* outputs);
    bool getEffectName(char* text);
    bool getVendorString(char* text);
    bool getProductString(char* text);
    int32_t canDo(const char* text);
    bool getMidiKeyName(int32_t channel, vst2::MidiKeyName* key);
    void processReplacing(float** inputs, float** outputs, int32_t frames);
    int32_t processEvents(const vst2::VstEvents* events);

    // --- the plug-in's way to the host ---
    void BeginEdit(int32_t index) override;
    void PerformEdit(int32_t index, double normalized) override;
    void EndEdit(int32_t index) override;
    void GenerateMIDIEvent(int32_t offset, const uint8_t bytes[4]) override;
    void ReportLatency(int32_t samples) override;
    void UpdateParameterNames() override;
    void NotifyValuesChanged() override;
    void NotifyPresetChanged() override { UpdateParameterNames(); }
    bool ChangeEditorSize(int32_t width, int32_t height) override;

    int32_t GetHostVersion() const { return m_hostVersion; }
    int32_t GetHostInputCount() const { return m_hostInputCount; }
    int32_t GetHostOutputCount() const { return m_hostOutputCount; }
    bool IsFullArrangement() const { return m_fullArrangement; }
    bool IsOfflineAllowed() const { return m_offlineAllowed; }
    const std::vector<MString>& GetInputPinNames() const { return m_inputPinNames; }
    const std::vector<MString>& GetOutputPinNames() const { return m_outputPinNames; }
    // Room of each event list, and the events the lists dropped (from the host, to the host).
    int32_t GetEventCapacity() const { return m_inEvents.Capacity(); }
    int64_t GetDroppedEvents() const { return m_inEvents.GetDropped() + m_outEvents.GetDropped(); }

private:
    // The lists and the audio thread's scratch room for the size the host announced.
    void SizeEventLists();
    // Asks the host which input pins it connected (at a resume, never on the audio thread).
    void AskConnectedInputs();
    // The channel counts of the arrangement the host told, narrowed by its pin answers.
    void ApplyChannelCounts();

    intptr_t CallHost(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0);
    void Construct(int32_t uniqueId);
    bool IsOfflineNow();
    void ReadHostPosition(bool offline);
    // Moves a list's records into the scratch room; their count.
    int32_t TakeEvents(MEventList<vst2::VstMidiEvent>& list);
    void ReceiveIncomingEvents();
    void SendOutgoingEvents();
    void MapHostChannels(float** host, int32_t hostCount, int32_t busCount, float** table);
    bool PinProperties(int32_t index, const std::vector<MString>& names, vst2::VstPinProperties* properties);
    void WriteRowText(int32_t index, char* text, int32_t which, const char* where);
    void TickTimer();
    intptr_t EditGetRect(vst2::ERect** rect);
    intptr_t EditOpen(void* parent);
    void EditClose();

    vst2::AEffect m_effect{};
    vst2::HostCallback m_host = nullptr;
    int32_t m_hostVersion = 1;
    float m_sampleRate = 44100.0f;
    intptr_t m_blockSize = 1024;
    int32_t m_program = 0;
    int32_t m_channelsPerBus = 2;
    // The host's last set (row in the high word, the value's bits in the low one): its answer
    // when the host reads that row back while the parameter list is busy for a moment.
    std::atomic<uint64_t> m_lastSet{~uint64_t(0)};
    std::atomic<bool> m_displayPending{false}; // an audioMasterUpdateDisplay waits for the next turn
    MBuffer m_chunk; // the last saved state, valid until the next getChunk
    MEventList<vst2::VstMidiEvent> m_inEvents, m_outEvents;
    // The records of one pass, and the host's variable-length VstEvents record (header, then
    // one pointer a record, in words so that its pointers are aligned): both written before
    // they are read in every pass, so their room is left unwritten.
    std::unique_ptr<vst2::VstMidiEvent[]> m_taken;
    std::unique_ptr<intptr_t[]> m_sending;
    int32_t m_takenRoom = 0;
    int32_t m_hostInputCount = 0;
    int32_t m_hostOutputCount = 0;
    bool m_fullArrangement = true;
    // The channels of the last arrangement (told or as constructed), before the pin answers.
    int32_t m_toldInputs = 2, m_toldOutputs = 2;
    // The last resume's pin answers said only the first input is connected.
    bool m_firstInputOnly = false;
    bool m_offlineAllowed = true;
    std::vector<MString> m_inputPinNames, m_outputPinNames;
    int64_t m_lastTimer = 0;
    vst2::ERect m_editorRect{};
    bool m_editorOpening = false;
};

// The framework's own entry: a new instance around the product plug-in, or null.
extern "C" MAudioPluginVSTAdapter* MVST2DispatchCreateInstance(const char* name, const char* text,
                                                               int32_t uniqueId, vst2::HostCallback host);
// The host-facing entry that VSTPluginMain and main export.
vst2::AEffect* MVST2PluginMain(vst2::HostCallback host);
