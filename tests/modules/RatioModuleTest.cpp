/*
 * Checks the crossfade gain curves and the two modules that mix a main input with a second one by
 * a ratio. The curve table comes first, then a fixture feeds single blocks straight into one
 * module, and the multiband form is tested through its registry entry and its whole frame. The
 * module keeps the ratio it last played in ratioApplied and ramps from there to a newly set ratio.
 * A test that wants a steady block therefore sets both values, and a test of the ramp sets only
 * the ratio.
 */
#include "support/AllocationCounter.h"

#include "dsp/buffers/MCrossfade.h"
#include "modular/host/MModuleType.h"
#include "modules/ratio/CrossfadeGains.h"
#include "modules/ratio/RatioModule.h"
#include "modules/ratio/RatioModuleMB.h"
#include "params/modulation/MParameterModulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace
{
constexpr int32_t kRatioBlock = 64;

// Both gains at x = 0, .25, .5, .75, 1 for every shape, written out from the curve formulas.
TEST(CrossfadeGainsTest, TableOfTheEightCurves)
{
    const double pi = std::numbers::pi;
    const double xs[5] = {0, 0.25, 0.5, 0.75, 1};
    // At pi / 4 sine and cosine are equal, so this one value serves for both gains in the middle
    // of shape 2.
    const double s = std::sin(pi / 4); // 0.7071
    // {fade-in, fade-out} at each x
    const double table[8][5][2] = {
        {{0, 1}, {0.0625, 0.5625}, {0.25, 0.25}, {0.5625, 0.0625}, {1, 0}},
        {{0, 1}, {0.25, 0.75}, {0.5, 0.5}, {0.75, 0.25}, {1, 0}},
        {{0, 1}, {std::sin(pi / 8), std::cos(pi / 8)}, {s, s}, {std::cos(pi / 8), std::sin(pi / 8)}, {1, 0}},
        {{0, 1}, {0.5, 1}, {1, 1}, {1, 0.5}, {1, 0}},
        {{0, 1}, {s, 1}, {1, 1}, {1, s}, {1, 0}},
        {{0, 1}, {0.5, 1}, {1, 1}, {1, 0.5}, {1, 0}},
        {{0, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 0}},
        {{0, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 0}},
    };
    // Shapes 3 and 5 have the same values at these five points, as do shapes 6 and 7; they can
    // differ only in between.
    for (uint32_t shape = 0; shape < 8; ++shape)
        for (int32_t k = 0; k < 5; ++k)
        {
            // Every gain in the table lies in 0 to 1, so a gain that is never written stays at -1
            // and fails the comparison.
            float in = -1, out = -1;
            MCrossfade::GetGains(&shape, xs[k], &in, &out);
            EXPECT_NEAR(in, table[shape][k][0], 1e-6) << shape << " x " << xs[k];
            EXPECT_NEAR(out, table[shape][k][1], 1e-6) << shape << " x " << xs[k];
            // The block forms agree with the per-value gains.
            float rampIn, rampOut, sampleIn, sampleOut;
            const float position = float(xs[k]);
            // With a count of one only the start position matters: the step of 0.1 must not show
            // in the first value.
            CrossfadeGainsRamp(shape, xs[k], 0.1, 1, &rampIn, &rampOut);
            CrossfadeGainsPerSample(shape, &position, 1, &sampleIn, &sampleOut);
            EXPECT_NEAR(rampIn, in, 1e-6) << shape;
            EXPECT_NEAR(rampOut, out, 1e-6) << shape;
            // The two block forms must agree exactly, not just within the tolerance. The five
            // positions are exact in float, so the cast for the per-sample form loses nothing.
            EXPECT_EQ(sampleIn, rampIn);
            EXPECT_EQ(sampleOut, rampOut);
        }
}

// Holds one two-channel module with its input and output buffers. The module lives on between runs
// within a test, so a second Run continues from the ratio the first one reached.
class RatioModuleFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        module = std::make_unique<RatioModule>(MInstanceDescriptor{nullptr, "RatioModule", "Tools"});
        // Set by hand, because the fixture calls the processing methods directly and never runs a
        // setup on the module.
        module->channelCount = module->processingChannelCount = 2;
        for (int32_t c = 0; c < 2; ++c)
        {
            main[c].assign(kRatioBlock, 0);
            side[c].assign(kRatioBlock, 0);
            out[c].assign(kRatioBlock, 0);
            for (int32_t i = 0; i < kRatioBlock; ++i)
            {
                // Each channel of each input has its own frequency, and the two inputs have
                // different offsets (0.1 and -0.2), so swapped channels or inputs change the
                // result.
                main[c][size_t(i)] = float(0.5 * std::sin(0.1 * i * (c + 1)) + 0.1);
                side[c][size_t(i)] = float(0.3 * std::cos(0.07 * i * (c + 2)) - 0.2);
            }
        }
    }
    // Main input in slots 0 and 1, the second input in slots 2 and 3 (or the main one again).
    void Run(bool distinctSecond = true)
    {
        float* in[4] = {main[0].data(), main[1].data(), side[0].data(), side[1].data()};
        if (!distinctSecond)
        {
            // Passing the main pointers again is how a test says that there is no second input.
            in[2] = in[0];
            in[3] = in[1];
        }
        float* o[2] = {out[0].data(), out[1].data()};
        module->ProcessBasicPlugin(in, o, kRatioBlock);
    }
    void RunModulated(MModulationContext& context)
    {
        float* in[4] = {main[0].data(), main[1].data(), side[0].data(), side[1].data()};
        float* o[2] = {out[0].data(), out[1].data()};
        // The modulation is prepared before each modulated block; the context must already have
        // been reserved by the caller.
        module->PrepareModulation();
        EXPECT_EQ(module->ProcessModulated(context, in, o, kRatioBlock), 0);
    }

    std::unique_ptr<RatioModule> module;
    std::vector<float> main[2], side[2], out[2];
};

