/*
 * Checks the engine that turns a difference curve in dB into equalizer bands, along with the
 * filter matcher, resonance finder, settings storage and capture analyzer it uses. Matching ties
 * an engine to a ten-band equalizer; a curve of 1024 points goes in through ApplyMatch or
 * ApplyResonanceMatch, and the tests read the bands that come out. BandCurve builds targets from
 * the matcher's own responses. Some checks send raw bytes through Reference to a Python script and
 * compare with the numbers it prints; they are skipped when numpy and scipy cannot be imported.
 */
#include "modules/equalizer/MTonematcherEngine.h"
#include "core/errors/MException.h"
#include "core/threads/MLock.h"
#include "dsp/filters/MBiquad.h"
#include "modules/equalizer/MEqualizerProcessor.h"
#include "storage/settings/MXMLItem.h"
#include "support/WatchedLock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace
{
constexpr double kEngineRate = 44100;
// Has to agree with the matcher's grid. ApplyMatch and Magnitudes get bare pointers without a
// length, so buffers shorter than the grid would be overrun.
constexpr int32_t kPoints = 1024;

// Debian's interpreter carries numpy and scipy; one earlier on PATH may not.
const char* kPython = "/usr/bin/python3";

bool HaveScipy()
{
    // The exit status is 0 only if both imports succeed, so a missing interpreter also counts as
    // not available.
    const std::string probe = std::string(kPython) + " -c 'import numpy, scipy.signal' >/dev/null 2>&1";
    return std::system(probe.c_str()) == 0;
}

// Runs the reference script on a binary file and returns the numbers it prints.
std::vector<double> Reference(const char* mode, const std::string& bytes)
{
    // A writable array, not a pointer to a literal, because mkstemp replaces the six X characters
    // in place.
    char path[] = "/tmp/thrumwell_match_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return {};
    // Only the unique name is needed; the stream below opens the file again by that name.
    close(fd);
    // The stream is a temporary that closes at the end of this statement, so the bytes are written
    // out before the script starts.
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    const std::string command = std::string(kPython) + " " + THRUMWELL_TEST_DATA +
                                "/equalizer/match_reference.py " + mode + " " + path;
    std::vector<double> values;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        // Reading stops at the first text that is not a number. A failing script therefore gives a
        // short or empty result, which is why callers check the count before they index into it.
        for (double v; std::fscanf(pipe, "%lf", &v) == 1;)
            values.push_back(v);
        pclose(pipe);
    }
    std::remove(path);
    return values;
}

template <typename T> void Append(std::string& bytes, const T* values, size_t count)
{
    // Raw bytes in the machine's own order, without lengths or padding between calls. The order
    // and types of the Append calls are the file format, so the script must change together with
    // them.
    bytes.append(reinterpret_cast<const char*>(values), sizeof(T) * count);
}

// An engine bound to a ten-band equalizer.
struct Matching
{
    Matching()
    {
        eq.SetupDefinition(10);
        eq.SetFormat(2, kEngineRate);
        engine.equalizer = &eq;
        // Keeps the number of bands a match may use within the ten bands defined above.
        engine.maxAdaptionBars.max = 10;
        engine.SetSampleRate(kEngineRate, true);
    }
    int32_t EnabledBands() const
    {
        return int32_t(
            std::count_if(eq.bands.begin(), eq.bands.end(), [](const auto& b) { return b->enabled; }));
    }
    // Declared before the engine, so it is destroyed after it; the engine holds its address.
    MEqualizerProcessor eq;
    MTonematcherEngine engine;
};

double WidthOfQ(double q)
{
    // The same as ((20 - q) / 19.95) to the fourth power: a Q of 20 gives 0, 0.05 gives 1 and 0.1
    // gives about 0.990. Bands store this value in place of the Q.
    return std::pow(q * 0.050125313283208024 - 1.0025062656641606, 4);
}

// The dB response of one band on the matcher's grid.
std::vector<float> BandCurve(MFilterMatcher& matcher, int32_t type, double gain, double hz, double q)
{
    // Comes first because Magnitudes works on the grid. With an unchanged rate the bank is kept,
    // so repeated calls do not rebuild it.
    matcher.Prepare(kEngineRate);
    std::vector<double> magnitude(kPoints);
    matcher.Magnitudes(type, gain, hz, q, magnitude.data());
    std::vector<float> curve(kPoints);
    for (int32_t i = 0; i < kPoints; ++i)
        curve[size_t(i)] = float(20 * std::log10(magnitude[size_t(i)]));
    return curve;
}

