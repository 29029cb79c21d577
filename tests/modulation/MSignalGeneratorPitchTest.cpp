#include "modulation/generators/MSignalGeneratorPitch.h"
#include "modulation/generators/MSignalGenerator.h"

#include "SampleFill.h"
#include "support/TextAndStreams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using thrumwell::test::Str;

namespace
{
constexpr int32_t kPitchLength = 8192;
constexpr double kPitchRate = 48000.0;

std::vector<float> Sine(double hz, int32_t count, double amplitude = 1.0)
{
    std::vector<float> x(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        x[size_t(i)] = float(amplitude * std::sin(2 * M_PI * hz * i / kPitchRate));
    return x;
}

void Analyse(MSignalGenerator& g, const std::vector<float>& source)
{
    thrumwell::test::FillSample(g.analysisSource, source, kPitchRate);
    g.AnalyzeSamplePitch();
}

bool AllFinite(const float* x, int32_t count)
{
    return std::all_of(x, x + count, [](float v) { return std::isfinite(v); });
}
} // namespace

TEST(MSignalGeneratorPitch, RefusesShortAndSilentSources)
{
    MSignalGenerator g;
    g.SampleAvailable = 1;
    Analyse(g, Sine(100.0, kPitchLength - 1));
    EXPECT_EQ(Str(g.analysisMessage), "Sample was not loaded or is too short.");
    EXPECT_FALSE(g.SampleAvailable);
    Analyse(g, std::vector<float>(48000, 0.0f));
    EXPECT_EQ(Str(g.analysisMessage), "Unable to detect the sample pitch.");
    EXPECT_FALSE(g.SampleAvailable);
    EXPECT_EQ(g.Mode, MSignalGenerator::Normal); // nothing else changed
}

// A 100 Hz sine: periods of 480 samples, averaged into one period of the sine in every mode.
TEST(MSignalGeneratorPitch, HundredHertzSine)
{
    for (int32_t mode : {2, 1, 0})
    {
        MSignalGenerator g;
        g.DetectionMode = mode;
        Analyse(g, Sine(100.0, 48000));
        ASSERT_TRUE(g.SampleAvailable) << Str(g.analysisMessage);
        const std::string message = Str(g.analysisMessage);
        EXPECT_EQ(message.rfind("Sample was analyzed successfully.\nDetected pitch 100", 0), 0u) << message;
        EXPECT_NE(message.find("length of a period 480 samples (10"), std::string::npos) << message;
        ASSERT_EQ(g.averagedPeriod.GetLength(), kPitchLength);
        EXPECT_EQ(g.averagedPeriod.GetSampleRate(), kPitchRate);
        // The period starts at the first sample at or above zero: up to one sample late.
        const float* period = g.averagedPeriod.GetChannel(0);
        for (int32_t i = 0; i < kPitchLength; i += 11)
            ASSERT_NEAR(period[i], std::sin(2 * M_PI * i / kPitchLength), 0.02) << mode << " " << i;
        EXPECT_EQ(std::max_element(g.SampleMagnitudes, g.SampleMagnitudes + 256) - g.SampleMagnitudes, 0);
        EXPECT_EQ(g.Mode, MSignalGenerator::Harmonics);
        EXPECT_EQ(g.Count, 256);
    }
}

TEST(MSignalGeneratorPitch, Averaging)
{
    MSignalGenerator g;
    g.SampleAveraging = 2.5; // three periods, the third at half weight
    Analyse(g, Sine(100.0, 48000));
    EXPECT_NE(Str(g.analysisMessage).find("analyzed 30"), std::string::npos) << Str(g.analysisMessage);

    g.SampleAveraging = 0.05; // none: the tables come from silence
    Analyse(g, Sine(100.0, 48000));
    EXPECT_NE(Str(g.analysisMessage).find("length of a period 0 samples"), std::string::npos)
        << Str(g.analysisMessage);
    EXPECT_TRUE(std::all_of(g.SampleMagnitudes, g.SampleMagnitudes + 256, [](float m) { return m == 0.0f; }));
}

// A note that decays, a long gap and a louder note: the period search runs into the gap,
// which must end the averaging instead of cutting a 100,000-sample "period" into the buffer.
TEST(MSignalGeneratorPitch, GapBetweenNotesEndsTheAveraging)
{
    std::vector<float> x = Sine(100.0, 30000);
    for (int32_t i = 0; i < 5000; ++i)
        x.push_back(float(std::exp(-i / 300.0) * std::sin(2 * M_PI * 100.0 * (30000 + i) / kPitchRate)));
    x.resize(x.size() + 100000, 0.0f);
    const std::vector<float> loud = Sine(100.0, 48000, 1.0);
    x.insert(x.end(), loud.begin(), loud.end());
    for (int32_t mode : {0, 1, 2})
    {
        MSignalGenerator g;
        g.DetectionMode = mode;
        g.SamplePosition = 0.0;
        g.SampleAveraging = 1e9; // held at its limit
        Analyse(g, x);
        ASSERT_TRUE(g.SampleAvailable) << Str(g.analysisMessage);
        EXPECT_LE(g.SampleAveraging, 1000.0);
        EXPECT_TRUE(AllFinite(g.SampleMagnitudes, 256));
        EXPECT_TRUE(AllFinite(g.averagedPeriod.GetChannel(0), kPitchLength));
        EXPECT_EQ(std::max_element(g.SampleMagnitudes, g.SampleMagnitudes + 256) - g.SampleMagnitudes, 0)
            << mode;
    }
}

// A source with values that are not finite, and rates no reader gives, end in a message.
TEST(MSignalGeneratorPitch, HostileSources)
{
    std::vector<float> x = Sine(100.0, 48000);
    for (size_t i = 0; i < x.size(); i += 97)
        x[i] = (i / 97) % 2 ? NAN : INFINITY;
    MSignalGenerator g;
    for (int32_t mode : {0, 1, 2})
    {
        g.DetectionMode = mode;
        Analyse(g, x);
        EXPECT_TRUE(AllFinite(g.SampleMagnitudes, 256)) << Str(g.analysisMessage);
        EXPECT_TRUE(AllFinite(g.GetTable(), kPitchLength));
    }
    for (double rate : {0.0, -5.0, double(NAN), 1e12})
    {
        thrumwell::test::FillSample(g.analysisSource, x, rate);
        g.AnalyzeSamplePitch();
        EXPECT_EQ(Str(g.analysisMessage), "Unable to detect the sample pitch.") << rate;
    }
}

TEST(MSignalGeneratorPitch, StretchAndResample)
{
    std::vector<float> buffer(kPitchLength, 9.0f);
    buffer[0] = -1.0f;
    buffer[1] = 1.0f;
    StretchPeriod(buffer.data(), 2);
    for (int32_t i = 0; i < kPitchLength; i += 13)
        ASSERT_NEAR(buffer[size_t(i)], -1.0 + 2.0 * i / 8191.0, 1e-6) << i;
    EXPECT_EQ(buffer[kPitchLength - 1], 1.0f);

    std::vector<float> one(kPitchLength, 3.0f);
    one[0] = 0.25f;
    StretchPeriod(one.data(), 1);
    EXPECT_TRUE(std::all_of(one.begin(), one.end(), [](float v) { return v == 0.25f; }));

    // Longer than the table: squeezed, first and last entries kept.
    std::vector<float> ramp(10000);
    for (int32_t i = 0; i < 10000; ++i)
        ramp[size_t(i)] = float(i);
    StretchPeriod(ramp.data(), 10000);
    EXPECT_EQ(ramp[0], 0.0f);
    EXPECT_EQ(ramp[kPitchLength - 1], 9999.0f);
    EXPECT_NEAR(ramp[4096], 4096.0 * 9999.0 / 8191.0, 1e-2);

    // One period of 480 samples read at 8192 points: the sine, through the wrap at the end.
    const std::vector<float> sine = Sine(100.0, 480);
    std::vector<float> out(kPitchLength);
    ResamplePeriodCubic(sine.data(), 480, out.data(), 480.0 / 8191.0);
    for (int32_t i = 0; i < kPitchLength; i += 7)
        ASSERT_NEAR(out[size_t(i)], std::sin(2 * M_PI * i * 480.0 / 8191.0 / 480.0), 1e-4) << i;
    ResamplePeriodCubic(sine.data(), 480, out.data(), NAN);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
}
