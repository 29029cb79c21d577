// The built plug-in libraries, loaded by the test host exactly as a Linux host loads them.
// Every scenario runs through each entry point.

#include "MPluginHost.h"
#include "support/NestedHostCalls.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <set>

namespace
{
struct Format
{
    const char* name;
    std::unique_ptr<MPluginHost> (*make)();
    const char* path;
};

std::vector<Format> Formats()
{
    std::vector<Format> formats{{"VST2", MMakeVST2Host, THRUMWELL_VST2_LIBRARY}};
#ifdef THRUMWELL_VST3_BUNDLE
    formats.push_back({"VST3", MMakeVST3Host, THRUMWELL_VST3_BUNDLE});
#endif
    return formats;
}

class PluginLibrary : public testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        host = GetParam().make();
        std::string error;
        ASSERT_TRUE(host->Open(GetParam().path, error)) << error;
        info = host->Scan();
        ASSERT_TRUE(host->Setup(48000, 256, 2));
        host->TakeCalls();
    }
    uint32_t Row(const std::string& name) const
    {
        for (size_t i = 0; i < info.parameterNames.size(); ++i)
            if (info.parameterNames[i] == name)
                return info.parameterIds[i];
        ADD_FAILURE() << "no parameter " << name;
        return 0;
    }
    // A block of a constant input; returns the first output channel's samples.
    std::vector<float> Run(float level, const std::vector<MHostMIDI>& midi = {},
                           const std::vector<MHostAutomation>& automation = {}, int32_t frames = 64)
    {
        std::vector<std::vector<float>> in(2, std::vector<float>(size_t(frames), level));
        std::vector<std::vector<float>> out(2, std::vector<float>(size_t(frames), -9.0f));
        host->Process(in, out, midi, automation);
        return out[0];
    }
    std::unique_ptr<MPluginHost> host;
    MHostPluginInfo info;
};

TEST_P(PluginLibrary, ScanShowsTheEffect)
{
    EXPECT_EQ(info.name, "Thrumwell");
    EXPECT_EQ(info.inputs, 2);
    EXPECT_EQ(info.outputs, 2);
    EXPECT_TRUE(info.midiIn);
    EXPECT_TRUE(info.midiOut);
    // Two rows; VST3 adds "Bypass" and one MIDI controller parameter per controller.
    EXPECT_EQ(info.parameters, std::string(GetParam().name) == "VST2" ? 2 : 2 + 1 + 130);
    ASSERT_GE(info.parameterNames.size(), 2u);
    EXPECT_EQ(info.parameterNames[0], "Gain");
    EXPECT_EQ(info.parameterNames[1], "Balance");
}

TEST_P(PluginLibrary, ProcessesWithAutomation)
{
    std::vector<float> out = Run(0.5f);
    EXPECT_FLOAT_EQ(out[10], 0.5f);
    // Gain 0..2: normalized 0.25 is gain 0.5.
    Run(0.5f, {}, {{Row("Gain"), 0, 0.25}});
    out = Run(0.5f);
    EXPECT_NEAR(out[63], 0.25f, 1e-4);
    EXPECT_NEAR(host->GetParameter(Row("Gain")), 0.25, 1e-6);
}

TEST_P(PluginLibrary, MIDIGoesInAndComesBack)
{
    Run(0.0f, {{5, {0x90, 60, 100}}});
    Run(0.0f);
    const std::vector<MHostMIDI> midi = host->TakeMIDI();
    ASSERT_EQ(midi.size(), 1u);
    EXPECT_EQ(midi[0].bytes[0], 0x90);
    EXPECT_EQ(midi[0].bytes[1], 60);
    EXPECT_EQ(midi[0].bytes[2], 100);
}

