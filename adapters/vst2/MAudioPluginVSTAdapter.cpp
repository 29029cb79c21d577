/*
 * Carries the host's VST2 calls to one plug-in instance and the plug-in's notices back through the
 * host callback. The host holds an effect record whose function pointers lead to thunks; these
 * find the adapter and go through a dispatcher or straight to the parameter and block methods. A
 * block reads the transport, hands over queued MIDI, processes audio, then sends generated MIDI.
 * Idle calls take a separate way through a gate registry, because they may arrive while the
 * instance is closing. Work that would throw runs guarded with a failure value, and the set-up on
 * resume must precede the blocks it sizes buffers for.
 */
#include "adapters/vst2/MAudioPluginVSTAdapter.h"

#include "adapters/shared/MAdapterSupport.h"
#include "core/events/MReentryGuard.h"
#include "core/errors/MException.h"
#include "platform/MPlatformClock.h"
#include "plugin/MAudioPlugin.h"
#include "storage/module/MModule.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

using namespace vst2;

namespace
{
// The edge of every host entry: an MException ends the call quietly, anything else is traced
// with the operation's name; the entry then gives its failure value.
MAudioPluginVSTAdapter* Adapter(AEffect* effect)
{
    return MAudioPluginVSTAdapter::FromEffect(effect);
}

// The idle calls find an instance's gate here, by the effect record's address, never through
// the record: a host thread that took the address just before effClose on another thread calls
// in after the record went with the instance. effClose takes the instance off before anything
// goes; an idle that found it holds the gate, and its turn steps down once the release came.
class IdleRoads
{
public:
    // Called at the end of the adapter's constructor, so an idle call finds no gate for an
    // instance that is still being built.
    void Add(AEffect* effect, std::shared_ptr<MAudioPluginInterface::Gate> gate)
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_live.emplace_back(effect, std::move(gate));
    }
    // An effect that is not listed is fine: effClose takes the instance off, and the destructor
    // asks for the same again.
    void Remove(AEffect* effect)
    {
        // Declared before the lock guard, so it is destroyed after it. If this was the last
        // reference, the gate's destructor then runs with m_lock free.
        std::shared_ptr<MAudioPluginInterface::Gate> gone; // let go after the lock
        const std::lock_guard<std::mutex> lock(m_lock);
        const auto found = std::find_if(m_live.begin(), m_live.end(), [&](const auto& e) { return e.first == effect; });
        if (found == m_live.end())
            return;
        gone = std::move(found->second);
        m_live.erase(found);
    }
    // Returns a shared copy, so the gate outlives the lock and a Remove that follows on another
    // thread. Null means the effect was never added or is already closed; the idle call then does
    // nothing.
    std::shared_ptr<MAudioPluginInterface::Gate> Find(AEffect* effect)
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        for (const auto& [live, gate] : m_live)
            if (live == effect)
                return gate;
        return nullptr;
    }

private:
    std::mutex m_lock;
    std::vector<std::pair<AEffect*, std::shared_ptr<MAudioPluginInterface::Gate>>> m_live;
};

// One registry serves the instances of this module. The function-local static is built on first
// use, and the language makes that safe when two threads get here together.
IdleRoads& Roads()
{
    static IdleRoads roads;
    return roads;
}

intptr_t DispatcherThunk(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    // The idle calls are the plug-in's turn; every other opcode is the host's call.
    if (opcode == effEditIdle || opcode == effIdle)
    {
        // The effect pointer is only compared as an address here and must not be read: its record
        // may already be gone. The gate held by this variable lasts until the turn ends.
        if (const std::shared_ptr<MAudioPluginInterface::Gate> gate = Roads().Find(effect))
            MAudioPluginVSTAdapter::RunTurn(*gate, opcode == effEditIdle);
        return 0;
    }
    MAudioPluginVSTAdapter* adapter = Adapter(effect);
    if (!adapter)
        return 0;
    // Lives until Dispatch has returned, so the whole opcode counts as a host call.
    // ChangeEditorSize asks for that state and then puts its request off instead of calling the
    // host from within the host's own call.
    const MAudioPluginInterface::HostCall call;
    return adapter->Dispatch(opcode, index, value, ptr, opt);
}

void SetParameterThunk(AEffect* effect, int32_t index, float value)
{
    const MAudioPluginInterface::HostCall call;
    if (MAudioPluginVSTAdapter* adapter = Adapter(effect))
        adapter->setParameter(index, value);
}

float GetParameterThunk(AEffect* effect, int32_t index)
{
    const MAudioPluginInterface::HostCall call;
    MAudioPluginVSTAdapter* adapter = Adapter(effect);
    return adapter ? adapter->getParameter(index) : 0.0f;
}

void ProcessReplacingThunk(AEffect* effect, float** inputs, float** outputs, int32_t frames)
{
    if (MAudioPluginVSTAdapter* adapter = Adapter(effect))
        adapter->processReplacing(inputs, outputs, frames);
}

// The accumulating and the 64-bit forms are never announced; they do nothing.
void ProcessThunk(AEffect*, float**, float**, int32_t)
{}
void ProcessDoubleThunk(AEffect*, double**, double**, int32_t)
{}

bool IsDigit(char16_t c)
{
    return c >= '0' && c <= '9';
}

// Names run bus by bus, channels counted from 1. A bus named "Main" with two channels gives "Main
// 1" and "Main 2"; one named "Aux 2" gives "Aux 2 ch 1" and "Aux 2 ch 2", so the bus digit and the
// channel number do not run together. The position in the vector is the host's pin index.
void FillPinNames(std::vector<MString>& names, int32_t buses, int32_t channels, bool input,
                  const MAudioPlugin& plugin)
{
    names.clear();
    for (int32_t b = 0; b < buses; ++b)
    {
        MString stem = input ? plugin.GetInputBusName(b) : plugin.GetOutputBusName(b);
        if (stem.Length() > 0 && IsDigit(stem[stem.Length() - 1]))
            stem.Append(" ch");
        stem.Append(" ");
        for (int32_t k = 1; k <= channels; ++k)
        {
            MString name = stem;
            name.Append(MString::FromInteger(k, 10, 0, u'0'));
            names.push_back(name);
        }
    }
}

