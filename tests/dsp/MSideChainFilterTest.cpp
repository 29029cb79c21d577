// Side-chain filter: K-weighting against the published BS.1770 filter, the three-phase
// magnitude, band limits, gain, storage and hostile stored values.
#include "dsp/filters/MSideChainFilter.h"
#include "storage/settings/MXMLItem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
// Evaluates the transfer function on the unit circle, with w in radians per sample; z1 is a delay
// of one sample.
std::complex<double> Biquad(const double b[3], const double a[3], double w)
{
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
    return (b[0] + b[1] * z1 + b[2] * z2) / (a[0] + a[1] * z1 + a[2] * z2);
}

// Sums the Fourier transform of the impulse response at a single frequency. This equals the
// filter's response only if the impulse has died away within the given samples.
double ResponseDb(const std::vector<float>& impulse, double hz, double rate)
{
    std::complex<double> sum = 0;
    const double w = 2 * M_PI * hz / rate;
    for (size_t n = 0; n < impulse.size(); ++n)
        sum += double(impulse[n]) * std::polar(1.0, -w * double(n));
    return 20 * std::log10(std::abs(sum));
}

std::vector<float> Impulse(MSideChainFilter& f, size_t n)
{
    MSideChainFilter::Channel channel;
    std::vector<float> x(n, 0.0f);
    x[0] = 1;
    // Filters in place with a new channel, so no earlier signal leaks into the response.
    f.Process(channel, x.data(), x.data(), int32_t(n), true);
    return x;
}
} // namespace

TEST(MSideChainFilter, KWeightingMatchesThePublishedFilterAt48k)
{
    // ITU-R BS.1770 pre-filter and RLB high-pass at 48 kHz.
    const double b1[3] = {1.53512485958697, -2.69169618940638, 1.19839281085285};
    const double a1[3] = {1.0, -1.69065929318241, 0.73248077421585};
    const double b2[3] = {1.0, -2.0, 1.0};
    const double a2[3] = {1.0, -1.99004745483398, 0.99007225036621};
    MSideChainFilter f;
    f.DynamicsPsychoAcousticPrefilteringITU1770 = true;
    f.SetSampleRate(48000);
    // The high-pass has a pole radius of about sqrt(0.99007) = 0.995, which is a decay time of
    // some 200 samples. 96000 samples therefore leave no tail worth counting, even at 20 Hz.
    const std::vector<float> h = Impulse(f, 96000);
    for (double hz : {20.0, 40.0, 100.0, 500.0, 1000.0, 1500.0, 3000.0, 8000.0, 16000.0, 20000.0})
    {
        const double w = 2 * M_PI * hz / 48000;
        // The two published sections run in series, so their responses multiply.
        const double published = 20 * std::log10(std::abs(Biquad(b1, a1, w) * Biquad(b2, a2, w)));
        EXPECT_NEAR(ResponseDb(h, hz, 48000), published, 0.03) << hz << " Hz";
    }
}

TEST(MSideChainFilter, ThreePhaseMagnitudeOfASine)
{
    MSideChainFilter f;
    f.ThreePhaseFiltering = true;
    f.SetSampleRate(44100);
    MSideChainFilter::Channel channel;
    for (double hz : {100.0, 1000.0, 5000.0})
    {
        std::vector<float> x(8192);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = float(std::sin(2 * M_PI * hz * double(i) / 44100));
        std::vector<float> y(x.size());
        f.Process(channel, x.data(), y.data(), int32_t(x.size()), true); // more than one chunk
        // The first half is left out to let the phase-shifting filters settle. The input itself
        // swings between -1 and 1, so bounds that hold for each remaining sample show a steady
        // level and not a rectified wave.
        for (size_t i = 4096; i < y.size(); ++i)
        {
            // The quadrature pair's magnitude lies between 0.85355 and 0.92388 of the amplitude
            // (widened by the 1.1 degree phase error).
            ASSERT_GT(y[i], 0.84f) << hz << " " << i;
            ASSERT_LT(y[i], 0.935f) << hz << " " << i;
        }
        f.ResetChannel(channel);
    }
    // Not allowed: the stage is skipped.
    std::vector<float> x(64, 0.5f), y(64);
    // ThreePhaseFiltering is still set here; the last argument alone turns the stage off, and the
    // samples must then come through unchanged.
    f.Process(channel, x.data(), y.data(), 64, false);
    EXPECT_EQ(x, y);
}

