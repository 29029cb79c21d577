#include "dsp/crossovers/MSpectralCrossover.h"
#include "support/AllocationCounter.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
using thrumwell::test::Noise;
MSpectralCrossoverSettings LevelSplit(int32_t bands, double overlap, int32_t n = 256)
{
    MSpectralCrossoverSettings s;
    s.mode = 0;
    s.channels = 1;
    s.fftSize = n;
    s.bandCount = bands;
    s.sampleRate = 48000;
    s.overlap = overlap;
    s.slope = 1.0;
    s.splitPoints.assign(size_t(std::max(bands - 1, 0)), 0.0);
    s.maxBlockSize = 512;
    return s;
}

} // namespace

// One band: every bin at 0 dB gain, the output is the input delayed by N.
TEST(MSpectralCrossover, OneBandDelaysByFrameSize)
{
    for (double overlap : {0.75, 0.875, 0.5})
    {
        MSpectralCrossover x;
        MSpectralCrossoverSettings s = LevelSplit(1, overlap);
        x.Configure(s);
        const std::vector<float> in = Noise(5000, 1);
        std::vector<float> out(in.size());
        std::mt19937 rng(2);
        for (int32_t done = 0; done < 5000;)
        {
            const int32_t m =
                std::min(int32_t(rng() % 400) + 1, 5000 - done); // shorter and longer than a hop
            const float* i = in.data() + done;
            float* o = out.data() + done;
            x.Process(0, &i, &o, m);
            done += m;
        }
        for (int32_t i = 0; i < 5000; ++i)
            ASSERT_NEAR(out[i], i < 256 ? 0.0f : in[i - 256], 2e-5f) << overlap << " " << i;
    }
}

// Two bands, slope 1, split at 0 dB: a bin at the split is -6 dB in both bands; 12 dB above,
// the lower band has -18 dB and the upper band all of it.
TEST(MSpectralCrossover, LevelSplitGains)
{
    const int32_t n = 64;
    MSpectralCrossover x;
    MSpectralCrossoverSettings s = LevelSplit(2, 0.75, n);
    x.Configure(s);
    std::vector<float> spectrum(n, 0.0f), low(n), high(n);
    const float unit = std::sqrt(float(n));             // a magnitude of sqrt(N) is 0 dB
    spectrum[2 * 3] = unit;                             // bin 3 at the split
    spectrum[2 * 5 + 1] = unit * std::pow(10.0f, 0.6f); // bin 5 12 dB above it
    float* in[1] = {spectrum.data()};
    float* bandsOut[4] = {low.data(), nullptr, high.data(), nullptr}; // stride 2 (maxChannels)
    x.ProcessSpectra(in, bandsOut, n);
    auto magnitude = [](const std::vector<float>& v, int k) { return std::hypot(v[2 * k], v[2 * k + 1]); };
    EXPECT_NEAR(20 * std::log10(magnitude(low, 3) / unit), -6.0, 1e-4);
    EXPECT_NEAR(20 * std::log10(magnitude(high, 3) / unit), -6.0, 1e-4);
    EXPECT_NEAR(20 * std::log10(magnitude(low, 5) / unit), 12.0 - 18.0, 1e-4);
    EXPECT_NEAR(20 * std::log10(magnitude(high, 5) / unit), 12.0, 1e-4);
}

// Band 0 runs everything; the other bands come from its table. Null outputs only analyse.
TEST(MSpectralCrossover, BandsShareOneAnalysisAndDoNotAllocate)
{
    MSpectralCrossover x;
    MSpectralCrossoverSettings s = LevelSplit(3, 0.75);
    s.splitPoints = {-20.0, 0.0};
    s.channels = 2;
    x.Configure(s);
    EXPECT_EQ(x.stride, 2);
    const std::vector<float> a = Noise(512, 3), b = Noise(512, 4);
    const float* inputs[2] = {a.data(), b.data()};
    std::vector<float> bandOut[3][2];
    for (auto& band : bandOut)
        for (auto& ch : band)
            ch.assign(512, 0.0f);
    if (!thrumwell::test::AllocationCountingAvailable())
        GTEST_SKIP();
    for (int32_t round = 0; round < 4; ++round)
    {
        thrumwell::test::AllocationCounter counter;
        for (int32_t band = 0; band < 3; ++band)
        {
            float* outputs[2] = {bandOut[band][0].data(), bandOut[band][1].data()};
            x.Process(band, inputs, outputs, 512);
        }
        EXPECT_EQ(counter.Allocations(), 0);
    }
    // The input repeats every 512 samples, so the last block's bands sum to the input shifted
    // by the delay, with each bin's three gains summing to between 1 and 1.32 for these
    // split points (the soft edges overlap).
    double energyIn = 0, energyOut = 0;
    for (int32_t i = 0; i < 512; ++i)
    {
        energyIn += double(a[i]) * a[i];
        const float sum = bandOut[0][0][i] + bandOut[1][0][i] + bandOut[2][0][i];
        energyOut += double(sum) * sum;
    }
    EXPECT_GT(energyOut, 0.9 * energyIn);
    EXPECT_LT(energyOut, 1.8 * energyIn);
}

// A bin whose magnitude holds still shows no rise; its held value decays by D per frame.
TEST(MSpectralCrossover, TransientSmootherDecays)
{
    MBinSmoother s;
    s.Configure(2, 0.05, 0.01, 100.0); // w = 5 frames, D = exp(-1)
    EXPECT_EQ(s.ringLength, 5);
    float m[2] = {1.0f, 0.0f};
    s.Process(m); // a jump from silence: a rise, clamped to 1
    EXPECT_EQ(m[0], 1.0f);
    EXPECT_EQ(m[1], 0.0f);
    for (int32_t frame = 0; frame < 4; ++frame) // the ring fills: still rising
    {
        m[0] = 1.0f;
        s.Process(m);
    }
    const float heldBefore = s.held[0];
    m[0] = 1.0f;
    s.Process(m); // ring full of ones: r = 1
    EXPECT_FLOAT_EQ(s.held[0], float(heldBefore * std::exp(-1.0)));
}
