// The AAX adapter driven as a host drives it: registration through recording descriptors,
// parameter traffic, render calls with MIDI packets, the state chunk and notifications, with a
// recording controller, transport and MIDI nodes on the host side.

#include "adapters/aax/MAAXGUI.h"
#include "adapters/aax/MAudioPluginAAXAdapter.h"
#include "adapters/shared/MAdapterSupport.h"
#include "adapters/shared/MProbeEffect.h"
#include "adapters/vst2/MAudioPluginVSTAdapter.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The library's factory for these tests: the probe effect, shaped by the test when asked.
static std::function<void(MProbeEffect&)> gShape;

// Defined outside the unnamed namespace so the library can link to it. The shape runs on the new
// probe before the caller sees it, so bus counts and options are already set when the adapter
// first reads them.
MAudioPlugin* MCreateProductPlugin(const MInstanceDescriptor& descriptor)
{
    auto* probe = new MProbeEffect(descriptor);
    if (gShape)
        gShape(*probe);
    return probe;
}

const MProductInfo& MGetProductInfo()
{
    // Static, because the caller gets a reference that must outlive the call. The first field
    // comes back as the maker name in the registration test.
    static const MProductInfo info{"Farrowdyne", "", ""};
    return info;
}

namespace
{
using namespace aax;

// Sets the shape for one scope. It must be created before the instance or the description call it
// should affect, because the factory reads gShape at creation. The destructor clears the shape
// even when an ASSERT leaves the test early; it does not restore an outer shape, so scopes should
// not be nested.
struct ShapeScope
{
    explicit ShapeScope(std::function<void(MProbeEffect&)> shape) { gShape = std::move(shape); }
    ~ShapeScope() { gShape = nullptr; }
};

// --- host side --------------------------------------------------------------------------------

struct FakeController final : IController
{
    float sampleRate = 48000;
    // 0x10002 is the two-channel stem and 0x1 the one-channel stem, as the stem table test shows.
    uint32_t inputStem = 0x10002, outputStem = 0x10002;
    // Calls are stored in arrival order, so tests can compare whole sequences as well as last
    // values.
    std::vector<int32_t> latencies;
    std::vector<std::string> touched, released;
    std::vector<std::pair<std::string, double>> requests;

    // The comma expression stores the value first and then returns kSuccess; the other one-line
    // fakes use the same form.
    Result GetSampleRate(float* rate) override { return *rate = sampleRate, kSuccess; }
    Result GetInputStemFormat(uint32_t* format) override { return *format = inputStem, kSuccess; }
    Result GetOutputStemFormat(uint32_t* format) override { return *format = outputStem, kSuccess; }
    Result SetSignalLatency(int32_t samples) override { return latencies.push_back(samples), kSuccess; }
    Result TouchParameter(const char* id) override { return touched.push_back(id), kSuccess; }
    Result ReleaseParameter(const char* id) override { return released.push_back(id), kSuccess; }
    Result SetParameterRequest(const char* id, double value) override
    {
        return requests.emplace_back(id, value), kSuccess;
    }
};

struct FakeTransport final : ITransport
{
    // In ticks, with 960000 to a quarter note.
    int64_t ticks = 0;
    int32_t numerator = 4, denominator = 4;
    bool looping = false, playing = false;
    Result GetCurrentNativeSampleLocation(int64_t* location) override { return *location = 4410, kSuccess; }
    Result GetCurrentTempo(double* tempo) override { return *tempo = 120, kSuccess; }
    Result GetCurrentTickPosition(int64_t* t) override { return *t = ticks, kSuccess; }
    Result GetCurrentMeter(int32_t* n, int32_t* d) override
    {
        return *n = numerator, *d = denominator, kSuccess;
    }
    Result GetCurrentLoopPosition(bool* on, int64_t* start, int64_t* end) override
    {
        *on = looping;
        *start = 960000 * 4;
        *end = 960000 * 8;
        // The loop runs from quarter note 4 to 8, and both ends are filled in even when looping is
        // false.
        return kSuccess;
    }
    Result IsTransportPlaying(bool* on) override { return *on = playing, kSuccess; }
};

struct FakeMidiNode final : IMidiNode
{
    MidiStream stream;
    std::vector<MidiPacket> incoming, posted;
    FakeMidiNode() { posted.reserve(64); } // the host's own storage is not the adapter's allocation
    // Rebuilds the view of incoming at each call. The packets are not consumed, so they are
    // offered again at every render until the test clears incoming.
    MidiStream* GetNodeBuffer() override
    {
        stream.bufferSize = uint32_t(incoming.size());
        stream.buffer = incoming.data();
        return &stream;
    }
    Result PostMIDIPacket(const MidiPacket* packet) override { return posted.push_back(*packet), kSuccess; }
};

// One instance as a host holds it: created, initialised with the controller, its private
// data field written, and a context of stereo buffers.
struct AAXInstance
{
    explicit AAXInstance(uint32_t stem = 0x10002)
    {
        // Both stems are set before Initialize, so whatever the adapter asks of the controller
        // there gets the stem of this test.
        controller.inputStem = controller.outputStem = stem;
        adapter.reset(MAAXDispatchCreateInstance("Thrumwell", ""));
        adapter->Initialize(&controller, &transport);
        // Fills the same 8 bytes that the context's private data field points at below; the render
        // callback is given nothing but the context.
        adapter->ResetFieldData(kFieldPrivateData, privateData, sizeof(privateData));
        // Two channels are wired even for a mono stem. Input is 0.5 and output 0, so a sample that
        // passed through can be told from one that was not written.
        for (int c = 0; c < 2; ++c)
        {
            in[c].assign(kFrames, 0.5f);
            out[c].assign(kFrames, 0.0f);
            inputs[c] = in[c].data();
            outputs[c] = out[c].data();
        }
        context.fields[kFieldInputs] = inputs;
        context.fields[kFieldOutputs] = outputs;
        context.fields[kFieldBufferLength] = &frames;
        context.fields[kFieldMidiIn] = static_cast<IMidiNode*>(&midiIn);
        context.fields[kFieldMidiOut] = static_cast<IMidiNode*>(&midiOut);
        context.fields[kFieldPrivateData] = privateData;
    }
    void Render()
    {
        // The callback takes a half-open range of context pointers, here one long.
        AlgorithmContext* list[] = {&context};
        MAAXProcessCallback(list, list + 1);
    }
    // Saves the state as a host does: ask for the size, provide that much memory, then fetch. The
    // size reported with the data must match the one promised.
    std::vector<uint8_t> Chunk()
    {
        uint32_t size = 0;
        EXPECT_EQ(adapter->GetChunkSize(FourCC("Vorl"), &size), kSuccess);
        std::vector<uint8_t> bytes(size);
        PlugInChunk chunk{int32_t(size), bytes.data()};
        EXPECT_EQ(adapter->GetChunk(FourCC("Vorl"), &chunk), kSuccess);
        EXPECT_EQ(chunk.fSize, int32_t(size));
        return bytes;
    }
    // Takes the bytes by value, so the test's own copy stays unchanged whatever the adapter does
    // with the chunk.
    Result Load(std::vector<uint8_t> bytes)
    {
        PlugInChunk chunk{int32_t(bytes.size()), bytes.data()};
        return adapter->SetChunk(FourCC("Vorl"), &chunk);
    }
    double Value(const char* id)
    {
        // Starts outside the normalized range, so a call that leaves it untouched cannot pass for
        // a real value.
        double v = -1;
        EXPECT_EQ(adapter->GetParameterNormalizedValue(id, &v), kSuccess);
        return v;
    }

