/*
 * Drives the gain matcher with a steady tone and checks the gain it settles on. A helper feeds
 * each block first to the input measurement and then to the output matching, and reads the gain
 * only after both. The tests build on it to cover the gain limits, the initial hold and a silent
 * output; the last one calls the matcher directly to check its delay lines and allocations.
 */
#include "dsp/dynamics/MGainMatcher.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double kMatcherRate = 48000.0;

// Runs `seconds` of a 1 kHz tone: input at amplitude 0.5, the plug-in's output at outGain
// times it; returns the applied gain of the last block.
double RunTone(MGainMatcher& m, double seconds, double outGain, int32_t block = 4800,
               double* maxGain = nullptr)
{
    std::vector<float> in(static_cast<size_t>(block)), out(static_cast<size_t>(block));
    const int32_t blocks = int32_t(seconds * kMatcherRate / block);
    // Kept across calls, so a second run on the same matcher continues the tone without a phase
    // jump.
    static int64_t t = 0;
    for (int32_t b = 0; b < blocks; ++b)
    {
        for (int32_t i = 0; i < block; ++i, ++t)
            in[size_t(i)] = float(0.5 * std::sin(2 * M_PI * 1000.0 * double(t) / kMatcherRate));
        const float* ip = in.data();
        m.MeasureInput(&ip, block, 1);
        for (int32_t i = 0; i < block; ++i)
            out[size_t(i)] = float(in[size_t(i)] * outGain);
        float* op = out.data();
        m.MatchOutput(&op, block, 1);
        if (maxGain)
            *maxGain = std::max(*maxGain, m.gain);
    }
    return m.gain;
}
} // namespace

TEST(MGainMatcher, MatchesAndClamps)
{
    struct Case
    {
        double outGain, expected;
    } cases[] = {{1.0, 1.0}, {0.5, 2.0}, {1e-3, 100.0}, {1e3, 0.01}}; // +-60 dB is held to +-40 dB
    for (const Case& c : cases)
    {
        MGainMatcher m;
        // 96000 samples are two seconds at 48 kHz; the 3-second run below gives 30 blocks, 144000
        // samples, and so outlasts the hold.
        EXPECT_EQ(m.Setup(1, kMatcherRate), 96000);
        RunTone(m, 3.0, c.outGain);
        EXPECT_NEAR(m.gain, c.expected, c.expected * 1e-3) << c.outGain;
    }
}

TEST(MGainMatcher, HoldsAtUnityForTwoSecondsAndSilenceGivesOne)
{
    MGainMatcher m;
    m.Setup(1, kMatcherRate);
    double highest = 0;
    RunTone(m, 1.9, 0.5, 4800, &highest);
    EXPECT_LE(highest, 1.0);
    // 91200 samples have run so far; 24000 more pass the 96000 mark.
    RunTone(m, 0.5, 0.5);
    EXPECT_NEAR(m.gain, 2.0, 2e-3); // the hold is over

    MGainMatcher silent;
    silent.Setup(1, kMatcherRate);
    RunTone(silent, 2.5, 0.0);
    EXPECT_EQ(silent.gain, 1.0);
}

// The input is measured through the latency delay; without a delay no lines are made.
TEST(MGainMatcher, DelayLinesAndNoAllocation)
{
    MGainMatcher plain;
    plain.Setup(2, kMatcherRate);
    EXPECT_TRUE(plain.delayLines.empty());

    MGainMatcher m;
    // Set before Setup, which creates one line per channel from it.
    m.delay = 1000;
    m.Setup(2, kMatcherRate);
    ASSERT_EQ(m.delayLines.size(), 2u);
    EXPECT_EQ(m.delayLines[0].GetLength(), 1000);
    if (!thrumwell::test::AllocationCountingAvailable())
        GTEST_SKIP();
    // Allocated before the counter starts, so these buffers are not counted.
    std::vector<float> a(5000, 0.25f), b(5000, -0.25f);
    float* channels[2] = {a.data(), b.data()};
    thrumwell::test::AllocationCounter counter;
    m.MeasureInput(channels, 5000, 2);
    m.MatchOutput(channels, 5000, 2);
    m.MatchOutput(channels, 7, 2);
    EXPECT_EQ(counter.Allocations(), 0);
}
