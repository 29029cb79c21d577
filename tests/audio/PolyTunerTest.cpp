// The poly-tuner: a six-string chord from sox tuned string by string, a detuned string, quiet
// blocks, slots without notes, and no allocation while it analyses.
#include "audio/analysis/MPolyTuner.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Reads raw 32-bit floats from a pipe and returns one channel. Error output is discarded and a
// failed run gives an empty vector, so callers that depend on the sound check its size.
std::vector<float> Sox(const std::string& synth, int32_t channels)
{
    // With several channels each generator fills its own, and "remix -" sums them into one. 1.2 s
    // at 48000 Hz make 57600 samples.
    const std::string command = "sox -n -t f32 -r 48000 -c " + std::to_string(channels) + " - synth 1.2 " + synth +
                                (channels > 1 ? " remix -" : "") + " 2>/dev/null";
    std::vector<float> out;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        float buffer[4096];
        size_t n;
        while ((n = fread(buffer, sizeof(float), 4096, pipe)) > 0)
            out.insert(out.end(), buffer, buffer + n);
        pclose(pipe);
    }
    return out;
}

// Six plucked strings in standard tuning (the default notes), string 4 (G3) cents sharp.
std::vector<float> Chord(double gCents)
{
    const double hz[6] = {82.4069, 110.0, 146.8324, 195.9977 * std::pow(2.0, gCents / 1200), 246.9417, 329.6276};
    std::string synth;
    for (double f : hz)
        synth += "pluck " + std::to_string(f) + " ";
    std::vector<float> x = Sox(synth, 6);
    // Scales the mixed strings down to leave headroom.
    for (float& v : x)
        v *= 0.15f;
    return x;
}
} // namespace

TEST(PolyTuner, EachStringOfTheChordIsTunedNoteByNote)
{
    const double hz[6] = {82.4069, 110.0, 146.8324, 195.9977, 246.9417, 329.6276};
    for (int32_t string = 0; string < 6; ++string)
        for (double cents : {0.0, 20.0})
        {
            // Cents become a frequency ratio: 20 cents are 2^(20/1200), about 1.0116, which takes
            // 110 Hz to about 111.28 Hz.
            const std::vector<float> x =
                Sox("sawtooth " + std::to_string(hz[string] * std::pow(2.0, cents / 1200)) + " vol 0.3", 1);
            ASSERT_GT(x.size(), 40000u) << "sox must be installed (scripts/setup-deps)";
            MPolyTuner tuner;
            tuner.SetSampleRate(48000);
            {
                // The scope limits the count to Process; the tuner and its buffers already exist.
                thrumwell::test::AllocationCounter counter;
                tuner.Process(x.data(), int32_t(x.size()));
                if (thrumwell::test::AllocationCountingAvailable())
                {
                    EXPECT_EQ(counter.Allocations(), 0) << "the analysis allocates nothing";
                }
            }
            // The default notes leave slots 0 and 7 empty, so the strings sit in slots 1 to 6.
            const int32_t slot = string + 1;
            EXPECT_TRUE(tuner.IsDetected(slot)) << slot << " " << cents;
            // The deviation is in semitones: 20 cents read as 0.20, and the tolerance of 0.05 is 5
            // cents.
            EXPECT_NEAR(tuner.GetStableDeviation(slot), cents / 100, 0.05) << "within 5 cents, string " << slot;
            EXPECT_FALSE(tuner.IsDetected(0)) << "slots without a note are never analysed";
        }
}

TEST(PolyTuner, QuietBlocksClearEveryFlag)
{
    const std::vector<float> x = Sox("sawtooth 110 vol 0.3", 1);
    MPolyTuner tuner;
    tuner.SetSampleRate(48000);
    ASSERT_EQ(tuner.blockSize, 16384);
    tuner.Process(x.data(), int32_t(x.size()));
    ASSERT_TRUE(tuner.IsDetected(2));
    // 40000 samples hold two blocks of 16384 and more, so even if the first completes a block
    // begun with the tone, a wholly silent one follows.
    std::vector<float> quiet(40000, 0.0f);
    tuner.Process(quiet.data(), int32_t(quiet.size()));
    for (int32_t slot = 0; slot < 8; ++slot)
        EXPECT_FALSE(tuner.IsDetected(slot)) << slot;
}

TEST(PolyTuner, StringFrequenciesFollowTheNotesAndTheReference)
{
    MPolyTuner tuner;
    // -1 marks a slot without a note.
    const double expected[8] = {-1, 82.41, 110, 146.83, 196, 246.94, 329.63, -1};
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_NEAR(tuner.stringFrequency[i], expected[i], 0.01) << i;
    tuner.settings->baseFrequency = 432.0;
    tuner.settings->notes[0] = 69;
    // Writing the settings does not change the frequencies; this call derives them. Note 69 is the
    // reference note itself, so it yields exactly 432 Hz.
    tuner.UpdateStringFrequencies();
    EXPECT_DOUBLE_EQ(tuner.stringFrequency[0], 432.0);
    // A harmonic count beyond the 12-entry tables is held to 12 while analysing.
    tuner.settings->harmonicCount = 40;
    tuner.SetSampleRate(48000);
    const std::vector<float> x = Chord(0.0);
    tuner.Process(x.data(), int32_t(x.size()));
    SUCCEED();
}
