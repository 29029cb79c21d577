/*
 * Checks the harmonics mode of the signal generator, in which 256 magnitudes and phases become one
 * period of a waveform. The tests write tables and settings into the edited copy, commit them to
 * the rendering copy and render, then compare the table with closed formulas or with figures from
 * RunGeneratorReference. Other tests take the way back, from a waveform to tables, or generate
 * tables from a seed and repeat the random draws beside the generator. Tests or parts that need
 * numpy are skipped without it. The random source is shared by the whole process, so the test that
 * relies on it first stores a known state.
 */
#include "modulation/generators/MSignalGenerator.h"

#include "GeneratorReference.h"
#include "core/system/ProcessorLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace thrumwell::test;

namespace
{
// Points in one rendered period; the reference synthesis has to return the same number.
constexpr int32_t N = 8192;

// A generator in mode Harmonics with the given tables in both copies.
void SetTables(MSignalGenerator& g, const std::vector<float>& magnitudes, const std::vector<float>& phases,
               int32_t count)
{
    // Covers all 256 entries and pads short vectors with zeros, so an empty vector means phase 0
    // throughout and nothing stays from an earlier call.
    for (size_t k = 0; k < 256; ++k)
    {
        g.editedHarmonics.Magnitudes[k] = k < magnitudes.size() ? magnitudes[k] : 0.0f;
        g.editedHarmonics.Phases[k] = k < phases.size() ? phases[k] : 0.0f;
    }
    g.Count = count;
    g.Mode = MSignalGenerator::Harmonics;
    // Only the tables need the commit before the render; Count, Mode, Normalize and Invert are set
    // on the generator itself and count from the next Render.
    g.CommitSettings();
    g.Render();
}

// The ten settings a randomisation moves, in its order.
std::vector<double> Values(const MGeneratorHarmonicsBlock& b)
{
    // The order is a contract with the "randomize" reference, which takes and returns the ten
    // values by position.
    return {b.Harmonicity,
            b.Slope,
            b.Fullness,
            b.FundamentalMinimum,
            b.PostProcess.Sharpen,
            b.PostProcess.Noise,
            b.PostProcess.Clean,
            b.PostProcess.Compress,
            b.PostProcess.Harmonize,
            b.SampleRatio};
}

// Flattens the input of the "harmonics" reference: 12 numbers, then four tables of 256, 1036
// values in all. The block's own tables are part of it, so call this before GenerateHarmonics
// overwrites them. SampleRatio stands sixth here, but last in Values.
std::vector<double> BlockInput(const MSignalGenerator& g, const MGeneratorHarmonicsBlock& b)
{
    std::vector<double> in = {double(g.Seed),
                              b.Harmonicity,
                              b.Slope,
                              b.Fullness,
                              b.FundamentalMinimum,
                              b.SampleRatio,
                              b.PostProcess.Sharpen,
                              b.PostProcess.Noise,
                              b.PostProcess.Clean,
                              b.PostProcess.Compress,
                              b.PostProcess.Harmonize,
                              double(g.SampleAvailable)};
    for (const float* table : {g.SampleMagnitudes, g.SamplePhases, b.Magnitudes, b.Phases})
        in.insert(in.end(), table, table + 256);
    return in;
}
} // namespace

TEST(MSignalGeneratorHarmonics, ResetTablesGiveOnePeriodOfASine)
{
    // A single partial of amplitude 1 already peaks at 1, so both settings must give the same
    // table.
    for (uint8_t normalize : {uint8_t(1), uint8_t(0)})
    {
        MSignalGenerator g;
        g.Normalize = normalize;
        g.Mode = MSignalGenerator::Harmonics;
        g.Render();
        for (int32_t n = 0; n < N; n += 7)
            ASSERT_NEAR(g.GetTable()[n], std::sin(2 * M_PI * n / N), 1e-6) << n;
    }
}