    static constexpr int32_t kFrames = 64;
    FakeController controller;
    FakeTransport transport;
    FakeMidiNode midiIn, midiOut;
    // Declared after the controller, transport and MIDI nodes, so it is destroyed before them and
    // its pointers to them stay valid during its destructor.
    std::unique_ptr<MAudioPluginAAXAdapter> adapter;
    alignas(8) uint8_t privateData[8] = {};
    std::vector<float> in[2], out[2];
    float* inputs[2] = {};
    float* outputs[2] = {};
    int32_t frames = kFrames;
    AlgorithmContext context;
};

// --- registration -------------------------------------------------------------------------------

struct RecordedComponent final : IComponentDescriptor, IPropertyMap
{
    std::vector<std::string> fields;
    std::vector<std::pair<int32_t, int64_t>> properties;
    ProcessProc proc = nullptr;
    void AddAudioIn(int32_t f) override { fields.push_back("in" + std::to_string(f)); }
    void AddSideChainIn(int32_t f) override { fields.push_back("side" + std::to_string(f)); }
    void AddAudioOut(int32_t f) override { fields.push_back("out" + std::to_string(f)); }
    void AddAuxOutputStem(int32_t, uint32_t stem, const char* name) override
    {
        fields.push_back(std::string(name) + "@" + std::to_string(stem));
    }
    void AddAudioBufferLength(int32_t f) override { fields.push_back("len" + std::to_string(f)); }
    void AddDataInPort(int32_t f, int32_t size, int32_t type) override
    {
        fields.push_back("port" + std::to_string(f) + "/" + std::to_string(size) + "/" +
                         std::to_string(type));
    }
    // The third argument is not recorded.
    void AddPrivateData(int32_t f, int32_t size, int32_t) override
    {
        fields.push_back("private" + std::to_string(f) + "/" + std::to_string(size));
    }
    void AddMIDINode(int32_t f, int32_t type, const char* name, uint32_t mask) override
    {
        fields.push_back("midi" + std::to_string(f) + "/" + std::to_string(type) + "/" + name + "/" +
                         std::to_string(mask));
    }
    IPropertyMap* NewPropertyMap() override { return this; }
    // The map is ignored: NewPropertyMap handed out this very object, so its properties are
    // already here.
    void AddProcessProc_Native(ProcessProc p, IPropertyMap*) override { proc = p; }
    void AddProperty(int32_t property, int64_t value) override { properties.emplace_back(property, value); }
    // The first entry with this number, or -1 when the property was not added.
    int64_t Property(int32_t property) const
    {
        for (const auto& p : properties)
            if (p.first == property)
                return p.second;
        return -1;
    }
};

// Plays both the effect descriptor and the collection, so one log shows the order of calls across
// the two. NewDescriptor returns the object itself, which is why the effect's own names and the
// package details appear in a single list.
struct RecordedEffect final : IEffectDescriptor, ICollection
{
    std::vector<std::string> log;
    // Owns the components; added only points at them and may hold fewer than were made.
    std::vector<std::unique_ptr<RecordedComponent>> made;
    std::vector<RecordedComponent*> added;
    CreateProc create = nullptr;
    void AddName(const char* name) override { log.push_back(std::string("name ") + name); }
    void AddProcPtr(CreateProc proc, int32_t id) override
    {
        log.push_back("proc " + std::to_string(id));
        // Only procedure 0, the one that creates an instance, is kept for calling; others are just
        // logged.
        if (id == 0)
            create = proc;
    }
    IComponentDescriptor* NewComponentDescriptor() override
    {
        made.push_back(std::make_unique<RecordedComponent>());
        return made.back().get();
    }
    void AddComponent(IComponentDescriptor* c) override
    {
        // The cast holds because components handed in here came from NewComponentDescriptor above.
        added.push_back(static_cast<RecordedComponent*>(c));
    }
    IEffectDescriptor* NewDescriptor() override { return this; }
    void AddEffect(const char* id, IEffectDescriptor*) override
    {
        log.push_back(std::string("effect ") + id);
    }
    void SetManufacturerName(const char* name) override { log.push_back(std::string("maker ") + name); }
    void AddPackageName(const char* name) override { log.push_back(std::string("package ") + name); }
    void SetPackageVersion(uint32_t v) override { log.push_back("version " + std::to_string(v)); }
};

TEST(AAXRegistration, ProductDescribesThreeComponents)
{
    RecordedEffect effect;
    ASSERT_EQ(MAAXGetEffectDescriptions(&effect), kSuccess);
    // The whole log is compared, so the order counts as well as the content. The version 133120 is
    // 0x20800.
    EXPECT_EQ(effect.log,
              (std::vector<std::string>{"name Thrumwell", "proc 0", "proc 1", "effect Thrumwell",
                                        "maker Farrowdyne", "package Thrumwell", "version 133120"}));
    ASSERT_EQ(effect.added.size(), 3u);
    // Input and output stem of each component: one to one channel, one to two, two to two.
    const uint32_t stems[3][2] = {{0x1, 0x1}, {0x1, 0x10002}, {0x10002, 0x10002}};
    for (int i = 0; i < 3; ++i)
    {
        const RecordedComponent& c = *effect.added[size_t(i)];
        EXPECT_EQ(c.fields,
                  (std::vector<std::string>{"in0", "out2", "len3", "port4/4/1", "private7/8",
                                            "midi5/0/Thrumwell/65535", "midi6/1/Thrumwell Out/65535"}));
        // Compared in order, too. Properties 13 and 14 grow by one per component, which gives the
        // three configurations different identifiers.
        const std::vector<std::pair<int32_t, int64_t>> expected = {{11, FourCC("FaDw")},
                                                                   {12, FourCC("Thrm")},
                                                                   {60, 1},
                                                                   {51, stems[i][0]},
                                                                   {52, stems[i][1]},
                                                                   {13, FourCC("FaDw") + i},
                                                                   {14, 0x2B173C11 + int64_t(i)},
                                                                   {304, 1},
                                                                   {308, 1}};
        EXPECT_EQ(c.properties, expected);
        EXPECT_EQ(c.proc, &MAAXProcessCallback);
    }
    // The registered creation procedure makes a working instance.
    auto* made = static_cast<MAudioPluginAAXAdapter*>(effect.create());
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made->GetPlugin(), nullptr);
    // The test owns the instance it created through the raw procedure.
    delete made;
}

