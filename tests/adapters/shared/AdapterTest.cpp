// The adapters linked directly, around probe plug-ins the tests choose: the rules that the
// library scenarios cannot reach (locks held by other threads, plug-ins without inputs,
// hostile host values) and the shared text, key and size rules.

#include "adapters/shared/MAdapterSupport.h"
#include "adapters/shared/MEventList.h"
#include "adapters/shared/MProbeEffect.h"
#include "adapters/vst2/MAudioPluginVSTAdapter.h"
#include "adapters/vst3/MAudioPluginVST3Adapter.h"
#include "adapters/vst3/MVST3EditorView.h"
#include "core/threads/MLock.h"
#include "platform/MPlatformClock.h"
#include "storage/module/MModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <thread>

// The library's factory, for these tests: the probe effect, or a synth-like probe without
// inputs when asked.
static bool gMakeInstrument = false;
static bool gWithEditor = false;
// The probe makes an editor root that raises from its size questions once asked to.
static bool gRaisingEditor = false;

static int gTrackChanges = 0;

namespace
{
// A probe whose editor is shown when asked (the menus open only over an editor), counting the
// host's track changes.
struct RaisingRoot : MEditorRoot
{
    void Raise() const
    {
        if (raising)
            throw MException(MString("RaisingRoot"), MString("the editor failed"));
    }
    void GetSize(int32_t& width, int32_t& height) override
    {
        Raise();
        width = 800;
        height = 640;
    }
    void SetSize(int32_t, int32_t) override {}
    void FitToHostWindow() override {}
    void ConstrainSize(int32_t&, int32_t&) override { Raise(); }
    void RestoreSize() override {}
    bool IsResizable() override { return true; }
    void CreateNativeWindow(bool) override {}
    bool HasNativeWindow() override { return false; }
    void SetHostWindow(uintptr_t) override {}
    void ShowNative() override {}
    void CloseNative() override {}
    uintptr_t GetNativeWindow() override { return 0; }
    void Prepare() override {}
    void Relayout() override {}
    void Idle() override {}
    int GetEventDescriptor() override { return -1; }
    bool HandleKey(int32_t, int32_t, char16_t) override { return false; }
    int32_t FindParameterAt(int32_t, int32_t) override { return -1; }
    bool raising = false;
};

struct TestProbe : MProbeEffect
{
    using MProbeEffect::MProbeEffect;
    bool HasEditor() const override { return withEditor || raisingEditor; }
    void TrackInfoChanged() override { ++gTrackChanges; }
    bool PrepareEditor() override { return raisingEditor || MProbeEffect::PrepareEditor(); }
    MEditorRoot* CreateEditorControl(const MString& name) override
    {
        return raisingEditor ? new RaisingRoot : MProbeEffect::CreateEditorControl(name);
    }
    bool withEditor = gWithEditor;
    bool raisingEditor = gRaisingEditor;
};
} // namespace

MAudioPlugin* MCreateProductPlugin(const MInstanceDescriptor& descriptor)
{
    auto* probe = new TestProbe(descriptor);
    if (gMakeInstrument)
        probe->inputBusCount = 0;
    return probe;
}

const MProductInfo& MGetProductInfo()
{
    // Longer than the factory's e-mail field (128 bytes): it is cut, not overrun.
    static const MProductInfo info{"Farrowdyne", "https://example.org/probe",
                                   MString::FromCString(std::string(140, 'm').c_str())};
    return info;
}

namespace
{
using namespace vst3;

std::string Utf8(const char* text, size_t n)
{
    return std::string(text, strnlen(text, n));
}

std::string Narrow(const char16_t* text)
{
    std::string out;
    for (size_t i = 0; text[i]; ++i)
        out += char(text[i]);
    return out;
}

TEST(HostTexts, CutToTheBufferWithoutSplittingACharacter)
{
    const struct
    {
        std::u16string text;
        int32_t capacity;
        std::string expected;
    } cases[] = {
        {u"Gain", 8, "Gain"},
        {u"Frequency", 8, "Frequen"},
        {u"\u00c4\u00c4\u00c4\u00c4", 8, "\u00c4\u00c4\u00c4"}, // 2-byte characters: 6 of 7 bytes
        {u"ab\u20ac\u20ac", 8, "ab\u20ac"},                     // a 3-byte character does not fit twice
        {u"a\U0001F600b", 5, "a"},                              // a 4-byte character needs 4 bytes
        {u"", 1, ""},
    };
    for (const auto& c : cases)
    {
        char buffer[64];
        std::memset(buffer, 'X', sizeof(buffer));
        MCopyTextToHost(MString::FromUTF16(c.text.data(), int32_t(c.text.size())), buffer, c.capacity);
        EXPECT_EQ(Utf8(buffer, sizeof(buffer)), c.expected);
        EXPECT_EQ(buffer[c.capacity], 'X') << "written past the buffer";
    }
    char16_t wide[4];
    const std::u16string pair = u"ab\U0001F600";
    MCopyTextToHost(MString::FromUTF16(pair.data(), int32_t(pair.size())), wide, 4);
    EXPECT_EQ(std::u16string(wide), u"ab"); // the surrogate pair is not split
}

TEST(HostTexts, Abbreviate)
{
    EXPECT_EQ(MAbbreviate("Gain", 24), MString("Gain"));
    EXPECT_EQ(MAbbreviate("low shelf frequency", 16), MString("LowShelfFrequenc"));
    EXPECT_EQ(MAbbreviate("low shelf frequency", 12), MString("LowShelFreq"));
    EXPECT_EQ(MAbbreviate("a b c d e", 3), MString("ABC"));
}

TEST(EditorKeys, TranslationTable)
{
    const struct
    {
        int32_t character, virtualKey;
        bool shift, down;
        bool hasCharacter;
        char16_t character16;
        bool hasKey;
        int32_t keyCode;
    } cases[] = {
        {'2', 0, true, true, true, u'@', false, 0},  // shifted digit: character only
        {'a', 0, true, true, true, u'A', true, 65},  // Shift+a
        {'a', 0, false, true, true, u'a', true, 65}, // a
        {'a', 0, false, false, false, 0, true, 65},  // key up: no character
        {0, 7, false, true, true, u' ', false, 0},   // space: a character, no key
        {0, 7, false, false, false, 0, false, 0},
        {0, 11, false, true, false, 0, true, 37}, // left
        {0, 19, false, true, false, 0, true, 13}, // enter
        {0, 3, false, true, false, 0, false, 0},  // not in the table
        {0, 30, false, true, false, 0, false, 0},
        {8, 0, false, true, false, 0, true, 8}, // backspace as a character
    };
    for (const auto& c : cases)
    {
        const MEditorKeyEvents e = MTranslateHostKey(c.character, c.virtualKey, c.shift, c.down);
        EXPECT_EQ(e.hasCharacter, c.hasCharacter) << c.character << "/" << c.virtualKey;
        if (c.hasCharacter)
        {
            EXPECT_EQ(e.character, c.character16);
        }
        EXPECT_EQ(e.hasKey, c.hasKey) << c.character << "/" << c.virtualKey;
        if (c.hasKey)
        {
            EXPECT_EQ(e.keyCode, c.keyCode);
        }
    }
}

TEST(EditorSize, SmallSidesReadAsZero)
{
    int32_t w = -1, h = -1;
    MEditorSizeForHost(300, 200, 1.0, w, h);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 200);
    MEditorSizeForHost(4, 200, 1.0, w, h);
    EXPECT_EQ(w, 0);
    MEditorSizeForHost(300, 201, 1.5, w, h);
    EXPECT_EQ(w, 450);
    EXPECT_EQ(h, 302);
}

// --- VST2 ---------------------------------------------------------------------------------

intptr_t QuietHost(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

struct VST2Instance
{
    VST2Instance()
    {
        effect = MVST2PluginMain(QuietHost);
        adapter = MAudioPluginVSTAdapter::FromEffect(effect);
        adapter->setSampleRate(48000);
        adapter->resume();
    }
    ~VST2Instance() { effect->dispatcher(effect, vst2::effClose, 0, 0, nullptr, 0); }
    vst2::AEffect* effect;
    MAudioPluginVSTAdapter* adapter;
};

TEST(VST2Adapter, EntryRefusesAHostWithoutVersion)
{
    EXPECT_EQ(MVST2PluginMain(
                  [](vst2::AEffect*, int32_t, int32_t, intptr_t, void*, float) -> intptr_t { return 0; }),
              nullptr);
}

// Instances of both formats share the product's module; the last one gone releases it.
TEST(Adapters, ShareTheProductModule)
{
    EXPECT_EQ(MModule::Find("Thrumwell"), nullptr);
    {
        VST2Instance first;
        IAudioProcessor* second = MVST3DispatchCreateInstance(nullptr, "Thrumwell", "");
        MModule* module = MModule::Find("Thrumwell");
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module->GetRefCount(), 2);
        EXPECT_EQ(first.adapter->GetPlugin()->module, module);
        second->release();
        EXPECT_EQ(module->GetRefCount(), 1);
    }
    EXPECT_EQ(MModule::Find("Thrumwell"), nullptr);
}

