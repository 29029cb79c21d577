#include "dsp/spectral/MSpectrumAnalyzerBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace
{
// A display point's frequency on the 20 Hz to 20 kHz axis.
double PointOf(double f)
{
    return 1023.0 * std::log10(f / 20.0) / 3.0;
}

std::vector<float> Sine(double f, double rate, int32_t count, double amplitude)
{
    std::vector<float> x(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        x[size_t(i)] = float(amplitude * std::sin(2.0 * std::numbers::pi * f * i / rate));
    return x;
}

MSpectrumChannelConfig Config(bool superResolution, double overlap = 0.75)
{
    MSpectrumChannelConfig c;
    c.averagingTime = 0.0;
    c.overlap = overlap;
    c.superResolution = superResolution;
    return c;
}
} // namespace

TEST(MLogFrequencyBins, MapInterpolatesNarrowPointsAndPoolsWideOnes)
{
    MLogFrequencyBins map;
    map.Setup(4096, 1024, 48000.0, 20.0, 20000.0);
    ASSERT_GT(map.denseCount, 10);
    ASSERT_LT(map.denseCount, 1024);
    std::vector<float> bins(2048, 0.25f), out(1024);

    // Flat in, flat out, in both domains.
    map.Map(bins.data(), out.data(), true, false);
    for (float v : out)
        ASSERT_NEAR(v, 0.25f, 1e-6f);
    map.Map(bins.data(), out.data(), false, false);
    for (float v : out)
        ASSERT_NEAR(v, 0.25f, 1e-6f);

    // Wide points pool the bins nearest to them: one loud bin shows at full height at the
    // point nearest to it, and the mean of the pool there is lower.
    std::fill(bins.begin(), bins.end(), 0.0f);
    bins[1000] = 1.0f;
    map.Map(bins.data(), out.data(), true, false);
    const auto top = std::max_element(out.begin(), out.end());
    EXPECT_EQ(*top, 1.0f);
    const int32_t v = int32_t(top - out.begin());
    EXPECT_LE(std::fabs(map.binPositions[v] - 1000.0f), 0.5f * (map.binPositions[v + 1] - map.binPositions[v - 1]));
    EXPECT_EQ(std::count(out.begin(), out.end(), 1.0f), 1);
    map.Map(bins.data(), out.data(), false, false);
    EXPECT_GT(out[v], 0.0f);
    EXPECT_LT(out[v], 1.0f);

    // Narrow points near a peak follow a cubic: between the two bins either side of the
    // peak the curve rises above the straight line between them.
    std::vector<float> logs(2048, std::log(1e-3f));
    logs[5] = 0.0f;
    logs[4] = logs[6] = std::log(0.5f);
    map.Map(logs.data(), out.data(), false, true);
    bool aboveLine = false;
    for (int32_t p = 0; p < map.denseCount; ++p)
    {
        const float pos = map.binPositions[p];
        if (pos > 5.1f && pos < 5.9f)
        {
            const float t = pos - 5.0f, line = t * logs[6];
            EXPECT_LE(out[p], 0.0f + 1e-6f);
            aboveLine = aboveLine || out[p] > line + 0.01f;
        }
    }
    EXPECT_TRUE(aboveLine);

    // A display range above half the rate ends in zeros.
    MLogFrequencyBins low;
    low.Setup(1024, 1024, 16000.0, 20.0, 20000.0);
    std::vector<float> ones(512, 1.0f);
    low.Map(ones.data(), out.data(), true, false);
    EXPECT_EQ(out[1023], 0.0f);
    EXPECT_NEAR(out[0], 1.0f, 1e-6f);
}

TEST(MSpectrumAnalyzerBase, Deharmonize)
{
    // Untouched: amount 0, or a peak not above 1e-5.
    std::vector<float> quiet(64, 1e-6f), keep = quiet;
    MSpectrumAnalyzerBase::Deharmonize(quiet.data(), 64, 0.5);
    EXPECT_EQ(quiet, keep);
    std::vector<float> s(64, 1.0f);
    MSpectrumAnalyzerBase::Deharmonize(s.data(), 64, 0.0);
    EXPECT_EQ(s, std::vector<float>(64, 1.0f));

    // A flat spectrum at amount 0.5 (t = 0.5^16): bins with both harmonic sums gain 2 x 3,
    // the ones past the range of the sums of three fall by t, past the sums of two by t^2,
    // and the peak returns to 1.
    MSpectrumAnalyzerBase::Deharmonize(s.data(), 64, 0.5);
    const double t = std::pow(0.5, 16);
    EXPECT_NEAR(s[1], 1.0, 1e-5);
    EXPECT_NEAR(s[21], 1.0, 1e-5);
    EXPECT_NEAR(s[22], 2.0 * t / 6.0, 1e-9);
    EXPECT_NEAR(s[31], 2.0 * t / 6.0, 1e-9);
    EXPECT_NEAR(s[32], t / 6.0, 1e-9); // its sum of two stops at the last bin
    EXPECT_NEAR(s[40] / (t * t / 6.0), 1.0, 1e-3);
    EXPECT_NEAR(s[0] / (t * t / 6.0), 1.0, 1e-3);
    EXPECT_EQ(*std::max_element(s.begin(), s.end()), 1.0f);

    // Amount 1: a fundamental with harmonics wins over a lone partial of the same height,
    // and the largest input value stays the peak.
    std::vector<float> h(128, 0.0f);
    h[10] = h[20] = h[30] = 1.0f;
    h[47] = 1.0f;
    MSpectrumAnalyzerBase::Deharmonize(h.data(), 128, 1.0);
    EXPECT_EQ(h[10], 1.0f);
    EXPECT_EQ(h[47], 0.0f);
}

TEST(MSpectrumAnalyzerBase, DecimationAndWindow)
{
    struct Case
    {
        double rate;
        int32_t decimation;
        double analysisRate;
    };
    for (const Case& c : {Case{192000, 2, 96000}, Case{176400, 2, 88200}, Case{384000, 4, 96000},
                          Case{100000, 1, 100000}, Case{48000, 1, 48000}, Case{120000, 2, 60000}})
    {
        MSpectrumAnalyzerBase a;
        a.SetupAnalysis(c.rate, 4096, 20000, 0.0);
        EXPECT_EQ(a.decimation, c.decimation) << c.rate;
        EXPECT_EQ(a.analysisRate, c.analysisRate) << c.rate;
        EXPECT_EQ(a.window.size, 4096);
    }
    // Full time resolution: a 20 ms window, the rest of the frame zero.
    MSpectrumAnalyzerBase a;
    a.SetupAnalysis(48000, 4096, 20000, 1.0);
    EXPECT_EQ(a.window.size, 960);
    EXPECT_FLOAT_EQ(a.windowGain, 1.0f / a.window.sum);
    // Hostile sizes stay within the supported range; rates below 1 change nothing.
    a.SetupAnalysis(48000, 1, 20000, 0.0);
    EXPECT_EQ(a.fftSize, MSpectrumAnalyzerBase::kMinimumFFTSize);
    a.SetupAnalysis(48000, 1 << 30, 20000, 0.0);
    EXPECT_EQ(a.fftSize, MSpectrumAnalyzerBase::kMaximumFFTSize);
    a.SetupAnalysis(0.5, 1024, 20000, 0.0);
    EXPECT_EQ(a.fftSize, MSpectrumAnalyzerBase::kMaximumFFTSize);

    // A block whose length is not a multiple of d loses its last samples to the decimation.
    MSpectrumAnalyzerBase d;
    d.SetupAnalysis(192000, 256, 20000, 0.0);
    MSpectrumChannel channel;
    d.ConfigureChannel(channel, Config(false, 0.0));
    std::vector<float> x(101, 0.1f);
    EXPECT_TRUE(d.FeedChannel(channel, x.data(), 101));
    EXPECT_EQ(channel.levels[0].fillPosition, 50);
}

// A sine peaks at its display point at its level (half its amplitude: one side of the
// spectrum), with and without the five-level analysis, at common rates. The sines sit on bin
// centres of every level, so the window's scalloping (up to 1.4 dB for Hann) stays out.
TEST(MSpectrumAnalyzerBase, SinePeaksAtItsPointAndLevel)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (bool superResolution : {false, true})
            for (double near : {40.0, 110.0, 440.0, 1000.0, 3000.0, 12000.0})
            {
                const double f = std::round(near * 2048.0 / rate) * rate / 2048.0;
                MSpectrumAnalyzerBase a;
                a.SetupAnalysis(rate, superResolution ? 2048 : 4096, 20000, 0.0);
                MSpectrumChannel channel;
                a.ConfigureChannel(channel, Config(superResolution));
                const std::vector<float> x = Sine(f, rate, int32_t(rate * 1.5), 0.5);
                for (size_t at = 0; at < x.size(); at += 512)
                    a.FeedChannel(channel, x.data() + at, int32_t(std::min<size_t>(512, x.size() - at)));
                std::vector<float> out(1024);
                a.GetSpectrum(channel, out.data(), 0, 0.0);
                const auto top = std::max_element(out.begin(), out.end());
                const double point = double(top - out.begin());
                const double db = 20.0 * std::log10(*top / 0.25);
                EXPECT_NEAR(point, PointOf(f), 1.0) << rate << " " << superResolution << " " << f;
                EXPECT_NEAR(db, 0.0, 0.5) << rate << " " << superResolution << " " << f;
            }
}