TEST(MSideChainFilter, BandLimitsAndActivity)
{
    MSideChainFilter f;
    f.SetSampleRate(48000);
    EXPECT_FALSE(f.IsActive());
    f.EnabledSideChain = true;
    f.UpdateBandLimits(48000);
    EXPECT_FALSE(f.lowPassActive);
    EXPECT_FALSE(f.highPassActive);
    struct Case
    {
        // 19999 switches the low-pass on while 20000.5 does not. 22100 is also above half the
        // rate, 22050, where no low-pass can be designed.
        double maxF, rate;
        bool active;
    } cases[] = {{20000.5, 44100, false}, {19999, 44100, true}, {22100, 44100, false}};
    for (const Case& c : cases)
    {
        f.SideChainMaxF = c.maxF;
        f.UpdateBandLimits(c.rate);
        EXPECT_EQ(f.lowPassActive, c.active) << c.maxF;
    }
    f.SideChainMaxF = 20000;
    f.UpdateBandLimits(44100);
    f.SideChainGain = 0;
    // A gain of 0 changes the signal as much as a filter does, so it has to count as activity;
    // otherwise a caller that skips inactive filters would let the side chain through at full
    // level.
    EXPECT_TRUE(f.IsActive());
    MSideChainFilter::Channel channel;
    std::vector<float> x(16, 1.0f), y(16, 5.0f);
    f.Process(channel, x.data(), y.data(), 16, true);
    EXPECT_EQ(y, std::vector<float>(16, 0.0f));
    f.SideChainGain = 1;
    f.Process(channel, x.data(), y.data(), 16, true);
    EXPECT_EQ(y, x);
}

TEST(MSideChainFilter, PrefilterSectionsAboveNyquistPass)
{
    MSideChainFilter f;
    f.DynamicsPsychoAcousticPrefiltering = true;
    f.SetSampleRate(32000);
    EXPECT_NE(f.prefilter[3].b1, 0); // 6.4 kHz designed
    // Half of 8000 is 4000, below this section's 6.4 kHz, so it must become a pass-through: b0 = 1
    // and the rest 0. Setting 32000 first means that designed coefficients have to be overwritten,
    // not just left unset.
    f.SetSampleRate(8000);
    EXPECT_EQ(f.prefilter[3].b0, 1);
    EXPECT_EQ(f.prefilter[3].b1, 0);
    EXPECT_EQ(f.prefilter[3].c1, 0);
}