// The second curve must be at least as long as the first, whose length sets the loop.
double SquaredError(const std::vector<float>& a, const std::vector<float>& b)
{
    double e = 0;
    for (size_t i = 0; i < a.size(); ++i)
        e += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return e;
}
} // namespace

TEST(FilterMatcherBank, HoldsTheTemplatesOfEveryTypeWithTheirReach)
{
    MFilterMatcher matcher;
    matcher.Prepare(kEngineRate);
    ASSERT_EQ(matcher.templates.size(), 276u);
    int32_t perType[10] = {};
    for (const auto& t : matcher.templates)
        ++perType[t->type];
    // The counts add up to the bank size checked above: 2 * 49 + 4 * 27 + 2 * 1 + 2 * 34 = 276.
    const int32_t expected[10] = {49, 49, 27, 27, 27, 27, 1, 1, 34, 34};
    for (int32_t type = 0; type < 10; ++type)
        EXPECT_EQ(perType[type], expected[type]) << type;
    EXPECT_EQ(matcher.templates[0]->q, 0.1);
    EXPECT_EQ(matcher.templates[0]->reach, 67);
    MFilterTemplate one;
    one.Build(matcher.transform, kEngineRate, 0, 1.0, matcher.unitDelays.data());
    // The reach grows with Q, from 67 points at 0.1 to 379 at 1.0. It also depends on the sample
    // rate: at 96000 even a Q of 0.1 reaches 512 points, half the grid.
    EXPECT_EQ(one.reach, 379);
    one.Build(matcher.transform, 96000, 0, 0.1, matcher.unitDelays.data());
    EXPECT_EQ(one.reach, 512);
    // The same rate again keeps the bank.
    const MFilterTemplate* first = matcher.templates[0].get();
    matcher.Prepare(kEngineRate);
    EXPECT_EQ(matcher.templates[0].get(), first);
}

TEST(FilterMatcherBank, TemplatesEqualScipyFreqzOfTheSameFilters)
{
    if (!HaveScipy())
        GTEST_SKIP() << "numpy/scipy not available";
    MFilterMatcher matcher;
    matcher.Prepare(kEngineRate);
    std::vector<const MFilterTemplate*> picked;
    // Takes indices 0, 7, 14 up to 273, which makes 40 templates. The plain pointers stay valid
    // because the matcher is not prepared again in this test.
    for (size_t i = 0; i < matcher.templates.size(); i += 7)
        picked.push_back(matcher.templates[i].get());
    std::string bytes;
    // File layout for this mode: rate and point count, then 1024 frequencies, then five
    // coefficients for each filter, all as doubles.
    const double head[2] = {kEngineRate, double(kPoints)};
    Append(bytes, head, 2);
    for (int32_t i = 0; i < kPoints; ++i)
    {
        const double f = matcher.grid.frequencies[i];
        Append(bytes, &f, 1);
    }
    for (const MFilterTemplate* t : picked)
    {
        MBiquad f;
        f.Setup(t->type, MFilterTemplate::kGain, MFilterTemplate::kCentre, kEngineRate, t->q);
        // The feedback terms change sign because MBiquad adds them, while scipy's convention
        // subtracts them.
        const double row[5] = {f.b0, f.b1, f.b2, -f.c1, -f.c2};
        Append(bytes, row, 5);
    }
    const std::vector<double> reference = Reference("freqz", bytes);
    ASSERT_EQ(reference.size(), picked.size() * kPoints);
    for (size_t k = 0; k < picked.size(); ++k)
        for (int32_t i = 0; i < kPoints; ++i)
        {
            // Raises the reference to at least -300 dB, so points where a filter passes almost
            // nothing are compared at a common floor instead of near minus infinity.
            const double want = std::max(reference[k * kPoints + size_t(i)], 20 * std::log10(1e-15));
            ASSERT_NEAR(picked[k]->response[i], want, 0.01)
                << "type " << picked[k]->type << " Q " << picked[k]->q << " point " << i;
        }
}

