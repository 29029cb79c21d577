/*
 * Runs a multiband plug-in base class through its parameters, stored settings, latency reports,
 * block processing and threading rules. Most cases build an IdentityMultiband, whose bands pass
 * their input on unless a test gives them a latency, tail or scale, so whatever else shows in the
 * output comes from the base class. The usual order is construct, Start, choose band count and
 * crossover kind, set parameters, then push noise through Run or ProcessBlock and compare the
 * output with the input at the expected delay and factor. Features that shape the parameter list
 * are passed as a callback to the constructor, because names and rows already have to follow them
 * when it returns.
 */
#include "ModularTestSupport.h"
#include "MultibandTestSupport.h"
#include "support/AllocationCounter.h"

#include "dsp/crossovers/MIIRCrossover.h"
#include "modular/multiband/MMultibandCrossover.h"
#include "storage/settings/MXMLItem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
using Features = MAudioPluginMB;

std::string AttributeText(MXMLItem& item, const char* key)
{
    return Str(item.GetAttributeText(MXMLKey(MString::FromCString(key)), MString("<none>")));
}

double SplitHz(const MAudioPluginMB& p, int32_t j)
{
    return std::pow(10.0, p.splits[size_t(j)]->value.GetNumber());
}

// Largest |out[i + d] - factor in[i]| over the samples after the first block.
double DelayedError(const std::vector<float>& in, const std::vector<float>& out, int32_t d, double factor)
{
    // The first 1024 samples are left out, which keeps parameter ramps and filter start-up from
    // counting as errors. Signals therefore have to be longer than 1024 + d samples; with fewer
    // the loop has nothing to compare and the result is 0.
    double worst = 0;
    for (size_t i = 1024; i + size_t(d) < out.size(); ++i)
        worst = std::max(worst, std::fabs(double(out[i + size_t(d)]) - factor * in[i]));
    return worst;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Parameters

TEST(Multiband, FreshBaseHasItsDefaultParametersAndLayout)
{
    IdentityMultiband mb;
    // Compared for equality and not by single bits, so a feature switched on by default by mistake
    // fails here as well.
    EXPECT_EQ(mb.featuresA, Features::HasDryWet | Features::HasInputGain | Features::HasOutputGain);
    EXPECT_TRUE(mb.HasBandSection());
    EXPECT_EQ(mb.defaultBandCount, 3);
    EXPECT_EQ(mb.GetBandCount(), 3);
    // Six band plug-ins exist from the start although only three bands are in use. Six bands have
    // five borders between them, hence five splits whatever the band count is.
    EXPECT_EQ(mb.GetBandPluginCount(), 6);
    EXPECT_EQ(mb.splits.size(), 5u);
    EXPECT_NEAR(SplitHz(mb, 0), 200, 1e-9);
    EXPECT_NEAR(SplitHz(mb, 1), 2000, 1e-9);

    struct Row
    {
        // The table holds the base type, yet the loop below casts each pointer to MValueParameter
        // without a check, so only parameters of that type may be listed. Mutes, bypasses and the
        // two crossover selectors are tested separately after the loop.
        MParameter* p;
        const char* display;
        const char* shortName;
        double initial;
    };
    // The initial values are in each parameter's own unit: gains at 0 dB, the split as a
    // logarithm. The short names are identifiers, not shortened display names, and they count from
    // 0 where the display names count from 1: "Band gain 1" goes with "Gain0".
    const Row rows[] = {
        {&mb.dryWet, "Dry/Wet", "DryWet", 1},
        {&mb.inputGain, "Input gain", "InputGain", 0},
        {&mb.outputGain, "Output gain", "OutputGain", 0},
        {&mb.levelSlope, "Level crossover slope", "CrossoverLevelSlope", 0.5},
        {&mb.levelValue, "Level crossover value", "CrossoverLevelValue", 0},
        {&mb.crossoverTone, "Crossover tone", "CSSlope", 0},
        {&mb.crossoverSmoothing, "Crossover smoothing", "CSSmoothing", 0},
        {&mb.transientRelease, "Crossover transient release", "CSTransientRelease", 0.05},
        {&mb.transientResolution, "Crossover transient resolution", "CSTransientResolution", 0.05},
        {&mb.spectralResolution, "Crossover spectral resolution", "CSSpectralResolution", 0.5},
        {mb.bandGains[0].get(), "Band gain 1", "Gain0", 0},
        {mb.bandPans[0].get(), "Band panorama 1", "Pan0", 0},
        {mb.splits[0].get(), "Band limit 1", "Limit0", std::log10(200.0)},
    };
    for (const Row& r : rows)
    {
        EXPECT_EQ(Str(r.p->displayName), r.display);
        EXPECT_EQ(Str(r.p->shortId), r.shortName) << r.display;
        auto* value = static_cast<MValueParameter*>(r.p);
        EXPECT_NEAR(value->ProcessingValue(), r.initial, 1e-12) << r.display;
    }
    EXPECT_EQ(Str(mb.bandMutes[5]->displayName), "Band mute 6");
    EXPECT_EQ(Str(mb.bandBypasses[0]->shortId), "Bypass0");
    // Both selectors are checked by index and by text, which ties index 0 to "Analog" and index 3
    // to "24dB/oct". Settings store the texts, so a shift in either list would change what stored
    // settings mean.
    EXPECT_EQ(mb.crossoverType.value.GetIndex(), 0);
    EXPECT_EQ(mb.crossoverSlope.value.GetIndex(), 3);
    EXPECT_EQ(Str(mb.crossoverType.GetValueText()), "Analog");
    EXPECT_EQ(Str(mb.crossoverSlope.GetValueText()), "24dB/oct");
    // The band parameters and the master's rows come after the plug-in's own.
    EXPECT_GE(mb.FindParameterByName(MString("Band 2 - Level")), 0);
    EXPECT_GE(mb.FindParameterByName(MString("Band limit 5")), 0);
    // A negative row means that the name was not found. The temporary gain exists as a member but
    // gets no row unless its feature flag is set.
    EXPECT_LT(mb.FindParameterByName(MString("Temporary gain")), 0);
}

TEST(Multiband, WetAndDryNamesAndTempGainFollowTheFeatureFlags)
{
    // The second dry/wet parameter splits the roles: the first one, "Dry/Wet" by default, is then
    // called "Wet" and the second "Dry".
    IdentityMultiband mb(
        [](MAudioPluginMB& p) { p.featuresA |= Features::HasDryWet2 | Features::HasTempGain; });
    EXPECT_EQ(Str(mb.dryWet.displayName), "Wet");
    EXPECT_EQ(Str(mb.dryWet2.displayName), "Dry");
    EXPECT_EQ(Str(mb.tempGain.displayName), "Temporary gain");
    EXPECT_GE(mb.FindParameterByName(MString("Temporary gain")), 0);
}

TEST(Multiband, WithoutBandSectionTheSplitsDivideTheRangeEvenly)
{
    // With no band section all six bands are in use. The range of 20 Hz to 20 kHz spans three
    // decades, so each band gets half a decade and each split is the one before it times the
    // square root of 10: 20 gives 63.2, then 200, 632, 2000 and 6325 Hz.
    IdentityMultiband mb([](MAudioPluginMB& p) { p.featuresA |= Features::NoBandSection; });
    EXPECT_EQ(mb.GetBandCount(), 6);
    const double expected[] = {63.245553, 200, 632.45553, 2000, 6324.5553};
    for (int32_t j = 0; j < 5; ++j)
        EXPECT_NEAR(SplitHz(mb, j), expected[j], expected[j] * 1e-6) << j;
    // No band rows for the host.
    EXPECT_LT(mb.FindParameterByName(MString("Band gain 1")), 0);
    // The band gain object still exists here; it merely has no row and has lost its automation
    // flag, so code may go on using the pointer.
    EXPECT_FALSE(mb.bandGains[0]->flags0 & MParameter::F0Automatable);
}

TEST(Multiband, SplitTextsAreFrequenciesUntilADelegateIsInstalled)
{
    MLockedSplitFrequencyParameter p;
    // 1 kHz is stored as 3, and the range is three decades wide, so its normalized place is (3 -
    // 1.301) / 3, about 0.566.
    EXPECT_NEAR(p.TextToNormalized(MString("1 kHz")), (3 - MSplitFrequencyParameter::kMinimum) / 3, 1e-12);
    // Zero has no logarithm and an empty text has no number; both have to end at the bottom of the
    // range and not at minus infinity or NaN.
    EXPECT_EQ(p.TextToNormalized(MString("0")), 0.0);
    EXPECT_EQ(p.TextToNormalized(MString()), 0.0);
    const std::string plain = Str(p.NormalizedToText(0.5));
    // The middle of the range is 1.301 + 1.5 = 2.801, which is 632 Hz.
    EXPECT_NE(plain.find("632"), std::string::npos) << plain;
    MPercentValue fraction;
    // While a delegate is set, it supplies the texts for the normalized value and the parameter
    // keeps its own value. Taking the delegate away has to bring back exactly the text seen
    // before.
    p.SetDelegate(&fraction);
    EXPECT_EQ(Str(p.NormalizedToText(0.25)), Str(fraction.NormalizedToText(0.25)));
    EXPECT_EQ(Str(p.GetValueText()), Str(fraction.NormalizedToText(p.GetNormalized())));
    p.SetDelegate(nullptr);
    EXPECT_EQ(Str(p.NormalizedToText(0.5)), plain);
}

TEST(Multiband, SplitDisplaysFollowTheCrossoverKind)
{
    IdentityMultiband mb;
    mb.Start();
    // A null delegate means the split is shown as a frequency, which suits the analog kind that a
    // fresh instance starts with.
    EXPECT_EQ(mb.splits[0]->GetDelegate(), nullptr);
    mb.SetType(MAudioPluginMB::KindLevel);
    // Split 4 is beyond the three bands in use, but its display has to switch too, since the band
    // count can grow later without a change of kind.
    EXPECT_EQ(mb.splits[4]->GetDelegate(), &mb.levelDisplay);
    mb.SetType(12); // reserved: runs as "Serial", the parameter keeps its value
    EXPECT_EQ(mb.GetCrossoverKind(), MAudioPluginMB::KindSerial);
    EXPECT_EQ(mb.crossoverType.value.GetIndex(), 12);
    // The display follows the kind that actually runs, not the index held by the parameter, which
    // stays at 12.
    EXPECT_EQ(mb.splits[0]->GetDelegate(), &mb.fractionDisplay);
    EXPECT_EQ(mb.GetCrossoverLatency(), 0);
}

TEST(Multiband, LevelSlopeAndSpectralResolutionHandlers)
{
    IdentityMultiband mb;
    mb.Start();
    mb.SetType(MAudioPluginMB::KindLevel);
    // The same parameter is handled in two ways: with the level kind a change needs no rebuild,
    // while with the parallel kind it requests one. The order matters, because the first check
    // needs an instance with no request pending.
    mb.levelSlope.NotifyChanged();
    EXPECT_FALSE(mb.IsReinitializationRequested());
    mb.SetType(MAudioPluginMB::KindParallel);
    mb.levelSlope.NotifyChanged();
    EXPECT_TRUE(mb.IsReinitializationRequested());
    // Cancelled first, so the countdown read below can only come from the spectral resolution
    // handler and not from the earlier changes of kind.
    mb.CancelLatencyCheck();
    mb.spectralResolution.NotifyChanged();
    EXPECT_EQ(mb.latencyCheckCountdown.load(), 12000);
}

// ---------------------------------------------------------------------------------------------
// Settings

TEST(Multiband, SettingsRoundTrip)
{
    IdentityMultiband a;
    a.Start();
    // The index is written straight into the value. Storing reads the parameter, so the crossover
    // doesn't have to run as this kind for the test.
    a.crossoverType.value.Index() = MAudioPluginMB::KindSpectrum;
    a.crossoverSlope.value.Index() = 6;
    // Four bands have three splits, which makes split 2 the last one in use and band 3 the last
    // band to be stored. The values set below therefore sit at the edge of what has to survive the
    // trip.
    a.SetDefaultBandLayout(4);
    a.splits[2]->SetNumber(3.5);
    a.bandGains[1]->SetNumber(-3);
    a.bandPans[3]->SetNumber(0.25);
    *a.bandMutes[2]->valuePtr = 1;
    a.dryWet.SetNumber(0.4);
    a.dryWet100 = true;
    a.outputGain.SetNumber(2.5);
    a.spectralResolution.SetNumber(0.75);
    a.filterSideChain = false;
    a.bandLink = true;
    a.masterEnabled = false;
    a.Band(3).level.SetNumber(0.625);

    MXMLItem root(MString("settings"));
    MStoreContext save{MStoreContext::Save, &root};
    a.Store(save);
    // Type and slope are stored as their texts and not as indexes, so reordering the lists does
    // not alter stored settings, but renaming an entry does unless the load converts the old name.
    EXPECT_EQ(AttributeText(root, "CrossoverType"), "Spectrum");
    EXPECT_EQ(AttributeText(root, "CrossoverMode"), "96dB/oct");
    EXPECT_EQ(AttributeText(root, "BandCount"), "4");
    EXPECT_NE(root.FindSubItem(MString("band3")), nullptr);
    // Child items are numbered from 0 and written only for bands in use: four bands give band0 to
    // band3 and no band4.
    EXPECT_EQ(root.FindSubItem(MString("band4")), nullptr);

    // The load goes into a second, fresh instance; loading back into the first would pass even if
    // the load did nothing.
    IdentityMultiband b;
    b.Start();
    // The same Store method works both ways, and a mode of 0, without the Save flag, makes it read
    // from the item.
    MStoreContext load{0, &root};
    b.Store(load);
    EXPECT_EQ(b.crossoverType.value.GetIndex(), MAudioPluginMB::KindSpectrum);
    EXPECT_EQ(b.crossoverSlope.value.GetIndex(), 6);
    EXPECT_EQ(b.GetBandCount(), 4);
    EXPECT_NEAR(b.splits[2]->value.GetNumber(), 3.5, 1e-12);
    EXPECT_NEAR(b.bandGains[1]->value.GetNumber(), -3, 1e-12);
    EXPECT_NEAR(b.bandPans[3]->value.GetNumber(), 0.25, 1e-12);
    EXPECT_EQ(b.bandMutes[2]->GetState(), 1);
    EXPECT_NEAR(b.dryWet.value.GetNumber(), 0.4, 1e-12);
    EXPECT_TRUE(b.dryWet100);
    EXPECT_NEAR(b.outputGain.value.GetNumber(), 2.5, 1e-12);
    EXPECT_NEAR(b.spectralResolution.value.GetNumber(), 0.75, 1e-12);
    EXPECT_FALSE(b.filterSideChain);
    EXPECT_TRUE(b.bandLink);
    EXPECT_FALSE(b.masterEnabled);
    EXPECT_NEAR(b.Band(3).level.value.GetNumber(), 0.625, 1e-12);
}

TEST(Multiband, DefaultStoreWritesNoSwitchesAndOneBandWritesOneChild)
{
    IdentityMultiband mb;
    // One band is what a missing "BandCount" stands for, so this count is left out of the item, as
    // the loop below checks. The usual three would have to be written.
    mb.SetBandCount(1);
    MXMLItem root(MString("settings"));
    MStoreContext save{MStoreContext::Save, &root};
    mb.Store(save);
    // The plug-in starts with "DryWetAffectsInputGain" on, which a load without the key turns off:
    // it is written.
    EXPECT_EQ(AttributeText(root, "DryWetAffectsInputGain"), "1");
    // These keys are left out while their switch has the state that a load gives for a missing
    // key. Changing a default on one side only would make stored settings come back differently.
    for (const char* key : {"DryWetAffectsInputPan", "FilterSideChain", "CollapsedBandEditor",
                            "CollapsedMultiBandMeters", "BandCount", "MasterEnabled"})
        EXPECT_EQ(AttributeText(root, key), "<none>") << key;
    // The link switch is an exception: it is written even when it is off.
    EXPECT_EQ(AttributeText(root, "Link"), "0");
    EXPECT_EQ(root.GetSubItemCount(), 1);
    EXPECT_NE(root.FindSubItem(MString("band0")), nullptr);
}

TEST(Multiband, OlderCrossoverKeysConvertOnLoad)
{
    struct Case
    {
        // The pairs are written to the item in this order; the first pair's value also labels a
        // failure and picks out the "Disabled" case below.
        std::vector<std::pair<const char*, const char*>> keys;
        int32_t type;
    };
    // The rows show which key wins: "CrossoverDisabled" overrides "CrossoverLevel", and the
    // fixed-Q key turns linear phase into the hybrid kind. With no key at all, or with an unknown
    // name, the result is the analog kind.
    const Case cases[] = {
        {{{"CrossoverLevel", "1"}}, MAudioPluginMB::KindLevel},
        {{{"CrossoverLevel", "1"}, {"CrossoverDisabled", "1"}}, MAudioPluginMB::KindParallel},
        {{{"LinearPhaseCrossover", "1"}}, MAudioPluginMB::KindLinearPhase},
        {{{"LinearPhaseCrossover", "1"}, {"LinearPhaseCrossoverFixedQ", "1"}}, MAudioPluginMB::KindHybrid},
        {{}, MAudioPluginMB::KindAnalog},
        {{{"CrossoverType", "Disabled"}}, MAudioPluginMB::KindParallel},
        {{{"CrossoverType", "Nonsense"}}, MAudioPluginMB::KindAnalog},
    };
    for (const Case& c : cases)
    {
        IdentityMultiband mb;
        // No case expects the serial kind, so a load that leaves the parameter untouched fails in
        // each of them, including the ones that expect the default.
        mb.crossoverType.value.Index() = MAudioPluginMB::KindSerial;
        MXMLItem root(MString("settings"));
        for (const auto& kv : c.keys)
            root.SetAttributeText(MXMLKey(MString::FromCString(kv.first)), MString::FromCString(kv.second));
        MStoreContext load{0, &root};
        mb.Store(load);
        EXPECT_EQ(mb.crossoverType.value.GetIndex(), c.type) << (c.keys.empty() ? "none" : c.keys[0].second);
        // Only the renamed type is also checked in the item, because the load rewrites the old
        // text there.
        if (!c.keys.empty() && std::string(c.keys[0].second) == "Disabled")
        {
            // The item itself now says "Parallel", and so does the next store.
            EXPECT_EQ(AttributeText(root, "CrossoverType"), "Parallel");
            MStoreContext save{MStoreContext::Save, &root};
            mb.Store(save);
            EXPECT_EQ(AttributeText(root, "CrossoverType"), "Parallel");
        }
    }
}

TEST(Multiband, SingleBandSettingsAtTheTopLevelLoadIntoBandZero)
{
    // The settings of a single band plug-in, as a single-band module stores them.
    MXMLItem root(MString("settings"));
    {
        // The band plug-in writes directly into the top-level item, so the item has the band's own
        // keys and no "band0" child.
        IdentityBand single;
        single.level.SetNumber(0.375);
        MStoreContext save{MStoreContext::Save, &root};
        single.StoreAll(save);
    }
    // A count of 4 contradicts the single-band layout. The layout wins: one band is in use after
    // the load, and the level goes to band 0.
    root.SetAttributeInt(MXMLKey(MString("BandCount")), 4);
    IdentityMultiband mb;
    MStoreContext load{0, &root};
    mb.Store(load);
    EXPECT_EQ(mb.GetBandCount(), 1);
    EXPECT_NEAR(mb.Band(0).level.value.GetNumber(), 0.375, 1e-12);
}

TEST(Multiband, HostileStoredValuesArePulledIntoRange)
{
    // NaN needs its own cases because each comparison with it is false, so a plain pair of "below
    // minimum" and "above maximum" tests would let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double bandCount;
        int32_t expected;
    };
    // Counts are limited to 1 to 6 and fractions are cut off, so 3.7 gives 3. For 1e12 and NaN the
    // order matters: converting a double that doesn't fit an int32_t is undefined in C++, so the
    // limit has to be applied before the conversion.
    for (const Case& c : {Case{9, 6}, Case{-3, 1}, Case{0, 1}, Case{nan, 1}, Case{1e12, 6}, Case{3.7, 3}})
    {
        IdentityMultiband mb;
        MXMLItem root(MString("settings"));
        root.SetAttributeDouble(MXMLKey(MString("BandCount")), c.bandCount);
        // The three limits cover the three outcomes: NaN gives the default, a value that is too
        // large gives the maximum, and one that is too small gives the minimum.
        root.SetAttributeDouble(MXMLKey(MString("Limit0")), nan);
        root.SetAttributeDouble(MXMLKey(MString("Limit1")), 6.0); // 1 MHz, beyond any Nyquist
        root.SetAttributeDouble(MXMLKey(MString("Limit2")), -40.0);
        root.SetAttributeDouble(MXMLKey(MString("CrossoverLevelSlope")), 1e300);
        root.SetAttributeDouble(MXMLKey(MString("Gain0")), nan);
        root.SetAttributeText(MXMLKey(MString("CrossoverMode")), MString("1000dB/oct"));
        // Gives the item the multiband layout, so that the stored count is the one under test. In
        // the test above, where there is no such child, a count of 4 still loads as one band.
        root.AddSubItem(MString("band0"));
        MStoreContext load{0, &root};
        mb.Store(load);
        EXPECT_EQ(mb.GetBandCount(), c.expected) << c.bandCount;
        // An unknown slope text gives index 3, the default 24dB/oct.
        EXPECT_EQ(mb.crossoverSlope.value.GetIndex(), 3);
        EXPECT_LE(mb.levelSlope.value.GetNumber(), 1.0);
        // Splits 0 to 2 are all in use only from four bands on, so these checks run for the counts
        // 9 and 1e12, which both load as 6.
        if (mb.GetBandCount() >= 4)
        {
            EXPECT_NEAR(mb.splits[0]->value.GetNumber(), MSplitFrequencyParameter::kDefault, 1e-12);
            EXPECT_NEAR(mb.splits[1]->value.GetNumber(), MSplitFrequencyParameter::kMaximum, 1e-12);
            EXPECT_NEAR(mb.splits[2]->value.GetNumber(), MSplitFrequencyParameter::kMinimum, 1e-12);
        }
        EXPECT_EQ(mb.bandGains[0]->value.GetNumber(), 0.0);
        // At 32 kHz the 20 kHz split used by the crossover stays below Nyquist.
        mb.Start(32000);
        // K bands have K - 1 splits, hence j + 1 in the condition; with one band there is nothing
        // to check. The stored parameter may stay at 20 kHz, since it is GetSplitFrequency that
        // has to return less than half the sample rate.
        for (int32_t j = 0; j + 1 < mb.GetBandCount(); ++j)
            EXPECT_LT(mb.GetSplitFrequency(j), 16000.0);
    }
}