TEST(AAXRegistration, RegisterPluginDescribesIntoTheHostsCollection)
{
    RecordedEffect effect;
    void* definition = nullptr;
    // The cast selects the ICollection base. RecordedEffect has two bases whose addresses can
    // differ, so the pointer passed in and the one compared afterwards must be of the same base.
    EXPECT_EQ(MAAXRegisterPlugin(static_cast<ICollection*>(&effect), &definition), 0);
    EXPECT_EQ(definition, static_cast<ICollection*>(&effect));
    EXPECT_EQ(effect.added.size(), 3u);
    // A missing collection must be answered with an error code rather than a crash.
    EXPECT_NE(MAAXRegisterPlugin(nullptr, &definition), 0);
    uint64_t version = 0;
    EXPECT_EQ(MAAXGetSDKVersion(&version), 0);
    EXPECT_NE(version, 0u);
}

TEST(AAXRegistration, ConfigurationsFollowTheChannelRange)
{
    // Offsets are distances from the first component identifier. Apart from offset 1, the
    // one-to-two-channel component, those up to 35 follow n(n + 1) / 2 - 1 for n channels: 3 gives
    // 5, 4 gives 9 and 8 gives 35. Offsets 36 to 38 are expected in the rows whose maximum is 9 or
    // more. A maximum below the minimum yields no components.
    const struct
    {
        int32_t min, max;
        std::vector<int64_t> offsets;
    } cases[] = {
        {1, 2, {0, 1, 2}},
        {1, 0, {}},
        {2, 2, {1, 2}},
        {3, 4, {5, 9}},
        {1, 9, {0, 1, 2, 5, 9, 14, 20, 27, 35, 36, 37, 38}},
        {9, 16, {36, 37, 38}},
        {9, 8, {}},
    };
    for (const auto& c : cases)
    {
        // Created anew in each pass, so the range of one case does not reach the next.
        ShapeScope shape([&](MProbeEffect& p) {
            p.minChannelCount = c.min;
            p.maxChannelCount = c.max;
        });
        RecordedEffect effect;
        MAAXDescribeEffect(&effect);
        std::vector<int64_t> offsets;
        for (const RecordedComponent* component : effect.added)
            offsets.push_back(component->Property(13) - FourCC("FaDw"));
        EXPECT_EQ(offsets, c.offsets) << c.min << ".." << c.max;
        // Both identifiers of a component must be moved by the same offset, or the two numberings
        // would drift apart.
        for (const RecordedComponent* component : effect.added)
            EXPECT_EQ(component->Property(14) - 0x2B173C11, component->Property(13) - FourCC("FaDw"));
    }
}

