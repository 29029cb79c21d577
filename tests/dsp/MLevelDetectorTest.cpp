// Level detector: time constants measured on steps, the mean-square and hold stages against
// brute force, the release-time update cadence, storage and the channel record.
#include "dsp/dynamics/MLevelDetector.h"
#include "storage/settings/MXMLItem.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
// A double, so 20 / kLevelRate divides in floating point. At this rate 1 ms is 48 samples and 10
// ms is 480, the indices the expectations below are read at.
constexpr double kLevelRate = 48000;

// Pairs one detector with one channel. The channel keeps its state between Run calls, so
// successive calls continue one stream; a test that needs a new start builds another Detector.
struct Detector
{
    // The settings are copied, and whatever SampleRate they carry is overwritten so that the
    // sample counts in the tests hold. Setup comes first, then the channel is initialised, reset
    // and configured by the detector that is already set up.
    explicit Detector(MLevelDetector::Settings s = MLevelDetector::Settings())
    {
        s.SampleRate = kLevelRate;
        detector.Setup(s);
        channel.Init();
        detector.ResetChannelState(channel);
        detector.ConfigureChannel(channel);
    }
    // The input is power (squared amplitude) and the result is the envelope as an amplitude: a
    // constant 0.25 settles at 0.5. Process works in place, so the vector is taken by value and
    // the caller's input stays available for the expected values.
    std::vector<float> Run(std::vector<float> power)
    {
        detector.Process(channel, power.data(), int32_t(power.size()));
        return power;
    }
    MLevelDetector detector;
    MLevelDetector::Channel channel;
};

// Zero attack and release remove the smoothing, so the output shows the mean-square or hold stage
// alone.
MLevelDetector::Settings Instant()
{
    MLevelDetector::Settings s;
    s.Attack = 0;
    s.Release = 0;
    return s;
}
} // namespace

TEST(MLevelDetector, AttackTimeConstantOnAStep)
{
    Detector d; // defaults: linear one-pole attack of 1 ms
    const std::vector<float> e = d.Run(std::vector<float>(480, 0.25f));
    // The one-pole factor per sample for 48 samples, about 0.9794. The first sample already moves
    // the envelope, hence the exponent n + 1: index 0 gives 0.5 * (1 - 0.9794), about 0.0103.
    const double a = std::exp(-1.0 / (0.001 * kLevelRate));
    for (int32_t n : {0, 47, 200, 479})
        EXPECT_NEAR(e[size_t(n)], 0.5 * (1 - std::pow(a, n + 1)), 1e-6) << n;
    // Index 47 is the 48th sample, where the factor's power is exp(-1), so the level is about
    // 0.316 of the final 0.5.
    EXPECT_NEAR(e[47], 0.5 * (1 - std::exp(-1.0)), 2e-3); // one time constant
}

TEST(MLevelDetector, ReleaseTimeConstantOnAStepInTheLogDomain)
{
    Detector d; // "Fast" release: logarithmic one-pole of 10 ms
    // 4800 samples are 100 attack time constants, enough to bring the envelope to 1. Its logarithm
    // is then 0, the starting point the release formula below relies on.
    d.Run(std::vector<float>(4800, 1.0f));
    ASSERT_NEAR(d.channel.envelope, 1.0, 1e-6);
    const float x = 1e-4f;
    const std::vector<float> e = d.Run(std::vector<float>(960, x * x));
    // The logarithm of the envelope, not the envelope itself, moves exponentially from 0 to lx.
    // After 480 samples it is at 0.632 * -9.21, about -5.82, which is a level near 0.003.
    const double c = std::exp(-1.0 / (0.01 * kLevelRate)), lx = std::log(double(x));
    for (int32_t n : {0, 479, 959})
        EXPECT_NEAR(std::log(e[size_t(n)]), lx * (1 - std::pow(c, n + 1)), 1e-3) << n;
    // One time constant covers 1 - 1/e of the way in dB.
    EXPECT_NEAR(std::log(e[479]) / lx, 1 - std::exp(-1.0), 1e-3);
}

