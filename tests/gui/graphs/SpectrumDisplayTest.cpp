// Spectrum displays: the processing chain, normalisation, peak hold, display values and the
// sampler choice; the curve views' bars, baseline and peak order; the sonogram's queue, ring,
// strips and gradient.
#include "GraphFixture.h"

#include "audio/analysis/MSpectrogramImage.h"
#include "audio/analysis/MSpectrumAnalyzer.h"
#include "dsp/spectral/MSpectrumAnalyzerBase.h"
#include "gui/graphs/analysis/MSpectrumView.h"
#include "gui/graphs/analysis/Sonogram.h"
#include "support/AllocationCounter.h"
#include "support/WatchedLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using namespace thrumwell::test;

namespace
{
// The tests below write 1023 and 1024 out as the last index and the point count, so they hold only
// while kPoints is 1024.
constexpr int32_t kN = MSpectrumDisplay::kPoints;

// A display whose input is its own vector. Tests rewrite the elements in place between updates;
// resizing the vector would leave data pointing at freed memory.
class FixedDisplay : public MSpectrumComparisonView
{
public:
    // Members are initialised before the constructor body runs, so values already has its kN
    // elements here although it is declared further down.
    FixedDisplay() { data = values.data(); }
    std::vector<float> values = std::vector<float>(kN, 1.0f);
};

double Decibels(float v)
{
    return 20.0 * std::log10(double(v));
}

// A sonogram fed with numbered spectra: spectrum k is flat at the level k / 1000.
class CountingSonogram : public Sonogram
{
public:
    void GetSpectrum(float* destination) override
    {
        // Counting before filling makes the first spectrum 0.001, so no delivered row can be
        // mistaken for a cleared one, which reads 0.
        ++delivered;
        std::fill(destination, destination + kN, float(delivered) / 1000.0f);
    }
    // Reading succeeds on each try, so a frame that isn't counted was dropped by the sonogram's
    // own queue or paint handling and not by a busy source.
    bool TryGetSpectrum(float* destination) override
    {
        GetSpectrum(destination);
        return true;
    }
    int32_t delivered = 0;
};
} // namespace

TEST(SpectrumDisplay, SlopeGainAndBands)
{
    FixedDisplay d;
    double slope = 3.0, gain = 6.0;
    d.settings.slope = &slope;
    d.Update();
    // At 3 dB per octave, 29.9 dB means that the first and last points lie just under ten octaves
    // apart.
    EXPECT_NEAR(Decibels(d.spectrum[1023]) - Decibels(d.spectrum[0]), 29.9, 0.1) << "3 dB per octave";
    // The settings hold pointers to these locals, so a new value takes effect at the next Update
    // without being assigned again.
    slope = 5e-5;
    d.Update();
    EXPECT_EQ(d.spectrum[1023], 1.0f) << "below 1e-4: no tilt";
    d.settings.gain = &gain;
    d.Update();
    EXPECT_NEAR(Decibels(d.spectrum[10]), 6.0, 1e-4);

    int32_t viewType = 2;
    // Gain and slope are detached so that the band values stay exact and can be compared with
    // EXPECT_EQ.
    d.settings.gain = nullptr;
    d.settings.slope = nullptr;
    d.settings.viewType = &viewType;
    // On a rising ramp the largest value of a band is its last point, so the first band, points 0
    // to 101, must read 101 at both ends.
    for (int32_t i = 0; i < kN; ++i)
        d.values[size_t(i)] = float(i);
    d.Update();
    // Exclusive band ends, i * 1024 / 10 rounded down: 102.4 gives 102 and 204.8 gives 204, so
    // bands are 102 or 103 points wide.
    const int32_t bounds[] = {102, 204, 307, 409, 512, 614, 716, 819, 921, 1024};
    int32_t start = 0;
    for (int32_t b : bounds)
    {
        EXPECT_EQ(d.spectrum[start], float(b - 1)) << b;
        EXPECT_EQ(d.spectrum[b - 1], float(b - 1)) << b;
        start = b;
    }
}

