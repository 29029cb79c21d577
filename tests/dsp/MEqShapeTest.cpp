// EQ shape: band layouts, every band type against scipy's response of the same coefficients,
// serial and parallel filtering, storage, the frequency areas, and the section hand-over
// between an editing thread and the audio thread.
#include "dsp/filters/MEqShape.h"
#include "core/threads/MNoWaitScope.h"
#include "dsp/filters/MEqBandStages.h"
#include "dsp/filters/MStageList.h"
#include "storage/settings/MXMLItem.h"
#include "support/AllocationCounter.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <future>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using thrumwell::test::Noise;
constexpr double kRate = 48000;

struct Shape
{
    explicit Shape(int32_t bands)
    {
        eq.bandCount = bands;
        eq.sampleRate = kRate;
        eq.SyncBandObjects(false);
    }
    // Only band i on, with the given type, gain and frequency.
    void Solo(int32_t i, int32_t type, double gainDb, double hz)
    {
        for (auto& b : eq.bands)
            b->enabled = false;
        MEqBandSet& b = *eq.bands[size_t(i)];
        b.enabled = true;
        b.type = type;
        b.gain = gainDb;
        b.frequency = std::log10(hz);
        eq.SnapAllBands();
        eq.UpdateFilters();
    }
    // The slope filters' type and frequency, read through the shape's pointers.
    void AttachSlopes(int32_t& hpType, double& hpF, int32_t& lpType, double& lpF)
    {
        eq.AttachSlopes(&hpType, &hpF, &lpType, &lpF);
    }
    std::vector<float> Run(std::vector<float> x, int32_t channelIndex = 0)
    {
        eq.Filter(channelIndex, channel, x.data(), x.data(), int32_t(x.size()));
        return x;
    }
    MEqShape eq;
    MEqShape::Channel channel;
};

double ResponseDb(const std::vector<float>& impulse, double hz)
{
    std::complex<double> sum = 0;
    const double w = 2 * M_PI * hz / kRate;
    for (size_t n = 0; n < impulse.size(); ++n)
        sum += double(impulse[n]) * std::polar(1.0, -w * double(n));
    return 20 * std::log10(std::abs(sum));
}

// The first interpreter that has scipy: a python3 earlier on PATH may not be Debian's.
std::string ScipyPython()
{
    for (const char* python : {"python3", "/usr/bin/python3"})
    {
        const std::string probe = std::string(python) + " -c 'import scipy.signal' >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0)
            return python;
    }
    return std::string();
}

// 20 log10 |H| at the frequencies for every section, one row per section, from one run of
// scipy.signal.freqz on the same coefficients.
std::vector<std::vector<double>> ScipyResponsesDb(const std::string& python,
                                                  const std::vector<MBiquad>& sections,
                                                  const std::vector<double>& hz)
{
    std::ostringstream cmd;
    cmd.precision(17);
    cmd << python << " -c \"import scipy.signal as s, numpy as n\nfor b, a in [";
    for (const MBiquad& f : sections)
        cmd << "([" << f.b0 << "," << f.b1 << "," << f.b2 << "],[1," << -f.c1 << "," << -f.c2 << "]),";
    cmd << "]:\n w, h = s.freqz(b, a, worN=[";
    for (double v : hz)
        cmd << v << ",";
    cmd << "], fs=" << kRate << "); print(' '.join(repr(float(20*n.log10(abs(x)))) for x in h))\"";
    std::vector<std::vector<double>> rows(sections.size());
    FILE* pipe = popen(cmd.str().c_str(), "r");
    double v;
    for (size_t i = 0; pipe && i < rows.size(); ++i)
        for (size_t j = 0; j < hz.size() && std::fscanf(pipe, "%lf", &v) == 1; ++j)
            rows[i].push_back(v);
    if (pipe)
        pclose(pipe);
    return rows;
}
} // namespace

TEST(MEqShapeBands, DefaultLayouts)
{
    Shape six(6);
    for (int32_t k = 0; k < 6; ++k)
    {
        const MEqBandSet& b = *six.eq.bands[size_t(k)];
        EXPECT_NEAR(b.frequency, std::log10(20.0) + (k + 1) * 3.0 / 7, 1e-12);
        EXPECT_EQ(b.enabled, k == 3);
        EXPECT_EQ(b.type, k == 0 ? 2 : k == 5 ? 3 : 0);
        EXPECT_EQ(b.gain, 0);
        EXPECT_EQ(b.smoothedFrequency, b.frequency);
    }
    Shape three(3);
    EXPECT_EQ(three.eq.bands[0]->type, 2);
    EXPECT_EQ(three.eq.bands[0]->gain, -3);
    EXPECT_NEAR(std::pow(10.0, three.eq.bands[1]->frequency), 1414.2, 0.1);
    EXPECT_EQ(three.eq.bands[1]->gain, 3);
    EXPECT_EQ(three.eq.bands[2]->frequency, 4.0);
    for (auto& b : three.eq.bands)
        EXPECT_FALSE(b->enabled);
    Shape one(1);
    EXPECT_EQ(one.eq.bands[0]->type, 3);
    EXPECT_TRUE(one.eq.bands[0]->enabled);

    // Unforced with the same count keeps settings; forced resets them.
    six.eq.bands[1]->gain = 5;
    six.eq.SyncBandObjects(false);
    EXPECT_EQ(six.eq.bands[1]->gain, 5);
    EXPECT_EQ(six.eq.bands[1]->smoothedGain, 5);
    six.eq.SyncBandObjects(true);
    EXPECT_EQ(six.eq.bands[1]->gain, 0);
}

