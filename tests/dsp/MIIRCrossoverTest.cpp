#include "dsp/crossovers/MIIRCrossover.h"
#include "dsp/spectral/MRealFFT.h"
#include "kernels/iir/IirSections.h"
#include "support/AllocationCounter.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
using thrumwell::test::Noise;
constexpr double kCrossoverRate = 48000.0;
constexpr double kSplits[] = {90.0, 420.0, 1800.0, 6500.0, 15000.0};
// Splits close together near the top, where the phase of the first-order all-passes matters.
constexpr double kHighSplits[] = {3000.0, 9000.0, 12000.0, 16000.0, 19000.0};

std::vector<float> Impulse(int32_t n)
{
    std::vector<float> v(size_t(n), 0.0f);
    v[0] = 1.0f;
    return v;
}

// Largest deviation from 0 dB of the magnitude of a response, over every FFT bin.
double WorstDeviationDb(std::vector<float> response)
{
    MRealFFT fft;
    fft.SetSize(int32_t(response.size()));
    fft.Forward(response.data());
    const int32_t half = int32_t(response.size()) / 2;
    double worst = std::max(std::fabs(20.0 * std::log10(std::fabs(response[0]))),
                            std::fabs(20.0 * std::log10(std::fabs(response[1]))));
    for (int32_t i = 1; i < half; ++i)
        worst =
            std::max(worst, std::fabs(20.0 * std::log10(std::hypot(response[2 * i], response[2 * i + 1]))));
    return worst;
}

// Each band computed alone with its own state, summed.
std::vector<float> SumOfBands(MIIRCrossover& x, const std::vector<float>& input)
{
    std::vector<float> sum(input.size(), 0.0f), band(input.size());
    MBandSplitState state;
    for (int32_t a = 0; a < x.bandCount; ++a)
    {
        x.ProcessBand(state, a, input.data(), band.data(), int32_t(input.size()));
        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] += band[i];
    }
    return sum;
}
} // namespace

TEST(MIIRCrossover, DesignFollowsTheSlopeTable)
{
    MIIRCrossover x;
    const double split = 1000.0;
    x.Design(2, &split, kCrossoverRate, 3);
    ASSERT_EQ(x.highPass.size(), 1u);
    ASSERT_EQ(x.lowPass.size(), 1u);
    ASSERT_EQ(x.allPass.size(), 2u);
    EXPECT_EQ(x.lowPass[0].count, 1);
    EXPECT_EQ(x.lowPass[0].sections[0].type, 4);
    EXPECT_EQ(x.highPass[0].sections[0].type, 5);
    EXPECT_EQ(x.allPass[0].sections[0].type, 10);
    EXPECT_NEAR(x.allPass[0].sections[0].quality, 0.7071067812, 1e-10);
    EXPECT_EQ(x.allPass[0].sections[0].frequency, 1000.0);
    EXPECT_EQ(x.allPass[1].count, 5); // the last band's all-pass stays as created

    const struct
    {
        int32_t slope, low, high, allPassCount;
    } firstOrder[] = {{0, 14, 15, 0}, {1, 12, 13, 0}, {2, 4, 5, 1}};
    for (const auto& c : firstOrder)
    {
        x.Design(2, &split, kCrossoverRate, c.slope);
        EXPECT_EQ(x.lowPass[0].count, 1) << c.slope;
        EXPECT_EQ(x.lowPass[0].sections[0].type, c.low) << c.slope;
        EXPECT_EQ(x.highPass[0].sections[0].type, c.high) << c.slope;
        EXPECT_EQ(x.allPass[0].count, c.allPassCount) << c.slope;
    }
    EXPECT_EQ(x.allPass[0].sections[0].type, 11);
    EXPECT_EQ(x.lowPass[0].sections[0].quality, 0.5);

    const double q120[] = {3.1962266107, 1.1013446323, 0.7071067812, 0.5611631188, 0.5062325629};
    x.Design(2, &split, kCrossoverRate, 7);
    for (int32_t j = 0; j < 5; ++j)
        for (const auto* stage : {&x.lowPass[0], &x.highPass[0], &x.allPass[0]})
        {
            EXPECT_EQ(stage->count, 5);
            EXPECT_NEAR(stage->sections[j].quality, q120[j], 1e-9) << j;
        }
    EXPECT_STREQ(MIIRCrossover::kSlopeNames[3], "24dB/oct");
}

