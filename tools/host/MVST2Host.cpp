// The VST2 side of the test host, on the project's own declarations of the interface.

#include "MHostCounter.h"
#include "MPluginHost.h"
#include "adapters/vst2/VST2Interface.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <map>

using namespace vst2;

namespace
{
class MVST2Host;
// The host callback has no context argument before the effect record exists.
thread_local MVST2Host* tCreating = nullptr;

// The dispatcher's opcodes as the host's calls are named where the plug-in calls back inside
// them; the idle call is the plug-in's own turn and is none.
const char* OpcodeName(int32_t opcode)
{
    switch (opcode)
    {
    case effOpen: return "effOpen";
    case effClose: return "effClose";
    case effSetProgram: return "effSetProgram";
    case effSetSampleRate: return "effSetSampleRate";
    case effSetBlockSize: return "effSetBlockSize";
    case effMainsChanged: return "effMainsChanged";
    case effEditGetRect: return "effEditGetRect";
    case effEditOpen: return "effEditOpen";
    case effEditClose: return "effEditClose";
    case effGetChunk: return "effGetChunk";
    case effSetChunk: return "effSetChunk";
    case effProcessEvents: return "effProcessEvents";
    case effSetSpeakerArrangement: return "effSetSpeakerArrangement";
    case effSetBypass: return "effSetBypass";
    case effStartProcess: return "effStartProcess";
    case effStopProcess: return "effStopProcess";
    // Opcodes without a case of their own, effCanDo or effGetParamName for example, all share this
    // name. A new opcode that should be told apart needs a case above.
    default: return "dispatcher";
    }
}

// Loads a VST2 plug-in from a shared library and drives it through its effect record. Open must
// succeed before the calls that use the record, and Setup before Process and Reactivate, since
// Setup makes the block's buffers and marks the plug-in active. Opcodes mostly go out through
// Dispatch, and the plug-in's calls come back through the static Callback into Answer, which
// replies from the transport, rate and channel state held here and in the base class. The idle
// path keeps its own copy of the effect's address and dispatcher, so that it does not depend on
// m_effect.
class MVST2Host : public MPluginHost
{
public:
    // Closing here, while this class's members still exist, covers a host that was never closed.
    // After an explicit Close it finds null pointers and sends nothing more to the plug-in.
    ~MVST2Host() override { Close(); }

    // Returns false with a text in error when the library, the entry point or the effect is
    // missing. A library that did load stays in m_library on the later failures, and Close unloads
    // it.
    bool Open(const std::string& path, std::string& error) override
    {
        // RTLD_NOW makes a library with unresolved symbols fail here rather than in the middle of
        // a later call. RTLD_LOCAL keeps its symbols from resolving those of libraries loaded
        // afterwards.
        m_library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_library)
        {
            error = dlerror();
            return false;
        }
        using Entry = AEffect* (*)(HostCallback);
        auto entry = reinterpret_cast<Entry>(dlsym(m_library, "VSTPluginMain"));
        // Some plug-ins export their entry as main, so that name is tried second.
        if (!entry)
            entry = reinterpret_cast<Entry>(dlsym(m_library, "main"));
        if (!entry)
        {
            error = "no VST2 entry point";
            return false;
        }
        // The plug-in may call back from inside its entry function, before user is set on any
        // record. Callback finds this host through tCreating until then. As the variable is
        // thread-local, hosts opening plug-ins on different threads do not see each other's value.
        tCreating = this;
        {
            const MPluginHost::Entry call("VSTPluginMain");
            m_effect = entry(&Callback);
        }
        tCreating = nullptr;
        // The magic number tells a real effect record from some other pointer. On a mismatch
        // m_effect is cleared, so that Close does not dispatch through it.
        if (!m_effect || m_effect->magic != kEffectMagic)
        {
            error = "the entry gave no effect";
            m_effect = nullptr;
            return false;
        }
        // From here on Callback finds the host through the record. This has to precede effOpen, in
        // which the plug-in may already ask the host things, because tCreating is null again.
        m_effect->user = this;
        m_idleDispatcher = m_effect->dispatcher;
        m_idleEffect.store(m_effect);
        Dispatch(effOpen);
        return true;
    }