// ---------------------------------------------------------------------------------------------
// Latency, tail and compensation

TEST(Multiband, LatencyAndTailFoldOverTheBands)
{
    IdentityMultiband mb;
    mb.Start();
    for (int32_t i = 0; i < 6; ++i)
        mb.Band(i).latency = i < 3 ? 10 * (i + 1) : 0;
    mb.SetType(MAudioPluginMB::KindSerial);
    // Bands in series add their delays: 10 + 20 + 30 = 60. Bands side by side wait for the slowest
    // one, so the parallel kind reports 30.
    EXPECT_EQ(mb.GetLatency(), 60);
    mb.SetType(MAudioPluginMB::KindParallel);
    EXPECT_EQ(mb.GetLatency(), 30);

    for (int32_t i = 0; i < 6; ++i)
        mb.Band(i).tail = 1000;
    mb.SetType(MAudioPluginMB::KindAnalog);
    // The band tails are not added up: one band's 1000 plus 4096 gives 5096.
    EXPECT_EQ(mb.GetTailSize(), 5096);
    mb.Band(4).tail = -1;
    // A tail of -1 is passed on as the whole answer and does not enter the maximum or the sum.
    // Band 4 decides this although only three bands are in use.
    EXPECT_EQ(mb.GetTailSize(), -1);
}