TEST(VST2Adapter, RecordPinsAndIdentifier)
{
    VST2Instance vst;
    EXPECT_EQ(vst.effect->magic, vst2::kEffectMagic);
    EXPECT_EQ(vst.effect->uniqueID, vst2::FourCC('T', 'h', 'r', 'm'));
    EXPECT_EQ(vst.effect->numInputs, 2);
    EXPECT_EQ(vst.effect->numOutputs, 2);
    EXPECT_TRUE(vst.effect->flags & vst2::effFlagsProgramChunks);
    EXPECT_FALSE(vst.effect->flags & vst2::effFlagsIsSynth);
    vst2::VstPinProperties pin{};
    EXPECT_TRUE(vst.adapter->getInputProperties(1, &pin));
    EXPECT_STREQ(pin.label, "In 2");
    EXPECT_EQ(pin.flags, vst2::kVstPinIsActive | vst2::kVstPinIsStereo);
    EXPECT_FALSE(vst.adapter->getInputProperties(2, &pin));
    EXPECT_TRUE(vst.adapter->getOutputProperties(0, &pin));
    EXPECT_STREQ(pin.label, "Out 1");
}

// Runs check while another thread holds lock.
void HeldElsewhere(MLock& lock, const std::function<void()>& check, int32_t mode = MLockGuard::Exclusive)
{
    std::atomic<bool> held{false}, done{false};
    std::thread holder([&] {
        MLockGuard guard(lock, true, mode);
        held = true;
        while (!done)
            std::this_thread::yield();
    });
    while (!held)
        std::this_thread::yield();
    check();
    done = true;
    holder.join();
}