    // Reads the effect record and asks the plug-in for its names and abilities. It needs an opened
    // instance, as m_effect is used without a test.
    MHostPluginInfo Scan() override
    {
        MHostPluginInfo info;
        char text[256] = {};
        Dispatch(effGetEffectName, 0, 0, text);
        info.name = text;
        // Cleared again so that a plug-in which leaves the vendor unanswered gives an empty
        // string, not its effect name.
        std::memset(text, 0, sizeof(text));
        Dispatch(effGetVendorString, 0, 0, text);
        info.vendor = text;
        info.inputs = m_effect->numInputs;
        info.outputs = m_effect->numOutputs;
        info.parameters = m_effect->numParams;
        info.latency = m_effect->initialDelay;
        // Just the answer 1 counts as a yes; 0 and negative answers both read as no.
        info.midiIn = CanDo("receiveVstMidiEvent") == 1;
        info.midiOut = CanDo("sendVstMidiEvent") == 1;
        for (int32_t i = 0; i < m_effect->numParams; ++i)
        {
            // The full name where the plug-in gives its properties, as hosts ask for it; the
            // 8-byte name otherwise.
            VstParameterProperties properties{};
            char name[64] = {};
            int32_t steps = 0;
            if (Dispatch(effGetParameterProperties, i, 0, &properties) == 1)
            {
                // The label's last byte is left out and name starts as zeros, so a label filled to
                // its end without a terminator still becomes a terminated string.
                std::memcpy(name, properties.label, sizeof(properties.label) - 1);
                // A switch has 1 step, an integer parameter its range, and everything else 0 for
                // continuous. An integer range from 2 to 10 gives 8. The switch flag wins if both
                // are set.
                if (properties.flags & kVstParameterIsSwitch)
                    steps = 1;
                else if (properties.flags & kVstParameterUsesIntegerMinMax)
                    steps = properties.maxInteger - properties.minInteger;
            }
            else
                Dispatch(effGetParamName, i, 0, name);
            info.parameterIds.push_back(uint32_t(i));
            info.parameterNames.push_back(name);
            info.parameterSteps.push_back(steps);
        }
        return info;
    }

    // Takes the plug-in through a full stop and start with a new rate, block size and channel
    // count. If the plug-in refuses the arrangement, the result is false and it stays inactive,
    // with m_rate already changed.
    bool Setup(double rate, int32_t maxFrames, int32_t channels) override
    {
        // The rate and block size are changed while the plug-in is switched off. On the first
        // Setup nothing is active and this does nothing.
        Deactivate();
        m_rate = rate;
        if (!Arrange(channels))
            return false;
        // With setsUpTwice the same rate is sent two times in a row, so a plug-in meets a repeated
        // call that changes nothing.
        for (int32_t call = 0; call < (setsUpTwice ? 2 : 1); ++call)
            Dispatch(effSetSampleRate, 0, 0, nullptr, float(rate));
        Dispatch(effSetBlockSize, 0, maxFrames);
        // Counted before the call, because the plug-in may ask about its pins inside
        // effMainsChanged and PinAnswer depends on the count: during the first resume it must
        // already read 1, during the second 2.
        ++m_resumes;
        Dispatch(effMainsChanged, 0, 1);
        Dispatch(effStartProcess);
        m_active = true;
        // A block's pointers, spare channels and event room are made here, not per block.
        m_in.assign(size_t(std::max(m_effect->numInputs, 1)), nullptr);
        m_out.assign(size_t(std::max(m_effect->numOutputs, 1)), nullptr);
        m_spareIn.assign(m_in.size(), std::vector<float>(size_t(std::max(maxFrames, 0)), 0.0f));
        m_spareOut.assign(m_out.size(), std::vector<float>(size_t(std::max(maxFrames, 0)), 0.0f));
        // Room for 256 events up front; Process allocates again only for a larger block of events.
        ReserveEvents(256);
        return true;
    }

    // Switches the plug-in off and on with its present rate, block size and buffers. Unlike
    // Deactivate followed by Setup, it sends neither effStopProcess nor effStartProcess, and
    // m_active stays true throughout. Without a running set-up it returns false.
    bool Reactivate() override
    {
        if (!m_active)
            return false;
        Dispatch(effMainsChanged, 0, 0);
        ++m_resumes;
        Dispatch(effMainsChanged, 0, 1);
        return true;
    }