TEST(Multiband, BandLatencyCompensationTable)
{
    // Alignment is the delay added to a band so that it meets the slowest one; dry is the delay of
    // a band's dry share, so that it meets its own wet signal. An empty list means that no delay
    // lines may exist at all.
    struct Case
    {
        std::vector<int32_t> latencies;
        bool dryWet;
        int32_t bypassed;               // band index or -1
        std::vector<int32_t> alignment; // per band; empty: none
        std::vector<int32_t> dry;
    };
    // Alignment is the largest latency minus the band's own. In the fourth row band 0 is bypassed
    // and counts as 0 instead of 100, so the largest is 40 and the delays are 40 - 0, 40 - 20 and
    // 40 - 40. Equal latencies need no alignment, but the dry share is still delayed by 32, and so
    // is that of a single band, by its 50.
    const Case cases[] = {
        {{0, 0, 0}, true, -1, {}, {}},
        {{0, 64, 0}, false, -1, {64, 0, 64}, {}},
        {{32, 32, 32}, true, -1, {}, {32, 32, 32}},
        {{100, 20, 40}, false, 0, {40, 20, 0}, {}},
        {{50}, true, -1, {}, {50}},
    };
    for (const Case& c : cases)
    {
        IdentityMultiband mb([&](MAudioPluginMB& p) {
            p.featuresB |= Features::BandLatencyCompensation;
            if (!c.dryWet)
                p.featuresA &= uint8_t(~Features::HasDryWet);
        });
        mb.Start();
        mb.SetBandCount(int32_t(c.latencies.size()));
        for (size_t i = 0; i < c.latencies.size(); ++i)
            mb.Band(int32_t(i)).latency = c.latencies[i];
        if (c.bypassed >= 0)
            *mb.bandBypasses[size_t(c.bypassed)]->valuePtr = 1;
        // The delays are worked out at the start of a block from the latencies and bypasses found
        // then, so all of them have to be set before this call.
        mb.PrepareBlock();
        // An assertion and not an expectation, because the loops below use the expected sizes as
        // indexes into the real tables.
        ASSERT_EQ(mb.bandAlignmentDelays.GetBandCount(), int32_t(c.alignment.size()));
        ASSERT_EQ(mb.bandDryDelays.GetBandCount(), int32_t(c.dry.size()));
        for (size_t i = 0; i < c.alignment.size(); ++i)
            for (int32_t j = 0; j < mb.bandAlignmentDelays.GetLineCount(int32_t(i)); ++j)
                EXPECT_EQ(mb.bandAlignmentDelays.Line(int32_t(i), j).requestedLength, c.alignment[i]);
        for (size_t i = 0; i < c.dry.size(); ++i)
        {
            EXPECT_EQ(mb.bandDryDelays.GetLineCount(int32_t(i)), 2);
            for (int32_t j = 0; j < mb.bandDryDelays.GetLineCount(int32_t(i)); ++j)
                EXPECT_EQ(mb.bandDryDelays.Line(int32_t(i), j).requestedLength, c.dry[i]);
        }
    }
    // Without the feature no line is ever made.
    IdentityMultiband off;
    off.Start();
    off.Band(1).latency = 64;
    off.PrepareBlock();
    EXPECT_EQ(off.bandAlignmentDelays.GetBandCount(), 0);
    EXPECT_EQ(off.bandDryDelays.GetBandCount(), 0);
}

