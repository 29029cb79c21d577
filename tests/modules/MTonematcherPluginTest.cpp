/*
 * Runs an equalizer module with built-in curve capture from creation through sound, storage and
 * capture, and checks each against exact or tightly bounded results. The fixture's Make builds a
 * fresh module and input, Run sends that input through once, and the tests compare the output or
 * look into the engine. Band edits are written straight into the band, then announced with
 * MarkChanged and ParametersChanged before the next block. A capture is switched on, fed blocks
 * and then taken or switched off, after which its curve is read from SourceAnalysis or
 * TargetAnalysis.
 */
#include "support/AllocationCounter.h"

#include "modular/host/MModuleType.h"
#include "modules/equalizer/MTonematcherPlugin.h"
#include "storage/settings/MXMLItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
constexpr double kPluginRate = 44100;
// Short against the analyzer's FFT, so captures need many blocks: 40 of them give 10240 samples,
// two and a half times the 4096 points used at 44.1 kHz.
constexpr int32_t kPluginBlock = 256;

class EqualizerModuleFixture : public ::testing::Test
{
protected:
    // Replaces the module outright, so a second call within a test drops all earlier state; the
    // storage tests rely on that before loading. Channel count and rates come before
    // SetupChannelBuffers, which sizes by them.
    void Make(int32_t channels)
    {
        module = std::make_unique<MTonematcherPlugin>(MInstanceDescriptor{nullptr, "MTonematcher", "EQ"});
        module->channelCount = channels;
        module->sampleRate = module->processingRate = kPluginRate;
        module->SetupChannelBuffers();
        module->ParametersChanged();
        in.assign(size_t(channels), std::vector<float>(kPluginBlock));
        out.assign(size_t(channels), std::vector<float>(kPluginBlock));
        // Channel c runs at c + 1 times 0.07 radians per sample, about 491 Hz and 983 Hz for
        // stereo, so swapped channels would show. Run feeds this same buffer again each time, so
        // the phase restarts at every block.
        for (size_t c = 0; c < in.size(); ++c)
            for (int32_t i = 0; i < kPluginBlock; ++i)
                in[c][size_t(i)] = float(0.5 * std::sin(0.07 * i * double(c + 1)));
    }
    void Run()
    {
        // Pointer tables on the stack keep Run itself free of allocations, which the counting
        // tests depend on. Make must not be given more than eight channels.
        float* ip[8] = {};
        float* op[8] = {};
        for (size_t c = 0; c < in.size(); ++c)
        {
            ip[c] = in[c].data();
            op[c] = out[c].data();
        }
        module->ProcessBasicPlugin(ip, op, kPluginBlock);
    }

    // Band index alone changed to gain dB, taken over at the next block.
    void Boost(int32_t index, double gain)
    {
        MEqBandSet& band = *module->equalizer.bands[size_t(index)];
        band.enabled = true;
        // Gain and its smoothed counterpart get the same value, so the two do not differ when the
        // next block starts.
        band.gain = band.smoothedGain = gain;
        module->equalizer.MarkChanged();
        module->ParametersChanged();
    }

    std::unique_ptr<MTonematcherPlugin> module;
    std::vector<std::vector<float>> in, out;
};

// Returns the first parameter whose display name matches, or null when there is none. The pointer
// belongs to the plugin and must not outlive it.
MParameter* FindParameter(MAudioPlugin& plugin, const char* name)
{
    for (int32_t i = 0; i < plugin.parameterList.GetCount(); ++i)
        if (plugin.parameterList[i]->displayName == MString::FromCString(name))
            return plugin.parameterList[i];
    return nullptr;
}
} // namespace

