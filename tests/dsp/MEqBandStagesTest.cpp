// EQ bands in their stored form (one band, the variable list and the fixed-count load of a
// shape), hostile band settings, and the band stage builder: cascades, harmonic series,
// audition, the gain curve and the frequency limits; rebuilding never allocates.
#include "dsp/filters/MEqBandStages.h"
#include "core/errors/MException.h"
#include "dsp/filters/MEqBandList.h"
#include "dsp/filters/MEqShape.h"
#include "dsp/filters/MStageList.h"
#include "storage/settings/MXMLItem.h"
#include "support/AllocationCounter.h"
#include "support/TextAndStreams.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using thrumwell::test::Str;

namespace
{
MXMLKey Key(const char* name)
{
    return MXMLKey(MString::FromCString(name));
}

bool Has(MXMLItem& item, const char* key)
{
    return item.HasAttribute(Key(key));
}

// Reads through GetRequiredAttribute, so use it for keys that must be present; for keys that may
// be absent use Has.
double Number(MXMLItem& item, const char* key)
{
    return item.GetRequiredAttribute(Key(key)).ToDouble();
}

// The returned pointer refers to an item inside parent's tree, so use it only while parent is
// alive. Callers also hang deeper items on it, such as the Harmonics flags.
MXMLItem* AddPoint(MXMLItem& parent, const std::vector<std::pair<const char*, const char*>>& attributes)
{
    MXMLItem* p = parent.AddSubItem(MString::FromCString("point"));
    for (const auto& [k, v] : attributes)
        p->SetAttributeText(Key(k), MString::FromCString(v));
    return p;
}

// Mode 0 lacks the Save flag, so StoreLoad reads. The band is returned by value because the item
// tree it was read from ends with this function.
MEqBandSet Loaded(const std::vector<std::pair<const char*, const char*>>& attributes)
{
    MXMLItem root;
    MXMLItem* p = AddPoint(root, attributes);
    MEqBandSet b;
    b.StoreLoad(MStoreContext{0, p});
    return b;
}
} // namespace

TEST(MEqBandStore, WritesOnlyWhatDiffersFromTheDefaults)
{
    MEqBandSet b;
    // Frequency 0 and enabled are what a band has after loading a point without attributes
    // (LoadTable checks this), so with them set nothing differs and the item stays empty.
    b.frequency = 0;
    b.enabled = true;
    MXMLItem empty;
    b.StoreLoad(MStoreContext{MStoreContext::Save, &empty});
    EXPECT_EQ(empty.GetAttributeCount(), 0);
    EXPECT_EQ(empty.GetSubItemCount(), 0);

    b.frequency = 3;
    b.gain = -6;
    b.enabled = false;
    b.quality = 1.0;
    b.type = 2;
    b.order = 3;
    b.left = false;
    b.mute = true;
    b.harmonicsMaxCount = 4;
    b.harmonicSwitches[3] = b.harmonicSwitches[7] = false;
    MXMLItem item;
    b.StoreLoad(MStoreContext{MStoreContext::Save, &item});
    EXPECT_EQ(Number(item, "X"), 3);
    EXPECT_EQ(Number(item, "Y"), -6);
    EXPECT_EQ(Number(item, "Enabled"), 0);
    // The stored q runs against quality: q 20 loads as quality 0 and q 0.05 as quality 1, so
    // quality 1.0 is written as 0.05.
    EXPECT_NEAR(Number(item, "q"), 0.05, 1e-12);
    // The kind is stored by name, not by number. Loading ignores case, so "lowshelf" also gives
    // type 2.
    EXPECT_EQ(item.GetAttributeText(Key("type"), MString()), "LowShelf");
    EXPECT_EQ(Number(item, "Order"), 3);
    EXPECT_EQ(Number(item, "L"), 0);
    // Right and the harmonics depth were left at their defaults, so neither key may appear.
    EXPECT_FALSE(Has(item, "R"));
    EXPECT_EQ(Number(item, "Mute"), 1);
    EXPECT_EQ(Number(item, "Harmonics.MaxCount"), 4);
    EXPECT_FALSE(Has(item, "Harmonics.Depth"));
    MXMLItem* flags = item.FindSubItem("Harmonics");
    ASSERT_NE(flags, nullptr);
    // Only the two switches turned off are written. A switch without an entry reads back as on in
    // a new band, which switch 4 confirms below.
    EXPECT_EQ(flags->GetAttributeCount(), 2);
    EXPECT_EQ(flags->GetRequiredAttribute(Key("Item3")).ToInt(), 0);
    EXPECT_EQ(flags->GetRequiredAttribute(Key("Item7")).ToInt(), 0);

    MEqBandSet back;
    back.StoreLoad(MStoreContext{0, &item});
    EXPECT_EQ(back.frequency, 3);
    EXPECT_EQ(back.gain, -6);
    EXPECT_FALSE(back.enabled);
    EXPECT_NEAR(back.quality, 1.0, 1e-9);
    EXPECT_EQ(back.type, 2);
    EXPECT_EQ(back.order, 3);
    EXPECT_FALSE(back.left);
    EXPECT_TRUE(back.right);
    EXPECT_TRUE(back.mute);
    EXPECT_FALSE(back.harmonicSwitches[3]);
    EXPECT_TRUE(back.harmonicSwitches[4]);
    EXPECT_EQ(back.smoothedGain, -6) << "a load commits the values";
}

