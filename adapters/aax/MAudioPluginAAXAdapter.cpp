/*
 * Connects one plug-in instance to the host's effect-parameters calls. Parameters are addressed by
 * text identifiers that RowOf turns into rows; values from the host go to the plug-in, while the
 * plug-in's own edits go out as requests through the controller and come back through
 * UpdateParameterNormalizedValue. EffectInit creates the parameter objects and, through
 * PreparePlugin, sets the channel counts that Process uses. State is stored by the size query,
 * kept in m_chunkCache and copied out by the chunk query. A render call refreshes the playback
 * information, schedules incoming MIDI, renders, and then posts the outgoing MIDI.
 */
#include "adapters/aax/MAudioPluginAAXAdapter.h"

#include "adapters/aax/MAAXGUI.h"

#include "adapters/shared/MAdapterSupport.h"
#include "core/events/MReentryGuard.h"
#include "core/errors/MException.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/automation/MAutomationRamps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

using namespace aax;

namespace
{
std::string To8Bit(const MString& text)
{
    const MBuffer bytes = text.ToBytes(false);
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), size_t(bytes.GetSize()));
}

// Text of at most n characters comes back whole. A negative n is raised to 0, so it gives an empty
// text and never a negative length.
MString Cut(const MString& text, int32_t n)
{
    return text.Length() > n ? text.Mid(0, std::max(n, 0)) : text;
}

// Reading ends at size or at the first zero byte, whichever comes first, and null data gives an
// empty text. Each byte becomes one character through uint8_t: 0xE9 turns into U+00E9, where a
// signed char would be widened to 0xFFE9.
MString FromHostText(const void* data, uint32_t size)
{
    const char* text = static_cast<const char*>(data);
    std::u16string wide;
    for (uint32_t i = 0; text && i < size && text[i]; ++i)
        wide.push_back(char16_t(uint8_t(text[i])));
    return MString::FromUTF16(wide.data(), int32_t(wide.size()));
}

// The inverse of RowOf for plain rows: row 12 is "12". Both must change together, since the
// parameter objects are stored under these texts.
std::string RowId(int32_t index)
{
    return std::to_string(index);
}
} // namespace

MAudioPluginAAXAdapter::MAudioPluginAAXAdapter(MAudioPlugin* plugin)
{
    try
    {
        AttachPlugin(plugin, "AAX");
        // The call names the base on purpose: unqualified, it would reach this class's own
        // override, which adds one to the very count being set here.
        EffectParameters::GetNumberOfChunks(&m_baseChunkCount);
        hostName = "ProTools";
        SetSampleRate(44100);
        UpdateSetup(false); // no controller yet: the latency stays with us
        // Set last, so a latency reported during construction, or after a construction that threw,
        // isn't sent on to the controller.
        m_constructed = true;
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPluginAAXAdapter::MAudioPluginAAXAdapter");
    }
    CheckHostName();
}

MAudioPluginAAXAdapter::~MAudioPluginAAXAdapter() = default;

// Gives -1 for the bypass, -2 for an identifier that is no parameter, and otherwise the row.
// Callers test -2 before they use the result, because -1 is a valid answer. "12" runs 0, 1, 12;
// null, "" and "-1" all give -2.
int32_t MAudioPluginAAXAdapter::RowOf(const char* id)
{
    if (!id)
        return -2;
    if (std::strcmp(id, kBypassId) == 0)
        return -1;
    // Only plain decimal rows: anything else would silently address row 0.
    int64_t row = 0;
    size_t n = 0;
    for (; id[n]; ++n)
    {
        // At most nine digits pass, so the largest row is 999999999 and the cast to int32_t below
        // can't overflow.
        if (id[n] < '0' || id[n] > '9' || n >= 9)
            return -2;
        row = row * 10 + (id[n] - '0');
    }
    return n == 0 ? -2 : int32_t(row);
}

// ---------------------------------------------------------------------------------------------
// Set-up