TEST(FilterMatcherFit, AFlatCurveGivesBroadPeaksAtTheEdgeOfTheirReach)
{
    for (int32_t algorithm : {0, 1})
    {
        Matching m;
        m.engine.adaptionAlgorithm.SetIndex(algorithm);
        // Made anew for each algorithm, since ApplyMatch takes a writable pointer and may alter
        // the curve.
        std::vector<float> curve(kPoints, 0.0f);
        m.engine.ApplyMatch(curve.data());
        // For algorithm 0 the centre is the middle of the grid plus the reach of the Q 0.1
        // template: 512 + 67 = 579. Algorithm 1 settles on the first grid point.
        const int32_t centre = algorithm == 0 ? 579 : 0;
        for (int32_t b = 0; b < 10; ++b)
        {
            const MEqBandSet& band = *m.eq.bands[size_t(b)];
            // Four bands is the engine's default count, so the other six must end up disabled.
            ASSERT_EQ(band.enabled, b < 4) << b;
            if (b >= 4)
                continue;
            EXPECT_EQ(band.type, 0);
            EXPECT_EQ(band.gain, 0);
            EXPECT_NEAR(band.quality, WidthOfQ(0.1), 1e-12);
            // Bands store the base-10 logarithm of the frequency, so 1000 Hz is held as 3.
            EXPECT_NEAR(band.frequency, std::log10(double(m.engine.matcher.grid.frequencies[centre])), 1e-12)
                << "algorithm " << algorithm;
            // The smoothed value is set together with the target, so the band does not glide in
            // from its former frequency.
            EXPECT_EQ(band.smoothedFrequency, band.frequency);
        }
    }
}

TEST(FilterMatcherFit, OneBandTargetsMatchAsWellAsABruteForceSearch)
{
    if (!HaveScipy())
        GTEST_SKIP() << "numpy/scipy not available";
    MFilterMatcher matcher;
    struct Target
    {
        int32_t type;
        double gain, hz, q;
    };
    const Target targets[] = {{0, 6, 300, 1.2}, {2, -5, 150, 0.7}, {0, -9, 800, 3.0}};
    for (const Target& target : targets)
    {
        const std::vector<float> curve = BandCurve(matcher, target.type, target.gain, target.hz, target.q);
        std::string bytes;
        // File layout for this mode: the template count, then reach, lowest scale and 1024
        // response values for each template, and the target curve last.
        const int32_t count = int32_t(matcher.templates.size());
        Append(bytes, &count, 1);
        for (const auto& t : matcher.templates)
        {
            // A template with gain may be scaled anywhere from -1 to 1, which also covers cuts.
            // One without gain has only the scale 1, so its lower bound equals its upper one.
            const double lo = t->hasGain ? -1 : 1;
            Append(bytes, &t->reach, 1);
            Append(bytes, &lo, 1);
            Append(bytes, t->response.GetData(), kPoints);
        }
        Append(bytes, curve.data(), kPoints);
        const std::vector<double> brute = Reference("brute", bytes);
        ASSERT_EQ(brute.size(), 1u);

        // Fit gets a copy because it takes a writable buffer, and the untouched curve is still
        // needed for the comparisons below.
        std::vector<float> work = curve;
        const std::vector<MFittedBand> fitted = matcher.Fit(work.data(), kEngineRate, 1, true, 0, 20);
        ASSERT_EQ(fitted.size(), 1u);
        // The fitted band's own response against the target, and the template error the
        // search minimised, against the best any template and shift can do.
        const MFilterTemplate* kept = nullptr;
        // Comparing the Q with == works as long as Fit hands on the template's own value
        // unchanged; a rounded Q would leave no match and stop at the assertion.
        for (const auto& t : matcher.templates)
            if (t->type == fitted[0].type && t->q == fitted[0].q)
                kept = t.get();
        ASSERT_NE(kept, nullptr);
        // Uses the same scale bounds as those written for the script, so the two errors can be
        // compared.
        const MTemplateMatch scan = matcher.EvaluateByScan(*kept, curve.data(), kept->hasGain ? -1 : 1, 1, 1);
        // The relative part allows for rounding in the large sums, and the absolute part keeps the
        // check usable when the best error is close to 0.
        EXPECT_LE(scan.error, brute[0] * (1 + 1e-4) + 1e-3) << "target type " << target.type;
        const std::vector<float> fittedCurve =
            BandCurve(matcher, fitted[0].type, fitted[0].gain, fitted[0].frequency, fitted[0].q);
        // Compares with doing nothing: the fitted band must leave less than 5 percent of the
        // squared error that a flat response would.
        EXPECT_LT(SquaredError(fittedCurve, curve),
                  0.05 * SquaredError(std::vector<float>(kPoints, 0.0f), curve));
    }
}