TEST(MEqBandStore, LoadTable)
{
    // Each row loads a point with at most one attribute; the other columns are the defaults: type
    // 0, order 0, count 16. A type name the load does not accept, such as "Wobble" or "AllPass",
    // gives type 0 instead of failing. Numbers are clamped: Order 40 becomes 15 and -5 becomes 0,
    // while a count of 1000000000 becomes 16 and -3 becomes 0.
    struct Case
    {
        const char* key;
        const char* text; // null: no attribute at all
        double quality;
        int32_t type, order, maxCount;
    } cases[] = {
        {"q", nullptr, MEqBandSet::kDefaultQuality, 0, 0, 16},
        {"q", "20", 0.0, 0, 0, 16},
        {"q", "45", 1.0, 0, 0, 16},
        {"q", "0.05", 1.0, 0, 0, 16},
        {"type", "lowshelf", MEqBandSet::kDefaultQuality, 2, 0, 16},
        {"type", "Notch", MEqBandSet::kDefaultQuality, 9, 0, 16},
        {"type", "Wobble", MEqBandSet::kDefaultQuality, 0, 0, 16},
        {"type", "", MEqBandSet::kDefaultQuality, 0, 0, 16},
        {"type", "AllPass", MEqBandSet::kDefaultQuality, 0, 0, 16},
        // Hostile values: the audio thread builds stages from these.
        {"Order", "40", MEqBandSet::kDefaultQuality, 0, 15, 16},
        {"Order", "2147483647", MEqBandSet::kDefaultQuality, 0, 15, 16},
        {"Order", "-5", MEqBandSet::kDefaultQuality, 0, 0, 16},
        {"Harmonics.MaxCount", "1000000000", MEqBandSet::kDefaultQuality, 0, 0, 16},
        {"Harmonics.MaxCount", "-3", MEqBandSet::kDefaultQuality, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        std::vector<std::pair<const char*, const char*>> attributes;
        if (c.text)
            attributes.push_back({c.key, c.text});
        const MEqBandSet b = Loaded(attributes);
        const std::string what = std::string(c.key) + "=" + (c.text ? c.text : "(absent)");
        EXPECT_NEAR(b.quality, c.quality, 1e-6) << what;
        EXPECT_EQ(b.type, c.type) << what;
        EXPECT_EQ(b.order, c.order) << what;
        EXPECT_EQ(b.harmonicsMaxCount, c.maxCount) << what;
        EXPECT_TRUE(b.enabled) << what;
        EXPECT_EQ(b.frequency, 0) << what;
    }
}

TEST(MEqBandStore, HarmonicFlagsAsAttributesOrSubItems)
{
    MXMLItem root;
    MXMLItem* p = AddPoint(root, {{"X", "2"}});
    // A flag may be an attribute of the Harmonics item, as Item2 here, or a child item with a
    // "value" attribute, as Item5 and Item6. Both forms must load, even mixed in one item.
    MXMLItem* flags = p->AddSubItem(MString::FromCString("Harmonics"));
    flags->SetAttributeText(Key("Item2"), MString::FromCString("0"));
    flags->AddSubItem(MString::FromCString("Item5"))
        ->SetAttributeText(Key("value"), MString::FromCString("0"));
    flags->AddSubItem(MString::FromCString("Item6"))
        ->SetAttributeText(Key("value"), MString::FromCString("yes"));
    MEqBandSet b;
    // Turned off beforehand so that the "yes" of Item6 has something to change; on a default band
    // the check would pass even if the text were ignored.
    b.harmonicSwitches[6] = false;
    b.StoreLoad(MStoreContext{0, p});
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(b.harmonicSwitches[i], i != 2 && i != 5) << i;

    // A flag item without its value fails, and the band keeps what it had.
    flags->AddSubItem(MString::FromCString("Item9"));
    // X changes together with the broken flag. If the load wrote fields as it read them, the
    // frequency would be 3 when the failure comes; it must still be 2.
    p->SetAttributeText(Key("X"), MString::FromCString("3"));
    // A plain try block instead of EXPECT_THROW, because the message text is checked too.
    try
    {
        b.StoreLoad(MStoreContext{0, p});
        ADD_FAILURE() << "no failure";
    }
    catch (const MException& e)
    {
        EXPECT_EQ(e.GetMessage(), "Could not find required attribute (value).");
    }
    EXPECT_EQ(b.frequency, 2);
}

TEST(MEqBandList, VariableLoadReplacesClampsAndIsBounded)
{
    MEqBandList list;
    // X is the base-10 logarithm of the frequency, so these limits are 20 Hz and 20 kHz. The first
    // point below exceeds both ranges: X 5 is cut to 4.301 and Y -30 to -24.
    list.minX = 1.3010299956639813;
    list.maxX = 4.301029995663981;
    list.minY = -24;
    list.maxY = 24;
    MXMLItem item;
    AddPoint(item, {{"X", "5"}, {"Y", "-30"}});
    AddPoint(item, {{"X", "2"}, {"Y", "3"}, {"type", "HighPass"}});
    // A child that is not a "point" is skipped, so two bands come out of three children.
    item.AddSubItem(MString::FromCString("other"));
    list.StoreLoad(MStoreContext{0, &item});
    ASSERT_EQ(list.bands.size(), 2u);
    EXPECT_EQ(list.bands[0]->frequency, 4.301029995663981);
    EXPECT_EQ(list.bands[0]->gain, -24);
    EXPECT_EQ(list.bands[1]->type, 5);

    MXMLItem saved;
    list.StoreLoad(MStoreContext{MStoreContext::Save, &saved});
    EXPECT_EQ(saved.GetSubItemCount(), 2);
    // The first band has the default type 0, which is not written, so GetAttributeText returns the
    // fallback passed to it.
    EXPECT_EQ(saved.GetFirstSubItem()->GetAttributeText(Key("type"), MString()), "");
    EXPECT_EQ(saved.GetLastSubItem()->GetAttributeText(Key("type"), MString()), "HighPass");

    // Replacing with no points leaves the list empty; a failing item changes nothing.
    MXMLItem bad;
    // Item1 gets no "value" attribute, which makes the load throw. The two bands loaded before
    // must remain, so the new list may replace the old one only once every point has been read.
    AddPoint(bad, {});
    bad.GetFirstSubItem()
        ->AddSubItem(MString::FromCString("Harmonics"))
        ->AddSubItem(MString::FromCString("Item1"));
    EXPECT_THROW(list.StoreLoad(MStoreContext{0, &bad}), MException);
    EXPECT_EQ(list.bands.size(), 2u);
    MXMLItem none;
    list.StoreLoad(MStoreContext{0, &none});
    EXPECT_TRUE(list.bands.empty());

    // A flood of points stops at the limit.
    MXMLItem flood;
    for (int32_t i = 0; i < 3000; ++i)
        AddPoint(flood, {{"Order", "40"}});
    list.StoreLoad(MStoreContext{0, &flood});
    ASSERT_EQ(int32_t(list.bands.size()), MEqBandList::kMaxBands);
    EXPECT_EQ(list.bands.back()->order, kMaxBandOrder);
}

TEST(MEqBandList, FixedCountLoadKeepsTheBandObjects)
{
    MEqShape eq;
    eq.bandCount = 4;
    eq.sampleRate = 48000;
    // Creates the band objects for bandCount, so the count has to be set first.
    eq.SyncBandObjects(false);
    // Addresses are taken before the load because a fixed-count load must fill the same objects.
    // Filtering may be reading them on another thread, as in BandLoadWhileAudioRuns, so they
    // cannot be swapped for new ones.
    std::vector<MEqBandSet*> objects;
    for (auto& b : eq.bands)
        objects.push_back(b.get());

    MXMLItem graph;
    for (int32_t i = 0; i < 3000; ++i)
        AddPoint(graph, {{"X", i == 0 ? "9" : "3"}, {"Y", "4"}, {"Order", "40"}, {"type", "LowPass"}});
    // There are 3000 points for four bands: the first four are used and the count stays. Only the
    // first has X 9, which is cut to the highest frequency.
    eq.StoreLoadBands(MStoreContext{0, &graph});
    ASSERT_EQ(eq.bands.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(eq.bands[i].get(), objects[i]);
        EXPECT_EQ(eq.bands[i]->order, 15);
        // The links to the shape and to the slot are not stored state. A load that copies a whole
        // band over the old one must leave both in place.
        EXPECT_EQ(eq.bands[i]->shape, &eq);
        EXPECT_EQ(eq.bands[i]->slot, &eq.slots[i]);
    }
    EXPECT_EQ(eq.bands[0]->frequency, MEqShape::kMaximumFrequency);

    MXMLItem two;
    AddPoint(two, {{"X", "2"}});
    AddPoint(two, {{"X", "3"}, {"Enabled", "0"}});
    eq.StoreLoadBands(MStoreContext{0, &two});
    EXPECT_TRUE(eq.bands[0]->enabled);
    EXPECT_FALSE(eq.bands[1]->enabled);
    EXPECT_FALSE(eq.bands[2]->enabled) << "bands without an item end disabled";
    // Band 2 is reset, not merely switched off: its type is 0 again after the LowPass of the
    // previous load.
    EXPECT_EQ(eq.bands[2]->type, 0);

    // A failing point changes no band.
    MXMLItem bad;
    // The first point is valid and only the second fails. Band 0 staying at 2 instead of 3.5 shows
    // that all points are read before any band is written.
    AddPoint(bad, {{"X", "3.5"}});
    AddPoint(bad, {})
        ->AddSubItem(MString::FromCString("Harmonics"))
        ->AddSubItem(MString::FromCString("Item2"));
    EXPECT_THROW(eq.StoreLoadBands(MStoreContext{0, &bad}), MException);
    EXPECT_EQ(eq.bands[0]->frequency, 2);

    MXMLItem saved;
    // Saving has to drop the children already there; with the stale one kept, the count would be 5
    // and the first name would be wrong. All four bands are written, disabled ones too.
    saved.AddSubItem(MString::FromCString("stale"));
    eq.StoreLoadBands(MStoreContext{MStoreContext::Save, &saved});
    EXPECT_EQ(saved.GetSubItemCount(), 4);
    EXPECT_EQ(saved.GetFirstSubItem()->GetName(), "point");
}

// The product's default state: band kinds by name, enabled unless said otherwise.
TEST(MEqBandList, DefaultStatePointsLoadTheirKinds)
{
    MEqShape eq;
    eq.bandCount = 3;
    eq.SyncBandObjects(false);
    MXMLItem graph;
    AddPoint(graph, {{"Enabled", "0"}, {"type", "LowShelf"}, {"X", "1.57375726839"}});
    AddPoint(graph, {{"type", "HighPass"}, {"X", "1.30102999566"}, {"Y", "-0.953068592058"}});
    eq.StoreLoadBands(MStoreContext{0, &graph});
    EXPECT_FALSE(eq.bands[0]->enabled);
    EXPECT_EQ(eq.bands[0]->type, 2);
    EXPECT_TRUE(eq.bands[1]->enabled);
    EXPECT_EQ(eq.bands[1]->type, 5);
    EXPECT_NEAR(eq.bands[1]->gain, -0.953068592058, 1e-12);
}

// --- stages ---

namespace
{
struct Built
{
    std::vector<MEqBandSection> sections = std::vector<MEqBandSection>(64);
    int32_t count = 0;
};

// Runs the builder on a fresh array; count tells how many sections are valid. Each section keeps a
// pointer to the band it came from, so read that pointer only when the band passed in is still
// alive, not when it was a temporary.
Built Build(const MEqBandSet& band, MEqStageSettings s, int32_t capacity = 64)
{
    Built b;
    b.count = BuildBandStages(band, s, b.sections.data(), 0, capacity);
    return b;
}

// Snap comes last so that the smoothed values match the fields just set. A test that changes the
// frequency afterwards has to set smoothedFrequency as well.
MEqBandSet Band(int32_t type, double hz, double gain)
{
    MEqBandSet b;
    b.type = type;
    b.frequency = std::log10(hz);
    b.gain = gain;
    b.Snap();
    return b;
}

MEqStageSettings At(double rate)
{
    MEqStageSettings s;
    s.sampleRate = rate;
    return s;
}
} // namespace

TEST(MEqBandStages, HarmonicSeriesAndCascades)
{
    struct Stage
    {
        int32_t type;
        double hz, gain, q;
    };
    const double q0 = MEqBandSet::QualityToQ(MEqBandSet::kDefaultQuality);
    // In the linear series each further harmonic takes 0.9 times the previous Q plus 2. The ratio
    // series keeps q0 throughout.
    const double q1 = 0.9 * q0 + 2, q2 = 0.9 * q1 + 2, q3 = 0.9 * q2 + 2;
    MEqBandSet ratio = Band(0, 5000, 12);
    // Depth scales the gain from one harmonic to the next: 12, 6, 3 dB. The ratio series doubles
    // the frequency, so 5, 10 and 20 kHz are built and 40 kHz falls beyond the 24 kHz Nyquist
    // limit. The linear series adds 5 kHz each time and gets four stages, ending at 20 kHz.
    ratio.harmonicsDepth = 0.5;
    MEqBandSet linear = ratio;
    linear.harmonicsLinear = true;
    MEqBandSet flat = ratio;
    flat.harmonicsDepth = 0;
    MEqBandSet cascade = Band(4, 1000, 0);
    // Order n gives n + 1 equal stages, four here. The harmonic switches apply to a cascade too:
    // with switch 1 off, three remain.
    cascade.order = 3;
    MEqBandSet gated = cascade;
    gated.harmonicSwitches[1] = false;
    MEqBandSet deep = cascade;
    deep.order = 40; // set past any load's clamp: the builder limits it itself
    MEqBandSet huge = cascade;
    // The limit must be applied before 1 is added, since INT_MAX + 1 overflows. Clamped to 15
    // first, it gives 16 stages.
    huge.order = INT_MAX;
    struct Case
    {
        const char* name;
        const MEqBandSet* band;
        std::vector<Stage> stages;
    } cases[] = {
        {"depth 0", &flat, {{0, 5000, 12, q0}}},
        {"ratio", &ratio, {{0, 5000, 12, q0}, {0, 10000, 6, q0}, {0, 20000, 3, q0}}},
        {"linear", &linear, {{0, 5000, 12, q0}, {0, 10000, 6, q1}, {0, 15000, 3, q2}, {0, 20000, 1.5, q3}}},
        {"order 3", &cascade, {{4, 1000, 0, q0}, {4, 1000, 0, q0}, {4, 1000, 0, q0}, {4, 1000, 0, q0}}},
        {"flag 1 off", &gated, {{4, 1000, 0, q0}, {4, 1000, 0, q0}, {4, 1000, 0, q0}}},
    };
    for (const Case& c : cases)
    {
        const Built b = Build(*c.band, At(48000));
        // Must be an ASSERT: the loop indexes the expected stages by the built count.
        ASSERT_EQ(b.count, int32_t(c.stages.size())) << c.name;
        for (int32_t i = 0; i < b.count; ++i)
        {
            const MBiquad& f = b.sections[size_t(i)].filter;
            EXPECT_EQ(f.type, c.stages[size_t(i)].type) << c.name << " " << i;
            EXPECT_NEAR(f.frequency, c.stages[size_t(i)].hz, 1e-6) << c.name << " " << i;
            EXPECT_NEAR(f.quality, c.stages[size_t(i)].q, 1e-9) << c.name << " " << i;
            // Gains are compared for types below 4 only, so the zeros in the type 4 rows are never
            // checked.
            if (c.band->type < 4)
            {
                EXPECT_NEAR(f.gain, c.stages[size_t(i)].gain, 1e-9) << c.name << " " << i;
            }
            EXPECT_EQ(b.sections[size_t(i)].band, c.band) << c.name;
        }
    }
    EXPECT_EQ(Build(deep, At(48000)).count, 16);
    EXPECT_EQ(Build(huge, At(48000)).count, 16);
    EXPECT_EQ(Build(huge, At(48000), 5).count, 5) << "never past the capacity";
}

TEST(MEqBandStages, AuditionBuildsWhatTheBandChanges)
{
    // With audition on, types 4 and 5 trade places, as do 6 and 7, while 8, 0 and 9 keep their
    // type. Order 1 doubles the stages of types 4 to 8 but leaves types 0 and 9 at one. Type 11
    // builds nothing, so its -1 is never compared.
    struct Case
    {
        int32_t type, expectedType, count;
    } cases[] = {{4, 5, 2}, {5, 4, 2}, {6, 7, 2}, {7, 6, 2}, {8, 8, 2}, {0, 0, 1}, {9, 9, 1}, {11, -1, 0}};
    MEqStageSettings s = At(48000);
    s.audition = true;
    for (const Case& c : cases)
    {
        MEqBandSet band = Band(c.type, 1000, 6);
        band.order = 1;
        const Built b = Build(band, s);
        ASSERT_EQ(b.count, c.count) << c.type;
        for (int32_t i = 0; i < b.count; ++i)
            EXPECT_EQ(b.sections[size_t(i)].filter.type, c.expectedType) << c.type;
    }
    // A peak gives its response minus one: the peak at the added gain, less the dry signal.
    const Built peak = Build(Band(0, 1000, 6), s);
    MBiquad whole;
    // 6 dB is a factor of about 1.995. The peak is built for 2.995, about 9.53 dB, so that taking
    // away the dry signal's 1 leaves 1.995, again 6 dB, at the centre.
    const double added = 20 * std::log10(1 + std::pow(10.0, 6.0 / 20));
    whole.Setup(0, added, 1000, 48000, MEqBandSet::QualityToQ(MEqBandSet::kDefaultQuality));
    const MBiquad& f = peak.sections[0].filter;
    // Subtracting 1 from a filter keeps its denominator and takes the denominator's coefficients
    // off the numerator. The leading one is 1, and c1 and c2 hold the others with their sign
    // turned, hence the plus below.
    EXPECT_NEAR(f.b0, whole.b0 - 1, 1e-12);
    EXPECT_NEAR(f.b1, whole.b1 + whole.c1, 1e-12);
    EXPECT_NEAR(f.b2, whole.b2 + whole.c2, 1e-12);
}

TEST(MEqBandStages, FrequencyLimitsGainCurveAndFolding)
{
    MEqBandSet top = Band(4, 1, 0);
    // Both fields are set, bypassing any load limit. 5 means 100 kHz, cut to 1 Hz below Nyquist:
    // 44100 / 2 - 1 = 22049. The 0 further down means 1 Hz and is raised to 20.
    top.frequency = top.smoothedFrequency = 5;
    EXPECT_NEAR(Build(top, At(44100)).sections[0].filter.frequency, 22049, 1e-9);
    top.frequency = top.smoothedFrequency = 0;
    EXPECT_EQ(Build(top, At(44100)).sections[0].filter.frequency, 20);
    // At a rate of 30 the upper limit would be 14, under the lower limit of 20. The lower one must
    // win.
    EXPECT_EQ(Build(Band(4, 1000, 0), At(30)).sections[0].filter.frequency, 20);

    // Gains bend within 24 dB, with 0 and 24 fixed. For 12, half the range, c = 1 gives 24 * 0.5^4
    // = 1.5 and c = -1 gives the mirror image, 24 - 1.5 = 22.5. Negative gains bend the same way
    // with the sign kept.
    struct Curve
    {
        double c, y, bent;
    } curves[] = {{1, 12, 1.5}, {-1, 12, 22.5}, {1, 24, 24}, {-1, 24, 24}, {1, -12, -1.5}, {0.5, 0, 0}};
    for (const Curve& k : curves)
        EXPECT_NEAR(BendEqGain(k.y, k.c), k.bent, 1e-12) << k.c << " " << k.y;

    MEqBandSet peak = Band(0, 12500, 12);
    peak.harmonicsDepth = 0.5;
    MEqStageSettings s = At(48000);
    EXPECT_EQ(Build(peak, s).count, 1) << "25 kHz is past Nyquist";
    s.foldHarmonics = true;
    const Built folded = Build(peak, s);
    ASSERT_GE(folded.count, 2);
    // With folding on, the 25 kHz harmonic is moved down nine octaves to about 48.8 Hz instead of
    // being dropped.
    EXPECT_NEAR(folded.sections[1].filter.frequency, 25000.0 / 512, 1e-6);

    s.frequencyFactor = 2;
    s.mix = 0.5;
    // The settings object is reused, so folding has to be switched off again. The factor then
    // doubles 1000 Hz to 2000, and a mix of 0.5 halves the gain in dB, 12 to 6.
    s.foldHarmonics = false;
    const Built shifted = Build(Band(0, 1000, 12), s);
    EXPECT_NEAR(shifted.sections[0].filter.frequency, 2000, 1e-9);
    EXPECT_NEAR(shifted.sections[0].filter.gain, 6, 1e-12);
}

// 32 bands at their largest stage count: the shape's own rebuild and filtering allocate
// nothing after set-up, whatever the orders loaded.
TEST(MEqBandStages, ShapeRebuildsWithoutAllocating)
{
    if (!thrumwell::test::AllocationCountingAvailable())
        GTEST_SKIP() << "allocation counting unavailable";
    MEqShape eq;
    eq.bandCount = 32;
    eq.sampleRate = 48000;
    eq.SyncBandObjects(false);
    for (int32_t i = 0; i < 32; ++i)
    {
        MEqBandSet& b = *eq.bands[size_t(i)];
        b.enabled = true;
        b.type = i % 2 ? 4 : 0;
        // Written straight into the band, so no load has clamped it; the rebuild has to stay
        // within the reserved sections by itself.
        b.order = 40;
        b.harmonicsDepth = 0.9;
        // The bands start between about 20 and 42 Hz, low enough for many harmonics to fit under
        // Nyquist.
        b.frequency = 1.31 + i * 0.01;
        b.gain = 6;
    }
    eq.SnapAllBands();
    MEqShape::Channel channel;
    // Room is reserved for the largest section count up front, so that later rebuilds need not
    // grow the channel.
    channel.Reserve(eq.GetSectionCapacity());
    std::vector<float> block(256, 0.25f);
    // One full round runs before the counter exists, so that anything set up on first use is not
    // counted.
    eq.MarkChanged();
    eq.TryUpdateFilters();
    eq.Filter(0, channel, block.data(), block.data(), 256);
    thrumwell::test::AllocationCounter counter;
    for (int32_t k = 0; k < 8; ++k)
    {
        // Marks the shape as changed in each round, so that rebuilding is measured and not just
        // filtering.
        eq.MarkChanged();
        eq.TryUpdateFilters();
        eq.Filter(0, channel, block.data(), block.data(), 256);
    }
    EXPECT_EQ(counter.Allocations(), 0);
    // Guards against an empty success: more than 320 sections for 32 bands means over ten per band
    // on average.
    EXPECT_GT(channel.usedBands, 32 * 10);
}

// A load of the bands on one thread while another runs blocks: the audio side only tries the
// shape's lock and keeps the band objects it reads (run under ThreadSanitizer as well).
TEST(MEqBandStages, BandLoadWhileAudioRuns)
{
    MEqShape eq;
    eq.bandCount = 10;
    eq.sampleRate = 48000;
    eq.SyncBandObjects(false);
    MEqShape::Channel channel;
    // Reserved before the thread starts; from then on only the audio thread touches the channel.
    channel.Reserve(eq.GetSectionCapacity());
    std::atomic<bool> stop{false};
    std::atomic<int32_t> blocks{0};
    std::thread audio([&] {
        std::vector<float> block(64, 0.1f);
        while (!stop.load())
        {
            eq.TryUpdateFilters();
            eq.Filter(0, channel, block.data(), block.data(), 64);
            blocks.fetch_add(1);
        }
    });
    MXMLItem graph;
    for (int32_t i = 0; i < 10; ++i)
        AddPoint(graph, {{"X", "3"}, {"Y", i % 2 ? "6" : "-6"}, {"type", "LowPass"}, {"Order", "40"}});
    // Runs at least 200 loads and goes on until 50 blocks are done, so the two threads really
    // overlap even when the audio thread starts late.
    for (int32_t k = 0; k < 200 || blocks.load() < 50; ++k)
        eq.StoreLoadBands(MStoreContext{0, &graph});
    stop = true;
    // The thread uses the shape and the channel by reference, so it must end before they go out of
    // scope and before the bands are counted.
    audio.join();
    EXPECT_EQ(eq.bands.size(), 10u);
}

// --- band parameter registration ---

namespace
{
// Records each full name in the order of registration, so a position in names identifies both the
// band and the parameter.
struct Registry : MHostParameterList
{
    void AddHostParameter(MParameter* parameter, const MString& prefix) override
    {
        names.push_back(Str(MString::JoinWithDash(prefix, parameter->displayName)));
    }
    void AddParameterGroup(MParameterGroup*) override {}
    void RemoveParameterGroup(MParameterGroup*) override {}
    std::vector<std::string> names;
};
} // namespace

TEST(MEqBandParameters, EveryBandRegistersSevenParametersInItsGroup)
{
    struct Case
    {
        const char* prefix;
        const char* third;
    } cases[] = {{"", "EQ 3 - Frequency 3"}, {"Equalizer 1", "Equalizer 1 - EQ 3 - Frequency 3"}};
    for (const Case& c : cases)
    {
        MEqShape eq;
        eq.bandCount = 10;
        // The prefix goes in with Build, before the band objects are made and the parameters
        // registered.
        eq.stageList->Build(eq, MString::FromCString(c.prefix));
        eq.SyncBandObjects(false);
        Registry registry;
        eq.stageList->RegisterParameters(registry);
        EXPECT_TRUE(eq.parametersRegistered);
        ASSERT_EQ(registry.names.size(), 70u) << c.prefix;
        // Seven names per band, so index 2 * 7 + 1 = 15 is the second parameter of the third band.
        // Index 69 below is the last one of band 10.
        EXPECT_EQ(registry.names[2 * 7 + 1], c.third);
        // An empty prefix must not leave a leading dash, so the expected name then starts directly
        // with the band's group.
        EXPECT_EQ(registry.names[0], std::string(*c.prefix ? "Equalizer 1 - " : "") + "EQ 1 - Enable 1");
        EXPECT_EQ(registry.names[69],
                  std::string(*c.prefix ? "Equalizer 1 - " : "") + "EQ 10 - Harmonics semitones 10");
    }
}