Result MAudioPluginAAXAdapter::EffectInit()
{
    return MGuarded<Result>("MAudioPluginAAXAdapter::EffectInit", kNullObject, [&] {
        float rate = 0;
        if (Controller())
            Controller()->GetSampleRate(&rate);
        SetSampleRate(rate);
        UpdateSetup(false);

        Parameter bypass;
        bypass.name = "Master Bypass";
        bypass.steps = 2;
        bypass.discrete = true;
        AddParameter(kBypassId, bypass);

        MAudioPlugin* plugin = Plugin();
        int32_t count = 0;
        if (plugin)
        {
            // The shared lock is held only for the count and is released before the rows are read.
            const MLockGuard guard(plugin->pluginLock, true, MLockGuard::Shared);
            count = plugin->GetHostParameterCount();
        }
        // Without a plug-in the count stays 0 and the body never runs, which is why it uses
        // *plugin without a check.
        for (int32_t i = 0; i < count; ++i)
        {
            Parameter p;
            MString name;
            MReadHostRowText(*plugin, i, MRowText::Name, name);
            p.name = To8Bit(Cut(name, 32));
            int32_t steps = 0;
            double defaultValue = 0;
            // If the shape can't be read, the parameter keeps its initial form: continuous, with a
            // default of 0.
            if (MReadHostRowShape(*plugin, i, steps, defaultValue))
            {
                p.defaultValue = defaultValue;
                p.steps = std::max(steps, 0);
                p.discrete = steps > 0;
            }
            // Starts from the default, so that is what the parameter shows if the read below
            // leaves the variable alone.
            double value = defaultValue;
            MReadHostNormalized(*plugin, i, value);
            p.value = value;
            AddParameter(RowId(i), p);
        }
        RegisterPacket(kBypassId, kFieldBypassPort);
        // Its result isn't passed on: a host that refuses the latency doesn't make the
        // initialization fail.
        PreparePlugin();
        return kSuccess;
    });
}

Result MAudioPluginAAXAdapter::PreparePlugin()
{
    return MGuarded<Result>("MAudioPluginAAXAdapter::PreparePlugin", kSuccess, [&] {
        // Starting from kNoStem means that a missing controller, or one that writes nothing,
        // leaves both counts at 0.
        uint32_t in = kNoStem, out = kNoStem;
        if (Controller())
        {
            Controller()->GetInputStemFormat(&in);
            Controller()->GetOutputStemFormat(&out);
        }
        // The low half of a stem format is its channel count: 0x20003 gives 3.
        m_inputChannels = int32_t(in & 0xFFFF);
        m_outputChannels = int32_t(out & 0xFFFF);
        SetChannelCounts(m_inputChannels, m_outputChannels);
        UpdateSetup(false);
        MAudioPlugin* plugin = Plugin();
        // The latency is read after UpdateSetup, so the host is told the figure that belongs to
        // the new channel counts.
        return Controller() && plugin ? Controller()->SetSignalLatency(plugin->GetReportedLatency())
                                      : kSuccess;
    });
}

void MAudioPluginAAXAdapter::ReportLatency(int32_t samples)
{
    MGuarded<int>("MAudioPluginAAXAdapter::ReportLatency", 0, [&] {
        MAudioPluginInterface::ReportLatency(samples);
        // samples is captured by value, so the task doesn't depend on this call's variables still
        // existing when it runs.
        ToHost([this, samples] {
            if (m_constructed && Controller())
                Controller()->SetSignalLatency(samples);
        });
        return 0;
    });
}

void MAudioPluginAAXAdapter::TouchAutomation(int32_t index, int64_t kind, int64_t value)
{
    // The edit gestures reach the host only while a GUI shows the editor.
    if (!gui)
        return;
    MAudioPluginInterface::TouchAutomation(index, kind, value);
}

// Returns true only if the host accepted the new size. The container takes the vertical size
// first, so an editor 600 wide and 400 high is passed as (400, 600).
bool MAudioPluginAAXAdapter::ChangeEditorSize(int32_t width, int32_t height)
{
    aax::IViewContainer* container = gui ? gui->GetViewContainer() : nullptr;
    if (!container)
        return false;
    // A host may answer SetViewSize by resizing the editor, which could lead back here; the nested
    // call is refused instead of starting another round.
    MReentryGuard resizing(editorResizeGuard);
    if (!resizing.Entered())
        return false;
    return container->SetViewSize(float(height), float(width)) == aax::kSuccess;
}