TEST_F(RatioModuleFixture, DefaultsAndTexts)
{
    EXPECT_EQ(module->ratio.GetProcessingNumber(), 0.5);
    EXPECT_EQ(module->mode.value.Index(), 2);
    EXPECT_EQ(module->mode.GetValueText(), MString("Constant power"));
    EXPECT_EQ(module->panorama.GetValueText(), MString("center"));
    EXPECT_EQ(module->panorama.value.inc, 5e-4);
    EXPECT_EQ(module->inputBusCount, 2);
    EXPECT_EQ(module->gain.value.format, MString4("{+0.2} dB"));
}

TEST_F(RatioModuleFixture, EndsAndMiddleOfTheRatio)
{
    struct Case
    {
        double ratio;
        int32_t mode;
        double fadeIn, fadeOut;
    };
    const double s = std::sqrt(0.5);
    for (const Case& k :
         {Case{0, 2, 0, 1}, Case{1, 2, 1, 0}, Case{0.5, 2, s, s}, Case{0.5, 1, 0.5, 0.5},
          Case{0.5, 0, 0.25, 0.25}, Case{0.5, 3, 1, 1}, Case{0.5, 4, 1, 1}, Case{0.5, 5, 1, 1}})
    {
        // Called again by hand to get a new module, so nothing from the previous case carries
        // over.
        SetUp();
        module->ratio.SetNumber(k.ratio);
        // Without this the block would ramp from the default 0.5 and the cases at 0 and 1 would
        // not hold their gains from the first sample.
        module->ratioApplied = k.ratio;
        module->mode.value.Index() = k.mode;
        Run();
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t i = 0; i < kRatioBlock; ++i)
                EXPECT_NEAR(out[c][size_t(i)], main[c][size_t(i)] * k.fadeOut + side[c][size_t(i)] * k.fadeIn,
                            1e-6)
                    << k.ratio << " mode " << k.mode;
    }
}

