// The tuner settings handlers reach the running analysers and write the tuner's frame only
// under its lock; the poly-tuner's peak, valley and smoothing routines against the tables of
// tests/data/elements/make_spectrum_tables.py.

#include "audio/analysis/MPolyTuner.h"
#include "audio/analysis/MTuner.h"
#include "gui/elements/tuner/MTunerSettingsHandlers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

namespace
{

// Extraction stops at the first token that does not read as T or at the end of the line, so "3 7
// 12" gives three numbers and an empty line gives an empty vector.
template <class T> std::vector<T> Numbers(const std::string& line)
{
    std::istringstream in(line);
    std::vector<T> out;
    T x;
    while (in >> x)
        out.push_back(x);
    return out;
}

} // namespace

TEST(SpectrumRoutines, PeaksValleysAndSmoothingMatchTheReference)
{
    std::ifstream in(std::string(THRUMWELL_TEST_DATA) + "/elements/spectrum.txt");
    std::string name, values, limit, peaks, bounds, rate, smoothed;
    int cases = 0;
    // One case takes seven lines in this fixed order. A record cut short at the end of the file
    // stops the loop before its body runs, and a missing file gives no cases at all; the count
    // after the loop turns both into a failure.
    while (std::getline(in, name) && std::getline(in, values) && std::getline(in, limit) && std::getline(in, peaks) &&
           std::getline(in, bounds) && std::getline(in, rate) && std::getline(in, smoothed))
    {
        SCOPED_TRACE(name);
        ++cases;
        const std::vector<float> s = Numbers<float>(values);
        const int32_t n = int32_t(s.size());
        // There is one more boundary than there are peaks, so q is a size larger than p; both are
        // cut to the returned count before the comparison.
        std::vector<int32_t> p(size_t(n) + 1), q(size_t(n) + 2);
        const int32_t k = FindSpectrumPeaks(s.data(), n, p.data(), q.data(), std::stoi(limit));
        p.resize(size_t(k));
        q.resize(size_t(k) + 1);
        EXPECT_EQ(p, Numbers<int32_t>(peaks));
        EXPECT_EQ(q, Numbers<int32_t>(bounds));
        // The boundaries are optional: with a null pointer the count must stay the same.
        EXPECT_EQ(FindSpectrumPeaks(s.data(), n, p.data(), nullptr, std::stoi(limit)), k);

        std::vector<float> d(s.size(), -1.0f);
        SmoothSpectrum(s.data(), d.data(), n, std::stod(rate));
        const std::vector<float> expected = Numbers<float>(smoothed);
        ASSERT_EQ(d.size(), expected.size());
        // The tolerance is absolute up to 1 and relative above it: an expected 200 allows 2e-4, an
        // expected 0.01 allows 1e-6.
        for (size_t i = 0; i < d.size(); ++i)
            EXPECT_NEAR(d[i], expected[i], 1e-6 * std::max(1.0f, std::fabs(expected[i]))) << i;
    }
    EXPECT_EQ(cases, 6);
    float none[1] = {7.0f};
    SmoothSpectrum(none, none, 0, 10.0); // nothing to do
    EXPECT_EQ(none[0], 7.0f);
}

TEST(TunerHandlers, SettingsReachTheAnalysersAndTheFrameIsWrittenUnderTheTunersLock)
{
    MTuner tuner;
    MPolyTuner poly;
    tuner.SetSampleRate(48000.0);
    poly.SetSampleRate(48000.0);
    MTunerSettingsHandlers handlers(&tuner, &poly);

    tuner.settings->pitchDetectionMode = 2;
    tuner.settings->minFrequency = 50.0;
    handlers.OnDetectionMode();
    EXPECT_EQ(tuner.frame.method, 2);
    EXPECT_EQ(tuner.frame.lowFrequency, 50.0);

    // The setting is flipped, not set to a fixed value, so the block size has to change whatever
    // the default was.
    const int32_t before = tuner.blockSize;
    tuner.settings->highAccuracy = !tuner.settings->highAccuracy;
    handlers.OnHighAccuracy();
    EXPECT_NE(tuner.blockSize, before);

    poly.settings->notes[1] = 52;
    handlers.OnStringNote();
    // Equal temperament with note 69 at 440 Hz: note 52 lies 17 semitones lower, at about 164.81
    // Hz.
    EXPECT_NEAR(poly.stringFrequency[1], 440.0 * std::pow(2.0, (52 - 69) / 12.0), 1e-6);

    // While the audio side holds the lock, the handler waits for it.
    std::atomic<bool> done{false};
    tuner.lock.Enter();
    std::thread gui([&] {
        tuner.settings->pitchDetectionMode = 1;
        handlers.OnPresetLoaded();
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done.load());
    EXPECT_EQ(tuner.frame.method, 2);
    // The lock has to be given up before the join, as the thread is waiting for it and would never
    // end.
    tuner.lock.Leave();
    gui.join();
    EXPECT_TRUE(done.load());
    // The frame is read after the join, when the other thread can no longer write to it.
    EXPECT_EQ(tuner.frame.method, 1);

    // With neither tuner present each handler has to return without touching one; getting through
    // the calls is the whole check.
    MTunerSettingsHandlers none(nullptr, nullptr);
    none.OnPresetLoaded();
    none.OnDetectionMode();
    none.OnHighAccuracy();
    none.OnStringNote();
}