TEST(AAXRegistration, BusesAddSideChainAndAuxiliaryStems)
{
    ShapeScope shape([](MProbeEffect& p) {
        p.inputBusCount = 2;
        p.outputBusCount = 3;
        // With no host options the two MIDI nodes are absent from the expected fields.
        p.hostOptions = 0;
    });
    RecordedEffect effect;
    MAAXDescribeEffect(&effect);
    ASSERT_FALSE(effect.added.empty());
    // The first output bus is the main output, so auxiliary names start at 2. Stem 65538 is
    // 0x10002, two channels.
    EXPECT_EQ(effect.added[0]->fields,
              (std::vector<std::string>{"in0", "side1", "out2", "Output 2@65538", "Output 3@65538", "len3",
                                        "port4/4/1", "private7/8"}));
}

TEST(AAXRegistration, StemTable)
{
    // Indexed by channel count. The low 16 bits of a stem are its number of channels: 0xB0007 has
    // 7 and 0x130010 has 16. Counts 0 and 9 have no ordinary stem.
    const uint32_t ordinary[] = {kNoStem, 0x1,     0x10002, 0x20003, 0x40004,
                                 0x50005, 0x60006, 0xB0007, 0xC0008, kNoStem};
    for (int32_t n = 0; n < 10; ++n)
        EXPECT_EQ(MAAXStemFormat(n, false), ordinary[n]) << n;
    EXPECT_EQ(MAAXStemFormat(4, true), 0xE0004u);
    EXPECT_EQ(MAAXStemFormat(9, true), 0x120009u);
    EXPECT_EQ(MAAXStemFormat(16, true), 0x130010u);
    // Two channels have no stem in the second table, although they have one in the first.
    EXPECT_EQ(MAAXStemFormat(2, true), kNoStem);
}

TEST(AAXRegistration, ProcessCallbackSkipsEmptyRangesAndContextsWithoutAdapter)
{
    MAAXProcessCallback(nullptr, nullptr);
    AlgorithmContext empty;
    // One context with no private data and one null entry; the test passes if both are skipped
    // without a crash.
    AlgorithmContext* list[] = {&empty, nullptr};
    MAAXProcessCallback(list, list + 2);
}

// --- parameters and names -----------------------------------------------------------------------

TEST(AAXParameters, ObjectsFollowTheHostRows)
{
    AAXInstance aax;
    MAudioPlugin& plugin = *aax.adapter->GetPlugin();
    const int32_t count = plugin.GetHostParameterCount();
    ASSERT_GT(count, 0);
    // One more than the host rows, because the bypass is a parameter object of its own and not a
    // row.
    EXPECT_EQ(aax.adapter->ParameterCount(), size_t(count) + 1);
    const auto* bypass = aax.adapter->FindParameter(MAudioPluginAAXAdapter::kBypassId);
    ASSERT_NE(bypass, nullptr);
    EXPECT_EQ(bypass->steps, 2);
    EXPECT_EQ(aax.adapter->PacketParameter(), "MasterBypassID");
    for (int32_t i = 0; i < count; ++i)
        EXPECT_NE(aax.adapter->FindParameter(std::to_string(i)), nullptr) << i;
    // Rows are numbered from 0, so the count itself is the first identifier without an object.
    EXPECT_EQ(aax.adapter->FindParameter(std::to_string(count)), nullptr);
    EXPECT_FALSE(aax.controller.latencies.empty()); // PreparePlugin told the host
    EXPECT_EQ(aax.adapter->GetInputChannels(), 2);
}

TEST(AAXParameters, UnknownIdentifiersAreRefused)
{
    AAXInstance aax;
    double v = 0;
    std::string text;
    // Identifiers must be plain row numbers. Letters, a trailing letter, a sign, a point, an empty
    // text and a number too large for 32 bits are refused, while 999 is accepted because it reads
    // as a number.
    for (const char* id : {"", "x", "7x", "-1", "1.0", "12345678901", "999"})
    {
        SCOPED_TRACE(id);
        const bool number = std::strcmp(id, "999") == 0;
        EXPECT_EQ(aax.adapter->SetParameterNormalizedValue(id, 0.7), number ? kSuccess : kNullObject);
        EXPECT_EQ(aax.adapter->GetParameterNormalizedValue(id, &v), number ? kSuccess : kNullObject);
        EXPECT_EQ(aax.adapter->GetParameterName(id, text), number ? kSuccess : kNullObject);
    }
    aax.Render();
    // Row 0 kept its value: nothing reached it through an unreadable identifier.
    EXPECT_NE(aax.Value("0"), 0.7);
    // Leading zeros are allowed: "00" reads as row 0.
    EXPECT_EQ(aax.adapter->GetParameterNormalizedValue("00", &v), kSuccess);
}