// The steady mix keeps its gains only while the shape and the position stay: after a mode
// change at the same ratio, and after a ratio that comes back, the module mixes with a fresh
// module's bits.
TEST_F(RatioModuleFixture, SteadyMixGivesAFreshModulesBitsAfterModeAndRatioChanges)
{
    struct Step
    {
        int32_t mode;
        double ratio;
    };
    // The steps change the mode alone, then the ratio alone, then each again, and return to 0.5.
    // The last step repeats the one before it, so gains that were kept are used once unchanged.
    const Step steps[] = {{2, 0.5}, {1, 0.5}, {0, 0.5}, {0, 0.25}, {2, 0.25}, {2, 0.5}, {2, 0.5}};
    const auto block = [&](RatioModule& m, const Step& step) {
        m.channelCount = m.processingChannelCount = 2;
        m.mode.value.Index() = step.mode;
        m.ratio.SetNumber(step.ratio);
        m.ratioApplied = step.ratio;
        float* in[4] = {main[0].data(), main[1].data(), side[0].data(), side[1].data()};
        float* o[2] = {out[0].data(), out[1].data()};
        m.ProcessBasicPlugin(in, o, kRatioBlock);
        // Copies are returned because both modules write into the same output buffers.
        return std::vector<std::vector<float>>{out[0], out[1]};
    };
    int32_t index = 0;
    for (const Step& step : steps)
    {
        const auto kept = block(*module, step);
        RatioModule fresh(MInstanceDescriptor{nullptr, "RatioModule", "Tools"});
        EXPECT_EQ(kept, block(fresh, step)) << "step " << index++;
    }
}

TEST_F(RatioModuleFixture, RatioOneGivesTheSecondInputWithoutTheMainInputsStages)
{
    module->ratio.SetNumber(1);
    module->ratioApplied = 1;
    // Gain, volume and panorama are all moved off neutral; at ratio 1 the main input's fade is 0,
    // so none of them may be heard.
    module->gain.SetNumber(12);
    module->volume.SetNumber(0.5);
    module->panorama.SetNumber(-0.4);
    Run();
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < kRatioBlock; ++i)
            EXPECT_NEAR(out[c][size_t(i)], side[c][size_t(i)], 1e-7);
}

TEST_F(RatioModuleFixture, WithoutASecondInputOnlyTheProcessedMainInputPasses)
{
    for (double r : {0.0, 0.5, 1.0})
    {
        SetUp();
        module->ratio.SetNumber(r);
        module->ratioApplied = r;
        // A volume of 0.5 arrives as a factor of 0.25. It is the same at all three ratios, which
        // shows that no crossfade gain is applied here.
        module->volume.SetNumber(0.5);
        Run(false);
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t i = 0; i < kRatioBlock; ++i)
                EXPECT_NEAR(out[c][size_t(i)], main[c][size_t(i)] * 0.25, 1e-7) << r;
    }
}

TEST_F(RatioModuleFixture, RatioChangeRampsOneBlockEndingOneStepShortOfTheNewValue)
{
    module->mode.value.Index() = 1; // linear: the gains are the positions
    module->ratio.SetNumber(0.9);
    // The step is 0.4 / 64 = 0.00625, so sample 0 plays at 0.5 and sample 63 at 0.89375.
    const double r0 = 0.5, step = (0.9 - 0.5) / kRatioBlock;
    Run();
    for (int32_t i = 0; i < kRatioBlock; ++i)
    {
        const double x = r0 + i * step;
        EXPECT_NEAR(out[0][size_t(i)], main[0][size_t(i)] * (1 - x) + side[0][size_t(i)] * x, 1e-6) << i;
    }
    // At the last sample the second input has 0.9 - 0.00625 = 0.89375 and the main input the rest,
    // 0.10625.
    EXPECT_NEAR(out[1][kRatioBlock - 1],
                main[1][kRatioBlock - 1] * (0.1 + step) + side[1][kRatioBlock - 1] * (0.9 - step), 1e-6);
    // The target itself is stored, not the last ramp position, so the next block is steady at 0.9.
    EXPECT_EQ(module->ratioApplied, 0.9);
    Run();
    for (int32_t i = 0; i < kRatioBlock; ++i)
        EXPECT_NEAR(out[0][size_t(i)], main[0][size_t(i)] * 0.1 + side[0][size_t(i)] * 0.9, 1e-6);
}