TEST(EqualizerModuleRegistry, TheRegistryBuildsTheEqualizerWithItsParameters)
{
    MTonematcherPlugin::Register();
    // The second name, "Equalizer", is the one the creator is found under.
    MModuleType type(MString("Eq"), MString("Equalizer"), MString(), MString("EQ & filters"), nullptr, 2, 1,
                     false);
    std::unique_ptr<MAudioPlugin> made(type.CreateModule(MInstanceDescriptor{nullptr, "MTonematcher", "EQ"}));
    auto* eq = dynamic_cast<MTonematcherPlugin*>(made.get());
    ASSERT_NE(eq, nullptr);
    // The creator table is shared by the process, so this puts a null creator back under the same
    // key. The instance in made already exists and is not affected; a test that creates by name
    // has to register first.
    MModuleType::InstallModuleCreator(MString("Equalizer"), nullptr);

    EXPECT_EQ(eq->equalizer.bandCount, 10);
    EXPECT_EQ(eq->engine.maxAdaptionBars.max, 10);
    // Ranges and initial values are in the parameter's own unit, not normalized to 0..1.
    struct Row
    {
        const char* name;
        const char* key;
        double min, max, initial;
    };
    const Row rows[] = {{"Dry/Wet", "Depth", 0, 1, 1},
                        {"Shift", "Shift", -24, 24, 0},
                        {"Gain", "Gain", -24, 24, 0},
                        {"Soft saturation", "SoftSaturation", 0, 1, 0},
                        {"Smoothness", "smooth", 0, 0.2, 0.05},
                        {"Average length", "average", 0, 5, 0.3},
                        {"Nonlinear gain", "NonlinearGain", 0, 1, 0},
                        {"RESERVED1", "slope", 0, 6, 3},
                        {"RESERVED2", "overlap", 0, 0.8, 0.5},
                        {"RESERVED4", "analyzergain", -24, 24, 0}};
    for (const Row& row : rows)
    {
        MParameter* p = FindParameter(*eq, row.name);
        ASSERT_NE(p, nullptr) << row.name;
        EXPECT_EQ(p->shortId, MString::FromCString(row.key)) << row.name;
        // A parameter of another kind has its name and key checked, but its range columns are
        // passed over.
        auto* real = dynamic_cast<MRealParameter*>(p);
        if (!real)
            continue;
        EXPECT_EQ(real->value.min, row.min) << row.name;
        EXPECT_EQ(real->value.max, row.max) << row.name;
        // The comparison is exact: 0.05 has to come back as the very same double.
        EXPECT_EQ(real->value.GetNumber(), row.initial) << row.name;
    }
    // These are checked for presence alone, without key or range.
    EXPECT_NE(FindParameter(*eq, "RESERVED3"), nullptr);
    EXPECT_NE(FindParameter(*eq, "RESERVED5"), nullptr);
    EXPECT_NE(FindParameter(*eq, "Gain 10"), nullptr);
}

TEST_F(EqualizerModuleFixture, FlatBandsPassTheSignalAndABandChangesIt)
{
    Make(2);
    Run();
    for (size_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < kPluginBlock; ++i)
            ASSERT_NEAR(out[c][size_t(i)], in[c][size_t(i)], 1e-6);
    // The tail is 1024 samples plus 1024 for each enabled band, here 2048. A flat band counts too,
    // although it leaves the signal as it was.
    EXPECT_EQ(module->GetTailSize(), 1024 + 1024 * 1); // the middle band is on by default

    for (auto& band : module->equalizer.bands)
        band->enabled = false;
    // The enabled flags take effect on the tail at once, with no MarkChanged in between.
    EXPECT_EQ(module->GetTailSize(), 1024);
    MEqBandSet& band = *module->equalizer.bands[3];
    band.enabled = true;
    band.gain = band.smoothedGain = 12;
    // Band frequencies are held as log10 of Hz, so 300 Hz is stored as about 2.477.
    band.frequency = band.smoothedFrequency = std::log10(300.0);
    module->equalizer.MarkChanged();
    module->ParametersChanged();
    Run();
    double difference = 0;
    for (int32_t i = 0; i < kPluginBlock; ++i)
        difference = std::max(difference, double(std::fabs(out[0][size_t(i)] - in[0][size_t(i)])));
    // A tenth of the 0.5 input amplitude, far above the 1e-6 allowed for flat bands, so rounding
    // cannot pass for a working band.
    EXPECT_GT(difference, 0.05);
}