TEST(MLevelDetector, MovingAverageSpansRMSLength)
{
    MLevelDetector::Settings s = Instant();
    s.RMSLength = 0.01; // 480 samples
    Detector d(s);
    const std::vector<float> e = d.Run(std::vector<float>(1000, 1.0f));
    // At index 239 the window of 480 holds 240 ones and 240 zeros from the reset state: mean 0.5,
    // root 0.707. It is full at index 479, and index 999 shows that the average stays at 1 once
    // old ones leave as new ones enter.
    EXPECT_NEAR(e[239], std::sqrt(0.5), 1e-5);
    EXPECT_NEAR(e[479], 1.0, 1e-5);
    EXPECT_NEAR(e[999], 1.0, 1e-5);
}

TEST(MLevelDetector, OnePoleMeanSquareFollowsItsCoefficient)
{
    MLevelDetector::Settings s = Instant();
    s.RMSLength = 0.001;
    s.TrueRMS = false;
    Detector d(s);
    const std::vector<float> e = d.Run(std::vector<float>(100, 1.0f));
    // RMSLength of 1 ms is 48 samples and acts here as a time constant, not a window. The
    // smoothing runs on the power and the root comes after it, so index 47 gives sqrt(1 - 0.368),
    // about 0.795, and not 0.632.
    const double g = std::exp(-1.0 / 48);
    EXPECT_NEAR(e[47], std::sqrt(1 - std::pow(g, 48)), 1e-5);
}

TEST(MLevelDetector, HoldEqualsBruteForceRunningMaximum)
{
    MLevelDetector::Settings s = Instant();
    // The hold reaches 20 samples back and the current sample counts too, which makes 21. The
    // brute-force loop below covers the same span, i - 20 to i inclusive.
    s.PeakHold = 20 / kLevelRate; // window of 21 samples
    s.TrueHold = true;
    Detector d(s);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> u(0, 1);
    std::vector<float> power(3000);
    // A product of three uniform values is mostly small with rare peaks, so maxima are held for a
    // while and also expire.
    for (float& p : power)
        p = u(random) * u(random) * u(random);
    // In uneven blocks, so the window carries across calls.
    std::vector<float> out;
    // Block sizes run 1, 2, 4, 8 and so on up to at most 97, so some are shorter than the window
    // and some longer. The step is taken at the end of the body because it depends on the size
    // just used.
    for (size_t start = 0; start < power.size();)
    {
        const size_t n = std::min<size_t>(1 + start % 97, power.size() - start);
        const std::vector<float> part =
            d.Run(std::vector<float>(power.begin() + start, power.begin() + start + n));
        out.insert(out.end(), part.begin(), part.end());
        start += n;
    }
    for (size_t i = 0; i < power.size(); ++i)
    {
        float expected = 0;
        // The index is unsigned, so i - 20 is formed only from i = 20 on; before that the window
        // starts at sample 0. Taking the maximum of the roots equals the root of the maximum
        // power.
        for (size_t j = i >= 20 ? i - 20 : 0; j <= i; ++j)
            expected = std::max(expected, std::sqrt(power[j]));
        // The relative part scales with the level, and the small absolute part keeps the bound
        // usable when the level is close to zero.
        ASSERT_NEAR(out[i], expected, 1e-6f * expected + 1e-9f) << i;
    }
}

TEST(MLevelDetector, HoldOfOneSampleFallsBackToPeakDecay)
{
    MLevelDetector::Settings s = Instant();
    s.PeakHold = 1 / kLevelRate;
    s.TrueHold = true;
    Detector d(s);
    std::vector<float> power(4, 0.0f);
    power[0] = 1;
    const std::vector<float> e = d.Run(power);
    // With a hold of one sample the time constant is one sample, and the decay acts on the power.
    // After the single peak the power is 0.368 and then 0.135, so the output is 0.607 and then
    // 0.368.
    const double decay = std::exp(-1.0);
    EXPECT_NEAR(e[1], std::sqrt(decay), 1e-5);
    EXPECT_NEAR(e[2], std::sqrt(decay * decay), 1e-5);
}