TEST(MEqShapeFilter, EveryBandTypeMatchesScipyOnTheSameCoefficients)
{
    const std::string python = ScipyPython();
    if (python.empty())
        GTEST_SKIP() << "python3-scipy not available";
    const std::vector<double> hz = {30, 200, 700, 950, 1300, 4000, 12000, 20000};
    const char* names[10] = {"Peak",     "PeakAnalog", "LowShelf",  "HighShelf", "LowPass",
                             "HighPass", "LowPass6",   "HighPass6", "BandPass",  "Notch"};
    std::vector<MBiquad> same(10);
    std::vector<std::vector<float>> impulses;
    for (int32_t type = 0; type < 10; ++type)
    {
        Shape s(6);
        s.Solo(2, type, 6.0, 1000);
        std::vector<float> impulse(8192, 0.0f);
        impulse[0] = 1;
        impulses.push_back(s.Run(impulse));
        same[size_t(type)].Setup(type, 6.0, 1000, kRate, MEqBandSet::QualityToQ(MEqBandSet::kDefaultQuality));
    }
    const std::vector<std::vector<double>> reference = ScipyResponsesDb(python, same, hz);
    for (int32_t type = 0; type < 10; ++type)
    {
        ASSERT_EQ(reference[size_t(type)].size(), hz.size()) << names[type];
        for (size_t i = 0; i < hz.size(); ++i)
            EXPECT_NEAR(ResponseDb(impulses[size_t(type)], hz[i]), reference[size_t(type)][i], 0.01)
                << names[type] << " at " << hz[i] << " Hz";
    }
}

TEST(MEqShapeFilter, NoSectionsCopiesTheInput)
{
    Shape s(6);
    s.eq.bands[3]->enabled = false;
    s.eq.UpdateFilters();
    const std::vector<float> x = Noise(100, 1);
    std::vector<float> y(100, 7.0f);
    s.eq.Filter(0, s.channel, x.data(), y.data(), 100);
    EXPECT_EQ(x, y);
}

TEST(MEqShapeFilter, ParallelAverageTakesTheDryInputForSectionsOffOnTheChannel)
{
    Shape s(3);
    s.eq.parallelAllowed = true;
    s.eq.parallelMode = MEqShape::ParallelAverage;
    for (auto& b : s.eq.bands)
        b->enabled = true;
    s.eq.bands[1]->right = false; // off for odd channels
    s.eq.UpdateFilters();
    const std::vector<float> x = Noise(3000, 2);
    auto alone = [&](int32_t band) {
        Shape one(3);
        for (int32_t i = 0; i < 3; ++i)
            one.eq.bands[size_t(i)]->enabled = i == band;
        one.eq.UpdateFilters();
        return one.Run(x);
    };
    const std::vector<float> s0 = alone(0), s1 = alone(1), s2 = alone(2);
    const std::vector<float> even = s.Run(x, 0);
    MEqShape::Channel odd;
    std::vector<float> oddOut(x.size());
    s.eq.Filter(1, odd, x.data(), oddOut.data(), int32_t(x.size()));
    for (size_t i = 0; i < x.size(); ++i)
    {
        ASSERT_NEAR(even[i], (s0[i] + s1[i] + s2[i]) / 3, 1e-5) << i;
        ASSERT_NEAR(oddOut[i], (s0[i] + x[i] + s2[i]) / 3, 1e-5) << i;
    }
}

TEST(MEqShapeFilter, ParallelSumInPlaceEqualsOutOfPlace)
{
    Shape a(4), b(4);
    for (Shape* s : {&a, &b})
    {
        s->eq.parallelAllowed = true;
        s->eq.parallelMode = MEqShape::ParallelSum;
        for (auto& band : s->eq.bands)
            band->enabled = true, band->gain = 4;
        s->eq.UpdateFilters();
    }
    const std::vector<float> x = Noise(2500, 3); // more than one stack chunk
    const std::vector<float> inPlace = a.Run(x);
    std::vector<float> out(x.size());
    b.eq.Filter(0, b.channel, x.data(), out.data(), int32_t(x.size()));
    EXPECT_EQ(inPlace, out);
}

TEST(MEqShapeFilter, SlopeFiltersCutBelowAndAbove)
{
    Shape s(1);
    s.eq.bands[0]->enabled = false;
    int32_t hpType = 3, lpType = 3; // 24 dB per octave
    double hpF = std::log10(200.0), lpF = std::log10(2000.0);
    s.AttachSlopes(hpType, hpF, lpType, lpF);
    s.eq.UpdateFilters();
    std::vector<float> impulse(48000, 0.0f);
    impulse[0] = 1;
    impulse = s.Run(impulse);
    EXPECT_NEAR(ResponseDb(impulse, 200), -3.01, 0.05);
    EXPECT_NEAR(ResponseDb(impulse, 2000), -3.01, 0.1);
    EXPECT_LT(ResponseDb(impulse, 50), -45);
    EXPECT_NEAR(ResponseDb(impulse, 632), 0, 0.1);
}