// The table is the sum of the stated partials (numpy) within 1e-6, and analysing it gives
// the partials back.
TEST(MSignalGeneratorHarmonics, SynthesisAndAnalysisAgainstNumpy)
{
    if (!HaveNumpy())
        GTEST_SKIP() << "python3-numpy not available";
    // A fixed seed keeps the partials the same from run to run.
    std::mt19937 rng(67);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<float> magnitudes(256, 0.0f), phases(256, 0.0f);
    // Index k holds harmonic k + 1, so the last entry, 40, is harmonic 41 and needs a Count of at
    // least 41.
    for (int32_t k : {0, 1, 2, 4, 6, 9, 15, 40})
    {
        magnitudes[size_t(k)] = 0.2f + 0.25f * unit(rng); // amplitudes well below a sum of 1
        phases[size_t(k)] = unit(rng);
    }
    MSignalGenerator g;
    g.Normalize = 0;
    SetTables(g, magnitudes, phases, 41);

    // Input of the "synth" reference: the count, then 256 magnitudes, then 256 phases.
    std::vector<double> input = {41.0};
    input.insert(input.end(), magnitudes.begin(), magnitudes.end());
    input.insert(input.end(), phases.begin(), phases.end());
    const std::vector<double> y = RunGeneratorReference("synth", input);
    ASSERT_EQ(y.size(), size_t(N));
    double peak = 0.0;
    for (double v : y)
        peak = std::max(peak, std::fabs(v));
    // Guards the chosen values, not the generator: a table held to a peak of 1 could not be
    // compared with the unscaled sum.
    ASSERT_LT(peak, 1.0); // the table is the plain sum
    for (int32_t n = 0; n < N; ++n)
        ASSERT_NEAR(g.GetTable()[n], y[size_t(n)], 1e-6) << n;

    // Count 8 leaves the partial at harmonic 10 and above out.
    g.Count = 8;
    // Indexes 0 to 7 remain, so the partials at 9, 15 and 40 go. Each has an amplitude of at least
    // 0.2 * 0.2 = 0.04, well clear of the 0.01 asked for below.
    g.Render();
    double dropped = 0.0;
    for (int32_t n = 0; n < N; ++n)
        dropped = std::max(dropped, std::fabs(g.GetTable()[n] - y[size_t(n)]));
    EXPECT_GT(dropped, 0.01);
    // The full table has to be back before it is analysed, or the three dropped partials would
    // come out as 0.
    g.Count = 41;
    g.Render();

    float backMagnitudes[256], backPhases[256];
    MSignalGenerator analyser;
    analyser.Normalize = 0;
    analyser.AnalyzeHarmonics(g.GetTable(), backMagnitudes, backPhases);
    for (int32_t k = 0; k < 256; ++k)
    {
        // The tolerance is wide because a magnitude is the square root of an amplitude: where 0 is
        // expected, an amplitude error of only 4e-8 already shows as 2e-4.
        ASSERT_NEAR(backMagnitudes[k], k > 40 ? 0.0f : magnitudes[size_t(k)], 2e-4) << k;
        // A silent partial has no meaningful phase, so only sounding ones are compared.
        if (magnitudes[size_t(k)] > 0.0f)
        {
            // Phases count in turns and wrap at 1: 0.99999 against 0.00001 differs by 0.00002, not
            // by nearly 1.
            const double d = std::remainder(double(backPhases[k]) - phases[size_t(k)], 1.0);
            EXPECT_NEAR(d, 0.0, 1e-4) << k;
        }
    }
    // The analysis also switches the generator it is called on to mode Harmonics with all 256
    // entries in use.
    EXPECT_EQ(analyser.Mode, MSignalGenerator::Harmonics);
    EXPECT_EQ(analyser.Count, 256);
}

TEST(MSignalGeneratorHarmonics, ScalingWithoutNormalize)
{
    MSignalGenerator g;
    g.Normalize = 0;
    // Two harmonics of magnitude 0.5: amplitudes of 0.25 each, at phase 0.
    SetTables(g, {0.5f, 0.0f, 0.5f}, {}, 32);
    for (int32_t n = 0; n < N; n += 5)
        ASSERT_NEAR(g.GetTable()[n], 0.25 * std::sin(2 * M_PI * n / N) + 0.25 * std::sin(6 * M_PI * n / N),
                    1e-6);
    // Squares summing above 1: scaled down to a peak of 1.
    SetTables(g, {1.0f, 1.0f, 1.0f}, {}, 32);
    float peak = 0.0f;
    for (int32_t n = 0; n < N; ++n)
        peak = std::max(peak, std::fabs(g.GetTable()[n]));
    EXPECT_NEAR(peak, 1.0f, 1e-6);
    g.Invert = 1;
    // Read before the render, which rewrites the table. Inverting changes just the sign, so the
    // comparison can be exact.
    const float before = g.GetTable()[100];
    g.Render();
    EXPECT_EQ(g.GetTable()[100], -before);
}