// ---------------------------------------------------------------------------------------------
// Parameters

Result MAudioPluginAAXAdapter::GetParameterNormalizedValue(const char* id, double* value) const
{
    const int32_t row = RowOf(id);
    // The bypass is read from its parameter object, while a row's value is asked of the plug-in,
    // so a change made inside the plug-in shows without waiting for the host's confirmation.
    if (row == -1)
        return EffectParameters::GetParameterNormalizedValue(id, value);
    return MGuarded<Result>("MAudioPluginAAXAdapter::GetParameterNormalizedValue", kNullObject, [&] {
        if (row < 0 || !value)
            return kNullObject;
        *value = 0;
        if (MAudioPlugin* plugin = Plugin())
            MReadHostNormalized(*plugin, row, *value);
        return kSuccess;
    });
}

Result MAudioPluginAAXAdapter::GetParameterDefaultNormalizedValue(const char* id, double* value)
{
    return MGuarded<Result>("MAudioPluginAAXAdapter::GetParameterDefaultNormalizedValue", kNullObject, [&] {
        const int32_t row = RowOf(id);
        if (row == -2 || !value)
            return kNullObject;
        // The definition's default, so the host's reset-to-default changes something.
        int32_t steps = 0;
        *value = 0;
        // The bypass passes the check above but has no row, so its default stays the 0 set before,
        // which is off.
        if (row >= 0 && Plugin())
            MReadHostRowShape(*Plugin(), row, steps, *value);
        return kSuccess;
    });
}

// Unlike the base, which sends a request to the controller, this override applies the value to the
// plug-in directly. That is why PerformEdit has to name the base version.
Result MAudioPluginAAXAdapter::SetParameterNormalizedValue(const char* id, double value)
{
    return MGuarded<Result>("MAudioPluginAAXAdapter::SetParameterNormalizedValue", kNullObject, [&] {
        const int32_t row = RowOf(id);
        MAudioPlugin* plugin = Plugin();
        // Non-finite values must be refused before the clamp, because std::clamp hands a NaN back
        // unchanged.
        if (row == -2 || !plugin || !std::isfinite(value))
            return kNullObject;
        if (row == -1)
        {
            plugin->SetBypass(value >= 0.5);
            return kSuccess;
        }
        const double v = std::clamp(value, 0.0, 1.0);
        if (Parameter* p = FindParameter(id))
            p->value = float(v);
        plugin->ReceiveHostValue(kNoSamplePosition, row, v);
        return kSuccess;
    });
}

Result MAudioPluginAAXAdapter::SetParameterNormalizedRelative(const char* id, double delta)
{
    return MGuarded<Result>("MAudioPluginAAXAdapter::SetParameterNormalizedRelative", kNullObject, [&] {
        const int32_t row = RowOf(id);
        MAudioPlugin* plugin = Plugin();
        if (row == -2 || !plugin || !std::isfinite(delta))
            return kNullObject;
        if (row == -1)
            return kSuccess;
        double current = 0;
        MReadHostNormalized(*plugin, row, current);
        // The step is added to the plug-in's current value and the sum is limited: 0.9 plus 0.25
        // gives 1.0, not 1.15.
        const double n = std::clamp(current + delta, 0.0, 1.0);
        plugin->ReceiveHostValue(kNoSamplePosition, row, n);
        if (Parameter* p = FindParameter(id))
            p->value = float(n);
        return kSuccess;
    });
}

Result MAudioPluginAAXAdapter::UpdateParameterNormalizedValue(const char* id, double value, int32_t source)
{
    // The base goes first and its result is what the host gets, so the parameter object takes the
    // value even if there is no plug-in to receive it.
    const Result result = EffectParameters::UpdateParameterNormalizedValue(id, value, source);
    MGuarded<int>("MAudioPluginAAXAdapter::UpdateParameterNormalizedValue", 0, [&] {
        MAudioPlugin* plugin = Plugin();
        const int32_t row = RowOf(id);
        if (!plugin || row == -2 || !std::isfinite(value))
            return 0;
        const double v = std::clamp(value, 0.0, 1.0);
        // While the plug-in sends, the bypass that comes back is its own echo. A row's value
        // goes to the plug-in, which drops its own echo and queues any other: host automation
        // during a save or load is never lost.
        if (row == -1)
        {
            // The counter is above zero only while SendBypassAutomation is waiting for its request
            // to return.
            if (plugin->automationSending.load() < 1)
                plugin->SetBypass(v >= 0.5);
        }
        else
            plugin->ReceiveHostValue(kNoSamplePosition, row, v);
        return 0;
    });
    return result;
}