// Slope banks exist only where slopes were attached: a shape without them keeps none, and a
// design copy of one with them designs the slopes into banks of its own.
TEST(MEqShapeFilter, SlopeBanksAreMadeOnlyForShapesWithSlopes)
{
    Shape plain(2);
    MEqSectionSet copy;
    plain.eq.DesignCopy(copy);
    EXPECT_EQ(copy.highPass, nullptr);
    EXPECT_FALSE(copy.highPassActive || copy.lowPassActive);

    Shape sloped(2);
    int32_t hpType = 3, lpType = 0;
    double hpF = std::log10(200.0), lpF = std::log10(2000.0);
    sloped.AttachSlopes(hpType, hpF, lpType, lpF);
    sloped.eq.DesignCopy(copy);
    ASSERT_NE(copy.highPass, nullptr);
    EXPECT_TRUE(copy.highPassActive);
    EXPECT_FALSE(copy.lowPassActive);
    EXPECT_EQ(copy.highPassCount, 2);
    EXPECT_NEAR(copy.highPass[0].frequency, 200.0, 1e-9);
}

// A slope frequency stepped far at every block (automation without smoothing) changes the
// coefficients under running memories: the output stays bounded. Merged into fourth-order
// pairs, the same steps drive the slopes into the clamp (100000).
TEST(MEqShapeFilter, SlopeFrequencySteppedEveryBlockStaysBounded)
{
    Shape s(1);
    s.eq.bands[0]->enabled = false;
    int32_t hpType = 5, lpType = 9; // four and eight sections
    double hpF = 0, lpF = 0;
    s.AttachSlopes(hpType, hpF, lpType, lpF);
    const std::vector<float> noise = Noise(256, 8);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> logHz(std::log10(25.0), std::log10(19000.0));
    float peak = 0;
    for (int32_t block = 0; block < 400; ++block)
    {
        hpF = logHz(rng);
        lpF = std::min(hpF + 0.5, std::log10(19000.0));
        s.eq.UpdateFilters();
        for (float v : s.Run(noise))
            peak = std::max(peak, std::isfinite(v) ? std::fabs(v) : INFINITY);
    }
    EXPECT_LT(peak, 1000.0f);
}

// The slope limits are the typed frequencies: a low-pass at 19999 Hz is on at 44.1 kHz (its
// stored logarithm comes back a hair above 19999), at 20000 Hz off; a high-pass at 21 Hz on,
// at 20.9 Hz off.
TEST(MEqShapeFilter, SlopeLimitsHoldAtTheTypedFrequencies)
{
    const struct
    {
        bool highPass;
        double hz;
        bool on;
    } cases[] = {{false, 19999, true}, {false, 20000, false}, {true, 21, true}, {true, 20.9, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.hz);
        Shape s(1);
        s.eq.sampleRate = 44100;
        s.eq.bands[0]->enabled = false;
        int32_t type = 3, off = 0;
        double f = std::log10(c.hz);
        s.eq.AttachSlopes(c.highPass ? &type : &off, &f, c.highPass ? &off : &type, &f);
        s.eq.UpdateFilters();
        std::vector<float> impulse(44100, 0.0f);
        impulse[0] = 1;
        impulse = s.Run(impulse);
        // The response of a 44.1 kHz impulse at the edge frequency itself: -3 dB when on.
        std::complex<double> sum = 0;
        const double w = 2 * M_PI * c.hz / 44100;
        for (size_t n = 0; n < impulse.size(); ++n)
            sum += double(impulse[n]) * std::polar(1.0, -w * double(n));
        EXPECT_NEAR(20 * std::log10(std::abs(sum)), c.on ? -3.01 : 0.0, 0.2);
    }
}