TEST(MLevelDetector, AdaptiveReleaseUpdatesFirstOnSample16)
{
    for (int32_t mode : {MLevelDetector::Linear1, MLevelDetector::Linear2, MLevelDetector::Opto})
    {
        MLevelDetector::Settings s;
        s.ReleaseTimeMode = mode;
        s.Release = 0.05;
        s.Threshold = 0.1;
        Detector d(s);
        d.channel.envelope = 1.0; // falling input: every sample takes the release branch
        std::vector<float> power(32);
        // Amplitude 0.95^i, squared because the input is power. It starts at 1, matching the
        // envelope set above.
        for (size_t i = 0; i < power.size(); ++i)
            power[i] = float(std::pow(0.95, 2.0 * double(i)));
        const std::vector<float> e = d.Run(power);
        // The coefficient starts at 0 (instant) and the 16th sample sets the next one.
        for (size_t i = 0; i < 16; ++i)
            EXPECT_NEAR(e[i], std::sqrt(power[i]), 1e-5) << mode << " " << i;
        // Index 16 is the 17th sample, the first to use a non-zero coefficient, so the envelope
        // lags above the input level of 0.44. The factor 1.001 keeps rounding alone from passing
        // the check.
        EXPECT_GT(e[16], std::sqrt(power[16]) * 1.001f) << mode;
    }
}

TEST(MLevelDetector, AutomaticReleaseGrowsAboveThresholdAndShrinksBelow)
{
    MLevelDetector::Settings s;
    s.ReleaseTimeMode = MLevelDetector::Automatic;
    s.Release = 0.1;
    s.Threshold = 0.3;
    Detector d(s);
    // T grows by (e - threshold) * 16 * AutoReleaseSpeed samples every 16 samples.
    d.Run(std::vector<float>(16 * 100, 1.0f));
    // The first update comes while the attack is still below the threshold: T starts at the
    // 48-sample minimum, then 99 updates near full scale.
    EXPECT_NEAR(d.channel.releaseTime, 48 + 99 * 0.7 * 1.6, 3);
    // 6250 more updates of about 1.12 samples would add some 7000, so the time reaches its upper
    // limit, the Release setting of 4800 samples.
    d.Run(std::vector<float>(100000, 1.0f));
    EXPECT_NEAR(d.channel.releaseTime, 0.1 * kLevelRate, 1e-6);
    // Near zero level an update takes off 0.3 * 1.6 = 0.48 samples. Going from 4800 down to 48
    // needs about 9900 updates, or 158400 samples, so a much shorter run would end before the
    // minimum.
    d.Run(std::vector<float>(200000, 0.0f));
    EXPECT_NEAR(d.channel.releaseTime, 0.001 * kLevelRate, 1e-6); // max(Attack, 1 ms, ReleaseMin)
}

TEST(MLevelDetector, FloorAndLimit)
{
    MLevelDetector::Settings s;
    s.FloorLevel = 0.5;
    s.LimitLevel = true;
    Detector floored(s);
    for (float v : floored.Run(std::vector<float>(100, 0.0f)))
        ASSERT_GE(v, 0.5f);
    // The first detector has its own copy of the settings, so they can be changed here. With no
    // floor and an instant attack, power 4 is level 2 on the first sample, and the limit brings it
    // to 1.
    s.FloorLevel = 0;
    s.Attack = 0;
    Detector limited(s);
    EXPECT_FLOAT_EQ(limited.Run({4.0f}).back(), 1.0f);
}