// A value text "number unit" ("-7.20 dB") as VST2 hosts show it: the number as the display
// and the unit as the label, so that each fits its 8 bytes. Any other text is the display.
void SplitUnit(const MString& text, MString& number, MString& unit)
{
    // The whole text is the answer until the split is proven, so each early return below leaves a
    // valid result with an empty unit.
    number = text;
    unit = MString();
    const int32_t space = text.ReverseFind(" ", text.Length());
    bool digits = false;
    // What stands before the last space must be built of digits, signs and dots. "1.5 kHz" splits
    // into "1.5" and "kHz"; "Low pass" stops at the L and stays whole.
    for (int32_t i = 0; i < space; ++i)
    {
        const char16_t c = text[i];
        if (!IsDigit(c) && c != '-' && c != '+' && c != '.')
            return;
        digits = digits || IsDigit(c);
    }
    // Refuses texts with no digit before the space, such as "- dB", and texts that end in the
    // space, which have no unit to show.
    if (!digits || space + 1 >= text.Length())
        return;
    number = text.Mid(0, space);
    unit = text.Mid(space + 1, text.Length() - space - 1);
}

// A missing arrangement and a negative count both read as zero channels, so callers can compare
// and clamp the result without further checks.
int32_t ArrangementChannels(const VstSpeakerArrangement* arrangement)
{
    return arrangement ? std::max(arrangement->numChannels, 0) : 0;
}
} // namespace

MAudioPluginVSTAdapter::MAudioPluginVSTAdapter(HostCallback host, MAudioPlugin* plugin, int32_t uniqueId)
    : m_host(host)
{
    // The record is filled with working defaults before anything that can throw. If attaching or
    // constructing fails, the host still gets a record with valid function pointers and a warning
    // is shown; the entries then meet a missing plug-in and give their failure values.
    m_effect.magic = kEffectMagic;
    m_effect.dispatcher = DispatcherThunk;
    m_effect.process = ProcessThunk;
    m_effect.setParameter = SetParameterThunk;
    m_effect.getParameter = GetParameterThunk;
    m_effect.processReplacing = ProcessReplacingThunk;
    m_effect.processDoubleReplacing = ProcessDoubleThunk;
    m_effect.numPrograms = 1;
    m_effect.numInputs = 1;
    m_effect.numOutputs = 2;
    m_effect.flags = effFlagsCanReplacing;
    m_effect.ioRatio = 1.0f;
    m_effect.object = this;
    m_effect.version = 1;
    try
    {
        AttachPlugin(plugin, "VST");
        Construct(uniqueId);
    }
    catch (const MException& e)
    {
        MModule::ShowWarning(e.GetMessage());
    }
    CheckHostName();
    Roads().Add(&m_effect, GetGate());
}

void MAudioPluginVSTAdapter::Construct(int32_t uniqueId)
{
    MAudioPlugin* plugin = GetPlugin();
    m_effect.numParams = plugin->GetHostParameterCount();
    // Answers below 2 are stored as 1, the oldest kind of host. The thresholds further down (2299
    // for the channel count, 99 for the input count) compare against this number.
    const intptr_t version = CallHost(audioMasterVersion);
    m_hostVersion = version < 2 ? 1 : int32_t(version);

    // Zeroed first and terminated by hand afterwards: a host that does not answer leaves an empty
    // name, and one that fills the buffer without a terminator cannot make the conversion read
    // past it.
    char product[256] = {};
    CallHost(audioMasterGetProductString, 0, 0, product);
    product[255] = 0;
    hostName = MString::FromCString(product);
    // The comparison ignores case. For the host named here IsOfflineNow stays false whatever
    // process level it reports.
    m_offlineAllowed = CompareNoCase(hostName, "Dream II") != 0;

    // Two limits apply in turn. A host up to 2299 gets two channels if the plug-in has an input,
    // and this is also written into the plug-in; without surround or ambisonics the bus width is
    // two as well, but only in the local value. A plug-in with maxChannelCount 8 in a 2400 host
    // thus shows 8 channels per bus with surround on and 2 without.
    int32_t channels = plugin->maxChannelCount;
    if (m_hostVersion <= 2299 && plugin->inputBusCount >= 1)
        plugin->maxChannelCount = channels = 2;
    const MPluginProcessOptions& options = MAudioPlugin::ProcessOptions();
    if (!options.surround && !options.ambisonics)
        channels = 2;
    m_channelsPerBus = channels;

    FillPinNames(m_inputPinNames, plugin->inputBusCount, channels, true, *plugin);
    FillPinNames(m_outputPinNames, plugin->GetOutputBusCount(), channels, false, *plugin);
    m_hostInputCount = channels * plugin->inputBusCount;
    m_hostOutputCount = channels * plugin->GetOutputBusCount();
    // Until the host names an arrangement it is taken to feed all declared channels: with two
    // channels per bus and two input buses, m_hostInputCount is 4. setSpeakerArrangement replaces
    // these counts.
    m_fullArrangement = true;
    inputChannelCount = outputChannelCount = plugin->hostChannelsPerBus = channels;
    m_toldInputs = m_toldOutputs = channels;

    // A host of version 99 or lower is told at least two inputs, even when m_hostInputCount is 0.
    // The stored count keeps the plug-in's own figure, so numInputs and m_hostInputCount can
    // differ.
    m_effect.numInputs = (m_hostVersion <= 99 && m_hostInputCount < 3) ? 2 : m_hostInputCount;
    m_effect.numOutputs = m_hostOutputCount;
    m_effect.uniqueID = uniqueId;
    m_effect.flags |= effFlagsCanReplacing | effFlagsProgramChunks;
    // Only a plug-in that takes MIDI and has no audio input is announced as a synth. The flag is
    // read again for the plug-in category and by resume, which then asks the host for MIDI.
    if (MTakesMIDI(*plugin) && (channels == 0 || plugin->inputBusCount == 0))
        m_effect.flags |= effFlagsIsSynth;
    // The record the host reads first carries the latency; nobody to tell yet.
    MAudioPluginInterface::ReportLatency(plugin->GetReportedLatency());
    m_effect.initialDelay = plugin->GetReportedLatency();
    SizeEventLists();
    if (plugin->PrepareEditor())
        m_effect.flags |= effFlagsHasEditor;
}

void MAudioPluginVSTAdapter::SizeEventLists()
{
    // The block size arrives as a pointer-sized integer and is cut to 32 bits before the list
    // doubles and clamps it: 64 frames give 512 records, 1024 give 2048, and 100000 give 65536.
    const int32_t capacity =
        MEventList<VstMidiEvent>::CapacityFor(int32_t(std::min<intptr_t>(m_blockSize, INT32_MAX)));
    m_inEvents.Resize(capacity);
    m_outEvents.Resize(capacity);
    if (m_takenRoom == m_outEvents.Capacity())
        return;
    // Both lists have the same capacity, so one m_taken serves either direction. It is allocated
    // here so that the block itself only copies; it must not be resized while a block runs.
    m_takenRoom = m_outEvents.Capacity();
    m_taken = std::make_unique_for_overwrite<VstMidiEvent[]>(size_t(m_takenRoom));
    // Two words of header (count, reserved), then the pointers.
    m_sending = std::make_unique_for_overwrite<intptr_t[]>(2 + size_t(m_takenRoom));
}