TEST(FilterMatcherFit, OptimizedFindsTheCentreOfACleanPeak)
{
    MFilterMatcher matcher;
    std::vector<float> curve = BandCurve(matcher, 0, 8, 400, 2.0);
    const std::vector<MFittedBand> fitted = matcher.Fit(curve.data(), kEngineRate, 1, true, 1, 20);
    ASSERT_EQ(fitted.size(), 1u);
    // A tenth of an octave is a factor of about 1.072, so any centre from about 373 to 429 Hz
    // passes.
    EXPECT_NEAR(std::log2(fitted[0].frequency / 400), 0, 0.1);
    EXPECT_GT(fitted[0].gain, 4);
}

TEST(FilterMatcherFit, AnInfiniteCurveThrowsAndLeavesTheBands)
{
    Matching m;
    // A mark that shows whether the failed match wrote to the bands.
    m.eq.bands[2]->gain = 3;
    std::vector<float> curve(kPoints, 0.0f);
    curve[300] = INFINITY;
    try
    {
        m.engine.ApplyMatch(curve.data());
        FAIL() << "no exception";
    }
    catch (const MException& e)
    {
        EXPECT_EQ(e.GetMessage(), MString("Invalid source data. Please perform analysis."));
    }
    // The exception has to come before the first band is written, or a failed match would leave
    // the equalizer half changed.
    EXPECT_EQ(m.eq.bands[2]->gain, 3);
}

TEST(FilterMatcherFit, DisablePassNotchTriesOnlyBandsWithGain)
{
    Matching m;
    m.engine.disablePassNotch = true;
    m.engine.maxAdaptionBars.SetNumber(3);
    // The target is itself a type 5 response, which a match free to use that type could copy
    // directly. With the option set, only types 0 to 3 may be chosen.
    std::vector<float> curve = BandCurve(m.engine.matcher, 5, 0, 200, 0.7); // a high-pass
    m.engine.ApplyMatch(curve.data());
    for (int32_t b = 0; b < 3; ++b)
        EXPECT_TRUE(m.eq.bands[size_t(b)]->type <= 3) << m.eq.bands[size_t(b)]->type;
}

TEST(FilterMatcherFit, AHugeBandCountIsCappedInsteadOfRunningOn)
{
    MFilterMatcher matcher;
    std::vector<float> curve(kPoints, 0.0f);
    // INT_MAX bands are asked for and 64 come back. The curve is flat, so the search does not end
    // early just because nothing is left to fit.
    EXPECT_EQ(matcher.Fit(curve.data(), kEngineRate, INT_MAX, false, 1, 20).size(), 64u);
    EXPECT_TRUE(matcher.Fit(curve.data(), kEngineRate, 0, false, 1, 20).empty());
}

TEST(TonematcherShaping, RangeLimitsAndNeverAmplify)
{
    Matching m;
    const float* f = nullptr;
    std::vector<float> curve(kPoints, 3.0f);
    m.engine.adaptionFrequencyMin.SetNumber(1000);
    m.engine.ShapeDifference(curve.data(), 0);
    f = m.engine.matcher.grid.frequencies.GetData();
    // The upper run starts at the last point in range itself.
    for (int32_t i = 0; i < kPoints - 1; ++i)
        ASSERT_EQ(curve[size_t(i)], f[i] >= 1000 - 1e-10 ? 3.0f : 0.0f) << i;
    EXPECT_EQ(curve[kPoints - 1], 0.0f);

    Matching n;
    std::vector<float> ramp(kPoints);
    for (int32_t i = 0; i < kPoints; ++i)
        ramp[size_t(i)] = float(6.0 * i / 1023);
    // The whole curve is lowered by its maximum rather than clipped at 0, so its shape is kept.
    // Point 1022 holds 6 * 1022 / 1023 = 5.994 and becomes 0, and point 0 goes down to -5.994.
    n.engine.neverAmplify = true;
    n.engine.ShapeDifference(ramp.data(), 0);
    EXPECT_EQ(*std::max_element(ramp.begin(), ramp.end()), 0.0f);
    // The top point took the fill first, so the largest value left is the one below it.
    EXPECT_NEAR(ramp[0], -6.0 * 1022 / 1023, 1e-5);
}