// Generation from a seed reproduces, and matches the reference for the reset settings and for
// every post-processing step, with and without a sample share.
TEST(MSignalGeneratorHarmonics, GenerationMatchesTheReference)
{
    if (!HaveNumpy())
        GTEST_SKIP() << "python3-numpy not available";
    // Members follow the order of the initialisers below; ratio goes to SampleRatio and fmin to
    // FundamentalMinimum.
    struct Case
    {
        const char* name;
        double harmonicity, slope, fullness, fmin, ratio, sharpen, noise, clean, compress, harmonize;
        bool sample;
    };
    // The ratio matters only with a sample: 1.0 then means the sample alone, 0.5 a mix, while
    // without a sample the tables are wholly generated.
    const Case cases[] = {
        {"reset", 0.5, -0.5, 0.5, 0.75, 1.0, 0, 0, 0, 0, 0, false},
        {"dissonant", -0.8, 0.6, 0.9, 0.2, 1.0, 0, 0, 0, 0, 0, false},
        {"slight", -0.3, 0.0, 0.2, 0.5, 1.0, 0, 0, 0, 0, 0, false},
        {"sharpen and noise", 0.2, -0.2, 1.0, 0.5, 1.0, 0.4, 0.3, 0, 0, 0, false},
        {"clean, compress, harmonize", 0.7, -0.9, 0.7, 0.9, 1.0, -0.5, 0, 0.3, 0.6, 0.8, false},
        {"half sample", 0.5, -0.5, 0.5, 0.75, 0.5, 0, 0, 0, 0, 0, true},
        {"sample only", 0.5, -0.5, 0.5, 0.75, 1.0, 0, 0.2, 0, 0, 0, true},
    };
    for (const Case& c : cases)
    {
        MSignalGenerator g;
        // The top bit is set, so a seed taken as a signed 32-bit number would give other tables.
        g.Seed = 0x9E3779B9u;
        MGeneratorHarmonicsBlock& b = g.editedHarmonics;
        b.Harmonicity = c.harmonicity;
        b.Slope = c.slope;
        b.Fullness = c.fullness;
        b.FundamentalMinimum = c.fmin;
        b.SampleRatio = c.ratio;
        b.PostProcess = {c.sharpen, c.noise, c.clean, c.compress, c.harmonize};
        g.SampleAvailable = c.sample;
        for (int32_t k = 0; k < 256; ++k)
        {
            // Filled even where SampleAvailable is 0, so using the sample despite the flag would
            // show. Every third entry sounds: 0.5 at 0, 0.125 at 3.
            g.SampleMagnitudes[k] = k % 3 == 0 ? 0.5f / float(k + 1) : 0.0f;
            g.SamplePhases[k] = float(k % 5) * 0.2f;
        }
        // Must run before GenerateHarmonics, which overwrites tables that are part of this input.
        const std::vector<double> reference = RunGeneratorReference("harmonics", BlockInput(g, b));
        ASSERT_EQ(reference.size(), 512u) << c.name;
        g.GenerateHarmonics(b);
        int32_t off = 0;
        for (int32_t k = 0; k < 256; ++k)
        {
            // Written as a negated "at most", so that a NaN counts as a mismatch; a plain "greater
            // than" would let it pass.
            off += !(std::fabs(b.Magnitudes[k] - reference[size_t(k)]) <= 1e-6);
            off += !(std::fabs(b.Phases[k] - reference[size_t(256 + k)]) <= 1e-6);
        }
        EXPECT_EQ(off, 0) << c.name;
        // Again from the same seed: the same tables.
        float first[256];
        std::copy(b.Magnitudes, b.Magnitudes + 256, first);
        g.GenerateHarmonics(b);
        EXPECT_TRUE(std::equal(first, first + 256, b.Magnitudes)) << c.name;
    }
}