TEST(MIIRCrossover, StageArraysKeepTheirStorageOnShrinking)
{
    MIIRCrossover x;
    x.Design(6, kSplits, kCrossoverRate, 4);
    EXPECT_EQ(x.allPass.capacity(), 8u); // 6 entries: the next power of two
    EXPECT_EQ(x.highPass.capacity(), 8u);
    const MBandSplitStage* stages = x.highPass.data();
    x.Design(2, kSplits, kCrossoverRate, 4);
    x.Design(5, kSplits, kCrossoverRate, 4);
    EXPECT_EQ(x.highPass.data(), stages);
}

// The summed bands are an all-pass for every band count and slope (the first-order pairs sum
// to the input itself).
TEST(MIIRCrossover, BandsSumToAnAllPass)
{
    const std::vector<float> impulse = Impulse(1 << 15);
    for (int32_t slope = 0; slope < MIIRCrossover::kSlopeCount; ++slope)
        for (int32_t k = 2; k <= 6; ++k)
        {
            MIIRCrossover x;
            x.Design(k, kSplits, kCrossoverRate, slope);
            const std::vector<float> sum = SumOfBands(x, impulse);
            EXPECT_LT(WorstDeviationDb(sum), 0.01) << "slope " << slope << ", " << k << " bands";
            x.Design(k, kHighSplits, 44100.0, slope);
            EXPECT_LT(WorstDeviationDb(SumOfBands(x, impulse)), 0.01) << "high, slope " << slope << ", " << k;
            if (slope <= 1)
            {
                for (size_t i = 0; i < 64; ++i)
                    ASSERT_NEAR(sum[i], impulse[i], 1e-6) << "slope " << slope << " sample " << i;
            }
        }
}

// The bypass path has the summed bands' phase: for orders 2 and above it equals their sum, for
// the first-order pairs it is the input.
TEST(MIIRCrossover, AllPassMatchesTheSumOfTheBands)
{
    const std::vector<float> impulse = Impulse(4096);
    for (int32_t slope = 0; slope < MIIRCrossover::kSlopeCount; ++slope)
        for (int32_t k = 1; k <= 5; ++k)
        {
            MIIRCrossover x;
            x.Design(k, kSplits, kCrossoverRate, slope);
            const std::vector<float> sum = SumOfBands(x, impulse);
            std::vector<float> bypass = impulse;
            MBandSplitState state;
            x.ProcessAllPass(state, 1, bypass.data(), bypass.data(), int32_t(bypass.size()));
            for (size_t i = 0; i < bypass.size(); ++i)
                ASSERT_NEAR(bypass[i], sum[i], 1e-5)
                    << "slope " << slope << ", " << k << " bands, sample " << i;
        }
}