TEST(Multiband, CompensatedBandsStayAlignedWithTheirDryShare)
{
    IdentityMultiband mb([](MAudioPluginMB& p) { p.featuresB |= Features::BandLatencyCompensation; });
    mb.Start();
    mb.SetBandCount(2);
    mb.SetType(MAudioPluginMB::KindParallel);
    mb.Band(0).latency = 32;
    // Band 0 got its latency after Start, so the set-up is run again to take it in before the
    // first block.
    mb.Resetup();
    mb.dryWet.SetNumber(0.5);
    EXPECT_EQ(mb.GetLatency(), 32);
    // The two channels get noise from different seeds, so a mix-up of the channels cannot pass as
    // a match.
    const std::vector<float> left = Noise(8192, 16), right = Noise(8192, 17);
    std::vector<float> outLeft, outRight;
    mb.Run(left, right, outLeft, outRight);
    // Band 0: wet and dry both 32 late; band 1: aligned to 32 as well.
    EXPECT_LT(DelayedError(left, outLeft, 32, 2.0), 1e-6);
}

// What the host is told is where an impulse comes out: the bands in use, bypassed ones at
// latency 0, every band aligned to the largest (muted ones included), plus the crossover's
// delay. A change of bypass or band count flags a latency check for the interface.
TEST(Multiband, ReportedLatencyIsWhereTheImpulseComesOut)
{
    // Latencies are the same for each case; only how many bands count and which of them are
    // bypassed or muted changes.
    struct Case
    {
        int32_t kind;
        int32_t bands;
        int32_t bypassed; // band index or -1
        int32_t muted;
        bool compensation;
    };
    const int32_t latencies[6] = {16, 100, 40, 0, 64, 200};
    // Worked by hand: two parallel bands give 100, and bypassing band 1 leaves 16. Muting band 1
    // of three still gives 100, since a muted band keeps its place in the alignment. Three serial
    // bands with band 1 bypassed give 16 + 0 + 40 = 56, and four give 16 + 100 + 40 + 0 = 156.
    const Case cases[] = {
        {MAudioPluginMB::KindParallel, 1, -1, -1, true},  {MAudioPluginMB::KindParallel, 2, -1, -1, true},
        {MAudioPluginMB::KindParallel, 2, 1, -1, true},   {MAudioPluginMB::KindParallel, 3, -1, 1, true},
        {MAudioPluginMB::KindParallel, 5, 1, 4, true},    {MAudioPluginMB::KindParallel, 6, 5, -1, true},
        {MAudioPluginMB::KindSerial, 3, 1, -1, true},     {MAudioPluginMB::KindSerial, 4, -1, -1, false},
        {MAudioPluginMB::KindLinearPhase, 3, 1, -1, true}, {MAudioPluginMB::KindParallel, 1, 0, -1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " bands " << c.bands << " bypassed "
                                        << c.bypassed << " muted " << c.muted);
        IdentityMultiband mb([&](MAudioPluginMB& p) {
            if (c.compensation)
                p.featuresB |= Features::BandLatencyCompensation;
        });
        for (int32_t i = 0; i < 6; ++i)
            mb.Band(i).latency = latencies[i];
        mb.Start();
        mb.SetBandCount(c.bands);
        mb.SetType(c.kind);
        if (c.bypassed >= 0)
            *mb.bandBypasses[size_t(c.bypassed)]->valuePtr = 1;
        if (c.muted >= 0)
            *mb.bandMutes[size_t(c.muted)]->valuePtr = 1;
        std::vector<float> impulse(8192, 0.0f), outLeft, outRight;
        mb.Run(impulse, impulse, outLeft, outRight); // settles the band count and compensation
        // The pulse comes in a second run, after a silent one, at a place that leaves more than
        // 7000 samples for it to come out.
        impulse[1000] = 1.0f;
        mb.Run(impulse, impulse, outLeft, outRight);
        size_t peak = 0;
        // The strict comparison keeps the earliest of equal peaks. The position is taken from the
        // magnitude, so a peak of negative sign counts too.
        for (size_t i = 0; i < outLeft.size(); ++i)
            if (std::fabs(outLeft[i]) > std::fabs(outLeft[peak]))
                peak = i;
        // With silent output the search would stay at index 0 and give a meaningless delay, so the
        // case stops here.
        ASSERT_GT(std::fabs(outLeft[peak]), 0.1f);
        EXPECT_EQ(int32_t(peak) - 1000, mb.GetLatency());
    }
    // A band switched to bypass while blocks run: the latency moves and the interface is asked
    // to look again.
    IdentityMultiband mb([](MAudioPluginMB& p) { p.featuresB |= Features::BandLatencyCompensation; });
    for (int32_t i = 0; i < 6; ++i)
        mb.Band(i).latency = latencies[i];
    mb.Start();
    mb.SetType(MAudioPluginMB::KindParallel);
    const std::vector<float> signal = Noise(512, 32);
    std::vector<float> ol, orr;
    mb.Run(signal, signal, ol, orr);
    // Takes whatever check the set-up left due, so that the one expected at the end stems from the
    // bypass alone.
    mb.TakeLatencyCheckDue();
    EXPECT_EQ(mb.GetLatency(), 100);
    *mb.bandBypasses[1]->valuePtr = 1;
    mb.Run(signal, signal, ol, orr);
    // With band 1 at 0 the largest of 16, 0 and 40 is left.
    EXPECT_EQ(mb.GetLatency(), 40);
    EXPECT_TRUE(mb.TakeLatencyCheckDue());
}

