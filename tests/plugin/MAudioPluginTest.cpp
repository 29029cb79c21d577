#include "ProbePlugin.h"

#include "PluginTestSupport.h"
#include "core/errors/MException.h"
#include "plugin/MPluginDefinition.h"
#include "storage/settings/MXMLItem.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace
{
using thrumwell::test::AllocationCounter;
using thrumwell::test::AllocationCountingAvailable;

// Runs body while another thread holds lock exclusively; returns the waits body caused.
template <class Body> int WhileHeldElsewhere(CountingLock& lock, Body body)
{
    std::promise<void> held, release;
    std::thread owner([&] {
        lock.Acquire(true, MLockGuard::Exclusive, false);
        held.set_value();
        release.get_future().wait();
        lock.Release(MLockGuard::Exclusive);
    });
    held.get_future().wait();
    const int before = lock.waits.load();
    body();
    const int waits = lock.waits.load() - before;
    release.set_value();
    owner.join();
    return waits;
}

void Fill(Block& block, float value)
{
    for (auto& channel : block.in)
        std::fill(channel.begin(), channel.end(), value);
}

// A plug-in that may oversample listens to its oversampling choices from its first
// initialisation on (once, however often it is initialised); one that may not, as a module of a
// chain, connects nothing (its choices need no event blocks for it).
TEST(MAudioPlugin, OnlyAPluginThatMayOversampleListensToItsChoices)
{
    ProbePlugin root;
    root.Initialize();
    root.Initialize();
    for (MParameter* p :
         {static_cast<MParameter*>(&root.oversamplingNormal), static_cast<MParameter*>(&root.hqOversampling),
          static_cast<MParameter*>(&root.oversamplingOffline)})
        EXPECT_EQ(p->hostNotifyEvent().GetHandlerCount(), 1) << Str(p->GetName(false));
    root.SetOversamplingFactor(4);
    EXPECT_EQ(root.oversamplingNormal.hostNotifyEvent().GetPendingCount(), 1);
    MExecutePendingEvents();

    ProbePlugin module;
    module.options &= ~uint32_t(MAudioPlugin::OptOversamplingAndAGCAllowed);
    module.Initialize();
    module.SetOversamplingFactor(4);
    for (MParameter* p : {static_cast<MParameter*>(&module.oversamplingNormal),
                          static_cast<MParameter*>(&module.hqOversampling),
                          static_cast<MParameter*>(&module.oversamplingOffline)})
    {
        EXPECT_EQ(p->hostNotifyEvent().GetHandlerCount(), 0) << Str(p->GetName(false));
        EXPECT_EQ(p->hostNotifyEvent().GetPendingCount(), 0) << Str(p->GetName(false));
    }
}

TEST(MAudioPlugin, BuiltInParametersAndFactors)
{
    ProbePlugin plugin;
    plugin.Initialize();
    EXPECT_EQ(Str(plugin.oversamplingNormal.GetName(false)), "Oversampling (normal)");
    EXPECT_EQ(plugin.oversamplingNormal.value.GetItemCount(), 15);
    EXPECT_STREQ(plugin.oversamplingOffline.value.GetItemName(14), "1024x");
    EXPECT_EQ(plugin.hqOversampling.GetState(), 1);
    EXPECT_EQ(plugin.bypass.GetState(), 0);
    for (MParameter* p :
         {static_cast<MParameter*>(&plugin.oversamplingNormal),
          static_cast<MParameter*>(&plugin.hqOversampling), static_cast<MParameter*>(&plugin.bypass)})
        EXPECT_FALSE(p->flags0 & MParameter::F0Automatable);
    EXPECT_FALSE(plugin.bypass.flags0 & MParameter::F0MarksOwner);
    EXPECT_TRUE(plugin.options & MAudioPlugin::OptInitialised);
    EXPECT_EQ(plugin.GetTailSize(), -1);
    EXPECT_EQ(plugin.AdjustChannelCount(0), 1);

    // Normal index 3 and offline index 8: online factor 4, offline factor 16.
    plugin.oversamplingNormal.value.Index() = 3;
    plugin.oversamplingOffline.value.Index() = 8;
    EXPECT_EQ(plugin.UpdateOversamplingFactor(), 4);
    plugin.SetOffline(true);
    EXPECT_EQ(plugin.UpdateOversamplingFactor(), 16);

    struct Case
    {
        uint32_t factor;
        int32_t index;
    };
    for (const Case& c : {Case{24, 9}, Case{2000, 0}, Case{1, 0}, Case{3, 2}, Case{9, 8}, Case{1024, 14}})
    {
        plugin.SetOversamplingFactor(c.factor);
        EXPECT_EQ(plugin.oversamplingNormal.value.GetIndex(), c.index) << c.factor;
    }
}

// Attaching runs Initialize, which builds the whole host table: the host sees every automatable
// parameter, and host values reach them, without the plug-in rebuilding anything itself.
TEST(MAudioPlugin, InitializeCountsTheHostParameters)
{
    struct WithParameters : ProbePlugin
    {
        ~WithParameters() override
        {
            // The rows and the own list point at the members: both go before the members do.
            ClearParameters();
            parameterList.DeleteAll(true, true);
        }
        void CreateParameters() override
        {
            ProbePlugin::CreateParameters();
            hidden.SetupReal(this, "Hidden", "Hidden", MString());
            hidden.flags0 &= uint8_t(~MParameter::F0Automatable);
            drive.SetupReal(this, "Drive", "Drive", MString());
        }
        MRealParameter hidden, drive;
    };
    auto* plugin = new WithParameters;
    Rig rig(plugin);
    ASSERT_EQ(plugin->GetHostParameterCount(), 1);
    EXPECT_EQ(Str(plugin->GetParameterRowName(0, true)), "Drive");
    EXPECT_EQ(plugin->drive.hostIndex, 0);
    plugin->ReceiveHostValue(0, 0, 0.75);
    EXPECT_NEAR(plugin->drive.GetNormalized(), 0.75, 1e-9);
}

TEST(MAudioPluginInterface, SetupOnlyWhenChangedAndSampleRateTolerance)
{
    Rig rig(new ProbePlugin);
    EXPECT_FALSE(rig.host.SetSampleRate(48000 + 1e-11));
    EXPECT_EQ(rig.plugin.sampleRate, 48000);
    const size_t reports = rig.host.reports.size();
    rig.host.UpdateSetup(true);
    EXPECT_EQ(rig.host.reports.size(), reports);
    EXPECT_TRUE(rig.host.SetChannelCounts(1, 2));
    rig.host.UpdateSetup(true);
    EXPECT_EQ(rig.host.reports.size(), reports);
    EXPECT_TRUE(rig.host.SetOfflineMode(true));
    EXPECT_FALSE(rig.host.SetOfflineMode(true));
}

// What an instance leaves for later (the GUI set-up a set-up asks for, an oversampling change)
// waits in its own queue: only its own turn runs it, not another instance's turn nor the global
// drain that any editor's timer runs.
TEST(MAudioPluginInterface, DeferredWorkRunsOnlyOnItsOwnInstancesTurn)
{
    struct CountingProbe : ProbePlugin
    {
        void SetupGUI() override
        {
            ++guiSetUps;
            ProbePlugin::SetupGUI();
        }
        int guiSetUps = 0;
    };
    auto* mine = new CountingProbe;
    auto* other = new CountingProbe;
    Rig own(mine), beside(other);
    mine->SetOversamplingFactor(4);
    MEventQueue& queue = own.host.GetEventQueue();
    EXPECT_EQ(mine->oversamplingNormal.hostNotifyEvent().GetQueue(), &queue);
    EXPECT_EQ(mine->oversamplingNormal.hostNotifyEvent().GetPendingCount(), 1);
    beside.host.RunQueuedCalls();
    MExecutePendingEvents();
    EXPECT_EQ(mine->guiSetUps, 0);
    EXPECT_EQ(other->guiSetUps, 1);
    EXPECT_EQ(mine->oversamplingNormal.hostNotifyEvent().GetPendingCount(), 1);
    own.host.RunQueuedCalls();
    // The change's set-up asked for one GUI set-up more, on the next turn.
    EXPECT_EQ(mine->guiSetUps, 1);
    EXPECT_EQ(mine->oversamplingNormal.hostNotifyEvent().GetPendingCount(), 0);
    EXPECT_EQ(mine->GetOversamplingFactor(), 4);
    own.host.RunQueuedCalls();
    EXPECT_EQ(mine->guiSetUps, 2);
    EXPECT_EQ(queue.GetCount(), 0);
    EXPECT_EQ(other->guiSetUps, 1);
}

// A mono host with a stereo plug-in: both plug-in inputs read the one host channel, the second
// output goes to the scratch buffer; a null bus reads zeros.
TEST(MAudioPluginInterface, MapChannels)
{
    Rig rig(new ProbePlugin);
    float a[4] = {}, b[4] = {};
    struct Case
    {
        float* first;
        float* second;
        int32_t hostCount;
        bool isInput;
        bool secondIsFirst;
        bool firstIsFill;
    };
    const Case cases[] = {
        {a, nullptr, 1, true, true, false},      {a, nullptr, 1, false, false, false},
        {nullptr, nullptr, 1, true, true, true}, {a, nullptr, 2, true, true, false},
        {a, b, 2, false, false, false},
    };
    for (const Case& c : cases)
    {
        float* channels[2] = {c.first, c.second};
        rig.host.MapChannels(channels, c.hostCount, 1, c.isInput, 4);
        ASSERT_NE(channels[0], nullptr);
        ASSERT_NE(channels[1], nullptr);
        EXPECT_EQ(channels[1] == channels[0], c.secondIsFirst);
        EXPECT_EQ(channels[0] != a, c.firstIsFill);
        if (c.second)
        {
            EXPECT_EQ(channels[1], c.second);
        }
    }
}

TEST(MAudioPluginInterface, InputGuard)
{
    struct Case
    {
        float first;
        int32_t channel;
        bool zeroed;
    };
    for (const Case& c : {Case{200000.0f, 0, true}, Case{50000.0f, 0, false}, Case{-200000.0f, 0, true},
                          Case{200000.0f, 1, true}})
    {
        Rig rig(new ProbePlugin);
        Block block(2, 64);
        Fill(block, 0.5f);
        const int32_t other = 1 - c.channel;
        block.in[c.channel][0] = c.first;
        block.in[c.channel][10] = 900000.0f; // later samples do not count
        rig.Run(block);
        EXPECT_EQ(block.out[c.channel][5], c.zeroed ? 0.0f : 0.5f) << c.first << " " << c.channel;
        EXPECT_EQ(block.out[other][5], 0.5f);
        EXPECT_EQ(block.out[c.channel][10], c.zeroed ? 0.0f : 100000.0f) << "outputs are clamped";
    }
    // Every channel slot is guarded, also past the first 64.
    auto* wide = new ProbePlugin;
    wide->maxChannelCount = 100;
    Rig rig(wide, 48000, 100);
    Block block(100, 64);
    Fill(block, 0.5f);
    block.in[70][0] = 200000.0f;
    rig.Run(block);
    EXPECT_EQ(block.out[70][5], 0.0f);
    EXPECT_EQ(block.out[69][5], 0.5f);
}

// A stereo host's tables reach the plug-in without a mapped copy: whatever the plug-in does to
// its tables, the host's stay as given.
TEST(MAudioPluginInterface, TheHostsTablesStayAsGiven)
{
    struct Repointing : ProbePlugin
    {
        Repointing() : ProbePlugin(Level) {}
        void PreProcess(float** in, float** out, int32_t) override
        {
            if (in)
                in[1] = nullptr;
            out[1] = scratch.data();
        }
        void ProcessBasicPlugin(float** in, float** out, int32_t frames) override
        {
            ProbePlugin::ProcessBasicPlugin(in, out, frames);
            out[0] = scratch.data();
        }
        std::vector<float> scratch = std::vector<float>(4096);
    };
    auto* plugin = new Repointing;
    Rig rig(plugin);
    Block block(2, 64);
    const std::vector<float*> in = block.inPtr, out = block.outPtr;
    for (int i = 0; i < 2; ++i)
    {
        rig.Run(block);
        EXPECT_EQ(block.inPtr, in);
        EXPECT_EQ(block.outPtr, out);
        EXPECT_EQ(block.out[0][5], 0.25f);
    }
}

// Two seconds of silence put a top-level plug-in to sleep; 1e-7 at one input wakes it.
TEST(MAudioPlugin, SleepAfterTwoSecondsAndWake)
{
    Rig rig(new ProbePlugin);
    Block block(2, 480);
    Fill(block, 0.5f);
    rig.Run(block);
    Fill(block, 0.0f);
    int blocks = 0;
    while (!rig.plugin.IsAsleep() && blocks < 1000)
    {
        rig.Run(block);
        ++blocks;
    }
    EXPECT_EQ(blocks, 200) << "96000 samples of silence at 48 kHz";
    const int processed = rig.plugin.subBlockCount;
    rig.Run(block);
    EXPECT_EQ(rig.plugin.subBlockCount, processed) << "asleep: nothing processed";
    block.in[1][300] = 1e-7f;
    rig.Run(block);
    EXPECT_FALSE(rig.plugin.IsAsleep());
    EXPECT_EQ(rig.plugin.subBlockCount, processed + 1);
    EXPECT_EQ(block.out[1][300], 1e-7f);

    // A hosted plug-in without sleep when hosted never sleeps by itself.
    ProbePlugin parent;
    rig.plugin.parent = &parent;
    Fill(block, 0.0f);
    for (int i = 0; i < 300; ++i)
        rig.Run(block);
    EXPECT_FALSE(rig.plugin.IsAsleep());
    rig.plugin.parent = nullptr;
}

// Every processed channel is limited, a stereo pair as well as wider layouts (read in groups),
// and a layout of silent channels sleeps, one sounding channel keeping it awake.
TEST(MAudioPlugin, OutputLimitAndSilenceCoverEveryProcessedChannel)
{
    // Every channel processed: the surround mode with each channel switched on.
    const auto Widen = [](Rig& rig, int32_t channels) {
        rig.plugin.maxChannelCount = 16;
        rig.plugin.channelMode = channels > 2 ? 11 : 0;
        rig.plugin.surround.enableFlags.assign(size_t(channels), 1);
        rig.plugin.surround.volumes.assign(size_t(channels), 1.0);
        rig.Configure(48000, channels);
    };
    for (int32_t channels : {2, 3, 8})
    {
        auto* probe = new ProbePlugin(ProbePlugin::Level);
        probe->level = -300000.0f;
        Rig rig(probe);
        Widen(rig, channels);
        ASSERT_EQ(rig.plugin.processedChannelsPerBus, channels);
        Block block(channels, 64);
        rig.Run(block);
        for (int32_t c = 0; c < channels; ++c)
            EXPECT_EQ(block.out[size_t(c)][9], -100000.0f) << channels << " channels, channel " << c;
        EXPECT_FALSE(rig.plugin.IsAsleep());

        // Silent everywhere: asleep at once (the detector is expired after a set-up); a quiet
        // sample on the last channel wakes it.
        Rig rest(new ProbePlugin);
        Widen(rest, channels);
        Block input(channels, 64);
        rest.Run(input);
        EXPECT_TRUE(rest.plugin.IsAsleep()) << channels;
        input.in[size_t(channels - 1)][40] = 1e-7f;
        rest.Run(input);
        EXPECT_FALSE(rest.plugin.IsAsleep()) << channels;
        EXPECT_EQ(input.out[size_t(channels - 1)][40], 1e-7f);
    }
}

// Silence is tested on the processed channels only, so sleeping mutes only those: channels the
// plug-in passes through keep flowing.
TEST(MAudioPlugin, SleepMutesOnlyTheTestedChannels)
{
    auto* probe = new ProbePlugin;
    probe->maxChannelCount = 4;
    probe->channelMode = 1; // two processed per bus of four
    Rig rig(probe, 48000, 4);
    ASSERT_EQ(rig.plugin.processedChannelsPerBus, 2);
    Block block(4, 480);
    rig.Run(block); // right after set-up a silent block sleeps at once
    ASSERT_TRUE(rig.plugin.IsAsleep());
    std::fill(block.in[2].begin(), block.in[2].end(), 0.25f);
    std::fill(block.out[0].begin(), block.out[0].end(), 9.0f);
    rig.Run(block);
    EXPECT_TRUE(rig.plugin.IsAsleep());
    EXPECT_EQ(block.out[0][7], 0.0f);
    EXPECT_EQ(block.out[2][7], 0.25f) << "a pass-through channel must not go silent";
}

// While another thread holds the processing lock the block passes dry (inputs) or silent.
TEST(MAudioPlugin, BusyRoadNeverWaits)
{
    for (int32_t inputs : {1, 0})
    {
        auto* probe = new ProbePlugin(ProbePlugin::Level);
        probe->inputBusCount = inputs;
        Rig rig(probe);
        Block block(2, 64);
        Fill(block, 0.125f);
        const int waits = WhileHeldElsewhere(*rig.plugin.processingCounter, [&] { rig.Run(block); });
        EXPECT_EQ(waits, 0);
        EXPECT_EQ(block.out[0][3], inputs ? 0.125f : 0.0f);
        EXPECT_EQ(rig.plugin.subBlockCount, 0);
    }
}

// Own latency at the processing rate, divided by the factor, plus the oversampler's latency in
// host samples; 0 to the host with latency reporting off.
TEST(MAudioPlugin, ReportedLatency)
{
    struct Case
    {
        int32_t own, factorIndex, oversampler, total;
    };
    for (const Case& c : {Case{10, 3, 3, 5}, Case{1000, 3, 12, 262}, Case{100, 3, 12, 37}, Case{7, 0, 0, 7}})
    {
        auto* probe = new ProbePlugin(ProbePlugin::Delayed, c.own);
        probe->oversamplerDelay = c.oversampler;
        probe->oversamplingNormal.value.Index() = c.factorIndex;
        Rig rig(probe);
        EXPECT_EQ(rig.plugin.GetTotalLatency(), c.total);
        EXPECT_EQ(rig.host.reports.back(), c.total);
        rig.plugin.enableLatencyReporting = 0;
        EXPECT_EQ(rig.plugin.GetReportedLatency(), 0);
        EXPECT_EQ(rig.plugin.GetTotalLatency(), c.total);
        rig.plugin.Resetup();
        EXPECT_EQ(rig.host.reports.back(), 0);
    }
}

TEST(MAudioPlugin, TailSize)
{
    struct Case
    {
        int32_t tail, factorIndex, expected;
    };
    for (const Case& c : {Case{-1, 7, -1}, Case{0, 7, 7}, Case{80, 7, 17}, Case{80, 0, 80}})
    {
        auto* probe = new ProbePlugin;
        probe->tail = c.tail;
        probe->oversamplerDelay = 2;
        probe->oversamplingNormal.value.Index() = c.factorIndex;
        Rig rig(probe);
        EXPECT_EQ(rig.plugin.GetTotalTailSize(), c.expected);
    }
}

// An impulse comes out at the latency the host was told, at every factor and rate: through
// the real (high-quality, linear-phase) oversampler as the peak of the band-limited impulse,
// through a pass-through one that delays by whole samples exactly.
TEST(MAudioPlugin, ImpulseThroughOversamplingAtReportedLatency)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (int32_t factorIndex : {1, 3, 7})
            for (int32_t oversampler : {0, 5})
            {
                const int32_t factor = MAudioPlugin::kOversamplingFactors[factorIndex];
                auto* probe = new ProbePlugin(ProbePlugin::Delayed, 3 * factor);
                probe->oversamplerDelay = oversampler;
                probe->oversamplingNormal.value.Index() = factorIndex;
                Rig rig(probe, rate);
                const int32_t reported = rig.host.GetReportedLatency();
                if (oversampler > 0)
                {
                    EXPECT_EQ(reported, 3 + oversampler);
                }
                else
                {
                    std::unique_ptr<MPluginOversampler> real = MakePluginOversampler();
                    real->Configure(rate, factor, true, 2, 256);
                    EXPECT_GT(real->GetLatency(), 0);
                    EXPECT_EQ(reported, 3 + real->GetLatency());
                }
                std::vector<float> left, right;
                for (int32_t b = 0; int32_t(left.size()) < 20 + reported + 64; ++b)
                {
                    Block block(2, 256);
                    block.in[0][20] = b == 0 ? 1.0f : 0.0f;
                    block.in[1][20] = b == 0 ? -1.0f : 0.0f;
                    rig.Run(block);
                    left.insert(left.end(), block.out[0].begin(), block.out[0].end());
                    right.insert(right.end(), block.out[1].begin(), block.out[1].end());
                }
                const size_t at = size_t(20 + reported);
                const auto magnitude = [](float a, float b) { return std::fabs(a) < std::fabs(b); };
                ASSERT_EQ(size_t(std::max_element(left.begin(), left.end(), magnitude) - left.begin()), at)
                    << rate << " x" << factor;
                for (size_t i = 0; i < left.size(); ++i)
                {
                    ASSERT_EQ(right[i], -left[i]) << rate << " x" << factor << " at " << i;
                    if (oversampler > 0)
                    {
                        ASSERT_EQ(left[i], i == at ? 1.0f : 0.0f) << rate << " x" << factor << " at " << i;
                    }
                    else if (i != at)
                    {
                        ASSERT_LT(std::fabs(left[i]), 0.1f) << rate << " x" << factor << " at " << i;
                    }
                }
                if (oversampler == 0)
                {
                    EXPECT_GT(left[at], 0.9f) << rate << " x" << factor;
                }
            }
}