TEST(AAXParameters, HostValuesReachThePlugin)
{
    AAXInstance aax;
    EXPECT_EQ(aax.adapter->SetParameterNormalizedValue("0", 0.25), kSuccess);
    // Not-a-number is refused, and the 0.25 set just before must survive it.
    EXPECT_EQ(aax.adapter->SetParameterNormalizedValue("0", std::nan("")), kNullObject);
    // Host values are queued and reach the plug-in with the next block, so a render comes before
    // the check.
    aax.Render();
    EXPECT_DOUBLE_EQ(aax.Value("0"), 0.25);
    EXPECT_FLOAT_EQ(float(aax.adapter->FindParameter("0")->value), 0.25f);

    // The step is added to the current value and limited to the range: 0.25 + 2.0 ends at 1.0.
    EXPECT_EQ(aax.adapter->SetParameterNormalizedRelative("0", 2.0), kSuccess);
    aax.Render();
    EXPECT_DOUBLE_EQ(aax.Value("0"), 1.0);

    // Reset to default gives the definition's default, not the current value.
    double def = -1;
    EXPECT_EQ(aax.adapter->GetParameterDefaultNormalizedValue("0", &def), kSuccess);
    EXPECT_DOUBLE_EQ(def, 0.5);

    // Bypass takes effect at once, through either call, so no render is needed here.
    EXPECT_EQ(aax.adapter->SetParameterNormalizedValue("MasterBypassID", 1.0), kSuccess);
    EXPECT_TRUE(aax.adapter->GetPlugin()->IsBypassed());
    EXPECT_EQ(aax.adapter->UpdateParameterNormalizedValue("MasterBypassID", 0.0, 0), kSuccess);
    EXPECT_FALSE(aax.adapter->GetPlugin()->IsBypassed());
}

// While the plug-in sends, the host's echo of a row's cached value is dropped, but other host
// automation is queued and lands in the next block, as in the other formats.
TEST(AAXParameters, EchoOfOwnAutomationIsNotAppliedButOtherValuesAre)
{
    AAXInstance aax;
    MAudioPlugin& plugin = *aax.adapter->GetPlugin();
    // The value the adapter last exchanged for row 0, which a host would echo.
    const double cached = plugin.GetRow(0).lastValue;
    // Moves the parameter at least 0.3 away from the cached value, so an echo applied by mistake
    // would show clearly.
    plugin.GetRow(0).param->SetNormalized(cached > 0.5 ? 0.2 : 0.8); // moved since it was sent
    const double moved = plugin.GetRow(0).param->GetNormalized();
    // Raised by hand to put the plug-in in the state of sending automation; it is lowered again
    // before the render.
    plugin.automationSending.fetch_add(1);
    EXPECT_EQ(aax.adapter->UpdateParameterNormalizedValue("0", cached, 0), kSuccess);
    plugin.automationSending.fetch_sub(1);
    aax.Render();
    EXPECT_DOUBLE_EQ(aax.Value("0"), moved) << "the echo is not applied";
    EXPECT_DOUBLE_EQ(aax.adapter->FindParameter("0")->value, cached); // the host's object still moved
    plugin.automationSending.fetch_add(1);
    // Arrives in the same sending state but differs from the cached value, so it counts as real
    // automation.
    EXPECT_EQ(aax.adapter->UpdateParameterNormalizedValue("0", 0.1, 0), kSuccess);
    plugin.automationSending.fetch_sub(1);
    aax.Render();
    EXPECT_DOUBLE_EQ(aax.Value("0"), 0.1);
}

TEST(AAXParameters, BypassTexts)
{
    AAXInstance aax;
    const struct
    {
        // Each name holds down to its own length: 12 to 8 give "Mast Byp", 7 and 6 give "MstByp".
        // "MByp" is the shortest there is, so a request for 1 character still gets four.
        int32_t length;
        const char* name;
    } names[] = {{13, "Master Bypass"}, {12, "Mast Byp"}, {8, "Mast Byp"}, {7, "MstByp"},
                 {6, "MstByp"},         {5, "MByp"},      {1, "MByp"}};
    std::string text;
    for (const auto& n : names)
    {
        EXPECT_EQ(aax.adapter->GetParameterNameOfLength("MasterBypassID", text, n.length), kSuccess);
        EXPECT_EQ(text, n.name) << n.length;
    }
    const struct
    {
        // The text depends on both value and room: 0.5 already counts as bypassed, and 4
        // characters have no room for the long word.
        double value;
        int32_t length;
        const char* text;
    } values[] = {{1, 8, "Bypassed"}, {0.5, 4, "Byp"}, {0, 4, "Off"}, {0, 20, "Off"}};
    for (const auto& v : values)
    {
        EXPECT_EQ(aax.adapter->GetParameterStringFromValue("MasterBypassID", v.value, text, v.length),
                  kSuccess);
        EXPECT_EQ(text, v.text);
    }
}

TEST(AAXParameters, RowNamesAndValueTexts)
{
    AAXInstance aax;
    std::string full, shortName, value;
    EXPECT_EQ(aax.adapter->GetParameterName("0", full), kSuccess);
    EXPECT_FALSE(full.empty());
    // Unlike the bypass names, a row's name is cut to exactly the length asked for.
    EXPECT_EQ(aax.adapter->GetParameterNameOfLength("0", shortName, 1), kSuccess);
    EXPECT_EQ(shortName.size(), 1u);
    EXPECT_EQ(aax.adapter->GetParameterStringFromValue("0", 0.5, value, 3), kSuccess);
    EXPECT_LE(value.size(), 3u);
}

TEST(AAXParameters, AbbreviateTable)
{
    // The text stays whole if it fits. Otherwise the spaces go (9 characters), and then the words
    // are cut evenly: 6 leaves three letters of each, while 3 leaves one of each, because two of
    // each would need 4.
    const struct
    {
        const char* text;
        int32_t n;
        const char* expected;
    } cases[] = {
        {"Input Gain", 10, "Input Gain"},
        {"Input Gain", 9, "InputGain"},
        {"Input Gain", 6, "InpGai"},
        {"Input Gain", 3, "IG"},
        {"Input Gain", 2, "IG"},
        {"Input Gain", 1, "I"},
        // Eight words of 25 characters joined: cut to 2 characters each.
        {"Equalizer 1 - EQ 3 - Frequency 3", 12, "Eq1-EQ3-Fr3"},
        {"Equalizer 1 - EQ 3 - Frequency 3", 25, "Equalizer1-EQ3-Frequency3"},
    };
    for (const auto& c : cases)
    {
        std::string out;
        const MString a = MAbbreviate(MString::FromCString(c.text), c.n);
        for (int32_t i = 0; i < a.Length(); ++i)
            out += char(a[i]);
        EXPECT_EQ(out, c.expected) << c.text << " / " << c.n;
    }
}