TEST(TonematcherResonance, KeepsTheHighestPeaksIncludingSymmetricOnes)
{
    Matching m;
    m.engine.maxAdaptionBars.SetNumber(3);
    std::vector<float> curve(kPoints, -60.0f);
    // Symmetric peaks (vertex offset 0) of different heights, and one lopsided one.
    const int32_t at[5] = {100, 300, 500, 700, 900};
    const float height[5] = {-20, -5, -30, -10, -8};
    for (int32_t k = 0; k < 5; ++k)
    {
        curve[size_t(at[k])] = height[k];
        // Neighbours of equal height put the top exactly on the grid point, a case where the
        // offset is 0 and the peak must still be found.
        curve[size_t(at[k] - 1)] = curve[size_t(at[k] + 1)] = height[k] - 3;
    }
    // Makes the neighbours -11 and -9 around -8. The parabola through them has its top a quarter
    // point above 900, which the tolerance of 0.01 on the logarithm allows.
    curve[size_t(at[4] + 1)] = height[4] - 1;
    m.engine.ApplyResonanceMatch(curve.data(), kPoints);
    ASSERT_EQ(m.EnabledBands(), 3);
    const float* f = m.engine.matcher.grid.frequencies.GetData();
    // The three highest are -5, -8 and -10, but the bands come in order of frequency, not of
    // height. The peaks of -20 and -30 are left out.
    const int32_t kept[3] = {300, 700, 900};
    for (int32_t b = 0; b < 3; ++b)
    {
        const MEqBandSet& band = *m.eq.bands[size_t(b)];
        EXPECT_EQ(band.type, 9);
        EXPECT_EQ(band.gain, -18);
        // The width value for a Q of 10: (10 / 19.95) to the fourth power.
        EXPECT_NEAR(band.quality, 0.06312892586704234, 1e-15);
        EXPECT_NEAR(band.frequency, std::log10(f[kept[b]]), 0.01) << b;
    }

    m.engine.resonancePeakFilters = true;
    std::vector<float> quiet(kPoints, -120.0f);
    m.engine.ApplyResonanceMatch(quiet.data(), kPoints);
    // A flat curve at -120 has no peak to treat, and the three bands enabled by the call before
    // must be switched off again.
    EXPECT_EQ(m.EnabledBands(), 0);
    std::vector<float> one(kPoints, -60.0f);
    one[400] = -10;
    m.engine.ApplyResonanceMatch(one.data(), kPoints);
    EXPECT_EQ(m.EnabledBands(), 1);
    // With peak filters chosen the band becomes type 0, in place of type 9 above.
    EXPECT_EQ(m.eq.bands[0]->type, 0);
}

TEST(TonematcherSettings, LoadRulesForTheMatchingKeys)
{
    MTonematcherEngine engine;
    // These values differ from the defaults, so the checks after loading show that an absent key
    // resets its setting and does not leave the old one.
    engine.maxAdaptionBars.SetNumber(9);
    engine.resonancePeakFilters = true;
    engine.neverAmplify = true;
    MXMLItem item(MString("Tonematcher"));
    item.SetAttributeText(MXMLKey(MString("AdaptionAlgorithm")), MString("oPTIMIZED"));
    // With this flag at 0 the stored samples must not be taken over, although a full buffer of
    // them follows.
    item.SetAttributeInt(MXMLKey(MString("SourceAnalysisDefined")), 0);
    std::vector<float> ignored(kPoints, 5.0f);
    // The size is in bytes: 1024 floats of 4 bytes each.
    item.AddSubItem(MString("SourceAnalysis"))->GetValue().SetBuffer(ignored.data(), 4096, false);
    item.AddSubItem(MString("TonematcherEnvelope"));
    engine.Store(MStoreContext{0, &item});
    EXPECT_EQ(engine.maxAdaptionBars.GetNumber(), 4); // absent: 4
    EXPECT_FALSE(engine.resonancePeakFilters);
    EXPECT_FALSE(engine.neverAmplify);
    // The stored name is matched without regard to upper and lower case.
    EXPECT_EQ(engine.adaptionAlgorithm.GetIndex(), 1);
    EXPECT_FALSE(engine.sourceDefined);
    EXPECT_EQ(engine.SourceAnalysis()[10], 0.0f);
    // The envelope entry was added without content, so the engine falls back to two points, the
    // second at height 1.
    ASSERT_EQ(engine.shapingEnvelope.GetPointCount(), 2);
    EXPECT_EQ(engine.shapingEnvelope.GetPoint(1).y, 1.0);

    item.SetAttributeText(MXMLKey(MString("AdaptionAlgorithm")), MString("Fastest"));
    // Stored state may carry any count: it is kept within the value's range.
    item.SetAttributeText(MXMLKey(MString("MaxAdaptionBars")), MString("1000000000"));
    engine.Store(MStoreContext{0, &item});
    EXPECT_EQ(engine.adaptionAlgorithm.GetIndex(), 0);
    EXPECT_EQ(engine.maxAdaptionBars.GetNumber(), 32);

    MXMLItem saved(MString("Tonematcher"));
    engine.Store(MStoreContext{MStoreContext::Save, &saved});
    // The two flags are false again after the loads and are left out of the saved item. That works
    // because loading treats an absent key as false.
    EXPECT_EQ(saved.FindAttribute(MXMLKey(MString("ResonancePeakFilters"))), nullptr);
    EXPECT_EQ(saved.FindAttribute(MXMLKey(MString("NeverAmplify"))), nullptr);
    EXPECT_NE(saved.FindAttribute(MXMLKey(MString("MaxAdaptionBars"))), nullptr);
    EXPECT_EQ(saved.FindSubItem(MString("SpaceInMixLimit")), nullptr);

    MAdaptionAlgorithmValue value;
    // The result tells whether the index changed. Exactly 0.5 still belongs to index 0, so nothing
    // changes, while 0.51 moves on to index 1.
    EXPECT_FALSE(value.SetNormalized(0.5));
    EXPECT_EQ(value.GetIndex(), 0);
    EXPECT_TRUE(value.SetNormalized(0.51));
    EXPECT_EQ(value.GetIndex(), 1);
    EXPECT_EQ(value.TextToNormalized(MString("")), 0.0);
}