TEST_F(RatioModuleFixture, PanoramaRightMovesLeftIntoRight)
{
    // Ratio 0 leaves only the main input, so the output shows the panorama alone.
    module->ratio.SetNumber(0);
    module->ratioApplied = 0;
    module->panorama.SetNumber(1);
    Run();
    for (int32_t i = 0; i < kRatioBlock; ++i)
    {
        EXPECT_EQ(out[0][size_t(i)], 0.0f);
        EXPECT_NEAR(out[1][size_t(i)], main[0][size_t(i)] + main[1][size_t(i)], 1e-6);
    }
}

TEST_F(RatioModuleFixture, ModulatedRoadEqualsTheBasicRoadWithoutModulation)
{
    module->gain.SetNumber(-3);
    module->volume.SetNumber(0.8);
    module->panorama.SetNumber(0.3);
    module->ratio.SetNumber(0.35);
    module->mode.value.Index() = 5;
    // This run moves from 0.5 to 0.35. The second run is steady, and so is the modulated one after
    // it, which makes the two comparable.
    Run(); // the ramp block
    Run();
    const std::vector<float> basic[2] = {out[0], out[1]};
    MModulationContext context;
    context.Reserve(0, 4, kRatioBlock);
    RunModulated(context);
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < kRatioBlock; ++i)
            EXPECT_NEAR(out[c][size_t(i)], basic[c][size_t(i)], 1e-6) << c << " " << i;
}

TEST_F(RatioModuleFixture, ModulationObjectsWithoutSourcesKeepTheBasicOutput)
{
    MModulationSources sources;
    module->EnableParameterModulation(&sources);
    // The objects must exist, or this would only repeat the test without modulation.
    ASSERT_NE(module->ratio.modulation, nullptr);
    ASSERT_NE(module->panorama.modulation, nullptr);
    module->ratio.SetNumber(0.2);
    module->ratioApplied = 0.2;
    Run();
    const std::vector<float> basic[2] = {out[0], out[1]};
    MModulationContext context;
    context.Reserve(0, 4, kRatioBlock);
    RunModulated(context);
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < kRatioBlock; ++i)
            EXPECT_NEAR(out[c][size_t(i)], basic[c][size_t(i)], 1e-6);
}

TEST_F(RatioModuleFixture, LongBlocksAndRampsAllocateNothing)
{
    const int32_t n = 3000; // longer than the gain buffers
    std::vector<float> a(n, 0.25f), b(n, -0.5f), l(n), r(n);
    float* in[4] = {a.data(), a.data(), b.data(), b.data()};
    float* o[2] = {l.data(), r.data()};
    module->mode.value.Index() = 1;
    module->ratio.SetNumber(1);
    // Skipping leaves the test here, so the ramp check further down runs only where allocations
    // can be counted.
    if (!thrumwell::test::AllocationCountingAvailable())
        GTEST_SKIP();
    // Counting starts after the vectors are built and is read straight after the call, so only the
    // module's own work is counted.
    thrumwell::test::AllocationCounter counter;
    module->ProcessBasicPlugin(in, o, n);
    EXPECT_EQ(counter.Allocations(), 0);
    // The ramp carries on across the pieces: sample i sits at 0.5 + i x step.
    const double step = 0.5 / n;
    // The indices sit at both ends and around multiples of 1024. At i = 1024, x is about 0.6707
    // and the output 0.25 x 0.3293 - 0.5 x 0.6707, about -0.253.
    for (int32_t i : {0, 1023, 1024, 2048, n - 1})
    {
        const double x = 0.5 + i * step;
        EXPECT_NEAR(l[size_t(i)], 0.25 * (1 - x) - 0.5 * x, 1e-6) << i;
    }
}