TEST(MEqShapeStorage, GraphPointsSlopeTypesAndClamping)
{
    Shape s(6);
    int32_t hpType = 0, lpType = 0;
    double hpF = std::log10(20.0), lpF = std::log10(20000.0);
    s.AttachSlopes(hpType, hpF, lpType, lpF);
    s.eq.bands[4]->gain = 7;
    s.eq.bands[4]->enabled = true;
    MXMLItem saved;
    s.eq.StoreLoad(MStoreContext{MStoreContext::Save, &saved});
    EXPECT_EQ(saved.GetAttributeText(MXMLKey(MString::FromCString("HighPassType")), MString()), "Off");
    EXPECT_FALSE(saved.HasAttribute(MXMLKey(MString::FromCString("HighPassF"))));

    Shape t(6);
    t.eq.AttachSlopes(&hpType, &hpF, nullptr, nullptr);
    t.eq.StoreLoad(MStoreContext{0, &saved});
    EXPECT_EQ(t.eq.bands[4]->gain, 7);
    EXPECT_TRUE(t.eq.bands[4]->enabled);
    EXPECT_FALSE(t.eq.bands[2]->enabled);

    struct Case
    {
        const char* text; // null: no attribute
        int32_t before, loaded;
    } cases[] = {{"hp 24", 0, 3}, {"LP 24", 0, 2}, {"", 5, 2}, {nullptr, 5, 5}};
    for (const Case& c : cases)
    {
        MXMLItem item;
        if (c.text)
            item.SetAttributeText(MXMLKey(MString::FromCString("HighPassType")),
                                  MString::FromCString(c.text));
        hpType = c.before;
        t.eq.StoreLoad(MStoreContext{0, &item});
        EXPECT_EQ(hpType, c.loaded) << (c.text ? c.text : "(absent)");
    }

    // Eight points into six bands; four points leave bands 4 and 5 off; out-of-range values
    // are pulled in.
    for (int32_t points : {8, 4})
    {
        MXMLItem item;
        MXMLItem* graph = item.GetOrAddSubItem(MString::FromCString("Graph"));
        for (int32_t i = 0; i < points; ++i)
        {
            MXMLItem* p = graph->AddSubItem(MString::FromCString("point"));
            p->SetAttributeDouble(MXMLKey(MString::FromCString("X")), i == 0 ? 9.0 : 3.0);
            p->SetAttributeDouble(MXMLKey(MString::FromCString("Y")), i == 1 ? -80.0 : 1.0);
            p->SetAttributeInt(MXMLKey(MString::FromCString("Enabled")), 1);
            p->SetAttributeText(MXMLKey(MString::FromCString("type")),
                                MString::FromCString(i == 2 ? "notch" : "PeakAnalog"));
        }
        t.eq.StoreLoad(MStoreContext{0, &item});
        EXPECT_EQ(t.eq.bands[0]->frequency, MEqShape::kMaximumFrequency);
        EXPECT_EQ(t.eq.bands[1]->gain, -24);
        EXPECT_EQ(t.eq.bands[2]->type, 9);
        EXPECT_EQ(t.eq.bands[5]->enabled, points == 8);
        EXPECT_EQ(t.eq.bands[3]->smoothedGain, 1.0);
    }
}

TEST(MFrequencyAreaLayer, StorageDefaultsAndRoundTrip)
{
    MFrequencyAreaLayer layer;
    MXMLItem item;
    layer.StoreLoad(MStoreContext{MStoreContext::Save, &item});
    EXPECT_EQ(item.GetAttributeCount(), 1); // only "MaximizeRows": it differs from its stored default
    MFrequencyAreaLayer loaded;
    loaded.StoreLoad(MStoreContext{0, &item});
    EXPECT_TRUE(loaded.MaximizeRows);
    MXMLItem empty;
    loaded.StoreLoad(MStoreContext{0, &empty});
    EXPECT_FALSE(loaded.MaximizeRows);

    auto area = std::make_unique<MFrequencyArea>();
    area->name = MString24::FromCString("Low mids");
    area->minimum = 2.3;
    area->maximum = 2.9;
    area->row = 2;
    area->height = 3;
    area->enabled = 0;
    layer.areas.push_back(std::move(area));
    layer.areas.push_back(std::make_unique<MFrequencyArea>());
    layer.RowHeight = 21;
    MXMLItem two;
    layer.StoreLoad(MStoreContext{MStoreContext::Save, &two});
    EXPECT_EQ(two.GetFirstSubItem()->GetAttributeText(MXMLKey(MString::FromCString("Color")), MString()),
              "ff000064");
    loaded.StoreLoad(MStoreContext{0, &two});
    ASSERT_EQ(loaded.areas.size(), 2u);
    const MFrequencyArea& a = *loaded.areas[0];
    EXPECT_EQ(MString(a.name), "Low mids");
    EXPECT_EQ(a.minimum, 2.3);
    EXPECT_EQ(a.maximum, 2.9);
    EXPECT_EQ(a.row, 2);
    EXPECT_EQ(a.height, 3);
    EXPECT_EQ(a.enabled, 0);
    EXPECT_EQ(loaded.RowHeight, 21);

    MXMLItem bare;
    bare.AddSubItem(MString::FromCString("Item"));
    loaded.StoreLoad(MStoreContext{0, &bare});
    ASSERT_EQ(loaded.areas.size(), 1u);
    EXPECT_EQ(loaded.areas[0]->color.red, 0);
    EXPECT_EQ(loaded.areas[0]->color.alpha, 255);
    EXPECT_EQ(loaded.areas[0]->enabled, 1);
    EXPECT_EQ(MString(loaded.areas[0]->name), "Undefined");
}

TEST(MEqShapeConcurrency, EditingThreadAndAudioThreadNeverShareASectionSet)
{
    // Run under ThreadSanitizer as well: the editor writes bands under the shape's lock and
    // redesigns; the audio thread only tries the lock and reads the set it was handed.
    Shape s(6);
    for (auto& b : s.eq.bands)
        b->enabled = true;
    s.eq.UpdateFilters();
    std::atomic<bool> stop{false};
    std::thread editor([&] {
        std::mt19937 random(11);
        std::uniform_real_distribution<double> gain(-12, 12);
        while (!stop.load())
        {
            {
                auto lock = s.eq.LockBands();
                for (auto& b : s.eq.bands)
                    b->gain = b->smoothedGain = gain(random);
            }
            s.eq.MarkChanged();
            s.eq.UpdateFilters();
        }
    });
    const std::vector<float> x = Noise(256, 4);
    std::vector<float> y(256);
    bool finite = true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    int32_t blocks = 0;
    while (std::chrono::steady_clock::now() < end || blocks < 200)
    {
        s.eq.TryUpdateFilters();
        s.eq.Filter(0, s.channel, x.data(), y.data(), 256);
        for (float v : y)
            finite &= std::isfinite(v) && std::fabs(v) < 100;
        ++blocks;
    }
    stop.store(true);
    editor.join();
    EXPECT_TRUE(finite);
}