// The custom shapes are left at their defaults, which must behave as the plain one-pole for both
// directions.
TEST(MLevelDetector, FlatCustomShapesEqualLinearOnePole)
{
    MLevelDetector::Settings linear;
    linear.AttackMode = MLevelDetector::Fast;
    linear.ReleaseMode = MLevelDetector::Slow;
    MLevelDetector::Settings custom = linear;
    custom.AttackMode = custom.ReleaseMode = MLevelDetector::Custom;
    Detector a(linear), b(custom);
    std::vector<float> power(2000);
    // Levels of about 0.894 and 0.1 alternate every 300 samples. That is over six attack time
    // constants but only about 0.6 of the 480-sample release, so the release is compared while
    // still under way.
    for (size_t i = 0; i < power.size(); ++i)
        power[i] = (i / 300) % 2 ? 0.01f : 0.8f;
    const std::vector<float> x = a.Run(power), y = b.Run(power);
    for (size_t i = 0; i < power.size(); ++i)
        ASSERT_NEAR(x[i], y[i], 1e-5f) << i;
}

TEST(MLevelDetector, LongBlocksEqualShortBlocks)
{
    MLevelDetector::Settings s; // logarithmic release: the chunked scratch path
    s.AttackMode = MLevelDetector::Medium;
    Detector whole(s), chunked(s);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> u(0, 1);
    std::vector<float> power(5000);
    for (float& p : power)
        p = u(random) * u(random);
    const std::vector<float> x = whole.Run(power);
    // The length is a multiple of 100, so the end iterator below stays within the input. The
    // comparison is exact: a block boundary may not change even the last bit.
    for (size_t i = 0; i < power.size(); i += 100)
    {
        const std::vector<float> part =
            chunked.Run(std::vector<float>(power.begin() + i, power.begin() + i + 100));
        for (size_t j = 0; j < part.size(); ++j)
            ASSERT_EQ(part[j], x[i + j]) << i + j;
    }
}

// A primed channel is in the steady state of its level: a constant input of that power comes
// out as its root from the first sample, whatever stages the settings switch on.
TEST(MLevelDetector, PrimedChannelStartsSteadyInEveryStage)
{
    // One combination of stages and curve modes; rms and hold are in seconds, and 0 leaves that
    // stage out.
    struct Case
    {
        const char* name;
        double rms, hold;
        bool trueRMS, trueHold;
        int32_t attack, release;
    };
    const Case cases[] = {
        {"plain", 0, 0, true, true, MLevelDetector::Fast, MLevelDetector::Fast},
        {"moving average", 0.01, 0, true, true, MLevelDetector::Fast, MLevelDetector::Fast},
        {"one-pole mean square", 0.01, 0, false, true, MLevelDetector::Slow, MLevelDetector::Medium},
        {"hold window", 0, 0.005, true, true, MLevelDetector::Medium, MLevelDetector::Slowest},
        {"peak decay", 0, 0.005, true, false, MLevelDetector::Fast, MLevelDetector::Fast},
        {"moving average and decay", 0.01, 0.005, true, false, MLevelDetector::Fastest, MLevelDetector::Slow},
    };
    for (const Case& c : cases)
    {
        MLevelDetector::Settings s;
        s.Attack = 0.02;
        s.Release = 0.2;
        s.RMSLength = c.rms;
        s.TrueRMS = c.trueRMS;
        s.PeakHold = c.hold;
        s.TrueHold = c.trueHold;
        s.AttackMode = c.attack;
        s.ReleaseMode = c.release;
        Detector d(s);
        d.Run(std::vector<float>(300, 0.9f)); // a different history first
        // Priming has to replace the averages, hold and envelope left by the louder 0.9 run. The
        // argument is a power, so the expected output is 0.5.
        d.detector.PrimeChannel(d.channel, 0.25);
        // 2000 samples outlast both the 480-sample average and the 240-sample hold, so the primed
        // contents leave the windows completely and a wrong one would show as a drift.
        for (const float x : d.Run(std::vector<float>(2000, 0.25f)))
            ASSERT_NEAR(x, 0.5f, 1e-6f) << c.name;
    }
}