TEST(AAXParameters, EditGesturesGoToTheHost)
{
    AAXInstance aax;
    // A gesture is begin, change, end: the host must see one touch, one request and one release
    // for row 1. The bypass change adds a request but no touch or release.
    aax.adapter->BeginEdit(1);
    aax.adapter->PerformEdit(1, 0.75);
    aax.adapter->EndEdit(1);
    aax.adapter->SendBypassAutomation(true);
    EXPECT_EQ(aax.controller.touched, std::vector<std::string>{"1"});
    EXPECT_EQ(aax.controller.released, std::vector<std::string>{"1"});
    EXPECT_EQ(aax.controller.requests,
              (std::vector<std::pair<std::string, double>>{{"1", 0.75}, {"MasterBypassID", 1.0}}));
    // The counter must return to zero, or later host values equal to the cached ones would be
    // taken for echoes.
    EXPECT_EQ(aax.adapter->GetPlugin()->automationSending.load(), 0);
}

// --- processing ---------------------------------------------------------------------------------

TEST(AAXProcess, RendersWithoutAllocatingAndForwardsMIDI)
{
    AAXInstance aax;
    aax.Render(); // warm-up: set-up work of the first block
    MidiPacket note;
    note.timestamp = 3;
    note.length = 4;
    const uint8_t bytes[4] = {0x90, 60, 100, 0};
    std::memcpy(note.data, bytes, 4);
    aax.midiIn.incoming = {note};
    {
        // The inner braces limit the count to this one render. Without a working counter on the
        // platform, the expectation is left out rather than passed on a meaningless zero.
        thrumwell::test::AllocationCounter counter;
        aax.Render();
        if (thrumwell::test::AllocationCountingAvailable())
        {
            EXPECT_EQ(counter.Allocations(), 0);
        }
    }
    // Gain 1, balance centre: the input comes through.
    EXPECT_FLOAT_EQ(aax.out[0][10], 0.5f);
    EXPECT_FLOAT_EQ(aax.out[1][10], 0.5f);
    // The node would offer the same note again in the next block, so it is removed before
    // rendering once more.
    aax.midiIn.incoming.clear();
    aax.Render();
    ASSERT_FALSE(aax.midiOut.posted.empty());
    EXPECT_EQ(aax.midiOut.posted[0].length, 4u);
    EXPECT_EQ(aax.midiOut.posted[0].data[0], 0x90);
    // Posting must also empty the queue, not just copy from it.
    EXPECT_EQ(aax.adapter->GetQueuedMIDICount(), 0);
}

TEST(AAXProcess, MonoStemsAndSideChainStayInsideTheHostArrays)
{
    // The shape comes before the instance, which needs the second input bus when it is created.
    ShapeScope shape([](MProbeEffect& p) { p.inputBusCount = 2; });
    AAXInstance aax(0x1);
    int32_t side = 1; // the side-chain channel follows the one main input
    // The context holds a pointer to side, so changing the variable later changes what the next
    // render reads. Index 1 is the second entry of the inputs array.
    aax.context.fields[kFieldSideChain] = &side;
    aax.Render();
    EXPECT_FLOAT_EQ(aax.out[0][5], 0.5f);
    side = 1000; // outside the host's array: ignored
    aax.Render();
    // The one-channel stem from the controller decides this, even though the context has two
    // output buffers.
    EXPECT_EQ(aax.adapter->GetOutputChannels(), 1);
}

// Whatever order the plug-in made them in, the host gets a block's packets by time, equal
// times in the order they were made.
TEST(AAXProcess, OutgoingMIDIIsPostedInTimeOrder)
{
    AAXInstance aax;
    // Event i carries note 60 + i, which shows the order of creation after sorting: the two events
    // at 100 are notes 61 and 63 and must stay in that order. Offset 300 lies beyond the 64-frame
    // block and is still expected in it.
    const uint32_t offsets[] = {300, 100, 200, 100, 0};
    for (uint8_t i = 0; i < 5; ++i)
    {
        const uint8_t bytes[4] = {0x90, uint8_t(60 + i), 100, 0};
        aax.adapter->GenerateMIDIEvent(int32_t(offsets[i]), bytes);
    }
    aax.midiIn.incoming.clear();
    aax.Render();
    std::vector<std::pair<uint32_t, int>> got;
    for (const MidiPacket& p : aax.midiOut.posted)
        got.emplace_back(p.timestamp, p.data[1]);
    const std::vector<std::pair<uint32_t, int>> expected = {{0, 64}, {100, 61}, {100, 63}, {200, 62}, {300, 60}};
    EXPECT_EQ(got, expected);
}

