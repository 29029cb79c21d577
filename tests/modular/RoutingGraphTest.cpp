// The routing graph and the chain processing, with small modules whose output is easy to
// predict: a gain, an optional delay of N samples (reported as latency) and, for two-input
// types, the sum of the inputs. Every output bus carries the same result.

#include "ModularTestSupport.h"
#include "plugin/MPluginDefinition.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <future>
#include <sys/mman.h>

namespace
{
using thrumwell::test::AllocationCounter;

class LaneModule : public FakeModule
{
public:
    explicit LaneModule(const MInstanceDescriptor& d, bool sum) : FakeModule(d), sums(sum) {}
    static MAudioPlugin* Create(const MInstanceDescriptor& d) { return new LaneModule(d, false); }
    static MAudioPlugin* CreateSum(const MInstanceDescriptor& d) { return new LaneModule(d, true); }

    int32_t GetLatency() const override { return delay; }
    bool CanSleep() override { return false; }
    void Setup_Locked() override
    {
        FakeModule::Setup_Locked();
        rings.assign(8, std::vector<float>(size_t(delay), 0.0f));
        positions.assign(8, 0);
        if (onSetup)
            std::exchange(onSetup, nullptr)();
    }
    void ProcessBasicPlugin(float** inputs, float** outputs, int32_t frames) override
    {
        const int32_t buses = inputs ? (sums ? inputBusCount.Get() : std::min(inputBusCount.Get(), 1)) : 0;
        for (int32_t ch = 0; ch < channelCount; ++ch)
            for (int32_t s = 0; s < frames; ++s)
            {
                float x = 0;
                for (int32_t b = 0; b < buses; ++b)
                    x += inputs[b * channelStride + ch][s];
                x *= gain;
                if (delay > 0)
                {
                    auto& ring = rings[size_t(ch)];
                    int32_t& p = positions[size_t(ch)];
                    std::swap(x, ring[size_t(p)]);
                    p = (p + 1) % delay;
                }
                for (int32_t k = 0; k < outputBusCount; ++k)
                    outputs[k * channelStride + ch][s] = x;
            }
    }

    bool sums;
    float gain = 1;
    int32_t delay = 0;
    std::vector<std::vector<float>> rings;
    std::vector<int32_t> positions;
    std::function<void()> onSetup;
};

// Host buffers: two input buses (main, side-chain) and one output bus, stereo.
struct Block
{
    explicit Block(int32_t n) : frames(n), data(6, std::vector<float>(size_t(n), 0.0f))
    {
        for (int32_t i = 0; i < 4; ++i)
            in[i] = data[size_t(i)].data();
        out[0] = data[4].data();
        out[1] = data[5].data();
    }
    // Processing in place: the output bus is the main input bus.
    void Alias()
    {
        out[0] = in[0];
        out[1] = in[1];
    }
    void Run(TestHost& host) { host.ProcessBasicPlugin(in, out, frames); }

