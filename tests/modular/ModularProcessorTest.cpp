#include "ModularTestSupport.h"

#include "core/system/ProcessorLevel.h"
#include "platform/MPlatformClock.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <thread>

namespace
{
using thrumwell::test::AllocationCounter;
using thrumwell::test::AllocationCountingAvailable;

struct TestClock
{
    TestClock() { previous = MSetMillisecondClock(&Now); }
    ~TestClock() { MSetMillisecondClock(previous); }
    static int64_t Now() { return now; }
    static inline int64_t now = 100000;
    MMillisecondClock previous;
};

// Notes that reach a processor's module, recorded in place of the module's MIDI input.
struct NoteLog
{
    explicit NoteLog(MAudioPluginModular::Processor& p)
    {
        p.midiProcessor.noteSink = &Record;
        p.midiProcessor.noteSinkContext = this;
    }
    static void Record(void* context, const MMIDIEvent& e)
    {
        auto* log = static_cast<NoteLog*>(context);
        if (log->count < 16)
            log->notes[size_t(log->count)] = e;
        ++log->count;
    }
    std::array<MMIDIEvent, 16> notes{};
    int count = 0;
};

MMIDIEvent Note(bool on, int32_t note, double velocity, int32_t channel = 0)
{
    MMIDIEvent e;
    e.kind = on ? MMIDIEvent::NoteOn : MMIDIEvent::NoteOff;
    e.note = int8_t(note);
    e.value = velocity;
    e.channel = int8_t(channel);
    return e;
}

bool IsOn(const MMIDIEvent& e)
{
    return e.kind == MMIDIEvent::NoteOn;
}

using ModularProcessor = ModularTest;

TEST_F(ModularProcessor, InputBusNamesAndIdentity)
{
    TestHost host;
    EXPECT_EQ(Str(host.GetInputBusName(0)), "Input");
    EXPECT_EQ(Str(host.GetInputBusName(1)), "Sidechain");
    host.inputBusCount = 1;
    EXPECT_EQ(Str(host.GetInputBusName(1)), "");
    EXPECT_EQ(Str(host.pluginName), "Qorx");
    EXPECT_EQ(Str(host.displayName), "Qorx1");
    EXPECT_EQ(host.multiParameterCount, 100);
    EXPECT_TRUE(host.hostFlags & MAudioPluginWithFX::HostFeedsMeters);
}

// The host as a list entry, and the three broadcasts reaching every module in turn.
TEST_F(ModularProcessor, ListEntryAndModuleBroadcasts)
{
    TestHost host;
    EXPECT_EQ(Str(host.GetListMarker()), "$");
    MPluginListEntry entry = host.GetListEntry();
    EXPECT_EQ(Str(entry.caption), "Qorx1");
    EXPECT_EQ(entry.captionSetting, 24);
    EXPECT_EQ(entry.captionFlags, 0x10);
    EXPECT_EQ(entry.captionState, 0);
    EXPECT_TRUE(host.ToggleBypass());
    EXPECT_TRUE(host.IsBypassed());
    EXPECT_EQ(host.GetListEntry().captionState, 2);
    host.ToggleBypass();
    EXPECT_FALSE(host.IsBypassed());

    EXPECT_EQ(host.SumOverModules(2, 3), 0); // no modules
    auto& first = static_cast<FakeModule&>(host.Create(0, 0, "Equalizer").GetModule());
    auto& second = static_cast<FakeModule&>(host.Create(0, 1, "Equalizer").GetModule());
    host.BroadcastToModules(42);
    host.NotifyModules();
    host.NotifyModules();
    EXPECT_EQ(host.SumOverModules(2, 3), 14);
    for (FakeModule* m : {&first, &second})
    {
        EXPECT_EQ(m->broadcast, 42);
        EXPECT_EQ(m->notices, 2);
    }
    // A plug-in without modules answers 0 and does nothing.
    EXPECT_EQ(first.MAudioPlugin::SumOverModules(2, 3), 0);
}

TEST_F(ModularProcessor, Meters)
{
    TestHost host;
    auto& eq = host.Create(0, 0, "Equalizer");
    auto& utility = host.Create(1, 0, "Utility");
    // Meters under the id; the module's capabilities decide the last two.
    EXPECT_GE(host.FindParameterByName(MString("Equalizer 1 - Meters - Out dB")), 0);
    EXPECT_LT(host.FindParameterByName(MString("Equalizer 1 - Meters - Gain reduction")), 0);
    EXPECT_GE(host.FindParameterByName(MString("Utility 1 - Meters - Gain reduction")), 0);
    EXPECT_GE(host.FindParameterByName(MString("Utility 1 - Meters - Level detector")), 0);
    (void)utility;
    EXPECT_EQ(eq.meterIn.value.GetNumber(), 1.0);
    EXPECT_EQ(eq.meterInDB.value.GetNumber(), -80.0);
    EXPECT_EQ(eq.meterGainReduction.value.min, -40.0);

    float left[4] = {0.1f, -0.5f, 0.0f, 0.0f};
    float right[4] = {0.25f, 0.0f, 0.0f, 0.0f};
    float* channels[2] = {left, right};
    eq.meterIn.SetNumber(0.0);
    {
        AllocationCounter counter;
        eq.UpdateInputMeters(channels, 4, 2);
        if (AllocationCountingAvailable())
        {
            EXPECT_EQ(counter.Allocations(), 0);
        }
    }
    EXPECT_NEAR(eq.meterIn.value.GetNumber(), 0.70710678, 1e-6);
    EXPECT_NEAR(eq.meterInDB.value.GetNumber(), -6.0206, 1e-4);
    // Silence: the dB reading is held at the range's floor.
    float silence[4] = {};
    float* quiet[2] = {silence, silence};
    eq.meterOutDB.SetNumber(-80.0);
    eq.UpdateOutputMeters(quiet, 4, 2);
    EXPECT_EQ(eq.meterOutDB.value.GetNumber(), -80.0);
    // A full-scale block reads 1 and 0 dB; no buffers, nothing.
    float ones[4] = {1, 1, 1, 1};
    float* full[2] = {ones, ones};
    eq.UpdateOutputMeters(full, 4, 2);
    EXPECT_EQ(eq.meterOut.value.GetNumber(), 1.0);
    EXPECT_NEAR(eq.meterOutDB.value.GetNumber(), 0.0, 1e-9);
    eq.UpdateOutputMeters(nullptr, 4, 2);
}

// A steady level skips the meter update that would change nothing: every reading still
// follows the plain update step for step, through outside writes, drops, decays, block length
// changes and silence.
TEST_F(ModularProcessor, SteadyMetersReadAsThePlainUpdate)
{
    TestHost host;
    auto& eq = host.Create(0, 0, "Equalizer");
    MRealParameter linear;
    linear.value.SetRange(0.0, 1.0);
    linear.value.Number() = 1.0;
    MDecibelParameter decibels;
    MRealValue::MakeDecibel(decibels.value);
    decibels.value.SetRange(-80.0, 0.0);
    decibels.value.Number() = -80.0;
    struct Step
    {
        float peak;
        int32_t frames;
        double outsideWrite; // written into "Meters - In" (both copies) before the block; < 0 none
    };
    // Full scale holds both readings at once (a level below the start only decays towards it).
    const Step steps[] = {{1.0f, 64, -1}, {1.0f, 64, -1},  {1.0f, 64, -1},  {1.0f, 64, 0.2},
                          {1.0f, 64, -1}, {0.25f, 64, -1}, {0.25f, 64, -1}, {0.25f, 64, -1},
                          {1.0f, 32, -1}, {1.0f, 32, -1},  {1.0f, 32, 0.9}, {1.0f, 32, -1},
                          {1.0f, 64, -1}, {0.0f, 64, -1},  {0.0f, 64, -1},  {0.0f, 16, -1}};
    std::vector<float> block(64);
    int index = 0;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(index++);
        if (step.outsideWrite >= 0)
        {
            eq.meterIn.SetNumber(step.outsideWrite);
            linear.SetNumber(step.outsideWrite);
        }
        std::fill(block.begin(), block.end(), 0.0f);
        block[3] = -step.peak;
        float* channels[2] = {block.data(), block.data()};
        eq.UpdateInputMeters(channels, step.frames, 2);
        host.UpdateMeterParameter(linear, std::sqrt(double(step.peak)), step.frames);
        host.UpdateMeterParameterLinear(
            decibels, 8.685889638065037 * std::log(std::max(double(step.peak), 1e-10)), step.frames);
        EXPECT_EQ(eq.meterIn.value.GetNumber(), linear.value.GetNumber());
        EXPECT_EQ(eq.meterIn.GetProcessingNumber(), linear.GetProcessingNumber());
        EXPECT_EQ(eq.meterInDB.value.GetNumber(), decibels.value.GetNumber());
        EXPECT_EQ(eq.meterInDB.GetProcessingNumber(), decibels.GetProcessingNumber());
    }
}