// After set-up nothing ramps from 0: a fully wet mix over a silent band gives silence from the
// first sample (no dry signal leaks through the first block).
TEST(Multiband, TheFirstBlockAfterSetUpStartsAtTheCurrentValues)
{
    IdentityMultiband mb;
    for (int32_t i = 0; i < 6; ++i)
        mb.Band(i).scale = 0.0f;
    mb.Start();
    mb.SetType(MAudioPluginMB::KindParallel);
    // The kind was changed after Start, so the set-up runs once more, and the block that follows
    // is the first one after it.
    mb.Resetup();
    const std::vector<float> left = Noise(512, 30), right = Noise(512, 31);
    std::vector<float> outLeft, outRight;
    mb.Run(left, right, outLeft, outRight);
    EXPECT_LT(DelayedError(left, outLeft, 0, 0.0), 1e-9);
    double worst = 0;
    // This scan begins at sample 0 and asks for exact zero. A dry share fading out over the first
    // block would show up here, in samples that DelayedError leaves out.
    for (float v : outLeft)
        worst = std::max(worst, double(std::fabs(v)));
    EXPECT_EQ(worst, 0.0);
}

TEST(Multiband, OneBandHoldsNoCrossoverAndCollectsItsChildren)
{
    IdentityMultiband mb;
    mb.Start();
    mb.SetBandCount(1);
    mb.SetType(MAudioPluginMB::KindLinearPhase);
    // Linear phase has a delay when it splits, but a single band has nothing to split and must not
    // report one.
    EXPECT_EQ(mb.GetCrossoverLatency(), 0);
    std::vector<MAudioPlugin*> list;
    mb.CollectPlugins(list);
    // The master comes first, followed by all six bands in order, even though only one is in use.
    // Code that walks this list must not take its length for the band count.
    ASSERT_EQ(list.size(), 7u);
    EXPECT_EQ(list[0], &mb);
    EXPECT_EQ(list[1], &mb.Band(0));
    EXPECT_EQ(list[6], &mb.Band(5));
}

// ---------------------------------------------------------------------------------------------
// Processing

TEST(Multiband, IdentityBandsReturnTheInputDelayedByTheReportedLatency)
{
    const int32_t n = 48000;
    const std::vector<float> left = Noise(n, 1), right = Noise(n, 2);
    const auto splitsAtMinimum = [](IdentityMultiband& mb) {
        // Lowers all five splits, in use or not, so the result does not depend on the band count.
        for (auto& split : mb.splits)
            split->SetNumber(MSplitFrequencyParameter::kMinimum);
    };
    struct Case
    {
        int32_t kind;
        int32_t slope;
        double factor;    // the sum of the bands relative to the input
        double tolerance; // of each sample (the signal peaks at 0.5)
        bool splitsLow;   // every split at 20 Hz
    };
    // The tolerances follow the method: plain sums and copies reach 1e-6, filters and transforms
    // less. The parallel factor is 3 because each of the three default bands gets the whole input.
    const Case cases[] = {
        // Complementary first-order pairs sum to the input itself.
        {MAudioPluginMB::KindAnalog, 0, 1.0, 1e-5, false},
        {MAudioPluginMB::KindAnalog, 1, 1.0, 1e-5, false},
        // The linear-phase kinds: the bands' kernels telescope to one centred impulse; "Analog
        // LP" takes truncated magnitudes of the IIR band paths.
        {MAudioPluginMB::KindAnalogLP, 3, 1.0, 5e-3, false},
        {MAudioPluginMB::KindAnalogLP, 1, 1.0, 1e-5, false}, // 6 dB/oct: runs as "Analog"
        {MAudioPluginMB::KindLinearPhase, 3, 1.0, 1e-4, false},
        {MAudioPluginMB::KindHybrid, 3, 1.0, 1e-4, false},
        {MAudioPluginMB::KindPanorama, 3, 1.0, 1e-6, false},
        {MAudioPluginMB::KindMidSide, 3, 1.0, 1e-6, false},
        {MAudioPluginMB::KindParallel, 3, 3.0, 1e-6, false},
        {MAudioPluginMB::KindSerial, 3, 1.0, 1e-6, false},
        // Level and spectral bands meet with soft edges that do not sum to 1 around a split
        // point; with every split at 20 Hz (-80 dB) the signal lies in the top band alone,
        // which shows the delay exactly: a sample off would err by about 1.
        {MAudioPluginMB::KindLevel, 3, 1.0, 1e-5, true},
        {MAudioPluginMB::KindSpectrum, 3, 1.0, 2e-4, true},
        {MAudioPluginMB::KindTonalTransient, 3, 1.0, 2e-4, true},
    };
    for (const Case& c : cases)
    {
        IdentityMultiband mb;
        mb.Start();
        if (c.splitsLow)
            splitsAtMinimum(mb);
        // At 1 the level value shows full level, far above splits at -80 dB, so the level kind
        // sends the signal to its top band.
        mb.levelValue.SetNumber(1);
        // Written straight into the value before SetType, which then sets up the crossover with
        // this slope.
        mb.crossoverSlope.value.Index() = c.slope;
        mb.SetType(c.kind);
        std::vector<float> outLeft, outRight;
        mb.Run(left, right, outLeft, outRight);
        const int32_t latency = mb.GetLatency();
        // The identity bands have no latency of their own, so the total has to be the crossover's
        // alone.
        EXPECT_EQ(latency, mb.GetCrossoverLatency());
        EXPECT_LT(DelayedError(left, outLeft, latency, c.factor), c.tolerance)
            << c.kind << " slope " << c.slope << " latency " << latency;
        EXPECT_LT(DelayedError(right, outRight, latency, c.factor), c.tolerance) << c.kind;
    }
}