// Silence from a state already run takes the run's end from the shared table: the channel
// ends bit for bit as the full run leaves it, a second channel hits without allocating or
// waiting, and a changed setting misses.
TEST(MLevelDetector, SilenceFromAKnownStateEndsAsTheFullRun)
{
    using D = MLevelDetector;
    // A startPower of 0 means the channel is not primed and stays in its reset state.
    struct Case
    {
        const char* name;
        int32_t releaseMode, attackMode, timeMode;
        double floor, rms, hold, startPower;
        bool limit, trueRMS;
    };
    const Case cases[] = {
        {"default", D::Fast, D::Fast, D::Manual, 0, 0, 0, 0, false, true},
        {"slowest", D::Slowest, D::Slowest, D::Manual, 0, 0, 0, 0, false, true},
        {"slow", D::Slow, D::Medium, D::Manual, 0, 0, 0, 0.25, false, true},
        {"medium", D::Medium, D::Slow, D::Manual, 0, 0, 0, 0, false, true},
        {"fastest", D::Fastest, D::Extreme, D::Manual, 0, 0, 0, 0.25, false, true},
        {"extreme", D::Extreme, D::Fast, D::Manual, 0, 0, 0, 0.25, false, true},
        {"automatic", D::Fast, D::Fast, D::Automatic, 0, 0, 0, 0.5, false, true},
        {"automatic fast", D::Medium, D::Fast, D::AutomaticFast, 0, 0, 0, 0.5, false, true},
        {"linear 1", D::Fast, D::Fast, D::Linear1, 0, 0, 0, 0.7, false, true},
        {"linear 2", D::Fastest, D::Fast, D::Linear2, 0, 0, 0, 0.7, false, true},
        {"opto", D::Fast, D::Fast, D::Opto, 0, 0, 0, 0.7, false, true},
        {"floor", D::Fast, D::Fast, D::Manual, 0.01, 0, 0, 0.25, false, true},
        {"limit", D::Slow, D::Fast, D::Manual, 0, 0, 0, 4, true, true},
        {"moving average", D::Fast, D::Fast, D::Manual, 0, 0.01, 0, 0, false, true},
        {"one-pole mean", D::Fast, D::Fast, D::Automatic, 0, 0.01, 0, 0, false, false},
        {"hold", D::Fast, D::Fast, D::Manual, 0, 0, 0.005, 0, false, true},
        {"primed mean", D::Fast, D::Fast, D::Manual, 0, 0.001, 0, 0.25, false, true}, // not silent: runs
    };
    constexpr int32_t kChunks = 4, kChunkSamples = 1024;
    // Builds a new detector and channel from a case, so the runs compared below start from equal
    // states. The release time is a parameter so that one setting can differ.
    auto make = [](const Case& c, double release) {
        D::Settings s;
        s.ReleaseMode = c.releaseMode;
        s.AttackMode = c.attackMode;
        s.ReleaseTimeMode = c.timeMode;
        s.FloorLevel = c.floor;
        s.RMSLength = c.rms;
        s.TrueRMS = c.trueRMS;
        s.PeakHold = c.hold;
        s.LimitLevel = c.limit;
        s.Release = release;
        auto d = std::make_unique<Detector>(s);
        if (c.startPower > 0)
            d->detector.PrimeChannel(d->channel, c.startPower);
        return d;
    };
    std::vector<float> zeros(kChunkSamples);
    auto run = [&](Detector& d, bool silence) {
        for (int32_t i = 0; i < kChunks; ++i)
        {
            // Process and ProcessSilence leave the envelope in this buffer. Without the refill the
            // next chunk would take the previous output as its input.
            std::fill(zeros.begin(), zeros.end(), 0.0f);
            if (silence)
                d.detector.ProcessSilence(d.channel, zeros.data(), kChunkSamples);
            else
                d.detector.Process(d.channel, zeros.data(), kChunkSamples);
        }
    };
    auto expectSame = [](const Detector& a, const Detector& b, const char* what) {
        const D::Channel &x = a.channel, &y = b.channel;
        // Comparing the bits is stricter than comparing doubles, which would accept 0.0 and -0.0
        // as equal. The first entry names std::pair so that the type of the list can be deduced
        // for the others.
        for (auto [p, q] : {std::pair{x.envelope, y.envelope},
                            {x.releaseCoefficient, y.releaseCoefficient},
                            {x.releaseTime, y.releaseTime},
                            {x.smoother, y.smoother},
                            {x.sum.sum, y.sum.sum}})
            EXPECT_EQ(std::bit_cast<uint64_t>(p), std::bit_cast<uint64_t>(q)) << what;
        EXPECT_EQ(x.releaseCounter, y.releaseCounter) << what;
        EXPECT_EQ(x.sum.writePosition, y.sum.writePosition) << what;
        EXPECT_EQ(x.window.writePosition, y.window.writePosition) << what;
        EXPECT_EQ(x.window.dequeCount, y.window.dequeCount) << what;
    };
    const bool counting = thrumwell::test::AllocationCountingAvailable();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // With an RMS stage a primed channel still has power in its average, so zero input does
        // not give it silence. Only "primed mean" sets both values; there the results must match,
        // but no table hits are expected.
        const bool silent = c.startPower == 0 || c.rms == 0;
        // The table is shared by the detectors, so entries from an earlier case must not serve
        // this one.
        D::ClearSilenceTable();
        auto reference = make(c, 0.01);
        run(*reference, false);
        // Both are built before the counted block, so their own allocations are not measured.
        auto first = make(c, 0.01), second = make(c, 0.01);
        run(*first, true);
        expectSame(*reference, *first, "first run");
        // Read after the first run has filled the table, so the differences below belong to the
        // second run alone.
        const D::SilenceTableCounts before = D::GetSilenceTableCounts();
        {
            thrumwell::test::AllocationCounter counter;
            run(*second, true);
            // Where counting is not available this passes without checking anything; the bit
            // comparison still applies.
            EXPECT_TRUE(!counting || counter.Allocations() + counter.Waits() == 0);
        }
        expectSame(*reference, *second, "taken from the table");
        const D::SilenceTableCounts after = D::GetSilenceTableCounts();
        if (silent)
        {
            // A chunk is one lookup, and its end state is the start of the next. The second
            // channel passes through the same four states as the first, so it hits four times and
            // misses never.
            EXPECT_EQ(after.hits - before.hits, uint64_t(kChunks));
            EXPECT_EQ(after.misses, before.misses);
        }

        // Release differs by only 1 percent, yet it must not be given the entries stored for 0.01.
        // It is compared with a full run at its own setting.
        auto changedReference = make(c, 0.0101), changed = make(c, 0.0101);
        run(*changedReference, false);
        run(*changed, true);
        expectSame(*changedReference, *changed, "changed release");
        EXPECT_TRUE(!silent || D::GetSilenceTableCounts().misses > after.misses);
    }
}

