/*
 * Drives the analyzer directly through its fields and checks what settings, feeds and set-up do to
 * its inner state. Settings travel through one Store method, which writes or reads an in-memory
 * item depending on the context flag. Fed samples are followed into the level-0 frame of the two
 * channel states, where a fill count or a first sample shows where they went. Changed fields are
 * followed by SetSampleRate, ApplySettings or UpdateBandRange before derived values such as
 * weights, widths and buffers are checked. The last test runs feeds and reads on two threads, with
 * watched locks and an allocation counter.
 */
#include "audio/analysis/MSpectrumAnalyzer.h"

#include "core/threads/MLock.h"
#include "storage/settings/MXMLItem.h"
#include "support/AllocationCounter.h"
#include "support/WatchedLock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <optional>
#include <thread>
#include <vector>

namespace
{
// The context keeps the item's address, so the item has to outlive the Store call it is passed to.
MStoreContext Saving(MXMLItem& item)
{
    return MStoreContext{MStoreContext::Save, &item};
}

// Flags of 0 lack the Save bit, which turns the same Store call into a load.
MStoreContext Loading(MXMLItem& item)
{
    return MStoreContext{0, &item};
}

MXMLKey Key(const char* name)
{
    return MXMLKey(MString::FromCString(name));
}

void SetInt(MXMLItem& item, const char* key, int32_t v)
{
    item.SetAttributeInt(Key(key), v);
}

void SetText(MXMLItem& item, const char* key, const char* text)
{
    item.SetAttributeText(Key(key), MString::FromCString(text));
}

// A sine from phase 0 with a peak of 0.5. The phase is computed in double from the index, not
// summed up, so long runs gather no drift; only the finished value is narrowed to float.
std::vector<float> Sine(double f, double rate, int32_t count)
{
    std::vector<float> x(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        x[size_t(i)] = float(0.5 * std::sin(2.0 * std::numbers::pi * f * i / rate));
    return x;
}

// Samples waiting in state s's level-0 frame (no frame completes in these tests).
int32_t Filled(MSpectrumAnalyzer& a, int32_t s)
{
    return a.channels[s].levels[0].fillPosition;
}
} // namespace

// Every key survives a store and a load, set to something other than its initial value.
TEST(MSpectrumAnalyzer, SettingsRoundTrip)
{
    MSpectrumAnalyzer a;
    // The mask 0xc9 keeps bits 0, 3, 6 and 7; 0x26 then sets bits 1, 2 and 5, which leaves bit 4
    // clear. Bits 0x02 (side-chain) and 0x04 (input) are the ones the routing table below varies.
    a.capabilities = (a.capabilities & 0xc9) | 0x26;
    a.enabled = false;
    a.source = 4;
    a.slope = 4.5;
    a.gain = -3.0;
    a.deharmonize = 0.25;
    a.decay = 2.0;
    a.channelMode = MSpectrumAnalyzer::LeftAndRight;
    a.normalize = a.normalizeAbove0 = false;
    a.freeze = a.superResolution = a.maximizedSmoothing = a.enableWhenHidden = true;
    a.logAveraging = a.usePeakMax = false;
    a.viewType = 2;
    a.alpha = 0.5f;
    a.averageLength = 1.5;
    a.smoothness = 0.2;
    a.minSmoothness = 0.5;
    a.timeResolution = 0.3;
    a.peakDetection = 0.7;
    a.peakDetectionThreshold = -30.0;
    a.rainbowEnabled = false;
    a.rainbowAlpha = 0.9f;
    a.smoothing.smoothness.SetLine(0.25, 0.75);
    a.zoom = {0.1, 0.2, 0.8, 0.9};
    a.prefilter.SetLine(-10.0, 5.0);
    a.depth = 0.5;
    a.layerSwitches[0] = false;
    a.layerSwitches[2] = true;
    a.looks[1].lineWidth = 3;
    // In this initializer the third value is red and the fourth alpha: {9, 8, 7, 255} further down
    // is read back with red 7, and this one with alpha 4.
    a.looks[1].colors[1] = MAnalyzerColor{1, 2, 3, 4};
    a.comparisonEnable = true;
    // A ramp in steps of 0.5 is exact in float, so the last entry can be compared without
    // tolerance: 1023 x 0.5 = 511.5.
    for (int32_t i = 0; i < 1024; ++i)
        a.comparison[i] = float(i) * 0.5f;
    a.comparisonLook.fill = 0.6f;
    a.sonogramEnabled = true;
    a.sonogramAlpha = 0.4f;
    a.sonogramColors[2] = MAnalyzerColor{9, 8, 7, 255};
    a.resolutiondB = -90;
    a.fftSizePow = 14;
    a.overlapPow = 4;
    a.windowType = 8;
    a.axisColor = MAnalyzerColor{10, 20, 30, 255};
    a.gridColor = MAnalyzerColor{40, 50, 60, 128};
    MXMLItem item;
    a.Store(Saving(item));
    // The window type and the channel mode are kept as names, not as numbers, so the spelling of
    // these texts is part of the stored format.
    EXPECT_EQ(item.GetAttributeText(Key("WindowType"), MString()), MString::FromCString("Kaiser"));
    EXPECT_EQ(item.GetAttributeText(Key("AnalyzerChannelMode"), MString()), MString::FromCString("Left and right"));

    MSpectrumAnalyzer b;
    // Capabilities are copied by hand and before the load, because the load consults them: an
    // analyzer without the source capability would come back with source 0 instead of 4.
    b.capabilities = a.capabilities;
    b.Store(Loading(item));
    EXPECT_EQ(b.enabled, false);
    EXPECT_EQ(b.source, 4);
    EXPECT_EQ(b.slope, 4.5);
    EXPECT_EQ(b.gain, -3.0);
    EXPECT_EQ(b.deharmonize, 0.25);
    EXPECT_EQ(b.decay, 2.0);
    EXPECT_EQ(b.channelMode, MSpectrumAnalyzer::LeftAndRight);
    // One flag that loads as true is enough to fail this line; the next line does the same for
    // flags that were set.
    EXPECT_FALSE(b.normalize || b.normalizeAbove0 || b.logAveraging || b.usePeakMax || b.rainbowEnabled);
    EXPECT_TRUE(b.freeze && b.superResolution && b.maximizedSmoothing && b.enableWhenHidden);
    EXPECT_EQ(b.viewType, 2);
    EXPECT_EQ(b.alpha, 0.5f);
    EXPECT_EQ(b.averageLength, 1.5);
    EXPECT_EQ(b.smoothness, 0.2);
    EXPECT_EQ(b.minSmoothness, 0.5);
    EXPECT_EQ(b.timeResolution, 0.3);
    EXPECT_EQ(b.peakDetection, 0.7);
    EXPECT_EQ(b.peakDetectionThreshold, -30.0);
    // 0.9 has no exact binary form, so a few units in the last place are allowed after the trip
    // through the item. Values such as 0.5 are compared exactly.
    EXPECT_FLOAT_EQ(b.rainbowAlpha, 0.9f);
    ASSERT_EQ(b.smoothing.smoothness.GetPointCount(), 2);
    EXPECT_EQ(b.smoothing.smoothness.GetPoint(0).y, 0.25);
    EXPECT_EQ(b.zoom.minY, 0.2);
    EXPECT_EQ(b.zoom.maxX, 0.8);
    ASSERT_EQ(b.prefilter.GetPointCount(), 2);
    EXPECT_EQ(b.prefilter.GetPoint(1).y, 5.0);
    EXPECT_EQ(b.depth, 0.5);
    EXPECT_FALSE(b.layerSwitches[0]);
    EXPECT_TRUE(b.layerSwitches[2]);
    EXPECT_EQ(b.looks[1].lineWidth, 3);
    EXPECT_EQ(b.looks[1].colors[1].alpha, 4);
    EXPECT_TRUE(b.comparisonEnable);
    EXPECT_EQ(b.comparison[1023], 511.5f);
    EXPECT_FLOAT_EQ(b.comparisonLook.fill, 0.6f);
    EXPECT_TRUE(b.sonogramEnabled);
    EXPECT_FLOAT_EQ(b.sonogramAlpha, 0.4f);
    EXPECT_EQ(b.sonogramColors[2].red, 7);
    EXPECT_EQ(b.resolutiondB, -90);
    EXPECT_EQ(b.fftSizePow, 14);
    EXPECT_EQ(b.overlapPow, 4);
    EXPECT_EQ(b.windowType, 8);
    EXPECT_EQ(b.axisColor.red, 30);
    EXPECT_EQ(b.gridColor.alpha, 128);
    // The smoothing range follows the loaded widths: 0.2 x 1024 down to half of it.
    EXPECT_NEAR(b.smoothing.maximumWidth, 204.8, 1e-9);
    EXPECT_NEAR(b.smoothing.minimumWidth, 102.4, 1e-9);

    // A new analyzer stores little: defaults are left out, empty items dropped.
    MSpectrumAnalyzer fresh;
    MXMLItem plain;
    fresh.Store(Saving(plain));
    EXPECT_EQ(plain.FindSubItem(MString::FromCString("Comparison")), nullptr);
    EXPECT_EQ(plain.FindSubItem(MString::FromCString("Colors")), nullptr);
    EXPECT_EQ(plain.FindSubItem(MString::FromCString("Sonogram")), nullptr);
    EXPECT_EQ(plain.FindSubItem(MString::FromCString("AP1")), nullptr);
}

TEST(MSpectrumAnalyzer, LoadsAbsentAndOlderKeys)
{
    // An empty item: the absent values, which differ from a new analyzer's in places.
    MSpectrumAnalyzer a;
    // 0x24 sets bit 0x04 but not 0x02: an input and no side-chain. For that combination an absent
    // source loads as 3, input against output.
    a.capabilities = (a.capabilities & 0xc9) | 0x24;
    MXMLItem empty;
    a.Store(Loading(empty));
    EXPECT_EQ(a.smoothness, 0.01);
    // A new analyzer has the rainbow on, and the round trip above switches it off to differ from
    // that; a missing key still loads as off.
    EXPECT_FALSE(a.rainbowEnabled);
    EXPECT_EQ(a.source, 3);
    EXPECT_TRUE(a.layerSwitches[0]);
    EXPECT_EQ(a.smoothing.smoothness.GetPointCount(), 2);

    struct Case
    {
        const char* key;
        int32_t value;
        int32_t fftSizePow, overlapPow;
    };
    // Old sizes are turned into exponents, rounding down: 4096 is 2^12 and gives 12, and 5000 lies
    // below 2^13 = 8192 and gives 12 too. Overlap 8 is 2^3 and gives 3. Sizes of 0 and -7 have no
    // logarithm and end at 8, and an overlap of 2^30 is held to 5.
    for (const Case& c : {Case{"FFTSize", 4096, 12, 2}, Case{"FFTSize", 5000, 12, 2}, Case{"Overlap", 8, 12, 3},
                          Case{"FFTSize", 0, 8, 2}, Case{"FFTSize", -7, 8, 2}, Case{"Overlap", 1 << 30, 12, 5}})
    {
        MXMLItem old;
        SetInt(old, "FFTSizePow", 10); // the old keys are read after, and win
        SetInt(old, c.key, c.value);
        MSpectrumAnalyzer b;
        b.Store(Loading(old));
        // Character 3 is 'S' in "FFTSize" and 'r' in "Overlap". The overlap rows carry no old
        // size, so there the stored exponent 10 has to stay, whatever the row's own size column
        // says.
        EXPECT_EQ(b.fftSizePow, c.key[3] == 'S' ? c.fftSizePow : 10) << c.key << " " << c.value;
        EXPECT_EQ(b.overlapPow, c.overlapPow) << c.key << " " << c.value;
    }

    MXMLItem names;
    SetText(names, "WindowType", "Kaiser");
    SetText(names, "AnalyzerChannelMode", "Right");
    SetInt(names, "Source", 2);
    MSpectrumAnalyzer c;
    c.Store(Loading(names));
    EXPECT_EQ(c.windowType, 8);
    EXPECT_EQ(c.channelMode, MSpectrumAnalyzer::Right);
    EXPECT_EQ(c.source, 0); // no source capability
    SetText(names, "WindowType", "Triangle");
    SetText(names, "AnalyzerChannelMode", "Both");
    // The same analyzer is loaded a second time, so the new texts have to replace Kaiser and
    // Right. "Both" ends as Mix.
    c.Store(Loading(names));
    EXPECT_EQ(c.windowType, 2);
    EXPECT_EQ(c.channelMode, MSpectrumAnalyzer::Mix);

    // Every layer switched off loads with the moving average on.
    MXMLItem layers;
    for (const char* name : {"AP0", "AP1", "AP2", "AP3"})
        SetInt(*layers.AddSubItem(MString::FromCString(name)), "Fill", 0);
    MSpectrumAnalyzer d;
    // Switched on beforehand so that the false found after the load proves the load cleared it.
    d.layerSwitches[3] = true;
    d.Store(Loading(layers));
    EXPECT_TRUE(d.layerSwitches[0]);
    EXPECT_FALSE(d.layerSwitches[3]);

    // A shorter reference spectrum is stretched to 1024 points; "ShowComparison" replaces
    // "ComparisonEnable".
    MXMLItem compared;
    // The two keys contradict each other on purpose: comparisonEnable can come out true only if
    // the second one wins.
    SetInt(compared, "ComparisonEnable", 0);
    SetInt(compared, "ShowComparison", 1);
    std::vector<float> half(512);
    for (size_t i = 0; i < half.size(); ++i)
        half[i] = float(i);
    // The length is in bytes: 512 floats of 4 bytes are 2048.
    compared.AddSubItem(MString::FromCString("Comparison"))->SetValueData(half.data(), 2048, false);
    MSpectrumAnalyzer e;
    e.Store(Loading(compared));
    EXPECT_TRUE(e.comparisonEnable);
    EXPECT_EQ(e.comparison[0], 0.0f);
    EXPECT_NEAR(e.comparison[1023], 511.0f, 1e-3f);
    // The stretch maps end to end, so point i reads the source at i x 511 / 1023. The source is a
    // ramp whose value equals its index, so point 512 holds about 255.75, which lies between two
    // source points and needs interpolation.
    EXPECT_NEAR(e.comparison[512], 511.0f * 512.0f / 1023.0f, 1e-3f);
}

// Hostile values from a preset or a state are pulled into what the analysis can size, and
// setting the analyzer up from them allocates only what a sane setting would.
TEST(MSpectrumAnalyzer, LoadedValuesAreClamped)
{
    struct Case
    {
        const char* key;
        int32_t value;
    };
    // Each row spoils a single key, too low, too high or negative, while the checks below cover
    // all the clamped fields, so a bad value in one key must not push another out of range either.
    for (const Case& c : {Case{"FFTSizePow", 1}, Case{"FFTSizePow", 25}, Case{"FFTSizePow", 31},
                          Case{"FFTSizePow", -5}, Case{"FFTSize", 1 << 30}, Case{"OverlapPow", 31},
                          Case{"OverlapPow", -3}, Case{"Source", 99}, Case{"Source", -1},
                          Case{"ResolutiondB", 0}, Case{"ResolutiondB", 12}, Case{"ResolutiondB", -2000000000},
                          Case{"AverageLength", 1000000000}, Case{"TimeResolution", -50}})
    {
        MXMLItem item;
        SetInt(item, c.key, c.value);
        SetInt(item, "SuperResolution", 0);
        MSpectrumAnalyzer a;
        a.capabilities = (a.capabilities & 0xc9) | 0x26;
        a.layerSwitches[1] = a.layerSwitches[2] = a.layerSwitches[3] = true;
        a.Store(Loading(item));
        // Set again because the load may change the switches. With these layers on, the set-up
        // below has to size buffers for them as well.
        a.layerSwitches[1] = a.layerSwitches[2] = a.layerSwitches[3] = true;
        EXPECT_GE(a.fftSizePow, MSpectrumAnalyzer::kMinimumFFTSizePow) << c.key << c.value;
        EXPECT_LE(a.fftSizePow, MSpectrumAnalyzer::kMaximumFFTSizePow) << c.key << c.value;
        EXPECT_GE(a.overlapPow, 0);
        EXPECT_LE(a.overlapPow, MSpectrumAnalyzer::kMaximumOverlapPow);
        EXPECT_GE(a.source, 0);
        EXPECT_LE(a.source, 5);
        EXPECT_LT(a.resolutiondB, 0);
        EXPECT_GE(a.resolutiondB, MSpectrumAnalyzer::kLowestResolutiondB);
        EXPECT_LE(a.averageLength, MSpectrumAnalyzer::kMaximumAverageLength);
        // A floor of 0 dB or above is replaced by -60, not moved to the nearest negative value,
        // which the range checks above would also accept. Comparing with a std::string compares
        // the text, not the pointers.
        if (c.key == std::string("ResolutiondB") && c.value >= 0)
        {
            EXPECT_EQ(a.resolutiondB, -60);
        }
        // The set-up runs in every build (it sets the display floor); only counted where the
        // counter works.
        std::optional<thrumwell::test::AllocationCounter> counter;
        // Counting starts after the load, so the blocks measured are those of the set-up and not
        // those of parsing.
        if (thrumwell::test::AllocationCountingAvailable())
            counter.emplace();
        a.SetSampleRate(192000.0, true);
        // Largest sane block: the 2^22-value bound of a moving-average ring is held.
        if (counter)
        {
            // 2^22 values take 16 MiB at 4 bytes each and 32 MiB at 8, so a ring held to its bound
            // stays below these 64 MiB, while an average length taken as loaded would not.
            EXPECT_LT(counter->LargestBlock(), uint64_t(64) << 20) << c.key << c.value;
        }
        counter.reset();
        EXPECT_EQ(a.displayFloor, double(a.resolutiondB));
    }
}

// Which state each feed reaches, by capability, source mode and channel mode.
TEST(MSpectrumAnalyzer, FeedRouting)
{
    // Constant signals make the source readable from a single sample. Left and right are opposite,
    // so their mix is exactly 0.
    std::vector<float> left(256, 0.25f), right(256, -0.25f), side(256, 0.5f), out(256, 0.75f);
    float* stereo[2] = {left.data(), right.data()};
    float* sideChain[2] = {side.data(), side.data()};
    float* output[2] = {out.data(), out.data()};
    struct Case
    {
        uint8_t capabilities;
        int32_t source;
        int32_t inputsTo0, inputsTo1, outputTo0, outputTo1;
    };
    // Filled samples after one FeedInputs and one FeedOutput of 256 samples.
    for (const Case& c : {Case{0x00, 0, 0, 0, 256, 0},    // neither: output to state 0
                          Case{0x06, 0, 256, 0, 0, 0},    // input
                          Case{0x06, 1, 0, 0, 256, 0},    // output
                          Case{0x06, 2, 256, 0, 0, 0},    // side-chain
                          Case{0x06, 3, 256, 0, 0, 256},  // input against output
                          Case{0x06, 4, 256, 256, 0, 0},  // input against side-chain
                          Case{0x06, 5, 0, 256, 256, 0},  // output against side-chain
                          Case{0x04, 2, 256, 0, 0, 256},  // input only: 2 reads as 3
                          Case{0x02, 0, 0, 0, 256, 0}})   // side-chain only: 0 reads as 1
    {
        // A new analyzer for each row starts both fill counts at 0.
        MSpectrumAnalyzer a;
        a.capabilities = c.capabilities;
        a.source = c.source;
        // A frame of 2^10 = 1024 samples cannot fill up here: a row feeds a state 512 samples at
        // most, so the fill position is simply the number of samples received.
        a.fftSizePow = 10;
        a.SetSampleRate(48000.0, true);
        // Without a view the feeds would be turned away, as the last part of this test shows.
        a.AttachView();
        a.FeedInputs(stereo, sideChain, 256, 2);
        EXPECT_EQ(Filled(a, 0), c.inputsTo0) << int(c.capabilities) << " " << c.source;
        EXPECT_EQ(Filled(a, 1), c.inputsTo1) << int(c.capabilities) << " " << c.source;
        a.FeedOutput(output, 256, 2);
        // The frames still hold what FeedInputs left, so it is subtracted to get the output's
        // share. For source 3, state 0 stays at 256 and gives 0, while state 1 goes from 0 to 256.
        EXPECT_EQ(Filled(a, 0) - c.inputsTo0, c.outputTo0) << int(c.capabilities) << " " << c.source;
        EXPECT_EQ(Filled(a, 1) - c.inputsTo1, c.outputTo1) << int(c.capabilities) << " " << c.source;
    }

    // Channel modes: what reaches the state's buffer.
    MSpectrumAnalyzer a;
    a.capabilities = 0x06;
    a.source = 0;
    a.fftSizePow = 10;
    // Runs one mode from empty frames: SetSampleRate after the mode change clears what the
    // previous call fed, so results do not depend on the order of the calls. It returns the first
    // sample of each state. No view is attached, since FeedChannels takes samples without one.
    const auto feed = [&](int32_t mode, int32_t slot, int32_t count) {
        a.channelMode = mode;
        a.SetSampleRate(48000.0, true);
        a.FeedChannels(stereo, 4, count, slot);
        return std::pair{a.channels[0].levels[0].buffer[0], a.channels[1].levels[0].buffer[0]};
    };
    EXPECT_EQ(feed(MSpectrumAnalyzer::Left, -1, 2), std::pair(0.25f, 0.0f));
    EXPECT_EQ(feed(MSpectrumAnalyzer::Right, -1, 2), std::pair(-0.25f, 0.0f));
    EXPECT_EQ(feed(MSpectrumAnalyzer::Mix, -1, 2), std::pair(0.0f, 0.0f));
    EXPECT_EQ(feed(MSpectrumAnalyzer::LeftAndRight, -1, 2), std::pair(0.25f, -0.25f));
    EXPECT_EQ(feed(MSpectrumAnalyzer::LeftAndRight, 1, 2), std::pair(0.0f, 0.0f)); // a slot mixes
    // The mix of 0.25 and -0.25 looks like an untouched buffer, so the fill count is what proves
    // that the four samples went to state 1, the slot asked for.
    EXPECT_EQ(Filled(a, 1), 4);
    EXPECT_EQ(feed(MSpectrumAnalyzer::Right, -1, 1), std::pair(0.25f, 0.0f)); // mono as it is
    EXPECT_EQ(feed(7, -1, 2), std::pair(0.0f, 0.0f));
    // An unknown mode feeds nothing: here the zeros above are an empty frame and not a mix.
    EXPECT_EQ(Filled(a, 0), 0);

    // No view, or frozen: nothing fed unless the analyzer runs hidden; the output feed stays
    // closed when only hiding would open it.
    MSpectrumAnalyzer quiet;
    quiet.capabilities = 0x06;
    quiet.source = 3;
    quiet.fftSizePow = 10;
    quiet.SetSampleRate(48000.0, true);
    quiet.FeedInputs(stereo, sideChain, 256, 2);
    EXPECT_EQ(Filled(quiet, 0), 0);
    quiet.AttachView();
    quiet.freeze = true;
    quiet.FeedInputs(stereo, sideChain, 256, 2);
    EXPECT_EQ(Filled(quiet, 0), 0);
    quiet.enableWhenHidden = true;
    // With the analyzer disabled and still frozen, enableWhenHidden is the one setting left that
    // can let a feed through.
    quiet.enabled = false;
    quiet.ApplySettings(true);
    quiet.FeedInputs(stereo, sideChain, 256, 2);
    quiet.FeedOutput(output, 256, 2);
    EXPECT_EQ(Filled(quiet, 0), 256);
    // Source 3 sends the output to state 1, so a count of 0 there shows that FeedOutput was
    // refused while FeedInputs was accepted.
    EXPECT_EQ(Filled(quiet, 1), 0);
}

TEST(MSpectrumAnalyzer, PrefilterSonogramAndBandRange)
{
    MSpectrumAnalyzer a;
    a.SetSampleRate(48000.0, true);
    EXPECT_FALSE(a.prefilterOn); // flat at 0 dB with depth 1
    // Depth 0 with a shaped curve: on, every weight exactly 1.
    a.prefilter.SetLine(-20.0, 10.0);
    // Depth scales the exponent: 10^(0 x dB / 20) is 10^0, exactly 1 for whatever the curve holds,
    // so the weights are compared without tolerance.
    a.depth = 0.0;
    a.ApplySettings(false);
    EXPECT_TRUE(a.prefilterOn);
    EXPECT_TRUE(std::all_of(std::begin(a.prefilterWeights), std::end(a.prefilterWeights),
                            [](float w) { return w == 1.0f; }));
    // A curve at -20 dB lifts by 20 dB: weights of 10^(depth x 20 / 20).
    a.prefilter.SetLine(-20.0, -20.0);
    a.depth = 1.0;
    a.ApplySettings(false);
    EXPECT_NEAR(a.prefilterWeights[0], 10.0f, 1e-4f);
    EXPECT_NEAR(a.prefilterWeights[1023], 10.0f, 1e-4f);
    std::vector<float> s(1024, 1.0f);
    // Works in place on 1024 points, one weight for each: 1.0 becomes 10.0.
    a.ApplyPrefilter(s.data());
    EXPECT_NEAR(s[500], 10.0f, 1e-4f);

    // The sonogram alone keeps the moving average running with every curve layer hidden.
    a.enabled = false;
    a.sonogramEnabled = true;
    // Layer 3 is switched on but not visible while the analyzer is disabled, so it gets no
    // accumulator; layer 0 gets one because the sonogram needs it.
    a.layerSwitches[3] = true;
    a.ApplySettings(true);
    EXPECT_NE(a.channels[0].levels[0].accumulators[0], nullptr);
    EXPECT_EQ(a.channels[0].levels[0].accumulators[3], nullptr);
    EXPECT_TRUE(std::none_of(std::begin(a.layerVisible), std::end(a.layerVisible), [](bool v) { return v; }));

    // Smoothness 2 limits the widest kernel to 1024 points.
    a.smoothness = 2.0;
    a.minSmoothness = 0.5;
    // 2.0 x 1024 = 2048 is held to 1024 first, and the minimum is then taken from the held width:
    // 0.5 x 1024 = 512, not half of 2048.
    a.UpdateBandRange();
    EXPECT_EQ(a.smoothing.maximumWidth, 1024.0);
    EXPECT_EQ(a.smoothing.minimumWidth, 512.0);
}

// The audio thread feeds while the GUI thread reads and reconfigures: the feeds never wait
// for a lock and never allocate, and what they analyse reaches the reader.
TEST(MSpectrumAnalyzer, FeedingNeverWaitsOrAllocates)
{
    WatchedLock analyzerLock, readLock, channel0, channel1;
    MSpectrumAnalyzer a;
    // Watched locks replace the analyzer's own before any thread runs, so each wait on them can be
    // counted. They are declared before the analyzer and therefore outlive it.
    a.SetLocks(&analyzerLock, &readLock);
    a.channels[0].lock = &channel0;
    a.channels[1].lock = &channel1;
    a.capabilities = (a.capabilities & 0xc9) | 0x26;
    a.source = 4;
    a.superResolution = true;
    a.layerSwitches[1] = a.layerSwitches[2] = a.layerSwitches[3] = true;
    a.SetSampleRate(192000.0, true); // decimation and five levels: every path of the feed
    a.AttachView();

    const std::vector<float> tone = Sine(1000.0, 192000.0, 4096), other = Sine(200.0, 192000.0, 4096);
    std::atomic<bool> stop{false};
    std::atomic<int64_t> allocations{0};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        // The audio thread registers itself before its first feed. The reading thread may wait for
        // these locks; the rule concerns this thread alone.
        for (WatchedLock* l : {&analyzerLock, &readLock, &channel0, &channel1})
            l->watched.store(std::this_thread::get_id());
        const bool counting = thrumwell::test::AllocationCountingAvailable();
        // Allocated ahead of the loop, outside the span of the counter.
        std::vector<float> l(512), r(512), s(512);
        float* in[2] = {l.data(), r.data()};
        float* side[2] = {s.data(), s.data()};
        size_t at = 0;
        for (int i = 0; i < 1500 && !stop.load(); ++i)
        {
            for (size_t j = 0; j < 512; ++j)
            {
                l[j] = r[j] = tone[(at + j) % tone.size()];
                s[j] = other[(at + j) % other.size()];
            }
            at += 512;
            // A new counter for each block, created after the buffers are filled, spans just the
            // three feeds.
            thrumwell::test::AllocationCounter counter;
            a.FeedInputs(in, side, 512, 2);
            a.FeedOutput(in, 512, 2);
            a.FeedChannels(in, 512, 2, -1);
            if (counting)
                allocations.fetch_add(counter.Allocations());
            // Raised after the feeds, so once the reader sees 1500 the last block has been
            // analysed.
            blocks.fetch_add(1);
        }
    });
    std::vector<float> spectrum(1024);
    int reads = 0;
    while (blocks.load() < 1500)
    {
        // The remainders walk through both states, the four layers and both values of the last
        // flag while the feeds run.
        a.ReadSpectrum(reads % 2, reads % 4, spectrum.data(), reads % 3 == 0);
        // Reconfigures at reads 25, 75, 125 and so on, so buffers are set up anew in the middle of
        // feeding.
        if (reads % 50 == 25)
            a.ApplySettings(true);
        ++reads;
    }
    stop.store(true);
    audio.join();
    // Read after the join, when the counts can no longer change.
    EXPECT_EQ(analyzerLock.waits.load() + readLock.waits.load() + channel0.waits.load() + channel1.waits.load(), 0);
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_GT(reads, 10);

    // Undisturbed, the tone shows in state 0 and the side-chain's in state 1.
    a.ApplySettings(true);
    // Made in one piece of 163840 samples, about 0.85 s. The 4096-sample tone above wraps in
    // mid-cycle, as its period is 192 samples, and each jump would spread energy over other
    // frequencies.
    std::vector<float> l = Sine(1000.0, 192000.0, 40 * 4096), s = Sine(200.0, 192000.0, 40 * 4096);
    for (int32_t at = 0; at < 40 * 4096; at += 4096)
    {
        float* in[2] = {l.data() + at, l.data() + at};
        float* side[2] = {s.data() + at, s.data() + at};
        a.FeedInputs(in, side, 4096, 2);
    }
    a.ReadSpectrum(0, 0, spectrum.data(), false);
    const auto top0 = std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin();
    a.ReadSpectrum(1, 0, spectrum.data(), false);
    const auto top1 = std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin();
    // The 1024 points span three decades from 20 Hz on a logarithmic axis. 1000 Hz gives 1023 x
    // log10(50) / 3, about point 579, and 200 Hz gives 1023 x 1 / 3 = 341.
    EXPECT_NEAR(double(top0), 1023.0 * std::log10(1000.0 / 20.0) / 3.0, 1.0);
    EXPECT_NEAR(double(top1), 1023.0 * std::log10(200.0 / 20.0) / 3.0, 1.0);
}