// A set's room is sized for every band's worst case, but its sections are made only as far as
// the designs reach, also when a design on the audio thread reaches further than any before:
// that allocates nothing, and every design sounds as one made by a fresh shape.
TEST(MEqShapeFilter, SectionsAreMadeOnlyAsFarAsTheDesignsReach)
{
    struct Layout
    {
        const char* name;
        int32_t enabled; // bands on, from the first
        double harmonicsDepth;
        bool listen;
    };
    const Layout layouts[] = {
        {"one band", 1, 0, false},
        {"every band, harmonics", 8, 0.8, false},
        {"two bands", 2, 0, false},
        {"every band, harmonics again", 8, 0.8, false},
        {"three bands, harmonics", 3, 0.8, false},
        {"listen", 8, 0.8, true},
    };
    const auto apply = [](MEqShape& eq, const Layout& l) {
        for (size_t i = 0; i < eq.bands.size(); ++i)
        {
            MEqBandSet& b = *eq.bands[i];
            b.enabled = int32_t(i) < l.enabled;
            b.type = 0;
            b.gain = 4 + double(i);
            b.frequency = std::log10(60.0 * double(i + 1));
            b.harmonicsDepth = l.harmonicsDepth;
        }
        eq.listen = l.listen;
        eq.SnapAllBands();
    };
    Shape running(8);
    running.eq.UpdateFilters();
    const std::vector<float> x = Noise(600, 31);
    int32_t reached = 0;
    // A channel kept across the layouts, as a module's: its states count in as the sections
    // grow, within the room reserved once.
    Shape keeping(8);
    keeping.eq.UpdateFilters();
    MEqShape::Channel keptChannel;
    keptChannel.Reserve(keeping.eq.GetSectionCapacity());
    for (const Layout& l : layouts)
    {
        Shape fresh(8);
        apply(fresh.eq, l);
        fresh.eq.UpdateFilters();
        MEqShape::Channel freshChannel, runningChannel;
        freshChannel.Reserve(running.eq.GetSectionCapacity());
        runningChannel.Reserve(running.eq.GetSectionCapacity());
        std::vector<float> expected(x.size()), got(x.size()), kept(x.size());
        fresh.eq.Filter(0, freshChannel, x.data(), expected.data(), int32_t(x.size()));

        apply(running.eq, l);
        running.eq.MarkChanged();
        apply(keeping.eq, l);
        keeping.eq.MarkChanged();
        {
            MNoWaitScope noWait;
            thrumwell::test::AllocationCounter counter;
            running.eq.TryUpdateFilters();
            running.eq.Filter(0, runningChannel, x.data(), got.data(), int32_t(x.size()));
            keeping.eq.TryUpdateFilters();
            keeping.eq.Filter(0, keptChannel, x.data(), kept.data(), int32_t(x.size()));
            if (thrumwell::test::AllocationCountingAvailable())
            {
                EXPECT_EQ(counter.Allocations(), 0) << l.name;
            }
        }
        EXPECT_EQ(got, expected) << l.name;
        EXPECT_NE(got, x) << l.name;
        if (&l == layouts)
        {
            EXPECT_EQ(kept, expected); // the states counted in start from zero
        }

        MEqSectionSet design;
        running.eq.DesignCopy(design);
        EXPECT_EQ(design.capacity, 8 * kMaxStagesPerBand) << l.name;
        EXPECT_EQ(design.made, design.count) << l.name;
        reached = std::max(reached, design.count);
    }
    EXPECT_GT(reached, 8);
    EXPECT_LT(reached, running.eq.GetSectionCapacity() / 2);
    // The room for every section is filled only as far as the designs reached.
    EXPECT_EQ(keptChannel.bandStates.GetCount(), reached);
}

TEST(MEqShapeConcurrency, BandProcessingSwitchedByTheEditorTurnsWholeBlocksOnOrOff)
{
    // Run under ThreadSanitizer as well: the editor switches band processing (a capture starts
    // or ends) while the audio thread filters; each block is either passed through untouched or
    // filtered, and the audio thread neither allocates nor waits for it.
    Shape s(4);
    for (auto& b : s.eq.bands)
    {
        b->enabled = true;
        b->gain = b->smoothedGain = 9;
    }
    s.eq.UpdateFilters();
    s.Run(Noise(256, 5)); // the channel's band states are made before the audio thread runs
    std::atomic<bool> stop{false};
    std::thread editor([&] {
        for (bool on = false; !stop.load(); on = !on)
        {
            s.eq.bandProcessing.store(on, std::memory_order_relaxed);
            std::this_thread::yield();
        }
    });
    const std::vector<float> x = Noise(256, 5);
    std::vector<float> y(256);
    int32_t passed = 0, filtered = 0;
    bool bounded = true;
    int64_t allocations = 0, waits = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while ((std::chrono::steady_clock::now() < end || passed == 0 || filtered == 0) &&
           passed + filtered < 1000000)
    {
        {
            MNoWaitScope noWait;
            thrumwell::test::AllocationCounter counter;
            s.eq.Filter(0, s.channel, x.data(), y.data(), 256);
            allocations += counter.Allocations();
            waits += counter.Waits();
        }
        (y == x ? passed : filtered) += 1;
        for (float v : y)
            bounded &= std::isfinite(v) && std::fabs(v) < 100;
    }
    stop.store(true);
    editor.join();
    EXPECT_GT(passed, 0);
    EXPECT_GT(filtered, 0);
    EXPECT_TRUE(bounded);
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(waits, 0);
}