TEST_P(PluginLibrary, StateRoundTripsByteForByte)
{
    host->SetParameter(Row("Gain"), 0.75);
    host->SetParameter(Row("Balance"), 0.25);
    const std::vector<uint8_t> saved = host->SaveState();
    ASSERT_FALSE(saved.empty());

    std::unique_ptr<MPluginHost> fresh = GetParam().make();
    std::string error;
    ASSERT_TRUE(fresh->Open(GetParam().path, error)) << error;
    fresh->Scan();
    fresh->Setup(48000, 256, 2);
    EXPECT_NEAR(fresh->GetParameter(Row("Gain")), 0.5, 1e-6);
    ASSERT_TRUE(fresh->LoadState(saved));
    EXPECT_NEAR(fresh->GetParameter(Row("Gain")), 0.75, 1e-6);
    EXPECT_NEAR(fresh->GetParameter(Row("Balance")), 0.25, 1e-6);
    EXPECT_EQ(fresh->SaveState(), saved);
    // The loaded values reach the processing: gain 1.5, the left side untouched by the balance.
    std::vector<std::vector<float>> in(2, std::vector<float>(64, 0.5f)), out(2, std::vector<float>(64));
    for (int i = 0; i < 3; ++i)
        fresh->Process(in, out, {}, {});
    EXPECT_NEAR(out[0][63], 0.75f, 1e-4);

    // A damaged chunk is refused and changes nothing.
    std::vector<uint8_t> damaged(saved.begin(), saved.begin() + long(saved.size() / 2));
    EXPECT_FALSE(fresh->LoadState(damaged));
    EXPECT_NEAR(fresh->GetParameter(Row("Gain")), 0.75, 1e-6);
    EXPECT_FALSE(fresh->LoadState({1, 2, 3}));
}

TEST_P(PluginLibrary, ParameterTextsFitTheirBuffers)
{
    host->SetParameter(Row("Gain"), 0.123456);
    const std::string text = host->GetParameterText(Row("Gain"));
    EXPECT_FALSE(text.empty());
    if (std::string(GetParam().name) == "VST2")
    {
        EXPECT_LE(text.size(), 7u); // 8 bytes with the terminator, the fence behind untouched
    }
}

TEST_P(PluginLibrary, AudioThreadMakesOnlyAllowedCallsAndNoAllocations)
{
    Run(0.1f, {{0, {0x90, 64, 1}}}, {{Row("Gain"), 3, 0.4}});
    const std::set<std::string> allowed{"audioMasterGetTime", "audioMasterProcessEvents",
                                        "audioMasterGetCurrentProcessLevel"};
    for (const MHostCall& call : host->TakeCalls())
        if (call.audioThread)
        {
            EXPECT_TRUE(allowed.count(call.name) != 0) << call.name << " from the audio thread";
        }

    if (!thrumwell::test::AllocationCountingAvailable())
        return;
    int64_t allocations = -1;
    host->processWrapper = [&](const std::function<void()>& call) {
        thrumwell::test::AllocationCounter counter;
        call();
        allocations = counter.Allocations();
    };
    Run(0.1f, {{1, {0x90, 62, 90}}}, {});
    Run(0.1f);
    EXPECT_EQ(allocations, 0);
}

// A host must not allocate per block either: its buffers and event room are made at set-up.
// The whole Process call is counted, the host's part with the plug-in's, on the calling thread.
TEST_P(PluginLibrary, HostProcessAllocatesNothingPerBlock)
{
    if (!thrumwell::test::AllocationCountingAvailable())
        GTEST_SKIP() << "allocation counting is not available in this build";
    host->audioOnCallingThread = true;
    struct Case
    {
        const char* name;
        std::vector<MHostMIDI> midi;
        std::vector<MHostAutomation> automation;
        int32_t frames;
    };
    const std::vector<Case> cases{{"plain", {}, {}, 64},
                                  {"automation and MIDI", {{2, {0x90, 62, 90}}}, {{Row("Gain"), 3, 0.4}}, 64},
                                  {"shorter block", {}, {{Row("Balance"), 0, 0.5}}, 17},
                                  {"full block", {{0, {0x80, 62, 0}}}, {}, 256}};
    for (const Case& c : cases)
    {
        std::vector<std::vector<float>> in(2, std::vector<float>(size_t(c.frames), 0.1f));
        std::vector<std::vector<float>> out(2, std::vector<float>(size_t(c.frames), 0.0f));
        host->Process(in, out, c.midi, c.automation);
        host->TakeMIDI();
        int64_t allocations = -1;
        {
            thrumwell::test::AllocationCounter counter;
            host->Process(in, out, c.midi, c.automation);
            allocations = counter.Allocations();
        }
        host->TakeMIDI();
        EXPECT_EQ(allocations, 0) << c.name;
    }
}