TEST(SpectrumDisplay, NormalisationAndPeakHold)
{
    FixedDisplay d;
    bool normalize = false, above0 = true;
    d.settings.normalize = &normalize;
    d.settings.normalizeAbove0 = &above0;
    std::fill(d.values.begin(), d.values.end(), 0.5f);
    d.Update();
    d.Normalize();
    EXPECT_EQ(d.spectrum[3], 0.5f) << "below 0 dB it stays";
    std::fill(d.values.begin(), d.values.end(), 2.0f);
    d.Update();
    d.Normalize();
    EXPECT_EQ(d.spectrum[3], 1.0f) << "halved";
    // Full normalisation also scales quiet data, so an all-zero spectrum is the edge case:
    // dividing by its peak of 0 would give NaN instead of 0.
    normalize = true;
    std::fill(d.values.begin(), d.values.end(), 0.0f);
    d.Update();
    d.Normalize();
    EXPECT_EQ(d.spectrum[3], 0.0f);

    // The held value goes from 0.8 to max(0.4, 0.1) = 0.4, then to max(0.2, 0.3) = 0.3, where the
    // new input wins over the decayed peak.
    double decay = 0.25;
    d.decay = &decay;
    std::fill(d.values.begin(), d.values.end(), 0.8f);
    d.Update();
    std::fill(d.values.begin(), d.values.end(), 0.1f);
    d.Update();
    EXPECT_FLOAT_EQ(d.spectrum[0], 0.4f) << "held values halve each update before the maximum";
    std::fill(d.values.begin(), d.values.end(), 0.3f);
    d.Update();
    EXPECT_FLOAT_EQ(d.spectrum[0], 0.3f);
}

TEST(SpectrumDisplay, DisplayValuesAndSamplers)
{
    FixedDisplay d; // no owner: -80 dB range
    // Display values run from 0 at -80 dB to 1 at 0 dB: -90 dB and +6 dB are clamped to the ends,
    // and -40 dB gives (-40 + 80) / 80 = 0.5. A zero has no finite level in decibels and must
    // still end at 0.
    d.spectrum[0] = float(std::pow(10.0, -90.0 / 20));
    d.spectrum[1] = float(std::pow(10.0, 6.0 / 20));
    d.spectrum[2] = float(std::pow(10.0, -40.0 / 20));
    d.spectrum[3] = 0.0f;
    d.ComputeDisplayValues();
    EXPECT_EQ(d.displayBuffer[0], 0.0f);
    EXPECT_EQ(d.displayBuffer[1], 1.0f);
    EXPECT_NEAR(d.displayBuffer[2], 0.5f, 1e-5);
    EXPECT_EQ(d.displayBuffer[3], 0.0f) << "silence";

    // The choice follows the points per pixel: 1024 pixels give one, 500 about two and 300 more
    // than three. With several points per pixel a maximum is taken, so that a narrow peak between
    // two pixels isn't lost.
    d.ChooseSampler(0.0, 1.0, 1024);
    EXPECT_EQ(d.sampler, &MSpectrumDisplay::SampleInterpolated);
    d.ChooseSampler(0.0, 1.0, 500);
    EXPECT_EQ(d.sampler, &MSpectrumDisplay::SamplePairMax);
    d.ChooseSampler(0.0, 1.0, 300);
    EXPECT_EQ(d.sampler, &MSpectrumDisplay::SampleRangeMax);
    // Sample uses the sampler chosen last, here the range maximum. Fractions 0 to 1 span points 0
    // to 1023, so 100.0 / 1023 is exactly point 100.
    std::fill(std::begin(d.displayBuffer), std::begin(d.displayBuffer) + kN, 0.0f);
    d.displayBuffer[101] = 0.7f; // half-width 1 reaches it from 100 and 102, not from 99
    EXPECT_FLOAT_EQ(float(d.Sample(100.0 / 1023)), 0.7f);
    EXPECT_FLOAT_EQ(float(d.Sample(102.0 / 1023)), 0.7f);
    EXPECT_FLOAT_EQ(float(d.Sample(99.0 / 1023)), 0.0f);
    // Halfway between point 100 at 0 and point 101 at 0.7 lies 0.35.
    EXPECT_NEAR(MSpectrumDisplay::SampleInterpolated(d.displayBuffer, 100.5 / 1023), 0.35, 1e-4);
    EXPECT_EQ(MSpectrumDisplay::SampleInterpolated(d.displayBuffer, std::nan("")), 0.0) << "NaN reads point 0";
}