TEST(Multiband, ANewBandCountRebuildsTheCrossoverAtTheNextBlock)
{
    const std::vector<float> left = Noise(24000, 20), right = Noise(24000, 21);
    for (int32_t kind :
         {MAudioPluginMB::KindLinearPhase, MAudioPluginMB::KindPanorama, MAudioPluginMB::KindAnalog})
    {
        IdentityMultiband mb;
        // The lowest slope is picked because its analog bands add up to the input itself; steeper
        // ones give an all-pass, and the comparison below would fail for the analog kind.
        mb.crossoverSlope.value.Index() = 0;
        mb.Start();
        mb.SetType(kind);
        mb.SetDefaultBandLayout(5); // as the editor does, with blocks running
        // The new layout only leaves a request here; the rebuild itself is done by the first block
        // in Run.
        EXPECT_TRUE(mb.IsReinitializationRequested());
        std::vector<float> outLeft, outRight;
        mb.Run(left, right, outLeft, outRight);
        // The fifth band is in use only with the new count, so a processed block in it proves that
        // the change arrived. The sum below then shows that the crossover was rebuilt for five
        // bands and not merely given two more outputs.
        EXPECT_EQ(mb.Band(4).blocks > 0, true) << kind;
        EXPECT_LT(DelayedError(left, outLeft, mb.GetLatency(), 1.0), 1e-4) << kind;
    }
}

TEST(Multiband, AnalogBandsSumToTheAllPassOfTheSplits)
{
    const int32_t n = 24000;
    const std::vector<float> left = Noise(n, 13), right = Noise(n, 14);
    // These slopes are steeper than the first-order pairs, so the sum of the bands keeps the level
    // but turns the phase. It can't be compared with the input directly, only with the same
    // all-pass.
    for (int32_t slope : {2, 3, 5, 7})
    {
        IdentityMultiband mb;
        mb.Start();
        mb.crossoverSlope.value.Index() = slope;
        mb.SetType(MAudioPluginMB::KindAnalog);
        EXPECT_EQ(mb.GetLatency(), 0);
        std::vector<float> outLeft, outRight;
        mb.Run(left, right, outLeft, outRight);
        // The reference: the same splits' all-pass stages over the input.
        MIIRCrossover bank;
        // These have to equal the default splits and the rate that Start uses, or the reference
        // describes a different filter.
        const double f[2] = {200, 2000};
        bank.Design(3, f, 48000, slope);
        MBandSplitState state;
        state.SetBandCount(3);
        std::vector<float> expected(left.size());
        bank.ProcessAllPass(state, 1, left.data(), expected.data(), n);
        // Compared from sample 0, unlike DelayedError: both sides start from empty filter states,
        // so the start-up has to agree as well.
        double worst = 0;
        for (int32_t i = 0; i < n; ++i)
            worst = std::max(worst, std::fabs(double(outLeft[size_t(i)]) - expected[size_t(i)]));
        EXPECT_LT(worst, 1e-4) << slope;
    }
}

TEST(Multiband, LevelSplitHalvesBothNeighboursAtTheSplitPoint)
{
    IdentityMultiband mb;
    mb.Start();
    mb.SetBandCount(2);
    mb.SetType(MAudioPluginMB::KindLevel);
    // The split at position p stands for the level p^2; the level value p shows the same level.
    const double p = mb.GetSplitPosition(0);
    mb.levelValue.SetNumber(p);
    *mb.bandMutes[1]->valuePtr = 1;
    const std::vector<float> left = Noise(4096, 3), right = Noise(4096, 4);
    std::vector<float> outLeft, outRight;
    mb.Run(left, right, outLeft, outRight);
    // Only band 0 is heard, and at the split point it is 6 dB down, a factor of 0.5012 and not
    // 0.5. The tolerance is tight enough to tell the two apart.
    EXPECT_LT(DelayedError(left, outLeft, 0, std::pow(10.0, -6.0 / 20)), 1e-5);
}

TEST(Multiband, TempGainIsTakenOffAfterTheBands)
{
    IdentityMultiband mb([](MAudioPluginMB& p) { p.featuresA |= Features::HasTempGain; });
    mb.Start();
    mb.SetType(MAudioPluginMB::KindSerial);
    mb.SetBandCount(1);
    // About 6.02 dB, which is exactly a factor of two, so the recorded input can be compared with
    // twice the original.
    mb.tempGain.SetNumber(20 * std::log10(2.0));
    mb.Band(0).record = true;
    const std::vector<float> left = Noise(2048, 5), right = Noise(2048, 6);
    std::vector<float> outLeft, outRight;
    mb.Run(left, right, outLeft, outRight);
    // The first block ramps from 0 dB; afterwards the band sees twice the input.
    const std::vector<float>& seen = mb.Band(0).seen;
    ASSERT_EQ(seen.size(), 2 * left.size());
    // The record holds, for each block of 256, first the left samples and then the right ones.
    // Block 4 starts at 256 * 2 * 4 = 2048, so entry 2058 is left sample 10 of that block, which
    // is input sample 256 * 4 + 10 = 1034.
    EXPECT_NEAR(seen[size_t(256 * 2 * 4 + 10)], 2 * left[256 * 4 + 10], 1e-5);
    // Nothing of the doubling may remain in the output, which shows that the gain is taken off
    // again.
    EXPECT_LT(DelayedError(left, outLeft, 0, 1.0), 1e-5);
}

TEST(Multiband, DryWetMixesTheBandWithItsInput)
{
    const std::vector<float> left = Noise(4096, 7), right = Noise(4096, 8);
    std::vector<float> outLeft, outRight;
    // Wet 0.5 alone: half of a silent band plus half of the dry input.
    {
        IdentityMultiband mb;
        mb.Start();
        mb.SetBandCount(1);
        // A silent band makes the dry share the only thing left in the output.
        mb.Band(0).scale = 0.0f;
        mb.dryWet.SetNumber(0.5);
        mb.Run(left, right, outLeft, outRight);
        EXPECT_LT(DelayedError(left, outLeft, 0, 0.5), 1e-6);
    }
    // Wet and dry both 1: identity band plus the full dry signal, 6 dB up.
    {
        IdentityMultiband mb([](MAudioPluginMB& p) { p.featuresA |= Features::HasDryWet2; });
        mb.Start();
        mb.SetBandCount(1);
        // The wet parameter stays at its default of 1, so both shares are at full level and the
        // two equal signals add to a factor of 2.
        mb.dryWet2.SetNumber(1);
        mb.Run(left, right, outLeft, outRight);
        EXPECT_LT(DelayedError(left, outLeft, 0, 2.0), 1e-6);
    }
    // "DryWet0" forces a dry output whatever the parameter says.
    {
        IdentityMultiband mb;
        mb.Start();
        mb.SetBandCount(2);
        mb.SetType(MAudioPluginMB::KindParallel);
        for (int32_t i = 0; i < 2; ++i)
            mb.Band(i).scale = 0.0f;
        // Each of the two silent parallel bands gives its dry input in full, so the sum is twice
        // the input although the wet parameter still stands at 1.
        mb.dryWet0 = true;
        mb.Run(left, right, outLeft, outRight);
        EXPECT_LT(DelayedError(left, outLeft, 0, 2.0), 1e-6);
    }
}

