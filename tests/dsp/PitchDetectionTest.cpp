// Block analysis, the FFT analysis frame and pitch detection, with tones from sox.
#include "dsp/spectral/MFFTFrame.h"
#include "dsp/spectral/MLogFrequencyScale.h"
#include "dsp/spectral/MPitchCorrector.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr double kPitchRate = 48000.0;

// One second of a tone rendered by sox as raw 32-bit floats at 48 kHz. sox synthesises without
// band limiting, so the tone is made at 384 kHz and brought down by sox's resampler: a
// sawtooth's partials then stop at Nyquist as a real instrument's do, instead of folding back
// (an 880 Hz sawtooth made at 48 kHz has its 55th partial at 400 Hz, only 35 dB down).
std::vector<float> SoxTone(const char* shape, double hz)
{
    char command[256];
    std::snprintf(command, sizeof command,
                  "sox -q -r 384000 -n -r 48000 -c 1 -b 32 -e floating-point -t raw - synth 1 %s %.4f vol "
                  "0.5 rate -v 48000 "
                  "2>/dev/null",
                  shape, hz);
    std::vector<float> samples;
    if (FILE* pipe = popen(command, "r"))
    {
        float buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, sizeof(float), 4096, pipe)) > 0)
            samples.insert(samples.end(), buffer, buffer + got);
        pclose(pipe);
    }
    return samples;
}

struct CountingAnalyzer : MBlockAnalyzer
{
    int32_t blocks = 0, spectra = 0;
    std::vector<int32_t> at; // samples fed when each block arrived
    int64_t fed = 0;
    void OnBlock(int32_t, const float*) override { ++blocks; }
    void OnSpectrum(int32_t, float*) override
    {
        ++spectra;
        at.push_back(int32_t(fed));
    }
    void Feed(int32_t n)
    {
        std::vector<float> x(static_cast<size_t>(n), 0.5f);
        for (int32_t i = 0; i < n; ++i) // one at a time, to see when each block fires
        {
            ++fed;
            Process(&x[size_t(i)], 1);
        }
    }
};
} // namespace

TEST(MBlockAnalyzer, BlocksArriveEveryHop)
{
    for (double overlap : {0.875, 0.5})
    {
        CountingAnalyzer a;
        a.blockSize = 8;
        a.overlap = overlap;
        a.SetBlockSize();
        a.Reset();
        a.Process(nullptr, 0);
        a.Feed(24);
        const int32_t hop = overlap == 0.875 ? 1 : 4;
        ASSERT_FALSE(a.at.empty());
        EXPECT_EQ(a.at[0], 8);
        for (size_t i = 1; i < a.at.size(); ++i)
            EXPECT_EQ(a.at[i] - a.at[i - 1], hop);
        EXPECT_EQ(a.blocks, a.spectra);
        EXPECT_EQ(a.spectra, 1 + (24 - 8) / hop);
    }
    CountingAnalyzer shrink;
    shrink.blockSize = 16;
    shrink.SetBlockSize();
    shrink.Reset();
    shrink.Feed(12);
    shrink.blockSize = 8;
    shrink.SetBlockSize();
    EXPECT_EQ(shrink.fillPosition, 8);
}

// From the second frame on the phase advance gives a tone's true frequency, on a bin centre
// or between bins.
TEST(MFFTFrame, PhaseVocoderFrequency)
{
    const int32_t n = 1024;
    for (double bins : {20.0, 20.3})
    {
        MPitchDetector d;
        d.sampleRate = kPitchRate;
        d.blockSize = n;
        d.frame.method = 2;
        d.SetBlockSize();
        d.Reset();
        const double hz = bins * kPitchRate / n;
        std::vector<float> x(4096);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = float(std::sin(2 * M_PI * hz * double(i) / kPitchRate));
        d.Process(x.data(), int32_t(x.size()));
        EXPECT_NEAR(d.frame.frequency[20], hz, 1e-3 * hz) << bins;
        EXPECT_NEAR(d.frame.frequencyResult, hz, 1e-3 * hz) << bins;
    }
}

// Sine and sawtooth tones from sox are detected within 5 cents.
TEST(MPitchDetector, SoxTonesWithinFiveCents)
{
    for (const char* shape : {"sine", "sawtooth"})
        for (double hz : {82.41, 110.0, 196.0, 261.63, 440.0, 659.26, 880.0})
        {
            const std::vector<float> x = SoxTone(shape, hz);
            ASSERT_EQ(x.size(), 48000u) << "sox must be installed (scripts/setup-deps)";
            MPitchDetector d;
            d.sampleRate = kPitchRate;
            d.blockSize = 4096;
            d.SetBlockSize();
            d.Reset();
            for (size_t done = 0; done < x.size(); done += 480)
                d.Process(x.data() + done, 480);
            const double cents = 1200 * std::log2(d.frame.frequencyResult / hz);
            EXPECT_NEAR(cents, 0.0, 5.0) << shape << " " << hz << " Hz gave " << d.frame.frequencyResult;
        }
}