TEST(SpectrumDisplay, PeaksSortLargestFirstAndEqualsKeepTheirOrder)
{
    std::vector<MSpectrumPeak> peaks{{10, 0.5f}, {20, 0.9f}, {30, 0.5f}, {40, 0.7f}};
    SortPeaksDescending(peaks);
    EXPECT_EQ(peaks[0].index, 20);
    EXPECT_EQ(peaks[1].index, 40);
    EXPECT_EQ(peaks[2].index, 10) << "lower frequency first among equals";
    EXPECT_EQ(peaks[3].index, 30);
}

TEST_F(GraphTest, SpectrumBarsAndTheSilentBaseline)
{
    MakeEditor(MSize{600, 300});
    editor->HideZoomersAndAxes();
    // A graph area exactly 1001 pixels wide: bars of ten bands end every 100 pixels.
    SizeGraphArea(MSize{1001, 200});
    FixedDisplay view;
    int32_t viewType = 2;
    view.settings.viewType = &viewType;
    view.ownColor = MColor::FromRGBA(255, 255, 255, 255);
    editor->AddGraph(&view, false);
    view.Update();
    MBitmap picture = Paint(MColor::FromRGBA(0, 0, 0));
    const MRect& g = editor->GetGraphArea();
    // The right edge is inclusive, so a difference of 1000 means 1001 columns, and the border
    // after bar i falls exactly on column 100 * i.
    ASSERT_EQ(g.right - g.left, 1000);
    const int32_t y = g.bottom - 5;
    for (int32_t i = 1; i < 10; ++i)
    {
        EXPECT_GT(picture.Pixel(g.left + 100 * i, y).r, 60) << "bar " << i << " ends here";
        EXPECT_LT(picture.Pixel(g.left + 100 * i + 1, y).r, 30) << "one empty column";
        EXPECT_GT(picture.Pixel(g.left + 100 * i + 2, y).r, 60) << "bar " << i + 1 << " starts";
    }

    // All-zero data normalised: every value maps to 0, the curve lies on the baseline.
    viewType = 0;
    bool normalize = true;
    view.settings.normalize = &normalize;
    std::fill(view.values.begin(), view.values.end(), 0.0f);
    view.Update();
    MBitmap silent = Paint(MColor::FromRGBA(0, 0, 0));
    int32_t lit = 0;
    // The scan stops short of the bottom rows, where the baseline itself may be lit.
    for (int32_t yy = g.top; yy < g.bottom - 3; ++yy)
        lit += silent.Pixel(g.left + 500, yy).r > 40 ? 1 : 0;
    EXPECT_EQ(lit, 0);
}