// The host's parameter reads answer while another thread holds the state lock (as every block
// does) or reads the table too; only a rebuild of the table (held exclusively) makes them wait
// for its end, and then they answer the row's value, never an empty one.
TEST(VST2Adapter, ParameterReadsWaitOnlyForARebuild)
{
    VST2Instance vst;
    MAudioPlugin& plugin = *vst.adapter->GetPlugin();
    vst.adapter->setParameter(0, 0.25f);
    const auto readsRight = [&] {
        EXPECT_FLOAT_EQ(vst.adapter->getParameter(0), 0.25f);
        char name[8];
        vst.adapter->getParameterName(0, name);
        EXPECT_STREQ(name, "Gain");
    };
    HeldElsewhere(plugin.GetStateLock(), readsRight);
    HeldElsewhere(plugin.pluginLock, readsRight, MLockGuard::Shared);

    std::atomic<bool> answered{false};
    float value = 0;
    std::thread reader;
    HeldElsewhere(plugin.pluginLock, [&] {
        reader = std::thread([&] {
            value = vst.adapter->getParameter(0);
            answered = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(answered);
    });
    reader.join();
    EXPECT_TRUE(answered);
    EXPECT_FLOAT_EQ(value, 0.25f);
}

void RunVST2Block(VST2Instance& vst)
{
    std::vector<float> in(64, 0.5f), left(64), right(64);
    float* inputs[] = {in.data(), in.data()};
    float* outputs[] = {left.data(), right.data()};
    vst.adapter->processReplacing(inputs, outputs, 64);
}

// The notifications a VST2 host recorded, and whether each came inside one of its calls.
struct NotedCalls
{
    static inline std::vector<std::pair<int32_t, bool>> calls;
    static inline bool inside = false;
    static intptr_t Host(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float)
    {
        using namespace vst2;
        if (opcode == audioMasterAutomate || opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit ||
            opcode == audioMasterIOChanged || opcode == audioMasterUpdateDisplay || opcode == audioMasterSizeWindow)
            calls.push_back({opcode, inside});
        return opcode == audioMasterVersion ? 2400 : 0;
    }
};

// A chunk the host sets is the host's own load: nothing reaches the host inside effSetChunk
// (a host records an audioMasterAutomate there as the user's move), the values are the chunk's,
// and the display update comes with the next idle call.
TEST(VST2Adapter, AChunkTheHostSetsIsNotEchoedBack)
{
    NotedCalls::calls.clear();
    vst2::AEffect* effect = MVST2PluginMain(NotedCalls::Host);
    const auto dispatch = [&](int32_t opcode, intptr_t value = 0, void* ptr = nullptr) {
        NotedCalls::inside = true;
        const intptr_t result = effect->dispatcher(effect, opcode, 0, value, ptr, 0);
        NotedCalls::inside = false;
        return result;
    };
    dispatch(vst2::effSetSampleRate);
    dispatch(vst2::effMainsChanged, 1);
    void* data = nullptr;
    const intptr_t size = dispatch(vst2::effGetChunk, 0, &data);
    ASSERT_GT(size, 0);
    const std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    const float saved = effect->getParameter(effect, 0);
    effect->setParameter(effect, 0, saved > 0.5f ? 0.1f : 0.9f);
    std::vector<float> in(64, 0.5f), left(64), right(64);
    float* inputs[] = {in.data(), in.data()};
    float* outputs[] = {left.data(), right.data()};
    effect->processReplacing(effect, inputs, outputs, 64);
    ASSERT_NE(effect->getParameter(effect, 0), saved);
    NotedCalls::calls.clear();
    std::vector<uint8_t> copy = chunk;
    EXPECT_EQ(dispatch(vst2::effSetChunk, intptr_t(copy.size()), copy.data()), 1);
    EXPECT_FLOAT_EQ(effect->getParameter(effect, 0), saved);
    for (const auto& [opcode, inside] : NotedCalls::calls)
    {
        EXPECT_FALSE(inside) << "opcode " << opcode << " inside effSetChunk";
        EXPECT_NE(opcode, vst2::audioMasterAutomate);
    }
    // A second load before the next turn joins the update that waits.
    copy = chunk;
    EXPECT_EQ(dispatch(vst2::effSetChunk, intptr_t(copy.size()), copy.data()), 1);
    effect->dispatcher(effect, vst2::effEditIdle, 0, 0, nullptr, 0);
    EXPECT_EQ(NotedCalls::calls, (std::vector<std::pair<int32_t, bool>>{{vst2::audioMasterUpdateDisplay, false}}));
    effect->dispatcher(effect, vst2::effClose, 0, 0, nullptr, 0);
}

// A host that closes the instance inside a call out of the instance's own turn (its worker would,
// holding the host's lock the callback waits for): the instance lives until the turn ends, a
// turn begun meanwhile does nothing, and nothing reaches the host after the close.
struct ClosingHost
{
    static inline bool closed = false, liveInside = false;
    static inline std::vector<int32_t> afterClose;
    static intptr_t Host(vst2::AEffect* effect, int32_t opcode, int32_t, intptr_t, void*, float)
    {
        if (closed)
            afterClose.push_back(opcode);
        else if (opcode == vst2::audioMasterUpdateDisplay)
        {
            closed = true;
            effect->dispatcher(effect, vst2::effClose, 0, 0, nullptr, 0);
            effect->dispatcher(effect, vst2::effEditIdle, 0, 0, nullptr, 0);
            liveInside = MModule::Find("Thrumwell") != nullptr;
        }
        return opcode == vst2::audioMasterVersion ? 2400 : 0;
    }
};

TEST(VST2Adapter, ACloseInsideItsTurnEndsTheInstanceWithTheTurn)
{
    vst2::AEffect* effect = MVST2PluginMain(ClosingHost::Host);
    effect->dispatcher(effect, vst2::effSetSampleRate, 0, 0, nullptr, 48000);
    effect->dispatcher(effect, vst2::effMainsChanged, 0, 1, nullptr, 0);
    void* data = nullptr;
    const intptr_t size = effect->dispatcher(effect, vst2::effGetChunk, 0, 0, &data, 0);
    ASSERT_GT(size, 0);
    std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    ASSERT_EQ(effect->dispatcher(effect, vst2::effSetChunk, 0, intptr_t(chunk.size()), chunk.data(), 0), 1);
    effect->dispatcher(effect, vst2::effEditIdle, 0, 0, nullptr, 0); // the update goes out, the host closes
    EXPECT_TRUE(ClosingHost::closed);
    EXPECT_TRUE(ClosingHost::liveInside) << "destroyed under the turn";
    EXPECT_EQ(MModule::Find("Thrumwell"), nullptr) << "not destroyed when the turn ended";
    EXPECT_TRUE(ClosingHost::afterClose.empty())
        << "opcode " << ClosingHost::afterClose[0] << " after effClose";
}

// Host values are limited; one that finds the plug-in busy (its parameter-list lock held, or a
// send in progress) is queued for the next block, the last one winning, never dropped. Only
// the host's echo of what the plug-in just sent is dropped.
TEST(VST2Adapter, HostValuesAreLimitedQueuedWhenBusyAndEchoesDropped)
{
    VST2Instance vst;
    MAudioPlugin& plugin = *vst.adapter->GetPlugin();
    vst.adapter->setParameter(0, 1.7f);
    EXPECT_FLOAT_EQ(vst.adapter->getParameter(0), 1.0f);
    vst.adapter->setParameter(0, -0.2f);
    EXPECT_FLOAT_EQ(vst.adapter->getParameter(0), 0.0f);

    std::atomic<bool> held{false}, done{false};
    std::thread holder([&] {
        MLockGuard guard(plugin.pluginLock);
        held = true;
        while (!done)
            std::this_thread::yield();
    });
    while (!held)
        std::this_thread::yield();
    vst.adapter->setParameter(0, 0.3f);
    vst.adapter->setParameter(0, 0.4f);
    done = true;
    holder.join();
    RunVST2Block(vst);
    EXPECT_FLOAT_EQ(vst.adapter->getParameter(0), 0.4f);

    plugin.automationSending.fetch_add(1);
    vst.adapter->setParameter(0, float(plugin.GetRow(0).lastValue)); // the echo
    vst.adapter->setParameter(1, 0.6f);
    plugin.automationSending.fetch_sub(1);
    RunVST2Block(vst);
    EXPECT_FLOAT_EQ(vst.adapter->getParameter(1), 0.6f);
}

// A host reads back what it set, also when the value waits for the next block: while a block
// holds the plug-in (here its processing lock, held on another thread) and with blocks running
// on an audio thread beside the sets.
TEST(VST2Adapter, AValueReadsBackAsSetWhileItWaitsForTheNextBlock)
{
    VST2Instance vst;
    MAudioPlugin& plugin = *vst.adapter->GetPlugin();
    vst.adapter->setParameter(0, 0.25f);
    HeldElsewhere(plugin.GetProcessingLock(), [&] {
        vst.adapter->setParameter(0, 0.75f);
        EXPECT_FLOAT_EQ(vst.adapter->getParameter(0), 0.75f);
    });
    RunVST2Block(vst);
    EXPECT_FLOAT_EQ(vst.adapter->getParameter(0), 0.75f);

    std::atomic<bool> stop{false};
    std::thread audio([&] {
        while (!stop)
            RunVST2Block(vst);
    });
    int32_t stale = 0;
    for (int32_t i = 0; i < 4000; ++i)
    {
        const float v = float(i % 100) / 100.0f;
        vst.adapter->setParameter(0, v);
        stale += vst.adapter->getParameter(0) == v ? 0 : 1;
    }
    stop = true;
    audio.join();
    EXPECT_EQ(stale, 0);
}

TEST(VST2Adapter, SpeakerArrangements)
{
    VST2Instance vst;
    vst2::VstSpeakerArrangement six{}, one{}, two{};
    six.numChannels = 6;
    one.numChannels = 1;
    two.numChannels = 2;
    EXPECT_FALSE(vst.adapter->setSpeakerArrangement(&six, &two));
    EXPECT_EQ(vst.adapter->GetHostInputCount(), 2);
    EXPECT_TRUE(vst.adapter->IsFullArrangement());
    EXPECT_TRUE(vst.adapter->setSpeakerArrangement(&one, &two));
    EXPECT_EQ(vst.adapter->GetHostInputCount(), 1);
    EXPECT_FALSE(vst.adapter->IsFullArrangement());
    EXPECT_EQ(vst.adapter->inputChannelCount, 1);

    // Both plug-in inputs read the host's single input.
    vst.adapter->resume();
    std::vector<float> in(64, 0.5f), left(64, 0.0f), right(64, 0.0f);
    float* inputs[] = {in.data()};
    float* outputs[] = {left.data(), right.data()};
    vst.adapter->processReplacing(inputs, outputs, 64);
    EXPECT_FLOAT_EQ(left[63], 0.5f);
    EXPECT_FLOAT_EQ(right[63], 0.5f);
}

// The host's pin answers at a resume (0 connected): one connected input of two is a mono
// set-up; every pin unconnected, or only the second connected, is no answer; the answers only
// narrow an arrangement the host told.
struct PinCase
{
    const char* name;
    intptr_t first, second; // the answers for input pins 0 and 1
    int32_t toldInputs;     // 0: no arrangement told
    int32_t channels;       // the input channels the set-up takes
};
const PinCase* gPinCase = nullptr;
intptr_t PinAnswerHost(vst2::AEffect*, int32_t opcode, int32_t index, intptr_t value, void*, float)
{
    if (opcode == vst2::audioMasterPinConnected && value == 0 && gPinCase)
        return index == 0 ? gPinCase->first : index == 1 ? gPinCase->second : 1;
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

TEST(VST2Adapter, PinAnswersAtAResume)
{
    const PinCase cases[] = {
        {"both connected", 0, 0, 0, 2},
        {"the second unconnected", 0, 1, 0, 1},
        {"every pin unconnected", 1, 1, 0, 2},
        {"only the second connected", 1, 0, 0, 2},
        {"both connected after a mono arrangement", 0, 0, 1, 1},
    };
    for (const PinCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        vst2::AEffect* effect = MVST2PluginMain(PinAnswerHost);
        auto* adapter = MAudioPluginVSTAdapter::FromEffect(effect);
        adapter->setSampleRate(48000);
        vst2::VstSpeakerArrangement in{}, out{};
        in.numChannels = c.toldInputs;
        out.numChannels = 2;
        if (c.toldInputs > 0)
        {
            EXPECT_TRUE(adapter->setSpeakerArrangement(&in, &out));
        }
        gPinCase = &c;
        adapter->resume();
        EXPECT_EQ(adapter->inputChannelCount, c.channels);
        EXPECT_EQ(adapter->outputChannelCount, 2);
        // The next resume asks again: a host that now answers nothing gives the told set-up back.
        gPinCase = nullptr;
        adapter->resume();
        EXPECT_EQ(adapter->inputChannelCount, c.toldInputs > 0 ? c.toldInputs : 2);
        effect->dispatcher(effect, vst2::effClose, 0, 0, nullptr, 0);
    }
}

// A latency change reaches the host record and the host hears of it from the set-up's thread.
TEST(VST2Adapter, LatencyIsReported)
{
    static std::vector<int32_t> opcodes;
    opcodes.clear();
    vst2::AEffect* effect =
        MVST2PluginMain([](vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) -> intptr_t {
            opcodes.push_back(opcode);
            return opcode == vst2::audioMasterVersion ? 2400 : 0;
        });
    auto* adapter = MAudioPluginVSTAdapter::FromEffect(effect);
    static_cast<MProbeEffect*>(adapter->GetPlugin())->latency = 32;
    opcodes.clear();
    adapter->setSampleRate(48000);
    EXPECT_EQ(effect->initialDelay, 32);
    EXPECT_NE(std::find(opcodes.begin(), opcodes.end(), vst2::audioMasterIOChanged), opcodes.end());
    effect->dispatcher(effect, vst2::effClose, 0, 0, nullptr, 0);
}

TEST(VST2Adapter, TextsFitTheDocumentedSizes)
{
    VST2Instance vst;
    char name[64];
    std::memset(name, 'X', sizeof(name));
    vst.adapter->getEffectName(name);
    EXPECT_STREQ(name, "Thrumwell");
    char display[16];
    std::memset(display, 'X', sizeof(display));
    vst.adapter->setParameter(0, 0.123456f);
    vst.adapter->getParameterDisplay(0, display);
    EXPECT_LT(strnlen(display, sizeof(display)), 8u);
    EXPECT_EQ(display[8], 'X');
}

// Both event lists hold what a block of the host's size can carry (two events a frame, at least
// 512); the rest is dropped and counted.
TEST(VST2Adapter, EventListsFollowTheBlockSizeAndCountDrops)
{
    VST2Instance vst;
    const auto run = [&](intptr_t blockSize, int32_t notes) {
        vst.effect->dispatcher(vst.effect, vst2::effMainsChanged, 0, 0, nullptr, 0);
        vst.effect->dispatcher(vst.effect, vst2::effSetBlockSize, 0, blockSize, nullptr, 0);
        vst.effect->dispatcher(vst.effect, vst2::effMainsChanged, 0, 1, nullptr, 0);
        std::vector<vst2::VstMidiEvent> records(static_cast<size_t>(notes));
        // The header of the host's record, then one pointer an event.
        std::vector<intptr_t> words(2 + size_t(notes));
        auto** pointers = reinterpret_cast<vst2::VstEvent**>(words.data() + 2);
        for (int32_t i = 0; i < notes; ++i)
        {
            records[size_t(i)].type = vst2::kVstMidiType;
            records[size_t(i)].byteSize = int32_t(sizeof(vst2::VstMidiEvent));
            records[size_t(i)].midiData[0] = 0x90;
            records[size_t(i)].midiData[1] = uint8_t(i % 128);
            records[size_t(i)].midiData[2] = 64;
            pointers[i] = reinterpret_cast<vst2::VstEvent*>(&records[size_t(i)]);
        }
        auto* events = reinterpret_cast<vst2::VstEvents*>(words.data());
        events->numEvents = notes;
        vst.effect->dispatcher(vst.effect, vst2::effProcessEvents, 0, 0, events, 0);
        std::vector<float> left(64), right(64);
        float* inputs[2] = {left.data(), right.data()};
        float* outputs[2] = {left.data(), right.data()};
        vst.adapter->processReplacing(inputs, outputs, 64);
    };
    EXPECT_EQ(vst.adapter->GetEventCapacity(), 2048) << "the default block of 1024 frames";
    run(64, 600);
    EXPECT_EQ(vst.adapter->GetEventCapacity(), 512);
    EXPECT_EQ(vst.adapter->GetDroppedEvents(), 88) << "the host's 600 events into 512 places";
    run(4096, 600);
    EXPECT_EQ(vst.adapter->GetEventCapacity(), 8192);
    EXPECT_EQ(vst.adapter->GetDroppedEvents(), 88);
}

// Hosts ask the properties for the whole name; the 8-byte name cuts it.
TEST(VST2Adapter, ParameterPropertiesGiveTheFullName)
{
    VST2Instance vst;
    vst2::VstParameterProperties properties;
    std::memset(&properties, 'X', sizeof(properties));
    const auto ask = [&](int32_t index, void* record) {
        return vst.effect->dispatcher(vst.effect, vst2::effGetParameterProperties, index, 0, record, 0);
    };
    ASSERT_EQ(ask(1, &properties), 1);
    EXPECT_STREQ(properties.label, "Balance");
    EXPECT_STREQ(properties.shortLabel, "Balance");
    EXPECT_EQ(properties.flags, 0) << "a continuous row";
    EXPECT_EQ(ask(vst.effect->numParams, &properties), 0);
    EXPECT_EQ(ask(-1, &properties), 0);
    EXPECT_EQ(ask(0, nullptr), 0);
}

// --- VST3 ---------------------------------------------------------------------------------

struct Context : IHostApplication
{
    tresult queryInterface(const TUID iid, void** object) override
    {
        if (SameId(iid, IHostApplication::iid) || SameId(iid, FUnknown::iid))
        {
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    tresult getName(String128 name) override
    {
        name[0] = u'Q';
        name[1] = 0;
        return kResultOk;
    }
    tresult createInstance(TUID, TUID, void**) override { return kResultFalse; }
};

// A host context that offers its run loop (as some Linux hosts do besides the editor's frame):
// the timers registered with it, served by the test.
struct RunLoopContext : Context, IRunLoop
{
    tresult queryInterface(const TUID iid, void** object) override
    {
        if (SameId(iid, IRunLoop::iid))
        {
            *object = static_cast<IRunLoop*>(this);
            return kResultOk;
        }
        return Context::queryInterface(iid, object);
    }
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    tresult registerEventHandler(IEventHandler*, FileDescriptor) override { return kResultFalse; }
    tresult unregisterEventHandler(IEventHandler*) override { return kResultOk; }
    tresult registerTimer(ITimerHandler* handler, TimerInterval) override
    {
        timers.push_back(handler);
        return kResultOk;
    }
    tresult unregisterTimer(ITimerHandler* handler) override
    {
        std::erase(timers, handler);
        return kResultOk;
    }
    void Turn()
    {
        // A timer may unregister inside its call (the instance terminated in it).
        const std::vector<ITimerHandler*> due = timers;
        for (ITimerHandler* timer : due)
            timer->onTimer();
    }
    std::vector<ITimerHandler*> timers;
};

struct VST3Instance
{
    explicit VST3Instance(FUnknown* host = nullptr)
    {
        processor = MVST3DispatchCreateInstance(nullptr, "Thrumwell", "");
        adapter = static_cast<MAudioPluginVST3Adapter*>(processor);
        adapter->initialize(host ? host : static_cast<FUnknown*>(&context));
        ProcessSetup setup{kRealtime, kSample32, 512, 48000};
        adapter->setupProcessing(setup);
        adapter->setActive(1);
    }
    ~VST3Instance()
    {
        adapter->terminate();
        processor->release();
    }
    Context context;
    IAudioProcessor* processor;
    MAudioPluginVST3Adapter* adapter;
};

// The factory names the product's vendor, web address and e-mail; a text as long as its field
// fills it without a terminator, as the interface's records do.
TEST(VST3Adapter, FactoryNamesTheProduct)
{
    IPluginFactory2* factory = MVST3GetPluginFactory();
    PFactoryInfo info;
    std::memset(&info, 'X', sizeof(info));
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Farrowdyne");
    EXPECT_STREQ(info.url, "https://example.org/probe");
    EXPECT_EQ(std::string(info.email, sizeof(info.email)), std::string(sizeof(info.email), 'm'));
    EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
    factory->release();
}

// The host's channel context: a change of name (other than in letter case) or colour reaches
// the plug-in once, through the interface's track fields.
TEST(VST3Adapter, ChannelContextReachesThePlugin)
{
    struct Attributes : IAttributeList
    {
        tresult queryInterface(const TUID, void**) override { return kNoInterface; }
        uint32_t addRef() override { return 1; }
        uint32_t release() override { return 1; }
        tresult setInt(const char*, int64_t) override { return kResultFalse; }
        tresult getInt(const char* id, int64_t& value) override
        {
            if (std::strcmp(id, "channel color") != 0 || !hasColour)
                return kResultFalse;
            value = colour;
            return kResultOk;
        }
        tresult setFloat(const char*, double) override { return kResultFalse; }
        tresult getFloat(const char*, double&) override { return kResultFalse; }
        tresult setString(const char*, const char16*) override { return kResultFalse; }
        tresult getString(const char* id, char16* text, uint32_t bytes) override
        {
            if (std::strcmp(id, "channel name") != 0)
                return kResultFalse;
            MCopyTextToHost(name, text, int32_t(bytes / sizeof(char16)));
            return kResultOk;
        }
        tresult setBinary(const char*, const void*, uint32_t) override { return kResultFalse; }
        tresult getBinary(const char*, const void*&, uint32_t&) override { return kResultFalse; }
        MString name;
        bool hasColour = true;
        int64_t colour = 0;
    };
    VST3Instance vst;
    IInfoListener* listener = nullptr;
    ASSERT_EQ(vst.adapter->queryInterface(IInfoListener::iid.bytes, reinterpret_cast<void**>(&listener)),
              kResultOk);
    gTrackChanges = 0;
    Attributes list;
    list.name = "Bass";
    list.colour = 0xFF3366;
    EXPECT_EQ(listener->setChannelContextInfos(&list), kResultOk);
    EXPECT_EQ(gTrackChanges, 1);
    EXPECT_EQ(vst.adapter->trackName, MString("Bass"));
    EXPECT_EQ(vst.adapter->trackColour, 0xFF3366);
    list.name = "BASS";
    EXPECT_EQ(listener->setChannelContextInfos(&list), kResultOk);
    EXPECT_EQ(gTrackChanges, 1) << "the same name in other letters, the same colour";
    list.colour = 0x00FF00;
    listener->setChannelContextInfos(&list);
    EXPECT_EQ(gTrackChanges, 2);
    list.name = "Sub";
    list.hasColour = false;
    listener->setChannelContextInfos(&list);
    EXPECT_EQ(gTrackChanges, 3);
    EXPECT_EQ(vst.adapter->trackColour, 0x00FF00);
    EXPECT_EQ(listener->setChannelContextInfos(nullptr), kResultFalse);
    listener->release();
}

TEST(VST3Adapter, ParameterIdentifiers)
{
    for (bool instrument : {false, true})
    {
        gMakeInstrument = instrument;
        VST3Instance vst;
        gMakeInstrument = false;
        const int32_t rows = vst.adapter->GetPlugin()->GetHostParameterCount();
        ASSERT_EQ(vst.adapter->getParameterCount(), rows + 1 + (instrument ? 2080 : 130));
        ParameterInfo info{};
        vst.adapter->getParameterInfo(rows, info);
        EXPECT_EQ(info.id, 32767u);
        EXPECT_EQ(info.flags, 0x10001);
        vst.adapter->getParameterInfo(rows + 1 + (instrument ? 7 * 16 : 7), info);
        EXPECT_EQ(Narrow(info.title), instrument ? "MIDI CC 7 channel 1" : "MIDI CC 7");
        EXPECT_EQ(info.id, 10007u);
        // Every controller entry, in the layout's order: each controller on every channel.
        const int32_t channels = instrument ? 16 : 1;
        for (int32_t controller = 0; controller < 130; ++controller)
            for (int32_t channel = 0; channel < channels; ++channel)
            {
                std::memset(static_cast<void*>(&info), 0xAB, sizeof info);
                ASSERT_EQ(vst.adapter->getParameterInfo(rows + 1 + controller * channels + channel, info),
                          kResultOk);
                std::string title = "MIDI CC " + std::to_string(controller);
                if (instrument)
                    title += " channel " + std::to_string(channel + 1);
                EXPECT_EQ(Narrow(info.title), title);
                EXPECT_EQ(info.id, MAudioPluginVST3Adapter::MidiControllerId(channel, controller));
                EXPECT_EQ(info.stepCount, 0);
                EXPECT_EQ(info.defaultNormalizedValue, 0.0);
                EXPECT_EQ(info.flags, 0);
                EXPECT_EQ(info.shortTitle[0], 0);
            }
        EXPECT_EQ(vst.adapter->getParameterInfo(rows + 1 + 130 * channels, info), kResultFalse);
        EXPECT_EQ(vst.adapter->getParameterInfo(-1, info), kResultFalse);
        ParamID id = 0;
        vst.adapter->getMidiControllerAssignment(0, 3, 7, id);
        EXPECT_EQ(id, instrument ? 10397u : 10007u);
        // Every controller number on every channel maps to a registered parameter or to none:
        // program change, poly pressure and quarter frame (130 to 132) and what lies past the
        // channels to none.
        for (int16_t channel = -1; channel <= 16; ++channel)
            for (int16_t controller = -1; controller <= 140; ++controller)
            {
                id = 0;
                const bool within = channel >= 0 && channel < 16 && controller >= 0 && controller < 130;
                ASSERT_EQ(vst.adapter->getMidiControllerAssignment(0, channel, controller, id),
                          within ? kResultOk : kResultFalse)
                    << channel << " " << controller;
                if (within)
                {
                    ASSERT_EQ(vst.adapter->setParamNormalized(id, 0.25), kResultOk)
                        << id << " is no parameter";
                }
            }
        // The whole record is written, whatever the host's buffer held.
        std::memset(static_cast<void*>(&info), 0xAB, sizeof info);
        vst.adapter->getParameterInfo(0, info);
        EXPECT_EQ(Narrow(info.title), "Gain");
        EXPECT_EQ(info.defaultNormalizedValue, double(float(0.5)));
        EXPECT_EQ(info.shortTitle[0], 0);
        EXPECT_EQ(info.units[0], 0);
        EXPECT_EQ(info.unitId, 0);
        // Every listed identifier takes a value, and only those.
        struct Case
        {
            ParamID id;
            bool listed;
        };
        const int32_t lastChannel = instrument ? 15 : 0;
        const Case cases[] = {
            {0, true},
            {ParamID(rows - 1), true},
            {ParamID(rows), false},
            {32767, true},
            {MAudioPluginVST3Adapter::MidiControllerId(lastChannel, 129), true},
            {MAudioPluginVST3Adapter::MidiControllerId(lastChannel, 0), true},
            {MAudioPluginVST3Adapter::MidiControllerId(lastChannel + 1, 0), false},
            {9999, false},
        };
        for (const Case& c : cases)
        {
            const tresult expected = c.listed ? kResultOk : kResultFalse;
            EXPECT_EQ(vst.adapter->setParamNormalized(c.id, 0.25), expected) << c.id;
        }
    }
}

TEST(VST3Adapter, HostValuesAndTexts)
{
    VST3Instance vst;
    EXPECT_EQ(vst.adapter->setParamNormalized(1, 0.25), kResultOk);
    EXPECT_EQ(vst.adapter->getParamNormalized(1), 0.25);
    // No block runs: the timer's idle step gives it to the plug-in, and nothing of it waits any
    // more; what the plug-in holds then does not change what reads back.
    vst.adapter->GetPlugin()->TakeQueuedValuesWhileIdle();
    MParameter& row = *vst.adapter->GetPlugin()->GetRow(1).param;
    EXPECT_EQ(row.GetNormalized(), 0.25);
    row.SetNormalized(0.5);
    EXPECT_EQ(vst.adapter->getParamNormalized(1), 0.25); // before the processor saw it
    ProcessData empty{};
    empty.numSamples = 16;
    vst.adapter->process(empty);
    EXPECT_EQ(vst.adapter->getParamNormalized(1), 0.5); // the plug-in's own value again
    EXPECT_EQ(vst.adapter->getParamNormalized(10005), 0.0);
    // The bypass and the controllers read back what the host set, the controllers for good
    // (no value of the plug-in's stands behind them).
    EXPECT_EQ(vst.adapter->setParamNormalized(10005, 0.4), kResultOk);
    EXPECT_EQ(vst.adapter->setParamNormalized(32767, 1.0), kResultOk);
    EXPECT_EQ(vst.adapter->getParamNormalized(10005), 0.4);
    EXPECT_EQ(vst.adapter->getParamNormalized(32767), 1.0);
    vst.adapter->process(empty);
    EXPECT_EQ(vst.adapter->getParamNormalized(10005), 0.4);
    EXPECT_EQ(vst.adapter->getParamNormalized(32766), 0.0);
    String128 text = {};
    vst.adapter->getParamStringByValue(10005, 0.5, text);
    EXPECT_EQ(Narrow(text), "0.5000");
    vst.adapter->getParamStringByValue(32767, 0.0, text);
    EXPECT_EQ(Narrow(text), "Off");
    vst.adapter->getParamStringByValue(32767, 1.0, text);
    EXPECT_EQ(Narrow(text), "On");
    // The root unit, without a program list.
    UnitInfo unit{};
    EXPECT_EQ(vst.adapter->getUnitCount(), 1);
    ASSERT_EQ(vst.adapter->getUnitInfo(0, unit), kResultOk);
    EXPECT_EQ(unit.programListId, kNoProgramListId);
    EXPECT_EQ(vst.adapter->getUnitInfo(1, unit), kResultFalse);
    EXPECT_EQ(vst.adapter->getProgramListCount(), 0);
    ProgramListInfo list{};
    EXPECT_EQ(vst.adapter->getProgramListInfo(0, list), kResultFalse);
}

// Whatever a host hands in, the controller reads back and converts inside 0..1.
TEST(VST3Adapter, ControllerValuesAreHeldToTheRange)
{
    VST3Instance vst;
    const double inf = std::numeric_limits<double>::infinity(),
                 nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto& [given, kept] :
         {std::pair{-1.0, 0.0}, {2.0, 1.0}, {1e30, 1.0}, {-1e30, 0.0}, {0.3, 0.3}})
    {
        EXPECT_EQ(vst.adapter->setParamNormalized(1, given), kResultOk);
        EXPECT_EQ(vst.adapter->getParamNormalized(1), kept) << given;
    }
    EXPECT_EQ(vst.adapter->setParamNormalized(1, nan), kResultFalse);
    EXPECT_EQ(vst.adapter->getParamNormalized(1), 0.3);
    for (const auto& [given, converted] :
         {std::pair{nan, 0.0}, {inf, 1.0}, {-inf, 0.0}, {-1.0, 0.0}, {0.25, 0.25}})
        for (const ParamID id : {ParamID(0), ParamID(1), MAudioPluginVST3Adapter::kBypassId})
        {
            EXPECT_EQ(vst.adapter->normalizedParamToPlain(id, given), converted) << given;
            EXPECT_EQ(vst.adapter->plainParamToNormalized(id, given), converted) << given;
        }
}

// A list held by another thread (here inside its own drain) refuses a try: the record is
// dropped and counted, nothing throws (the audio thread appends and drains).
TEST(EventList, RefusedTriesDropWithoutThrowing)
{
    MEventList<int> list;
    ASSERT_TRUE(list.Append(true, [](int& r) { r = 1; }));
    std::atomic<bool> held{false}, done{false};
    std::thread holder([&] {
        list.Drain([&](int*, int32_t) {
            held = true;
            while (!done)
                std::this_thread::yield();
        });
    });
    while (!held)
        std::this_thread::yield();
    bool appended = true, drained = true;
    EXPECT_NO_THROW(appended = list.Append(false, [](int& r) { r = 2; }));
    EXPECT_NO_THROW(drained = list.Drain([](int*, int32_t) {}));
    done = true;
    holder.join();
    EXPECT_FALSE(appended);
    EXPECT_FALSE(drained);
    EXPECT_EQ(list.GetDropped(), 1);
    EXPECT_TRUE(list.IsEmpty());
}

// A resize keeps the records that fit in the new room, in their order.
TEST(EventList, AResizeKeepsTheRecordsThatFit)
{
    MEventList<int> list;
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(list.Append(true, [i](int& r) { r = i; }));
    list.Resize(4096);
    EXPECT_EQ(list.Capacity(), 4096);
    for (int i = 300; i < 1000; ++i)
        ASSERT_TRUE(list.Append(true, [i](int& r) { r = i; }));
    list.Resize(100); // held to the least room
    EXPECT_EQ(list.Capacity(), MEventList<int>::kMinCapacity);
    std::vector<int> taken;
    ASSERT_TRUE(list.Drain([&](int* records, int32_t n) { taken.assign(records, records + n); }));
    ASSERT_EQ(taken.size(), size_t(MEventList<int>::kMinCapacity));
    for (size_t i = 0; i < taken.size(); ++i)
        EXPECT_EQ(taken[i], int(i));
    EXPECT_EQ(list.GetDropped(), 0);
}

TEST(VST3Adapter, ObjectGlue)
{
    VST3Instance vst;
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(vst.processor->queryInterface(IConnectionPoint::iid.bytes, &object), kNoInterface);
    IEditController* controller = nullptr;
    ASSERT_EQ(
        vst.processor->queryInterface(IEditController::iid.bytes, reinterpret_cast<void**>(&controller)),
        kResultOk);
    EXPECT_EQ(static_cast<MAudioPluginVST3Adapter*>(controller), vst.adapter);
    EXPECT_EQ(vst.processor->addRef(), 3u); // the creator's, the query's and this one
    vst.processor->release();
    controller->release();
    EXPECT_EQ(vst.adapter->initialize(&vst.context), kResultOk); // a second initialize adds nothing
    EXPECT_EQ(vst.adapter->getBusCount(kAudio, kInput), 1);
    EXPECT_EQ(vst.adapter->getBusCount(kEvent, kOutput), 1);
}

// One stereo block of 64 frames for process, with the buffers it points at.
struct StereoBlock
{
    StereoBlock()
    {
        buses[0].numChannels = 2;
        buses[0].channelBuffers32 = channels;
        data.numSamples = 64;
        data.numInputs = data.numOutputs = 1;
        data.inputs = data.outputs = buses;
    }
    StereoBlock(const StereoBlock&) = delete;
    std::vector<float> left = std::vector<float>(64), right = std::vector<float>(64);
    float* channels[2] = {left.data(), right.data()};
    AudioBusBuffers buses[1]{};
    ProcessData data{};
};

struct RestartCounter : IComponentHandler
{
    tresult queryInterface(const TUID, void**) override { return kNoInterface; }
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    tresult beginEdit(ParamID) override { return kResultOk; }
    tresult performEdit(ParamID, ParamValue) override
    {
        ++edits;
        return kResultOk;
    }
    tresult endEdit(ParamID) override { return kResultOk; }
    tresult restartComponent(int32_t flags) override
    {
        restarts.push_back(flags);
        return kResultOk;
    }
    std::vector<int32_t> restarts;
    int32_t edits = 0;
};

// A state in memory, as a host hands it over.
struct MemoryStream : IBStream
{
    tresult queryInterface(const TUID, void**) override { return kNoInterface; }
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    tresult read(void* buffer, int32_t count, int32_t* done) override
    {
        const int32_t n = std::max(0, std::min(count, int32_t(bytes.size() - position)));
        std::memcpy(buffer, bytes.data() + position, size_t(n));
        position += size_t(n);
        if (done)
            *done = n;
        return kResultOk;
    }
    tresult write(void* buffer, int32_t count, int32_t* done) override
    {
        bytes.insert(bytes.end(), static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + count);
        if (done)
            *done = count;
        return kResultOk;
    }
    tresult seek(int64_t pos, int32_t, int64_t* result) override
    {
        position = size_t(pos);
        if (result)
            *result = pos;
        return kResultOk;
    }
    tresult tell(int64_t* pos) override
    {
        *pos = int64_t(position);
        return kResultOk;
    }
    std::vector<uint8_t> bytes;
    size_t position = 0;
};

// The host's own state load is not sent back as edits and calls nothing inside setState: the
// host hears that values changed on the plug-in's next turn (here the timer of the run loop its
// context offers, no editor open), once. The timer goes with the instance.
TEST(VST3Adapter, AStateTheHostSetsIsNotEchoedBack)
{
    RunLoopContext host;
    std::optional<VST3Instance> instance(std::in_place, static_cast<IHostApplication*>(&host));
    VST3Instance& vst = *instance;
    ASSERT_EQ(host.timers.size(), 1u);
    RestartCounter handler;
    vst.adapter->setComponentHandler(&handler);
    MemoryStream saved;
    ASSERT_EQ(vst.adapter->getState(&saved), kResultOk);
    const double before = vst.adapter->getParamNormalized(0);
    MAudioPlugin& plugin = *vst.adapter->GetPlugin();
    plugin.GetRow(0).param->SetNormalized(before > 0.5 ? 0.1 : 0.9);
    ASSERT_NE(vst.adapter->getParamNormalized(0), before);
    // A value the host set that no block has taken yet reads back until the load replaces it.
    vst.adapter->setParamNormalized(0, before > 0.5 ? 0.2 : 0.8);
    ASSERT_NE(vst.adapter->getParamNormalized(0), before);
    ASSERT_EQ(vst.adapter->setState(&saved), kResultOk);
    saved.position = 0;
    ASSERT_EQ(vst.adapter->setState(&saved), kResultOk); // joins the restart that waits
    EXPECT_TRUE(handler.restarts.empty()) << "nothing inside setState";
    EXPECT_EQ(handler.edits, 0);
    EXPECT_DOUBLE_EQ(vst.adapter->getParamNormalized(0), before);
    host.Turn();
    EXPECT_EQ(handler.restarts, std::vector<int32_t>{kParamValuesChanged});
    EXPECT_EQ(handler.edits, 0);
    host.Turn();
    EXPECT_EQ(handler.restarts.size(), 1u);
    vst.adapter->setComponentHandler(nullptr);
    instance.reset();
    EXPECT_TRUE(host.timers.empty());
}

// A bypass that a flush brings (a call without samples) counts at once, as a flushed row does;
// one that finds a state load's locks held waits for a later call, and a state loaded before
// then wins over it (the probe's state leaves the bypass as it is).
TEST(VST3Adapter, AFlushedBypassCountsAtOnceAndALaterLoadWins)
{
    VST3Instance vst;
    MAudioPlugin& plugin = *vst.adapter->GetPlugin();
    MemoryStream saved;
    ASSERT_EQ(vst.adapter->getState(&saved), kResultOk);
    ProcessData flush{};
    const auto flushBypass = [&](bool on) {
        vst.adapter->ApplyHostParameter(MAudioPluginVST3Adapter::kBypassId, 0, on ? 1.0 : 0.0);
        vst.adapter->process(flush);
    };
    flushBypass(true);
    EXPECT_TRUE(plugin.IsBypassed());
    EXPECT_EQ(vst.adapter->getParamNormalized(MAudioPluginVST3Adapter::kBypassId), 1.0);
    flushBypass(false);
    ASSERT_FALSE(plugin.IsBypassed());
    std::atomic<int> step{0};
    std::thread owner([&] {
        MLockGuard guard(plugin.GetStateLock());
        step = 1;
        while (step.load() != 2)
            std::this_thread::yield();
    });
    while (step.load() != 1)
        std::this_thread::yield();
    flushBypass(true);
    EXPECT_FALSE(plugin.IsBypassed()) << "not while the holder is in";
    step = 2;
    owner.join();
    saved.position = 0;
    ASSERT_EQ(vst.adapter->setState(&saved), kResultOk);
    StereoBlock block;
    vst.adapter->process(block.data);
    EXPECT_FALSE(plugin.IsBypassed()) << "the bypass held back overrode the load";
}

// The host's last release inside a call out of the instance's own turn (after terminate, as a
// worker of the host's would make it, holding the lock the callback waits for): the instance
// lives until the turn ends, a turn begun meanwhile does nothing, and the host hears nothing
// after the release.
TEST(VST3Adapter, TheLastReleaseInsideItsTurnEndsTheInstanceWithTheTurn)
{
    struct ReleasingHandler : RestartCounter
    {
        tresult restartComponent(int32_t flags) override
        {
            RestartCounter::restartComponent(flags);
            if (released)
                return kResultOk;
            released = true;
            adapter->setActive(0);
            adapter->setComponentHandler(nullptr);
            adapter->terminate();
            processor->release();
            timer->onTimer();
            liveInside = MModule::Find("Thrumwell") != nullptr;
            return kResultOk;
        }
        MAudioPluginVST3Adapter* adapter = nullptr;
        IAudioProcessor* processor = nullptr;
        ITimerHandler* timer = nullptr;
        bool released = false, liveInside = false;
    };
    RunLoopContext host;
    ReleasingHandler handler;
    handler.processor = MVST3DispatchCreateInstance(nullptr, "Thrumwell", "");
    handler.adapter = static_cast<MAudioPluginVST3Adapter*>(handler.processor);
    handler.adapter->initialize(static_cast<IHostApplication*>(&host));
    ASSERT_EQ(host.timers.size(), 1u);
    handler.timer = host.timers[0];
    handler.adapter->setComponentHandler(&handler);
    MemoryStream saved;
    ASSERT_EQ(handler.adapter->getState(&saved), kResultOk);
    ASSERT_EQ(handler.adapter->setState(&saved), kResultOk);
    host.Turn(); // the restart goes out, the host lets go
    EXPECT_TRUE(handler.released);
    EXPECT_TRUE(handler.liveInside) << "destroyed under the turn";
    EXPECT_EQ(MModule::Find("Thrumwell"), nullptr) << "not destroyed when the turn ended";
    EXPECT_EQ(handler.restarts.size(), 1u);
    EXPECT_TRUE(host.timers.empty());
}

// A latency found while the host switches processing on asks for no restart; one found
// later does.
TEST(VST3Adapter, LatencyRestartsOutsideActivation)
{
    VST3Instance vst;
    RestartCounter handler;
    vst.adapter->setComponentHandler(&handler);
    vst.adapter->setProcessing(0);
    static_cast<MProbeEffect*>(vst.adapter->GetPlugin())->latency = 16;
    vst.adapter->setProcessing(1); // runs the set-up, which reports the new latency
    EXPECT_EQ(vst.adapter->GetReportedLatency(), 16);
    EXPECT_TRUE(handler.restarts.empty());
    EXPECT_EQ(vst.adapter->getLatencySamples(), 16u);
    vst.adapter->ReportLatency(24);
    EXPECT_EQ(handler.restarts, std::vector<int32_t>{kLatencyChanged});
    vst.adapter->setComponentHandler(nullptr);
}

// The audio thread only flags a latency check; the next host call off the audio thread runs
// the timer step, which re-reads the latency and asks the host for a restart.
TEST(VST3Adapter, LatencyFlaggedOnTheAudioThreadReachesTheHost)
{
    VST3Instance vst;
    RestartCounter handler;
    vst.adapter->setComponentHandler(&handler);
    vst.adapter->TickTimer(); // the timer step after the set-up: nothing new
    EXPECT_TRUE(handler.restarts.empty());

    auto* probe = static_cast<MProbeEffect*>(vst.adapter->GetPlugin());
    probe->latency = 40;
    probe->latencyCheckCountdown.store(10);
    std::thread audio([&] {
        StereoBlock block;
        vst.adapter->process(block.data);
    });
    audio.join();
    EXPECT_TRUE(handler.restarts.empty()) << "nothing from the audio thread";
    vst.adapter->setParamNormalized(1, 0.5);
    EXPECT_TRUE(handler.restarts.empty()) << "a host call runs no timer";
    vst.adapter->TickTimer(); // the editor's timer: the plug-in's turn
    EXPECT_EQ(handler.restarts, std::vector<int32_t>{kLatencyChanged});
    EXPECT_EQ(vst.adapter->getLatencySamples(), 40u);
    vst.adapter->TickTimer();
    EXPECT_EQ(handler.restarts.size(), 1u); // told once
    vst.adapter->setComponentHandler(nullptr);
}

// Values set on the controller reach the plug-in while no block runs, so that the editor shows
// them and the audio plays them; while blocks run they are left to the block that brings them
// (what a host shows on its controller may lag behind what it sends). Set while blocks ran and
// brought by none before the blocks stopped, they are taken on the next turn, or with the next
// value set; a block that ran meanwhile took what the host meant the processor to have.
TEST(VST3Adapter, ControllerValuesReachThePluginWhileNoBlockRuns)
{
    VST3Instance vst;
    MAudioPlugin& plugin = *vst.adapter->GetPlugin();
    MParameter& first = *plugin.GetRow(0).param;
    MParameter& second = *plugin.GetRow(1).param;
    const auto blocks = [&](bool run) { plugin.lastBlockTime = MPlatformMilliseconds() - (run ? 0 : 2000); };
    // While no block runs a value reaches the plug-in at the idle step of the instance's turn
    // (the block start when one comes first); it reads back at once.
    const auto idle = [&] { plugin.TakeQueuedValuesWhileIdle(); };
    ASSERT_EQ(vst.adapter->setParamNormalized(1, 0.25), kResultOk);
    EXPECT_EQ(vst.adapter->getParamNormalized(1), 0.25);
    idle();
    EXPECT_EQ(second.GetNormalized(), 0.25) << "before the first block";
    StereoBlock block;
    vst.adapter->process(block.data);
    ASSERT_FALSE(plugin.hostChangesAtOnce.load()) << "a block ran";

    vst.adapter->setParamNormalized(1, 0.75);
    vst.adapter->TickTimer();
    EXPECT_EQ(second.GetNormalized(), 0.25) << "left to the block while blocks run";
    EXPECT_EQ(vst.adapter->getParamNormalized(1), 0.75);
    blocks(false);
    vst.adapter->TickTimer();
    idle();
    EXPECT_EQ(second.GetNormalized(), 0.75) << "the turn after the blocks stopped";
    vst.adapter->TickTimer();

    blocks(true);
    vst.adapter->setParamNormalized(1, 0.4);
    blocks(false);
    vst.adapter->setParamNormalized(0, 0.3);
    idle();
    EXPECT_EQ(first.GetNormalized(), 0.3) << "at the idle step";
    EXPECT_EQ(second.GetNormalized(), 0.4) << "with the next value set";
    // An edit in the editor meanwhile, by the editor's road: the control sets the value, its
    // row hands it on.
    second.SetNormalized(0.9);
    plugin.SetParameterFromGUI(1, 0.9);
    vst.adapter->setParamNormalized(0, 0.35);
    vst.adapter->TickTimer();
    idle();
    EXPECT_EQ(second.GetNormalized(), 0.9) << "a value taken once is not taken again";

    blocks(true);
    vst.adapter->setParamNormalized(1, 0.6);
    vst.adapter->process(block.data);
    blocks(false);
    vst.adapter->TickTimer();
    EXPECT_EQ(second.GetNormalized(), 0.9) << "a block ran: the host kept the value from the processor";
    EXPECT_EQ(vst.adapter->getParamNormalized(1), 0.9);
}

TEST(VST3Adapter, BusArrangements)
{
    VST3Instance vst;
    SpeakerArrangement surround = 0x3F, stereo = kStereo, none = 0;
    EXPECT_EQ(vst.adapter->setBusArrangements(&surround, 1, &stereo, 1), kResultFalse);
    EXPECT_EQ(vst.adapter->setBusArrangements(&stereo, 1, &none, 1), kResultFalse);
    EXPECT_EQ(vst.adapter->setBusArrangements(&none, 1, &stereo, 1), kResultFalse);
    EXPECT_EQ(vst.adapter->setBusArrangements(&stereo, 1, &stereo, 1), kResultOk);
    SpeakerArrangement got = 0;
    EXPECT_EQ(vst.adapter->getBusArrangement(kOutput, 0, got), kResultOk);
    EXPECT_EQ(got, kStereo);
    EXPECT_EQ(vst.adapter->canProcessSampleSize(kSample64), kResultFalse);
}

// Host velocities and controller values outside 0..1 are clamped, never wrapped.
// A host's event list for one process call.
struct HostEvents : IEventList
{
    tresult queryInterface(const TUID, void**) override { return kNoInterface; }
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    int32_t getEventCount() override { return int32_t(events.size()); }
    tresult getEvent(int32_t i, Event& e) override
    {
        e = events[size_t(i)];
        return kResultOk;
    }
    tresult addEvent(Event& e) override
    {
        events.push_back(e);
        return kResultOk;
    }
    std::vector<Event> events;
};

TEST(VST3Adapter, MIDIFromHostValuesAndEvents)
{
    VST3Instance vst;
    HostEvents in, out;
    Event e{};
    e.type = Event::kNoteOnEvent;
    e.noteOn = {2, 60, 0, 1.5f, 0, -1};
    in.events.push_back(e);
    e.noteOn = {2, 61, 0, 0.0f, 0, -1};
    in.events.push_back(e);
    out.events.reserve(16);
    StereoBlock block;
    ProcessData& data = block.data;
    data.inputEvents = &in;
    data.outputEvents = &out;
    vst.adapter->process(data);
    data.inputEvents = nullptr;
    vst.adapter->process(data);
    ASSERT_EQ(out.events.size(), 2u);
    EXPECT_EQ(out.events[0].type, Event::kNoteOnEvent);
    EXPECT_NEAR(out.events[0].noteOn.velocity, 1.0f, 1e-6); // 1.5 clamped to 127
    EXPECT_EQ(out.events[0].noteOn.channel, 2);
    EXPECT_EQ(out.events[0].noteOn.noteId, -1);
    EXPECT_EQ(out.events[1].type, Event::kNoteOffEvent); // velocity 0 is a note off
}

// The list of generated events holds what a block of the announced length can carry (two
// events a frame, at least 512); beyond it events are dropped and counted, never written past.
TEST(VST3Adapter, GeneratedEventsFollowTheBlockSizeAndCountDrops)
{
    VST3Instance vst;
    const auto run = [&](int32_t maxFrames, int32_t notes) {
        ProcessSetup setup{kRealtime, kSample32, maxFrames, 48000};
        vst.adapter->setupProcessing(setup);
        HostEvents in, out;
        out.events.reserve(size_t(notes));
        Event e{};
        e.type = Event::kNoteOnEvent;
        for (int32_t i = 0; i < notes; ++i)
        {
            e.noteOn = {0, int16_t(i % 128), 0, 0.5f, 0, -1};
            in.events.push_back(e);
        }
        StereoBlock block;
        block.data.inputEvents = &in;
        block.data.outputEvents = &out;
        vst.adapter->process(block.data); // the probe sends back what it gets
        return out.events.size();
    };
    EXPECT_EQ(run(64, 600), 512u);
    EXPECT_EQ(vst.adapter->GetEventCapacity(), 512);
    EXPECT_EQ(vst.adapter->GetDroppedEvents(), 88);
    EXPECT_EQ(run(4096, 600), 600u);
    EXPECT_EQ(vst.adapter->GetEventCapacity(), 8192);
    EXPECT_EQ(vst.adapter->GetDroppedEvents(), 88);
}
// The plug-in's senders each keep their own time order but not one another's: whatever order
// the events were made in, the host gets each block's events by offset, equal offsets in the
// order they were made.
const int32_t kShuffledOffsets[] = {300, 100, 200, 100, 0, 250};
const uint8_t kShuffledNotes[] = {60, 61, 62, 63, 64, 65};
const std::vector<std::pair<int32_t, int32_t>> kSortedOffsetsAndNotes = {{0, 64},   {100, 61}, {100, 63},
                                                                         {200, 62}, {250, 65}, {300, 60}};

TEST(VST3Adapter, OutgoingEventsReachTheHostInTimeOrder)
{
    VST3Instance vst;
    struct List : IEventList
    {
        tresult queryInterface(const TUID, void**) override { return kNoInterface; }
        uint32_t addRef() override { return 1; }
        uint32_t release() override { return 1; }
        int32_t getEventCount() override { return int32_t(events.size()); }
        tresult getEvent(int32_t, Event&) override { return kResultFalse; }
        tresult addEvent(Event& e) override
        {
            events.push_back(e);
            return kResultOk;
        }
        std::vector<Event> events;
    } out;
    out.events.reserve(16);
    for (int i = 0; i < 6; ++i)
    {
        const uint8_t bytes[4] = {0x90, kShuffledNotes[i], 100, 0};
        vst.adapter->GenerateMIDIEvent(kShuffledOffsets[i], bytes);
    }
    StereoBlock block;
    block.data.outputEvents = &out;
    vst.adapter->process(block.data);
    std::vector<std::pair<int32_t, int32_t>> got;
    for (const Event& e : out.events)
        got.emplace_back(e.sampleOffset, e.noteOn.pitch);
    EXPECT_EQ(got, kSortedOffsetsAndNotes);
}

TEST(VST2Adapter, OutgoingEventsReachTheHostInTimeOrder)
{
    static std::vector<std::pair<int32_t, int32_t>> got;
    got.clear();
    vst2::AEffect* effect =
        MVST2PluginMain([](vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void* ptr, float) -> intptr_t {
            if (opcode == vst2::audioMasterProcessEvents)
            {
                const auto* list = static_cast<const vst2::VstEvents*>(ptr);
                for (int32_t i = 0; i < list->numEvents; ++i)
                {
                    const auto* e = reinterpret_cast<const vst2::VstMidiEvent*>(list->events[i]);
                    got.emplace_back(e->deltaFrames, uint8_t(e->midiData[1]));
                }
            }
            return opcode == vst2::audioMasterVersion ? 2400 : 0;
        });
    MAudioPluginVSTAdapter* adapter = MAudioPluginVSTAdapter::FromEffect(effect);
    adapter->setSampleRate(48000);
    adapter->resume();
    for (int i = 0; i < 6; ++i)
    {
        const uint8_t bytes[4] = {0x90, kShuffledNotes[i], 100, 0};
        adapter->GenerateMIDIEvent(kShuffledOffsets[i], bytes);
    }
    std::vector<float> in(64, 0.5f), left(64), right(64);
    float* inputs[] = {in.data(), in.data()};
    float* outputs[] = {left.data(), right.data()};
    adapter->processReplacing(inputs, outputs, 64);
    effect->dispatcher(effect, vst2::effClose, 0, 0, nullptr, 0);
    EXPECT_EQ(got, kSortedOffsetsAndNotes);
}

// Views follow their reference counts: the adapter never deletes one, a view that goes
// takes only itself off the adapter, and a view outliving its adapter is left without one.
TEST(VST3Adapter, EditorViewsFollowTheirReferences)
{
    IPlugView* first = nullptr;
    IPlugView* second = nullptr;
    {
        VST3Instance vst;
        EXPECT_EQ(vst.adapter->createView("other"), nullptr);
        first = vst.adapter->createView("editor");
        second = vst.adapter->createView("editor");
        ASSERT_TRUE(first && second);
        EXPECT_EQ(vst.adapter->GetEditorView(), static_cast<MVST3EditorView*>(second));
        first->release(); // the host closes the first view
        EXPECT_EQ(vst.adapter->GetEditorView(), static_cast<MVST3EditorView*>(second));
        EXPECT_EQ(second->isPlatformTypeSupported("X11EmbedWindowID"), kResultTrue);
        EXPECT_EQ(second->isPlatformTypeSupported("HWND"), kResultFalse);
        EXPECT_EQ(second->attached(nullptr, "X11EmbedWindowID"), kResultFalse);
    }
    // The adapter is gone; the host still holds the second view.
    ViewRect rect{};
    EXPECT_EQ(second->getSize(&rect), kResultFalse);
    EXPECT_EQ(second->setFrame(nullptr), kResultFalse);
    EXPECT_EQ(second->release(), 0u);
}

// A host frame that grants every resize.
struct GrantingFrame : IPlugFrame
{
    tresult queryInterface(const TUID, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    tresult resizeView(IPlugView* view, ViewRect* size) override
    {
        ++resizes;
        return view->onSize(size);
    }
    int resizes = 0;
};

// The view's entries that reach the editor answer a failure inside it with a failed result:
// nothing is thrown into the host, and the host's window is not resized.
TEST(VST3Adapter, ViewEntriesAnswerARaisingEditorWithAFailure)
{
    gRaisingEditor = true;
    VST3Instance vst;
    gRaisingEditor = false;
    IPlugView* view = vst.adapter->createView("editor");
    ASSERT_NE(view, nullptr);
    GrantingFrame frame;
    view->setFrame(&frame);
    void* found = nullptr;
    ASSERT_EQ(view->queryInterface(IPlugViewContentScaleSupport::iid.bytes, &found), kResultOk);
    auto* scale = static_cast<IPlugViewContentScaleSupport*>(found);
    struct Entry
    {
        const char* name;
        tresult (*call)(IPlugView&, IPlugViewContentScaleSupport&);
    };
    const Entry entries[] = {
        {"getSize",
         [](IPlugView& v, IPlugViewContentScaleSupport&) {
             ViewRect rect{};
             return v.getSize(&rect);
         }},
        {"canResize", [](IPlugView& v, IPlugViewContentScaleSupport&) { return v.canResize(); }},
        {"checkSizeConstraint",
         [](IPlugView& v, IPlugViewContentScaleSupport&) {
             ViewRect rect{0, 0, 1000, 800};
             return v.checkSizeConstraint(&rect);
         }},
        {"setContentScaleFactor",
         [](IPlugView&, IPlugViewContentScaleSupport& s) { return s.setContentScaleFactor(2.0f); }},
    };
    // A size query alone leaves no root: the raising one is made as an open makes it.
    ASSERT_EQ(entries[0].call(*view, *scale), kResultOk);
    EXPECT_EQ(vst.adapter->GetPlugin()->GetEditorRoot(), nullptr);
    ASSERT_TRUE(vst.adapter->GetPlugin()->CreateEditor());
    auto* root = static_cast<RaisingRoot*>(vst.adapter->GetPlugin()->GetEditorRoot());
    ASSERT_NE(root, nullptr);
    for (const Entry& e : entries)
    {
        root->raising = false;
        tresult working = kInternalError;
        EXPECT_NO_THROW(working = e.call(*view, *scale)) << e.name;
        root->raising = true;
        frame.resizes = 0;
        tresult failing = kResultOk;
        EXPECT_NO_THROW(failing = e.call(*view, *scale)) << e.name;
        EXPECT_EQ(failing, kResultFalse) << e.name << " (working: " << working << ")";
        EXPECT_EQ(frame.resizes, 0) << e.name;
    }
    view->setFrame(nullptr);
    scale->release();
    view->release();
}

// The host's parameter menu: a component handler with the third interface, whose menus record
// their items and choose one tag when they pop up.
struct MenuHost : IComponentHandler, IComponentHandler3
{
    struct Menu : IContextMenu
    {
        tresult queryInterface(const TUID, void**) override { return kNoInterface; }
        uint32_t addRef() override { return ++references; }
        uint32_t release() override
        {
            if (--references == 0)
                for (auto& [item, target] : items)
                    target->release();
            return references;
        }
        int32_t getItemCount() override { return int32_t(items.size()); }
        tresult getItem(int32_t, Item&, IContextMenuTarget**) override { return kNotImplemented; }
        tresult addItem(const Item& item, IContextMenuTarget* target) override
        {
            target->addRef();
            items.emplace_back(item, target);
            return kResultOk;
        }
        tresult removeItem(const Item&, IContextMenuTarget*) override { return kNotImplemented; }
        tresult popup(int32_t x, int32_t y) override
        {
            position = {x, y};
            for (auto& [item, target] : items)
                if (item.tag == choice)
                    target->executeMenuItem(item.tag);
            return kResultOk;
        }
        uint32_t references = 1;
        int32_t choice = 0;
        std::pair<int32_t, int32_t> position;
        std::vector<std::pair<Item, IContextMenuTarget*>> items;
    };
    tresult queryInterface(const TUID iid, void** object) override
    {
        if (withMenus && SameId(iid, IComponentHandler3::iid))
        {
            *object = static_cast<IComponentHandler3*>(this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    tresult beginEdit(ParamID) override { return kResultOk; }
    tresult performEdit(ParamID, ParamValue) override { return kResultOk; }
    tresult endEdit(ParamID) override { return kResultOk; }
    tresult restartComponent(int32_t) override { return kResultOk; }
    IContextMenu* createContextMenu(IPlugView* view, const ParamID* id) override
    {
        asked = {view, id ? int32_t(*id) : -1};
        menu.references = 1; // the caller's; its last release lets the targets go
        menu.items.clear();
        return &menu;
    }
    bool withMenus = true;
    std::pair<IPlugView*, int32_t> asked{nullptr, -1};
    Menu menu;
};

// Right or middle press on a parameter's control offers the plug-in's own items in the host's
// menu; the chosen item runs on the plug-in.
TEST(VST3Adapter, HostParameterMenuRunsThePluginsItems)
{
    gWithEditor = true;
    VST3Instance vst;
    gWithEditor = false;
    MenuHost host;
    vst.adapter->setComponentHandler(&host);
    IPlugView* view = vst.adapter->createView("editor");
    auto* probe = static_cast<MProbeEffect*>(vst.adapter->GetPlugin());
    const int32_t row = probe->gain.hostIndex;

    probe->gain.SetNormalized(0.9);
    host.menu.choice = MAudioPlugin::MenuDefaultValue;
    ASSERT_TRUE(vst.adapter->OpenHostParameterMenu(row, 1, 10, 20, 0));
    EXPECT_EQ(host.asked, std::make_pair(view, row));
    ASSERT_EQ(host.menu.items.size(), probe->gain.GetHelpText().IsEmpty() ? 1u : 2u);
    EXPECT_EQ(std::u16string(host.menu.items[0].first.name), u"Default value");
    EXPECT_EQ(host.menu.items[0].first.flags, 0);
    EXPECT_EQ(host.menu.position, std::make_pair(10, 20));
    EXPECT_NEAR(probe->gain.GetNormalized(), probe->gain.GetDefaultNormalized(), 1e-9);
    EXPECT_EQ(host.menu.references, 0u) << "the adapter gave back its menu reference";

    // A row with help offers "Help" after the default.
    probe->balance.helpText() = MString("Moves the sound between the speakers.");
    ASSERT_TRUE(vst.adapter->OpenHostParameterMenu(probe->balance.hostIndex, 2, 0, 0, 0));
    ASSERT_EQ(host.menu.items.size(), 2u);
    EXPECT_EQ(std::u16string(host.menu.items[1].first.name), u"Help");
    EXPECT_EQ(host.menu.items[1].first.tag, MAudioPlugin::MenuHelp);
    std::vector<MParameterMenuItem> beyond;
    probe->FillParameterMenu(1000, beyond);
    EXPECT_EQ(beyond.size(), 2u) << "an index outside the table still offers Help";

    // Presses that leave the menu to the editor, and hosts that cannot show one.
    const struct
    {
        const char* what;
        int32_t index, kind;
        uint8_t modifiers;
        bool withMenus;
        const char* hostName;
    } refused[] = {
        {"left press", row, 0, 0, true, "Q"},
        {"right press with Ctrl", row, 1, 0x10, true, "Q"},
        {"right press with Shift", row, 1, 0x40, true, "Q"},
        {"row beyond the host's", 1000, 1, 0, true, "Q"},
        {"negative row", -1, 2, 0, true, "Q"},
        {"handler without menus", row, 1, 0, false, "Q"},
        {"host named in any case", row, 1, 0, true, "bitWIG Studio"},
    };
    for (const auto& c : refused)
    {
        host.withMenus = c.withMenus;
        vst.adapter->hostName = MString::FromCString(c.hostName);
        EXPECT_FALSE(vst.adapter->OpenHostParameterMenu(c.index, c.kind, 0, 0, c.modifiers)) << c.what;
    }
    vst.adapter->hostName = MString("Q");
    host.withMenus = true;
    view->release();
    EXPECT_FALSE(vst.adapter->OpenHostParameterMenu(row, 1, 0, 0, 0)) << "no view";
    vst.adapter->setComponentHandler(nullptr);
}

// Without a shown editor there is no control to press: no menu.
TEST(VST3Adapter, HostParameterMenuNeedsAnEditor)
{
    VST3Instance vst;
    MenuHost host;
    vst.adapter->setComponentHandler(&host);
    IPlugView* view = vst.adapter->createView("editor");
    EXPECT_FALSE(vst.adapter->OpenHostParameterMenu(0, 1, 0, 0, 0));
    EXPECT_EQ(host.asked.second, -1);
    view->release();
    vst.adapter->setComponentHandler(nullptr);
}
} // namespace