TEST(RatioModuleRegistry, TheRegistryBuildsAHostedRatioModule)
{
    // The creator has to be registered first, since CreateModule finds it by the type's name,
    // "Ratio".
    RatioModule::Register();
    MModuleType type(MString("Ratio"), MString(), MString(), MString("Building blocks"), nullptr, 2, 1,
                     false);
    std::unique_ptr<MAudioPlugin> made(
        type.CreateModule(MInstanceDescriptor{nullptr, "RatioModule", "Tools"}));
    auto* ratio = dynamic_cast<RatioModule*>(made.get());
    ASSERT_NE(ratio, nullptr);
    EXPECT_NE(ratio->options & MAudioPlugin::OptHostedMarker, 0u);
    // Creators are held by name outside any one test, so the entry is cleared again.
    MModuleType::InstallModuleCreator(MString("Ratio"), nullptr);
}
} // namespace

namespace
{
TEST(RatioModuleMBTest, SixBandModulesWithTheRatioDefaults)
{
    RatioModuleMB::Register();
    MModuleType type(MString("RatioMB"), MString(), MString(), MString("Building blocks"), nullptr, 2, 1,
                     false);
    std::unique_ptr<MAudioPlugin> made(
        type.CreateModule(MInstanceDescriptor{nullptr, "RatioModuleMB", "Tools"}));
    // Cleared before the assertions, because a failing ASSERT leaves the test at once; the module
    // is already built and does not need the entry.
    MModuleType::InstallModuleCreator(MString("RatioMB"), nullptr);
    auto* multiband = dynamic_cast<RatioModuleMB*>(made.get());
    ASSERT_NE(multiband, nullptr);
    ASSERT_EQ(multiband->GetBandPluginCount(), 6);
    EXPECT_EQ(multiband->inputBusCount, 2);
    for (auto& band : multiband->bandPlugins)
    {
        auto* ratio = dynamic_cast<RatioModule*>(band.get());
        ASSERT_NE(ratio, nullptr);
        EXPECT_EQ(ratio->ratio.GetProcessingNumber(), 0.5);
        EXPECT_EQ(ratio->mode.GetValueText(), MString("Constant power"));
        EXPECT_EQ(ratio->inputBusCount, 2);
        EXPECT_EQ(ratio->GetParentPlugin(), multiband);
    }
}
} // namespace

namespace
{
// Energy of the output with the main input silent and a tone on the second input.
double SecondInputEnergy(double ratio)
{
    RatioModuleMB multiband(MInstanceDescriptor{nullptr, "RatioModuleMB", "Tools"});
    for (auto& band : multiband.bandPlugins)
    {
        auto& r = static_cast<RatioModule&>(*band);
        r.ratio.SetNumber(ratio);
        // The bands start at their final ratio. A ramp from 0.5 would let the tone through at
        // ratio 0 and break the limit of 1e-6.
        r.ratioApplied = ratio;
    }
    multiband.sampleRate = 48000;
    multiband.Setup();
    const int32_t n = 256;
    std::vector<float> silent(n, 0.0f), tone(n), left(n), right(n);
    double energy = 0;
    for (int32_t block = 0; block < 8; ++block)
    {
        for (int32_t i = 0; i < n; ++i)
            tone[size_t(i)] = float(0.5 * std::sin(0.05 * (block * n + i)));
        float* in[4] = {silent.data(), silent.data(), tone.data(), tone.data()};
        float* out[2] = {left.data(), right.data()};
        multiband.ProcessBlock(in, out, n, multiband.transport);
        // Only the left channel is summed; both channels get the same signals.
        for (int32_t i = 0; i < n; ++i)
            energy += left[size_t(i)] * left[size_t(i)];
    }
    return energy;
}

TEST(RatioModuleMBTest, TheBandsMixTheSecondInput)
{
    // A tone of amplitude 0.5 has a mean square of 0.125, so 8 x 256 samples passed in full give
    // about 256. The limit of 10 leaves wide room for the crossover, while ratio 0 leaves only the
    // silent main input.
    EXPECT_GT(SecondInputEnergy(1), 10.0);
    EXPECT_LT(SecondInputEnergy(0), 1e-6);
}
} // namespace