TEST(MIIRCrossover, BandPathsOfTheTable)
{
    // Order 0, three bands: band 1 is low-pass 1 of high-pass 0 of the input.
    MIIRCrossover x;
    x.Design(3, kSplits, kCrossoverRate, 0);
    const std::vector<float> in = Noise(512, 1);
    std::vector<float> band(512), expected = in;
    MBandSplitState state, reference;
    x.ProcessBand(state, 1, in.data(), band.data(), 512);
    reference.SetBandCount(1);
    ProcessBiquadCascade(x.highPass[0].sections, reference.Record(0, 0).sections, 1, expected.data(),
                         expected.data(), 512, 0);
    ProcessBiquadCascade(x.lowPass[1].sections, reference.Record(1, 0).sections, 1, expected.data(),
                         expected.data(), 512, 0);
    for (int32_t i = 0; i < 512; ++i)
        ASSERT_NEAR(band[i], expected[i], 1e-6) << i;

    // Order 2, two bands: band 1 is the negated high-pass.
    x.Design(2, kSplits, kCrossoverRate, 2);
    MBandSplitState second, plain;
    x.ProcessBand(second, 1, in.data(), band.data(), 512);
    expected = in;
    plain.SetBandCount(1);
    ProcessBiquadCascade(x.highPass[0].sections, plain.Record(0, 0).sections, 1, expected.data(),
                         expected.data(), 512, 0);
    for (int32_t i = 0; i < 512; ++i)
        ASSERT_NEAR(band[i], -expected[i], 1e-6) << i;

    // One band is the input at every order.
    for (int32_t slope = 0; slope < MIIRCrossover::kSlopeCount; ++slope)
    {
        x.Design(1, nullptr, kCrossoverRate, slope);
        MBandSplitState one;
        x.ProcessBand(one, 0, in.data(), band.data(), 512);
        EXPECT_EQ(band, in);
        x.ProcessBandCascade(one, 0, in.data(), band.data(), 512);
        EXPECT_EQ(band, in);
    }
}

// A split moved far at every block (automation) changes the coefficients under running
// memories: the bands stay bounded. The sections run one by one for this: merged into
// fourth-order pairs, the same jumps drive the bands into the clamp (100000).
TEST(MIIRCrossover, SplitsJumpingEveryBlockKeepTheBandsBounded)
{
    const std::vector<float> in = Noise(256, 6);
    std::vector<float> out(in.size());
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> logHz(std::log10(20.0), std::log10(20000.0));
    for (int32_t slope = 2; slope < MIIRCrossover::kSlopeCount; ++slope)
    {
        MIIRCrossover x;
        MBandSplitState state;
        float peak = 0;
        for (int32_t block = 0; block < 400; ++block)
        {
            double splits[2] = {std::pow(10.0, logHz(rng)), 0};
            splits[1] = std::min(splits[0] * 4, 0.45 * kCrossoverRate);
            x.Design(3, splits, kCrossoverRate, slope);
            for (int32_t a = 0; a < 3; ++a)
            {
                x.ProcessBand(state, a, in.data(), out.data(), int32_t(in.size()));
                for (float v : out)
                    peak = std::max(peak, std::isfinite(v) ? std::fabs(v) : INFINITY);
            }
        }
        EXPECT_LT(peak, 1000.0f) << "slope " << slope;
    }
}

// Computing all bands of each block in order and sharing the all-pass work gives what each band
// computed alone gives, over blocks of any length.
TEST(MIIRCrossover, CascadeEqualsBandByBand)
{
    const int32_t total = 6000;
    const std::vector<float> in = Noise(total, 2);
    for (int32_t slope = 0; slope < MIIRCrossover::kSlopeCount; ++slope)
        for (int32_t k = 1; k <= 6; ++k)
        {
            MIIRCrossover x;
            x.Design(k, kSplits, kCrossoverRate, slope);
            std::vector<std::vector<float>> alone(size_t(k), std::vector<float>(static_cast<size_t>(total)));
            MBandSplitState aloneState;
            for (int32_t a = 0; a < k; ++a)
                x.ProcessBand(aloneState, a, in.data(), alone[size_t(a)].data(), total);

            MBandSplitState state;
            std::vector<float> out(static_cast<size_t>(total));
            std::mt19937 rng(uint32_t(slope * 10 + k));
            for (int32_t done = 0; done < total;)
            {
                const int32_t m = std::min(int32_t(rng() % 700) + 1, total - done);
                for (int32_t a = 0; a < k; ++a)
                {
                    x.ProcessBandCascade(state, a, in.data() + done, out.data() + done, m);
                    for (int32_t i = done; i < done + m; ++i)
                        ASSERT_NEAR(out[size_t(i)], alone[size_t(a)][size_t(i)], 2e-5)
                            << "slope " << slope << ", " << k << " bands, band " << a << ", sample " << i;
                }
                done += m;
            }
        }
}