// A steady level's notification that the busy event lock kept back is not lost.
TEST_F(ModularProcessor, SteadyMetersStillPostAHeldBackNotification)
{
    WatchedEvents events;
    TestHost host;
    auto& eq = host.Create(0, 0, "Equalizer");
    events.Watch(eq.meterIn);
    float samples[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    float* channels[2] = {samples, samples};
    eq.UpdateInputMeters(channels, 4, 2);
    MExecutePendingEvents();
    ASSERT_EQ(eq.meterIn.hostNotifyEvent().GetPendingCount(), 0);
    {
        MEventLockGuard gui;
        // The level rises and then holds while the lock is busy: nothing can be posted.
        samples[0] = 1.0f;
        std::async(std::launch::async, [&] {
            for (int block = 0; block < 3; ++block)
                eq.UpdateInputMeters(channels, 4, 2);
        }).get();
        EXPECT_EQ(eq.meterIn.hostNotifyEvent().GetPendingCount(), 0);
    }
    // Owed, not lost: a later block of the same level and the GUI side's turn deliver it once.
    eq.UpdateInputMeters(channels, 4, 2);
    const int delivered = events.count;
    MExecutePendingEvents();
    EXPECT_EQ(events.count, delivered + 1);
    EXPECT_EQ(eq.meterIn.hostNotifyEvent().GetPendingCount(), 0);
}

// Modules report gain reduction and level for their processor's meters; the host takes the
// smallest block size its modules ask for and updates them in the editor's step.
TEST_F(ModularProcessor, ModulesReportToTheirProcessor)
{
    TestHost host;
    host.Create(0, 0, "Equalizer");
    auto& utility = host.Create(1, 0, "Utility");
    host.Setup();
    auto& module = static_cast<FakeModule&>(utility.GetModule());
    EXPECT_EQ(module.processorIndex, 1);

    float gainLeft[4] = {1.0f, 0.7f, 0.5f, 0.9f};
    float gainRight[4] = {1.0f, 1.0f, 0.6f, 1.0f};
    float* gains[2] = {gainLeft, gainRight};
    float levelLeft[4] = {0.1f, -0.95f, 0.0f, 0.2f};
    float levelRight[4] = {0.3f, 0.0f, 0.0f, 0.0f};
    float* level[2] = {levelLeft, levelRight};
    utility.meterLevelDetector.SetNumber(0.0);
    {
        AllocationCounter counter;
        host.ReportGainReduction(module, gains, 4, 2);
        host.ReportLevel(module, level, 4, 2);
        if (AllocationCountingAvailable())
        {
            EXPECT_EQ(counter.Allocations(), 0);
        }
    }
    EXPECT_NEAR(utility.meterGainReduction.value.GetNumber(), 20 * std::log10(0.5), 1e-4);
    EXPECT_NEAR(utility.meterLevelDetector.value.GetNumber(), 0.95, 1e-6);
    // No gain buffers report no reduction; a module of no processor reports nothing.
    host.ReportGainReduction(module, nullptr, 4, 2);
    EXPECT_GT(utility.meterGainReduction.value.GetNumber(), 20 * std::log10(0.5));
    FakeModule stray(MInstanceDescriptor{nullptr, "MStray", "Effects"});
    stray.processorIndex = 1;
    host.ReportLevel(stray, level, 4, 2);

    module.requestedMaxBlockSize = 64;
    host.UpdateMaxBlockSize();
    EXPECT_EQ(host.GetProcessingBlockLimit(), 64);
    module.requestedMaxBlockSize = 0;
    host.UpdateMaxBlockSize();
    EXPECT_EQ(host.GetProcessingBlockLimit(), 1);

    host.ProcessUpdate();
    EXPECT_EQ(module.updates, 0);
    host.MAudioPluginWithFX::ProcessUpdate();
    EXPECT_EQ(module.updates, 1);
}

TEST_F(ModularProcessor, Banks)
{
    TestHost host;
    auto& p = host.Create(0, 0, "Equalizer");
    auto& module = static_cast<FakeModule&>(p.GetModule());
    EXPECT_EQ(p.bank.value.max, 1);
    EXPECT_EQ(Str(p.bank.NormalizedToText(1.0)), "2");
    // With one bank a switch loads nothing.
    const int stores = module.stores;
    p.bank.SetNormalized(1.0);
    MExecutePendingEvents();
    EXPECT_EQ(module.stores, stores);

    p.bankCount = 3;
    p.UpdateBanks(false);
    EXPECT_EQ(p.bank.value.max, 2);
    p.bankItems[2]->SetAttributeDouble(MXMLKey(MString("Level")), 0.25);
    p.bankUpdateMP = "2,,5,-1,200";
    p.bank.SetNormalized(p.bank.TextToNormalized(MString("3")));
    MExecutePendingEvents();
    EXPECT_EQ(p.currentBank, 2);
    EXPECT_EQ(module.level.value.GetNumber(), 0.25);
    EXPECT_EQ(host.reapplied, (std::vector<int32_t>{1, 4}));
    host.reapplied.clear();
    p.bankUpdateMP = "2, 5";
    p.LoadCurrentBank();
    EXPECT_EQ(host.reapplied, (std::vector<int32_t>{1}));

    // Fewer banks: the current one moves down, trimming drops the surplus items.
    p.bankCount = 4;
    p.UpdateBanks(true);
    p.currentBank = 3;
    p.bankCount = 2;
    p.UpdateBanks(false);
    EXPECT_EQ(p.currentBank, 1);
    EXPECT_EQ(p.bankItems.size(), 4u);
    p.UpdateBanks(true);
    EXPECT_EQ(p.bankItems.size(), 2u);

    struct Case
    {
        int64_t stored;
        int32_t loaded;
    };
    for (const Case& c : {Case{100, 64}, Case{0, 1}, Case{-5, 1}, Case{7, 7}})
    {
        MXMLItem item(MString("Plugin"));
        MStoreContext save{MStoreContext::Save, &item};
        p.Store(save);
        MVariant v;
        v.SetInt64(c.stored);
        item.SetAttribute(MXMLKey(MString("BankCount")), v);
        MStoreContext load{0, &item};
        p.Store(load);
        EXPECT_EQ(p.bankCount, c.loaded) << c.stored;
    }
    MXMLItem item(MString("Plugin"));
    item.SetAttributeText(MXMLKey(MString("Name")), MString("Equalizer"));
    item.SetAttributeInt(MXMLKey(MString("BankUpdateLevel")), 3);
    MVariant yes;
    yes.SetInt8(1);
    item.SetAttribute(MXMLKey(MString("BankUpdateRoot")), yes);
    item.SetAttribute(MXMLKey(MString("Bypass")), yes);
    MStoreContext load{0, &item};
    p.Store(load);
    EXPECT_EQ(p.bankUpdateLevel, INT32_MAX);
    EXPECT_TRUE(module.IsBypassed());
    MXMLItem again(MString("Plugin"));
    MStoreContext save{MStoreContext::Save, &again};
    p.Store(save);
    EXPECT_FALSE(again.HasAttribute(MXMLKey(MString("Bypass"))));
}

TEST_F(ModularProcessor, TriggerFilter)
{
    TestClock clock;
    TestHost host;
    auto& p = host.Create(0, 0, "Equalizer");
    NoteLog log(p);
    // The module's MIDI input is on only when the processor asks for it.
    MMIDIEvent probe = Note(true, 60, 0.5);
    p.midiProcessor.ProcessNote(probe);
    EXPECT_EQ(log.count, 0);
    p.enableMIDIInput = true;
    host.UpdateProcessingGraph();
    p.midiProcessor.ProcessNote(probe);
    EXPECT_EQ(log.count, 1);
    log.count = 0;

    // Probability 1 draws nothing and drops nothing.
    const uint64_t state = RandomState().load();
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(p.FilterNote(*std::make_unique<MMIDIEvent>(Note(true, 60, 0.5))));
    EXPECT_EQ(RandomState().load(), state);
    p.tProbability = 0.5;
    int passed = 0;
    for (int i = 0; i < 2000; ++i)
    {
        MMIDIEvent e = Note(i % 2 == 0, 60, 0.5);
        passed += p.FilterNote(e) ? 1 : 0;
    }
    EXPECT_GT(passed, 850);
    EXPECT_LT(passed, 1150);
    p.tProbability = 1.0;

    // A note-off trigger with the velocity from the note's length: 2 s at -0.1 per second.
    p.tNoteOff = true;
    p.tVOBy = MAudioPluginModular::Processor::LengthVelocity;
    MMIDIEvent on = Note(true, 64, 0.9);
    EXPECT_TRUE(p.FilterNote(on));
    TestClock::now += 2000;
    MMIDIEvent off = Note(false, 64, 0.0);
    EXPECT_FALSE(p.FilterNote(off));
    ASSERT_EQ(log.count, 1);
    EXPECT_TRUE(IsOn(log.notes[0]));
    EXPECT_NEAR(log.notes[0].value, 0.8, 1e-12);
    // Its own velocity counts unless overridden; the note-on velocity source remembers it.
    MMIDIEvent loud = Note(false, 64, 0.3);
    p.FilterNote(loud);
    EXPECT_NEAR(log.notes[1].value, 0.3, 1e-12);
    p.tVOOverride = true;
    p.tVOBy = MAudioPluginModular::Processor::NoteOnVelocity;
    p.FilterNote(loud);
    EXPECT_NEAR(log.notes[2].value, 0.9, 1e-12);

    // Controller edges: 0.4 -> 0.6 triggers on, 0.6 again nothing, back to 0.4 triggers off.
    log.count = 0;
    p.tCCOn = true;
    for (double v : {0.4, 0.6, 0.6, 0.4})
        EXPECT_TRUE(p.FilterController(66, v));
    p.FilterController(67, 0.9);
    ASSERT_EQ(log.count, 2);
    EXPECT_TRUE(IsOn(log.notes[0]));
    EXPECT_FALSE(IsOn(log.notes[1]));
    EXPECT_EQ(log.notes[0].note, 60);
    // Sustain with the opposite sense.
    log.count = 0;
    p.tSustainOff = true;
    p.FilterSustain(true);
    p.FilterSustain(false);
    ASSERT_EQ(log.count, 2);
    EXPECT_FALSE(IsOn(log.notes[0]));
    EXPECT_TRUE(IsOn(log.notes[1]));

    // The acceptance test: channel, note range, the module's bypass.
    p.midiChannel = 3;
    EXPECT_TRUE(p.AcceptsMIDIEvent(2, 60));
    EXPECT_FALSE(p.AcceptsMIDIEvent(0, 60));
    p.noteMax = 59;
    EXPECT_FALSE(p.AcceptsMIDIEvent(2, 60));
}

TEST(MMIDIProcessorBase, DistributionToChildren)
{
    struct Counting : MMIDIProcessorBase
    {
        void Reset() override
        {
            ++resets;
            MMIDIProcessorBase::Reset();
        }
        void ProcessAllNotesOffPerform(int32_t o, double b, int8_t c) override
        {
            ++allOff;
            MMIDIProcessorBase::ProcessAllNotesOffPerform(o, b, c);
        }
        void ProcessSostenutoPerform(int32_t o, double b, int8_t c, bool d, double v) override
        {
            ++sostenutos;
            MMIDIProcessorBase::ProcessSostenutoPerform(o, b, c, d, v);
        }
        int resets = 0, allOff = 0, sostenutos = 0;
    };
    Counting parent, taking, otherChannel, disabled;
    otherChannel.channelMask = 1u << 5;
    disabled.enabledStorage = 0;
    for (Counting* c : {&taking, &otherChannel, &disabled})
        parent.AddChild(c);
    for (Counting* c : {&parent, &taking, &otherChannel, &disabled})
        c->resets = 0;
    {
        AllocationCounter counter;
        parent.ProcessSostenutoPerform(0, 0, 2, true, 1.0);
        parent.ProcessAllNotesOffPerform(0, 0, 2);
        parent.ProcessVolume(0, 0, 2, 0.75);
        parent.ProcessPan(0, 0, 2, 0.25);
        parent.ResetAll();
        if (AllocationCountingAvailable())
        {
            EXPECT_EQ(counter.Allocations(), 0);
        }
    }
    EXPECT_EQ(parent.sostenutos, 1);
    EXPECT_EQ(parent.allOff, 1);
    EXPECT_EQ(parent.volume, 0.75);
    EXPECT_EQ(taking.sostenutos, 1);
    EXPECT_EQ(taking.allOff, 1);
    EXPECT_EQ(taking.volume, 0.75);
    EXPECT_EQ(taking.pan, 0.25);
    // Another channel gets only the resets; a disabled child gets no forwarded event (the
    // parent's all-notes-off still clears every child's bookkeeping).
    EXPECT_EQ(otherChannel.sostenutos + otherChannel.allOff, 0);
    EXPECT_EQ(otherChannel.volume, 0.5);
    EXPECT_GE(otherChannel.resets, 1);
    EXPECT_EQ(disabled.sostenutos + disabled.allOff, 0);
    EXPECT_EQ(disabled.volume, 0.5);
    // A filter that refuses keeps the event away from the child.
    struct Refusing : MMIDIEventFilter
    {
        bool AcceptAllNotesOff(int32_t, double, int8_t) override { return false; }
    } refusing;
    taking.filter = &refusing;
    parent.ProcessAllNotesOffPerform(0, 0, 2);
    EXPECT_EQ(taking.allOff, 1);
}

TEST_F(ModularProcessor, HostedModulesAreMIDIChildren)
{
    TestHost host;
    auto& p = host.Create(0, 0, "Equalizer");
    ASSERT_EQ(host.midiProcessor.GetChildren().size(), 1u);
    EXPECT_EQ(host.midiProcessor.GetChildren()[0], &p.midiProcessor);
    // The "Enabled" switch is the child's enabled state.
    const int32_t version = host.GetGraphVersion();
    p.enabled.SetNormalized(0.0);
    EXPECT_EQ(*p.midiProcessor.enabled, 0);
    // Switching it rebuilds the processing order on the GUI timer.
    EXPECT_EQ(host.GetGraphVersion(), version);
    MExecutePendingEvents();
    EXPECT_EQ(host.GetGraphVersion(), version + 1);
    EXPECT_FALSE(p.active);
    host.ClearChain();
    EXPECT_TRUE(host.midiProcessor.GetChildren().empty());
}

// A loaded state starts with no pedal held (nor notes the pedal keeps), and so does a set-up,
// which empties the MIDI queue with its note-offs.
TEST_F(ModularProcessor, ALoadResetsTheMIDIProcessors)
{
    TestHost host;
    auto& p = host.Create(0, 0, "Equalizer");
    p.enableMIDIInput = true;
    host.UpdateProcessingGraph();
    MXMLItem state(MString("State"));
    MStoreContext save{MStoreContext::Save, &state};
    ASSERT_TRUE(host.StoreLock(save, false, false));
    host.midiProcessor.ProcessSustain(0, 0, 0, true, 1.0);
    ASSERT_TRUE(host.midiProcessor.IsSustainDown());
    MStoreContext load{0, &state};
    ASSERT_TRUE(host.StoreLock(load, false, false));
    EXPECT_FALSE(host.midiProcessor.IsSustainDown());
    host.midiProcessor.ProcessSustain(0, 0, 0, true, 1.0);
    host.Setup();
    EXPECT_FALSE(host.midiProcessor.IsSustainDown());
}

// A refresh of the host's list renews every hosted module's list and then its own: the same
// rows come back, and the refresh leaves no host echo held back.
TEST_F(ModularProcessor, RefreshRenewsHostedModulesAndTheHost)
{
    TestHost host;
    auto& p = host.Create(0, 0, "Equalizer");
    host.RebuildParameterList(true);
    const int32_t rows = host.GetRowCount(), moduleRows = p.GetModule().GetRowCount();
    ASSERT_GT(rows, moduleRows);
    EXPECT_EQ(host.RefreshParameterList(), 0);
    EXPECT_EQ(host.GetRowCount(), rows);
    EXPECT_EQ(p.GetModule().GetRowCount(), moduleRows);
    EXPECT_EQ(host.automationSending.load(), 0);
    host.ClearChain();
}

// An editor that builds processors while the audio thread runs blocks: the audio thread never
// waits for a lock and neither thread hangs.
TEST_F(ModularProcessor, EditsNeverStallTheAudioThread)
{
    TestHost host;
    host.sampleRate = 48000;
    host.Setup();
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    auto audio = std::async(std::launch::async, [&] {
        host.stateWatch->watched = std::this_thread::get_id();
        host.processingWatch->watched = std::this_thread::get_id();
        std::vector<float> in(2 * 64, 0.1f), out(2 * 64, 0.0f);
        float* inputs[4] = {in.data(), in.data() + 64, nullptr, nullptr};
        float* outputs[4] = {out.data(), out.data() + 64, nullptr, nullptr};
        MPlaybackInfo record;
        while (!stop.load())
        {
            host.ProcessBlock(inputs, outputs, 64, record);
            blocks.fetch_add(1);
            // A host's audio callback returns between blocks; a loop that retakes the locks at
            // once would starve the editor of the exclusive processing lock it needs.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    auto editor = std::async(std::launch::async, [&] {
        for (int i = 0; i < 200; ++i)
            host.CreateProcessor(i % 6, (i / 6) % 16, host.Type(i % 2 ? "Equalizer" : "Utility"), true);
    });
    const bool finished = editor.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    stop.store(true);
    EXPECT_TRUE(finished) << "the editor hung";
    ASSERT_EQ(audio.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the audio thread hung";
    if (finished)
        editor.get();
    EXPECT_GT(blocks.load(), 0);
    EXPECT_EQ(host.stateWatch->waits.load() + host.processingWatch->waits.load(), 0);
}
} // namespace

namespace
{
using ModularLatency = ModularTest;

// Whichever lock of the graph build another thread holds, the check gives up at once without
// waiting for it (the owner lets go by itself after a while, so a check that waited would
// still return, but late and counted).
TEST_F(ModularLatency, LatencyUpdateGivesUpOnAnyBusyLock)
{
    for (int busy = 0; busy < 2; ++busy)
    {
        TestHost host;
        host.Create(0, 0, "Equalizer");
        host.stateWatch->watched = std::this_thread::get_id();
        host.processingWatch->watched = std::this_thread::get_id();
        MLock& lock = busy == 0 ? host.GetStateLock() : host.GetProcessingLock();
        std::promise<void> held;
        std::thread owner([&] {
            lock.Acquire(true, MLockGuard::Exclusive, false);
            held.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            lock.Release(MLockGuard::Exclusive);
        });
        held.get_future().wait();
        const int32_t version = host.GetGraphVersion();
        EXPECT_FALSE(host.CanUpdateLatency()) << busy;
        EXPECT_EQ(host.stateWatch->waits.load() + host.processingWatch->waits.load(), 0) << busy;
        owner.join();
        EXPECT_EQ(host.GetGraphVersion(), version) << busy;
        EXPECT_TRUE(host.CanUpdateLatency()) << busy;
        EXPECT_EQ(host.GetGraphVersion(), version + 1) << busy;
    }
}
} // namespace