// With factor 4 and a block of 256 frames the pass sees 1024 frames per channel.
TEST(MAudioPlugin, OversampledPassSeesFactorTimesFrames)
{
    auto* probe = new ProbePlugin;
    probe->oversamplingNormal.value.Index() = 3;
    Rig rig(probe);
    Block block(2, 256);
    rig.Run(block);
    EXPECT_EQ(rig.plugin.subBlocks[0], 1024);
    EXPECT_EQ(rig.plugin.processingRate, 4 * 48000.0);
}

// A MIDI event at 100 in a block of 512 splits it into 100 and 412; the event reaches the
// plug-in at the start of the second sub-block, whose song position is 100 samples on; events
// of equal position keep their order.
TEST(MAudioPlugin, MIDISplitsTheBlock)
{
    Rig rig(new ProbePlugin);
    Block block(2, 512);
    const uint8_t first[4] = {0x90, 60, 100, 0}, second[4] = {0x90, 61, 100, 0}, early[4] = {0x80, 59, 0, 0};
    rig.plugin.ScheduleMIDIEvent(100, first);
    rig.plugin.ScheduleMIDIEvent(100, second);
    rig.plugin.ScheduleMIDIEvent(0, early);
    rig.host.playback.tempo = 120;
    rig.host.playback.position = 8;
    rig.Run(block);
    ASSERT_EQ(rig.plugin.subBlockCount, 2);
    EXPECT_EQ(rig.plugin.subBlocks[0], 100);
    EXPECT_EQ(rig.plugin.subBlocks[1], 412);
    ASSERT_EQ(rig.plugin.midiCount, 3);
    EXPECT_EQ(rig.plugin.midiAt[0], std::make_pair(0, uint8_t(59)));
    EXPECT_EQ(rig.plugin.midiAt[1], std::make_pair(100, uint8_t(60)));
    EXPECT_EQ(rig.plugin.midiAt[2], std::make_pair(100, uint8_t(61)));
    EXPECT_NEAR(rig.plugin.positions[1] - rig.plugin.positions[0], 100 * 120.0 / 60 / 48000, 1e-12);
    EXPECT_EQ(rig.plugin.GetMIDIQueueCount(), 0);
}