TEST(Multiband, MuteAndBypassOfABand)
{
    const std::vector<float> left = Noise(2048, 9), right = Noise(2048, 10);
    std::vector<float> outLeft, outRight;
    IdentityMultiband mb;
    mb.Start();
    mb.SetType(MAudioPluginMB::KindParallel);
    // If the bypassed band still ran, it would add silence and the sum would be 1. The expected 2
    // is band 0 plus the untouched input of band 1.
    mb.Band(1).scale = 0.0f;
    *mb.bandBypasses[1]->valuePtr = 1; // bypassed: its input reaches the sum, its plug-in rests
    *mb.bandMutes[2]->valuePtr = 1;    // muted: it runs but adds nothing
    mb.Run(left, right, outLeft, outRight);
    EXPECT_LT(DelayedError(left, outLeft, 0, 2.0), 1e-6);
    // A bypassed plug-in is not called at all, while a muted one goes on running, so its inner
    // state stays current for when the mute is released.
    EXPECT_EQ(mb.Band(1).blocks, 0);
    EXPECT_GT(mb.Band(2).blocks, 0);
    // One band muted: silence.
    mb.SetBandCount(1);
    *mb.bandMutes[0]->valuePtr = 1;
    mb.Resetup();
    mb.Run(left, right, outLeft, outRight);
    EXPECT_LT(DelayedError(left, outLeft, 0, 0.0), 1e-9);
}

TEST(Multiband, PanoramaSharesExtraChannelsEquallyAmongTheBands)
{
    IdentityMultiband mb;
    mb.hostChannelsPerBus = 4;
    mb.channelMode = 11;
    mb.Start();
    mb.SetBandCount(4);
    mb.SetType(MAudioPluginMB::KindPanorama);
    // The checks below read channels 2 and 3, so the test stops if the channel settings did not
    // lead to four channels. The settings have to come before Start.
    ASSERT_EQ(mb.processingChannelCount, 4);
    *mb.bandMutes[1]->valuePtr = *mb.bandMutes[2]->valuePtr = *mb.bandMutes[3]->valuePtr = 1;
    const int32_t n = 512;
    // The output buffers begin as a copy of the input, so a channel that is never written would
    // read 0.5 and miss the expected 0.125.
    std::vector<std::vector<float>> in(4, std::vector<float>(static_cast<size_t>(n), 0.5f)), out = in;
    float* ip[4] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
    float* op[4] = {out[0].data(), out[1].data(), out[2].data(), out[3].data()};
    // Two blocks are run into the same buffers and only the second is read, after the first has
    // taken in the mutes.
    mb.ProcessBlock(ip, op, n, mb.transport);
    mb.ProcessBlock(ip, op, n, mb.transport);
    // Band 0 alone: channels 2 and 3 at 1/K, the pair by band 0's weights.
    EXPECT_NEAR(out[2][100], 0.5f / 4, 1e-6);
    EXPECT_NEAR(out[3][100], 0.5f / 4, 1e-6);
    // The sign alone is tested, not the exact weights: the first band of the panorama has to give
    // more to the left channel than to the right.
    EXPECT_LT(out[1][100], out[0][100]); // band 0 leans left
}

TEST(Multiband, BypassedChannelTakesTheAnalogAllPass)
{
    IdentityMultiband mb;
    mb.Start();
    std::vector<float> x = Noise(1024, 15), y = x;
    mb.SetType(MAudioPluginMB::KindLinearPhase);
    // Works in place, so y starts as a copy and x stays as the reference. Only the analog kind
    // changes the phase of the summed bands; for linear phase the samples have to come back bit
    // for bit.
    mb.ProcessBypassed(y.data(), 1024, true);
    EXPECT_EQ(x, y);
    mb.SetType(MAudioPluginMB::KindAnalog);
    mb.ProcessBypassed(y.data(), 1024, true);
    EXPECT_NE(x, y);
    mb.crossoverSlope.value.Index() = 1; // complementary first-order pairs: no all-pass
    mb.SetType(MAudioPluginMB::KindAnalog);
    // The all-pass above altered y, so it is refilled before the comparison with x.
    y = x;
    mb.ProcessBypassed(y.data(), 1024, true);
    EXPECT_EQ(x, y);
}

// The band link through the roads edits really take: a host value applied under the locks,
// one queued for the next block, and an editor edit. The linked rows' own edits do not link
// again; rows beyond the band count and the plug-in's own rows are never linked.
TEST(Multiband, BandLinkFollowsHostAndEditorEdits)
{
    IdentityMultiband mb;
    mb.Start();
    const int32_t row = mb.FindParameterByName(MString("Band 2 - Level"));
    ASSERT_GE(row, 0);
    // Reads four bands while three are in use, so the last entry has to stay at 0 throughout. The
    // values are compared exactly, which works because the level's number is the normalized value
    // itself.
    const auto levels = [&mb] {
        std::vector<double> v;
        for (int32_t i = 0; i < 4; ++i)
            v.push_back(mb.Band(i).level.value.GetNumber());
        return v;
    };
    // Link off: a host edit stays in its band.
    mb.SetParameterFromHost(0, row, 0.3);
    EXPECT_EQ(levels(), (std::vector<double>{0.0, 0.3, 0.0, 0.0}));
    mb.bandLink = true;
    mb.SetParameterFromHost(0, row, 0.4);
    EXPECT_EQ(levels(), (std::vector<double>{0.4, 0.4, 0.4, 0.0}));
    // A host value that had to wait is applied, and linked, at the next block start.
    mb.automationSending.store(1);
    // While the sending counter is raised, the value cannot be applied at once and is queued.
    // Lowering the counter doesn't apply it either, as the unchanged levels below show; only a
    // block does.
    mb.ReceiveHostValue(0, row, 0.5);
    mb.automationSending.store(0);
    EXPECT_EQ(levels(), (std::vector<double>{0.4, 0.4, 0.4, 0.0}));
    std::vector<float> l(256, 0.0f), r(256, 0.0f), ol, orr;
    // The queued value takes the same path as a direct one, so it has to reach the linked bands
    // too.
    mb.Run(l, r, ol, orr);
    EXPECT_EQ(levels(), (std::vector<double>{0.5, 0.5, 0.5, 0.0}));
    // The editor: Alt held over the shown editor links while the switch is off.
    mb.bandLink = false;
    // Both conditions are needed for the key to link: the editor is shown and Alt is held. The
    // part below hides the editor but leaves the key state as it is, and the edit stays in its
    // band.
    mb.editorShown = true;
    mb.editorKeys = MAudioPlugin::kAltKey;
    mb.Band(1).level.SetNormalized(0.6);
    mb.Band(1).level.Update(true, false, true);
    EXPECT_EQ(levels(), (std::vector<double>{0.6, 0.6, 0.6, 0.0}));
    mb.editorShown = false; // no editor, no link
    mb.Band(1).level.SetNormalized(0.7);
    mb.Band(1).level.Update(true, false, true);
    EXPECT_EQ(levels(), (std::vector<double>{0.6, 0.7, 0.6, 0.0}));
    // A row of the plug-in's own is never linked.
    mb.bandLink = true;
    // "Band gain 2" belongs to the master although there is one for each band; the link covers the
    // parameters of the band plug-ins.
    mb.SetParameterFromHost(0, mb.FindParameterByName(MString("Band gain 2")), 0.9);
    EXPECT_NE(mb.bandGains[0]->value.GetNumber(), mb.bandGains[1]->value.GetNumber());
}