// One bank redesigned again and again (fewer bands keep the stage arrays' storage, a slope
// changes the stages' lengths, eleven bands at the steepest slope overflow a lane) gives every
// band the bits of a bank designed once that way: the paths a block walks follow each design.
TEST(MIIRCrossover, RedesignedBankWalksTheNewPaths)
{
    const std::vector<float> in = Noise(300, 8);
    constexpr double kManySplits[] = {60, 120, 250, 500, 1000, 2000, 4000, 7000, 10000, 14000};
    struct Design
    {
        int32_t bands, slope;
    };
    const Design designs[] = {{3, 3},  {2, 3}, {3, 2}, {6, 7}, {2, 0},
                              {11, 7}, {4, 1}, {1, 5}, {5, 4}, {2, 2}};
    MIIRCrossover bank;
    for (const Design& d : designs)
    {
        bank.Design(d.bands, kManySplits, kCrossoverRate, d.slope);
        MIIRCrossover fresh;
        fresh.Design(d.bands, kManySplits, kCrossoverRate, d.slope);
        MBandSplitState ours, theirs, oursPlain, theirsPlain, oursCascade, theirsCascade;
        std::vector<float> got(in.size()), want(in.size());
        const int32_t n = int32_t(in.size());
        for (int32_t a = 0; a < d.bands; ++a)
        {
            bank.ProcessBand(ours, a, in.data(), got.data(), n);
            fresh.ProcessBand(theirs, a, in.data(), want.data(), n);
            ASSERT_EQ(got, want) << d.bands << " bands, slope " << d.slope << ", band " << a;
            bank.ProcessBandUncompensated(oursPlain, a, in.data(), got.data(), n);
            fresh.ProcessBandUncompensated(theirsPlain, a, in.data(), want.data(), n);
            ASSERT_EQ(got, want) << d.bands << " bands, slope " << d.slope << ", band " << a << ", plain";
            bank.ProcessBandCascade(oursCascade, a, in.data(), got.data(), n);
            fresh.ProcessBandCascade(theirsCascade, a, in.data(), want.data(), n);
            ASSERT_EQ(got, want) << d.bands << " bands, slope " << d.slope << ", band " << a << ", cascade";
        }
    }
}

// The planned paths place each section's memory by its offset in a channel's records: a
// redesign to another band count moves those places (and seven bands put the records on the
// heap, two bring them back inside), so channels kept across the redesigns must still give the
// bits of fresh ones in every lane.
TEST(MIIRCrossover, LanesFollowTheRecordsAcrossBandCounts)
{
    const int32_t n = 200;
    const std::vector<float> left = Noise(n, 4), right = Noise(n, 5);
    constexpr double kManySplits[] = {60, 250, 1000, 4000, 9000, 15000};
    MIIRCrossover bank;
    MBandSplitState keptL, keptR;
    for (const int32_t k : {2, 7, 3, 2, 7})
    {
        bank.Design(k, kManySplits, kCrossoverRate, 4);
        MIIRCrossover fresh;
        fresh.Design(k, kManySplits, kCrossoverRate, 4);
        MBandSplitState freshL, freshR;
        for (int32_t block = 0; block < 2; ++block)
        {
            std::vector<float> got[4], want[4];
            const auto run = [&](MIIRCrossover& x, MBandSplitState& l, MBandSplitState& r,
                                 std::vector<float>* out) {
                for (int32_t i = 0; i < 4; ++i)
                    out[i].assign(n, 0.0f);
                MBandSplitState* states[4] = {&l, &r, &l, &r};
                const int32_t bands[4] = {0, 0, k - 1, k - 1};
                const float* inputs[4] = {left.data(), right.data(), left.data(), right.data()};
                float* outputs[4] = {out[0].data(), out[1].data(), out[2].data(), out[3].data()};
                x.ProcessBands(4, states, bands, inputs, outputs, n);
            };
            run(bank, keptL, keptR, got);
            run(fresh, freshL, freshR, want);
            for (int32_t i = 0; i < 4; ++i)
                ASSERT_EQ(got[i], want[i]) << k << " bands, block " << block << ", lane " << i;
        }
        EXPECT_EQ(keptL.RecordsInside(), k <= 6);
    }
}

