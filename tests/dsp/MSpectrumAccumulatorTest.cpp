#include "dsp/spectral/MSpectrumAnalyzerBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
std::vector<float> Get(const MSpectrumAccumulator& a, int32_t n)
{
    std::vector<float> out(static_cast<size_t>(n));
    a.Get(out.data(), n);
    return out;
}
} // namespace

TEST(MSpectrumAccumulator, MovingAverageOfTheLastFrames)
{
    MSpectrumMovingAverage a;
    a.Setup(3, 8, 10.0);
    EXPECT_EQ(a.GetBinCount(), 4);
    EXPECT_EQ(Get(a, 4), std::vector<float>(4, -23.0258503f));
    for (int32_t f = 1; f <= 5; ++f)
    {
        const std::vector<float> frame(4, float(f));
        a.Add(frame.data(), 4);
    }
    EXPECT_EQ(Get(a, 4), std::vector<float>(4, 4.0f)); // (3 + 4 + 5) / 3
    // An unchanged set-up keeps the content; another frame count starts over.
    a.Setup(3, 8, 20.0);
    EXPECT_EQ(Get(a, 4)[0], 4.0f);
    a.Setup(2, 8, 20.0);
    EXPECT_EQ(Get(a, 4)[0], -23.0258503f);
    a.Reset();
    EXPECT_EQ(Get(a, 4)[0], -23.0258503f);
}

TEST(MSpectrumAccumulator, AverageLeavesOutQuietFrames)
{
    MSpectrumAverage a;
    a.Setup(1, 8, 10.0);
    const std::vector<float> quiet(4, -10.0f), loud = {-9.0f, -20.0f, 2.0f, -30.0f},
                                               louder = {1.0f, 0.0f, 0.0f, 0.0f};
    a.Add(quiet.data(), 4);
    EXPECT_EQ(Get(a, 4)[0], -23.0258503f);
    a.Add(loud.data(), 4);
    a.Add(louder.data(), 4);
    EXPECT_EQ(Get(a, 4), (std::vector<float>{-4.0f, -10.0f, 1.0f, -15.0f}));
    a.Setup(1, 8, 5.0); // same size: kept
    EXPECT_EQ(Get(a, 4)[2], 1.0f);
    a.Setup(1, 16, 5.0);
    EXPECT_EQ(Get(a, 8)[0], -23.0258503f);
}

TEST(MSpectrumAccumulator, PeakHolds)
{
    MSpectrumDecayingPeak decaying;
    decaying.Setup(1, 4, 10.0);
    EXPECT_EQ(Get(decaying, 2), (std::vector<float>{-400.0f, -400.0f}));
    const std::vector<float> loud = {1.0f, -5.0f}, quiet = {-10.0f, -4.0f};
    decaying.Add(loud.data(), 2);
    decaying.Add(quiet.data(), 2);
    decaying.Add(quiet.data(), 2);
    std::vector<float> held = Get(decaying, 2);
    EXPECT_NEAR(held[0], 0.8f, 1e-6f); // falls by 0.1 per frame at 10 frames per second
    EXPECT_EQ(held[1], -4.0f);         // a louder frame replaces it
    // The same size keeps the held values and takes the new step.
    decaying.Setup(1, 4, 2.0);
    decaying.Add(quiet.data(), 2);
    EXPECT_NEAR(Get(decaying, 2)[0], 0.3f, 1e-6f);

    MSpectrumPeakHold hold;
    hold.Setup(1, 4, 10.0);
    hold.Add(loud.data(), 2);
    hold.Add(quiet.data(), 2);
    EXPECT_EQ(Get(hold, 2), (std::vector<float>{1.0f, -4.0f}));
    hold.Reset();
    EXPECT_EQ(Get(hold, 3), (std::vector<float>{-400.0f, -400.0f, -400.0f}));
}

TEST(MSpectrumAnalyzerBase, MagnitudesPeakEmphasisAndLogDomain)
{
    MSpectrumChannel layer;
    layer.levels[0].accumulators[3] = std::make_unique<MSpectrumPeakHold>();
    layer.SetupLevel(0, 1, 32, 10.0);
    EXPECT_EQ(layer.levels[0].buffer.GetCount(), 32);

    MSpectrumAnalyzerBase analyzer;
    analyzer.fftSize = 32;
    analyzer.peakDetection = 0.5; // non-peak bins x 0.001
    analyzer.peakDetectionThreshold = -40.0;
    // Bins (packed pairs): a peak at 6 rising over 4, 5 and falling over 7, 8; a plateau at
    // 11 and 12 (equal neighbours: no peak); DC -3 and Nyquist 7 (cleared).
    std::vector<float> frame(32, 0.0f);
    const float bins[16] = {3, 0, 0, 0, 1, 2, 8, 2, 1, 0, 0, 4, 4, 0, 0, 0};
    for (int32_t i = 0; i < 16; ++i)
        frame[size_t(2 * i)] = bins[i];
    frame[0] = -3.0f;
    frame[1] = 7.0f;
    frame[13] = 0.0f; // bin 6 as (8, 0)
    analyzer.ProcessSpectrum(layer, frame.data(), 0);
    const std::vector<float> out = Get(*layer.levels[0].accumulators[3], 16);
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(out[size_t(i)], i == 6 ? 8.0f : std::fabs(bins[i]) * 0.001f) << i;
    EXPECT_EQ(frame[1], 0.0f);

    // Log domain, no emphasis: ln of the magnitudes, zero raised to 1e-10 first.
    layer.logDomain = true;
    layer.levels[1].accumulators[3] = std::make_unique<MSpectrumPeakHold>();
    layer.SetupLevel(1, 1, 8, 10.0);
    analyzer.fftSize = 8;
    analyzer.peakDetection = 0.0;
    std::vector<float> small = {2.0f, 5.0f, 3.0f, 4.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    analyzer.ProcessSpectrum(layer, small.data(), 1);
    const std::vector<float> logs = Get(*layer.levels[1].accumulators[3], 4);
    EXPECT_FLOAT_EQ(logs[0], std::log(2.0f));
    EXPECT_FLOAT_EQ(logs[1], std::log(5.0f));
    EXPECT_NEAR(logs[2], -23.0258503f, 1e-4f);

    // Size 8 with emphasis: no peak search, every bin attenuated.
    layer.logDomain = false;
    analyzer.peakDetection = 0.5;
    small = {2.0f, 0.0f, 3.0f, 4.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    layer.levels[1].accumulators[3]->Reset();
    analyzer.ProcessSpectrum(layer, small.data(), 1);
    EXPECT_FLOAT_EQ(Get(*layer.levels[1].accumulators[3], 4)[1], 0.005f);

    layer.FreeLevel(0);
    EXPECT_EQ(layer.levels[0].accumulators[3], nullptr);
    EXPECT_EQ(layer.levels[0].buffer.GetCapacity(), 0);
}