namespace
{
// Keeps the first full frame and the spectrum made of it.
struct ProbeAnalyzer : MTonematcherAnalyzer
{
    // Keeps the first frame only and does not pass the block on to the base class.
    void OnBlock(int32_t n, const float* block) override
    {
        if (frame.empty())
            frame.assign(block, block + n);
    }
    void OnSpectrum(int32_t n, float* packed) override
    {
        // Copied before the base class gets the buffer, which it may overwrite.
        if (spectrum0.empty())
            spectrum0.assign(packed, packed + n);
        MTonematcherAnalyzer::OnSpectrum(n, packed);
    }
    std::vector<float> frame, spectrum0;
};
} // namespace

TEST(TonematcherAnalyzer, TheFrameTransformEqualsNumpyRfft)
{
    if (!HaveScipy())
        GTEST_SKIP() << "numpy not available";
    ProbeAnalyzer analyzer;
    analyzer.channelMode = MTonematcherAnalyzer::Left;
    analyzer.SetSampleRate(kEngineRate);
    // Exactly one block is fed, enough to complete a single frame.
    const int32_t n = analyzer.blockSize;
    std::vector<float> left(static_cast<size_t>(n)), right(static_cast<size_t>(n), 0.0f);
    for (int32_t i = 0; i < n; ++i)
        left[size_t(i)] = float(0.6 * std::sin(0.031 * i) + 0.2 * std::cos(0.77 * i));
    float* channels[2] = {left.data(), right.data()};
    analyzer.FeedMono(channels, n, 2, true);
    ASSERT_EQ(analyzer.spectrum0.size(), size_t(n));
    std::string bytes;
    // File layout for this mode: the length, the frame as OnBlock received it, and the window, so
    // the script can apply the window itself.
    Append(bytes, &n, 1);
    Append(bytes, analyzer.frame.data(), size_t(n));
    Append(bytes, analyzer.window.data, size_t(n));
    const std::vector<double> reference = Reference("rfft", bytes);
    // A real transform of n samples has n / 2 + 1 complex bins, which makes n + 2 numbers.
    ASSERT_EQ(reference.size(), size_t(n + 2));
    const float* s = analyzer.spectrum0.data();
    // The packed spectrum keeps the two purely real bins together: zero frequency at index 0 and
    // the top bin at index 1, where the reference has the latter at index n. Bins in between are
    // pairs of real and imaginary part at 2k and 2k + 1.
    EXPECT_NEAR(s[0], reference[0], 1e-3);
    EXPECT_NEAR(s[1], reference[size_t(n)], 1e-3); // Nyquist
    for (int32_t k = 1; k < n / 2; ++k)
    {
        ASSERT_NEAR(s[2 * k], reference[size_t(2 * k)], 2e-3) << k;
        ASSERT_NEAR(s[2 * k + 1], reference[size_t(2 * k + 1)], 2e-3) << k;
    }
}