TEST_F(EqualizerModuleFixture, ProcessingWithACaptureRunningDoesNotAllocate)
{
    if (!thrumwell::test::AllocationCountingAvailable())
        GTEST_SKIP() << "allocation counting unavailable";
    Make(2);
    module->engine.SetCapturing(true, false, false);
    module->equalizer.bands[2]->enabled = true;
    module->equalizer.MarkChanged();
    module->ParametersChanged();
    Run(); // the band layout settles
    thrumwell::test::AllocationCounter counter;
    for (int32_t block = 0; block < 40; ++block)
    {
        // Called for each block so that taking over parameters is counted along with the
        // processing.
        module->ParametersChanged();
        Run();
    }
    EXPECT_EQ(counter.Allocations(), 0);
    // Shows that the analyzer really worked during the counted blocks; without it, a capture that
    // did nothing would also report zero allocations.
    EXPECT_GT(module->engine.analyzer.frames, 0);
}

// An instance that never captures makes no analyzer; the first capture makes it for the rate
// then set, and it analyses bit for bit as one made at set-up.
TEST_F(EqualizerModuleFixture, TheAnalyzerIsMadeByTheFirstCapture)
{
    Make(2);
    // The rate changes before any capture, so the later checks can tell whether the analyzer picks
    // up this rate or the one from Make.
    module->sampleRate = module->processingRate = 96000;
    module->SetupChannelBuffers();
    EXPECT_EQ(module->engine.analyzer.blockSize, 0);
    EXPECT_EQ(module->engine.analyzer.fft.size, 0);
    EXPECT_TRUE(module->engine.analyzer.power.empty());
    Run(); // nothing to feed, nothing fed

    MTonematcherPlugin eager(MInstanceDescriptor{nullptr, "MTonematcher", "EQ"});
    eager.channelCount = 2;
    eager.sampleRate = eager.processingRate = 96000;
    eager.SetupChannelBuffers();
    // Sets up the analyzer ahead of the capture, giving the reference that the lazily made one
    // must equal.
    eager.engine.analyzer.SetSampleRate(96000);
    eager.ParametersChanged();

    module->engine.SetCapturing(true, false, false);
    eager.engine.SetCapturing(true, false, false);
    EXPECT_EQ(module->engine.analyzer.fft.size, 8192);
    std::vector<float> o0(kPluginBlock), o1(kPluginBlock);
    float* ip[2] = {in[0].data(), in[1].data()};
    float* op[2] = {o0.data(), o1.data()};
    // 80 blocks are 20480 samples, two and a half times the 8192-point FFT used at 96 kHz. Both
    // instances read the same input, so their averages can be compared exactly.
    for (int32_t block = 0; block < 80; ++block)
    {
        Run();
        eager.ProcessBasicPlugin(ip, op, kPluginBlock);
    }
    ASSERT_TRUE(module->engine.TakeCapture(false));
    ASSERT_TRUE(eager.engine.TakeCapture(false));
    const float* captured = module->engine.SourceAnalysis();
    EXPECT_TRUE(
        std::equal(captured, captured + MTonematcherAnalysis::kPoints, eager.engine.SourceAnalysis()));

    // Once made, it follows the rate.
    module->sampleRate = module->processingRate = kPluginRate;
    // The same call left the analyzer empty before the first capture; now that it exists, it is
    // resized, from 8192 to 4096 points.
    module->SetupChannelBuffers();
    EXPECT_EQ(module->engine.analyzer.fft.size, 4096);
}

