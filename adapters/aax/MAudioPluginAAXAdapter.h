#pragma once

// One AAX instance: the effect-parameters object the host talks to, around the plug-in's host
// interface. Parameters are the bypass ("MasterBypassID") and one object per host parameter,
// named by the decimal text of its row; the state is one chunk ("Vorl") holding the same bytes
// as the other formats' state chunk.
//
// THREADS. Process runs on the host's audio thread: it allocates nothing (the input table is on
// the stack, outgoing MIDI waits in a list of fixed room; what does not fit is dropped and
// counted), only tries the MIDI lock (a busy list waits for the next render call) and calls
// the host only for the transport and its MIDI nodes.
// Parameter reads only try the parameter-list lock. Chunk calls run on the host's main thread.

#include "adapters/aax/AAXInterface.h"
#include "adapters/shared/MEventList.h"
#include "core/memory/MBuffer.h"
#include "core/text/MString.h"
#include "core/threads/MLock.h"
#include "plugin/MAudioPluginInterface.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

class MAudioPlugin;

// The facts registration reads from a temporary plug-in.
struct MAAXPluginInformation
{
    int32_t inputBusCount = 0;
    int32_t outputBusCount = 0;
    int32_t minChannelCount = 0;
    int32_t maxChannelCount = 0;
    bool midiInput = false;
    bool midiOutput = false;
};

class MAAXGUI;
class MAudioPluginAAXAdapter : public aax::EffectParameters, public MAudioPluginInterface
{
public:
    static constexpr const char* kBypassId = "MasterBypassID";
    static constexpr double kTicksPerQuarter = 960000.0;

    explicit MAudioPluginAAXAdapter(MAudioPlugin* plugin);
    ~MAudioPluginAAXAdapter() override;

    // --- the host's operations ---
    aax::Result EffectInit() override;
    virtual aax::Result PreparePlugin();
    aax::Result NotificationReceived(uint32_t type, const void* data, uint32_t size) override;
    aax::Result GetParameterName(const char* id, std::string& name);
    aax::Result GetParameterNameOfLength(const char* id, std::string& name, int32_t length);
    aax::Result GetParameterDefaultNormalizedValue(const char* id, double* value);
    aax::Result GetParameterStringFromValue(const char* id, double value, std::string& text,
                                            int32_t maxLength);
    aax::Result GetParameterNormalizedValue(const char* id, double* value) const override;
    aax::Result SetParameterNormalizedValue(const char* id, double value) override;
    aax::Result SetParameterNormalizedRelative(const char* id, double delta);
    aax::Result UpdateParameterNormalizedValue(const char* id, double value, int32_t source) override;
    aax::Result ResetFieldData(int32_t field, void* data, uint32_t size) const override;
    aax::Result GetNumberOfChunks(int32_t* count) const override;
    aax::Result GetChunkIDFromIndex(int32_t index, uint32_t* id) const override;
    aax::Result GetChunkSize(uint32_t id, uint32_t* size) override;
    aax::Result GetChunk(uint32_t id, aax::PlugInChunk* chunk) override;
    aax::Result SetChunk(uint32_t id, const aax::PlugInChunk* chunk) override;

    void Process(aax::AlgorithmContext* context);
    void GetPlaybackInfo();

    // --- the plug-in's way to the host ---
    void BeginEdit(int32_t index) override;
    void PerformEdit(int32_t index, double normalized) override;
    void EndEdit(int32_t index) override;
    void SendBypassAutomation(bool on) override;
    void GenerateMIDIEvent(int32_t offset, const uint8_t bytes[4]) override;
    void ReportLatency(int32_t samples) override;
    // Both need the host's view of the editor: without a bound GUI object they do nothing.
    void TouchAutomation(int32_t index, int64_t kind, int64_t value) override;
    bool ChangeEditorSize(int32_t width, int32_t height) override;

    // The GUI object bound to this instance (not owned; it unbinds itself).
    MAAXGUI* gui = nullptr;

    int32_t GetInputChannels() const { return m_inputChannels; }
    int32_t GetOutputChannels() const { return m_outputChannels; }
    int32_t GetQueuedMIDICount() const { return m_midiOut.GetCount(); }
    int64_t GetDroppedMIDICount() const { return m_midiOut.GetDropped(); }
    const MString& GetTrackName() const { return trackName; }
    const MString& GetTrackText3() const { return m_trackText3; }

private:
    // The row a host identifier names: -1 for the bypass, -2 for text that is not a row number.
    static int32_t RowOf(const char* id);
    MAudioPlugin* Plugin() const { return GetPlugin(); }
    void PostOutgoingMIDI(aax::IMidiNode* node);
    aax::Result RowName(const char* id, std::string& name, int32_t length, const char* where);

    int32_t m_baseChunkCount = 1;
    MBuffer m_chunkCache;
    int32_t m_inputChannels = 0;
    int32_t m_outputChannels = 0;
    bool m_constructed = false;
    MEventList<aax::MidiPacket> m_midiOut;
    MString m_trackText3;
};

// The framework's entries.
extern "C" MAudioPluginAAXAdapter* MAAXDispatchCreateInstance(const char* name, const char* text);
extern "C" void MAAXProcessCallback(aax::AlgorithmContext* const* first, aax::AlgorithmContext* const* last);
extern "C" void MAAXDispatchGetPluginInformation(const char* name, const char* text,
                                                 MAAXPluginInformation* out);

// The effect description the registration asks for.
aax::Result MAAXGetEffectDescriptions(aax::ICollection* collection);
void MAAXDescribeEffect(aax::IEffectDescriptor* effect);
// The stem code of a channel count (ambisonic: the ambisonic order's code).
uint32_t MAAXStemFormat(int32_t channels, bool ambisonic);

// The work behind the library's ACF exports (each returns the ACF result the export gives).
int32_t MAAXRegisterPlugin(void* host, void** definition);
int32_t MAAXGetSDKVersion(uint64_t* version);