// A host that leaves the positions out: every block continues from the last one's start by its
// length, also after a block that MIDI split into sub-blocks (each of which sees its own).
TEST(MAudioPlugin, PositionsContinueAcrossSplitBlocks)
{
    Rig rig(new ProbePlugin);
    rig.host.playback.tempo = 120;
    Block block(2, 512);
    const uint8_t note[4] = {0x90, 60, 100, 0};
    rig.Run(block);
    const int64_t first = rig.plugin.transport.samplePosition;
    const double start = rig.plugin.transport.position;
    rig.plugin.ScheduleMIDIEvent(100, note);
    rig.Run(block);
    ASSERT_EQ(rig.plugin.subBlockCount, 3);
    EXPECT_NEAR(rig.plugin.positions[2] - rig.plugin.positions[1], 100 * 120.0 / 60 / 48000, 1e-12);
    rig.Run(block);
    EXPECT_EQ(rig.plugin.transport.samplePosition, first + 2 * 512);
    EXPECT_NEAR(rig.plugin.transport.position, start + 2 * 512 * 120.0 / 60 / 48000, 1e-12);
}

// Blocks with nothing pending take the short pass, the others the full one: taking turns, the
// two carry the same sample count, transport and output on.
TEST(MAudioPlugin, QuietAndFullPassesTakeTurns)
{
    Rig rig(new ProbePlugin(ProbePlugin::SampleIndex));
    Block block(2, 64);
    const uint8_t note[4] = {0x90, 60, 100, 0};
    for (int32_t i = 0; i < 8; ++i)
    {
        if (i % 2)
            rig.plugin.ScheduleMIDIEvent(0, note);
        rig.Run(block);
        EXPECT_EQ(block.out[1][0], float(64 * i)) << i;
        EXPECT_EQ(block.out[0][63], float(64 * i + 63)) << i;
        EXPECT_EQ(rig.plugin.transport.samplePosition, 64 * i) << i;
        EXPECT_NEAR(rig.plugin.transport.position, 64 * i * 120.0 / 60 / 48000, 1e-12) << i;
    }
    EXPECT_EQ(rig.plugin.midiCount, 4);
    EXPECT_EQ(rig.plugin.subBlockCount, 8);
}

namespace
{
// A module as a hosting plug-in runs it: gated locks, a parent.
struct HostedProbe : ProbePlugin
{
    explicit HostedProbe(MAudioPlugin& owner) : ProbePlugin(ProbePlugin::Delayed, 3)
    {
        MakeGatedLocks(false);
        stateCounter = processingCounter = nullptr;
        parent = &owner;
    }
    bool Gated() const { return LocksAreGated(); }
};

// A hosted probe of its own kind with a stereo 64-frame block and a complete record.
template <class Probe> struct HostedRun
{
    ProbePlugin owner{ProbePlugin::Level};
    Probe* probe = new Probe(owner);
    Rig rig{probe};
    Block block{2, 64};
    MPlaybackInfo record;
    HostedRun()
    {
        record.tempo = 120;
        record.samplePosition = 0;
        record.position = record.barStart = 0;
    }
    void Run()
    {
        probe->ProcessHostedBlock(block.inPtr.data(), block.outPtr.data(),
                                  MHostedBlock{&record, 64, true, true});
    }
};
} // namespace

// The hosted road takes the host's promises, not the module's state: whatever changes between
// blocks (bypass and its fade, a host value, MIDI, the transport starting, an incomplete
// record) still takes the full pass, and every block comes out as ProcessBlock gives it.
TEST(MAudioPlugin, HostedBlocksMatchTheOrdinaryRoad)
{
    ProbePlugin owner(ProbePlugin::Level);
    auto* plainProbe = new HostedProbe(owner);
    auto* hostedProbe = new HostedProbe(owner);
    Rig plain(plainProbe), hosted(hostedProbe);
    ASSERT_TRUE(hostedProbe->Gated());
    constexpr int32_t kFrames = 64;
    Block a(2, kFrames), b(2, kFrames);
    const uint8_t note[4] = {0x90, 60, 100, 0};
    MPlaybackInfo record;
    record.tempo = 96;
    record.numerator = 3;
    AllocationCounter counter;
    for (int32_t i = 0; i < 24; ++i)
    {
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t s = 0; s < kFrames; ++s)
                a.in[size_t(c)][size_t(s)] = b.in[size_t(c)][size_t(s)] =
                    std::sin(0.01f * float(i * kFrames + s) + float(c));
        record.samplePosition = i * kFrames;
        record.position = double(record.samplePosition) * 96.0 / 60 / 48000;
        record.barStart = i % 5 == 0 ? -1 : 0; // now and then one the module completes itself
        record.flags = i >= 4 ? 1 : 0;
        for (ProbePlugin* probe :
             {static_cast<ProbePlugin*>(plainProbe), static_cast<ProbePlugin*>(hostedProbe)})
        {
            if (i == 6 || i == 9)
                probe->SetBypass(i == 6);
            if (i == 14)
                probe->SetParameterFromHost(20, 0, 0.3);
            if (i == 17)
                probe->ScheduleMIDIEvent(40, note);
        }
        plainProbe->ProcessBlock(a.inPtr.data(), a.outPtr.data(), kFrames, record);
        hostedProbe->ProcessHostedBlock(
            b.inPtr.data(), b.outPtr.data(),
            MHostedBlock{&record, kFrames, MAudioPlugin::IsCompleteRecord(record), true});
        EXPECT_EQ(a.out, b.out) << i;
        EXPECT_EQ(plainProbe->transport.flags, hostedProbe->transport.flags) << i;
        EXPECT_EQ(plainProbe->transport.barStart, hostedProbe->transport.barStart) << i;
    }
    if (AllocationCountingAvailable())
    {
        EXPECT_EQ(counter.Allocations(), 0);
    }
    EXPECT_EQ(plainProbe->subBlockCount, hostedProbe->subBlockCount);
    EXPECT_EQ(plainProbe->subBlocks, hostedProbe->subBlocks);
    EXPECT_EQ(plainProbe->positions, hostedProbe->positions);
    EXPECT_EQ(hostedProbe->midiCount, 1);
    EXPECT_EQ(plainProbe->midiAt, hostedProbe->midiAt);
}

// After a quiet stretch, every change between blocks, by a lock holder, by a writer without
// the locks (a hosting plug-in, a setter) or by a signal other threads raise, reaches a hosted
// module's next blocks as the ordinary road shows it.
TEST(MAudioPlugin, HostedBlocksSeeEveryChangeBetweenBlocks)
{
    using Change = std::function<void(MAudioPlugin & owner, ProbePlugin & probe)>;
    const uint8_t note[4] = {0x90, 60, 100, 0};
    struct Case
    {
        const char* name;
        Change first, second; // before the first and the second block after the quiet stretch
    };
    constexpr int32_t kFrames = 64;
    int32_t frames = kFrames;
    const Case cases[] = {
        // A host that shortens one block and goes back.
        {"block length", [&](MAudioPlugin&, ProbePlugin&) { frames = 48; },
         [&](MAudioPlugin&, ProbePlugin&) { frames = kFrames; }},
        {"bypass", [](MAudioPlugin&, ProbePlugin& p) { p.SetBypass(true); }, nullptr},
        {"host value", [](MAudioPlugin&, ProbePlugin& p) { p.SetParameterFromHost(20, 0, 0.3); }, nullptr},
        // Queued without a lock while the plug-in sends automation.
        {"queued host value",
         [](MAudioPlugin&, ProbePlugin& p) {
             p.automationSending.fetch_add(1);
             p.ReceiveHostValue(20, 0, 0.7);
             p.automationSending.fetch_sub(1);
         },
         nullptr},
        {"MIDI event", [&](MAudioPlugin&, ProbePlugin& p) { p.ScheduleMIDIEvent(40, note); }, nullptr},
        // A clear asked for before an event arrives must not take the event with it.
        {"MIDI clear", [](MAudioPlugin&, ProbePlugin& p) { p.RequestMIDIClear(); },
         [&](MAudioPlugin&, ProbePlugin& p) { p.ScheduleMIDIEvent(30, note); }},
        {"interpolation jump", [](MAudioPlugin&, ProbePlugin& p) { p.RequestInterpolationJump(); }, nullptr},
        // The delayed latency check a set-up starts (the event may come on another thread).
        {"latency check", [](MAudioPlugin&, ProbePlugin& p) { p.setupDoneEvent.ExecuteImmediately(nullptr); },
         nullptr},
        {"sub-block limit", [](MAudioPlugin&, ProbePlugin& p) { p.SetProcessingBlockLimit(16); }, nullptr},
        {"offline", [](MAudioPlugin&, ProbePlugin& p) { p.SetOffline(true); }, nullptr},
        {"audition difference", [](MAudioPlugin&, ProbePlugin& p) { p.SetAuditionDifference(true); },
         nullptr},
        {"host's channel counts",
         [](MAudioPlugin& owner, ProbePlugin& p) {
             owner.processingChannelCount = 1;
             owner.SetupChild(p, false);
         },
         nullptr},
        // A hosting plug-in rewiring its module's buses, as the routing graph does.
        {"input buses", [](MAudioPlugin&, ProbePlugin& p) { p.inputBusCount = 0; }, nullptr},
        {"set-up", [](MAudioPlugin&, ProbePlugin& p) { p.Resetup(); }, nullptr},
        {"output gain", [](MAudioPlugin&, ProbePlugin& p) { p.outputGain = 0.5f; }, nullptr},
    };
    for (const Case& c : cases)
    {
        frames = kFrames;
        Rig ownerRig(new ProbePlugin(ProbePlugin::Level));
        auto* plainProbe = new HostedProbe(ownerRig.plugin);
        auto* hostedProbe = new HostedProbe(ownerRig.plugin);
        // The surround mode a hosting plug-in gives its modules.
        plainProbe->channelMode = hostedProbe->channelMode = 11;
        Rig plain(plainProbe), hosted(hostedProbe);
        Block a(2, kFrames), b(2, kFrames);
        MPlaybackInfo record;
        record.tempo = 120;
        record.numerator = 4;
        record.position = record.barStart = 0;
        int32_t block = 0;
        int64_t allocations = 0;
        const auto run = [&] {
            AllocationCounter counter;
            for (int32_t ch = 0; ch < 2; ++ch)
                for (int32_t s = 0; s < kFrames; ++s)
                    a.in[size_t(ch)][size_t(s)] = b.in[size_t(ch)][size_t(s)] =
                        std::sin(0.01f * float(block * kFrames + s) + float(ch));
            record.samplePosition = block * kFrames;
            ++block;
            plainProbe->ProcessBlock(a.inPtr.data(), a.outPtr.data(), frames, record);
            hostedProbe->ProcessHostedBlock(b.inPtr.data(), b.outPtr.data(),
                                            MHostedBlock{&record, frames, true, true});
            allocations += counter.Allocations();
        };
        // A quiet stretch first, then the change.
        while (block < 72)
            run();
        for (int32_t after = 0; after < 4; ++after)
        {
            const Change& change = after == 0 ? c.first : after == 1 ? c.second : Change();
            if (change)
                for (ProbePlugin* probe :
                     {static_cast<ProbePlugin*>(plainProbe), static_cast<ProbePlugin*>(hostedProbe)})
                    change(ownerRig.plugin, *probe);
            run();
            EXPECT_EQ(a.out, b.out) << c.name << " " << after;
            EXPECT_EQ(plainProbe->AutomationIdle(), hostedProbe->AutomationIdle()) << c.name << " " << after;
            EXPECT_EQ(plainProbe->latencyCheckCountdown.load(), hostedProbe->latencyCheckCountdown.load())
                << c.name << " " << after;
            for (int32_t row = 0; row < plainProbe->GetRowCount(); ++row)
                EXPECT_EQ(plainProbe->GetRow(row).param->GetProcessingNormalized(),
                          hostedProbe->GetRow(row).param->GetProcessingNormalized())
                    << c.name << " " << after << " row " << row;
        }
        if (AllocationCountingAvailable())
        {
            EXPECT_EQ(allocations, 0) << c.name;
        }
        EXPECT_EQ(plainProbe->subBlockCount, hostedProbe->subBlockCount) << c.name;
        EXPECT_EQ(plainProbe->midiCount, hostedProbe->midiCount) << c.name;
        EXPECT_EQ(plainProbe->midiAt, hostedProbe->midiAt) << c.name;
    }
}