TEST_F(EqualizerModuleFixture, DefaultsWriteNoPanelFlagsAndSettingsRoundTrip)
{
    Make(2);
    MXMLItem saved(MString("module"));
    MStoreContext first{MStoreContext::Save, &saved};
    module->Store(first);
    // A panel flag at its default leaves no attribute, whereas the two sub-items below are written
    // even by an untouched module.
    for (const char* key : {"CollapsedBandsPanel", "CollapsedTonematcherPanel", "BandsShapeGraphEnabled"})
        EXPECT_EQ(saved.FindAttribute(MXMLKey(MString::FromCString(key))), nullptr) << key;
    ASSERT_NE(saved.FindSubItem(MString("Tonematcher")), nullptr);
    ASSERT_NE(saved.FindSubItem(MString("Analyzer13")), nullptr);

    module->collapsedBandsPanel = false;
    module->engine.maxAdaptionBars.SetNumber(7);
    module->engine.sourceDefined = true;
    // A ramp gives each point its own value, so a shifted or cut curve would show: point 1000
    // holds -1000 / 10 = -100.
    for (int32_t i = 0; i < 1024; ++i)
        module->engine.SourceAnalysis()[i] = float(-i) / 10;
    module->equalizer.bands[1]->gain = 5;
    MXMLItem changed(MString("module"));
    MStoreContext save{MStoreContext::Save, &changed};
    module->Store(save);

    // A fresh module, so the values checked below can come only from the stored tree or from
    // defaults.
    Make(2);
    MStoreContext load{0, &changed};
    module->Store(load);
    EXPECT_FALSE(module->collapsedBandsPanel);
    EXPECT_EQ(module->engine.maxAdaptionBars.GetNumber(), 7);
    EXPECT_TRUE(module->engine.sourceDefined);
    // The two curves are flagged separately: storing a source must not make the target look
    // defined.
    EXPECT_FALSE(module->engine.targetDefined);
    EXPECT_EQ(module->engine.SourceAnalysis()[1000], -100.0f);
    EXPECT_EQ(module->equalizer.bands[1]->gain, 5);
}

// The captured curves take memory only in an instance whose state or capture holds them: a
// module made or loaded without them has none until something asks, and a load that brings
// them makes them.
TEST_F(EqualizerModuleFixture, TheAnalysesAreMadeOnlyWhereAStateOrCaptureHoldsThem)
{
    if (!thrumwell::test::AllocationCountingAvailable())
        GTEST_SKIP() << "allocation counting unavailable in this build";
    Make(2);
    std::vector<std::unique_ptr<MXMLItem>> states;
    // The pass without a capture has to come first, because both passes save the same module and
    // the second one changes it. states[0] is therefore the plain state and states[1] the one with
    // a curve.
    for (bool capture : {false, true})
    {
        if (capture)
        {
            module->engine.sourceDefined = true;
            module->engine.SourceAnalysis()[1000] = -100.0f;
        }
        states.push_back(std::make_unique<MXMLItem>(MString("module")));
        MStoreContext save{MStoreContext::Save, states.back().get()};
        module->Store(save);
    }
    for (bool capture : {false, true})
    {
        Make(2);
        MStoreContext load{0, states[capture ? 1 : 0].get()};
        module->Store(load);
        // Counting starts after the load, so memory the load itself takes for a stored curve is
        // not included.
        thrumwell::test::AllocationCounter counter;
        EXPECT_EQ(module->engine.SourceAnalysis()[1000], capture ? -100.0f : 0.0f);
        EXPECT_EQ(module->engine.TargetAnalysis()[1000], 0.0f);
        // Without a capture in the state, made on first use, once for both curves.
        EXPECT_EQ(counter.Allocations(), capture ? 0 : 1) << capture;
    }
}