// At 22.05 kHz a 20 kHz split is above the Nyquist frequency: the designed sections must still
// be stable.
TEST(MIIRCrossover, SplitsAboveNyquistAreLimited)
{
    EXPECT_EQ(MIIRCrossover::LimitSplit(20000.0, 22050.0), 0.49 * 22050.0);
    EXPECT_EQ(MIIRCrossover::LimitSplit(-5.0, 22050.0), 1.0);
    EXPECT_EQ(MIIRCrossover::LimitSplit(NAN, 22050.0), 1.0);
    EXPECT_EQ(MIIRCrossover::LimitSplit(1000.0, 22050.0), 1000.0);
    const double splits[] = {5000.0, 20000.0, 30000.0};
    for (int32_t slope = 0; slope < MIIRCrossover::kSlopeCount; ++slope)
    {
        MIIRCrossover x;
        x.Design(4, splits, 22050.0, slope);
        for (int32_t j = 0; j < 3; ++j)
            for (const auto* stage : {&x.lowPass[size_t(j)], &x.highPass[size_t(j)], &x.allPass[size_t(j)]})
                for (int32_t s = 0; s < stage->count; ++s)
                {
                    // y = b x + c1 y1 + c2 y2: poles inside the unit circle (the stability triangle).
                    const MBiquad& b = stage->sections[s];
                    EXPECT_LT(std::fabs(b.c2), 1.0) << slope;
                    EXPECT_LT(std::fabs(b.c1), 1.0 - b.c2) << slope;
                }
        const std::vector<float> in = Noise(20000, 3);
        std::vector<float> out(in.size());
        MBandSplitState state;
        for (int32_t a = 0; a < 4; ++a)
        {
            x.ProcessBand(state, a, in.data(), out.data(), int32_t(in.size()));
            for (float v : out)
                ASSERT_LT(std::fabs(v), 10.0f) << slope;
        }
    }
}

TEST(MBandSplitState, LayoutAndReset)
{
    MBandSplitState state;
    state.SetBandCount(3);
    EXPECT_EQ(state.GetRecordCount(), 36);
    EXPECT_TRUE(state.RecordsInside());
    state.Record(5, 2).sections[1].y1 = 1.0;
    state.SetBandCount(3);
    EXPECT_EQ(state.Record(5, 2).sections[1].y1, 1.0); // the same count keeps the memories
    state.SetBandCount(4);
    EXPECT_EQ(state.Record(5, 2).sections[1].y1, 0.0);
    state.Record(15, 3).sections[4].x2 = 1.0;
    state.SetBandCount(7);
    EXPECT_EQ(state.GetRecordCount(), 196);
    EXPECT_EQ(state.GetRecordCapacity(), 256);
    EXPECT_FALSE(state.RecordsInside());
    state.SetBandCount(2);
    EXPECT_TRUE(state.RecordsInside());
    state.Clear();
    EXPECT_EQ(state.GetRecordCapacity(), 0);
    EXPECT_EQ(state.bandCount, 0);

    MBandSplitStateList list;
    list.SetCount(4, false);
    MBandSplitState* kept = list[3];
    list.Shrink(3, true); // forgotten, not deleted
    EXPECT_EQ(list.GetCount(), 3);
    delete kept;
    list.Shrink(5, false); // larger: nothing
    EXPECT_EQ(list.GetCount(), 3);
    list.SetCount(1, true);
    EXPECT_EQ(list.GetCount(), 1);
}