// One generator runs through all sections, so each puts back the settings that the next one relies
// on.
TEST(MSignalGeneratorHarmonics, GenerationEdgeCases)
{
    MSignalGenerator g;
    MGeneratorHarmonicsBlock& b = g.editedHarmonics;

    // The sample's tables unchanged: no generated share (before normalisation).
    g.SampleAvailable = 1;
    // The largest magnitude is 1, so scaling the largest entry to 1 changes nothing and the tables
    // can be compared exactly.
    for (int32_t k = 0; k < 256; ++k)
    {
        g.SampleMagnitudes[k] = k < 4 ? 1.0f / float(k + 1) : 0.0f;
        g.SamplePhases[k] = 0.1f * float(k % 7);
    }
    g.GenerateHarmonics(b);
    for (int32_t k = 0; k < 256; ++k)
    {
        ASSERT_EQ(b.Magnitudes[k], g.SampleMagnitudes[k]) << k;
        ASSERT_EQ(b.Phases[k], g.SamplePhases[k]) << k;
    }
    g.SampleAvailable = 0;

    // Clean 1: entries below 0.9 vanish, 0.95 becomes about 0.5. Compress 0 changes nothing.
    g.SampleAvailable = 1;
    for (int32_t k = 0; k < 256; ++k)
        g.SampleMagnitudes[k] = k == 0 ? 1.0f : k == 1 ? 0.95f : k == 2 ? 0.89f : 0.3f;
    // The expected values fit a stretch of 0.9 to 1 onto 0 to 1: 0.95 gives 0.05 / 0.1 = 0.5 and 1
    // stays 1.
    b.PostProcess.Clean = 1.0;
    g.GenerateHarmonics(b);
    EXPECT_EQ(b.Magnitudes[0], 1.0f);
    EXPECT_NEAR(b.Magnitudes[1], 0.5f, 1e-5);
    EXPECT_EQ(b.Magnitudes[2], 0.0f);
    EXPECT_EQ(b.Magnitudes[9], 0.0f);
    b.PostProcess.Clean = 0.0;

    // Compress beyond its range (a hostile load): held at 1 instead of dividing by zero or less.
    for (double compress : {5.0, 1.002, 1e9, double(NAN), double(INFINITY)})
    {
        b.PostProcess.Compress = compress;
        g.GenerateHarmonics(b);
        for (int32_t k = 0; k < 256; ++k)
        {
            ASSERT_TRUE(std::isfinite(b.Magnitudes[k])) << compress << " " << k;
            ASSERT_GE(b.Magnitudes[k], 0.0f);
            ASSERT_LE(b.Magnitudes[k], 1.0f);
        }
        // The limit is written back into the block. NaN fails this comparison too, so it must have
        // been replaced.
        EXPECT_LE(b.PostProcess.Compress, 1.0) << compress;
    }
    // Each generation starts from the sample's tables, not from its last result, so 0.95 and 0.3
    // come back.
    b.PostProcess.Compress = 0.0;
    g.GenerateHarmonics(b);
    EXPECT_NEAR(b.Magnitudes[1], 0.95f, 1e-7);
    EXPECT_NEAR(b.Magnitudes[9], 0.3f, 1e-7);
    g.SampleAvailable = 0;

    // Harmonicity 0, slope 0 and fullness 1: every generated entry is the draw itself.
    b.Harmonicity = 0.0;
    b.Slope = 0.0;
    b.Fullness = 1.0;
    b.SampleRatio = 1.0;
    g.Seed = 12345;
    g.GenerateHarmonics(b);
    // Repeats the generator's own draws: the state wraps at 64 bits, and scaling by 2^-64 brings
    // it into 0 to 1.
    uint64_t state = 12345ull * (12345ull * 0xABCDEF12ull + 0xABCDEF12ull);
    auto next = [&] {
        state = state * 214013ull + 2531011ull;
        return double(state) * 0x1p-64;
    };
    // The first draw spreads the fundamental between FundamentalMinimum, still 0.75, and 1.
    const double fundamental = 0.75 + 0.25 * next();
    std::vector<double> w = {fundamental};
    for (int32_t k = 1; k < 256; ++k)
    {
        // Each further harmonic draws its phase before its magnitude; leaving this call out would
        // shift all later values.
        next(); // the phase
        w.push_back(next());
    }
    // The generated table is scaled so that its largest entry, possibly the fundamental, becomes
    // 1.
    const double largest = *std::max_element(w.begin(), w.end());
    for (int32_t k = 1; k < 256; ++k)
        ASSERT_NEAR(b.Magnitudes[k], w[size_t(k)] / largest, 1e-6) << k;

    // A render in mode Harmonics with the regeneration flag generates into the rendering copy.
    g.Mode = MSignalGenerator::Harmonics;
    // The commit comes before entry 5 is cleared; afterwards it would bring the value back and
    // hide a render that generated nothing.
    g.CommitSettings();
    g.harmonics.Magnitudes[5] = 0.0f;
    g.regenerateHarmonics = true;
    g.Render();
    EXPECT_FALSE(g.regenerateHarmonics.load());
    EXPECT_NEAR(g.harmonics.Magnitudes[5], w[5] / largest, 1e-6);
}