TEST(MSideChainFilterStorage, FilterValuesOnlyWhenAskedAndHostileValuesClamped)
{
    MSideChainFilter f;
    f.SideChainMinF = 80;
    f.SideChainGain = 2;
    f.ThreePhaseFiltering = true;
    MXMLItem item;
    // The second argument decides whether the filter values take part. ThreePhaseFiltering is
    // stored either way.
    f.StoreLoad(MStoreContext{MStoreContext::Save, &item}, false);
    EXPECT_FALSE(item.HasAttribute(MXMLKey(MString::FromCString("SideChainMinF"))));
    EXPECT_FALSE(item.HasAttribute(MXMLKey(MString::FromCString("SideChainGain"))));
    EXPECT_TRUE(item.HasAttribute(MXMLKey(MString::FromCString("ThreePhaseFiltering"))));
    MSideChainFilter g;
    // A value different from the one in f shows that loading without the filter values leaves the
    // current setting alone.
    g.SideChainMinF = 55;
    g.StoreLoad(MStoreContext{0, &item}, false);
    EXPECT_EQ(g.SideChainMinF, 55);
    EXPECT_TRUE(g.ThreePhaseFiltering);

    MXMLItem hostile;
    hostile.SetAttributeInt(MXMLKey(MString::FromCString("EnabledSideChain")), 1);
    hostile.SetAttributeDouble(MXMLKey(MString::FromCString("SideChainMinF")), 100);
    // A Q or resonance of 0 and a negative frequency could lead to a division by zero or an
    // unstable filter, so loading has to bring them into range before SetSampleRate designs from
    // them.
    hostile.SetAttributeDouble(MXMLKey(MString::FromCString("SideChainMaxQ")), 0);
    hostile.SetAttributeDouble(MXMLKey(MString::FromCString("SideChainMaxF")), -5);
    hostile.SetAttributeDouble(MXMLKey(MString::FromCString("SideChainResonance")), 0);
    g.StoreLoad(MStoreContext{0, &hostile}, true);
    EXPECT_GT(g.SideChainMaxQ, 0);
    EXPECT_GT(g.SideChainResonance, 0);
    g.SetSampleRate(48000);
    // Without an active high-pass the finite check below would say nothing about the loaded Q.
    ASSERT_TRUE(g.highPassActive);
    MSideChainFilter::Channel channel;
    std::vector<float> x(1000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float(std::sin(0.01 * double(i)));
    g.Process(channel, x.data(), x.data(), 1000, true);
    for (float v : x)
        ASSERT_TRUE(std::isfinite(v));
}

TEST(MSideChainFilterStorage, EqualizerOnlyWhenSwitchedOn)
{
    MSideChainFilter f;
    // InitEqBands comes before the first Eq() call, which makes the equalizer. GetEq() does not
    // make one and returns null until then.
    f.InitEqBands(nullptr);
    f.Eq().bands[0]->gain = 6;
    MXMLItem off;
    f.StoreLoad(MStoreContext{MStoreContext::Save, &off}, true);
    EXPECT_EQ(off.FindSubItem("SideChainEq"), nullptr);
    f.SideChainEqEnabled = true;
    MXMLItem on;
    f.StoreLoad(MStoreContext{MStoreContext::Save, &on}, true);
    EXPECT_NE(on.FindSubItem("SideChainEq"), nullptr);
    MSideChainFilter g;
    g.InitEqBands(nullptr);
    g.StoreLoad(MStoreContext{0, &on}, true);
    EXPECT_TRUE(g.SideChainEqEnabled);
    ASSERT_NE(g.GetEq(), nullptr);
    EXPECT_EQ(g.GetEq()->bands[0]->gain, 6);
}

// The equalizer is made by the first state that switches it on, as the set-up and the rate
// left it: the filter then sounds and saves, bit for bit, as one whose equalizer was made at once.
TEST(MSideChainFilterStorage, TheEqualizerIsMadeByTheFirstStateThatSwitchesItOn)
{
    MSideChainFilter source;
    source.InitEqBands(nullptr);
    source.Eq().bands[1]->enabled = true;
    source.Eq().bands[1]->gain = 9;
    source.SideChainEqEnabled = true;
    MXMLItem state;
    source.StoreLoad(MStoreContext{MStoreContext::Save, &state}, true);

    struct Case
    {
        const char* name;
        // Both orders have to work: a rate set before the equalizer exists must be remembered for
        // it, and one set afterwards must reach it.
        bool rateFirst; // the rate set before the load (a set-up) or after it
    };
    for (const Case c : {Case{"rate, then load", true}, Case{"load, then rate", false}})
    {
        SCOPED_TRACE(c.name);
        MSideChainFilter eager, lazy;
        eager.InitEqBands(nullptr);
        eager.Eq(); // made at once, as every filter did before
        lazy.InitEqBands(nullptr);
        EXPECT_EQ(lazy.GetEq(), nullptr);
        for (MSideChainFilter* f : {&eager, &lazy})
        {
            if (c.rateFirst)
                f->SetSampleRate(48000);
            f->StoreLoad(MStoreContext{0, &state}, true);
            if (!c.rateFirst)
                f->SetSampleRate(48000);
            f->UpdateEqResponse();
        }
        ASSERT_NE(lazy.GetEq(), nullptr);
        const std::vector<float> a = Impulse(eager, 2048), b = Impulse(lazy, 2048);
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ(a[i], b[i]) << i;
        // Guards against both filters agreeing because neither equalizes. The band stores its
        // frequency as a base-10 logarithm, so 3 would mean 1000 Hz, and a gain of 9 dB should
        // show as more than 8 at its centre.
        EXPECT_GT(ResponseDb(b, std::pow(10.0, lazy.GetEq()->bands[1]->frequency), 48000), 8);
        MXMLItem savedEager, savedLazy;
        eager.StoreLoad(MStoreContext{MStoreContext::Save, &savedEager}, true);
        lazy.StoreLoad(MStoreContext{MStoreContext::Save, &savedLazy}, true);
        MString textEager, textLazy;
        savedEager.SaveToText(textEager);
        savedLazy.SaveToText(textLazy);
        // Comparing the saved text also covers settings that have no effect on the impulse
        // response.
        EXPECT_TRUE(textEager == textLazy);
    }
    // A state without it makes none.
    MSideChainFilter plain;
    plain.InitEqBands(nullptr);
    MXMLItem off;
    plain.StoreLoad(MStoreContext{MStoreContext::Save, &off}, true);
    plain.StoreLoad(MStoreContext{0, &off}, true);
    EXPECT_EQ(plain.GetEq(), nullptr);
}
