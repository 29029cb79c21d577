// The tuner: block sizes by rate, note names and deviations, detection of sox tones and a
// spoken vowel, and the settings' stored form with its clamps.
#include "audio/analysis/MTuner.h"
#include "storage/settings/MXMLItem.h"
#include "support/TextAndStreams.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using thrumwell::test::Str;

namespace
{
MXMLKey TunerKey(const char* name)
{
    return MXMLKey(MString::FromCString(name));
}

// A tone or a vowel rendered by an outside program as raw 32-bit floats at 48 kHz.
std::vector<float> Render(const std::string& command)
{
    // An empty result covers both a failed popen and a missing program, because the shell itself
    // still starts and the pipe then ends without data. Callers therefore check the size before
    // they use the samples. fread counts whole floats, so a value cut off at the end is dropped.
    std::vector<float> out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    float buffer[4096];
    size_t n;
    while ((n = fread(buffer, sizeof(float), 4096, pipe)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    pclose(pipe);
    return out;
}

// Signed distance in hundredths of a semitone, so one tolerance fits low and high tones alike: 441
// Hz against 440 Hz gives about 3.9.
double Cents(double f, double expected)
{
    return 1200.0 * std::log2(f / expected);
}
} // namespace

TEST(Tuner, BlockSizesFollowTheRate)
{
    struct Case
    {
        double rate;
        int32_t high, low;
    };
    for (const Case& c : {Case{48000, 4096, 16384}, Case{44100, 4096, 16384}, Case{96000, 8192, 32768}})
    {
        EXPECT_EQ(MTuner::BlockSizeFor(c.rate, true), c.high) << c.rate;
        EXPECT_EQ(MTuner::BlockSizeFor(c.rate, false), c.low) << c.rate;
    }
    MTuner tuner;
    tuner.SetSampleRate(0.5);
    EXPECT_EQ(tuner.blockSize, 0) << "below 1 Hz nothing changes";
    tuner.SetSampleRate(48000);
    EXPECT_EQ(tuner.blockSize, 4096);
    // Before any block is analysed GetPitch returns false and sets the frequency to -1, but leaves
    // the deviation and the note alone. The start values 7 and "unchanged" make an unwanted write
    // visible.
    double f = 0, dev = 7;
    MString note("unchanged");
    EXPECT_FALSE(tuner.GetPitch(f, dev, note));
    EXPECT_EQ(f, -1.0);
    EXPECT_EQ(dev, 7.0);
    EXPECT_EQ(Str(note), "unchanged");
}

TEST(Tuner, NoteNamesAndDeviations)
{
    auto name = [](double hz, double reference, double& deviation)
    {
        // The factor is 12 / ln 2, so NoteName receives semitones on a scale where the reference
        // pitch sits at 1269. With a reference of 440 Hz, 220 Hz arrives as 1257.
        return Str(MTuner::NoteName(std::log(hz / reference) * 17.31234049066756 + 1269.0, deviation));
    };
    double d = 0;
    EXPECT_EQ(name(440.0, 440.0, d), "A4");
    EXPECT_NEAR(d, 0.0, 1e-12);
    EXPECT_EQ(name(440.0, 432.0, d), "A4");
    EXPECT_NEAR(d, 12 * std::log2(440.0 / 432.0), 1e-9);
    // Half a semitone above A4 arrives as 1269.5. Rounding to even picks 1270, which is A#4, and
    // the deviation is then measured from that upper note: -0.5, not +0.5.
    EXPECT_EQ(name(440.0 * std::pow(2.0, 0.5 / 12), 440.0, d), "A#4") << "ties to even";
    EXPECT_NEAR(d, -0.5, 1e-9);
    EXPECT_EQ(name(27.5, 440.0, d), "A0");
    EXPECT_EQ(name(16.35, 440.0, d), "C0");
    // 10 Hz lies about 65.51 semitones below A4, at 1203.49, and rounds to 1203. That is below C0,
    // so the octave number has to turn negative.
    EXPECT_EQ(name(10.0, 440.0, d), "D#-1");
    EXPECT_EQ(name(261.63, 440.0, d), "C4");
}

TEST(Tuner, SoxTonesWithinFiveCentsAndASpokenVowelOnItsPeriod)
{
    for (double hz : {82.41, 110.0, 196.0, 329.63})
        for (const char* shape : {"sine", "pluck"})
        {
            const std::vector<float> x = Render("sox -n -t f32 -r 48000 -c 1 - synth 1.5 " + std::string(shape) + " " +
                                                std::to_string(hz) + " 2>/dev/null");
            ASSERT_GT(x.size(), 48000u) << "sox must be installed (scripts/setup-deps)";
            MTuner tuner;
            tuner.SetSampleRate(48000);
            // The tone has 72000 samples, of which the first 48000, one second, are fed.
            tuner.Process(x.data(), int32_t(std::min<size_t>(x.size(), 48000)));
            double f = 0, dev = 0;
            MString note;
            ASSERT_TRUE(tuner.GetPitch(f, dev, note)) << shape << " " << hz;
            EXPECT_LT(std::fabs(Cents(f, hz)), 5.0) << shape << " " << hz << " read " << f;
        }
    // A held vowel spoken by espeak-ng, resampled by sox.
    const std::vector<float> vowel = Render("espeak-ng -p 50 -s 80 --stdout \"aaaaaaa\" 2>/dev/null | "
                                            "sox -t wav - -t f32 -r 48000 -c 1 - 2>/dev/null");
    if (vowel.size() < 24000)
        GTEST_SKIP() << "espeak-ng is not installed";
    MTuner tuner;
    tuner.SetSampleRate(48000);
    // Up to the end of the loudest stretch of the vowel (the speech has silence around it).
    int32_t fed = 0;
    double loudest = -1;
    // The search starts three blocks of 4096 in, so at least 16384 samples are fed. The size check
    // above guarantees that one window fits, and the start value of -1 lets even a silent window
    // win, so fed cannot stay 0.
    for (size_t at = 12288; at + 4096 <= vowel.size(); at += 1024)
    {
        double e = 0;
        for (size_t i = at; i < at + 4096; ++i)
            e += double(vowel[i]) * vowel[i];
        if (e > loudest)
        {
            loudest = e;
            fed = int32_t(at + 4096);
        }
    }
    tuner.Process(vowel.data(), fed);
    double f = 0, dev = 0;
    MString note;
    ASSERT_TRUE(tuner.GetPitch(f, dev, note));
    // Independent reference: the normalised autocorrelation peak of the last 4096 samples fed,
    // refined by a parabola through its neighbours.
    const float* w = vowel.data() + fed - 4096;
    // Each lag is divided by the energy of the two overlapping parts, since a longer lag sums
    // fewer products and would otherwise score lower. The tiny constant keeps silence from
    // dividing by zero.
    auto r = [&](int32_t lag)
    {
        double sum = 0, a = 0, b = 0;
        for (int32_t i = 0; i + lag < 4096; ++i)
        {
            sum += double(w[i]) * w[i + lag];
            a += double(w[i]) * w[i];
            b += double(w[i + lag]) * w[i + lag];
        }
        return sum / std::sqrt(a * b + 1e-30);
    };
    // Lags 160 to 800 at 48 kHz cover 300 Hz down to 60 Hz. On a tie the shorter lag stays.
    int32_t best = 160;
    for (int32_t lag = 160; lag <= 800; ++lag)
        if (r(lag) > r(best))
            best = lag;
    const double y0 = r(best - 1), y1 = r(best), y2 = r(best + 1);
    // Whole lags are too coarse for the tolerance: one sample at lag 160 is about 10.8 cents. With
    // neighbours 0.8 and 0.7 around a peak of 0.9, the parabola moves the lag by -0.17.
    const double lag = best + 0.5 * (y0 - y2) / (y0 - 2 * y1 + y2);
    EXPECT_LT(std::fabs(Cents(f, 48000.0 / lag)), 10.0) << "read " << f << " against " << 48000.0 / lag;
}

TEST(TunerSettings, StoredFormAndClamps)
{
    MTunerSettings fresh;
    MXMLItem saved;
    fresh.Store(MStoreContext{MStoreContext::Save, &saved});
    EXPECT_EQ(saved.GetAttributeCount(), 2) << "HighAccuracy and PitchDetectionMode";
    EXPECT_EQ(saved.FindValue(TunerKey("HighAccuracy"))->ToInt(), 1);
    EXPECT_EQ(Str(saved.GetAttributeText(TunerKey("PitchDetectionMode"), MString())), "Robust");

    MXMLItem only;
    only.SetAttributeText(TunerKey("PitchDetectionMode"), MString("lOUDEST frequency"));
    MTunerSettings loaded;
    loaded.Store(MStoreContext{0, &only});
    EXPECT_EQ(loaded.pitchDetectionMode, 2);
    // A new object starts with high accuracy on, yet a tree without the attribute loads as off.
    // Saving must therefore write HighAccuracy even when it is unchanged, or a round trip would
    // switch it off.
    EXPECT_FALSE(loaded.highAccuracy) << "the stored default";
    EXPECT_EQ(loaded.notes[1], 40);

    // Values that would divide by zero or read past the 12-entry tables are pulled in.
    MXMLItem hostile;
    hostile.SetAttributeDouble(TunerKey("BaseFrequency"), -5.0);
    hostile.SetAttributeInt(TunerKey("HarmonicCount"), 40);
    hostile.SetAttributeText(TunerKey("MinFrequency"), MString("nan"));
    hostile.SetAttributeInt(TunerKey("Note3"), 999);
    MTunerSettings clamped;
    clamped.Store(MStoreContext{0, &hostile});
    // A negative base frequency and a NaN minimum fall back to 440 and 20, while the two integers
    // stop at their upper limits.
    EXPECT_EQ(clamped.baseFrequency, 440.0);
    EXPECT_EQ(clamped.harmonicCount, MTunerSettings::kMaxHarmonicCount);
    EXPECT_EQ(clamped.minFrequency, 20.0);
    EXPECT_EQ(clamped.notes[3], 127);

    // A round trip keeps every changed value.
    MTunerSettings changed;
    changed.baseFrequency = 432.0;
    changed.notes[0] = 35;
    changed.polyTunerEnabled = false;
    changed.harmonicCount = 6;
    MXMLItem tree;
    changed.Store(MStoreContext{MStoreContext::Save, &tree});
    MTunerSettings back;
    back.Store(MStoreContext{0, &tree});
    EXPECT_EQ(back.baseFrequency, 432.0);
    EXPECT_EQ(back.notes[0], 35);
    EXPECT_FALSE(back.polyTunerEnabled);
    EXPECT_EQ(back.harmonicCount, 6);
    EXPECT_TRUE(back.highAccuracy);
}
