#include "support/AllocationCounter.h"

#include "modules/equalizer/MEqualizerProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

constexpr double kEqRate = 48000;

class EqualizerFixture : public ::testing::Test
{
protected:
    void Format(int32_t channels, int32_t n = 256)
    {
        eq.SetFormat(channels, kEqRate);
        eq.Update();
        in.assign(size_t(channels), std::vector<float>(size_t(n)));
        out.assign(size_t(channels), std::vector<float>(size_t(n)));
        for (auto& c : in)
            for (size_t i = 0; i < c.size(); ++i)
                c[i] = float(0.7 * std::sin(0.05 * double(i)));
    }
    void Run(MEqualizerChannelStages* external = nullptr)
    {
        float* ip[8] = {};
        float* op[8] = {};
        for (size_t c = 0; c < in.size(); ++c)
        {
            ip[c] = in[c].data();
            op[c] = out[c].data();
        }
        eq.Process(ip, op, int32_t(in[0].size()), int32_t(in.size()), external);
    }
    void EnableBand()
    {
        eq.bands[0]->enabled = true;
        eq.bands[0]->gain = 9;
        eq.bands[0]->smoothedGain = 9;
        eq.MarkChanged();
    }

    MEqualizerProcessor eq;
    std::vector<std::vector<float>> in, out;
};

TEST_F(EqualizerFixture, ParametersNotSetUpGiveNeutralValuesAndAPassThrough)
{
    eq.SetupDefinition(10);
    eq.shift.SetNumber(12);
    eq.dryWet.SetNumber(0.25);
    Format(2);
    EXPECT_EQ(eq.shiftFactor, 1.0);
    EXPECT_EQ(eq.dryWetFactor, 1.0);
    EXPECT_EQ(eq.nonlinearGainValue, 0.0);
    Run();
    EXPECT_EQ(out, in);
}

TEST_F(EqualizerFixture, ShiftFactorIsTwoToTheSemitonesOverTwelve)
{
    eq.shift.displayName = MString("Shift");
    for (double s : {12.0, -12.0, 7.0})
    {
        eq.shift.SetNumber(s);
        eq.Update();
        EXPECT_NEAR(eq.shiftFactor, std::pow(2.0, s / 12), 1e-12) << s;
    }
}

TEST_F(EqualizerFixture, ProcessingModeChangeRequestsAResetAndCountsUpdates)
{
    eq.processingModeParameter.displayName = MString("Mode");
    const int32_t before = eq.updateCounter;
    eq.processingModeParameter.value.Number() = 1;
    eq.Update();
    EXPECT_EQ(eq.processingMode, 1);
    EXPECT_EQ(eq.updateCounter, before + 1);
    EXPECT_FALSE(eq.resetRequested); // lowered again at the end of Update
}

TEST_F(EqualizerFixture, SoftSaturationRampsFromTheLastLevelAndSkipsAtZero)
{
    eq.SetupDefinition(10);
    eq.softSaturation.displayName = MString("Soft saturation");
    Format(1);
    Run();
    EXPECT_EQ(out[0], in[0]); // 0 and unchanged: no saturation at all

    eq.softSaturation.SetNumber(0.5);
    Run();
    EXPECT_EQ(eq.saturationLevel, 0.5);
    MSaturationShaper reference;
    reference.Setup(0, 0.0, true, true);
    MSaturationShaper::State state{};
    std::vector<float> expected(in[0].size());
    reference.ProcessBlock(state, in[0].data(), expected.data(), int32_t(expected.size()), 0.0, 0.5 / 256);
    // The default layout's one band stands at 0 dB: the filters round by a few 1e-16.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(out[0][i], expected[i], 1e-6) << i;
}

// A new rate on a processor that has run designs every section for it, as a fresh processor at
// that rate has them, with no band moved.
TEST_F(EqualizerFixture, ANewRateRedesignsTheResponse)
{
    const auto play = [](MEqualizerProcessor& eq, double rate) {
        std::vector<float> tone(4096);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = float(0.5 * std::sin(2 * M_PI * 150 * double(i) / rate));
        float* channels[1] = {tone.data()};
        eq.Process(channels, channels, int32_t(tone.size()), 1, nullptr);
        return tone;
    };
    for (const auto& [from, to] : {std::pair{48000.0, 96000.0}, {96000.0, 48000.0}, {192000.0, 22050.0}})
    {
        MEqualizerProcessor live, fresh;
        for (MEqualizerProcessor* p : {&live, &fresh})
        {
            p->SetupDefinition(10);
            p->bands[0]->enabled = true;
            p->bands[0]->gain = p->bands[0]->smoothedGain = 9;
        }
        live.SetFormat(1, from);
        live.Update();
        play(live, from);
        live.SetFormat(1, to);
        live.Update();
        fresh.SetFormat(1, to);
        fresh.MarkChanged();
        fresh.Update();
        EXPECT_EQ(play(live, to), play(fresh, to)) << from << " -> " << to;
    }
}