Result MAudioPluginAAXAdapter::GetParameterStringFromValue(const char* id, double value, std::string& text,
                                                           int32_t maxLength)
{
    return MGuarded<Result>("MAudioPluginAAXAdapter::GetParameterStringFromValue", kNullObject, [&] {
        text.clear();
        const int32_t row = RowOf(id);
        if (row == -2)
            return kNullObject;
        if (row == -1)
        {
            text = value != 0 ? (maxLength >= 8 ? "Bypassed" : "Byp") : "Off";
            return kSuccess;
        }
        MString formatted;
        // A non-finite value or a missing plug-in leaves the text empty, and the call still
        // succeeds.
        if (Plugin() && std::isfinite(value))
            MFormatHostNormalized(*Plugin(), row, std::clamp(value, 0.0, 1.0), formatted);
        text = To8Bit(Cut(formatted, maxLength));
        return kSuccess;
    });
}

// Shared by both name queries; where only tells the guard which of them is running. An unknown
// identifier clears the name and gives kNullObject.
Result MAudioPluginAAXAdapter::RowName(const char* id, std::string& name, int32_t length, const char* where)
{
    return MGuarded<Result>(where, kNullObject, [&] {
        name.clear();
        const int32_t row = RowOf(id);
        if (row == -2)
            return kNullObject;
        if (row == -1)
        {
            // Each limit is the length of the text it selects: 13, 8 and 6 characters. A length of
            // 10 therefore gives "Mast Byp", and anything below 6 gives the four-character form.
            name = length >= 13  ? "Master Bypass"
                   : length >= 8 ? "Mast Byp"
                   : length >= 6 ? "MstByp"
                                 : "MByp";
            return kSuccess;
        }
        MString full;
        if (Plugin())
            MReadHostRowText(*Plugin(), row, MRowText::Name, full);
        // Row names are abbreviated to the length here, whereas EffectInit cuts them at 32
        // characters.
        name = To8Bit(MAbbreviate(full, length));
        return kSuccess;
    });
}

Result MAudioPluginAAXAdapter::GetParameterName(const char* id, std::string& name)
{
    return RowName(id, name, 32, "MAudioPluginAAXAdapter::GetParameterName");
}

Result MAudioPluginAAXAdapter::GetParameterNameOfLength(const char* id, std::string& name, int32_t length)
{
    return RowName(id, name, length, "MAudioPluginAAXAdapter::GetParameterNameOfLength");
}

// ---------------------------------------------------------------------------------------------
// The plug-in's edits and automation

void MAudioPluginAAXAdapter::BeginEdit(int32_t index)
{
    TouchParameter(RowId(index).c_str());
}

// Calls the base version explicitly; this class's override would feed the value back into the
// plug-in and the host would never hear of the edit.
void MAudioPluginAAXAdapter::PerformEdit(int32_t index, double normalized)
{
    // A set request: the host confirms it through UpdateParameterNormalizedValue.
    EffectParameters::SetParameterNormalizedValue(RowId(index).c_str(), normalized);
}

void MAudioPluginAAXAdapter::EndEdit(int32_t index)
{
    ReleaseParameter(RowId(index).c_str());
}

void MAudioPluginAAXAdapter::SendBypassAutomation(bool on)
{
    MAudioPlugin* plugin = Plugin();
    if (!plugin)
        return;
    // Raised before the request, because the host may confirm it from inside the call and
    // UpdateParameterNormalizedValue must already see the counter. The guard around the request
    // lets the decrement below run even after an exception.
    plugin->automationSending.fetch_add(1);
    MGuarded<int>("MAudioPluginAAXAdapter::SendBypassAutomation", 0, [&] {
        EffectParameters::SetParameterNormalizedValue(kBypassId, on ? 1.0 : 0.0);
        return 0;
    });
    // fetch_sub returns the value before the subtraction. The normal end sees 1 and leaves 0;
    // seeing 0 or less means the counter has just gone negative, so it is set back to 0.
    if (plugin->automationSending.fetch_sub(1) <= 0)
        plugin->automationSending.store(0);
}