TEST(MLevelDetector, EmptyBlockLeavesChannel)
{
    Detector d;
    // Gives the envelope a non-zero value first, so that a reset by the empty calls would be
    // noticed.
    d.Run({0.5f, 0.5f});
    const double e = d.channel.envelope;
    float dummy = 3;
    d.detector.Process(d.channel, &dummy, 0);
    // A negative count is treated like zero: neither the buffer nor the envelope is touched.
    d.detector.Process(d.channel, &dummy, -5);
    EXPECT_EQ(d.channel.envelope, e);
    EXPECT_EQ(dummy, 3);
}

TEST(MLevelDetectorStorage, RoundTripAndAbsentKeys)
{
    MLevelDetector::Settings s;
    s.Attack = 0.02;
    s.TrueRMS = false;
    // Equal to the default, yet it has to be written: an absent TrueHold loads as false, as the
    // end of this test shows, so leaving it out would lose the value.
    s.TrueHold = true;
    s.ReleaseTimeMode = MLevelDetector::Opto;
    s.AttackMode = MLevelDetector::CustomLogarithmic;
    MXMLItem item;
    MLevelDetector::StoreLoadSettings(s, MStoreContext{MStoreContext::Save, &item});
    EXPECT_FALSE(item.HasAttribute(MXMLKey(MString::FromCString("Release")))); // default not written
    EXPECT_EQ(item.GetAttributeText(MXMLKey(MString::FromCString("ReleaseTimeMode")), MString()), "Opto");

    MLevelDetector::Settings loaded;
    // A value that is neither the default nor in the item. Loading must replace it with the
    // default 0.01, which shows that an absent key sets the field and does not leave it alone.
    loaded.Release = 5;
    MLevelDetector::StoreLoadSettings(loaded, MStoreContext{0, &item});
    EXPECT_EQ(loaded.Attack, 0.02);
    EXPECT_EQ(loaded.Release, 0.01);
    EXPECT_FALSE(loaded.TrueRMS);
    EXPECT_TRUE(loaded.TrueHold);
    EXPECT_EQ(loaded.ReleaseTimeMode, MLevelDetector::Opto);
    EXPECT_EQ(loaded.AttackMode, MLevelDetector::CustomLogarithmic);
    EXPECT_EQ(loaded.ReleaseMode, MLevelDetector::Fast);

    MXMLItem empty;
    // The earlier load left TrueRMS false and TrueHold true, so both have to flip here, one to
    // true and the other to false.
    MLevelDetector::StoreLoadSettings(loaded, MStoreContext{0, &empty});
    EXPECT_TRUE(loaded.TrueRMS);
    EXPECT_FALSE(loaded.TrueHold); // absent means false although the defaults say true
}