TEST(AAXProcess, MIDIWithoutOutputIsDroppedAtOnce)
{
    ShapeScope shape([](MProbeEffect& p) { p.hostOptions = 2; });
    AAXInstance aax;
    const uint8_t bytes[4] = {0x90, 60, 100, 0};
    // No render takes place, so only dropping at the moment of creation can leave the queue empty.
    // Many events are made so that a queue that merely grows would be noticed.
    for (int i = 0; i < 10000; ++i)
        aax.adapter->GenerateMIDIEvent(0, bytes);
    EXPECT_EQ(aax.adapter->GetQueuedMIDICount(), 0);
}

TEST(AAXProcess, TransportReading)
{
    AAXInstance aax;
    aax.transport.ticks = 960000 * 19 / 2; // 9.5 quarter notes
    // A meter of 0/0 is unusable, and 4/4 is expected in its place. The bar start follows from
    // that: position 9.5 lies in the third bar of four quarter notes, which begins at 8.
    aax.transport.numerator = aax.transport.denominator = 0;
    aax.transport.looping = true;
    aax.transport.playing = true;
    aax.adapter->GetPlaybackInfo();
    const MPlaybackInfo& p = aax.adapter->playback;
    EXPECT_DOUBLE_EQ(p.position, 9.5);
    EXPECT_EQ(p.numerator, 4);
    EXPECT_EQ(p.denominator, 4);
    EXPECT_DOUBLE_EQ(p.barStart, 8);
    // Ticks become quarter notes: 3840000 / 960000 = 4.
    EXPECT_DOUBLE_EQ(p.loopStart, 4);
    EXPECT_DOUBLE_EQ(p.loopEnd, 8);
    EXPECT_EQ(p.samplePosition, 4410);
    EXPECT_DOUBLE_EQ(p.tempo, 120);
    EXPECT_EQ(p.flags & 7, 1);
}

// --- state chunk and notifications --------------------------------------------------------------

TEST(AAXChunk, IdentifiersByIndex)
{
    AAXInstance aax;
    int32_t count = 0;
    EXPECT_EQ(aax.adapter->GetNumberOfChunks(&count), kSuccess);
    EXPECT_EQ(count, 2);
    uint32_t id = 1;
    EXPECT_EQ(aax.adapter->GetChunkIDFromIndex(0, &id), kSuccess);
    EXPECT_EQ(id, FourCC("elck"));
    EXPECT_EQ(aax.adapter->GetChunkIDFromIndex(1, &id), kSuccess);
    EXPECT_EQ(id, FourCC("Vorl"));
    // An index past the last chunk must fail and also clear the identifier, which still holds the
    // previous one at this point.
    EXPECT_EQ(aax.adapter->GetChunkIDFromIndex(2, &id), kInvalidChunkIndex);
    EXPECT_EQ(id, 0u);
}

TEST(AAXChunk, RoundTripAndSameBytesAsVST2)
{
    AAXInstance source;
    source.adapter->SetParameterNormalizedValue("0", 0.3);
    source.adapter->SetParameterNormalizedValue("1", 0.8);
    // The render applies the queued values; without it the chunk would be saved before they
    // arrive.
    source.Render();
    const std::vector<uint8_t> bytes = source.Chunk();
    ASSERT_FALSE(bytes.empty());

    // A chunk query without a size query still delivers the whole state.
    std::vector<uint8_t> direct(bytes.size());
    // A size of zero stands for a host that did not ask for the size first.
    PlugInChunk chunk{0, direct.data()};
    EXPECT_EQ(source.adapter->GetChunk(FourCC("Vorl"), &chunk), kSuccess);
    EXPECT_EQ(direct, bytes);

    AAXInstance target;
    EXPECT_EQ(target.Load(bytes), kSuccess);
    // Saved again before any render, so the loaded state must already be complete when SetChunk
    // returns.
    EXPECT_EQ(target.Chunk(), bytes);
    target.Render();
    EXPECT_NEAR(target.Value("0"), 0.3, 1e-6);

    // The VST2 adapter reads the same bytes and writes them back unchanged.
    MAudioPluginVSTAdapter* vst = MVST2DispatchCreateInstance(
        "Thrumwell", "", 1, [](vst2::AEffect*, int32_t op, int32_t, intptr_t, void*, float) -> intptr_t {
            // Answers only the version question; any other request gets 0.
            return op == vst2::audioMasterVersion ? 2400 : 0;
        });
    ASSERT_NE(vst, nullptr);
    EXPECT_EQ(vst->setChunk(bytes.data(), int32_t(bytes.size())), 1);
    void* data = nullptr;
    const int32_t size = vst->getChunk(&data);
    // The sizes are asserted first, because the comparison below reads that many bytes from both
    // sides.
    ASSERT_EQ(size_t(size), bytes.size());
    EXPECT_EQ(std::memcmp(data, bytes.data(), bytes.size()), 0);
    // Closed through its own dispatcher, after the last use of data.
    vst->Dispatch(vst2::effClose, 0, 0, nullptr, 0);
}

TEST(AAXChunk, DamagedChunksAreRefusedAndChangeNothing)
{
    AAXInstance source;
    // Moves the source away from a new instance's state, so a partly applied chunk would change
    // what target saves.
    source.adapter->SetParameterNormalizedValue("0", 0.9);
    source.Render();
    const std::vector<uint8_t> good = source.Chunk();

    AAXInstance target;
    const std::vector<uint8_t> before = target.Chunk();
    // Covers no data, too little data, the right length with wrong content, and good chunks cut to
    // one byte, to half and just before the last byte.
    std::vector<std::vector<uint8_t>> damaged = {{}, {1, 2, 3}, std::vector<uint8_t>(good.size(), 0xFF)};
    for (size_t cut : {size_t(1), good.size() / 2, good.size() - 1})
        damaged.emplace_back(good.begin(), good.begin() + std::ptrdiff_t(cut));
    for (const auto& bytes : damaged)
    {
        EXPECT_EQ(target.Load(bytes), kIncorrectChunkSize) << bytes.size();
        EXPECT_EQ(target.Chunk(), before) << bytes.size();
    }
    EXPECT_EQ(target.adapter->SetChunk(FourCC("Vorl"), nullptr), kIncorrectChunkSize);
    // Claims 1073741824 bytes with no memory behind them, so it must be refused before anything is
    // read.
    PlugInChunk lying{1 << 30, nullptr};
    EXPECT_EQ(target.adapter->SetChunk(FourCC("Vorl"), &lying), kIncorrectChunkSize);
}