TEST_F(EqualizerFixture, OutputGainRampsThenHolds)
{
    eq.SetupDefinition(10);
    eq.outputGain.displayName = MString("Output gain");
    Format(2, 64);
    eq.outputGain.SetNumber(0);
    Run();
    eq.outputGain.processingStorage = 6;
    Run();
    Run();
    const double g = std::pow(10.0, 6.0 / 20);
    for (size_t i = 0; i < 64; ++i)
        EXPECT_NEAR(out[1][i], in[1][i] * g, 1e-5) << i;
}

TEST_F(EqualizerFixture, GrowingFromTwoToThreeChannelsKeepsStagesValid)
{
    eq.SetupDefinition(10);
    EnableBand();
    Format(2);
    MEqShape::Channel* first = &eq.channelStages[0];
    eq.channelCount = 3;
    eq.Update();
    ASSERT_EQ(eq.channelStages.GetCount(), 3);
    EXPECT_EQ(&eq.channelStages[0], first); // the stage did not move
    Format(3);
    Run();
    // Three channels all filter as slot 0, from fresh states: identical inputs, identical outputs.
    EXPECT_NE(out[0], in[0]);
    EXPECT_EQ(out[2], out[0]);
    EXPECT_EQ(out[1], out[0]);
}

TEST_F(EqualizerFixture, ExternalStagesKeepTheirOwnStateAndNothingAllocates)
{
    eq.SetupDefinition(10);
    EnableBand();
    eq.softSaturation.displayName = MString("Soft saturation");
    eq.softSaturation.SetNumber(0.3);
    Format(2);
    MEqualizerChannelStages external;
    external.Resize(2, eq.GetSectionCapacity());
    for (auto* s : {&eq.channelStages, &external})
        for (int32_t k = 0; k < 2; ++k)
            (*s)[k].Reserve(16);
    Run(&external);
    if (!thrumwell::test::AllocationCountingAvailable())
        GTEST_SKIP();
    thrumwell::test::AllocationCounter counter;
    for (int i = 0; i < 4; ++i)
        Run();
    EXPECT_EQ(counter.Allocations(), 0);
}

} // namespace

// A band frequency moved as a link or host value moves it (its target) glides there over
// 100 ms, each block a little further and none by more than 1.5 times the straight line's
// step; swept back and forth across the whole range, the band never rises above its peak gain.
TEST_F(EqualizerFixture, ABandFrequencyGlidesToItsTargetAndSweepsWithoutRinging)
{
    eq.SetupDefinition(10);
    Format(2, 64);
    EnableBand();
    MEqBandSet& band = *eq.bands[0];
    band.gain = band.smoothedGain = 12; // a peak of 4 times the input
    eq.SnapAllBands();
    eq.MarkChanged();
    Run();
    const double from = band.smoothedFrequency, to = MEqShape::kMaximumFrequency - 0.5;
    band.frequencyTarget = to;
    const int32_t glide = 4800, blocks = glide / 64;
    double previous = from;
    for (int32_t b = 0; b < blocks + 2; ++b)
    {
        Run();
        const double f = band.smoothedFrequency;
        if (b + 1 < blocks)
        {
            EXPECT_GT(f, previous) << b;
            EXPECT_LT(f, to) << b;
        }
        else
            EXPECT_EQ(f, to) << b;
        EXPECT_LE(f - previous, 1.5 * (to - from) * 64 / glide + 1e-12) << b;
        previous = f;
    }
    // Back and forth every 10 blocks for two seconds, the band redesigned along the way.
    float peak = 0;
    for (int32_t b = 0; b < 1500; ++b)
    {
        if (b % 10 == 0)
            band.frequencyTarget = (b / 10) % 2 ? MEqShape::kMinimumFrequency : MEqShape::kMaximumFrequency;
        Run();
        for (const auto& channel : out)
            for (float v : channel)
                peak = std::max(peak, std::fabs(v));
    }
    EXPECT_LT(peak, 0.7f * 4 * 1.05f);
}