TEST_F(EqualizerModuleFixture, LegacyAnalysesInTheModuleItemLoadCrossed)
{
    Make(2);
    MXMLItem legacy(MString("module"));
    // Different levels and lengths tell the two curves apart after loading. The sizes below are in
    // bytes: 1024 floats make 4096, 512 floats make 2048.
    std::vector<float> material(1024, -3.0f), wanted(512, -7.0f);
    legacy.SetAttributeInt(MXMLKey(MString("TargetAnalysisDefined")), 1);
    legacy.AddSubItem(MString("TargetAnalysis"))->GetValue().SetBuffer(material.data(), 4096, false);
    legacy.SetAttributeInt(MXMLKey(MString("SourceAnalysisDefined")), 1);
    legacy.AddSubItem(MString("SourceAnalysis"))->GetValue().SetBuffer(wanted.data(), 2048, false);
    MStoreContext load{0, &legacy};
    module->Store(load);
    EXPECT_TRUE(module->engine.sourceDefined);
    EXPECT_TRUE(module->engine.targetDefined);
    // Crossed means that the stored TargetAnalysis, at -3, arrives as the engine's source, and the
    // stored SourceAnalysis, at -7, as its target.
    EXPECT_EQ(module->engine.SourceAnalysis()[17], -3.0f);
    // 512 stored values stretch to 1024.
    EXPECT_EQ(module->engine.TargetAnalysis()[1023], -7.0f);
    // Point 600 lies past the 512 stored values, so a plain copy without stretching would not
    // reach it.
    EXPECT_EQ(module->engine.TargetAnalysis()[600], -7.0f);
}

TEST_F(EqualizerModuleFixture, ACaptureBypassesTheBandsAndReadsTheReferenceInput)
{
    Make(2);
    Boost(5, 12);
    // Must precede the reading of blockSize, which stays 0 until a first capture has made the
    // analyzer.
    module->engine.SetCapturing(true, false, true);
    // With two stereo buses the four input pointers are main left and right, then reference left
    // and right. Left mode therefore analyses buffers[2].
    module->inputBusCount = 2;
    module->engine.analyzer.channelMode = MTonematcherAnalyzer::Left;

    // Main input, then the reference input: a full analyzer frame of each.
    const int32_t n = module->engine.analyzer.blockSize;
    std::vector<std::vector<float>> buffers(4, std::vector<float>(size_t(n), 0.0f));
    for (int32_t i = 0; i < n; ++i)
    {
        buffers[0][size_t(i)] = float(0.3 * std::sin(2 * M_PI * 865 * i / kPluginRate)); // at the band
        // The tones differ so that the peak of the curve tells which bus was analysed: 865 Hz
        // would mean the main input, 3000 Hz the reference.
        buffers[2][size_t(i)] = float(std::sin(2 * M_PI * 3000 * i / kPluginRate));
    }
    std::vector<float> o0(static_cast<size_t>(n)), o1(static_cast<size_t>(n));
    float* ip[4] = {buffers[0].data(), buffers[1].data(), buffers[2].data(), buffers[3].data()};
    float* op[2] = {o0.data(), o1.data()};
    module->ProcessBasicPlugin(ip, op, n);
    EXPECT_EQ(o0, buffers[0]); // bands bypassed while capturing

    ASSERT_TRUE(module->engine.TakeCapture(true));
    EXPECT_TRUE(module->engine.targetDefined);
    // Sets up 1024 points from 20 Hz to 20 kHz, so that a curve index can be turned into a
    // frequency.
    module->engine.matcher.grid.Setup(1024, 20, 20000);
    const float* f = module->engine.matcher.grid.frequencies.GetData();
    const float* curve = module->engine.TargetAnalysis();
    const int32_t peak = int32_t(std::max_element(curve, curve + 1024) - curve);
    // 0.03 in log10 is a factor of about 1.07, so the peak may lie between roughly 2800 and 3215
    // Hz.
    EXPECT_NEAR(std::log10(f[peak] / 3000.0), 0, 0.03);

    // The same input goes through again with the capture off, so any difference comes from the
    // bands being back in the path.
    module->engine.SetCapturing(false, false, false);
    module->ProcessBasicPlugin(ip, op, n);
    EXPECT_NE(o0, buffers[0]);
}