TEST(MLevelDetectorStorage, NegativeTimesLoadAsZeroAndTheEnvelopeStaysBounded)
{
    MXMLItem item;
    // A negative time would turn the one-pole factor into a growth: -0.01 s gives exp(1 / 480),
    // which is above 1. Loading raises these values to 0.
    for (const char* key : {"Attack", "Release", "RMSLength"})
        item.SetAttributeDouble(MXMLKey(MString::FromCString(key)), -0.01);
    // An unknown mode name falls back to Fast.
    item.SetAttributeText(MXMLKey(MString::FromCString("AttackMode")), MString::FromCString("no such mode"));
    MLevelDetector::Settings s;
    MLevelDetector::StoreLoadSettings(s, MStoreContext{0, &item});
    EXPECT_EQ(s.Attack, 0);
    EXPECT_EQ(s.Release, 0);
    EXPECT_EQ(s.RMSLength, 0);
    EXPECT_EQ(s.AttackMode, MLevelDetector::Fast);
    Detector d(s);
    // With the times at zero the output is the root of the input from the first sample on.
    for (float v : d.Run(std::vector<float>(1000, 0.25f)))
        ASSERT_NEAR(v, 0.5f, 1e-6f);
}

TEST(MLevelDetectorChannel, InitAfterReleaseEqualsFreshInit)
{
    MLevelDetector::Channel fresh;
    fresh.Init();
    EXPECT_EQ(fresh.sum.GetLength(), 1);
    EXPECT_EQ(fresh.window.length, 1);
    EXPECT_EQ(fresh.window.newestValue, -3.4e38f);
    EXPECT_EQ(fresh.lowestEnvelope, -1.0);
    EXPECT_EQ(fresh.envelope, 0);

    MLevelDetector::Settings s;
    // An average of 480 samples and a hold of 48 make the channel differ from a fresh one before
    // it is released.
    s.RMSLength = 0.01;
    s.PeakHold = 0.001;
    Detector d(s);
    d.Run(std::vector<float>(100, 1.0f));
    d.channel.Release();
    // Release gives up the ring's storage, and the following Init must bring the lengths back to 1
    // and the envelope to 0, with nothing left from the earlier run.
    EXPECT_EQ(d.channel.sum.ring.GetCapacity(), 0);
    d.channel.Init();
    EXPECT_EQ(d.channel.sum.GetLength(), 1);
    EXPECT_EQ(d.channel.window.length, 1);
    EXPECT_EQ(d.channel.envelope, 0);
    EXPECT_EQ(d.channel.lowestEnvelope, -1.0);
}