MAudioPluginVSTAdapter::~MAudioPluginVSTAdapter()
{
    // Taken off the registry before the turns are ended: in the other order a new idle call could
    // still find the gate after EndTurns.
    Roads().Remove(&m_effect);
    EndTurns();
    m_effect.object = nullptr;
}

intptr_t MAudioPluginVSTAdapter::CallHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    // Nothing after effClose, also from the rest of a turn that outlives it.
    return m_host && !IsReleased() ? m_host(&m_effect, opcode, index, value, ptr, opt) : 0;
}

// ---------------------------------------------------------------------------------------------
// Dispatcher

intptr_t MAudioPluginVSTAdapter::Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    switch (opcode)
    {
    case effOpen:
        return 0;
    case effClose:
        // It may come on any thread, also while another one gives the instance its idle.
        Roads().Remove(&m_effect);
        // The registry entry is gone before the release starts, so no further idle finds the gate.
        // Nothing of this object is touched afterwards; the answer is a constant.
        ReleaseInstance();
        return 1;
    case effSetProgram:
        // Stored only so that effGetProgram can give it back. One program is announced, and
        // selecting an index loads nothing.
        m_program = int32_t(value);
        return 0;
    case effGetProgram:
        return m_program;
    case effGetProgramName:
        getProgramName(static_cast<char*>(ptr));
        return 1;
    case effGetProgramNameIndexed:
        if (index != 0)
            return 0; // the one program is the only one
        getProgramName(static_cast<char*>(ptr));
        return 1;
    case effGetParamLabel:
        getParameterLabel(index, static_cast<char*>(ptr));
        return 0;
    case effGetParamDisplay:
        getParameterDisplay(index, static_cast<char*>(ptr));
        return 0;
    case effGetParamName:
        getParameterName(index, static_cast<char*>(ptr));
        return 0;
    case effSetSampleRate:
        setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        // Only remembered here. The MIDI buffers follow at the next resume, when SizeEventLists
        // reads the value, so nothing is reallocated under a running block.
        m_blockSize = value;
        return 0;
    case effMainsChanged:
    case effStopProcess:
        // Only effMainsChanged with a non-zero value starts processing. Its zero form and
        // effStopProcess both end the blocks, whatever value the latter carries.
        if (opcode == effMainsChanged && value)
            resume();
        else if (MAudioPlugin* plugin = GetPlugin())
            plugin->EndBlocks(); // no block comes until the next resume
        return 0;
    case effEditGetRect:
        return EditGetRect(static_cast<ERect**>(ptr));
    case effEditOpen:
        return EditOpen(ptr);
    case effEditClose:
        EditClose();
        return 1;
    case effEditKeyDown:
    case effEditKeyUp:
        // index: the character, value: the virtual key, opt: the modifiers (bit 0 Shift).
        if (MAudioPlugin* plugin = GetPlugin())
            return MGuarded<bool>("MAudioPluginVSTAdapter::onKeyDown", false, [&] {
                       return MProcessHostKey(*plugin, index, int32_t(value), (int32_t(opt) & 1) != 0,
                                              opcode == effEditKeyDown);
                   })
                       ? 1
                       : 0;
        return 0;
    case effGetChunk:
        return ptr ? getChunk(static_cast<void**>(ptr)) : 0;
    case effSetChunk:
        return setChunk(ptr, int32_t(value));
    case effProcessEvents:
        return processEvents(static_cast<const VstEvents*>(ptr));
    case effGetParameterProperties:
        return getParameterProperties(index, static_cast<VstParameterProperties*>(ptr)) ? 1 : 0;
    case effCanBeAutomated:
        return index >= 0 && index < m_effect.numParams ? 1 : 0;
    case effGetInputProperties:
        return getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetOutputProperties:
        return getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetPlugCategory:
        return (m_effect.flags & effFlagsIsSynth) ? 2 : 0;
    case effSetSpeakerArrangement:
        return setSpeakerArrangement(reinterpret_cast<const VstSpeakerArrangement*>(value),
                                     static_cast<const VstSpeakerArrangement*>(ptr))
                   ? 1
                   : 0;
    case effGetSpeakerArrangement:
        // No arrangement is handed out. Both of the host's pointers are set to null so that it
        // does not read what they held before the call.
        if (value)
            *reinterpret_cast<VstSpeakerArrangement**>(value) = nullptr;
        if (ptr)
            *static_cast<VstSpeakerArrangement**>(ptr) = nullptr;
        return 0;
    case effGetEffectName:
        return getEffectName(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorString:
        return getVendorString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetProductString:
        return getProductString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorVersion:
        return kVendorVersion;
    case effCanDo:
        return ptr ? canDo(static_cast<const char*>(ptr)) : 0;
    case effGetMidiKeyName:
        return getMidiKeyName(index, static_cast<MidiKeyName*>(ptr)) ? 1 : 0;
    case 58: // effGetVstVersion
        return 2400;
    case effSetProcessPrecision:
        // Zero stands for 32-bit samples, the one precision accepted; the 64-bit entry does no
        // processing.
        return value == 0 ? 1 : 0;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// The editor: the root is made by the open and destroyed by the close, on the GUI thread (a
// size query before the open measures on a root it destroys again): VST2 names no thread for
// effClose, and a root kept past the close would go on a host's worker while its controls
// still take the parameters' notices that another instance's editor delivers on the GUI
// thread. effEditIdle drives the GUI timer.

intptr_t MAudioPluginVSTAdapter::EditGetRect(ERect** rect)
{
    if (!rect)
        return 0;
    *rect = nullptr;
    MAudioPlugin* plugin = GetPlugin();
    int32_t width = 0, height = 0;
    if (!plugin || !MGuarded<bool>("MAudioPluginVSTAdapter::getRect", false,
                                   [&] { return plugin->GetEditorSize(width, height); }))
        return 0;
    MEditorSizeForHost(width, height, 1.0, width, height);
    // The record's fields are 16 bits wide, so larger sizes stop at 32767 instead of wrapping to
    // negative numbers. The order is top, left, bottom, right. The host gets a pointer to this
    // member, which therefore has to outlive the call; the next query overwrites it.
    m_editorRect = ERect{0, 0, int16_t(std::min(height, 32767)), int16_t(std::min(width, 32767))};
    *rect = &m_editorRect;
    return 1;
}

intptr_t MAudioPluginVSTAdapter::EditOpen(void* parent)
{
    MAudioPlugin* plugin = GetPlugin();
    if (!plugin || m_editorOpening)
        return 0;
    // Refuses a second open that arrives while the first is still running, for example when the
    // host handles messages during it. MGuarded turns an exception into false, so the flag is
    // cleared on that path too.
    m_editorOpening = true;
    // The window's first sizing while it opens never asks the host to resize.
    bool opened = false;
    {
        // While this guard is held, a ChangeEditorSize that comes out of OpenEditor cannot enter
        // the same guard and returns false before it reaches the host.
        const MReentryGuard sizing(editorResizeGuard);
        opened = MGuarded<bool>("MAudioPluginVSTAdapter::open", false,
                                [&] { return plugin->OpenEditor(reinterpret_cast<uintptr_t>(parent)); });
    }
    m_editorOpening = false;
    return opened ? 1 : 0;
}

void MAudioPluginVSTAdapter::EditClose()
{
    if (MAudioPlugin* plugin = GetPlugin())
        MGuarded<int>("MAudioPluginVSTAdapter::close", 0, [&] {
            plugin->DestroyPluginWindow();
            return 0;
        });
}

// Asks the host to resize the editor window. True means the host agreed or the request was queued;
// in the queued case the host's later answer reaches nobody. False means there is no open editor,
// a resize is already under way, or the host refused.
bool MAudioPluginVSTAdapter::ChangeEditorSize(int32_t width, int32_t height)
{
    MAudioPlugin* plugin = GetPlugin();
    if (!plugin || !plugin->GetEditorRoot() || !plugin->IsEditorOpen())
        return false;
    // Asked inside a host call (a loaded zoom): on our next turn.
    if (IsInsideHostCall())
    {
        ToHost([this, width, height] { ChangeEditorSize(width, height); });
        return true;
    }
    // A resize the host answers with a size of its own must not come back here.
    MReentryGuard resizing(editorResizeGuard);
    if (!resizing.Entered())
        return false;
    // Width travels in the index argument and height in the value argument. Zero counts as a
    // refusal and leaves the editor unfitted.
    if (CallHost(audioMasterSizeWindow, width, height) == 0)
        return false;
    // The host answers yes and says no size: its window may have come out smaller than asked.
    MGuarded<int>("MAudioPluginVSTAdapter::ChangeEditorSize", 0, [&] {
        plugin->FitEditorToHostWindow();
        return 0;
    });
    return true;
}

// Static because the idle call has only the gate, not a proven live adapter. The cast holds
// because the registry this gate came from is filled only by this class's constructor.
void MAudioPluginVSTAdapter::RunTurn(Gate& gate, bool editor)
{
    MRunTurn(gate, true, editor, "MAudioPluginVSTAdapter::idle",
             [](MAudioPluginInterface& instance) { static_cast<MAudioPluginVSTAdapter&>(instance).TickTimer(); });
}

void MAudioPluginVSTAdapter::TickTimer()
{
    // The interface's 100 ms step, driven from the host's idle calls on its GUI thread.
    const int64_t now = MPlatformMilliseconds();
    // Idle calls may come far more often than the step. After a step at 1000 ms, an idle at 1050
    // does nothing and one at 1100 runs the next.
    if (now - m_lastTimer < 100)
        return;
    // Set before the work, so a step that throws waits its full 100 ms like any other instead of
    // being tried again at each idle call.
    m_lastTimer = now;
    MGuarded<int>("MAudioPluginVSTAdapter::idle", 0, [&] {
        // Both lists are read on each step and their new drops added up. This is the one caller of
        // TakeNewDrops, which keeps its last reported total without synchronisation.
        MReportDroppedEvents("VST2", m_inEvents.TakeNewDrops() + m_outEvents.TakeNewDrops());
        OnTimer();
        return 0;
    });
}

// Asks the host afresh each time, so a change between real-time and offline rendering is noticed
// at the next block, sample-rate call or resume.
bool MAudioPluginVSTAdapter::IsOfflineNow()
{
    return CallHost(audioMasterGetCurrentProcessLevel) == kVstProcessLevelOffline && m_offlineAllowed;
}

void MAudioPluginVSTAdapter::setSampleRate(float rate)
{
    MGuarded<int>("MAudioPluginVSTAdapter::setSampleRate", 0, [&] {
        m_sampleRate = rate;
        SetOfflineMode(IsOfflineNow());
        // A rate of 100 or less is kept in m_sampleRate but never reaches the processing set-up,
        // which keeps the rate it had. The offline mode is updated in either case.
        if (rate > 100.0f)
        {
            SetSampleRate(rate);
            UpdateSetup(false);
        }
        return 0;
    });
}

void MAudioPluginVSTAdapter::resume()
{
    MGuarded<int>("MAudioPluginVSTAdapter::resume", 0, [&] {
        // The order matters. The event buffers are resized while no block runs; the pin query sets
        // m_firstInputOnly, which ApplyChannelCounts reads; and UpdateSetup comes last so that it
        // works with the new offline mode and channel counts.
        SizeEventLists();
        if ((m_effect.flags & effFlagsIsSynth) || canDo("receiveVstMidiEvent") == 1)
            CallHost(audioMasterWantMidi, 0, 1);
        SetOfflineMode(IsOfflineNow());
        AskConnectedInputs();
        ApplyChannelCounts();
        UpdateSetup(false);
        return 0;
    });
}

void MAudioPluginVSTAdapter::AskConnectedInputs()
{
    // A host that keeps the pins on a mono track may feed the second input silence and tell
    // it only here (Ardour with strict I/O): that input is then no channel. A pin that reads
    // unconnected while every pin does is no answer: Ardour says so at the first resume of
    // every track, before it has connected anything.
    m_firstInputOnly = false;
    // Only the pins of the first bus can decide for mono. With fewer than two of them there is no
    // second input to rule out, and m_firstInputOnly stays false.
    const int32_t pins = m_effect.numInputs, main = std::min(m_channelsPerBus, pins);
    if (main < 2)
        return;
    bool any = false, firstOnly = true;
    for (int32_t pin = 0; pin < pins; ++pin)
    {
        // The answer is inverted: 0 means connected. A host that does not know the question also
        // answers 0, so its pins count as connected and the stereo set-up stays.
        const bool connected = CallHost(audioMasterPinConnected, pin, 0) == 0;
        any = any || connected;
        // Holds only while pin 0 is connected and the other pins of the first bus are not. Pins 0
        // and 1 reading yes, no give mono; yes, yes and no, no both clear it. Pins of later buses,
        // such as a side chain, only count towards any.
        if (pin < main && connected != (pin == 0))
            firstOnly = false;
    }
    m_firstInputOnly = any && firstOnly;
}

void MAudioPluginVSTAdapter::ApplyChannelCounts()
{
    // A mono output or one connected input makes a mono set-up on the first input channel,
    // as in the VST3 adapter.
    const int32_t ins = m_toldOutputs >= 2 && !m_firstInputOnly ? m_toldInputs : std::min(m_toldInputs, 1);
    SetChannelCounts(ins, m_toldOutputs >= 2 ? m_toldOutputs : 1);
}

// Returns the state's size in bytes and points the host at m_chunk's own memory, which stays valid
// until the next getChunk refills it. On failure the size is 0 and the pointer stays null, since
// it is set only after the size check.
int32_t MAudioPluginVSTAdapter::getChunk(void** data)
{
    return MGuarded<int32_t>("MAudioPluginVSTAdapter::getChunk", 0, [&] {
        *data = nullptr;
        if (!GetChunk(m_chunk))
            return 0;
        if (m_chunk.GetSize() > INT32_MAX)
            throw MException("MAudioPluginVSTAdapter::getChunk", "The state is too large for the host.");
        *data = m_chunk.GetData();
        return int32_t(m_chunk.GetSize());
    });
}

int32_t MAudioPluginVSTAdapter::setChunk(const void* data, int32_t size)
{
    return MGuarded<int32_t>("MAudioPluginVSTAdapter::setChunk", 0,
                             [&] { return data && size > 0 && SetChunk(data, size) ? 1 : 0; });
}

void MAudioPluginVSTAdapter::setParameter(int32_t index, float value)
{
    MGuarded<int>("MAudioPluginVSTAdapter::setParameter", 0, [&] {
        MAudioPlugin* plugin = GetPlugin();
        // NaN has to be stopped here, because std::clamp passes it through unchanged. Finite
        // values outside the range are limited instead: 1.7 becomes 1.
        if (!plugin || !std::isfinite(value))
            return 0;
        const float limited = std::clamp(value, 0.0f, 1.0f);
        // Index and value share one atomic word, the index in the upper 32 bits and the float's
        // bits in the lower, so a reader never pairs one call's index with another's value. Index
        // 3 with 0.5 is stored as 0x000000033F000000. Relaxed order is enough because no other
        // data depends on it.
        m_lastSet.store(uint64_t(uint32_t(index)) << 32 | std::bit_cast<uint32_t>(limited),
                        std::memory_order_relaxed);
        // VST2 values carry no sample position: they apply at the end of the next block.
        plugin->ReceiveHostValue(kNoSamplePosition, index, double(limited));
        return 0;
    });
}

float MAudioPluginVSTAdapter::getParameter(int32_t index)
{
    return MGuarded<float>("MAudioPluginVSTAdapter::getParameter", 0.0f, [&] {
        double value = 0;
        MAudioPlugin* plugin = GetPlugin();
        if (!plugin)
            return 0.0f;
        if (MReadHostNormalized(*plugin, index, value))
            return float(value);
        // The list is busy (a block applying queued values): a row just set reads as set.
        const uint64_t last = m_lastSet.load(std::memory_order_relaxed);
        // Only the latest set is remembered. After setParameter(3, 0.5), a busy read of index 3
        // gives 0.5 and one of index 4 gives 0. The sign test keeps a negative index from matching
        // a negative one stored earlier.
        return index >= 0 && uint32_t(last >> 32) == uint32_t(index) ? std::bit_cast<float>(uint32_t(last)) : 0.0f;
    });
}

void MAudioPluginVSTAdapter::WriteRowText(int32_t index, char* text, int32_t which, const char* where)
{
    if (!text)
        return;
    // Emptied before the guarded part, so an exception leaves the host an empty string instead of
    // its old buffer contents.
    text[0] = 0;
    MGuarded<int>(where, 0, [&] {
        MString value;
        MAudioPlugin* plugin = GetPlugin();
        const MRowText kind = MRowText(which);
        // The row has no separate unit text to ask for here: a label query fetches the value text
        // as well, and SplitUnit takes the part after the number. Display and label therefore come
        // from two separate reads of the value.
        if (plugin)
            MReadHostRowText(*plugin, index, kind == MRowText::Name ? kind : MRowText::Value, value);
        if (kind == MRowText::Name)
            value = MAbbreviate(value, 24);
        else
        {
            MString number, unit;
            SplitUnit(value, number, unit);
            value = kind == MRowText::Value ? number : unit;
        }
        // Hosts give the documented 8 bytes for every parameter text.
        MCopyTextToHost(value, text, kVstMaxParamStrLen);
        return 0;
    });
}

void MAudioPluginVSTAdapter::getParameterName(int32_t index, char* text)
{
    WriteRowText(index, text, int32_t(MRowText::Name), "MAudioPluginVSTAdapter::getParameterName");
}

void MAudioPluginVSTAdapter::getParameterDisplay(int32_t index, char* text)
{
    WriteRowText(index, text, int32_t(MRowText::Value), "MAudioPluginVSTAdapter::getParameterDisplay");
}

void MAudioPluginVSTAdapter::getParameterLabel(int32_t index, char* text)
{
    WriteRowText(index, text, int32_t(MRowText::Label), "MAudioPluginVSTAdapter::getParameterLabel");
}

bool MAudioPluginVSTAdapter::getParameterProperties(int32_t index, VstParameterProperties* properties)
{
    if (!properties || index < 0 || index >= m_effect.numParams)
        return false;
    return MGuarded<bool>("MAudioPluginVSTAdapter::getParameterProperties", false, [&] {
        MAudioPlugin* plugin = GetPlugin();
        MString name;
        int32_t steps = 0;
        double defaultValue = 0;
        // Name and shape must both be read before the host's record is touched, so a false answer
        // leaves its contents as they were.
        if (!plugin || !MReadHostRowText(*plugin, index, MRowText::Name, name) ||
            !MReadHostRowShape(*plugin, index, steps, defaultValue))
            return false;
        *properties = VstParameterProperties{};
        // Shortened to one character less than the field, which leaves room for the terminator.
        // The long and the short label are both abbreviated from the full name, not one from the
        // other.
        MCopyTextToHost(MAbbreviate(name, kVstMaxLabelLen - 1), properties->label, kVstMaxLabelLen);
        MCopyTextToHost(MAbbreviate(name, kVstMaxShortLabelLen - 1), properties->shortLabel,
                        kVstMaxShortLabelLen);
        if (steps == 2)
            properties->flags = kVstParameterIsSwitch;
        else if (steps > 2)
        {
            // Steps count positions, so the highest integer is one less: 21 steps give a maximum
            // of 20 and a large step of 20 / 10 = 2. With 5 steps the division gives 0 and
            // std::max lifts the large step to 1. Continuous rows keep the cleared record.
            properties->flags = kVstParameterUsesIntegerMinMax | kVstParameterUsesIntStep;
            properties->maxInteger = steps - 1;
            properties->stepInteger = 1;
            properties->largeStepInteger = std::max(1, (steps - 1) / 10);
        }
        return true;
    });
}

void MAudioPluginVSTAdapter::getProgramName(char* text)
{
    if (!text)
        return;
    // The one program is what the editor's preset bar shows: the loaded preset's name, or the
    // default state's until a preset is loaded.
    const MString name = MGuarded<MString>("MAudioPluginVSTAdapter::getProgramName", MString(), [&] {
        MAudioPlugin* plugin = GetPlugin();
        return plugin ? MString(plugin->GetCurrentPresetName(MString())) : MString();
    });
    MCopyTextToHost(name, text, kVstMaxProgNameLen);
}

bool MAudioPluginVSTAdapter::PinProperties(int32_t index, const std::vector<MString>& names,
                                           VstPinProperties* properties)
{
    if (!properties || index < 0 || index >= int32_t(names.size()))
        return false;
    MCopyTextToHost(names[size_t(index)], properties->label, kVstMaxLabelLen);
    // The type follows the bus width chosen in Construct, not the arrangement the host set later,
    // so the pins of an instance share one description. The widths 1, 2 and 8 have a named
    // arrangement; others are announced as user defined.
    switch (m_channelsPerBus)
    {
    case 1:
        properties->flags = kVstPinIsActive;
        properties->arrangementType = kSpeakerArrMono;
        break;
    case 2:
        properties->flags = kVstPinIsActive | kVstPinIsStereo;
        properties->arrangementType = kSpeakerArrStereo;
        break;
    case 8:
        properties->flags = kVstPinIsActive | kVstPinUseSpeaker;
        properties->arrangementType = kSpeakerArr80Music;
        break;
    default:
        properties->flags = kVstPinIsActive | kVstPinUseSpeaker;
        properties->arrangementType = kSpeakerArrUserDefined;
        break;
    }
    return true;
}

bool MAudioPluginVSTAdapter::getInputProperties(int32_t index, VstPinProperties* properties)
{
    return MGuarded<bool>("MAudioPluginVSTAdapter::getInputProperties", false,
                          [&] { return PinProperties(index, m_inputPinNames, properties); });
}

bool MAudioPluginVSTAdapter::getOutputProperties(int32_t index, VstPinProperties* properties)
{
    return MGuarded<bool>("MAudioPluginVSTAdapter::getOutputProperties", false,
                          [&] { return PinProperties(index, m_outputPinNames, properties); });
}

bool MAudioPluginVSTAdapter::setSpeakerArrangement(const VstSpeakerArrangement* inputs,
                                                   const VstSpeakerArrangement* outputs)
{
    return MGuarded<bool>("MAudioPluginVSTAdapter::setSpeakerArrangement", false, [&] {
        MAudioPlugin* plugin = GetPlugin();
        if (!plugin)
            return false;
        const int32_t c = m_channelsPerBus;
        const int32_t inBuses = plugin->inputBusCount, outBuses = plugin->GetOutputBusCount();
        int32_t in = ArrangementChannels(inputs);
        const int32_t out = ArrangementChannels(outputs);
        // More channels than the declared buses hold are refused before any member changes, so a
        // false answer leaves the previous arrangement in force.
        if (in > c * inBuses || out > c * outBuses)
            return false;
        if (inBuses == 0)
            in = 0;
        m_hostInputCount = in;
        m_hostOutputCount = out;
        // Example with 2 channels per bus, two input buses and one output bus: a host that gives 2
        // in and 2 out falls short of the 4 inputs, so this is false, m_toldInputs is 2, and
        // processReplacing takes the table path with the second input bus left empty.
        m_fullArrangement = in == inBuses * c && out == outBuses * c;
        m_toldInputs = std::min(in, c);
        m_toldOutputs = std::min(out, c);
        ApplyChannelCounts();
        return true;
    });
}

bool MAudioPluginVSTAdapter::getEffectName(char* text)
{
    return MGuarded<bool>("MAudioPluginVSTAdapter::getEffectName", false, [&] {
        MCopyTextToHost(GetPlugin() ? GetPlugin()->pluginName : MString(), text, kVstMaxEffectNameLen);
        return true;
    });
}

bool MAudioPluginVSTAdapter::getVendorString(char* text)
{
    return MGuarded<bool>("MAudioPluginVSTAdapter::getVendorString", false, [&] {
        MCopyTextToHost(MGetProductInfo().vendor, text, kVstMaxVendorStrLen);
        return true;
    });
}

bool MAudioPluginVSTAdapter::getProductString(char* text)
{
    return MGuarded<bool>("MAudioPluginVSTAdapter::getProductString", false, [&] {
        MCopyTextToHost(GetPlugin() ? GetPlugin()->pluginName : MString(), text, kVstMaxProductStrLen);
        return true;
    });
}

// The answers are 1 for yes, -1 for no and 0 for a question not known here or when no plug-in is
// attached. The match is exact and case-sensitive. resume puts its own question through this
// method to decide whether to ask the host for MIDI.
int32_t MAudioPluginVSTAdapter::canDo(const char* text)
{
    const MAudioPlugin* plugin = GetPlugin();
    if (!text || !plugin)
        return 0;
    const auto is = [text](std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (std::strcmp(text, name) == 0)
                return true;
        return false;
    };
    if (is({"receiveVstEvents", "receiveVstEvent", "receiveVstMidiEvents", "receiveVstMidiEvent"}))
        return MTakesMIDI(*plugin) ? 1 : -1;
    if (is({"sendVstEvents", "sendVstEvent", "sendVstMidiEvents", "sendVstMidiEvent"}))
        return MGivesMIDI(*plugin) ? 1 : -1;
    if (is({"midiProgramNames", "plugAsChannelInsert", "canMono", "plugAsSend", "receiveVstTimeInfo"}))
        return 1;
    if (is({"bypass"}))
        return -1;
    return 0;
}

bool MAudioPluginVSTAdapter::getMidiKeyName(int32_t channel, MidiKeyName* key)
{
    (void)channel;
    (void)key;
    return false; // no plug-in class of this product names its keys
}

// ---------------------------------------------------------------------------------------------
// The plug-in's way to the host

void MAudioPluginVSTAdapter::BeginEdit(int32_t index)
{
    CallHost(audioMasterBeginEdit, index);
}

void MAudioPluginVSTAdapter::EndEdit(int32_t index)
{
    CallHost(audioMasterEndEdit, index);
}

void MAudioPluginVSTAdapter::PerformEdit(int32_t index, double normalized)
{
    MAudioPlugin* plugin = GetPlugin();
    if (!plugin)
        return;
    // Raised before the value is set and lowered only after the host has been told, so a host that
    // answers the automation notice by calling setParameter at once finds the depth still raised.
    plugin->automationSending.fetch_add(1);
    // Still useful although the plug-in drops the value: setParameter records it in m_lastSet
    // first, so a getParameter during a busy block can answer with it.
    setParameter(index, float(normalized)); // dropped: the depth is raised
    CallHost(audioMasterAutomate, index, 0, nullptr, float(normalized));
    // fetch_sub returns the value before the subtraction. Normally that is 1 or more and nothing
    // else happens; 0 or less means the counter has gone negative, and it is set back to 0.
    if (plugin->automationSending.fetch_sub(1) <= 0)
        plugin->automationSending.store(0);
}

void MAudioPluginVSTAdapter::ReportLatency(int32_t samples)
{
    MGuarded<int>("MAudioPluginVSTAdapter::ReportLatency", 0, [&] {
        MAudioPluginInterface::ReportLatency(samples);
        // Written before the host is told, since the host reads the delay from this record when it
        // handles the change. The notice itself goes through ToHost instead of being sent from
        // here.
        m_effect.initialDelay = samples;
        ToHost([this] { CallHost(audioMasterIOChanged); });
        return 0;
    });
}

void MAudioPluginVSTAdapter::NotifyValuesChanged()
{
    // Loads that come while one update waits (no editor open for long) join it.
    if (m_displayPending.exchange(true))
        return;
    ToHost([this] {
        // Cleared before the host is called: a change that arrives during the call then queues an
        // update of its own instead of being swallowed by this one.
        m_displayPending.store(false);
        CallHost(audioMasterUpdateDisplay);
    });
}

void MAudioPluginVSTAdapter::UpdateParameterNames()
{
    MGuarded<int>("MAudioPluginVSTAdapter::UpdateParameterNames", 0, [&] {
        // Shares the pending flag with value changes, so new names and new values that come close
        // together reach the host as one display update.
        NotifyValuesChanged();
        return 0;
    });
}

void MAudioPluginVSTAdapter::GenerateMIDIEvent(int32_t offset, const uint8_t bytes[4])
{
    // The plug-in generates on the audio thread: the list is only tried.
    m_outEvents.Append(false, [&](VstMidiEvent& e) {
        // The list hands out unwritten memory, so the whole record is reset first; fields not set
        // below would otherwise carry leftover bytes to the host.
        e = VstMidiEvent{};
        e.type = kVstMidiType;
        e.byteSize = int32_t(sizeof(VstMidiEvent));
        e.deltaFrames = offset;
        std::memcpy(e.midiData, bytes, 4);
    });
}

// ---------------------------------------------------------------------------------------------
// Processing

int32_t MAudioPluginVSTAdapter::processEvents(const VstEvents* events)
{
    return MGuarded<int32_t>("MAudioPluginVSTAdapter::processEvents", 1, [&] {
        if (!events || events->numEvents <= 0)
            return 1;
        // Each MIDI event is copied because the host owns the originals. Null entries and other
        // event types are skipped. The host is answered with 1 even when the list is full; such a
        // loss shows only in the drop count that TickTimer reports.
        for (int32_t i = 0; i < events->numEvents; ++i)
        {
            const VstEvent* e = events->events[i];
            if (e && e->type == kVstMidiType)
                m_inEvents.Append(true,
                                  [e](VstMidiEvent& record) { std::memcpy(&record, e, sizeof(record)); });
        }
        return 1;
    });
}

void MAudioPluginVSTAdapter::ReadHostPosition(bool offline)
{
    // Reset for each block, so a field the host does not mark as valid falls back to its default
    // instead of keeping the last block's value. If the host gives no time record, the defaults
    // stand for the whole block.
    playback = MPlaybackInfo{};
    const auto* info = reinterpret_cast<const VstTimeInfo*>(
        CallHost(audioMasterGetTime, 0,
                 kVstTransportChanged | kVstTransportPlaying | kVstTransportCycleActive |
                     kVstAutomationWriting | kVstAutomationReading | kVstPpqPosValid | kVstTempoValid |
                     kVstBarsValid | kVstCyclePosValid | kVstTimeSigValid));
    if (!info)
        return;
    // A position of zero during an offline render is taken as not supplied and leaves the default;
    // in real time zero is accepted as the start of the song. The quarter-note position below
    // follows the same rule.
    if (!(offline && info->samplePos <= 1e-10))
        playback.samplePosition = int64_t(std::nearbyint(info->samplePos));
    if ((info->flags & kVstTempoValid) && info->tempo > 1.0)
        playback.tempo = info->tempo;
    if ((info->flags & kVstPpqPosValid) && !(offline && info->ppqPos <= 1e-10))
        playback.position = info->ppqPos;
    int32_t d = 4;
    if ((info->flags & kVstTimeSigValid) && info->timeSigNumerator != 0)
    {
        playback.numerator = info->timeSigNumerator;
        playback.denominator = info->timeSigDenominator;
        d = info->timeSigDenominator;
    }
    if (info->flags & kVstBarsValid)
    {
        // Bar starts are snapped to the grid the time signature allows, which removes rounding
        // noise from the host. With an eighth denominator k is 8 / 4 = 2, so 10.4999 becomes 21 /
        // 2 = 10.5; with 4 or less k is 1 and the result is a whole quarter.
        const int32_t k = std::max(1, d / 4);
        playback.barStart = std::nearbyint(info->barStartPos * k) / k;
    }
    if (info->cycleStartPos < info->cycleEndPos - 1e-10)
    {
        playback.loopStart = info->cycleStartPos;
        playback.loopEnd = info->cycleEndPos;
    }
    // An offline render counts as playing even if the host leaves its transport flag off.
    if (offline || (info->flags & kVstTransportPlaying))
        playback.flags |= MPlaybackInfo::Playing;
}

int32_t MAudioPluginVSTAdapter::TakeEvents(MEventList<VstMidiEvent>& list)
{
    // The plug-in and the host are called after the list's lock is released. A host thread
    // that is appending keeps the events for the next block.
    int32_t count = 0;
    list.Drain([&](const VstMidiEvent* records, int32_t n) {
        // Drain empties the list after this copy, and the limit keeps the copy within m_taken. If
        // the lock is held elsewhere the lambda does not run and count stays 0, which the callers
        // treat as no events.
        count = std::min(n, m_takenRoom);
        std::copy_n(records, count, m_taken.get());
    });
    return count;
}

void MAudioPluginVSTAdapter::ReceiveIncomingEvents()
{
    // Needs an attached plug-in, which processReplacing has checked. The events must be scheduled
    // before SendOutgoingEvents, which reuses m_taken.
    const int32_t count = TakeEvents(m_inEvents);
    MAudioPlugin* plugin = GetPlugin();
    for (int32_t i = 0; i < count; ++i)
        plugin->ScheduleMIDIEvent(m_taken[size_t(i)].deltaFrames, m_taken[size_t(i)].midiData);
}

void MAudioPluginVSTAdapter::SendOutgoingEvents()
{
    const int32_t count = TakeEvents(m_outEvents);
    if (count == 0 || !m_host)
        return;
    // Events are listed in the order they were generated, which need not be the order of their
    // offsets: offsets 40, 10, 25 go out as 10, 25, 40.
    MSortByOffset(m_taken.get(), count, [](const VstMidiEvent& e) { return e.deltaFrames; });
    auto* sending = reinterpret_cast<VstEvents*>(m_sending.get());
    sending->numEvents = count;
    sending->reserved = 0;
    // The pointer array starts after the two header words that SizeEventLists reserved. The
    // pointers lead into m_taken, so neither buffer may be changed until the host call has
    // returned.
    auto** pointers = reinterpret_cast<VstEvent**>(m_sending.get() + 2);
    for (int32_t i = 0; i < count; ++i)
        pointers[i] = reinterpret_cast<VstEvent*>(&m_taken[size_t(i)]);
    CallHost(audioMasterProcessEvents, 0, 0, sending);
}

// Spreads the host's channel list over a table with s slots per bus. With c = 2, s = 4 and one
// stereo bus supplied out of two, the table reads L, R, R, R and then four nulls. The caller must
// provide s * busCount slots.
void MAudioPluginVSTAdapter::MapHostChannels(float** host, int32_t hostCount, int32_t busCount, float** table)
{
    const MAudioPlugin* plugin = GetPlugin();
    const int32_t c = plugin->hostChannelsPerBus, s = plugin->channelStride;
    int32_t h = 0, slot = 0;
    for (int32_t b = 0; b < busCount; ++b)
    {
        // A bus is left out when the host's list has ended or its first channel is null. The host
        // position still moves on by c, so the next bus reads its own channels.
        if (h >= hostCount || !host[h])
        {
            for (int32_t k = 0; k < s; ++k)
                table[slot++] = nullptr;
            h += c;
            continue;
        }
        float* last = nullptr;
        for (int32_t k = 0; k < c; ++k)
        {
            // A bus the host feeds only in part repeats the list's last channel: with hostCount 1
            // and c = 2 both slots point to channel 0. The test above ensures that hostCount is at
            // least 1 here.
            last = host[std::min(h, hostCount - 1)];
            table[slot++] = last;
            ++h;
        }
        // Slots beyond the host's width repeat the bus's last channel, so within a supplied bus
        // they are null only if that channel was null.
        for (int32_t k = c; k < s; ++k)
            table[slot++] = last;
    }
}

void MAudioPluginVSTAdapter::processReplacing(float** inputs, float** outputs, int32_t frames)
{
    if (!outputs || frames <= 0)
        return;
    const bool completed = MGuarded<bool>("MAudioPluginVSTAdapter::processReplacing", false, [&] {
        MAudioPlugin* plugin = GetPlugin();
        if (!plugin)
            return false;
        // This thread is the audio thread now: its values between blocks go in as the block's.
        plugin->ClaimBlockThread();
        const bool offline = IsOfflineNow();
        // Process level, position and incoming events are taken in before the audio, so they apply
        // to this block and not to the next.
        TakeProcessLevel(offline);
        ReadHostPosition(offline);
        ReceiveIncomingEvents();
        const int32_t c = plugin->hostChannelsPerBus, s = plugin->channelStride;
        const int32_t inBuses = plugin->inputBusCount, outBuses = plugin->GetOutputBusCount();
        // The host's arrays can be used as they are when they already have the table's layout: all
        // channels supplied and either no padding between buses or only one bus on each side,
        // where no later bus could be misplaced.
        if (m_fullArrangement && (c == s || (inBuses == 1 && outBuses == 1)))
        {
            ProcessAudio(inputs, outputs, frames);
            return true;
        }
        float* inTable[MAudioPlugin::kMaxChannelSlots] = {};
        float* outTable[MAudioPlugin::kMaxChannelSlots] = {};
        // The tables are fixed arrays on the stack, and MapHostChannels writes without a bound of
        // its own, so this test has to come before it. When it fails the block ends without
        // processing.
        if (s * inBuses > MAudioPlugin::kMaxChannelSlots || s * outBuses > MAudioPlugin::kMaxChannelSlots)
            return false;
        // Without inputs the table keeps the nulls it was initialised with, so the plug-in sees
        // its input buses as absent.
        if (inputs)
            MapHostChannels(inputs, m_hostInputCount, inBuses, inTable);
        MapHostChannels(outputs, m_hostOutputCount, outBuses, outTable);
        ProcessAudio(inTable, outTable, frames);
        return true;
    });
    // After a failed block the generated events stay in m_outEvents and go out with the next block
    // that completes.
    if (completed)
        SendOutgoingEvents();
}

// ---------------------------------------------------------------------------------------------
// Entries

extern "C" MAudioPluginVSTAdapter* MVST2DispatchCreateInstance(const char* name, const char* text,
                                                               int32_t uniqueId, HostCallback host)
{
    // No exception may cross the C boundary to the host, so both handlers end in a null result,
    // which MVST2PluginMain passes on as no effect. An MException ends quietly; other exceptions
    // are traced.
    try
    {
        // The plug-in goes before the descriptor's module reference on every path.
        const MHeldInstanceDescriptor held(name, text);
        std::unique_ptr<MAudioPlugin> plugin(MCreateProductPlugin(held.descriptor));
        return new MAudioPluginVSTAdapter(host, plugin.release(), uniqueId);
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("VST Plugin main");
    }
    return nullptr;
}

AEffect* MVST2PluginMain(HostCallback host)
{
    // The host is asked for its version before a plug-in is made, with a null effect because no
    // record exists yet. A host that answers 0 is refused, and nothing has to be undone.
    if (!host || host(nullptr, audioMasterVersion, 0, 0, nullptr, 0) == 0)
        return nullptr;
    MAudioPluginVSTAdapter* adapter =
        MVST2DispatchCreateInstance("Thrumwell", "", FourCC('T', 'h', 'r', 'm'), host);
    return adapter ? adapter->GetEffect() : nullptr;
}