// A module without control sets that has run quiet blocks splits its next block by a block
// limit set between blocks, and goes back to whole blocks when the limit grows again.
TEST(MAudioPlugin, HostedQuietModuleFollowsTheBlockLimitAtOnce)
{
    struct Step
    {
        int32_t limit;
        std::vector<int32_t> subBlocks; // of the next 64-frame block
    };
    const Step steps[] = {{16, {16, 16, 16, 16}}, {48, {48, 16}}, {64, {64}}, {1024, {64}}, {32, {32, 32}}};
    HostedRun<HostedProbe> hosted;
    HostedProbe* probe = hosted.probe;
    const auto run = [&] {
        hosted.Run();
        hosted.record.samplePosition += 64;
    };
    for (int32_t i = 0; i < 8; ++i)
        run();
    for (const Step& step : steps)
    {
        probe->SetProcessingBlockLimit(step.limit);
        const int before = probe->subBlockCount;
        run();
        const std::vector<int32_t> seen(probe->subBlocks.begin() + before,
                                        probe->subBlocks.begin() + probe->subBlockCount);
        EXPECT_EQ(seen, step.subBlocks) << step.limit;
        probe->subBlockCount = 0;
    }
}

// A module handed a stamp it took before keeps its copy of the record, and only while the copy
// is what another take would leave: after a set-up, a block through the ordinary road (its own
// record, an incomplete one, sub-blocks of a host value's ramp), a take that added a start of
// its own, or a new stamp, the next stamped block takes the record again. A new stamp comes
// with the previous one and the flags its host worked out, as a host hands them: a module whose
// copy came from the previous stamp takes those, any other works them out. Either way it ends
// as the reference module, which gets no stamp and takes every record.
TEST(MAudioPlugin, StampedRecordKeepsTheCopyOnlyWhileNothingElseWroteIt)
{
    ProbePlugin owner(ProbePlugin::Level);
    auto* plainProbe = new HostedProbe(owner);
    auto* stampedProbe = new HostedProbe(owner);
    Rig plain(plainProbe), stamped(stampedProbe);
    Block block(2, 64);
    MPlaybackInfo record;
    record.tempo = 120;
    record.samplePosition = 0;
    record.position = record.barStart = 0;
    record.flags = 1; // playing without the start bit: a stopped module adds it on its first take
    MPlaybackInfo other = record;
    other.position = 40; // a jump
    other.flags = 0;
    uint64_t stamp = MAudioPlugin::NewTransportStamp(), previousStamp = 0;
    MPlaybackInfo previousRecord;
    const auto hostedBlock = [&](HostedProbe& probe, uint64_t s) {
        const uint8_t chained = MAudioPlugin::FlagsAfter(previousRecord, record);
        probe.ProcessHostedBlock(block.inPtr.data(), block.outPtr.data(),
                                 MHostedBlock{&record, 64, true, true, s, s ? previousStamp : 0, chained});
    };
    const auto newStamp = [&](double beats, uint8_t flags) {
        previousRecord = record;
        previousStamp = stamp;
        record.samplePosition += 64;
        record.position += beats;
        record.flags = flags;
        stamp = MAudioPlugin::NewTransportStamp();
    };
    const auto same = [&](const char* label) {
        hostedBlock(*plainProbe, 0);
        hostedBlock(*stampedProbe, stamp);
        const MPlaybackInfo &a = plainProbe->transport, &b = stampedProbe->transport;
        EXPECT_EQ(std::memcmp(&a, &b, offsetof(MPlaybackInfo, flags) + 1), 0) << label;
        EXPECT_EQ(a.flags, b.flags) << label;
    };
    const auto ownBlock = [&](const MPlaybackInfo& r) {
        for (HostedProbe* probe : {plainProbe, stampedProbe})
            probe->ProcessBlock(block.inPtr.data(), block.outPtr.data(), 64, r);
    };
    const std::pair<const char*, std::function<void()>> writers[] = {
        {"nothing", [] {}},
        {"set-up",
         [&] {
             plainProbe->Setup();
             stampedProbe->Setup();
         }},
        {"own record", [&] { ownBlock(other); }},
        {"incomplete record", [&] { ownBlock(MPlaybackInfo{}); }},
        {"sub-blocks",
         [&] {
             plainProbe->SetParameterFromHost(20, 0, 0.7);
             stampedProbe->SetParameterFromHost(20, 0, 0.7);
             ownBlock(record);
         }},
        {"new stamp", [&] { newStamp(0.1, record.flags); }},
        {"new stamp, stopped", [&] { newStamp(0, 0); }},
        {"new stamp, started", [&] { newStamp(0.1, 1); }},
        {"new stamp, jumped", [&] { newStamp(8, 1); }},
        {"new stamp, the host's jump bit", [&] { newStamp(0.1, 1 | 2); }},
        {"own record, then a new stamp",
         [&] {
             ownBlock(other);
             newStamp(0.1, 1);
         }},
    };
    same("first take");
    same("start bit cleared");
    for (const auto& [label, write] : writers)
    {
        write();
        same(label);
        same(label);
    }
}

// The quiet pass skips PreProcess only for a class that left it as the base's: an override
// runs every block, on either road.
TEST(MAudioPlugin, PreProcessOverrideRunsOnTheQuietPass)
{
    struct Preparing : HostedProbe
    {
        using HostedProbe::HostedProbe;
        void PreProcess(float**, float**, int32_t) override { ++calls; }
        int32_t calls = 0;
    };
    HostedRun<Preparing> hosted;
    for (int32_t i = 0; i < 6; ++i)
        hosted.Run();
    hosted.rig.Run(hosted.block);
    EXPECT_EQ(hosted.probe->calls, 7);
}

// A module allowed to sleep when hosted falls asleep on silence through the hosted road as
// through ProcessBlock; without that option it stays awake.
TEST(MAudioPlugin, HostedModuleSleepsOnlyWhenAllowed)
{
    for (const bool allowed : {true, false})
    {
        ProbePlugin owner(ProbePlugin::Level);
        auto* probe = new HostedProbe(owner);
        Rig rig(probe);
        if (allowed)
            probe->options.fetch_or(MAudioPlugin::OptSleepWhenHosted);
        Block block(2, 480);
        Fill(block, 0.0f);
        MPlaybackInfo record;
        record.tempo = 120;
        record.position = record.barStart = 0;
        for (int32_t i = 0; i < 400 && !probe->IsAsleep(); ++i)
        {
            record.samplePosition = i * 480;
            probe->ProcessHostedBlock(block.inPtr.data(), block.outPtr.data(),
                                      MHostedBlock{&record, 480, true, true});
        }
        EXPECT_EQ(probe->IsAsleep(), allowed);
    }
}

// MIDI thru of an event at offset 10 during the sub-block that starts at 100 reaches the host
// at 110.
TEST(MAudioPlugin, MIDIThruOffset)
{
    Rig rig(new ProbePlugin);
    rig.plugin.thru = true;
    Block block(2, 512);
    const uint8_t note[4] = {0x90, 64, 1, 0};
    rig.plugin.ScheduleMIDIEvent(100, note);
    rig.Run(block);
    ASSERT_EQ(rig.host.midiOut.size(), 1u);
    EXPECT_EQ(rig.host.midiOut[0].first, 110);
}

// The "MIDIThru" engine option passes every incoming event on at its own offset, before the
// plug-in sees it; off, nothing goes out.
TEST(MAudioPlugin, MIDIThruOptionPassesIncomingEvents)
{
    for (const uint8_t on : {uint8_t(0), uint8_t(1)})
    {
        Rig rig(new ProbePlugin);
        rig.plugin.midiThru = on;
        Block block(2, 512);
        const uint8_t note[4] = {0x90, 64, 1, 0};
        rig.plugin.ScheduleMIDIEvent(100, note);
        ASSERT_EQ(rig.host.midiOut.size(), size_t(on)) << int(on);
        if (on)
        {
            EXPECT_EQ(rig.host.midiOut[0], std::make_pair(100, uint8_t(64)));
        }
        rig.Run(block);
        EXPECT_EQ(rig.plugin.midiCount, 1) << int(on);
        // After a block the event split, the next block's events still go out at their own
        // offsets.
        rig.plugin.ScheduleMIDIEvent(300, note);
        rig.Run(block);
        ASSERT_EQ(rig.plugin.subBlockCount, 4) << int(on);
        rig.plugin.ScheduleMIDIEvent(20, note);
        ASSERT_EQ(rig.host.midiOut.size(), size_t(3 * on)) << int(on);
        if (on)
        {
            EXPECT_EQ(rig.host.midiOut[2], std::make_pair(20, uint8_t(64)));
        }
    }
}