    // Runs one block, whose length is that of the first output channel. The other track channels,
    // inputs included, must hold at least that many samples, since their pointers go to the
    // plug-in as they are. Pins without a track channel get a spare buffer or, for inputs,
    // possibly the first input again.
    void Process(const std::vector<std::vector<float>>& inputs, std::vector<std::vector<float>>& outputs,
                 const std::vector<MHostMIDI>& midi, const std::vector<MHostAutomation>& automation) override
    {
        const int32_t frames = outputs.empty() ? 0 : int32_t(outputs[0].size());
        std::vector<float*>& in = m_in;
        std::vector<float*>& out = m_out;
        for (size_t c = 0; c < out.size(); ++c)
            out[c] = c < outputs.size() && c < m_trackOut ? outputs[c].data() : Spare(m_spareOut[c], frames);
        // The order matters: SpareInput may return in[0] for a later pin, so pin 0 must be filled
        // first.
        for (size_t c = 0; c < in.size(); ++c)
            in[c] = c < inputs.size() && c < m_trackIn ? const_cast<float*>(inputs[c].data())
                                                       : SpareInput(c, in, frames);
        if (inPlace)
            for (size_t c = 0; c < in.size() && c < out.size(); ++c)
            {
                // In place, the plug-in reads and writes the same buffer. The input is copied over
                // first, then its pointer is redirected. If pin 1 shares pin 0's input, it still
                // points to the caller's samples after pin 0 was redirected, so it gets its own
                // full copy. Inputs beyond the number of outputs keep their separate buffers.
                std::copy_n(in[c], frames, out[c]);
                in[c] = out[c];
            }
        // Must come before any pointer into m_records or m_eventBlock is taken, because growing
        // either one moves its contents.
        ReserveEvents(midi.size());
        std::vector<VstMidiEvent>& records = m_records;
        for (size_t i = 0; i < midi.size(); ++i)
        {
            records[i] = VstMidiEvent{};
            records[i].type = kVstMidiType;
            records[i].byteSize = int32_t(sizeof(VstMidiEvent));
            records[i].deltaFrames = midi[i].offset;
            std::memcpy(records[i].midiData, midi[i].bytes, 3);
        }
        auto* events = reinterpret_cast<VstEvents*>(m_eventBlock.data());
        events->numEvents = int32_t(midi.size());
        for (size_t i = 0; i < midi.size(); ++i)
        {
            // The event list holds pointers into m_records, not the events themselves, so both
            // must stay unchanged until the block is done. The pointers are placed by byte offset
            // in the raw block: with 8-byte pointers, event 2 goes 16 bytes after the start of the
            // array.
            VstEvent* pointer = reinterpret_cast<VstEvent*>(&records[i]);
            std::memcpy(reinterpret_cast<uint8_t*>(events->events) + i * sizeof(VstEvent*), &pointer,
                        sizeof(pointer));
        }
        // VST2 automation arrives through setParameter before the block, on the audio thread.
        RunOnAudioThread([&] {
            CallProcess([&] {
                // Parameter values go in first, then the block's events, then the audio, so the
                // block is computed with both in effect. The automation's offsets are not used:
                // each value holds from the start of the block.
                const Entry call("processReplacing");
                if (blockValuesHook)
                {
                    const MHostCounter::Pause hostsOwn;
                    blockValuesHook();
                }
                for (const MHostAutomation& a : automation)
                    m_effect->setParameter(m_effect, int32_t(a.id), float(a.value));
                // A block without MIDI sends no effProcessEvents at all, rather than an empty
                // list.
                if (!midi.empty())
                    Dispatch(effProcessEvents, 0, 0, events);
                m_effect->processReplacing(m_effect, in.data(), out.data(), frames);
            });
        });
        // The transport moves on after the block, so a plug-in that asks for the time during
        // processing gets the block's start. At 120 BPM and 48 kHz, 24,000 frames add 24000 * 120
        // / (60 * 48000) = 1 quarter note.
        samplePosition += frames;
        ppq += frames * tempo / (60.0 * m_rate);
    }