TEST(MStageList, GroupsAreNamedBoundAndMarkTheShape)
{
    MEqShape eq;
    eq.bandCount = 6;
    eq.stageList->Build(eq, MString());
    eq.SyncBandObjects(false);
    MStageList& list = *eq.stageList;
    ASSERT_EQ(list.GetGroupCount(), 6);
    MEqBandParameters& g = list.GetGroup(2);
    EXPECT_EQ(MString(g.gain.displayName), "Gain 3");
    EXPECT_EQ(MString(g.semitones.displayName), "Harmonics semitones 3");
    EXPECT_NEAR(g.frequency.value.defaultValue, std::log10(20.0) + 3 * 3.0 / 7, 1e-12);

    eq.responseDirty.store(false);
    g.gain.SetNormalized(0.75); // -24..24
    EXPECT_EQ(eq.bands[2]->gain, 12);
    EXPECT_TRUE(eq.responseDirty.load());

    struct TypeCase
    {
        double x;
        int32_t index;
    } types[] = {{1.0, 9}, {0.0, 0}, {0.1, 0}, {0.15, 1}};
    for (const TypeCase& c : types)
    {
        g.type.SetNormalized(c.x);
        EXPECT_EQ(eq.bands[2]->type, c.index) << c.x;
    }

    eq.responseDirty.store(false);
    g.enable.SetNormalized(0.49);
    EXPECT_FALSE(eq.bands[2]->enabled);
    g.enable.SetNormalized(0.5);
    EXPECT_TRUE(eq.bands[2]->enabled);
    eq.responseDirty.store(false);
    EXPECT_FALSE(g.enable.SetNormalized(0.7)); // same state: no change, still marks
    EXPECT_TRUE(eq.responseDirty.load());

    EXPECT_EQ(g.q.NormalizedToText(MEqBandSet::kDefaultQuality), "0.71");
    EXPECT_NEAR(g.q.TextToNormalized(MString::FromCString("0.7071")), MEqBandSet::kDefaultQuality, 1e-4);

    // Edits post the shape's change event once until it is delivered.
    struct Listener : MEventTarget
    {
        void OnChange(MEventPayload*) { ++count; }
        int32_t count = 0;
    } listener;
    eq.changeEvent.Connect(&listener, &Listener::OnChange);
    g.gain.SetNormalized(0.25);
    g.gain.SetNormalized(0.3);
    EXPECT_EQ(eq.changeEvent.GetPendingCount(), 1);
    eq.changeEvent.ExecutePendingEvent();
    EXPECT_EQ(listener.count, 1);
    eq.changeEvent.DisconnectTarget(&listener);

    // The processing value goes to the band's target, which the owner glides the designed
    // frequency to; the design's own field stays until then.
    const double designed = eq.bands[2]->smoothedFrequency;
    g.frequency.ApplyNormalized(1.0);
    EXPECT_EQ(eq.bands[2]->frequencyTarget, MEqShape::kMaximumFrequency);
    EXPECT_EQ(eq.bands[2]->smoothedFrequency, designed);
}