TEST(MIIRCrossover, ProcessingDoesNotAllocate)
{
    if (!thrumwell::test::AllocationCountingAvailable())
        GTEST_SKIP();
    MIIRCrossover x;
    x.Design(6, kSplits, kCrossoverRate, 7);
    MBandSplitState state;
    state.SetBandCount(6);
    state.ReserveWork(512);
    std::vector<float> in = Noise(512, 4), out(512);
    MBandSplitState other;
    other.SetBandCount(4);
    other.ReserveWork(512);
    std::vector<float> second = Noise(512, 5), low(512), secondLow(512), secondHigh(512);
    MIIRCrossover gentle;
    gentle.Design(2, kSplits, kCrossoverRate, 0);
    MBandSplitState gentleState;
    gentleState.SetBandCount(2);
    thrumwell::test::AllocationCounter counter;
    gentle.Design(2, kSplits, kCrossoverRate, 7); // a steeper slope at the same band count
    gentle.ProcessBand(gentleState, 1, in.data(), out.data(), 512);
    for (int32_t block = 0; block < 4; ++block)
        for (int32_t a = 0; a < 6; ++a)
        {
            x.ProcessBand(state, a, in.data(), out.data(), 512);
            x.ProcessBandCascade(state, a, in.data(), out.data(), 300);
        }
    x.ProcessAllPass(state, 1, in.data(), in.data(), 512);
    x.Design(3, kSplits, kCrossoverRate, 2); // redesigning a smaller bank reuses the storage
    // Another slope and band count on the audio thread: three sections a stage, run twice.
    x.Design(4, kSplits, kCrossoverRate, 5);
    for (int32_t a = 0; a < 4; ++a)
    {
        x.ProcessBand(state, a, in.data(), out.data(), 512);
        x.ProcessBandCascade(state, a, in.data(), out.data(), 301);
    }
    // Side by side: two channels, both bands of each.
    MBandSplitState* states[4] = {&state, &other, &state, &other};
    const int32_t bands[4] = {0, 0, 3, 3};
    const float* inputs[4] = {in.data(), second.data(), in.data(), second.data()};
    float* outputs[4] = {low.data(), secondLow.data(), in.data(), second.data()};
    x.ProcessBands(4, states, bands, inputs, outputs, 512);
    float* bandOutputs[4] = {out.data(), low.data(), secondLow.data(), secondHigh.data()};
    const int32_t lowest[4] = {0, 0, 1, 1};
    x.ProcessBandCascades(4, states, lowest, inputs, bandOutputs, 300);
    for (int32_t a = 2; a < 4; ++a)
    {
        const int32_t both[2] = {a, a};
        x.ProcessBandCascades(2, states, both, inputs, bandOutputs, 300);
    }
    EXPECT_EQ(counter.Allocations(), 0);
}