// ---------------------------------------------------------------------------------------------
// State chunk

Result MAudioPluginAAXAdapter::ResetFieldData(int32_t field, void* data, uint32_t size) const
{
    // Only the private data field is filled; other fields are left as they are and still report
    // success.
    if (field == kFieldPrivateData && data && size > 0)
    {
        // Zeroed first, so bytes beyond the pointer are defined, and a slot too small for a
        // pointer holds only zeros.
        std::memset(data, 0, size);
        if (size >= sizeof(void*))
        {
            const MAudioPluginAAXAdapter* self = this;
            std::memcpy(data, &self, sizeof(self));
        }
    }
    return kSuccess;
}

// This class's chunk comes after the base's. With one base chunk the count is 2: index 0 goes to
// the base and index 1 is ours.
Result MAudioPluginAAXAdapter::GetNumberOfChunks(int32_t* count) const
{
    if (!count)
        return kNullObject;
    *count = m_baseChunkCount + 1;
    return kSuccess;
}

Result MAudioPluginAAXAdapter::GetChunkIDFromIndex(int32_t index, uint32_t* id) const
{
    if (!id)
        return kNullObject;
    if (index == m_baseChunkCount)
    {
        *id = FourCC("Vorl");
        return kSuccess;
    }
    return EffectParameters::GetChunkIDFromIndex(index, id);
}

Result MAudioPluginAAXAdapter::GetChunkSize(uint32_t id, uint32_t* size)
{
    if (id != FourCC("Vorl"))
        return EffectParameters::GetChunkSize(id, size);
    return MGuarded<Result>("MAudioPluginAAXAdapter::GetChunkSize", kNullObject, [&] {
        // Every size query stores the plug-in afresh; the chunk query that follows copies it.
        m_chunkCache.Free();
        // The size has to fit PlugInChunk::fSize, which is an int32_t, so a larger state is
        // refused here before the host allocates for it.
        if (!size || !MAudioPluginInterface::GetChunk(m_chunkCache) || m_chunkCache.GetSize() > INT32_MAX)
        {
            // A failed query leaves nothing cached, so a following GetChunk stores again instead
            // of copying a partial state.
            m_chunkCache.Free();
            return kNullObject;
        }
        *size = uint32_t(m_chunkCache.GetSize());
        return kSuccess;
    });
}

// Copies the state cached by GetChunkSize, so the bytes match the size the host was told. The
// host's buffer must be at least that large, and the size query has to come first for it to know.
Result MAudioPluginAAXAdapter::GetChunk(uint32_t id, PlugInChunk* chunk)
{
    if (id != FourCC("Vorl"))
        return EffectParameters::GetChunk(id, chunk);
    const Result result = MGuarded<Result>("MAudioPluginAAXAdapter::GetChunk", kNullObject, [&] {
        if (!chunk || !chunk->fData)
            return kNullObject;
        // With an empty cache the plug-in is stored now, which covers a chunk query without a size
        // query before it.
        if (m_chunkCache.GetSize() == 0 && !MAudioPluginInterface::GetChunk(m_chunkCache))
            return kNullObject;
        if (m_chunkCache.GetSize() > INT32_MAX)
            return kNullObject;
        chunk->fSize = int32_t(m_chunkCache.GetSize());
        std::memcpy(chunk->fData, m_chunkCache.GetData(), size_t(chunk->fSize));
        return kSuccess;
    });
    // Freed on success and failure alike; a kept copy would be returned by a later query after the
    // plug-in had changed.
    m_chunkCache.Free();
    return result;
}