// Band writes on a thread that must not wait (the audio thread inside a block), while another
// thread holds the shape's lock or the event lock: nothing waits or allocates, and the values,
// the design and the change event arrive once the lock is free.
TEST(MStageList, WritersThatMustNotWaitLeaveTheirValuesForTheNextHolder)
{
    using thrumwell::test::AllocationCounter;
    struct Listener : MEventTarget
    {
        void OnChange(MEventPayload*) { ++count; }
        int32_t count = 0;
    };
    enum Holding
    {
        BandLock,
        EventLock
    };
    const struct
    {
        Holding holding;
        bool takenByTheAudioThread; // else by an editor's LockBands
    } cases[] = {{BandLock, true}, {BandLock, false}, {EventLock, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "holding " << (c.holding == BandLock ? "band" : "event") << " lock");
        MEqShape eq;
        eq.bandCount = 4;
        eq.stageList->Build(eq, MString());
        eq.SyncBandObjects(false);
        eq.sampleRate = kRate;
        eq.UpdateFilters();
        Listener listener;
        eq.changeEvent.Connect(&listener, &Listener::OnChange);
        MEqBandParameters& g = eq.stageList->GetGroup(1);
        MEqBandSet& band = *eq.bands[1];
        band.enabled = false;

        std::promise<void> held, release;
        std::thread holder([&] {
            auto bands = c.holding == BandLock ? eq.LockBands() : std::unique_lock<std::mutex>();
            MEventLock::SetMultiThreaded(true);
            const bool entered = c.holding == EventLock && MEventLock::Enter();
            held.set_value();
            // Bounded, so a writer that waits shows as a counted wait rather than a hang.
            release.get_future().wait_for(std::chrono::milliseconds(400));
            if (c.holding == EventLock)
                MEventLock::Leave(entered);
        });
        held.get_future().wait();
        int64_t waits = 0, allocations = 0;
        {
            MNoWaitScope noWait;
            AllocationCounter counter;
            g.gain.SetNormalized(0.75); // -24..24: 12 dB
            g.gain.ApplyNormalized(0.75);
            g.enable.SetNormalized(1);
            g.type.SetNormalized(1.0);
            g.q.SetNormalized(1.0);
            eq.TryUpdateFilters();
            waits = counter.Waits();
            allocations = counter.Allocations();
        }
        release.set_value();
        holder.join();
        if (thrumwell::test::AllocationCountingAvailable())
        {
            EXPECT_EQ(waits, 0);
            EXPECT_EQ(allocations, 0);
        }
        if (c.holding == BandLock)
        {
            EXPECT_FALSE(band.enabled) << "written past the lock";
            EXPECT_TRUE(eq.responseDirty.load());
            if (c.takenByTheAudioThread)
            {
                MNoWaitScope noWait;
                eq.TryUpdateFilters();
            }
            else
                eq.LockBands().unlock();
        }
        EXPECT_EQ(band.gain, 12);
        EXPECT_EQ(band.smoothedGain, 12);
        EXPECT_TRUE(band.enabled);
        EXPECT_EQ(band.type, 9);
        EXPECT_EQ(band.quality, 1.0);
        if (c.takenByTheAudioThread)
        {
            // The design already holds the band: one peak of 12 dB.
            EXPECT_FALSE(eq.responseDirty.load());
            MEqShape::Channel channel;
            std::vector<float> x(1, 1.0f), y(1);
            eq.Filter(0, channel, x.data(), y.data(), 1);
            EXPECT_NE(y[0], 1.0f);
        }
        // The change event comes once: at once, or from the GUI timer when it was owed.
        eq.PostOwedChange();
        EXPECT_EQ(eq.changeEvent.GetPendingCount(), 1);
        eq.changeEvent.ExecutePendingEvent();
        EXPECT_EQ(listener.count, 1);
        eq.changeEvent.DisconnectTarget(&listener);
    }
}

TEST(MEqShapeFilter, SoloListenAndDryWetChooseTheBands)
{
    std::vector<float> impulse(2048, 0.0f);
    impulse[0] = 1;
    auto setUp = [](Shape& s) {
        for (int32_t k = 0; k < 6; ++k)
        {
            MEqBandSet& b = *s.eq.bands[size_t(k)];
            b.enabled = true;
            b.type = 0;
            b.gain = 6;
            b.frequency = std::log10(200.0 * (k + 1));
        }
        s.eq.SnapAllBands();
    };

    // A solo index beyond the last band plays the last band alone.
    Shape soloed(6), last(6);
    setUp(soloed);
    setUp(last);
    soloed.eq.soloLeft = true;
    soloed.eq.soloIndex = 99;
    soloed.eq.UpdateFilters();
    for (int32_t k = 0; k < 5; ++k)
        last.eq.bands[size_t(k)]->enabled = false;
    last.eq.UpdateFilters();
    EXPECT_EQ(soloed.Run(impulse), last.Run(impulse));

    // Dry/Wet at 0: no band at all.
    Shape dry(6);
    setUp(dry);
    dry.eq.dryWetAmount = 0;
    dry.eq.UpdateFilters();
    EXPECT_EQ(dry.Run(impulse), impulse);

    // Listening at width 1: one band-pass of Q 0.05 instead of every band.
    Shape listening(6), bandPass(6);
    setUp(listening);
    listening.eq.listen = true;
    listening.eq.listenWidth = 1;
    listening.eq.listenFrequency = 900;
    listening.eq.UpdateFilters();
    bandPass.Solo(0, 8, 0, 900);
    bandPass.eq.bands[0]->quality = bandPass.eq.bands[0]->smoothedQuality = 1.0;
    bandPass.eq.UpdateFilters();
    EXPECT_NEAR(MEqBandSet::QualityToQ(1.0), 0.05, 1e-12);
    EXPECT_EQ(listening.Run(impulse), bandPass.Run(impulse));
}

TEST(MEqShapeFilter, DesignsReportPerChannelBandsAndADisplayChange)
{
    Shape s(6);
    s.eq.channelCount = 2;
    s.eq.trackPerChannel = true;
    s.eq.TakeDisplayChanged();
    s.Solo(1, 0, 6, 500);
    EXPECT_TRUE(s.eq.TakeDisplayChanged());
    EXPECT_FALSE(s.eq.TakeDisplayChanged());
    EXPECT_FALSE(s.eq.perChannelNeeded.load());
    s.eq.bands[1]->right = false;
    s.eq.UpdateFilters();
    EXPECT_TRUE(s.eq.perChannelNeeded.load());
    s.eq.channelCount = 1; // one channel has nothing to keep apart
    s.eq.UpdateFilters();
    EXPECT_FALSE(s.eq.perChannelNeeded.load());
}