TEST(MFFTFrame, ConfirmationRangeAndSmoothing)
{
    MFFTFrame f;
    f.confirmTime = 3 * 512 / kPitchRate; // three hops
    f.SetUp(0.5, kPitchRate, 1024);
    EXPECT_EQ(f.confirmFrames, 3);
    f.magnitude[10] = 5;
    f.frequency[10] = 470.0;
    f.frequency[30] = 1400.0; // above highFrequency
    f.method = 2;
    for (int32_t frame = 0; frame < 3; ++frame)
    {
        f.peak = 5;
        f.DetectPitch();
        EXPECT_EQ(f.frequencyResult, -1.0) << frame; // the jump is being confirmed
    }
    f.DetectPitch();
    EXPECT_EQ(f.frequencyResult, 470.0);

    f.magnitude[10] = 0;
    f.magnitude[30] = 5;
    f.highBin = 40;
    f.confirmFrames = 0;
    f.DetectPitch();
    EXPECT_EQ(f.frequencyResult, 470.0); // outside [lowFrequency, highFrequency]: ignored

    // Smoothing 0: at most (N - d) x 0.01 / fs decades per result.
    MFFTFrame s;
    s.smoothing = 0.0;
    s.SetUp(0.5, kPitchRate, 1024);
    EXPECT_TRUE(s.smoothingOn);
    EXPECT_NEAR(s.maxStep, 512 * 0.01 / kPitchRate, 1e-15);
    s.frequency[5] = 200.0;
    s.SetFundamental(5);
    s.frequency[5] = 400.0;
    s.SetFundamental(5);
    EXPECT_NEAR(std::log10(s.frequencyResult / 200.0), s.maxStep, 1e-12);
}

TEST(MPitchDetector, SilenceAndNoAllocation)
{
    MPitchDetector d;
    d.sampleRate = kPitchRate;
    d.blockSize = 2048;
    d.SetBlockSize();
    d.Reset();
    std::vector<float> silence(8192, 0.0f);
    d.Process(silence.data(), 8192);
    EXPECT_EQ(d.frame.lastBin, -1);
    EXPECT_EQ(d.frame.frequencyResult, -1.0);
    if (!thrumwell::test::AllocationCountingAvailable())
        GTEST_SKIP();
    std::vector<float> x(8192);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float(std::sin(2 * M_PI * 300.0 * double(i) / kPitchRate));
    thrumwell::test::AllocationCounter counter;
    d.Process(x.data(), 8192);
    EXPECT_EQ(counter.Allocations(), 0);
}

TEST(MLogFrequencyScale, TableAndBinMapping)
{
    MLogFrequencyBins b;
    EXPECT_GT(b.Setup(4096, 1024, 44100.0, 20.0, 20000.0), 0);
    EXPECT_FLOAT_EQ(b.frequencies[0], 20.0f);
    EXPECT_FLOAT_EQ(b.frequencies[1023], 20000.0f);
    EXPECT_DOUBLE_EQ(b.pointsPerDecade, 1024.0 / 3.0);
    EXPECT_EQ(b.binValues.GetCount(), 2048);
    EXPECT_FLOAT_EQ(b.binPositions[0], float(20.0 * 4096 / 44100.0));
    EXPECT_EQ(b.Setup(4096, 1024, 44100.0, 20.0, 20000.0), 0);
    // Points become sparser than one per bin at some index; the drawing reads up to there.
    EXPECT_GT(b.denseCount, 0);
    EXPECT_LT(b.denseCount, 1024);
    EXPECT_EQ(b.binCount, int32_t(b.binPositions[b.denseCount]) + 2);

    MLogFrequencyBins high;
    high.Setup(1024, 16, 8000.0, 1000.0, 20000.0); // above fs/2 - 1: held just below Nyquist
    EXPECT_EQ(high.binPositions[14], high.binPositions[15]);
    EXPECT_FLOAT_EQ(high.binPositions[15], float(3999.0 * 1024 / 8000.0));
}