// Set-up only asks for the queue to be emptied; the audio thread empties it before it
// schedules or processes again, so one thread owns the queue.
TEST(MAudioPlugin, MIDIClearIsDoneByTheAudioThread)
{
    Rig rig(new ProbePlugin);
    const uint8_t note[4] = {0x90, 64, 1, 0};
    rig.plugin.ScheduleMIDIEvent(600, note);
    rig.plugin.Setup();
    EXPECT_EQ(rig.plugin.GetMIDIQueueCount(), 1) << "set-up does not touch the queue";
    rig.plugin.ScheduleMIDIEvent(5, note);
    EXPECT_EQ(rig.plugin.GetMIDIQueueCount(), 1);
    rig.plugin.Setup();
    Block block(2, 64);
    rig.Run(block);
    EXPECT_EQ(rig.plugin.midiCount, 0);
    EXPECT_EQ(rig.plugin.GetMIDIQueueCount(), 0);
}

// Channel modes with a plug-in that passes audio unchanged.
TEST(MAudioPlugin, ChannelModes)
{
    struct Case
    {
        int32_t mode;
        float left, right;
    };
    const float l = 0.75f, r = 0.25f;
    const Case cases[] = {
        {0, l, r},                     // "Left + Right"
        {1, l, r},                     // "Left": right passes dry
        {2, l, r},                     // "Right": left passes dry
        {3, l, r},                     // "Mono": exact round trip
        {4, l, r},                     // "Stereo"
        {5, l, r},                     // "Mono + Stereo"
        {6, l, -r},                    // "Left + Right (neg)": no decoding
        {7, l, 0},                     // "Left & zero Right"
        {8, 0, r},                     // "Right & zero Left"
        {9, (l + r) / 2, (l + r) / 2}, // "Mono & zero Stereo"
        {10, (l - r) / 2, -(l - r) / 2},
    };
    for (const Case& c : cases)
    {
        auto* probe = new ProbePlugin;
        probe->channelMode = c.mode;
        Rig rig(probe);
        Block block(2, 32);
        std::fill(block.in[0].begin(), block.in[0].end(), l);
        std::fill(block.in[1].begin(), block.in[1].end(), r);
        rig.Run(block);
        EXPECT_EQ(block.out[0][9], c.left) << "mode " << c.mode;
        EXPECT_EQ(block.out[1][9], c.right) << "mode " << c.mode;
        EXPECT_EQ(block.in[0][9], l) << "the host's input is never changed";
    }
}

// The copies a mode needs follow the set-ups of one plug-in: from a plain mode into mid/side
// and back, in place (the host's buffers are the plug-in's inputs) and not, each block comes
// out as a plug-in set up for that mode from the start gives it, and none allocates.
TEST(MAudioPlugin, ChannelModeCopiesFollowTheSetUps)
{
    const float l = 0.75f, r = 0.25f;
    auto* probe = new ProbePlugin;
    Rig rig(probe);
    for (int32_t mode : {0, 4, 1, 10, 3, 0, 9})
    {
        auto* fresh = new ProbePlugin;
        fresh->channelMode = mode;
        Rig expected(fresh);
        probe->channelMode = mode;
        rig.Configure(48000, 2);
        for (bool inPlace : {false, true})
        {
            Block a(2, 300), b(2, 300);
            for (Block* block : {&a, &b})
            {
                std::fill(block->in[0].begin(), block->in[0].end(), l);
                std::fill(block->in[1].begin(), block->in[1].end(), r);
                if (inPlace)
                {
                    block->out = block->in;
                    for (size_t c = 0; c < 2; ++c)
                        block->inPtr[c] = block->outPtr[c] = block->out[c].data();
                }
            }
            expected.Run(a);
            thrumwell::test::AllocationCounter counter;
            rig.Run(b);
            if (thrumwell::test::AllocationCountingAvailable())
            {
                EXPECT_EQ(counter.Allocations(), 0) << "mode " << mode;
            }
            for (size_t c = 0; c < 2; ++c)
                for (size_t i = 0; i < a.out[c].size(); ++i)
                    ASSERT_EQ(a.out[c][i], b.out[c][i])
                        << "mode " << mode << " in place " << inPlace << " " << i;
        }
    }
}

// "Right" leaves the left channel dry, delayed by the plug-in's latency.
TEST(MAudioPlugin, ChannelModeDryChannelIsLatencyAligned)
{
    auto* probe = new ProbePlugin(ProbePlugin::Delayed, 16);
    probe->channelMode = 2;
    Rig rig(probe);
    Block block(2, 64);
    block.in[0][4] = 1.0f;
    block.in[1][6] = 1.0f;
    rig.Run(block);
    EXPECT_EQ(block.out[0][20], 1.0f);
    EXPECT_EQ(block.out[1][22], 1.0f);
}

// With "AuditionDifference" on, a plug-in that does not change the audio (only delays it)
// outputs silence.
TEST(MAudioPlugin, AuditionDifferenceNulls)
{
    for (int32_t latency : {0, 24})
    {
        auto* probe = new ProbePlugin(ProbePlugin::Delayed, latency);
        probe->SetAuditionDifference(true);
        Rig rig(probe);
        Block block(2, 256);
        for (int32_t i = 0; i < 256; ++i)
            block.in[0][size_t(i)] = block.in[1][size_t(i)] = std::sin(0.1f * float(i));
        rig.Run(block);
        rig.Run(block);
        for (int32_t i = 0; i < 256; ++i)
            ASSERT_EQ(block.out[0][size_t(i)], 0.0f) << latency << " at " << i;
    }
}

// The stages a plug-in was set up without, switched on between set-ups, take effect from the
// next block: each writer ends the quiet pass it has no stage in.
TEST(MAudioPlugin, StagesSwitchedOnBetweenSetupsTakeEffect)
{
    Rig audition(new ProbePlugin);
    Block block(2, 64);
    for (int32_t i = 0; i < 64; ++i)
        block.in[0][size_t(i)] = block.in[1][size_t(i)] = std::sin(0.1f * float(i));
    audition.Run(block);
    EXPECT_NE(block.out[0][10], 0.0f);
    audition.plugin.SetAuditionDifference(true);
    audition.Run(block);
    for (int32_t i = 0; i < 64; ++i)
        ASSERT_EQ(block.out[0][size_t(i)], 0.0f) << i;

    // A load's oversampling choice, with the oversampler of an earlier set-up at hand: the
    // block runs at the new factor's rate.
    auto* probe = new ProbePlugin;
    probe->oversamplingNormal.value.Index() = 1;
    Rig oversampled(probe);
    probe->oversamplingNormal.value.Index() = 0;
    probe->Setup();
    oversampled.Run(block);
    probe->oversamplingNormal.value.Index() = 1;
    const int32_t factor = probe->UpdateOversamplingFactor();
    ASSERT_GE(factor, 2);
    probe->subBlockCount = 0;
    oversampled.Run(block);
    ASSERT_GE(probe->subBlockCount, 1);
    EXPECT_EQ(probe->subBlocks[0], factor * 64);
}

// Bypass crossfades to the dry signal over 2400 samples at 48 kHz; a plug-in with latency
// stays aligned through the switch (no gap); with "SmartBypass" off it is dry at once; without
// latency the processing stops once the fade is complete.
TEST(MAudioPlugin, BypassCrossfade)
{
    for (int32_t latency : {0, 64})
    {
        auto* probe = new ProbePlugin(ProbePlugin::Delayed, latency);
        Rig rig(probe);
        Block block(2, 480);
        int64_t n = 0;
        const auto run = [&] {
            for (int32_t i = 0; i < 480; ++i)
                block.in[0][size_t(i)] = block.in[1][size_t(i)] = float(n + i);
            rig.Run(block);
            for (int32_t i = 0; i < 480; ++i)
            {
                const float expected = std::max(0.0f, float(n + i - latency));
                ASSERT_NEAR(block.out[0][size_t(i)], expected, expected * 1e-6f)
                    << latency << " at " << n + i;
            }
            n += 480;
        };
        run();
        rig.plugin.SetBypass(true);
        for (int i = 0; i < 5; ++i)
            run();
        const int processedBlocks = rig.plugin.subBlockCount;
        run();
        EXPECT_EQ(rig.plugin.subBlockCount, processedBlocks + (latency ? 1 : 0));
        rig.plugin.SetBypass(false);
        for (int i = 0; i < 6; ++i)
            run();
    }

    // The fade itself: a level plug-in switched to bypass while playing reaches the dry input
    // after 2400. Switched before the first block after a set-up, or while asleep after playing,
    // it is dry at once: nothing played that a fade would leave.
    enum When
    {
        BeforeTheFirstBlock,
        Asleep,
        Playing
    };
    for (const When when : {BeforeTheFirstBlock, Asleep, Playing})
    {
        auto* probe = new ProbePlugin(ProbePlugin::Level);
        probe->level = 1.0f;
        Rig rig(probe);
        Block block(2, 2400);
        if (when != BeforeTheFirstBlock)
            rig.Run(block);
        if (when == Asleep)
        {
            probe->level = 0.0f;
            for (int i = 0; i < 100 && !rig.plugin.IsAsleep(); ++i)
                rig.Run(block);
            ASSERT_TRUE(rig.plugin.IsAsleep());
            probe->level = 1.0f;
        }
        rig.plugin.SetBypass(true);
        if (when == Asleep)
        {
            rig.Run(block);
            ASSERT_TRUE(rig.plugin.IsAsleep());
            Fill(block, 0.5f); // wakes it
        }
        rig.Run(block);
        if (when != Playing)
        {
            EXPECT_EQ(block.out[0][0], block.in[0][0]) << when;
            EXPECT_EQ(block.out[0][2399], block.in[0][2399]) << when;
            continue;
        }
        EXPECT_NEAR(block.out[0][0], 1.0f, 1e-3f);
        EXPECT_NEAR(block.out[0][1200], 0.5f, 1e-3f);
        EXPECT_NEAR(block.out[0][2399], 0.0f, 1e-3f);
    }
    auto* probe = new ProbePlugin(ProbePlugin::Level);
    probe->level = 1.0f;
    Rig rig(probe);
    Block block(2, 2400);
    rig.Run(block);
    rig.plugin.smartBypass = 0;
    rig.plugin.SetBypass(true);
    Fill(block, 0.5f);
    rig.Run(block);
    EXPECT_EQ(block.out[0][0], 0.5f);
}