    // Asks for the whole bank (index 0). The plug-in hands out a pointer to its own memory, so the
    // bytes are copied before anything else is called. No pointer or a size of 0 or less gives an
    // empty vector.
    std::vector<uint8_t> SaveState() override
    {
        void* data = nullptr;
        const intptr_t size = Dispatch(effGetChunk, 0, 0, &data);
        if (!data || size <= 0)
            return {};
        const auto* bytes = static_cast<const uint8_t*>(data);
        return std::vector<uint8_t>(bytes, bytes + size);
    }

    bool LoadState(const std::vector<uint8_t>& state) override { return SetChunk(state, 0); }
    bool LoadPreset(const std::vector<uint8_t>& state) override { return SetChunk(state, 1); }

    double GetParameter(uint32_t id) override
    {
        // getParameter and setParameter are functions of the record, not dispatcher opcodes, so
        // they name their Entry themselves instead of getting it from Dispatch.
        const Entry call("getParameter");
        return m_effect->getParameter(m_effect, int32_t(id));
    }
    void SetParameter(uint32_t id, double value) override
    {
        const Entry call("setParameter");
        m_effect->setParameter(m_effect, int32_t(id), float(value));
    }

    std::string GetParameterText(uint32_t id) override { return ParameterText(effGetParamDisplay, id); }
    std::string GetParameterLabel(uint32_t id) override { return ParameterText(effGetParamLabel, id); }

    bool SetBypass(bool on) override { return Dispatch(effSetBypass, 0, on ? 1 : 0) != 0; }
    void StopProcessing() override { Dispatch(effStopProcess); }

    int32_t CanDo(const std::string& what) override
    {
        // The dispatcher takes a pointer to non-const memory, so the plug-in gets a copy, not the
        // caller's string.
        std::string copy = what;
        return int32_t(Dispatch(effCanDo, 0, 0, copy.data()));
    }

    std::string GetProgramName() override
    {
        // As Ardour fills its preset box: the indexed form, with a fence behind the 24 bytes.
        char text[64];
        std::memset(text, 'X', sizeof(text));
        // An answer other than 1 counts as no name. Otherwise strnlen keeps the read inside the
        // buffer even when the plug-in wrote no terminator, and the X fill then shows up in the
        // result.
        if (Dispatch(effGetProgramNameIndexed, 0, 0, text) != 1)
            return {};
        return std::string(text, strnlen(text, sizeof(text)));
    }

    // The order is fixed: the idle address goes first, so that later idles find nothing to call,
    // then the plug-in is stopped and closed, then the audio thread ends, and the library is
    // unloaded last because the earlier steps still run its code. After ReleaseInstance m_effect
    // is null, so effClose is not sent a second time.
    void Close() override
    {
        m_idleEffect.store(nullptr);
        if (m_effect)
        {
            Deactivate();
            Dispatch(effClose);
            m_effect = nullptr;
        }
        StopAudioThread();
        if (m_library)
            dlclose(m_library);
        m_library = nullptr;
    }

    // False means there is no effect or it has no editor. True with 0 x 0 means there is an editor
    // whose size is not known yet, so callers must handle that size.
    bool GetEditorSize(int32_t& width, int32_t& height) override
    {
        if (!m_effect || !(m_effect->flags & effFlagsHasEditor))
            return false;
        // An editor that knows its size only once it is open gives no rectangle, or an empty
        // one, before effEditOpen: 0 x 0 then.
        ERect* rect = nullptr;
        width = height = 0;
        if (Dispatch(effEditGetRect, 0, 0, &rect) == 0 || !rect)
            return true;
        width = rect->right - rect->left;
        height = rect->bottom - rect->top;
        return true;
    }
    bool OpenEditor(uintptr_t window) override
    {
        return m_effect && Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(window)) != 0;
    }
    // effClose on the calling thread (a host's worker), the library kept. The GUI thread's idles
    // go on with the address they took before, as a host's idle timer that read it just before
    // the close does, until Close: the plug-in may not read the record behind it.
    void ReleaseInstance(bool terminateFirst) override
    {
        (void)terminateFirst;
        if (!m_effect)
            return;
        // Goes through Dispatch and therefore needs m_effect, so it has to run before the pointer
        // is cleared.
        Deactivate();
        AEffect* effect = m_effect;
        m_effect = nullptr;
        const Entry call("effClose");
        // Dispatch would read m_effect, which is null by now, so the call uses the dispatcher
        // saved at the open. m_idleEffect is deliberately left set, for the idles that go on.
        m_idleDispatcher(effect, effClose, 0, 0, nullptr, 0);
    }
    void IdleEditor() override
    {
        // The address and the dispatcher as the idle timer took them (not from the record).
        if (AEffect* effect = m_idleEffect.load())
            m_idleDispatcher(effect, effEditIdle, 0, 0, nullptr, 0);
    }
    void CloseEditor() override
    {
        if (m_effect)
            Dispatch(effEditClose);
    }

    AEffect* GetEffect() const { return m_effect; }
    VstTimeInfo timeInfo{};