TEST_F(GraphTest, SonogramQueuesRingsAndRendersOnlyNewRows)
{
    MakeEditor(MSize{600, 300});
    editor->HideZoomersAndAxes();
    SizeGraphArea(MSize{200, 100});
    CountingSonogram sonogram;
    editor->AddGraph(&sonogram, false);
    MSpectrumChannel channel;
    sonogram.OnChannelFrame(channel);
    EXPECT_EQ(sonogram.delivered, 0) << "dropped before the first paint";
    Paint();
    ASSERT_EQ(sonogram.GetRowCount(), 100);
    EXPECT_EQ(sonogram.GetStrips().size(), 2u);
    EXPECT_EQ(sonogram.rendered, 100);

    for (int32_t i = 0; i < 300; ++i)
        sonogram.OnChannelFrame(channel);
    EXPECT_EQ(sonogram.delivered, 256) << "at most 256 wait";
    // The count of rendered rows keeps running, so it is cleared before each paint that is
    // checked.
    sonogram.rendered = 0;
    Paint();
    EXPECT_EQ(sonogram.rendered, 100) << "more new spectra than rows: every row once";
    sonogram.rendered = 0;
    for (int32_t i = 0; i < 7; ++i)
        sonogram.OnChannelFrame(channel);
    Paint();
    EXPECT_EQ(sonogram.rendered, 7) << "only the new rows";

    // 130 spectra into a fresh ring of 100: the oldest shown is the 31st, the newest the last.
    sonogram.Reset();
    // Restarting the count makes spectrum k have the level k / 1000 again after the reset.
    sonogram.delivered = 0;
    Paint();
    for (int32_t i = 0; i < 130; ++i)
    {
        sonogram.OnChannelFrame(channel);
        // Painting after every 20 frames moves the rows into the ring in parts and past its end;
        // the last 10 frames are left to the paint after the loop.
        if (i % 20 == 19)
            Paint();
    }
    Paint();
    const int32_t w = sonogram.GetWriteIndex();
    EXPECT_FLOAT_EQ(sonogram.GetRow(w)[0], 31.0f / 1000) << "the oldest row, drawn at the top";
    // Adding 100 before the modulo keeps the index from going negative: with w at 0 the newest row
    // is 99.
    EXPECT_FLOAT_EQ(sonogram.GetRow((w - 1 + 100) % 100)[0], 130.0f / 1000) << "the newest, at the bottom";

    // Only the width changes: the history stays and is rendered again at the new width.
    SizeGraphArea(MSize{300, 100});
    sonogram.rendered = 0;
    Paint();
    EXPECT_EQ(sonogram.rendered, 100);
    EXPECT_FLOAT_EQ(sonogram.GetRow(w)[0], 31.0f / 1000);
    EXPECT_EQ(sonogram.GetStrips()[0]->GetWidth(), editor->GetGraphArea().right - editor->GetGraphArea().left + 1);
    // The height changes: the history goes.
    SizeGraphArea(MSize{300, 150});
    Paint();
    EXPECT_EQ(sonogram.GetRowCount(), 150);
    EXPECT_EQ(sonogram.GetRow(0)[0], 0.0f);
}

TEST(SpectrumDisplay, GradientBetweenTheFiveColours)
{
    const MColor c[5] = {MColor::FromRGBA(0, 0, 0, 0), MColor::FromRGBA(20, 60, 120), MColor::FromRGBA(190, 110, 0),
                         MColor::FromRGBA(255, 190, 0), MColor::FromRGBA(255, 255, 255)};
    EXPECT_EQ(SpectrumPaletteColor(c, 0.0), c[0]) << "silence: the first colour (transparent)";
    // The last colour is already reached at 0.9, below full level.
    EXPECT_EQ(SpectrumPaletteColor(c, 0.9), c[4]);
    const MColor half = SpectrumPaletteColor(c, 0.5); // g = 2.5, f = 128
    // The blend lies between the third and fourth colours. The weights add up to 255 but are
    // divided by 256, so red is 56770 / 256 = 221, slightly under the exact mix.
    EXPECT_EQ(half.r, (255 * 128 + 190 * 127) / 256);
    EXPECT_EQ(half.g, (190 * 128 + 110 * 127) / 256);
}