// An activation that finds the host's channels as they were (VST3 setActive without a new
// layout) starts the processing afresh all the same: nothing of what played before comes out.
TEST(MAudioPlugin, AnActivationStartsTheProcessingAfresh)
{
    auto* probe = new ProbePlugin(ProbePlugin::Delayed, 64);
    Rig rig(probe);
    Block block(2, 256);
    Fill(block, 0.5f);
    rig.Run(block);
    const int64_t before = probe->index;
    rig.host.UpdateSetup(true);
    EXPECT_EQ(probe->index, 0) << "reset by the activation, from " << before;
    Fill(block, 0.25f);
    rig.Run(block);
    for (int32_t i = 0; i < 64; ++i)
        ASSERT_EQ(block.out[0][size_t(i)], 0.0f) << i;
    EXPECT_EQ(block.out[0][64], 0.25f);
}

TEST(MAudioPlugin, OutputLimiterSettles)
{
    auto* probe = new ProbePlugin(ProbePlugin::Level);
    probe->level = 1.0f;
    probe->limiter = 1;
    Rig rig(probe);
    Block block(2, 4800);
    rig.Run(block);
    rig.Run(block);
    EXPECT_NEAR(block.out[0][4799], 0.99426, 1e-5);
    EXPECT_NEAR(block.out[1][4799], 0.99426, 1e-5);
}

TEST(MAudioPlugin, TransportContinuesAndJumps)
{
    Rig rig(new ProbePlugin);
    Block block(2, 512);
    rig.host.playback.tempo = 120;
    rig.host.playback.position = 10;
    rig.Run(block);
    MPlaybackInfo unset;
    rig.host.playback = unset;
    rig.Run(block);
    EXPECT_NEAR(rig.plugin.transport.position, 10 + 512 * 120.0 / (48000 * 60), 1e-12);
    EXPECT_EQ(rig.plugin.transport.tempo, 120);
    EXPECT_EQ(rig.plugin.transport.samplePosition, 512);
    EXPECT_EQ(rig.plugin.transport.barStart, 8);

    struct Case
    {
        double position;
        bool jump;
    };
    for (const Case& c : {Case{7.0, true}, Case{8.5, false}, Case{8.5 + 2.5, true}})
    {
        rig.host.playback.position = c.position;
        rig.host.playback.tempo = 120;
        rig.Run(block);
        EXPECT_EQ((rig.plugin.transport.flags & 2) != 0, c.jump) << c.position;
    }
}

// Without positions from the host the transport counts on block by block: the bar start follows
// across bars, a new numerator and a new tempo take effect at once.
TEST(MAudioPlugin, TransportCountsOnAcrossBarsAndChanges)
{
    Rig rig(new ProbePlugin);
    Block block(2, 512);
    MPlaybackInfo record;
    record.tempo = 120;
    const MTransportInfo& t = rig.plugin.transport;
    double expected = 0;
    for (int32_t i = 0; i < 600; ++i)
    {
        if (i == 300)
            record.numerator = 3;
        if (i == 450)
            record.tempo = 90;
        rig.host.playback = record;
        const double before = t.position;
        rig.Run(block);
        if (i > 0)
            expected = before + 512 * record.tempo / (48000 * 60.0);
        ASSERT_NEAR(t.position, expected, 1e-9) << i;
        const int64_t whole = int64_t(t.position);
        ASSERT_EQ(t.barStart, double(whole - whole % record.numerator)) << i;
    }
    EXPECT_GT(t.position, 10.0);
}

TEST(MAudioPlugin, BarStartOf)
{
    struct Case
    {
        double position;
        int32_t numerator;
        double start;
    };
    const Case cases[] = {{0.0, 4, 0.0},
                          {5.5, 4, 4.0},
                          {3.999, 3, 3.0},
                          {7.0, 7, 7.0},
                          {2147483650.25, 4, 2147483648.0},
                          {6442450944.5, 3, 6442450944.0}};
    for (const Case& c : cases)
        EXPECT_EQ(MAudioPlugin::BarStartOf(c.position, c.numerator), c.start) << c.position;
}

// A reported latency of 512 at 48 kHz and 120 BPM shifts the position the plug-in sees.
TEST(MAudioPluginInterface, LatencyShiftsThePosition)
{
    Rig rig(new ProbePlugin(ProbePlugin::Delayed, 512));
    Block block(2, 64);
    rig.host.playback.tempo = 120;
    rig.host.playback.position = 4;
    rig.host.playback.numerator = 0;
    rig.Run(block);
    EXPECT_NEAR(rig.plugin.transport.position, 4 - 0.021333333, 1e-8);
    EXPECT_EQ(rig.plugin.transport.barStart, 0);
    EXPECT_EQ(rig.host.playback.numerator, 4);
}

// The audio thread only flags the delayed re-check; the GUI timer reports the new latency. A
// plug-in that cannot update now is asked again at the next tick.
TEST(MAudioPluginInterface, LatencyCheckReportedFromTheTimer)
{
    Rig rig(new ProbePlugin(ProbePlugin::Delayed, 5));
    Block block(2, 64);
    rig.host.OnTimer();
    rig.host.reports.clear();
    rig.plugin.latency = 9;
    rig.plugin.canUpdate = false;
    rig.plugin.latencyCheckCountdown.store(100);
    rig.Run(block);
    EXPECT_EQ(rig.plugin.latencyCheckCountdown.load(), 36);
    rig.Run(block);
    EXPECT_EQ(rig.plugin.latencyCheckCountdown.load(), -1);
    EXPECT_TRUE(rig.host.reports.empty()) << "nothing from the audio thread";
    rig.host.OnTimer();
    EXPECT_TRUE(rig.host.reports.empty());
    rig.plugin.canUpdate = true;
    rig.host.OnTimer();
    ASSERT_EQ(rig.host.reports.size(), 1u);
    EXPECT_EQ(rig.host.reports[0], 9);
    rig.host.OnTimer();
    EXPECT_EQ(rig.host.reports.size(), 1u);
    // A settings load tells the host a latency only when it changed.
    rig.host.MarkLatencyChanged();
    rig.host.OnTimer();
    EXPECT_EQ(rig.host.reports.size(), 1u);
}

// A call out made inside a host call waits for the plug-in's next turn, in order; one made on
// the plug-in's turn goes at once.
TEST(MAudioPluginInterface, CallsOutInsideAHostCallWaitForTheNextTurn)
{
    Rig rig(new ProbePlugin);
    std::vector<int> made;
    {
        const MAudioPluginInterface::HostCall outer;
        {
            const MAudioPluginInterface::HostCall nested;
            rig.host.ToHost([&] { made.push_back(1); });
        }
        rig.host.ToHost([&] { made.push_back(2); });
        rig.host.BeginTouch(3);
        EXPECT_TRUE(made.empty());
        EXPECT_TRUE(rig.host.begun.empty());
        EXPECT_TRUE(rig.host.HasQueuedCalls());
    }
    EXPECT_TRUE(made.empty()) << "the end of the host's call is not our turn";
    rig.host.RunQueuedCalls();
    EXPECT_EQ(made, (std::vector<int>{1, 2}));
    EXPECT_EQ(rig.host.begun, std::vector<int32_t>{3});
    EXPECT_FALSE(rig.host.HasQueuedCalls());
    rig.host.ToHost([&] { made.push_back(3); });
    EXPECT_EQ(made.size(), 3u);
}