// Channels filtered side by side give each channel's bits alone, with bands off on one side,
// slopes on, any block cut, in place or not, and without allocating once the states are
// reserved.
TEST(MEqShapeFilter, ChannelsSideBySideGiveEachChannelsBitsAlone)
{
    Shape s(24);
    std::mt19937 rng(12);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (auto& b : s.eq.bands)
    {
        b->enabled = unit(rng) < 0.8;
        b->type = int32_t(rng() % 4);
        b->gain = -12 + 24 * unit(rng);
        b->frequency = std::log10(30.0) + 2.7 * unit(rng);
        b->left = unit(rng) < 0.8;
        b->right = unit(rng) < 0.8;
    }
    int32_t hpType = 5, lpType = 9;
    double hpF = std::log10(40.0), lpF = std::log10(15000.0);
    s.AttachSlopes(hpType, hpF, lpType, lpF);
    s.eq.SnapAllBands();
    s.eq.UpdateFilters();

    const int32_t total = 3000;
    // The first two channels carry the same signal, so only the channel switches tell them apart.
    const std::vector<float> x[3] = {Noise(total, 21), Noise(total, 21), Noise(total, 23)};
    for (int32_t lanes : {2, 3})
    {
        int32_t indexes[3] = {0, 1, 0};
        if (lanes == 3)
            indexes[1] = 0;
        MEqShape::Channel alone[3], side[3];
        std::vector<float> expected[3], got[3];
        for (int32_t l = 0; l < lanes; ++l)
        {
            alone[l].Reserve(64);
            side[l].Reserve(64);
            expected[l].assign(total, 0.0f);
            got[l] = x[l]; // the side-by-side run filters in place
        }
        thrumwell::test::AllocationCounter counter;
        for (int32_t done = 0; done < total;)
        {
            const int32_t m = std::min(int32_t(rng() % 500) + 1, total - done);
            MEqShape::Channel* channels[3] = {&side[0], &side[1], &side[2]};
            const float* inputs[3];
            float* outputs[3];
            for (int32_t l = 0; l < lanes; ++l)
            {
                s.eq.Filter(indexes[l], alone[l], x[l].data() + done, expected[l].data() + done, m);
                inputs[l] = outputs[l] = got[l].data() + done;
            }
            s.eq.FilterChannels(lanes, indexes, channels, inputs, outputs, m);
            done += m;
        }
        if (thrumwell::test::AllocationCountingAvailable())
        {
            EXPECT_EQ(counter.Allocations(), 0) << lanes << " lanes";
        }
        for (int32_t l = 0; l < lanes; ++l)
        {
            EXPECT_EQ(got[l], expected[l]) << lanes << " lanes, lane " << l;
            EXPECT_NE(got[l], x[l]) << lanes << " lanes, lane " << l;
        }
        if (lanes == 2)
        {
            EXPECT_NE(got[0], got[1]);
        }
    }
}

// A band switched on while a bass plays: its sections start as if they had passed their input
// through, and those behind it keep their states wherever the design moves them, so the output
// moves no more from sample to sample than the steady one (from silence, a low-pass section
// met a signal at 0.25 with a step of 0.2).
TEST(MEqShapeFilter, ABandSwitchedOnWhilePlayingMeetsTheSignalWithoutAStep)
{
    struct Case
    {
        const char* name;
        int32_t band;
    };
    for (const Case& c : {Case{"the low-pass back on", 2}, Case{"a band before the low-pass on", 1}})
    {
        Shape shape(3);
        const auto set = [&](int32_t i, int32_t type, double hz, double gain, bool on) {
            MEqBandSet& b = *shape.eq.bands[size_t(i)];
            b.type = type;
            b.frequency = std::log10(hz);
            b.gain = gain;
            b.enabled = on;
        };
        set(0, 5, 20, 0, true);    // high-pass
        set(1, 0, 1000, 6, false); // peak
        set(2, 4, 8000, 0, true);  // low-pass
        shape.eq.SnapAllBands();
        shape.eq.UpdateFilters();
        MEqShape::Channel channel;
        channel.Reserve(shape.eq.GetSectionCapacity());
        constexpr int32_t kBlock = 64, kBlocks = 200, kSwitch = 120;
        std::vector<float> out(size_t(kBlock * kBlocks));
        double phase = 0;
        for (int32_t b = 0; b < kBlocks; ++b)
        {
            float block[kBlock];
            for (float& x : block)
            {
                x = float(0.25 * std::sin(phase) + 0.25 * std::sin(2 * phase));
                phase += 2 * M_PI * 55 / kRate;
            }
            if (b == kSwitch - 40 || b == kSwitch)
            {
                shape.eq.bands[size_t(c.band)]->enabled = b == kSwitch || c.band == 1;
                shape.eq.MarkChanged();
            }
            MNoWaitScope noWait;
            thrumwell::test::AllocationCounter counter;
            shape.eq.TryUpdateFilters();
            shape.eq.Filter(0, channel, block, out.data() + b * kBlock, kBlock);
            if (thrumwell::test::AllocationCountingAvailable())
            {
                ASSERT_EQ(counter.Allocations(), 0) << c.name << " block " << b;
            }
        }
        const auto largestStep = [&](int32_t from, int32_t to) {
            double largest = 0;
            for (int32_t i = from; i < to; ++i)
                largest = std::max(largest, double(std::fabs(out[size_t(i)] - out[size_t(i - 1)])));
            return largest;
        };
        const double steady = largestStep(40 * kBlock, (kSwitch - 40) * kBlock);
        EXPECT_LE(largestStep(kSwitch * kBlock, kSwitch * kBlock + 1000), 3 * steady) << c.name;
    }
}