private:
    // index 0: the whole bank (a session's state), 1: one program (a preset).
    bool SetChunk(const std::vector<uint8_t>& state, int32_t index)
    {
        // The dispatcher's pointer is not const, so the plug-in works on a copy and the caller's
        // state stays as it was. Success is the answer 1 and nothing else.
        std::vector<uint8_t> copy = state;
        const StateHold hold(*this);
        return Dispatch(effSetChunk, index, intptr_t(copy.size()), copy.data()) == 1;
    }

    std::string ParameterText(int32_t opcode, uint32_t id)
    {
        // Larger than documented, with a fence: a plug-in that writes past 8 bytes shows up.
        char text[64];
        std::memset(text, 'X', sizeof(text));
        // The answer is ignored. "12.5" with its terminator comes back as 4 characters; 8
        // characters without one come back followed by the remaining 56 X's, and a plug-in that
        // writes nothing gives 64 X's.
        Dispatch(opcode, int32_t(id), 0, text);
        return std::string(text, strnlen(text, sizeof(text)));
    }

    // A spare channel of zeros (the plug-in may have written into the last block's).
    static float* Spare(std::vector<float>& channel, int32_t frames)
    {
        // The buffer grows if a block is longer than the one Setup announced, and it never shrinks
        // here.
        if (channel.size() < size_t(frames))
            channel.resize(size_t(frames));
        std::fill_n(channel.begin(), frames, 0.0f);
        return channel.data();
    }

    // The track's channels: told to the plug-in, or (as Ardour does) kept to the host's side,
    // where only the filling of the plug-in's pins follows them.
    bool Arrange(int32_t channels)
    {
        // Both counts end up as 1 or 2. A setupInputs above 0 sets the inputs apart from the
        // outputs: with channels 2 and setupInputs 1, the track has one input and two outputs.
        m_trackOut = size_t(std::clamp(channels, 1, 2));
        m_trackIn = setupInputs > 0 ? size_t(std::min(setupInputs, 2)) : m_trackOut;
        m_silentSpare = false;
        m_copiedSpare = !vst2TellsArrangement;
        // Plain stereo is not announced as long as nothing else has been. Once an arrangement was
        // sent, every later one is sent too: after a mono set-up, going back to stereo without a
        // call would leave the plug-in in mono.
        if (vst2TellsArrangement && (m_trackIn != 2 || m_trackOut != 2 || m_toldArrangement))
        {
            m_toldArrangement = true;
            VstSpeakerArrangement in = Arrangement(m_trackIn), out = Arrangement(m_trackOut);
            return Dispatch(effSetSpeakerArrangement, 0, intptr_t(&in), &out) == 1;
        }
        // Reached with vst2TellsArrangement on just for unannounced stereo, where m_copiedSpare is
        // false and the plug-in is not asked. With it off, spare inputs are silent for a plug-in
        // that takes MIDI and also for a track with one output.
        m_silentSpare = m_copiedSpare && (CanDo("receiveVstMidiEvent") == 1 || m_trackOut == 1);
        return true;
    }
    static VstSpeakerArrangement Arrangement(size_t channels)
    {
        VstSpeakerArrangement a{};
        a.type = channels == 1 ? kSpeakerArrMono : kSpeakerArrStereo;
        a.numChannels = int32_t(channels);
        return a;
    }
    // An input pin beyond the track's: the mono input again where the host fills the pins
    // itself (silence where the plug-in takes MIDI), else zeros the plug-in must not read.
    float* SpareInput(size_t c, const std::vector<float*>& in, int32_t frames)
    {
        // With one track input, two outputs and no MIDI input, pin 1 gets the samples of pin 0.
        // Pin 0 itself can't be a copy, so without a track channel it gets zeros.
        if (m_copiedSpare && !m_silentSpare && c > 0)
            return in[0];
        return Spare(m_spareIn[c], frames);
    }
    // audioMasterPinConnected: 0 for a connected pin, 1 for one the host leaves unconnected.
    intptr_t PinAnswer(int32_t pin, bool input) const
    {
        if (vst2PinAnswers == PinAnswers::None || vst2PinAnswers == PinAnswers::AllConnected)
            return 0;
        // Up to and including the first resume every pin is reported as unconnected; the real
        // layout is given from the second one on. A plug-in that reads its pins just once, at the
        // start, therefore keeps a wrong picture.
        if (m_resumes <= 1 || pin < 0)
            return 1;
        if (!input)
            return size_t(pin) < m_trackOut ? 0 : 1;
        // An input pin that gets a copy of the first input counts as connected although the track
        // has no channel for it. With one track input, pin 1 answers 0 when copied and 1 when
        // silent.
        const bool carriesInput = m_copiedSpare && !m_silentSpare;
        return size_t(pin) < m_trackIn || carriesInput ? 0 : 1;
    }

    // Grows only past the largest block of events so far.
    void ReserveEvents(size_t count)
    {
        // The second test matters for a count of 0: Process writes numEvents in every block, so
        // the header must exist even if no event ever came.
        if (m_records.size() >= count && !m_eventBlock.empty())
            return;
        m_records.resize(std::max(count, m_records.size()));
        m_eventBlock.assign(sizeof(VstEvents) + sizeof(VstEvent*) * m_records.size(), 0);
    }

    // Undoes Setup's start in reverse order: processing stops, then the mains go off. The m_active
    // guard makes a repeated call do nothing, so Setup, Close and ReleaseInstance can all call it
    // without asking first.
    void Deactivate()
    {
        if (!m_active)
            return;
        Dispatch(effStopProcess);
        Dispatch(effMainsChanged, 0, 0);
        m_active = false;
    }

    // Needs a non-null m_effect; callers that may run without an effect test it themselves. The
    // Entry lives until the dispatcher returns, so it covers callbacks made from inside the call.
    intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0)
    {
        const Entry call(OpcodeName(opcode));
        return m_effect->dispatcher(m_effect, opcode, index, value, ptr, opt);
    }

    static intptr_t Callback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                             float opt)
    {
        // Before Open has set user, even a non-null effect leads to tCreating. With neither, host
        // is null, and the version is then the one question that still gets an answer.
        MVST2Host* host = effect && effect->user ? static_cast<MVST2Host*>(effect->user) : tCreating;
        if (opcode == audioMasterVersion)
        {
            if (host)
                host->Record("audioMasterVersion");
            return 2400;
        }
        if (!host)
            return 0;
        return host->Answer(opcode, index, value, ptr, opt);
    }

    // Logs each call by name and then answers it from the host's state. It runs on whichever
    // thread the plug-in calls from.
    intptr_t Answer(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
    {
        (void)value;
        switch (opcode)
        {
        case audioMasterAutomate:
            Record("audioMasterAutomate");
            RecordAutomation({uint32_t(index), 0, opt});
            return 0;
        case audioMasterGetTime:
            Record("audioMasterGetTime");
            // The plug-in gets a pointer to this member, which therefore outlives the call; a
            // local would not. The next request overwrites it.
            timeInfo = VstTimeInfo{};
            timeInfo.samplePos = double(samplePosition);
            timeInfo.sampleRate = m_rate;
            timeInfo.ppqPos = ppq;
            timeInfo.tempo = tempo;
            timeInfo.timeSigNumerator = 4;
            timeInfo.timeSigDenominator = 4;
            timeInfo.flags =
                kVstPpqPosValid | kVstTempoValid | kVstTimeSigValid | (playing ? kVstTransportPlaying : 0);
            return intptr_t(&timeInfo);
        case audioMasterProcessEvents: {
            Record("audioMasterProcessEvents");
            const auto* events = static_cast<const VstEvents*>(ptr);
            // A null list runs no turn of the loop. Null entries and events of another type are
            // skipped, as the cast below is valid for MIDI events alone.
            for (int32_t i = 0; events && i < events->numEvents; ++i)
            {
                const VstEvent* e = events->events[i];
                if (e && e->type == kVstMidiType)
                {
                    const auto* m = reinterpret_cast<const VstMidiEvent*>(e);
                    MHostMIDI out;
                    out.offset = m->deltaFrames;
                    std::memcpy(out.bytes, m->midiData, 3);
                    RecordMIDI(out);
                }
            }
            return 1;
        }
        case audioMasterGetCurrentProcessLevel:
            Record("audioMasterGetCurrentProcessLevel");
            return offline ? kVstProcessLevelOffline : kVstProcessLevelRealtime;
        case audioMasterGetProductString:
            Record("audioMasterGetProductString");
            std::strcpy(static_cast<char*>(ptr), "Thrumwell Test Host");
            return 1;
        case audioMasterGetVendorString:
            Record("audioMasterGetVendorString");
            std::strcpy(static_cast<char*>(ptr), "Thrumwell");
            return 1;
        case audioMasterGetSampleRate:
            Record("audioMasterGetSampleRate");
            return intptr_t(m_rate);
        case audioMasterGetBlockSize:
            Record("audioMasterGetBlockSize");
            return 1024;
        case audioMasterPinConnected:
            Record("audioMasterPinConnected");
            // A value of 0 asks about an input pin, any other about an output pin.
            return PinAnswer(index, value == 0);
        case audioMasterWantMidi:
            Record("audioMasterWantMidi");
            return 1;
        case audioMasterIOChanged:
            Record("audioMasterIOChanged");
            return 1;
        case audioMasterUpdateDisplay:
            Record("audioMasterUpdateDisplay");
            return 1;
        case audioMasterBeginEdit:
            Record("audioMasterBeginEdit");
            return 1;
        case audioMasterEndEdit:
            Record("audioMasterEndEdit");
            return 1;
        case audioMasterCanDo:
            Record("audioMasterCanDo");
            return 0;
        case audioMasterSizeWindow:
            Record("audioMasterSizeWindow");
            // The requested size is kept whether or not the window follows. Without a
            // resizeEditorWindow hook the request is answered as granted, otherwise the hook
            // decides.
            requestedEditorWidth = index;
            requestedEditorHeight = int32_t(value);
            {
                int32_t w = index, h = int32_t(value);
                return !resizeEditorWindow || resizeEditorWindow(w, h) ? 1 : 0;
            }
        default:
            Record("audioMasterOther");
            return 0;
        }
    }

    void* m_library = nullptr;
    AEffect* m_effect = nullptr;
    // What the GUI thread's idles call (IdleEditor), taken at the open.
    std::atomic<AEffect*> m_idleEffect{nullptr};
    // Saved along with m_idleEffect, so that neither IdleEditor nor ReleaseInstance's effClose has
    // to fetch it from the effect record.
    DispatcherProc m_idleDispatcher = nullptr;
    // One pointer per plug-in pin, filled anew in each block. They own nothing: they point to the
    // caller's channels or to the spare ones below.
    std::vector<float*> m_in, m_out;
    std::vector<std::vector<float>> m_spareIn, m_spareOut;
    std::vector<VstMidiEvent> m_records;
    std::vector<uint8_t> m_eventBlock;
    double m_rate = 48000;
    bool m_active = false;
    size_t m_trackIn = 2, m_trackOut = 2;
    // m_copiedSpare: the host fills the pins itself instead of announcing the arrangement.
    // m_silentSpare: it then fills the spare ones with zeros, not with the first input. Arrange
    // sets both at each set-up, while m_toldArrangement stays true once set.
    bool m_toldArrangement = false, m_copiedSpare = false, m_silentSpare = false;
    int32_t m_resumes = 0; // effMainsChanged 1 calls so far
};
} // namespace

// The host comes back empty; Open has to load a plug-in into it before it is used.
std::unique_ptr<MPluginHost> MMakeVST2Host()
{
    return std::make_unique<MVST2Host>();
}