TEST(MAudioPluginInterface, TouchesEndAfterASecond)
{
    TestClock clock;
    Rig rig(new ProbePlugin);
    rig.host.TouchAutomation(3, 0, 0);
    TestClock::now += 500;
    rig.host.TouchAutomation(3, 0, 0);
    EXPECT_EQ(rig.host.begun, std::vector<int32_t>{3});
    TestClock::now += 1000;
    rig.host.OnTimer();
    EXPECT_TRUE(rig.host.ended.empty());
    TestClock::now += 1;
    rig.host.OnTimer();
    EXPECT_EQ(rig.host.ended, std::vector<int32_t>{3});
    rig.host.TouchAutomation(4, 0, 0);
    rig.host.TouchAutomation(4, 3, 0);
    rig.host.TouchAutomation(5, 3, 0);
    EXPECT_EQ(rig.host.ended, (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(rig.host.GetTouchCount(), 0);
}

// Every road of a processed block after set-up: no allocation, no lock wait. Blocks longer
// than the set-up buffers are processed in chunks, so nothing grows with the host's block.
TEST(MAudioPlugin, ProcessedBlocksNeitherAllocateNorWait)
{
    if (!AllocationCountingAvailable())
        GTEST_SKIP() << "allocation counting unavailable in this build";
    struct Case
    {
        int32_t factorIndex, latency, mode;
        bool bypassSwitch, limiter, agc;
        int32_t frames;
    };
    const Case cases[] = {
        {0, 0, 0, false, false, false, 64},    {3, 8, 3, true, true, true, 512},
        {7, 16, 2, true, false, false, 10000}, {0, 32, 0, true, true, true, 20000},
        {1, 0, 9, false, false, false, 4097},
    };
    for (const Case& c : cases)
    {
        auto* probe = new ProbePlugin(ProbePlugin::Delayed, c.latency);
        probe->oversamplingNormal.value.Index() = c.factorIndex;
        probe->channelMode = c.mode;
        probe->limiter = c.limiter;
        probe->agc = c.agc;
        probe->SetAuditionDifference(true);
        Rig rig(probe);
        Block block(2, c.frames);
        Fill(block, 0.25f);
        rig.Run(block);
        const uint8_t note[4] = {0x90, 60, 1, 0};
        const int stateWaits = rig.plugin.stateCounter->waits.load();
        const int processingWaits = rig.plugin.processingCounter->waits.load();
        AllocationCounter counter;
        for (int i = 0; i < 4; ++i)
        {
            rig.plugin.ScheduleMIDIEvent(c.frames / 3, note);
            if (c.bypassSwitch)
                rig.plugin.bypass.stateStorage = uint8_t(i & 1);
            rig.Run(block);
        }
        Fill(block, 0.0f);
        for (int i = 0; i < 3; ++i)
            rig.Run(block); // silence, sleep and the asleep road
        // Silence until asleep, then sound: the wake, which settles every smoother.
        for (int i = 0; i < 2000 && !rig.plugin.IsAsleep(); ++i)
            rig.Run(block);
        EXPECT_TRUE(rig.plugin.IsAsleep());
        Fill(block, 0.25f);
        rig.Run(block);
        EXPECT_FALSE(rig.plugin.IsAsleep());
        EXPECT_EQ(counter.Allocations(), 0) << "factor index " << c.factorIndex << ", " << c.frames;
        EXPECT_EQ(rig.plugin.stateCounter->waits.load(), stateWaits);
        EXPECT_EQ(rig.plugin.processingCounter->waits.load(), processingWaits);
    }
}

// "AGC" brings a quieter output back to the input's loudness once its two-second hold is
// over, also behind the plug-in's latency; off, the output keeps its own level.
TEST(MAudioPlugin, GainCompensationMatchesTheInputLevel)
{
    const auto rms = [](const std::vector<float>& x) {
        double sum = 0;
        for (float v : x)
            sum += double(v) * v;
        return std::sqrt(sum / double(x.size()));
    };
    for (const auto& [agc, latency] : {std::pair{1, 0}, std::pair{1, 300}, std::pair{0, 0}})
    {
        auto* probe = new ProbePlugin(ProbePlugin::Delayed, latency);
        probe->outputGain = 0.25f;
        probe->agc = uint8_t(agc);
        Rig rig(probe);
        Block block(2, 480);
        int64_t t = 0;
        double in = 0, out = 0;
        for (int32_t b = 0; b < 500; ++b) // 5 s at 48 kHz
        {
            for (int32_t i = 0; i < 480; ++i, ++t)
                block.in[0][size_t(i)] = block.in[1][size_t(i)] = 0.5f * float(std::sin(0.05 * double(t)));
            rig.Run(block);
            if (b == 1)
            {
                EXPECT_LE(rms(block.out[0]), 0.25 * rms(block.in[0]) * 1.01) << "no boost during the hold";
            }
            in = rms(block.in[0]), out = rms(block.out[0]);
        }
        const double dB = 20 * std::log10(out / in);
        if (agc)
        {
            EXPECT_NEAR(dB, 0.0, 0.5) << "latency " << latency;
        }
        else
        {
            EXPECT_NEAR(dB, 20 * std::log10(0.25), 0.1);
        }
    }
}

// The pass hands each source's captured samples to the editor's analyzer of that source at
// the end of every sub-block and empties the capture; with the hooks off nothing is fed.
TEST(MAudioPlugin, CapturedSamplesReachTheEditorsAnalyzer)
{
    struct Capturing : ProbePlugin
    {
        Capturing() : ProbePlugin(Level)
        {
            for (auto& buffer : buffers)
                workSetupRecord->captures[2].channels.push_back(buffer.data());
        }
        void ProcessBasicPlugin(float** in, float** out, int32_t frames) override
        {
            ProbePlugin::ProcessBasicPlugin(in, out, frames);
            for (int32_t c = 0; c < channelCount; ++c)
                std::copy(out[c], out[c] + frames, buffers[size_t(c)].begin());
            workSetupRecord->captures[2].samples = frames;
        }
        std::vector<float> buffers[2] = {std::vector<float>(4096), std::vector<float>(4096)};
    };
    struct Analyzer : MAnalyzerSink
    {
        void FeedSources(float**, float** second, float**, int32_t samples, int32_t channels) override
        {
            fed += samples;
            lastChannels = channels;
            lastValue = second[1][samples - 1];
        }
        int32_t fed = 0, lastChannels = 0;
        float lastValue = 0;
    };
    auto* probe = new Capturing;
    Rig rig(probe);
    auto analyzer = std::make_unique<Analyzer>();
    Analyzer& seen = *analyzer;
    MAnalyzerHooks& hooks = probe->GetDefinition().analyzerHooks;
    ASSERT_TRUE(hooks.RegisterAnalyzer(3, std::move(analyzer)));
    Block block(2, 256);
    rig.Run(block);
    EXPECT_EQ(seen.fed, 0) << "hooks off";
    hooks.SetActive(true);
    rig.Run(block);
    EXPECT_EQ(seen.fed, 256);
    EXPECT_EQ(seen.lastChannels, 2);
    EXPECT_EQ(seen.lastValue, probe->level);
    EXPECT_EQ(probe->workSetupRecord->captures[2].samples, 0);
}

// A program change from the MIDI input waits in a slot on the audio thread (posting may
// allocate) and reaches the plug-in from the interface's timer; the last one before a tick wins.
TEST(MAudioPlugin, ProgramChangesLeaveTheAudioThreadThroughTheTimer)
{
    struct Programs : ProbePlugin
    {
        void OnProgramChange(uint8_t program, uint8_t channel) override
        {
            seen.push_back({program, channel});
        }
        std::vector<std::pair<int, int>> seen;
    };
    auto* probe = new Programs;
    Rig rig(probe);
    probe->forwardProgramChanges = 1;
    {
        AllocationCounter counter;
        probe->ProcessProgramChange(0, 0, 1, 4);
        probe->ProcessProgramChange(0, 0, 2, 5);
        if (AllocationCountingAvailable())
        {
            EXPECT_EQ(counter.Allocations(), 0);
        }
    }
    rig.host.RunQueuedCalls();
    EXPECT_TRUE(probe->seen.empty());
    rig.host.OnTimer();
    EXPECT_EQ(probe->seen, (std::vector<std::pair<int, int>>{{5, 2}}));
    rig.host.OnTimer();
    EXPECT_EQ(probe->seen.size(), 1u);
}

// The compensation delays: length 0 copies, a length delays by that many samples, Write keeps
// the last samples, and a new length keeps the waiting samples (stretched) instead of
// dropping a block of history when a latency changes.
TEST(MCompensationDelay, DelaysWritesAndKeepsHistoryAcrossLengthChanges)
{
    MCompensationDelay line;
    float in[6] = {1, 2, 3, 4, 5, 6}, out[6] = {};
    line.Process(in, out, 6);
    EXPECT_EQ(out[5], 6.0f) << "length 0 copies";
    line.SetLength(3);
    EXPECT_EQ(line.GetLength(), 3);
    line.Process(in, out, 6);
    EXPECT_EQ(std::vector<float>(out, out + 6), (std::vector<float>{0, 0, 0, 1, 2, 3}));
    line.Write(in, 5); // keeps 3, 4, 5
    line.Process(in, out, 3);
    EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{3, 4, 5}));
    line.Write(in, 3); // 1, 2, 3 wait
    line.SetLength(6);
    line.Process(in, out, 6);
    EXPECT_EQ(out[0], 1.0f) << "the oldest stays oldest";
    EXPECT_EQ(out[5], 3.0f) << "the newest stays newest";
    line.SetLength(0);
    line.Process(in, out, 2);
    EXPECT_EQ(out[1], 2.0f);
}

// Host blocks longer than the buffers run in pieces that continue seamlessly.
TEST(MAudioPlugin, LongBlocksContinueAcrossChunks)
{
    auto* probe = new ProbePlugin(ProbePlugin::SampleIndex);
    probe->oversamplingNormal.value.Index() = 1;
    probe->passThroughOversampler = true;
    Rig rig(probe);
    Block block(2, 9000);
    rig.Run(block);
    for (int32_t i = 0; i < 9000; ++i)
        ASSERT_EQ(block.out[1][size_t(i)], float(2 * i)) << i;
    EXPECT_EQ(rig.plugin.index, 18000);
}

// Surround: six host channels with enable flags 1,1,0,0,1,1 process four channels; the
// switched-off ones pass unprocessed; all flags off leave channel 0 alone.
TEST(MAudioPlugin, SurroundLayout)
{
    struct Case
    {
        std::vector<uint8_t> flags;
        int32_t processing;
    };
    for (const Case& c : {Case{{1, 1, 0, 0, 1, 1}, 4}, Case{{0, 0, 0, 0, 0, 0}, 1}})
    {
        auto* probe = new ProbePlugin(ProbePlugin::Level);
        probe->maxChannelCount = 8;
        probe->channelMode = 11;
        Rig rig(probe);
        for (size_t i = 0; i < c.flags.size(); ++i)
            rig.plugin.surround.enableFlags[i] = c.flags[i];
        rig.plugin.surround.volumes[4] = 0.5;
        rig.Configure(48000, 6);
        EXPECT_EQ(rig.plugin.processedChannelsPerBus, 6);
        EXPECT_EQ(rig.plugin.processingChannelCount, c.processing);
        Block block(6, 32);
        Fill(block, 0.125f);
        rig.Run(block);
        if (c.processing == 4)
        {
            const float expected[6] = {0.25f, 0.25f, 0.125f, 0.125f, 0.25f, 0.25f};
            for (int ch = 0; ch < 6; ++ch)
                EXPECT_EQ(block.out[size_t(ch)][3], expected[ch]) << ch;
        }
    }
    // Mode 12 with a maximum of 2 channels processes as mode 0.
    auto* probe = new ProbePlugin;
    probe->channelMode = 12;
    Rig rig(probe);
    EXPECT_EQ(rig.plugin.GetEffectiveChannelMode(), 0);
}

TEST(MAudioPlugin, BlockLimits)
{
    ProbePlugin plugin;
    struct Case
    {
        int32_t channels, requested, limit;
    };
    for (const Case& c :
         {Case{24, 1024, 256}, Case{24, 1, 1}, Case{40, 1024, 128}, Case{8, 1024, 512}, Case{2, 4096, 4096}})
    {
        plugin.processingChannelCount = c.channels;
        plugin.requestedMaxBlockSize = c.requested;
        plugin.UpdateMaxBlockSize();
        EXPECT_EQ(plugin.GetProcessingBlockLimit(), c.limit);
    }
}

// The sub-block limits are kept between blocks: a change of any input between two blocks
// (block limit, LFO limits, offline running, a control set wanting short sub-blocks, or that
// set going idle) splits the next block as a fresh plug-in with the same settings would.
TEST(MAudioPlugin, BlockSizesFollowTheirInputsBetweenBlocks)
{
    struct ShortBlocks : MPluginControlSet
    {
        bool running = true;
        bool NeedsBlockWork() const override { return running; }
    };
    struct Settings
    {
        int32_t requested = 1024, lfo = 256, lfoOffline = 2048;
        bool offline = false, modulator = false, modulatorIdle = false;
    };
    // Each input through its own writer and only when it moves: one writer's call must not
    // cover for another's missing one.
    const auto apply = [](ProbePlugin& p, const Settings& s) {
        if (p.requestedMaxBlockSize != s.requested)
        {
            p.requestedMaxBlockSize = s.requested;
            p.UpdateMaxBlockSize();
        }
        if (p.GetMaxLFOBlockSize() != s.lfo || p.GetMaxLFOBlockSizeOffline() != s.lfoOffline)
            p.SetLFOBlockSizes(s.lfo, s.lfoOffline);
        if (p.IsOffline() != s.offline)
            p.SetOffline(s.offline);
        if (s.modulator && p.controlSets.empty())
            p.controlSets.push_back(std::make_unique<ShortBlocks>());
        if (!s.modulator)
            p.controlSets.clear();
        if (!p.controlSets.empty())
            static_cast<ShortBlocks&>(*p.controlSets[0]).running = !s.modulatorIdle;
    };
    const auto split = [](Rig& rig) {
        Block block(2, 512);
        for (auto& channel : block.in)
            std::fill(channel.begin(), channel.end(), 0.25f); // awake: no sleep test skips the pass
        rig.plugin.subBlockCount = 0;
        rig.Run(block);
        return std::vector<int32_t>(rig.plugin.subBlocks.begin(),
                                    rig.plugin.subBlocks.begin() + rig.plugin.subBlockCount);
    };
    const Settings steps[] = {
        {},
        {.requested = 128},
        {.requested = 128, .offline = true},
        {.lfo = 64, .modulator = true},
        {.lfo = 64, .lfoOffline = 32, .offline = true, .modulator = true},
        {.lfo = 64, .modulator = true, .modulatorIdle = true},
        {.requested = 100, .lfo = 64, .modulator = true},
        {.requested = 100, .lfo = 64}, // the set gone: the limits it asked for go with it
        {.lfo = 64},
        {.requested = 128, .lfo = 64},
    };
    Rig kept(new ProbePlugin);
    split(kept); // the limits are worked out once before the changes
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        apply(kept.plugin, steps[i]);
        Rig fresh(new ProbePlugin);
        apply(fresh.plugin, steps[i]);
        EXPECT_EQ(split(kept), split(fresh)) << "step " << i;
    }
    // Without a set only ramps follow the LFO limits: the ramps' limit after each writer, as the
    // next full pass (a block with a MIDI event; a quiet one needs no ramp limit) finds it, and
    // that block's split as a fresh plug-in's.
    const Settings lfoSteps[] = {
        {.lfo = 64},
        {.lfo = 64, .lfoOffline = 16},
        {.lfo = 64, .lfoOffline = 16, .offline = true},
        {.lfo = 32, .lfoOffline = 16, .offline = true},
        {.lfo = 32, .lfoOffline = 16},
    };
    for (size_t i = 0; i < std::size(lfoSteps); ++i)
    {
        apply(kept.plugin, lfoSteps[i]);
        split(kept);
        Rig fresh(new ProbePlugin);
        apply(fresh.plugin, lfoSteps[i]);
        split(fresh);
        const uint8_t note[4] = {0x90, 60, 100, 0};
        kept.plugin.ScheduleMIDIEvent(40, note);
        fresh.plugin.ScheduleMIDIEvent(40, note);
        EXPECT_EQ(split(kept), split(fresh)) << "step " << i;
        const Settings& s = lfoSteps[i];
        EXPECT_EQ(kept.plugin.smoothRampLimit, s.offline ? std::min(s.lfo, s.lfoOffline) : s.lfo)
            << "step " << i;
    }
}

