#include "dsp/spectral/MSpectrumAnalyzerBase.h"

#include "kernels/iir/IirSections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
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

// The average (kind 1) and the peak hold (kind 3) of every level computed plainly from the
// whole signal: level l's frames start every hop samples of its stream; the stream of level
// l + 1 is every second sample of level l's stream low-passed from `overlap` on up to its last
// frame's end (the samples of level l's frames that were new to them). Levels in double from
// the frames' transforms.
struct PlainLevels
{
    std::vector<double> average, peak;
};

std::vector<PlainLevels> AnalysePlainly(MSpectrumAnalyzerBase& a, int32_t overlap, int32_t levels,
                                        std::vector<float> stream)
{
    const int32_t n = a.fftSize, hop = n - overlap, half = n / 2;
    const int32_t windowLength = std::min(a.window.size, n);
    const double gain = double(a.windowGain) * double(a.windowGain);
    MRealFFT fft;
    fft.SetSize(n);
    float* frame = MRealFFT::AllocateWork(n);
    float* bins = MRealFFT::AllocateWork(n + 2);
    std::vector<PlainLevels> result;
    for (int32_t l = 0; l < levels; ++l)
    {
        PlainLevels p{std::vector<double>(size_t(half), 0.0), std::vector<double>(size_t(half), -400.0)};
        int32_t frames = 0, averaged = 0;
        std::vector<double> level(static_cast<size_t>(half));
        for (; size_t(frames) * size_t(hop) + size_t(n) <= stream.size(); ++frames)
        {
            const float* x = stream.data() + size_t(frames) * size_t(hop);
            for (int32_t j = 0; j < n; ++j)
                frame[j] = j < windowLength ? x[j] * a.window.data[j] : 0.0f;
            fft.ForwardToBins(frame, bins);
            double loudest = -1e30;
            for (int32_t k = 0; k < half; ++k)
            {
                const double re = bins[2 * k], im = k == 0 ? 0.0 : bins[2 * k + 1];
                level[size_t(k)] = 0.5 * std::log(std::max(gain * (re * re + im * im), 1e-20));
                loudest = std::max(loudest, level[size_t(k)]);
                p.peak[size_t(k)] = std::max(p.peak[size_t(k)], level[size_t(k)]);
            }
            if (loudest >= std::log(1e-4))
            {
                ++averaged;
                for (int32_t k = 0; k < half; ++k)
                    p.average[size_t(k)] += level[size_t(k)];
            }
        }
        for (double& v : p.average)
            v = averaged > 0 ? v / averaged : std::log(1e-10);
        result.push_back(p);
        if (frames == 0)
            break;
        std::vector<float> fresh(stream.begin() + overlap, stream.begin() + (frames - 1) * hop + n),
            low(fresh.size());
        MBiquadState states[4] = {};
        ProcessBiquadCascade(a.levelFilter, states, 4, fresh.data(), low.data(), int32_t(fresh.size()), 0);
        stream.clear();
        for (size_t j = 0; j < low.size(); j += 2)
            stream.push_back(low[j]);
    }
    MRealFFT::FreeWork(frame);
    MRealFFT::FreeWork(bins);
    return result;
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

// Every level's frames are the signal's, whatever blocks it comes in: the analyzer's average and
// peak hold against the plain analysis of the whole signal, and bit for bit the same for blocks
// of 1, 7 and 333 samples as for one block. The frames start anywhere in their rings: overlaps
// of a half, three quarters and seven eighths, windows shorter than the frame.
TEST(MSpectrumAnalyzerBase, FramesFollowTheSignalWhateverItsBlocks)
{
    struct Case
    {
        int32_t size;
        double overlap, timeResolution;
        bool superResolution;
    };
    for (const Case& c :
         {Case{256, 0.75, 0.0, true}, Case{2048, 0.5, 1.0, true}, Case{64, 0.875, 0.0, false}})
    {
        SCOPED_TRACE("N " + std::to_string(c.size) + " overlap " + std::to_string(c.overlap));
        std::mt19937 rng(3);
        std::normal_distribution<float> noise(0.0f, 0.01f);
        std::vector<float> x(size_t(c.size) * 96);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = float(0.4 * std::sin(0.0131 * double(i)) + 0.2 * std::sin(0.71 * double(i))) + noise(rng);
        const int32_t levels = c.superResolution ? MSpectrumChannel::kLevels : 1, half = c.size / 2;
        std::vector<std::vector<float>> whole;
        for (int32_t block : {int32_t(x.size()), 1, 7, 333})
        {
            SCOPED_TRACE("blocks of " + std::to_string(block));
            MSpectrumAnalyzerBase a;
            a.SetupAnalysis(48000.0, c.size, 20000, c.timeResolution);
            MSpectrumChannel channel;
            MSpectrumChannelConfig config = Config(c.superResolution, c.overlap);
            config.averagingTime = 0.1;
            a.ConfigureChannel(channel, config);
            for (size_t at = 0; at < x.size(); at += size_t(block))
                a.FeedChannel(channel, x.data() + at, int32_t(std::min(size_t(block), x.size() - at)));
            std::vector<std::vector<float>> got;
            for (int32_t l = 0; l < levels; ++l)
                for (const auto& accumulator : channel.levels[l].accumulators)
                {
                    got.emplace_back(size_t(half));
                    accumulator->Get(got.back().data(), half);
                }
            if (block != int32_t(x.size()))
            {
                ASSERT_EQ(got, whole);
                continue;
            }
            whole = got;
            const std::vector<PlainLevels> plain = AnalysePlainly(a, channel.overlapLength, levels, x);
            ASSERT_EQ(int32_t(plain.size()), levels);
            for (int32_t l = 0; l < levels; ++l)
                for (int32_t k = 0; k < half; ++k)
                {
                    const float average = got[size_t(4 * l + 1)][size_t(k)],
                                peak = got[size_t(4 * l + 3)][size_t(k)];
                    ASSERT_NEAR(average, plain[size_t(l)].average[size_t(k)], 1e-4)
                        << "level " << l << " bin " << k;
                    ASSERT_NEAR(peak, plain[size_t(l)].peak[size_t(k)], 1e-4)
                        << "level " << l << " bin " << k;
                }
        }
    }
}