TEST_P(PluginLibrary, BypassAndCapabilities)
{
    if (std::string(GetParam().name) == "VST2")
    {
        EXPECT_FALSE(host->SetBypass(true)); // VST2 hosts are told "bypass" is not done
        const struct
        {
            const char* text;
            int32_t answer;
        } cases[] = {{"bypass", -1},       {"receiveVstTimeInfo", 1},  {"receiveVstMidiEvent", 1},
                     {"sendVstEvents", 1}, {"plugAsChannelInsert", 1}, {"ReceiveVstTimeInfo", 0},
                     {"offline", 0}};
        for (const auto& c : cases)
            EXPECT_EQ(host->CanDo(c.text), c.answer) << c.text;
    }
    else
    {
        ASSERT_TRUE(host->SetBypass(true));
        std::vector<float> out;
        for (int i = 0; i < 40; ++i) // past the bypass crossfade
            out = Run(0.5f, {}, {{Row("Gain"), 0, 0.0}});
        EXPECT_NEAR(out[63], 0.5f, 1e-4);
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, PluginLibrary, testing::ValuesIn(Formats()),
                         [](const testing::TestParamInfo<Format>& p) { return std::string(p.param.name); });

// Plug-ins from Debian that nobody here wrote check the host-side declarations: a VST2 one and
// a VST3 one whose controller is a class of its own (a mono effect on the host's stereo buffers).
TEST(DebianPlugin, ProcessesAudioThroughOurHost)
{
    struct Case
    {
        const char* format;
        std::unique_ptr<MPluginHost> (*make)();
        std::vector<const char*> candidates;
        const char* package;
    };
    const Case cases[] = {
        {"VST2",
         MMakeVST2Host,
         {"/usr/lib/vst/MaBitcrush-vst.so", "/usr/lib/vst/3BandEQ-vst.so", "/usr/lib/vst/PingPongPan-vst.so"},
         "dpf-plugins-vst"},
        {"VST3", MMakeVST3Host, {"/usr/lib/vst3/ZamEQ2.vst3"}, "zam-plugins"},
    };
    // How other makers' plug-ins call back is theirs: ZamEQ2 restarts its component inside
    // setState, which this test host records but does not hold against it.
    struct Kept
    {
        decltype(MPluginHost::nestedCallFailure) failure;
        ~Kept() { MPluginHost::nestedCallFailure = failure; }
    } kept{std::exchange(MPluginHost::nestedCallFailure, nullptr)};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        std::string path;
        for (const char* candidate : c.candidates)
            if (std::filesystem::exists(candidate))
                path = candidate;
        if (path.empty())
        {
            std::cout << "no Debian " << c.format << " plug-in installed (scripts/setup-deps installs "
                      << c.package << ")\n";
            continue;
        }
        std::unique_ptr<MPluginHost> host = c.make();
        std::string error;
        ASSERT_TRUE(host->Open(path, error)) << error;
        const MHostPluginInfo info = host->Scan();
        EXPECT_FALSE(info.name.empty());
        EXPECT_GE(info.outputs, 1);
        EXPECT_GE(info.parameters, 1);
        ASSERT_TRUE(host->Setup(48000, 512, 2));
        double energy = 0;
        for (int block = 0; block < 8; ++block)
        {
            std::vector<std::vector<float>> in(2, std::vector<float>(512)),
                out(2, std::vector<float>(512, 0.0f));
            for (int i = 0; i < 512; ++i)
                in[0][size_t(i)] = in[1][size_t(i)] = 0.5f * float(std::sin(0.05 * (block * 512 + i)));
            host->Process(in, out, {}, {});
            for (float x : out[0])
            {
                ASSERT_TRUE(std::isfinite(x));
                energy += double(x) * x;
            }
        }
        EXPECT_GT(energy, 1.0);
        if (c.make == MMakeVST3Host)
        {
            EXPECT_TRUE(host->LoadState(host->SaveState())) << "the state through the separate controller";
        }
        host->Close();
    }
}

// An Open that fails after the component and its processor were made reports why, and the
// host lets go of what it made: a Close, a second Close and the host's end stay quiet.
TEST(VST3Host, AFailedOpenClosesCleanly)
{
    std::unique_ptr<MPluginHost> host = MMakeVST3Host();
    std::string error;
    ASSERT_FALSE(host->Open(THRUMWELL_CONTROLLERLESS_VST3, error));
    EXPECT_EQ(error, "no edit controller");
    host->Close();
    host->Close();
    ASSERT_FALSE(host->Open(THRUMWELL_CONTROLLERLESS_VST3, error));
    host.reset();
}
} // namespace