TEST(MAudioPlugin, ResetSilenceDetection)
{
    ProbePlugin plugin;
    plugin.sampleRate = 44100;
    plugin.sleepCountdown = 77;
    plugin.sleepFlags = MAudioPlugin::SleepTailStarted;
    plugin.ResetSilenceDetection();
    EXPECT_EQ(plugin.sleepCountdown, 77);
    EXPECT_TRUE(plugin.options & MAudioPlugin::OptSleepArmed);
    plugin.options &= ~MAudioPlugin::OptSleepAllowed;
    plugin.ResetSilenceDetection();
    EXPECT_EQ(plugin.sleepCountdown, 88200);
    EXPECT_EQ(plugin.sleepFlags, 0);
    EXPECT_FALSE(plugin.options & MAudioPlugin::OptSleepArmed);
}
} // namespace

namespace
{
TEST(MAudioPluginInterface, CheckHostName)
{
    struct Case
    {
        const char* name;
        bool quirk;
    };
    for (const Case& c : {Case{"Bitwi", false}, Case{"bitwig studio", true}, Case{"Reaper", false}})
    {
        MAudioPluginInterface::hostKeepsKeys.store(false);
        MAudioPluginInterface host;
        host.hostName = Text(c.name);
        host.CheckHostName();
        EXPECT_EQ(MAudioPluginInterface::hostKeepsKeys.load(), c.quirk) << c.name;
    }
    MAudioPluginInterface::hostKeepsKeys.store(false);
}

TEST(MAudioPlugin, AttachAndSetupChild)
{
    Rig rig(new ProbePlugin);
    rig.plugin.UseReadWriteLocks();
    ProbePlugin child;
    child.inputBusCount = 2;
    rig.plugin.AttachChild(child);
    EXPECT_EQ(child.GetParentPlugin(), &rig.plugin);
    EXPECT_EQ(child.channelMode, 11);
    EXPECT_EQ(child.inputBusCount, 1);
    EXPECT_TRUE(child.flagsB & MAudioPluginCore::FlagsBReadWriteLocks);
    EXPECT_TRUE(child.options & MAudioPlugin::OptHostedMarker);
    rig.plugin.SetupChild(child, true);
    EXPECT_EQ(child.sampleRate, 48000);
    EXPECT_EQ(child.processedChannelsPerBus, 2);
    EXPECT_EQ(child.processingChannelCount, 2);
}

// The surround keys: written only when they differ from what loading assumes.
TEST(MSurroundSettings, StoreAndLoad)
{
    MSurroundSettings settings;
    settings.Resize(8);
    {
        MXMLItem root("settings");
        MStoreContext save{MStoreContext::Save, &root};
        settings.Store(save);
        EXPECT_EQ(root.GetAttributeCount(), 0);
        EXPECT_EQ(root.GetSubItemCount(), 0);
    }
    struct Case
    {
        const char* enable;
        std::vector<uint8_t> flags;
    };
    for (const Case& c : {Case{"1101", {1, 1, 0, 1, 0, 0, 0, 0}}, Case{nullptr, {1, 1, 1, 1, 1, 1, 1, 1}}})
    {
        settings.enableFlags = {0, 0, 0, 0, 0, 0, 0, 0};
        MXMLItem root("settings");
        if (c.enable)
            root.SetAttributeText(MXMLKey(MString("SurroundChannelsEnable")), Text(c.enable));
        MStoreContext load{0, &root};
        settings.Store(load);
        EXPECT_EQ(settings.enableFlags, c.flags);
    }

    // Channel 3 at 0.5 as an attribute or as a sub-item with "value"; the rest stay 1.0.
    for (bool asSubItem : {false, true})
    {
        MXMLItem root("settings");
        MXMLItem* volumes = root.AddSubItem("SurroundVolume");
        if (asSubItem)
            volumes->AddSubItem("Channel3")->SetAttributeDouble(MXMLKey(MString("value")), 0.5);
        else
            volumes->SetAttributeDouble(MXMLKey(MString("Channel3")), 0.5);
        MStoreContext load{0, &root};
        settings.Store(load);
        EXPECT_EQ(settings.volumes, (std::vector<double>{1, 1, 1, 0.5, 1, 1, 1, 1}));
    }
    // Without the item every channel is back at 1.0, and the load leaves the tree as it was.
    {
        settings.volumes.assign(8, 0.25);
        MXMLItem root("settings");
        MStoreContext load{0, &root};
        settings.Store(load);
        EXPECT_EQ(settings.volumes, std::vector<double>(8, 1.0));
        EXPECT_EQ(root.GetSubItemCount(), 0);
    }

    settings.enableFlags[2] = 0;
    settings.ambisonicsOrder = 3;
    MXMLItem saved("settings");
    MStoreContext save{MStoreContext::Save, &saved};
    settings.Store(save);
    MSurroundSettings loaded;
    loaded.Resize(8);
    MStoreContext load{0, &saved};
    loaded.Store(load);
    EXPECT_EQ(loaded.enableFlags, settings.enableFlags);
    EXPECT_EQ(loaded.volumes, settings.volumes);
    EXPECT_EQ(loaded.ambisonicsOrder, 3);
    EXPECT_EQ(loaded.GetAmbisonicsChannelCount(), 25);
    EXPECT_EQ(loaded.ambisonicsCustomChannels, 10);
}
} // namespace

namespace
{
// An oversampling change re-runs the set-up when the GUI timer delivers it; the choice that is
// not in force changes nothing until the mode changes.
TEST(MAudioPlugin, OversamplingChangeRerunsSetupOnTheTimer)
{
    MExecutePendingEvents();
    Rig rig(new ProbePlugin);
    rig.plugin.oversamplingOffline.SetNormalized(1.0);
    rig.host.RunQueuedCalls();
    EXPECT_EQ(rig.plugin.GetOversamplingFactor(), 1);
    rig.plugin.oversamplingNormal.SetNormalized(3.0 / 14);
    EXPECT_EQ(rig.plugin.GetOversamplingFactor(), 1) << "not inside the call that changed it";
    rig.host.RunQueuedCalls();
    EXPECT_EQ(rig.plugin.GetOversamplingFactor(), 4);
    rig.host.SetOfflineRendering(true);
    EXPECT_EQ(rig.plugin.GetOversamplingFactor(), 1024);
}

// A process level a block brings sets nothing up inside the block: the offline choice comes
// with the instance's next turn, and a level that turns back before it leaves the set-up alone.
TEST(MAudioPlugin, ProcessLevelFromABlockSetsUpOnTheNextTurn)
{
    MExecutePendingEvents();
    Rig rig(new ProbePlugin);
    rig.plugin.oversamplingOffline.SetNormalized(1.0);
    rig.host.RunQueuedCalls();
    rig.host.TakeProcessLevel(true);
    EXPECT_TRUE(rig.plugin.IsOffline());
    EXPECT_EQ(rig.plugin.GetOversamplingFactor(), 1) << "not inside the block";
    rig.host.OnTimer();
    EXPECT_EQ(rig.plugin.GetOversamplingFactor(), 1024);
    rig.host.TakeProcessLevel(false);
    rig.host.TakeProcessLevel(true);
    rig.host.OnTimer();
    EXPECT_EQ(rig.plugin.GetOversamplingFactor(), 1024);
    rig.host.TakeProcessLevel(false);
    rig.host.OnTimer();
    EXPECT_EQ(rig.plugin.GetOversamplingFactor(), 1);
}
} // namespace

namespace
{
TEST(MAudioPlugin, ProcessVoicesLockedNeverWaits)
{
    Rig rig(new ProbePlugin);
    Block block(2, 16);
    std::fill(block.out[0].begin(), block.out[0].end(), 1.0f);
    EXPECT_EQ(rig.plugin.ProcessVoicesLocked(nullptr, block.outPtr.data(), 16, false), 3);
    const int waits = WhileHeldElsewhere(*rig.plugin.stateCounter, [&] {
        EXPECT_EQ(rig.plugin.ProcessVoicesLocked(nullptr, block.outPtr.data(), 16, false), 0);
    });
    EXPECT_EQ(waits, 0);
    EXPECT_EQ(block.out[0][3], 0.0f);
}

// Voice processing that fails answers 0, also under locks the hosting plug-in holds.
TEST(MAudioPlugin, FailingVoicesAnswerZeroOnEveryRoad)
{
    struct Failing : ProbePlugin
    {
        int32_t ProcessVoices(void*, float**, int32_t, bool) override
        {
            throw MException("Failing", "no voices");
        }
    };
    Rig rig(new Failing);
    Block block(2, 16);
    for (const uint8_t held : {uint8_t(0), uint8_t(1)})
    {
        rig.plugin.hostHoldsLocks = held;
        EXPECT_EQ(rig.plugin.ProcessVoicesLocked(nullptr, block.outPtr.data(), 16, false), 0) << int(held);
    }
}

// A host offering more channels than a block's pointer arrays hold gets those that fit.
TEST(MAudioPlugin, HostChannelCountIsBounded)
{
    auto* probe = new ProbePlugin;
    probe->maxChannelCount = 64;
    Rig rig(probe);
    rig.Configure(48000, 500);
    EXPECT_EQ(rig.plugin.hostChannelsPerBus, MAudioPlugin::kMaxChannelSlots);
    EXPECT_EQ(rig.plugin.channelStride, MAudioPlugin::kMaxChannelSlots);
}
} // namespace