// The seed of a reset and every randomisation draw come from the process-wide 48-bit source,
// whose sequence is jrand48's.
TEST(MSignalGeneratorHarmonics, RandomSourceFollowsJrand48)
{
    MSignalGenerator g;
    const uint64_t start = 0x1234ABCD5678ull;
    RandomState().store(start);
    g.ResetSettings(false); // draws the seed
    // jrand48 takes its 48-bit state lowest word first: 0x5678, 0xABCD, 0x1234.
    unsigned short xsubi[3] = {uint16_t(start), uint16_t(start >> 16), uint16_t(start >> 32)};
    // jrand48 gives a signed 32-bit value; the cast to uint32_t keeps the widening from extending
    // its sign.
    EXPECT_EQ(g.Seed, uint64_t(uint32_t(jrand48(xsubi))));

    if (!HaveNumpy())
        GTEST_SKIP() << "python3-numpy not available";
    for (double amount : {1.0, 0.0, 0.35})
    {
        MGeneratorHarmonicsBlock& b = g.editedHarmonics;
        b.Harmonicity = 0.9;
        b.PostProcess.Noise = 0.5;
        const std::vector<double> values = Values(b);
        // Read before Randomize, so that the reference starts from the same state.
        const uint64_t state = RandomState().load();
        std::string arguments = std::to_string(state) + " " + std::to_string(amount);
        char text[64];
        for (double v : values)
        {
            // 17 significant digits bring a double back exactly, which the 1e-12 comparison needs.
            std::snprintf(text, sizeof(text), " %.17g", v);
            arguments += text;
        }
        const std::vector<double> reference = RunGeneratorReference("randomize", {}, arguments);
        // The ten settings, the new seed or a negative number if the seed is kept, and the state
        // after the last draw.
        ASSERT_EQ(reference.size(), 12u);
        const uint64_t seed = g.Seed;
        g.Randomize(amount);
        const std::vector<double> got = Values(b);
        for (int32_t i = 0; i < 10; ++i)
            EXPECT_NEAR(got[size_t(i)], reference[size_t(i)], 1e-12) << amount << " value " << i;
        EXPECT_EQ(double(g.Seed), reference[10] < 0 ? double(seed) : reference[10]) << amount;
        // Equal states show that both sides made the same number of draws. 48 bits fit a double
        // exactly.
        EXPECT_EQ(double(RandomState().load()), reference[11]) << amount;
        if (amount == 0.0)
        {
            for (int32_t i = 0; i < 10; ++i)
                EXPECT_EQ(got[size_t(i)], values[size_t(i)]) << i; // in range: unchanged by a move of 0
        }
    }
}

TEST(MSignalGeneratorHarmonics, ConvertToHarmonics)
{
    MSignalGenerator g;
    g.Normalize = 0;
    g.edited.value = 6.0; // "Harmonics": 0.5 sin + 0.3 sin 2 + 0.1 sin 4
    g.CommitSettings();
    g.Render();
    // A copy, because the conversion renders into the generator's table again.
    const std::vector<float> before(g.GetTable(), g.GetTable() + N);
    g.ConvertToHarmonics();
    EXPECT_EQ(g.Mode, MSignalGenerator::Harmonics);
    // Magnitudes are square roots of amplitudes: 0.5 becomes about 0.7071. Entries 0, 1 and 3 are
    // harmonics 1, 2 and 4.
    EXPECT_NEAR(g.harmonics.Magnitudes[0], std::sqrt(0.5), 1e-4);
    EXPECT_NEAR(g.harmonics.Magnitudes[1], std::sqrt(0.3), 1e-4);
    EXPECT_NEAR(g.harmonics.Magnitudes[3], std::sqrt(0.1), 1e-4);
    for (int32_t n = 0; n < N; ++n)
        ASSERT_NEAR(g.GetTable()[n], before[size_t(n)], 1e-4) << n;

    // In mode Harmonics nothing happens.
    const float kept = g.editedHarmonics.Magnitudes[0];
    // A marker that a second conversion would overwrite; the last check makes sure it differs from
    // the converted value.
    g.editedHarmonics.Magnitudes[0] = 0.25f;
    g.ConvertToHarmonics();
    EXPECT_EQ(g.editedHarmonics.Magnitudes[0], 0.25f);
    EXPECT_NE(kept, 0.25f);
}