Result MAudioPluginAAXAdapter::SetChunk(uint32_t id, const PlugInChunk* chunk)
{
    if (id != FourCC("Vorl"))
        return EffectParameters::SetChunk(id, chunk);
    // The guard's fallback is the same code as for an empty or refused chunk, so the host sees one
    // error for every way the load can fail.
    return MGuarded<Result>("MAudioPluginAAXAdapter::SetChunk", kIncorrectChunkSize, [&] {
        if (!chunk || chunk->fSize <= 0 || !chunk->fData)
            return kIncorrectChunkSize;
        return MAudioPluginInterface::SetChunk(chunk->fData, chunk->fSize) ? kSuccess : kIncorrectChunkSize;
    });
}

// ---------------------------------------------------------------------------------------------
// Notifications

Result MAudioPluginAAXAdapter::NotificationReceived(uint32_t type, const void* data, uint32_t size)
{
    MGuarded<int>("MAudioPluginAAXAdapter::NotificationReceived", 0, [&] {
        if (type == FourCC("AXof") || type == FourCC("AXox"))
            SetOfflineRendering(type == FourCC("AXof"));
        else if (type == FourCC("AXtn") || type == FourCC("AXsp"))
        {
            // A reference, so the comparison and the assignment below work on whichever of the two
            // texts the notification is for.
            MString& kept = type == FourCC("AXtn") ? trackName : m_trackText3;
            const MString text = FromHostText(data, size);
            // The comparison ignores case, so a change from "Bass" to "BASS" is neither stored nor
            // announced.
            if (CompareNoCase(text, kept) != 0)
            {
                // Stored before the plug-in is told, so it finds the new text when it looks.
                kept = text;
                if (GetPlugin())
                    GetPlugin()->TrackInfoChanged();
            }
        }
        return 0;
    });
    return EffectParameters::NotificationReceived(type, data, size);
}

// ---------------------------------------------------------------------------------------------
// Processing

void MAudioPluginAAXAdapter::GetPlaybackInfo()
{
    // Starting from a fresh record means nothing from the previous block survives: without a
    // transport, or while not looping, the defaults stand.
    playback = MPlaybackInfo{};
    ITransport* transport = Transport();
    if (!transport)
        return;
    MGuarded<int>("MAudioPluginAAXAdapter::GetPlaybackInfo", 0, [&] {
        int64_t location = 0;
        if (transport->GetCurrentNativeSampleLocation(&location) == kSuccess)
            playback.samplePosition = location;
        // The current value is passed in, so a tempo query that writes nothing keeps the default.
        double tempo = playback.tempo;
        transport->GetCurrentTempo(&tempo);
        playback.tempo = tempo;
        int64_t ticks = 0;
        transport->GetCurrentTickPosition(&ticks);
        playback.position = double(ticks) / kTicksPerQuarter;
        int32_t numerator = 4, denominator = 4;
        transport->GetCurrentMeter(&numerator, &denominator);
        // Protects the remainder by numerator below from a division by zero.
        if (numerator < 1 || denominator < 1)
            numerator = denominator = 4;
        playback.numerator = numerator;
        playback.denominator = denominator;
        const double whole = std::trunc(playback.position);
        // The limit keeps the conversion to int64_t defined and lies below 2^53, so the result
        // converts back to double exactly.
        if (std::isfinite(whole) && std::fabs(whole) < 9e15)
        {
            const int64_t p = int64_t(whole);
            // Steps back to the last multiple of the numerator: at position 6.5 with a numerator
            // of 4, p is 6, the remainder is 2 and the bar starts at 4.
            playback.barStart = double(p - p % numerator);
        }
        bool looping = false;
        int64_t start = 0, end = 0;
        transport->GetCurrentLoopPosition(&looping, &start, &end);
        if (looping)
        {
            playback.loopStart = double(start) / kTicksPerQuarter;
            playback.loopEnd = double(end) / kTicksPerQuarter;
        }
        bool playing = false;
        transport->IsTransportPlaying(&playing);
        // Only the movement bits are replaced; other flags in the record keep their values.
        playback.flags =
            uint8_t((playback.flags & ~MPlaybackInfo::Movement) | (playing ? MPlaybackInfo::Playing : 0));
        return 0;
    });
}