TEST_F(EqualizerModuleFixture, ProcessingStatesKeepTheirOwnHistoryWithoutAllocating)
{
    Make(2);
    Boost(4, 9);
    // Done ahead of the counted section, so work caused by the boost is not charged to
    // ProcessWithState.
    module->PrepareBlock();

    // With null the call just reports the bytes a state needs; with memory it builds the state
    // there and returns the same size. The caller owns that memory, here through storage.
    const int32_t size = module->CreateProcessingState(nullptr);
    std::vector<std::unique_ptr<char[]>> storage;
    void* states[2] = {};
    for (void*& state : states)
    {
        storage.push_back(std::make_unique<char[]>(size_t(size)));
        state = storage.back().get();
        EXPECT_EQ(module->CreateProcessingState(state), size);
        ASSERT_TRUE(module->InitProcessingState(state));
    }

    // State 0 hears the signal, state 1 silence first: each keeps its own history, and state 0
    // gives what the module's own path gives.
    std::vector<std::vector<float>> silence(2, std::vector<float>(kPluginBlock, 0.0f)), other = silence;
    float* sp[2] = {silence[0].data(), silence[1].data()};
    float* op2[2] = {other[0].data(), other[1].data()};
    float* ip[2] = {in[0].data(), in[1].data()};
    std::vector<std::vector<float>> viaState = out;
    float* vp[2] = {viaState[0].data(), viaState[1].data()};
    {
        thrumwell::test::AllocationCounter counter;
        module->ProcessWithState(states[1], sp, op2, kPluginBlock);
        module->ProcessWithState(states[0], ip, vp, kPluginBlock);
        // Only the allocation check depends on counting being available; the comparisons of the
        // output run in any build.
        if (thrumwell::test::AllocationCountingAvailable())
        {
            EXPECT_EQ(counter.Allocations(), 0);
        }
    }
    // The module's own path has processed nothing since Make, so it starts from the same blank
    // history as state 0. Had the state calls touched that history, the exact comparison would
    // fail.
    Run();
    EXPECT_EQ(viaState, out);
    EXPECT_EQ(other, silence);
    // States are destroyed while storage still holds their memory, which is released at the end of
    // the test.
    for (void* state : states)
        module->DestroyProcessingState(state);
}

// One non-finite block poisons the capture's average: ending that capture keeps nothing, so no
// unusable analysis is stored or matched; a clean capture after it is kept.
TEST_F(EqualizerModuleFixture, ACaptureThatMetANonFiniteBlockKeepsNoAnalysis)
{
    Make(2);
    ASSERT_TRUE(module->engine.PressCaptureSwitch(false, false));
    // Run sends the same buffer each time, so this one sample puts a NaN into all 40 blocks.
    in[0][10] = std::numeric_limits<float>::quiet_NaN();
    for (int32_t block = 0; block < 40; ++block)
        Run();
    // The switch toggles. When it ends a capture, the result says whether an analysis was kept, so
    // false here means the capture stopped with nothing stored.
    EXPECT_FALSE(module->engine.PressCaptureSwitch(false, false));
    EXPECT_FALSE(module->engine.capturing);
    EXPECT_FALSE(module->engine.sourceDefined);

    // Neither the module nor the engine is rebuilt, so the second capture also proves that the
    // poisoned average does not carry over.
    in[0][10] = 0;
    ASSERT_TRUE(module->engine.PressCaptureSwitch(false, false));
    for (int32_t block = 0; block < 40; ++block)
        Run();
    EXPECT_TRUE(module->engine.PressCaptureSwitch(false, false));
    EXPECT_TRUE(module->engine.sourceDefined);
}