// The feeding thread may be the audio thread: while the GUI thread resets, resizes and paints,
// the feed neither waits (a frame that meets a paint is dropped) nor allocates (the queue is
// sized with the ring).
TEST_F(GraphTest, SonogramSurvivesResetsAndEmptyPlotsWhileTheAnalysisThreadFeeds)
{
    MakeEditor(MSize{300, 200});
    CountingSonogram sonogram;
    editor->AddGraph(&sonogram, false);
    // This paint comes before the thread starts because frames are dropped until the first one.
    Paint();
    MSpectrumChannel channel;
    std::atomic<bool> stop{false};
    // Starting at -1 keeps the checks for 0 from passing if the feeder never stored its results.
    std::atomic<int64_t> allocations{-1}, waits{-1};
    std::thread feeder(
        [&]
        {
            AllocationCounter counter;
            while (!stop.load())
                sonogram.OnChannelFrame(channel);
            allocations = counter.Allocations();
            waits = counter.Waits();
        });
    for (int32_t round = 0; round < 60; ++round)
    {
        if (round % 7 == 3)
            sonogram.Reset();
        // Every fifth round the plot has no height at all.
        SizeGraphArea(MSize{200, round % 5 == 4 ? 0 : 40 + round});
        Paint();
    }
    stop = true;
    // The plain counter delivered is read only after the join, which makes the feeder's writes
    // visible here.
    feeder.join();
    Paint();
    EXPECT_GT(sonogram.delivered, 0);
    if (AllocationCountingAvailable())
    {
        EXPECT_EQ(allocations.load(), 0);
        EXPECT_EQ(waits.load(), 0);
    }
}

// A sonogram on the analyzer's own channel reads the spectrum inside the audio thread's frame,
// with the channel lock held, while the GUI thread's readers take the read lock and then the
// channel's: the frame only tries the read lock (waiting would be a lock-order deadlock) and
// rows still arrive.
TEST_F(GraphTest, SonogramOnTheAudioThreadNeverWaitsForTheAnalyzersReaders)
{
    // The locks are declared before the analyzer so that they outlive it.
    WatchedLock analyzerLock, readLock, channelLock;
    MSpectrumAnalyzer a;
    a.SetLocks(&analyzerLock, &readLock);
    a.channels[0].lock = &channelLock;
    a.sonogramEnabled = true;
    a.SetSampleRate(48000.0, true);
    a.AttachView();

    MakeEditor(MSize{300, 200});
    Sonogram sonogram;
    sonogram.analyzer = &a;
    sonogram.Link(&a.channels[0]);
    editor->AddGraph(&sonogram, false);
    Paint();
    ASSERT_GT(sonogram.GetRowCount(), 0);

    std::atomic<int> blocks{0};
    std::thread audio(
        [&]
        {
            // This has to run inside the thread, since get_id names its caller; the GUI thread may
            // wait on these locks, the audio thread may not.
            for (WatchedLock* l : {&analyzerLock, &readLock, &channelLock})
                l->watched.store(std::this_thread::get_id());
            std::vector<float> l(512);
            float* in[2] = {l.data(), l.data()};
            for (int i = 0; i < 400; ++i)
            {
                // The phase continues from block to block, so the sine has no jumps at block
                // borders.
                for (size_t j = 0; j < l.size(); ++j)
                    l[j] = float(std::sin(0.13 * double(i * 512 + int(j))));
                a.FeedChannels(in, 512, 2, -1);
                blocks.fetch_add(1);
            }
        });
    std::vector<float> spectrum(1024);
    while (blocks.load() < 400)
    {
        a.ReadSpectrum(0, 0, spectrum.data(), false);
        // The pause leaves gaps between reads in which the audio thread's try can succeed; without
        // them few or no rows might arrive.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    audio.join();
    // Nothing was painted while the audio thread ran, so the rows counted from here are those its
    // frames left in the queue.
    sonogram.rendered = 0;
    Paint();
    EXPECT_EQ(readLock.waits.load() + channelLock.waits.load() + analyzerLock.waits.load(), 0);
    EXPECT_GT(sonogram.rendered, 0) << "frames that met no reader reached the sonogram";
}