void MAudioPluginAAXAdapter::Process(AlgorithmContext* context)
{
    MGuarded<int>("MAudioPluginAAXAdapter::Process", 0, [&] {
        MAudioPlugin* plugin = Plugin();
        if (!context || !plugin || !context->fields[kFieldBufferLength] || !context->fields[kFieldOutputs])
            return 0;
        const int32_t frames = *static_cast<const int32_t*>(context->fields[kFieldBufferLength]);
        if (frames <= 0)
            return 0;
        plugin->ClaimBlockThread();
        GetPlaybackInfo();
        // Scheduled before ProcessAudio so that the events belong to this block, with the packet's
        // timestamp as their offset.
        if (MTakesMIDI(*plugin) && context->fields[kFieldMidiIn])
        {
            const MidiStream* stream =
                static_cast<IMidiNode*>(context->fields[kFieldMidiIn])->GetNodeBuffer();
            for (uint32_t i = 0; stream && stream->buffer && i < stream->bufferSize; ++i)
                plugin->ScheduleMIDIEvent(int32_t(stream->buffer[i].timestamp), stream->buffer[i].data);
        }

        const int32_t stride = plugin->channelStride;
        const int32_t rows = std::min(plugin->inputBusCount.Get(), 2);
        // The pointer arrays hold two rows of stride slots, main inputs first and the side chain
        // from index stride. Half of kMaxChannelSlots is therefore the largest stride that keeps
        // the second row inside them.
        if (stride <= 0 || stride > MAudioPlugin::kMaxChannelSlots / 2)
            return 0;
        float* inputs[MAudioPlugin::kMaxChannelSlots] = {};
        float* outputs[MAudioPlugin::kMaxChannelSlots] = {};
        float* const* hostIn = static_cast<float* const*>(context->fields[kFieldInputs]);
        float* const* hostOut = static_cast<float* const*>(context->fields[kFieldOutputs]);
        // Limited by both sides: the host supplies m_inputChannels pointers and the row has stride
        // slots. Slots beyond the smaller number stay null.
        const int32_t mainCount = std::min(m_inputChannels, stride);
        if (hostIn && rows >= 1)
            std::copy(hostIn, hostIn + mainCount, inputs);
        // The side chain is one channel at its index, which lies after the main inputs.
        if (hostIn && rows == 2 && context->fields[kFieldSideChain])
        {
            // This field points to a channel index, not to samples. With stereo main inputs at 0
            // and 1, index 2 is the side chain, and hostIn[2] goes into the first slot of the
            // second row.
            const int32_t s = *static_cast<const int32_t*>(context->fields[kFieldSideChain]);
            if (s >= 0 && s <= m_inputChannels)
                inputs[stride] = hostIn[s];
        }
        std::copy(hostOut, hostOut + std::min(m_outputChannels, stride), outputs);
        ProcessAudio(inputs, outputs, frames);

        // Posted after rendering so that events generated during this block go out with it. The
        // field may be null; the queue is then still emptied.
        if (MGivesMIDI(*plugin))
            PostOutgoingMIDI(static_cast<IMidiNode*>(context->fields[kFieldMidiOut]));
        return 0;
    });
}

void MAudioPluginAAXAdapter::GenerateMIDIEvent(int32_t offset, const uint8_t bytes[4])
{
    // Without a MIDI output nothing would ever post the packets: they are dropped at once.
    MAudioPlugin* plugin = Plugin();
    if (!plugin || !MGivesMIDI(*plugin))
        return;
    m_midiOut.Append(false, [&](MidiPacket& packet) {
        // Resets the slot first, so no field such as isImmediate keeps an earlier packet's value.
        packet = MidiPacket{};
        packet.timestamp = uint32_t(offset);
        packet.length = 4;
        std::memcpy(packet.data, bytes, 4);
    });
}

void MAudioPluginAAXAdapter::PostOutgoingMIDI(IMidiNode* node)
{
    // Another thread appending keeps the packets for the next render call.
    m_midiOut.Drain([node](MidiPacket* packets, int32_t count) {
        // Sorted because packets are queued in the order they were generated, which need not be
        // the order of their offsets.
        MSortByOffset(packets, count, [](const MidiPacket& p) { return p.timestamp; });
        // Without a node the loop posts nothing, and the drained packets are dropped.
        for (int32_t i = 0; node && i < count; ++i)
            node->PostMIDIPacket(&packets[i]);
    });
}