TEST(Multiband, MIDIChannelsSelectTheBands)
{
    IdentityMultiband mb;
    mb.Start();
    mb.SetType(MAudioPluginMB::KindParallel);
    // Bit c stands for channel c + 1. 0xFFC2 has bit 1 and bits 6 to 15 set: the band's own
    // channel 2, and the channels above 6, which have no band of their own and go to each band.
    EXPECT_EQ(mb.GetBandMIDIMask(1), 0xFFC2u); // channel 2, and 7 .. 16
    std::vector<float> l = Noise(256, 22), r = Noise(256, 23), ol(256), orr(256);
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
    // The low half of the status byte is the channel counted from 0, so 0x91 is a note on channel
    // 2 and 0x98 one on channel 9.
    const uint8_t channel2[4] = {0x91, 60, 100, 0}, channel9[4] = {0x98, 60, 100, 0};
    mb.ScheduleMIDIEvent(10, channel2);
    mb.ScheduleMIDIEvent(20, channel9);
    mb.ProcessBlock(in, out, 256, mb.transport);
    // A second block with nothing new scheduled: each note has to arrive once and not again.
    mb.ProcessBlock(in, out, 256, mb.transport);
    EXPECT_EQ(mb.Band(0).notes, std::vector<uint8_t>({0x98}));
    EXPECT_EQ(mb.Band(1).notes, std::vector<uint8_t>({0x91, 0x98}));
    EXPECT_EQ(mb.Band(2).notes, std::vector<uint8_t>({0x98}));
    EXPECT_TRUE(mb.Band(3).notes.empty()); // beyond the band count
    mb.SetBandCount(1);
    mb.Resetup();
    // A single band has no one to share with, so it takes all sixteen channels.
    EXPECT_EQ(mb.GetBandMIDIMask(0), 0xFFFFu);
}

TEST(Multiband, RowsOfUnusedBandsAreInactive)
{
    IdentityMultiband mb;
    EXPECT_TRUE(mb.IsParameterRowActive(mb.FindParameterByName(MString("Band 3 - Level"))));
    EXPECT_FALSE(mb.IsParameterRowActive(mb.FindParameterByName(MString("Band 4 - Level"))));
    // Only the rows of the band plug-ins go inactive with the band count. The master's own rows
    // stay active, even for band 5, which is not in use.
    EXPECT_TRUE(mb.IsParameterRowActive(mb.FindParameterByName(MString("Band gain 5"))));
}

TEST(Multiband, ReportedGainCurvesCountTheDryShareAsUnity)
{
    IdentityMultiband mb;
    float curve[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    float* curves[1] = {curve};
    mb.dryWet.SetNumber(0.5);
    mb.ReportBandGainCurve(curves, 1, 4);
    // The curve is changed in place: half of the band's 0.5 plus half of unity gives 0.25 + 0.5 =
    // 0.75.
    EXPECT_FLOAT_EQ(curve[0], 0.75f);
    mb.dryWet0 = true;
    mb.ReportBandGainCurve(curves, 1, 4);
    // With the output forced dry the band's gain has no weight left, so the result is 1 whatever
    // the curve held before.
    EXPECT_FLOAT_EQ(curve[0], 1.0f);
}

TEST(Multiband, ProcessingAllocatesNothing)
{
    if (!thrumwell::test::AllocationCountingAvailable())
        GTEST_SKIP() << "allocation counting unavailable";
    for (int32_t kind = 0; kind <= MAudioPluginMB::KindSerial; ++kind)
    {
        // The optional features are switched on so that their code runs inside the counted part
        // too.
        IdentityMultiband mb([](MAudioPluginMB& p) {
            p.featuresA |= Features::HasDryWet2 | Features::HasTempGain;
            p.featuresB |= Features::BandLatencyCompensation;
        });
        mb.Start();
        mb.SetType(kind);
        // A latency in one band makes delay lines necessary, and the set-up below is the place
        // where their memory may be taken.
        mb.Band(1).latency = 32;
        mb.Resetup();
        std::vector<float> l = Noise(256, 11), r = Noise(256, 12), ol(256), orr(256);
        float* in[2] = {l.data(), r.data()};
        float* out[2] = {ol.data(), orr.data()};
        // Some blocks run before the counter exists, so that memory taken on first use is not
        // counted.
        for (int i = 0; i < 4; ++i)
            mb.ProcessBlock(in, out, 256, mb.transport);
        // Changed right before the counting starts, so that the ramps towards the new values fall
        // into the counted blocks.
        mb.dryWet.SetNumber(0.3);
        mb.bandGains[0]->SetNumber(-6);
        mb.bandPans[1]->SetNumber(0.5);
        thrumwell::test::AllocationCounter counter;
        for (int i = 0; i < 8; ++i)
        {
            // Moves the level in each block, from 0 to 0.7, so the level kind does not sit in one
            // band all the time.
            mb.levelValue.SetNumber(0.1 * i);
            mb.ProcessBlock(in, out, 256, mb.transport);
        }
        EXPECT_EQ(counter.Allocations(), 0) << kind;
    }
}

TEST(Multiband, TheAudioThreadNeverWaitsForALock)
{
    for (int32_t kind : {MAudioPluginMB::KindLevel, MAudioPluginMB::KindSpectrum, MAudioPluginMB::KindAnalog})
    {
        IdentityMultiband mb;
        WatchedLock *state = nullptr, *processing = nullptr;
        // Called before Start, so that the locks are watched from the moment the plug-in runs.
        // Both pointers are used for the counts below.
        mb.WatchLocks(state, processing);
        mb.Start();
        mb.SetType(kind);
        std::vector<float> l = Noise(256, 18), r = Noise(256, 19), ol(256), orr(256);
        float* in[2] = {l.data(), r.data()};
        float* out[2] = {ol.data(), orr.data()};
        // A crossover parameter asks for a rebuild, which the next block does.
        mb.crossoverSmoothing.SetNumber(0.5);
        mb.crossoverSmoothing.NotifyChanged();
        ASSERT_TRUE(mb.IsReinitializationRequested());
        // The test thread plays the audio thread, but only between these two assignments. The
        // set-up before may wait for locks; a default thread id, which stands for no thread, ends
        // the watch.
        state->watched = processing->watched = std::this_thread::get_id();
        for (int i = 0; i < 4; ++i)
            mb.ProcessBlock(in, out, 256, mb.transport);
        state->watched = processing->watched = std::thread::id();
        // Shows that the rebuild really took place within the watched blocks; without it, a count
        // of no waits would say nothing about that path.
        EXPECT_FALSE(mb.IsReinitializationRequested());
        EXPECT_EQ(state->waits.load() + processing->waits.load(), 0) << kind;
    }
}

TEST(Multiband, NearestPowerOfTwoTiesGoToTheSmaller)
{
    // 1882 is 166 away from 2048 and 858 from 1024. 6144 lies exactly halfway between 4096 and
    // 8192 and goes down. Powers of two come back unchanged.
    EXPECT_EQ(NearestPowerOfTwo(1882), 2048);
    EXPECT_EQ(NearestPowerOfTwo(6144), 4096);
    EXPECT_EQ(NearestPowerOfTwo(4096), 4096);
    EXPECT_EQ(NearestPowerOfTwo(2), 2);
}