TEST(AAXNotifications, OfflineAndTrackName)
{
    AAXInstance aax;
    const char name[] = "Drums";
    // The size includes the terminating zero, 6 bytes for "Drums", which must not become part of
    // the name.
    aax.adapter->NotificationReceived(FourCC("AXtn"), name, sizeof(name));
    EXPECT_EQ(aax.adapter->GetTrackName(), MString("Drums"));
    const char other[] = "DRUMS";
    aax.adapter->NotificationReceived(FourCC("AXtn"), other, sizeof(other));
    EXPECT_EQ(aax.adapter->GetTrackName(), MString("Drums")); // same name in other case: kept
    // Here the size ends the text early, without a terminating zero: 3 bytes give "DRU".
    aax.adapter->NotificationReceived(FourCC("AXsp"), other, 3);
    EXPECT_EQ(aax.adapter->GetTrackText3(), MString("DRU"));
    // This notification has no data, so a null pointer with size 0 must be accepted.
    EXPECT_EQ(aax.adapter->NotificationReceived(FourCC("AXof"), nullptr, 0), kSuccess);
    aax.Render();
    EXPECT_EQ(aax.adapter->NotificationReceived(FourCC("AXox"), nullptr, 0), kSuccess);
}

TEST(AAXLatency, ReportsReachTheControllerOnceConstructed)
{
    AAXInstance aax;
    aax.adapter->ReportLatency(128);
    // Initialisation has already reported a latency, so the last entry is checked and not the
    // number of entries.
    ASSERT_FALSE(aax.controller.latencies.empty());
    EXPECT_EQ(aax.controller.latencies.back(), 128);
}
} // namespace

// --- the GUI object ------------------------------------------------------------------------------

namespace
{
struct FakeContainer final : IViewContainer
{
    int32_t GetType() override { return type; }
    // Not a real window handle; it must not be used, and the test expects no editor to open.
    void* GetPtr() override { return reinterpret_cast<void*>(uintptr_t(0x1234)); }
    // Height comes first here, while ChangeEditorSize takes the width first.
    Result SetViewSize(float vertical, float horizontal) override
    {
        sizes.push_back({vertical, horizontal});
        return kSuccess;
    }
    int32_t type = kTypeX11;
    std::vector<std::pair<float, float>> sizes;
};
} // namespace

TEST(AAXGUI, BindsOnceAndAnswersWithoutAnEditor)
{
    // Made and destroyed without Initialize: nothing of any plug-in is touched.
    delete MAAXDispatchCreateGUI("Thrumwell");

    AAXInstance aax;
    // Declared after aax, so an early return destroys the GUI while its adapter still exists.
    std::unique_ptr<MAAXGUI> gui(MAAXDispatchCreateGUI("Thrumwell"));
    ASSERT_NE(gui, nullptr);
    Point size;
    EXPECT_EQ(gui->GetViewSize(&size), kNullObject) << "not bound";
    // Edit gestures and size requests reach the host only while a GUI is bound.
    aax.adapter->TouchAutomation(1, 0, 0);
    EXPECT_TRUE(aax.controller.touched.empty());
    EXPECT_FALSE(aax.adapter->ChangeEditorSize(100, 80));

    gui->Initialize(aax.adapter.get());
    EXPECT_EQ(gui->GetAdapter(), aax.adapter.get());
    EXPECT_EQ(aax.adapter->gui, gui.get());
    // The probe effect has no editor: no root, no size, no window for any container.
    EXPECT_EQ(gui->GetViewSize(&size), kNullObject);
    FakeContainer container;
    gui->SetViewContainer(&container);
    EXPECT_FALSE(aax.adapter->GetPlugin()->IsEditorOpen());
    aax.adapter->TouchAutomation(1, 0, 0);
    // A second argument of 0 arrives at the host as a touch and 3 as a release. The unbound call
    // above left no trace, so exactly one of each is expected.
    aax.adapter->TouchAutomation(1, 3, 0);
    EXPECT_EQ(aax.controller.touched, std::vector<std::string>{"1"});
    EXPECT_EQ(aax.controller.released, std::vector<std::string>{"1"});
    EXPECT_TRUE(aax.adapter->ChangeEditorSize(100, 80));
    ASSERT_EQ(container.sizes.size(), 1u);
    // Width 100 and height 80 arrive swapped, as the container takes vertical before horizontal.
    EXPECT_EQ(container.sizes[0], std::make_pair(80.0f, 100.0f));
    gui->Uninitialize();
    // Uninitialize must let go of the container, which belongs to the host.
    EXPECT_EQ(gui->GetViewContainer(), nullptr);
    // Destroyed while the adapter still exists, to show that the adapter is not left with a
    // dangling pointer.
    gui.reset();
    EXPECT_EQ(aax.adapter->gui, nullptr) << "the GUI unbinds itself";
}