TEST(MSpectrumAnalyzerBase, ChannelsWaitForTheirSetUp)
{
    MSpectrumAnalyzerBase a;
    MSpectrumChannel channel;
    std::vector<float> x(512, 0.5f);
    // Nothing set up: the block is dropped rather than configured on the feeding thread.
    EXPECT_FALSE(a.FeedChannel(channel, x.data(), 512));
    a.SetupAnalysis(48000, 1024, 20000, 0.0);
    EXPECT_FALSE(a.FeedChannel(channel, x.data(), 512));
    a.ConfigureChannel(channel, MSpectrumChannelConfig{});
    EXPECT_TRUE(a.FeedChannel(channel, x.data(), 512));
    // A new size without a new configuration: dropped, never written past the old buffers.
    a.SetupAnalysis(48000, 4096, 20000, 0.0);
    EXPECT_FALSE(a.FeedChannel(channel, x.data(), 512));

    // The moving average shows the 1e-10 floor before its first frame; reset empties it.
    a.ConfigureChannel(channel, Config(false, 0.0));
    std::vector<float> out(1024);
    a.GetSpectrum(channel, out.data(), 0, 0.0);
    EXPECT_NEAR(out[500], 1e-10f, 1e-12f);
    std::vector<float> loud = Sine(1000.0, 48000, 4096, 1.0);
    a.FeedChannel(channel, loud.data(), 4096);
    a.GetSpectrum(channel, out.data(), 3, 0.0);
    EXPECT_GT(*std::max_element(out.begin(), out.end()), 0.1f);
    a.ResetChannel(channel);
    a.GetSpectrum(channel, out.data(), 3, 0.0);
    EXPECT_LT(*std::max_element(out.begin(), out.end()), 1e-10f);
    // A kind that is switched off reads as zeros.
    MSpectrumChannelConfig onlyPeaks = Config(false);
    onlyPeaks.kinds[0] = onlyPeaks.kinds[1] = onlyPeaks.kinds[2] = false;
    a.ConfigureChannel(channel, onlyPeaks);
    EXPECT_EQ(channel.levels[0].accumulators[0], nullptr);
    a.GetSpectrum(channel, out.data(), 0, 0.0);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0.0f);
}