TEST(TonematcherAnalyzer, RightChannelModeWithMonoInputReadsChannelZero)
{
    // Stored state may ask for the right channel of a module that runs mono.
    ProbeAnalyzer mono, reference;
    for (ProbeAnalyzer* a : {&mono, &reference})
        a->SetSampleRate(kEngineRate);
    mono.channelMode = MTonematcherAnalyzer::Right;
    reference.channelMode = MTonematcherAnalyzer::Left;
    const int32_t n = mono.blockSize;
    std::vector<float> signal(static_cast<size_t>(n)), stray(static_cast<size_t>(n), 0.0f);
    for (int32_t i = 0; i < n; ++i)
        signal[size_t(i)] = float(std::sin(0.1 * i));
    float* channels[2] = {signal.data(), stray.data()}; // a slot beyond the channel count
    // Told of one channel, the analyzer must not look at the second slot. Reading it would give a
    // frame of zeros, which differs from the reference.
    mono.FeedMono(channels, n, 1, true);
    reference.FeedMono(channels, n, 1, true);
    ASSERT_FALSE(mono.frame.empty());
    EXPECT_EQ(mono.frame, reference.frame);

    // Mix of one channel is that channel.
    ProbeAnalyzer mix;
    mix.SetSampleRate(kEngineRate);
    mix.channelMode = MTonematcherAnalyzer::Mix;
    mix.FeedMono(channels, n, 1, true);
    EXPECT_EQ(mix.frame, reference.frame);
}

TEST(TonematcherAnalyzer, ACaptureBecomesAnAnalysisOnTheGrid)
{
    MTonematcherEngine engine;
    engine.SetSampleRate(kEngineRate, true);
    engine.SetCapturing(true, false, false);
    std::vector<float> tone(8192);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = float(0.5 * std::sin(2 * M_PI * 1000 * double(i) / kEngineRate));
    float* channels[1] = {tone.data()};
    // Capturing is on but nothing has been fed yet, so there is nothing to take.
    EXPECT_FALSE(engine.TakeCapture(false));
    engine.analyzer.FeedMono(channels, int32_t(tone.size()), 1, true);
    ASSERT_TRUE(engine.TakeCapture(false));
    EXPECT_TRUE(engine.sourceDefined);
    // No match has run on this engine, so the test sets up the grid itself to turn the index of
    // the peak into a frequency.
    engine.matcher.grid.Setup(kPoints, 20, 20000);
    const float* f = engine.matcher.grid.frequencies.GetData();
    const float* source = engine.SourceAnalysis();
    const int32_t peak = int32_t(std::max_element(source, source + kPoints) - source);
    // The margin of 0.03 on the logarithm accepts about 933 to 1072 Hz, room for the width of a
    // spectrum bin.
    EXPECT_NEAR(std::log10(f[peak] / 1000.0), 0, 0.03);
}

TEST(FilterMatcherFit, BandsAreWrittenOnlyOnceTheProcessingLockIsFree)
{
    Matching m;
    WatchedLock processing;
    // ApplyMatch runs on this thread, so it is the one whose wait for the lock is watched.
    processing.watched = std::this_thread::get_id();
    m.engine.processingLock = &processing;
    m.engine.adaptionAlgorithm.SetIndex(1);
    std::atomic<bool> held{false}, written{false};
    std::thread audio([&] {
        processing.Acquire(true, MLockGuard::Exclusive, false);
        held = true;
        // A block in progress: the fit may run meanwhile, the bands wait for the lock.
        EXPECT_TRUE(processing.AwaitWaiter()) << "the bands were written without the lock";
        // Checked while the lock is still held, so ApplyMatch cannot have returned yet.
        EXPECT_FALSE(written.load());
        processing.Release(MLockGuard::Exclusive);
    });
    // Without this wait the match could take the lock before the other thread does, and the test
    // would show nothing.
    while (!held)
        std::this_thread::yield();
    std::vector<float> curve = BandCurve(m.engine.matcher, 0, 6, 300, 1.0);
    m.engine.ApplyMatch(curve.data());
    written = true;
    // The thread uses local variables by reference, and a thread that is still joinable when
    // destroyed ends the program, so it is joined before they go.
    audio.join();
    EXPECT_EQ(m.EnabledBands(), 4);
}