TEST(MPitchCorrector, NearestNoteAndCorrection)
{
    MPitchCorrector p;
    p.speed = 1.0;
    p.depth = 1.0;
    p.sampleRate = 48000;
    p.UpdateRates();
    p.Process(60.3, 64);
    EXPECT_DOUBLE_EQ(p.outputNote, 60.3);
    EXPECT_EQ(p.targetNote, 60);
    p.Process(60.3, 64);
    EXPECT_DOUBLE_EQ(p.outputNote, 60.0);

    std::fill(std::begin(p.allowed), std::end(p.allowed), false);
    p.allowed[0] = true;
    EXPECT_EQ(p.FindNearestNote(65.6), 60);
    EXPECT_EQ(p.FindNearestNote(66.4), 72);
    p.allowed[0] = false;
    EXPECT_EQ(p.FindNearestNote(61.0), -1);
    p.Process(61.2, 64);
    EXPECT_EQ(p.outputNote, 61.2);
    EXPECT_EQ(p.targetNote, -1);

    // A new target starts from no correction and then closes in.
    MPitchCorrector slow;
    slow.depth = 1.0;
    slow.sampleRate = 48000;
    slow.UpdateRates();
    slow.Process(62.2, 512);
    EXPECT_DOUBLE_EQ(slow.outputNote, 62.2);
    for (int32_t i = 0; i < 200; ++i)
        slow.Process(62.2, 512);
    EXPECT_LT(slow.outputNote, 62.2);
    EXPECT_GT(slow.outputNote, 61.99);
}

namespace
{
// A low voice-like vowel: glottal pulses at f0 (each period stretched by a random factor of
// standard deviation jitter) through three resonators at the formants of "ee" and a gentle
// low-pass, 44.1 kHz.
std::vector<float> VoiceLikeVowel(double f0, double jitter, int32_t frames)
{
    constexpr double rate = 44100;
    std::mt19937 rng(7);
    std::normal_distribution<double> spread(0.0, 1.0);
    std::vector<double> x(static_cast<size_t>(frames), 0.0);
    for (double at = 0; at < frames - 1;)
    {
        const auto i = size_t(at);
        x[i] += 1 - (at - double(i));
        x[i + 1] += at - double(i);
        at += rate / f0 * (1 + jitter * spread(rng));
    }
    for (const auto& [hz, width] : {std::pair{270.0, 60.0}, {2290.0, 90.0}, {3010.0, 120.0}})
    {
        const double r = std::exp(-M_PI * width / rate), c = 2 * r * std::cos(2 * M_PI * hz / rate);
        double y1 = 0, y2 = 0;
        for (double& v : x)
        {
            const double y = (1 - r) * v + c * y1 - r * r * y2;
            y2 = y1;
            y1 = y;
            v = y;
        }
    }
    double y = 0, peak = 0;
    for (double& v : x)
        peak = std::max(peak, std::fabs(v = y = v + 0.97 * y));
    std::vector<float> out;
    for (double v : x)
        out.push_back(float(0.3 * v / peak));
    return out;
}
} // namespace

// A low voice: f0 between bins 6 and 7 of a 4096-point frame at 44.1 kHz (one bin is 10.8 Hz,
// about 250 cents there). The result is the phase step of one bin over one hop (46 ms): exact
// for a steady voice, but a voice's period jitter moves that phase, and at 66 Hz a radian of
// phase error is 3.4 Hz, 90 cents. With 1 % jitter the frames stay within about 20 cents
// (5 typical); a synthesised low "ee" (pitch 30) reads within about 40 cents (20 typical).
TEST(MPitchDetector, LowVoiceAccuracyFollowsItsJitter)
{
    struct Case
    {
        double f0, jitter, typical, worst; // cents
    };
    for (const Case& c : {Case{66.0, 0.0, 0.5, 1.0}, Case{71.0, 0.0, 0.5, 1.0}, Case{66.0, 0.01, 10.0, 30.0},
                          Case{71.0, 0.01, 10.0, 30.0}})
    {
        const std::vector<float> x = VoiceLikeVowel(c.f0, c.jitter, 88200);
        MPitchDetector d;
        d.sampleRate = 44100;
        d.blockSize = 4096;
        d.SetBlockSize();
        d.Reset();
        std::vector<double> cents;
        for (size_t done = 0; done + 2048 <= x.size(); done += 2048)
        {
            d.Process(x.data() + done, 2048);
            if (done >= 3 * 4096)
                cents.push_back(std::fabs(1200 * std::log2(d.frame.frequencyResult / c.f0)));
        }
        ASSERT_FALSE(cents.empty());
        std::sort(cents.begin(), cents.end());
        EXPECT_LT(cents[cents.size() / 2], c.typical) << c.f0 << " Hz, jitter " << c.jitter;
        EXPECT_LT(cents.back(), c.worst) << c.f0 << " Hz, jitter " << c.jitter;
    }
}