    int32_t frames;
    std::vector<std::vector<float>> data;
    float* in[4];
    float* out[2];
};

class RoutingGraph : public ModularTest
{
protected:
    void SetUp() override
    {
        ModularTest::SetUp();
        for (const char* name : {"Dynamics", "Equalizer", "Saturator", "Lowhaven", "Crossover", "Utility"})
            MModuleType::InstallModuleCreator(Text(name), &LaneModule::Create);
        MModuleType::InstallModuleCreator(Text("Ratio"), &LaneModule::CreateSum);
    }
    static LaneModule& Module(MAudioPluginModular::Processor& p)
    {
        return static_cast<LaneModule&>(p.GetModule());
    }
    // A processor whose module has this gain and delay.
    static MAudioPluginModular::Processor& Add(TestHost& host, int32_t x, int32_t y, const char* type,
                                               float gain = 1, int32_t delay = 0)
    {
        auto& p = host.CreateProcessor(x, y, host.Type(type), false);
        Module(p).gain = gain;
        Module(p).delay = delay;
        return p;
    }
    static void Build(TestHost& host)
    {
        host.RefreshParameterTable();
        host.UpdateProcessingGraph();
    }
    static int32_t NodeOf(const TestHost& host, const MAudioPluginModular::Processor& p)
    {
        for (int32_t i = 0; i < host.GetNodeCount(); ++i)
            if (host.GetNode(i).processor == &p)
                return i;
        return -1;
    }
};

TEST_F(RoutingGraph, EmptyChainPassesTheInputThrough)
{
    TestHost host;
    auto& p = Add(host, 0, 0, "Utility", 5);
    p.enabled.SetNormalized(0.0);
    Build(host);
    EXPECT_EQ(host.GetNodeCount(), 0);
    EXPECT_EQ(host.chainLatency, 0);
    for (int32_t lane = 0; lane < host.GetLaneCount(); ++lane)
        EXPECT_TRUE(host.GetInputPassThrough(lane)) << lane;
    Block block(64);
    block.data[0][3] = 0.5f;
    block.data[1][7] = -0.25f;
    block.Run(host);
    EXPECT_EQ(block.data[4], block.data[0]);
    EXPECT_EQ(block.data[5], block.data[1]);
}

// The product's chain: Utility, sub-bass, Equalizer, Dynamics and Crossover down lane 0, the
// Saturator on the crossover's second output, Ratio joining lanes 0 and 1, a last Utility.
TEST_F(RoutingGraph, ProductChain)
{
    TestHost host;
    std::vector<MAudioPluginModular::Processor*> order;
    for (const auto& [y, type] : std::vector<std::pair<int32_t, const char*>>{
             {0, "Utility"}, {1, "Lowhaven"}, {2, "Equalizer"}, {3, "Dynamics"}, {4, "Crossover"}})
        order.push_back(&Add(host, 0, y, type));
    order.push_back(&Add(host, 1, 5, "Saturator", 2));
    auto& ratio = Add(host, 0, 8, "Ratio");
    ratio.inputIndex[1] = 1;
    ratio.inputSteal[0] = 1;
    order.push_back(&ratio);
    order.push_back(&Add(host, 0, 14, "Utility"));
    host.laneOutputFlags[1] = 0;
    Build(host);
    ASSERT_EQ(host.GetNodeCount(), 8);
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(host.GetNode(i).processor, order[size_t(i)]) << i;
    EXPECT_TRUE(host.GetOutputMix().empty());
    EXPECT_EQ(host.GetNode(7).outputIndex, (std::vector<int32_t>{0, 1}));
    EXPECT_FALSE(host.GetInputPassThrough(0));
    // Lane 0 through the crossover (x), lane 1 through the saturator (2x), summed: 3x.
    Block block(32);
    block.data[0][0] = 1;
    block.data[1][5] = -1;
    block.Run(host);
    EXPECT_EQ(block.data[4][0], 3.0f);
    EXPECT_EQ(block.data[5][5], -3.0f);
}

TEST_F(RoutingGraph, EdgeCases)
{
    struct Case
    {
        const char* label;
        std::function<void(TestHost&)> build;
        std::function<void(TestHost&)> check;
    };
    const auto lane = [](const TestHost& host, int32_t l, int32_t ch, int32_t half) {
        return const_cast<TestHost&>(host).LaneBuffer(l, ch, half);
    };
    const std::vector<Case> cases = {
        {"lane 5 with two outputs writes lanes 5 and 0", [](TestHost& host) { Add(host, 5, 0, "Crossover"); },
         [](TestHost& host) {
             ASSERT_EQ(host.GetNodeCount(), 1);
             EXPECT_EQ(host.GetNode(0).outputLaneBase, (std::vector<int32_t>{10, 0}));
         }},
        {"a row reads its lanes as they were before it",
         [](TestHost& host) {
             Add(host, 0, 0, "Utility");
             Add(host, 0, 1, "Utility");
             Add(host, 1, 1, "Utility").inputIndex[0] = 0;
         },
         [&](TestHost& host) {
             ASSERT_EQ(host.GetNodeCount(), 3);
             const auto &a = host.GetNode(1), &b = host.GetNode(2);
             EXPECT_EQ(a.inputBuffers[0], lane(host, 0, 0, 1));
             EXPECT_EQ(b.inputBuffers[0], lane(host, 0, 0, 1));
             EXPECT_EQ(a.outputBuffers[0], lane(host, 0, 0, 0));
         }},
        {"two writers of one lane: the right one remains, the lane flips once",
         [](TestHost& host) {
             Add(host, 0, 0, "Utility", 0.5f);
             Add(host, 5, 0, "Crossover", 3);
             host.laneOutputFlags[5] = 0;
         },
         [](TestHost& host) {
             ASSERT_EQ(host.GetNodeCount(), 2);
             EXPECT_EQ(host.GetNode(0).outputHalf[0], 1);
             EXPECT_EQ(host.GetNode(1).outputHalf[1], 1);
             // Lane 5 starts with the side-chain.
             Block block(16);
             block.data[0][2] = 1;
             block.data[2][2] = 1;
             block.Run(host);
             EXPECT_EQ(block.data[4][2], 3.0f);
         }},
        {"a processor nobody needs is left out",
         [](TestHost& host) {
             Add(host, 2, 0, "Utility");
             host.laneOutputFlags[2] = 0;
         },
         [](TestHost& host) { EXPECT_EQ(host.GetNodeCount(), 0); }},
        {"a lane taken over but not written is neither delivered nor needed below",
         [](TestHost& host) {
             Add(host, 2, 0, "Utility");
             auto& ratio = Add(host, 0, 1, "Ratio");
             ratio.inputIndex[1] = 2;
             ratio.inputSteal[1] = 1;
             Add(host, 2, 2, "Utility");
         },
         [](TestHost& host) {
             EXPECT_EQ(host.GetNodeCount(), 2);
             EXPECT_TRUE(host.GetOutputMix().empty());
         }},
        {"lane 4 with two input buses reads the side-chain",
         [](TestHost& host) { Add(host, 4, 0, "Utility"); },
         [](TestHost& host) {
             ASSERT_EQ(host.GetNodeCount(), 1);
             EXPECT_EQ(host.GetNode(0).inputIndex, (std::vector<int32_t>{2, 3}));
             // Lane 4 is not lane 0: it goes through the mix list, the input passes on lane 0.
             ASSERT_EQ(host.GetOutputMix().size(), 1u);
             EXPECT_TRUE(host.GetInputPassThrough(0));
             Block block(16);
             block.data[0][1] = 1;
             block.data[2][4] = 2;
             block.Run(host);
             EXPECT_EQ(block.data[4][1], 1.0f);
             EXPECT_EQ(block.data[4][4], 2.0f);
         }},
        {"a second input below -1 reads the column's lane, as its mask says",
         [](TestHost& host) {
             Add(host, 0, 0, "Utility");
             auto& ratio = Add(host, 0, 1, "Ratio");
             ratio.inputIndex[0] = 2;
             ratio.inputIndex[1] = -2;
         },
         [](TestHost& host) {
             ASSERT_EQ(host.GetNodeCount(), 2);
             EXPECT_EQ(host.GetProcessor(1).maskIn, 0b101u);
             EXPECT_EQ(host.GetNode(1).inputLaneBase[1], 0);
             EXPECT_EQ(host.GetNode(1).inputIndex[2], -1);
         }},
        {"a build inside the build (the host's set-up) does nothing of its own",
         [](TestHost& host) { Add(host, 0, 0, "Utility"); },
         [](TestHost& host) {
             const int32_t version = host.GetGraphVersion();
             host.UpdateProcessingGraph();
             EXPECT_EQ(host.GetGraphVersion(), version + 1);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        TestHost host;
        c.build(host);
        Build(host);
        c.check(host);
    }
}

// The host hands every module its block with the promise that no input buffer is one of its
// outputs: a node writes the other half of a lane it reads.
TEST_F(RoutingGraph, NodesNeverReadWhatTheyWrite)
{
    const std::vector<std::function<void(TestHost&)>> builds = {
        [](TestHost& host) {
            for (int32_t row = 0; row < 4; ++row)
                Add(host, 0, row, "Utility");
        },
        [](TestHost& host) {
            Add(host, 5, 0, "Crossover");
            Add(host, 0, 1, "Ratio").inputIndex[1] = 5;
            Add(host, 5, 1, "Utility");
        },
        [](TestHost& host) {
            Add(host, 0, 0, "Utility");
            Add(host, 1, 0, "Utility").inputIndex[0] = 0;
            Add(host, 0, 1, "Ratio").inputIndex[1] = 1;
            Add(host, 1, 1, "Utility").inputIndex[0] = 0;
        },
    };
    for (size_t i = 0; i < builds.size(); ++i)
    {
        TestHost host;
        builds[i](host);
        Build(host);
        ASSERT_GT(host.GetNodeCount(), 1) << i;
        for (int32_t n = 0; n < host.GetNodeCount(); ++n)
            for (const float* in : host.GetNode(n).inputBuffers)
                for (const float* out : host.GetNode(n).outputBuffers)
                    EXPECT_TRUE(!in || in != out) << "build " << i << ", node " << n;
    }
}

TEST_F(RoutingGraph, ChainOrderAndParallelLanes)
{
    struct Case
    {
        const char* label;
        std::function<void(TestHost&)> build;
        float expected;
    };
    const std::vector<Case> cases = {
        {"serial gains multiply",
         [](TestHost& host) {
             Add(host, 0, 0, "Utility", 2);
             Add(host, 0, 1, "Utility", 3);
         },
         6},
        {"parallel lanes are summed into the output",
         [](TestHost& host) {
             Add(host, 0, 0, "Utility", 2);
             Add(host, 1, 0, "Utility", 3).inputIndex[0] = 0;
         },
         5},
        {"a two-input module sums the lanes it reads",
         [](TestHost& host) {
             Add(host, 0, 0, "Utility", 2);
             Add(host, 1, 0, "Utility", 3).inputIndex[0] = 0;
             Add(host, 0, 1, "Ratio", 10).inputIndex[1] = 1;
             host.laneOutputFlags[1] = 0;
         },
         50},
        {"a processor left out by its bypass hands its input on",
         [](TestHost& host) {
             Add(host, 0, 0, "Utility", 2);
             auto& p = Add(host, 0, 1, "Utility", 3);
             p.dwb = true;
             p.GetModule().SetBypass(true);
         },
         2},
        {"a muted processor delivers silence",
         [](TestHost& host) {
             Add(host, 0, 0, "Utility", 2);
             Add(host, 1, 0, "Utility", 3).inputIndex[0] = 0;
             static_cast<MAudioPluginModular::Processor*>(host.GetCell(1, 0))->mute = true;
         },
         2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        TestHost host;
        c.build(host);
        Build(host);
        // Separate buffers and in-place buffers give the same output, in either order on one
        // built graph.
        for (bool inPlace : {false, true, false})
        {
            Block block(64);
            block.data[0][9] = 1;
            block.data[1][9] = -1;
            if (inPlace)
                block.Alias();
            block.Run(host);
            EXPECT_EQ(block.out[0][9], c.expected) << inPlace;
            EXPECT_EQ(block.out[1][9], -c.expected) << inPlace;
            EXPECT_EQ(block.out[0][8], 0.0f) << inPlace;
        }
    }
}

// A host that hands the same buffers block after block: the chain follows every change that
// comes between two blocks (a rebuild, in place or not, another output buffer).
TEST_F(RoutingGraph, SameHostBuffersAcrossBlocksAndRebuilds)
{
    TestHost host;
    Add(host, 0, 0, "Utility", 2);
    auto& last = Add(host, 0, 1, "Utility", 3);
    Build(host);
    Block block(64);
    std::vector<float> other(64, 0.25f);
    const auto run = [&](const char* label, float expected) {
        SCOPED_TRACE(label);
        block.data[0][9] = 1;
        block.data[0][8] = 0;
        if (block.out[0] != block.in[0])
            block.out[0][8] = 0.5f; // a stale output sample the chain must overwrite
        block.Run(host);
        EXPECT_EQ(block.out[0][9], expected);
        EXPECT_EQ(block.out[0][8], 0.0f);
    };
    run("first block", 6);
    run("the same buffers again", 6);
    Module(last).gain = 5;
    Build(host);
    run("after a rebuild", 10);
    host.BuildProcessingGraph(false);
    run("after a rebuild without set-up", 10);
    block.Alias();
    run("in place", 10);
    run("in place again", 10);
    block.out[0] = block.data[4].data();
    run("apart again", 10);
    block.out[0] = other.data();
    run("another output buffer", 10);
}

// The modules keep their copy of the host's record only while it is the same: a record through
// the host's own frame, a field the host changed itself, a record that turns incomplete (the
// modules then complete it themselves) and one complete again each reach every module in the
// next block.
TEST_F(RoutingGraph, EveryChangeOfTheHostsRecordReachesTheModules)
{
    TestHost host;
    Add(host, 0, 0, "Utility", 2);
    Add(host, 0, 1, "Utility", 3);
    Build(host);
    Block block(64);
    block.data[0][0] = 1; // not silent: the host stays awake
    MTransportInfo record;
    record.tempo = 100;
    record.samplePosition = 0;
    record.position = record.barStart = 0;
    record.flags = 1;
    const auto modulesHold = [&](const char* label, const MTransportInfo& expected) {
        SCOPED_TRACE(label);
        for (int32_t i = 0; i < host.GetProcessorCount(); ++i)
        {
            const MTransportInfo& t = host.GetProcessor(i).GetModule().transport;
            EXPECT_EQ(std::memcmp(&t, &expected, offsetof(MTransportInfo, flags)), 0) << i;
            EXPECT_EQ(t.flags, expected.flags) << i;
        }
    };
    host.ProcessBlock(block.in, block.out, block.frames, record);
    modulesHold("through the frame", host.transport);
    block.Run(host);
    modulesHold("the same record again", host.transport);
    record.samplePosition = 64;
    host.ProcessBlock(block.in, block.out, block.frames, record);
    modulesHold("the next record", host.transport);
    host.transport.tempo = 90;
    block.Run(host);
    modulesHold("a field the host changed", host.transport);
    host.transport.numerator = 3;
    host.transport.barStart = -1;
    block.Run(host);
    MTransportInfo completed = host.transport;
    completed.barStart = 0; // the bar the modules work out from the position
    modulesHold("incomplete", completed);
    host.transport.barStart = 0.5;
    block.Run(host);
    modulesHold("complete again", host.transport);
}

// The blocks ask the timer for a latency re-check (a graph build under both locks) only when
// a module's latency is not the one the graph compensates.
TEST_F(RoutingGraph, TheLatencyMovesOnlyWhenAModuleOrTheChainChangedIt)
{
    TestHost host;
    Add(host, 0, 0, "Utility", 1);
    auto& slow = Add(host, 1, 0, "Utility", 2, 256);
    slow.inputIndex[0] = 0;
    Build(host);
    host.UpdateLatency(true, true);
    EXPECT_FALSE(host.LatencyMoved_Locked());
    Module(slow).delay = 300;
    EXPECT_TRUE(host.LatencyMoved_Locked());
    host.UpdateLatency(true, false); // the timer's check: the graph again, the compensation
    EXPECT_EQ(host.GetLatency(), 300);
    EXPECT_FALSE(host.LatencyMoved_Locked());
}

// A row with latencies 0 and 256 delays every lane to the slower one; blocks longer than the
// lane buffers go through in pieces.
TEST_F(RoutingGraph, LatencyCompensationBetweenLanes)
{
    TestHost host;
    Add(host, 0, 0, "Utility", 1);
    Add(host, 1, 0, "Utility", 2, 256).inputIndex[0] = 0;
    Add(host, 2, 1, "Utility", 4); // reads lane 2, which still carries the input: delayed too
    Build(host);
    EXPECT_EQ(host.chainLatency, 256);
    EXPECT_EQ(host.GetLatency(), 256);
    EXPECT_EQ(host.GetOutputMix().size(), 3u);
    ASSERT_NE(host.GetNode(1).laneDelays, nullptr);
    EXPECT_EQ(host.GetNode(1).laneDelays->delay, (std::vector<int32_t>{256, 0, 256, 256, 256, 256}));
    for (int32_t frames : {3000, 200})
    {
        SCOPED_TRACE(frames);
        TestHost fresh;
        Add(fresh, 0, 0, "Utility", 1);
        Add(fresh, 1, 0, "Utility", 2, 256).inputIndex[0] = 0;
        Add(fresh, 2, 1, "Utility", 4);
        Build(fresh);
        std::vector<float> out;
        for (int32_t done = 0; done < 600; done += frames)
        {
            Block block(frames);
            if (done == 0)
                block.data[0][0] = 1;
            block.Run(fresh);
            out.insert(out.end(), block.data[4].begin(), block.data[4].end());
        }
        for (size_t s = 0; s < 600; ++s)
            EXPECT_EQ(out[s], s == 256 ? 7.0f : 0.0f) << s;
    }
}

// Each node's input meter reads what it is given: the writer's reading down a chain, silence
// where the row's latency compensation delayed the lane after its writer.
TEST_F(RoutingGraph, MetersReadEachNodesOwnInput)
{
    const auto decibels = [](double peak) { return 20.0 * std::log10(peak); };
    // One block with a 0.1 impulse through the built chain.
    const auto run = [](TestHost& host) {
        Build(host);
        Block block(64);
        block.data[0][9] = 0.1f;
        block.Run(host);
    };
    {
        TestHost host;
        auto& first = Add(host, 0, 0, "Utility", 2);
        auto& second = Add(host, 0, 1, "Utility", 3);
        run(host);
        EXPECT_NEAR(first.meterInDB.value.GetNumber(), decibels(0.1), 1e-4);
        EXPECT_NEAR(first.meterOutDB.value.GetNumber(), decibels(0.2), 1e-4);
        EXPECT_NEAR(second.meterInDB.value.GetNumber(), decibels(0.2), 1e-4);
        EXPECT_NEAR(second.meterOutDB.value.GetNumber(), decibels(0.6), 1e-4);
    }
    {
        // Side by side in one row, the second node reads the lane as the row found it, not
        // what the node before it wrote.
        TestHost host;
        auto& left = Add(host, 0, 0, "Utility", 2);
        auto& right = Add(host, 1, 0, "Utility", 3);
        right.inputIndex[0] = 0;
        run(host);
        ASSERT_EQ(NodeOf(host, right), NodeOf(host, left) + 1);
        EXPECT_NEAR(right.meterInDB.value.GetNumber(), decibels(0.1), 1e-4);
        EXPECT_NEAR(right.meterOutDB.value.GetNumber(), decibels(0.3), 1e-4);
    }
    TestHost host;
    Add(host, 0, 0, "Utility", 2, 256);
    auto& writer = Add(host, 1, 0, "Utility", 3); // the row's last node; its lane is delayed
    writer.inputIndex[0] = 0;
    auto& reader = Add(host, 1, 1, "Utility", 1);
    run(host);
    EXPECT_NEAR(writer.meterOutDB.value.GetNumber(), decibels(0.3), 1e-4);
    EXPECT_EQ(reader.meterInDB.value.GetNumber(), -80.0);
}

// A mono block into a module that needs two channels: its second channel goes to scratch
// and the chain stays mono.
TEST_F(RoutingGraph, MonoBlockStaysMono)
{
    TestHost host;
    host.hostChannelsPerBus = 1;
    host.Setup();
    ASSERT_EQ(host.processingChannelCount, 1);
    Add(host, 0, 0, "Utility", 2).GetModule().minChannelCount = 2;
    Add(host, 0, 1, "Utility", 3).GetModule().minChannelCount = 2;
    Build(host);
    Block block(32);
    block.data[0][6] = 1;
    block.data[1][6] = 7; // a second host channel the chain must not touch
    block.data[5][6] = 9;
    block.Run(host);
    EXPECT_EQ(block.data[4][6], 6.0f);
    EXPECT_EQ(block.data[5][6], 9.0f);
}

// With two output buses, a bus that no node and no pass-through writes is silent instead of
// keeping what the host left in it.
TEST_F(RoutingGraph, UnwrittenOutputBusesAreSilent)
{
    struct Case
    {
        const char* label;
        std::function<void(TestHost&)> build;
        float bus0, bus1;
        bool busAfterBuild = false; // the second bus comes after the graph was built for one
    };
    const std::vector<Case> cases = {
        {"an empty chain passes bus 0 only",
         [](TestHost& host) { Add(host, 0, 0, "Utility").enabled.SetNormalized(0.0); }, 1, 0},
        {"lane 0 is not delivered when nothing wrote it",
         [](TestHost& host) { Add(host, 1, 0, "Utility", 3); }, 0, 3},
        {"a bus the graph was not built for", [](TestHost& host) { Add(host, 0, 0, "Utility", 3); }, 3, 0,
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        TestHost host;
        if (!c.busAfterBuild)
        {
            host.outputBusCount = 2;
            host.Setup();
        }
        c.build(host);
        Build(host);
        host.outputBusCount = 2;
        std::vector<std::vector<float>> data(8, std::vector<float>(64, 0.0f));
        float* in[4];
        float* out[4];
        for (int32_t i = 0; i < 4; ++i)
        {
            in[i] = data[size_t(i)].data();
            out[i] = data[size_t(4 + i)].data();
            std::fill(data[size_t(4 + i)].begin(), data[size_t(4 + i)].end(), 0.25f);
        }
        data[0][9] = 1;
        host.ProcessBasicPlugin(in, out, 64);
        EXPECT_EQ(out[0][9], c.bus0);
        EXPECT_EQ(out[2][9], c.bus1);
        EXPECT_EQ(out[0][8], 0.0f);
        EXPECT_EQ(out[3][8], 0.0f);
    }
}

// A host may leave the side-chain out (null channels) or hand no inputs at all: the nodes that
// read those channels get silence, never a null channel.
TEST_F(RoutingGraph, LeftOutHostInputsReachTheNodesAsSilence)
{
    TestHost host;
    auto& ratio = Add(host, 0, 0, "Ratio", 2);
    ratio.inputIndex[1] = 4; // lane 4 starts with the side-chain
    Build(host);
    ASSERT_EQ(host.GetNodeCount(), 1);
    for (int32_t round = 0; round < 2; ++round) // the second round finds the buffers placed
    {
        SCOPED_TRACE(round);
        Block block(32);
        block.data[0][5] = 1;
        block.in[2] = block.in[3] = nullptr;
        block.Run(host);
        EXPECT_EQ(block.out[0][5], 2.0f);
        block.data[4][5] = 0.5f;
        host.ProcessBasicPlugin(nullptr, block.out, block.frames);
        EXPECT_EQ(block.out[0][5], 0.0f);
        EXPECT_EQ(block.out[1][5], 0.0f);
    }
    // Without a chain each output bus copies its input bus: a left-out channel copies silence.
    TestHost empty;
    Block block(32);
    block.in[1] = nullptr;
    block.data[0][5] = 1;
    block.data[5][5] = 0.5f;
    block.Run(empty);
    EXPECT_EQ(block.out[0][5], 1.0f);
    EXPECT_EQ(block.out[1][5], 0.0f);
}

// A rebuild without the modules' set-up may hand a module other bus counts: a module after a
// quiet stretch of blocks reads them in its next block, as the module of a host built that way
// from the start does.
TEST_F(RoutingGraph, ARebuildReachesModulesAfterAQuietStretch)
{
    const auto chain = [](TestHost& host, int32_t inputs) {
        auto& ratio = Add(host, 0, 0, "Ratio");
        ratio.inputIndex[1] = 4; // the side-chain
        ratio.inputCount = inputs;
    };
    TestHost steady, fresh;
    chain(steady, 1);
    Build(steady);
    chain(fresh, 2);
    Build(fresh);
    Block a(64), b(64);
    for (Block* block : {&a, &b})
        for (int32_t s = 0; s < 64; ++s)
        {
            block->data[0][size_t(s)] = block->data[1][size_t(s)] = 1.0f;
            block->data[2][size_t(s)] = block->data[3][size_t(s)] = 0.5f;
        }
    // Through the host's own frame once: the modules get a complete transport record.
    steady.ProcessBlock(a.in, a.out, 64, MPlaybackInfo{});
    fresh.ProcessBlock(b.in, b.out, 64, MPlaybackInfo{});
    for (int32_t i = 0; i < 72; ++i)
        a.Run(steady);
    EXPECT_EQ(a.data[4][10], 1.0f);
    steady.GetProcessor(0).inputCount = 2;
    steady.UpdateProcessingGraph(false);
    a.Run(steady);
    b.Run(fresh);
    EXPECT_EQ(a.data[4][10], 1.5f);
    EXPECT_EQ(a.data[4], b.data[4]);
    EXPECT_EQ(a.data[5], b.data[5]);
}

// Hosted modules' blocks keep the process-wide tempo with their host's record: it follows every
// block's record, also after another instance wrote its own.
TEST_F(RoutingGraph, TheProcessTempoFollowsTheHostThroughHostedModules)
{
    // The product's locks (gated), not the test host's watched ones.
    MModularEffect host(MInstanceDescriptor{nullptr, "MQorx", "Effects"});
    host.Initialize();
    host.inputBusCount = 1;
    host.sampleRate = 48000;
    host.Setup();
    host.CreateProcessor(0, 0, *host.FindModuleType(Text("Utility")), false);
    host.RefreshParameterTable();
    host.UpdateProcessingGraph();
    Block block(64);
    const auto run = [&](double tempo) {
        MPlaybackInfo record;
        record.tempo = tempo;
        record.position = record.barStart = 0;
        record.samplePosition = 0;
        host.ProcessBlock(block.in, block.out, block.frames, record);
    };
    for (auto& channel : block.data)
        std::fill(channel.begin(), channel.end(), 0.5f);
    for (int32_t i = 0; i < 72; ++i)
        run(97);
    MAudioPlugin::currentHostTempo = 61;
    run(97);
    EXPECT_EQ(MAudioPlugin::currentHostTempo.load(), 97.0);
    run(133);
    EXPECT_EQ(MAudioPlugin::currentHostTempo.load(), 133.0);
    host.Destroy();
}

// The build hands each node's module its MIDI input: channel and note range when on.
TEST_F(RoutingGraph, NodesGetTheirMIDIInput)
{
    TestHost host;
    auto& on = Add(host, 0, 0, "Utility");
    on.enableMIDIInput = true;
    on.midiChannel = 2;
    on.noteMin = 40;
    on.noteMax = 50;
    auto& off = Add(host, 0, 1, "Utility");
    off.midiProcessor.channelMask = 1u << 7;
    Build(host);
    EXPECT_EQ(on.midiProcessor.channelMask, 1u << 1);
    EXPECT_EQ(on.midiProcessor.lowestNote, 40);
    EXPECT_EQ(on.midiProcessor.highestNote, 50);
    EXPECT_TRUE(on.midiProcessor.inputOn.load());
    EXPECT_FALSE(off.midiProcessor.inputOn.load());
    EXPECT_EQ(off.midiProcessor.channelMask, 1u << 7);
}

TEST_F(RoutingGraph, SendersToOneChannelAccumulate)
{
    TestHost host;
    auto& a = Add(host, 0, 0, "Utility", 2);
    auto& b = Add(host, 1, 0, "Utility", 3);
    b.inputIndex[0] = 0;
    a.feedbackChannel = b.feedbackChannel = 3;
    b.feedbackGain = 2;
    Build(host);
    Block block(32);
    block.data[0][4] = 1;
    block.Run(host);
    const auto& send = host.GetSendChannel(3);
    EXPECT_EQ(send.count, 32);
    EXPECT_EQ(send.buffers[0][4], 2.0f + 3.0f * 2.0f);
    // The end-of-block feed hands the channel to an analyzer of its source (channel + 1).
    struct Sink : MAnalyzerSink
    {
        void FeedSources(float** first, float**, float**, int32_t samples, int32_t) override
        {
            fed = samples;
            at4 = first[0][4];
        }
        int32_t& fed;
        float& at4;
        Sink(int32_t& f, float& a) : fed(f), at4(a) {}
    };
    int32_t fed = 0;
    float at4 = 0;
    MAnalyzerHooks& hooks = host.GetDefinition().analyzerHooks;
    ASSERT_TRUE(hooks.RegisterAnalyzer(4, std::make_unique<Sink>(fed, at4)));
    hooks.SetActive(true);
    MTransportInfo record;
    host.ProcessBlock(block.in, block.out, block.frames, record);
    EXPECT_EQ(fed, 32);
    EXPECT_EQ(at4, 2.0f + 3.0f * 2.0f);
    hooks.DestroyAll();
    // A muted processor sends its silence.
    a.mute = true;
    block.Run(host);
    EXPECT_EQ(send.buffers[0][4], 3.0f * 2.0f);
}

// Hosted modules leave the output limit to the host, so what a send carries round is limited
// where it is sent: a loop with gain stays finite.
TEST_F(RoutingGraph, SendsAreLimited)
{
    TestHost host;
    auto& a = Add(host, 0, 0, "Utility", 1e6f);
    a.feedbackChannel = 2;
    a.feedbackGain = 10;
    Build(host);
    Block block(32);
    block.data[0][4] = 1;
    block.data[0][5] = -1;
    block.Run(host);
    const auto& send = host.GetSendChannel(2);
    EXPECT_EQ(send.buffers[0][4], 100000.0f);
    EXPECT_EQ(send.buffers[0][5], -100000.0f);
    EXPECT_EQ(send.buffers[0][6], 0.0f);
}

// Lanes the graph routes nothing through and sends no processor feeds are room only: an
// instance pays memory for the buffers its chain writes, not for every lane and send. Those it
// routes are made resident by the build, off the audio thread.
TEST_F(RoutingGraph, UnusedLanesAndSendsTakeNoMemory)
{
    const auto resident = [](const float* p) {
        const size_t page = MPageRoom::PageBytes();
        unsigned char state = 0;
        void* start = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(p) / page * page);
        return mincore(start, page, &state) == 0 && (state & 1) != 0;
    };
    TestHost host;
    auto& a = Add(host, 0, 0, "Utility", 2);
    Add(host, 1, 0, "Utility", 3).inputIndex[0] = 0;
    Add(host, 0, 1, "Ratio").inputIndex[1] = 1;
    a.feedbackChannel = 3;
    Build(host);
    // What the graph routes is resident before the first block, which then takes no page fault.
    for (int32_t i = 0; i < host.GetNodeCount(); ++i)
        for (const auto* buffers : {&host.GetNode(i).inputBuffers, &host.GetNode(i).outputBuffers})
            for (const float* buffer : *buffers)
                EXPECT_TRUE(!buffer || resident(buffer)) << "node " << i;
    for (const float* buffer : host.GetSendChannel(3).buffers)
        EXPECT_TRUE(resident(buffer));
    Block block(512);
    block.data[0][0] = 1;
    for (int i = 0; i < 4; ++i)
        block.Run(host);
    for (int32_t send : {0, 2, 4, 15})
        for (float* buffer : host.GetSendChannel(send).buffers)
            EXPECT_FALSE(resident(buffer)) << "send " << send;
    for (int32_t lane = 2; lane < host.GetLaneCount(); ++lane)
        for (int32_t ch = 0; ch < 2; ++ch)
            for (int32_t half = 0; half < 2; ++half)
            {
                const float* buffer = host.LaneBuffer(lane, ch, half);
                ASSERT_NE(buffer, nullptr);
                EXPECT_FALSE(resident(buffer)) << "lane " << lane << " channel " << ch << " half " << half;
            }
}

// A new set-up sizes the lanes again: halves in use keep what they hold when their room grows,
// a channel dropped and brought back reads as silence, and sends start from silence.
TEST_F(RoutingGraph, LaneBuffersKeepTheirContentsAcrossSetUps)
{
    TestHost host;
    float* kept = host.LaneBuffer(1, 0, 1);
    float* dropped = host.LaneBuffer(2, 1, 0);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(dropped, nullptr);
    kept[0] = 0.5f;
    kept[1023] = -0.25f;
    dropped[7] = 2.0f;
    host.SetupLaneBuffers(host.GetLaneCount(), 1, 2, 1024);
    EXPECT_EQ(host.LaneBuffer(1, 0, 1), kept);
    EXPECT_EQ(host.LaneBuffer(2, 1, 0), nullptr);
    host.SetupLaneBuffers(host.GetLaneCount(), 2, 2, 4096);
    float* grown = host.LaneBuffer(1, 0, 1);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown[0], 0.5f);
    EXPECT_EQ(grown[1023], -0.25f);
    EXPECT_EQ(grown[4095], 0.0f);
    float* back = host.LaneBuffer(2, 1, 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::count(back, back + 4096, 0.0f), 4096);
    for (int32_t lane = 0; lane < host.GetLaneCount(); ++lane)
        for (int32_t ch = 0; ch < 2; ++ch)
            EXPECT_NE(host.LaneBuffer(lane, ch, 0), host.LaneBuffer(lane, ch, 1));
}

// An "Enabled" switch turned while a build runs is built right after it, not lost.
TEST_F(RoutingGraph, RequestDuringABuildIsBuiltAfterIt)
{
    TestHost host;
    auto& a = Add(host, 0, 0, "Utility", 2);
    auto& b = Add(host, 0, 1, "Utility", 3);
    Build(host);
    ASSERT_EQ(host.GetNodeCount(), 2);
    Module(a).onSetup = [&] {
        std::thread other([&] {
            b.enabled.SetNormalized(0.0);
            host.BuildProcessingGraph(false);
        });
        other.join();
    };
    host.UpdateProcessingGraph();
    EXPECT_EQ(host.GetNodeCount(), 1);
    EXPECT_FALSE(b.active);
    EXPECT_EQ(NodeOf(host, b), -1);
}

TEST_F(RoutingGraph, ProcessingAllocatesNothingAndNeverWaits)
{
    TestHost host;
    auto& a = Add(host, 0, 0, "Utility", 2);
    Add(host, 1, 0, "Utility", 3, 100).inputIndex[0] = 0;
    Add(host, 0, 1, "Ratio").inputIndex[1] = 1;
    a.feedbackChannel = 0;
    Build(host);
    Block block(512);
    block.data[0][0] = 1;
    MTransportInfo record;
    host.ProcessBlock(block.in, block.out, block.frames, record);
    host.stateWatch->watched = std::this_thread::get_id();
    host.processingWatch->watched = std::this_thread::get_id();
    int64_t allocations = 0;
    {
        AllocationCounter counter;
        for (int i = 0; i < 4; ++i)
        {
            host.ProcessBlock(block.in, block.out, block.frames, record);
            block.Alias();
            block.Run(host);
        }
        allocations = counter.Allocations();
    }
    if (thrumwell::test::AllocationCountingAvailable())
    {
        EXPECT_EQ(allocations, 0);
    }
    EXPECT_EQ(host.stateWatch->waits.load(), 0);
    EXPECT_EQ(host.processingWatch->waits.load(), 0);
}
} // namespace

namespace
{
class StateModule : public LaneModule, public MSnapshotModule
{
public:
    explicit StateModule(const MInstanceDescriptor& d) : LaneModule(d, false) {}
    static MAudioPlugin* Create(const MInstanceDescriptor& d) { return new StateModule(d); }
    int32_t WriteSnapshot(void* record) override
    {
        if (record)
        {
            static_cast<uint8_t*>(record)[40] = 0x5A;
            static_cast<uint8_t*>(record)[41] = 1; // the record's own gain factor
        }
        return 48;
    }
    void ApplySnapshot(int32_t frames) override { applied = frames; }
    void PrepareSnapshotBlock(void* argument, void*) override { prepared = argument; }
    // The module's gain times the record's factor.
    int32_t ProcessSnapshot(void* record, float** inputs, float** outputs, int32_t frames) override
    {
        const float g = gain * static_cast<uint8_t*>(record)[41];
        for (int32_t ch = 0; ch < channelCount; ++ch)
            for (int32_t s = 0; s < frames; ++s)
                outputs[ch][s] = (inputs ? inputs[ch][s] : 0.0f) * g;
        return 0;
    }
    void SnapshotNotify(void* argument) override { notified = argument; }
    bool StartSnapshot(const MMIDIMessage&, void*) override
    {
        ++starts;
        return startAnswer;
    }
    void SnapshotEvent1(const MMIDIMessage&, void* record) override
    {
        ++events;
        EXPECT_EQ(static_cast<uint8_t*>(record)[40], 0x5A);
    }
    int starts = 0, events = 0, applied = 0;
    void *prepared = nullptr, *notified = nullptr;
    bool startAnswer = true;
};

// A lock held by another thread for the life of this object.
class HeldElsewhere
{
public:
    explicit HeldElsewhere(MLock& lock)
        : m_owner([&lock, this] {
              lock.Acquire(true, MLockGuard::Exclusive, false);
              m_held.set_value();
              m_release.get_future().wait();
              lock.Release(MLockGuard::Exclusive);
          })
    {
        m_held.get_future().wait();
    }
    ~HeldElsewhere()
    {
        m_release.set_value();
        m_owner.join();
    }

private:
    std::promise<void> m_held, m_release;
    std::thread m_owner;
};

class Snapshots : public RoutingGraph
{
protected:
    void SetUp() override
    {
        RoutingGraph::SetUp();
        MModuleType::InstallModuleCreator(Text("Utility"), &StateModule::Create);
    }
    static StateModule& State(const TestHost& host, int32_t i)
    {
        return static_cast<StateModule&>(host.GetProcessor(i).GetModule());
    }
    static uint8_t* RecordOf(std::vector<uint8_t>& snapshot, int32_t i)
    {
        int32_t offset;
        std::memcpy(&offset, snapshot.data() + MAudioPluginModular::kSnapshotHead + 4 * i, 4);
        return snapshot.data() + MAudioPluginModular::kSnapshotHead + offset;
    }
    static uint8_t& Active(std::vector<uint8_t>& snapshot, int32_t i)
    {
        return RecordOf(snapshot, i)[MAudioPluginModular::kSnapshotActive];
    }
    // A snapshot of a started note whose records are all active.
    std::vector<uint8_t> Started(TestHost& host)
    {
        std::vector<uint8_t> snapshot = Write(host);
        EXPECT_TRUE(host.StartSnapshot(noteOn, snapshot.data()));
        return snapshot;
    }
    // One block of a snapshot: 1 at sample 9 on the left, -1 on the right; the host's output
    // buffers hold an old block.
    static int32_t Run(TestHost& host, std::vector<uint8_t>& snapshot, Block& block, bool ownLanes)
    {
        block.data[0][9] = 1;
        block.data[1][9] = -1;
        if (block.out[0] != block.in[0])
            std::fill(block.data[4].begin(), block.data[4].end(), 0.25f);
        return host.ProcessSnapshot(nullptr, snapshot.data(), block.in, block.out, block.frames, ownLanes);
    }
    static std::vector<uint8_t> Write(TestHost& host)
    {
        std::vector<uint8_t> snapshot(size_t(host.WriteSnapshot(nullptr, 0)));
        host.WriteSnapshot(snapshot.data(), int32_t(snapshot.size()));
        return snapshot;
    }
    const MMIDIMessage noteOn{0, {0x90, 60, 100, 0}};
};

TEST_F(Snapshots, StartAndEventsSkipABusyModule)
{
    TestHost host;
    EXPECT_TRUE(host.StartSnapshot(noteOn, Write(host).data())); // no processors
    for (int32_t y = 0; y < 3; ++y)
        Add(host, 0, y, "Utility");
    Build(host);
    std::vector<uint8_t> snapshot = Write(host);
    EXPECT_EQ(snapshot.size(), size_t(72 + 3 * 4 + 3 * 48));
    Active(snapshot, 2) = 1;
    auto busy = std::make_unique<HeldElsewhere>(host.GetProcessor(1).GetModule().GetProcessingLock());
    EXPECT_FALSE(host.StartSnapshot(noteOn, snapshot.data()));
    EXPECT_EQ(State(host, 0).starts, 1);
    EXPECT_EQ(State(host, 2).starts, 0);
    EXPECT_EQ(Active(snapshot, 0), 1);
    EXPECT_EQ(Active(snapshot, 2), 1);
    Active(snapshot, 1) = 1;
    host.SnapshotEvent1(noteOn, snapshot.data());
    busy.reset();
    EXPECT_EQ(State(host, 0).events, 1);
    EXPECT_EQ(State(host, 1).events, 0);
    EXPECT_EQ(State(host, 2).events, 1);
}

TEST_F(Snapshots, RefusedOrInactiveRecordsGetNoEvents)
{
    TestHost host;
    Add(host, 0, 0, "Utility");
    auto& other = Add(host, 0, 1, "Utility");
    other.midiChannel = 2; // takes MIDI channel 2 only; the note is on channel 1
    Add(host, 0, 2, "Utility");
    Build(host);
    State(host, 2).startAnswer = false;
    std::vector<uint8_t> snapshot = Write(host);
    EXPECT_TRUE(host.StartSnapshot(noteOn, snapshot.data()));
    EXPECT_EQ(Active(snapshot, 0), 1);
    EXPECT_EQ(Active(snapshot, 1), 0);
    EXPECT_EQ(Active(snapshot, 2), 0);
    EXPECT_EQ(State(host, 1).starts, 0);
    host.SnapshotEvent1(noteOn, snapshot.data());
    EXPECT_EQ(State(host, 0).events + State(host, 1).events + State(host, 2).events, 1);
}

// A snapshot node reading the side-chain the host left out reads silence, with the snapshot's
// own lanes or the host's.
TEST_F(Snapshots, LeftOutSideChainReadsSilence)
{
    TestHost host;
    Add(host, 4, 0, "Utility"); // lane 4 starts with the side-chain
    Build(host);
    std::vector<uint8_t> snapshot = Started(host);
    ASSERT_TRUE(host.PrepareSnapshotLanes(snapshot.data()));
    for (bool ownLanes : {false, true})
    {
        SCOPED_TRACE(ownLanes);
        Block block(32);
        block.in[2] = block.in[3] = nullptr;
        block.data[0][5] = 1;
        EXPECT_EQ(Run(host, snapshot, block, ownLanes), 0);
        EXPECT_EQ(block.out[0][5], 1.0f); // lane 0 passes the input; lane 4 adds nothing
    }
    host.ReleaseSnapshot(snapshot.data());
}

TEST_F(Snapshots, StaleAfterARebuildOrABusyWrite)
{
    TestHost host;
    Add(host, 0, 0, "Utility");
    Build(host);
    std::vector<uint8_t> snapshot = Write(host);
    EXPECT_FALSE(host.IsSnapshotStale(snapshot.data()));
    host.UpdateProcessingGraph();
    EXPECT_TRUE(host.IsSnapshotStale(snapshot.data()));
    EXPECT_FALSE(host.StartSnapshot(noteOn, snapshot.data()));
    host.SnapshotEvent1(noteOn, snapshot.data());
    EXPECT_EQ(State(host, 0).starts + State(host, 0).events, 0);

    {
        HeldElsewhere busy(host.GetProcessor(0).GetModule().GetStateLock());
        snapshot = Write(host);
    }
    EXPECT_TRUE(host.IsSnapshotStale(snapshot.data()));

    // Storage sized before the graph grew: only a stale head, nothing past the storage.
    std::vector<uint8_t> small(size_t(host.WriteSnapshot(nullptr, 0)) + 16, 0xEE);
    Add(host, 0, 1, "Utility");
    Build(host);
    const int32_t capacity = int32_t(small.size()) - 16;
    EXPECT_GT(host.WriteSnapshot(small.data(), capacity), capacity);
    EXPECT_TRUE(host.IsSnapshotStale(small.data()));
    for (size_t i = size_t(capacity); i < small.size(); ++i)
        EXPECT_EQ(small[i], 0xEE) << i;

    // While a graph build holds the host's processing lock the nodes may change: every
    // operation beside the audio thread lets the snapshot be.
    snapshot = Write(host);
    HeldElsewhere building(host.GetProcessingLock());
    EXPECT_FALSE(host.StartSnapshot(noteOn, snapshot.data()));
    host.SnapshotEvent1(noteOn, snapshot.data());
    host.ApplySnapshot(64);
    Block block(64);
    EXPECT_EQ(host.ProcessSnapshot(nullptr, snapshot.data(), block.in, block.out, 64, false), 3);
    EXPECT_EQ(State(host, 0).starts + State(host, 0).events + State(host, 0).applied, 0);
}
} // namespace

namespace
{
// Each node's record decides its processing: the second Utility's record triples its gain.
TEST_F(Snapshots, ProcessTheChainWithEachRecord)
{
    TestHost host;
    Add(host, 0, 0, "Utility", 2);
    Add(host, 0, 1, "Utility", 3);
    Build(host);
    std::vector<uint8_t> snapshot = Started(host);
    RecordOf(snapshot, 1)[41] = 5;
    host.ApplySnapshot(48);
    EXPECT_EQ(State(host, 1).applied, 48);
    int argument = 0;
    host.SnapshotNotify(&argument);
    EXPECT_EQ(State(host, 0).notified, &argument);

    Block unprepared(64);
    EXPECT_EQ(Run(host, snapshot, unprepared, true), 3); // no lane buffers of its own yet
    ASSERT_TRUE(host.PrepareSnapshotLanes(snapshot.data()));
    for (bool ownLanes : {false, true})
        for (bool inPlace : {false, true})
        {
            SCOPED_TRACE(testing::Message() << ownLanes << inPlace);
            Block block(64);
            if (inPlace)
                block.Alias();
            int32_t* marker = &argument;
            EXPECT_EQ(host.ProcessSnapshot(marker, snapshot.data(), block.in, block.out, 0, ownLanes), 0);
            EXPECT_EQ(State(host, 1).prepared, marker);
            EXPECT_EQ(Run(host, snapshot, block, ownLanes), 0);
            EXPECT_EQ(block.out[0][9], 30.0f);
            EXPECT_EQ(block.out[1][9], -30.0f);
            EXPECT_EQ(block.out[0][8], 0.0f);
        }
    // A block longer than the lane buffers goes through in pieces.
    Block longBlock(3000);
    longBlock.data[0][2500] = 1;
    EXPECT_EQ(Run(host, snapshot, longBlock, true), 0);
    EXPECT_EQ(longBlock.data[4][2500], 30.0f);
    host.ReleaseSnapshot(snapshot.data());
    EXPECT_EQ(Run(host, snapshot, longBlock, true), 3);

    host.UpdateProcessingGraph();
    Block stale(64);
    EXPECT_EQ(Run(host, snapshot, stale, false), 3);
    EXPECT_FALSE(host.PrepareSnapshotLanes(snapshot.data()));
}

TEST_F(Snapshots, InactiveMutedBusyAndUnsupportedNodes)
{
    struct Case
    {
        const char* label;
        std::function<void(TestHost&, std::vector<uint8_t>&)> change;
        int32_t answer;
        float expected;
    };
    const std::vector<Case> cases = {
        {"an inactive record hands its input on",
         [](TestHost&, std::vector<uint8_t>& s) { Active(s, 1) = 0; }, 0, 2},
        {"a bypassed module hands its input on",
         [](TestHost& host, std::vector<uint8_t>&) { host.GetProcessor(1).GetModule().SetBypass(true); }, 0,
         2},
        {"a processor left out by its bypass hands its input on",
         [](TestHost& host, std::vector<uint8_t>&) {
             host.GetProcessor(1).dwb = true;
             host.GetProcessor(1).GetModule().SetBypass(true);
         },
         0, 2},
        {"a muted processor is silent",
         [](TestHost& host, std::vector<uint8_t>&) { host.GetProcessor(1).mute = true; }, 0, 0},
        {"an inactive muted processor is silent",
         [](TestHost& host, std::vector<uint8_t>& s) {
             host.GetProcessor(1).mute = true;
             Active(s, 1) = 0;
         },
         0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        TestHost host;
        Add(host, 0, 0, "Utility", 2);
        Add(host, 0, 1, "Utility", 3);
        Build(host);
        std::vector<uint8_t> snapshot = Started(host);
        c.change(host, snapshot);
        Block block(64);
        EXPECT_EQ(Run(host, snapshot, block, false), c.answer);
        EXPECT_EQ(block.out[0][9], c.expected);
        EXPECT_EQ(block.out[1][9], -c.expected);
    }

    // A module whose locks are busy gives silence for the block; one without records answers 3.
    TestHost host;
    Add(host, 0, 0, "Utility", 2);
    Add(host, 0, 1, "Utility", 3);
    Build(host);
    std::vector<uint8_t> snapshot = Started(host);
    {
        HeldElsewhere busy(host.GetProcessor(1).GetModule().GetProcessingLock());
        Block block(64);
        EXPECT_EQ(Run(host, snapshot, block, false), 0);
        EXPECT_EQ(block.out[0][9], 0.0f);
    }
    Add(host, 0, 2, "Equalizer");
    Build(host);
    snapshot = Started(host);
    Block block(64);
    EXPECT_EQ(Run(host, snapshot, block, false), 3);
}

TEST_F(Snapshots, ProcessingAllocatesNothingAndNeverWaits)
{
    TestHost host;
    Add(host, 0, 0, "Utility", 2);
    Add(host, 1, 0, "Utility", 3, 100).inputIndex[0] = 0;
    Build(host);
    std::vector<uint8_t> snapshot = Started(host);
    ASSERT_TRUE(host.PrepareSnapshotLanes(snapshot.data()));
    Block block(512);
    Run(host, snapshot, block, true);
    host.stateWatch->watched = std::this_thread::get_id();
    host.processingWatch->watched = std::this_thread::get_id();
    int64_t allocations = 0;
    {
        AllocationCounter counter;
        for (bool ownLanes : {false, true})
        {
            host.ApplySnapshot(block.frames);
            EXPECT_EQ(Run(host, snapshot, block, ownLanes), 0);
            block.Alias();
            EXPECT_EQ(Run(host, snapshot, block, ownLanes), 0);
        }
        allocations = counter.Allocations();
    }
    if (thrumwell::test::AllocationCountingAvailable())
    {
        EXPECT_EQ(allocations, 0);
    }
    EXPECT_EQ(host.stateWatch->waits.load(), 0);
    EXPECT_EQ(host.processingWatch->waits.load(), 0);
    host.ReleaseSnapshot(snapshot.data());
}
} // namespace