// Band paths side by side give each path's bits alone: the two bands of a split reading one
// channel (the upper written over it), channels of one band with their own states, the
// cascade's channels, a lane with a band outside the bank; over every slope and random blocks.
TEST(MIIRCrossover, LanesGiveTheBitsOfEachPathAlone)
{
    const int32_t total = 3000;
    const std::vector<float> left = Noise(total, 8), right = Noise(total, 9);
    const double manySplits[] = {40, 60, 120, 250, 500, 1000, 2000, 4000, 8000, 16000};
    for (int32_t slope = 0; slope < MIIRCrossover::kSlopeCount; ++slope)
        for (int32_t k : {2, 3, 6, 11}) // eleven bands at the steepest slopes overflow a lane
        {
            MIIRCrossover x;
            x.Design(k, k > 6 ? manySplits : kSplits, kCrossoverRate, slope);
            // Alone: band 0 and band k - 1 of both channels, and the cascade of every band.
            MBandSplitState aloneL, aloneR, cascadeL, cascadeR;
            std::vector<float> lowL(total), lowR(total), highL = left, highR = right;
            std::vector<std::vector<float>> cascade(size_t(2 * k), std::vector<float>(total));
            MBandSplitState lanesL, lanesR, lanesCascadeL, lanesCascadeR;
            std::vector<float> laneLowL(total), laneLowR(total), laneHighL = left, laneHighR = right,
                                                                 untouched(total, 7.0f);
            std::vector<std::vector<float>> laneCascade(size_t(2 * k), std::vector<float>(total));
            std::mt19937 rng(uint32_t(slope * 10 + k));
            for (int32_t done = 0; done < total;)
            {
                const int32_t m = std::min(int32_t(rng() % 400) + 1, total - done);
                x.ProcessBand(aloneL, 0, left.data() + done, lowL.data() + done, m);
                x.ProcessBand(aloneL, k - 1, highL.data() + done, highL.data() + done, m);
                x.ProcessBand(aloneR, 0, right.data() + done, lowR.data() + done, m);
                x.ProcessBand(aloneR, k - 1, highR.data() + done, highR.data() + done, m);
                for (int32_t a = 0; a < k; ++a)
                {
                    x.ProcessBandCascade(cascadeL, a, left.data() + done,
                                         cascade[size_t(2 * a)].data() + done, m);
                    x.ProcessBandCascade(cascadeR, a, right.data() + done,
                                         cascade[size_t(2 * a + 1)].data() + done, m);
                }

                MBandSplitState* states[5] = {&lanesL, &lanesR, &lanesL, &lanesR, &lanesL};
                const int32_t bands[5] = {0, 0, k - 1, k - 1, k};
                const float* inputs[5] = {laneHighL.data() + done, laneHighR.data() + done,
                                          laneHighL.data() + done, laneHighR.data() + done,
                                          left.data() + done};
                float* outputs[5] = {laneLowL.data() + done, laneLowR.data() + done, laneHighL.data() + done,
                                     laneHighR.data() + done, untouched.data() + done};
                // The band outside the bank takes the first lane, so the real ones shift along.
                MBandSplitState* shifted[4] = {states[4], states[0], states[1], states[2]};
                const int32_t shiftedBands[4] = {bands[4], bands[0], bands[1], bands[2]};
                const float* shiftedInputs[4] = {inputs[4], inputs[0], inputs[1], inputs[2]};
                float* shiftedOutputs[4] = {outputs[4], outputs[0], outputs[1], outputs[2]};
                x.ProcessBands(4, shifted, shiftedBands, shiftedInputs, shiftedOutputs, m);
                x.ProcessBands(1, states + 3, bands + 3, inputs + 3, outputs + 3, m);

                // The two lowest bands of both channels in one call, the others by pairs.
                MBandSplitState* cascadeStates[4] = {&lanesCascadeR, &lanesCascadeL, &lanesCascadeL,
                                                     &lanesCascadeR};
                const float* cascadeInputs[4] = {right.data() + done, left.data() + done, left.data() + done,
                                                 right.data() + done};
                const int32_t lowest[4] = {1, 0, 1, 0};
                float* lowestOutputs[4] = {laneCascade[3].data() + done, laneCascade[0].data() + done,
                                           laneCascade[2].data() + done, laneCascade[1].data() + done};
                x.ProcessBandCascades(4, cascadeStates, lowest, cascadeInputs, lowestOutputs, m);
                for (int32_t a = 2; a < k; ++a)
                {
                    const int32_t both[2] = {a, a};
                    float* cascadeOutputs[2] = {laneCascade[size_t(2 * a + 1)].data() + done,
                                                laneCascade[size_t(2 * a)].data() + done};
                    x.ProcessBandCascades(2, cascadeStates, both, cascadeInputs, cascadeOutputs, m);
                }
                done += m;
            }
            const std::string where = "slope " + std::to_string(slope) + ", " + std::to_string(k) + " bands";
            EXPECT_EQ(laneLowL, lowL) << where;
            EXPECT_EQ(laneLowR, lowR) << where;
            EXPECT_EQ(laneHighL, highL) << where;
            EXPECT_EQ(laneHighR, highR) << where;
            EXPECT_EQ(untouched, std::vector<float>(total, 7.0f)) << where;
            for (size_t i = 0; i < cascade.size(); ++i)
                EXPECT_EQ(laneCascade[i], cascade[i]) << where << ", cascade " << i;
        }
}
