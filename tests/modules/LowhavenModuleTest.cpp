#include "support/AllocationCounter.h"
#include "support/TestSignals.h"

#include "core/text/MUnitText.h"
#include "core/threads/MNoWaitScope.h"
#include "modular/host/MModuleType.h"
#include "modules/lowhaven/LowhavenModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using thrumwell::test::Noise;

class LowhavenFixture : public ::testing::Test
{
protected:
    void Make(double rate = 48000, int32_t channels = 2)
    {
        module = std::make_unique<LowhavenModule>(MInstanceDescriptor{nullptr, "MLowhaven", "Special"});
        module->channelCount = channels;
        module->sampleRate = module->processingRate = rate;
        module->Reset();
        module->ParametersChanged();
    }
    // Wet 0, Dry 1, High band 1: the crossover bands alone, summed again.
    void MakeBandsOnly(double rate, int32_t slope, bool linear)
    {
        Make(rate);
        module->wet.SetNumber(0);
        module->separation.value.Index() = slope;
        *module->linearPhase.valuePtr = linear ? 1 : 0;
        module->ParametersChanged();
    }
    // The channels in blocks of the given lengths (cycled), in place.
    void Run(std::vector<std::vector<float>>& signal, const std::vector<int32_t>& blocks)
    {
        const size_t total = signal[0].size();
        size_t done = 0;
        for (size_t b = 0; done < total; ++b)
        {
            const int32_t n = int32_t(std::min<size_t>(size_t(blocks[b % blocks.size()]), total - done));
            float* p[8] = {};
            for (size_t c = 0; c < signal.size(); ++c)
                p[c] = signal[c].data() + done;
            module->ProcessBasicPlugin(p, p, n);
            done += size_t(n);
        }
    }
    std::vector<std::vector<float>> Stereo(size_t n, uint32_t seed)
    {
        return {Noise(n, seed, 0.5f), Noise(n, seed + 1, 0.5f)};
    }

    std::unique_ptr<LowhavenModule> module;
};

std::string Std(const MString& s)
{
    std::string out;
    for (int32_t i = 0; i < s.Length(); ++i)
        out += char(s[i]);
    return out;
}

TEST_F(LowhavenFixture, ParameterTableOrderKeysAndTexts)
{
    Make();
    const char* keys[24] = {"GainIn",         "GainOut",    "HighBand",    "Dry",           "Wet",
                            "WetHP",          "Crossover",  "Range",       "Separation",    "LinearPhase",
                            "SoloBass",       "Range20kHz", "BassEnabled", "BassLevel",     "BassTone",
                            "BassSaturation", "SubEnabled", "SubLevel",    "SubTone",       "SubSaturation",
                            "Sub2Enabled",    "Sub2Level",  "Sub2Tone",    "Sub2Saturation"};
    // Only these run ParametersChanged when they move; the rest are read by every block.
    const bool marks[24] = {false, false, false, false, false, true,  true,  true,
                            true,  true,  true,  true,  false, false, false, false,
                            false, false, false, false, false, false, false, false};
    // After the plug-in's own (bypass, oversampling).
    const int32_t first = module->parameterList.GetCount() - 24;
    ASSERT_GE(first, 0);
    EXPECT_EQ(module->parameterList[first], &module->gainIn);
    for (int32_t i = 0; i < 24; ++i)
    {
        const MParameter& p = *module->parameterList[first + i];
        EXPECT_EQ(Std(p.shortId), keys[i]) << i;
        EXPECT_EQ((p.flags0 & MParameter::F0MarksOwner) != 0, marks[i]) << keys[i];
    }
    EXPECT_EQ(Std(module->gainIn.displayName), "Gain In");
    EXPECT_EQ(Std(module->linearPhase.displayName), "Linear-phase");
    EXPECT_EQ(Std(module->range20kHz.displayName), "Range to 20kHz");

    EXPECT_EQ(Std(module->bassLevel.GetValueText()), "50.0%");
    EXPECT_EQ(Std(module->subTone.GetValueText()), "0.00%");
    module->subTone.SetNumber(-1);
    EXPECT_EQ(Std(module->subTone.GetValueText()), "-100.0%");
    EXPECT_DOUBLE_EQ(module->bassSaturation.value.GetCentreNormalized(), 0.5);
    EXPECT_EQ(Std(module->wetHighPass.GetValueText()), "Off");
    EXPECT_EQ(Std(module->wetHighPass.NormalizedToText(1)), Std(FormatFrequency(200)));
    EXPECT_EQ(Std(module->highBand.GetValueText()), "0.00 dB");
    module->dry.SetNumber(0);
    EXPECT_EQ(Std(module->dry.GetValueText()), "silence");
    EXPECT_EQ(Std(module->gainOut.GetValueText()), "0.00 dB");
    module->gainOut.SetNumber(6);
    EXPECT_EQ(Std(module->gainOut.GetValueText()), "+6.00 dB");
    EXPECT_EQ(Std(module->separation.GetValueText()), "24dB/oct");
    EXPECT_EQ(module->separation.GetStepCount(), 8);
    EXPECT_TRUE(module->bassEnabled.GetState());
    EXPECT_FALSE(module->subEnabled.GetState() || module->sub2Enabled.GetState());
    EXPECT_EQ(module->GetTailSize(), 1024);
    EXPECT_EQ(module->GetLatency(), 0);
}

TEST_F(LowhavenFixture, RangeTextsFollowTheSwitchBothWays)
{
    Make();
    MRangeFrequencyParameter& r = module->range;
    uint8_t& on = *module->range20kHz.valuePtr;
    const double log5 = std::log10(5.0); // 100 Hz on the 20 .. 200 Hz axis
    for (uint8_t state : {0, 1})
    {
        on = state;
        r.SetNumber(100);
        EXPECT_NEAR(r.GetNormalized(), 0.69897, 1e-5) << "the position never follows the switch";
        EXPECT_EQ(Std(r.GetValueText()), Std(FormatFrequency(state ? 2500 : 100)));
        EXPECT_EQ(Std(r.NormalizedToText(0.5)), Std(FormatFrequency(state ? 632.4555 : 63.245553)));
        EXPECT_EQ(Std(r.NormalizedToText(1)), Std(FormatFrequency(state ? 20000 : 200)));
        EXPECT_EQ(Std(r.NormalizedToText(0)), Std(FormatFrequency(20)));
        // Typed texts land where they are shown.
        EXPECT_NEAR(r.TextToNormalized(MString::FromCString(state ? "2.5 kHz" : "100")), log5, 1e-9);
        EXPECT_NEAR(r.TextToNormalized(MString::FromCString(state ? "632.46" : "63.246")), 0.5, 1e-5);
        ASSERT_TRUE(r.value.SetText(MString::FromCString(state ? "20 kHz" : "200 Hz")));
        EXPECT_NEAR(r.value.GetNumber(), 200, 1e-9);
        r.SetNumber(10);
        EXPECT_EQ(r.GetNormalized(), 0.0);
    }
    EXPECT_EQ(Std(FormatFrequency(2500)), "2500 Hz");
    EXPECT_NEAR(ExpandRangeFrequency(100), 2500, 1e-9);
    EXPECT_NEAR(ExpandRangeFrequency(std::sqrt(20.0 * 200.0)), 632.4555320336765, 1e-9);
    // Stored as log10 of the stored (never the expanded) value; near an end it loads that end.
    EXPECT_NEAR(r.ValueToStored(50), 1.69897000434, 1e-11);
    EXPECT_NEAR(r.StoredToValue(1.69897000434), 50, 1e-8);
    EXPECT_EQ(r.StoredToValue(std::log10(200.00001)), 200);
}

TEST_F(LowhavenFixture, SplitFollowsTheSwitchAndStaysBelowNyquist)
{
    Make(32000);
    module->range.SetNumber(100);
    module->ParametersChanged();
    EXPECT_DOUBLE_EQ(module->GetSplit(), 100);
    *module->range20kHz.valuePtr = 1;
    module->ParametersChanged();
    EXPECT_NEAR(module->GetSplit(), 2500, 1e-9);
    // 20 kHz at a 32 kHz rate would put poles outside the unit circle.
    module->range.SetNumber(200);
    for (int32_t slope = 0; slope < 8; ++slope)
    {
        module->separation.value.Index() = slope;
        module->ParametersChanged();
        EXPECT_DOUBLE_EQ(module->GetSplit(), 0.499 * 32000);
        auto signal = Stereo(8192, 7);
        Run(signal, {512});
        for (float x : signal[0])
            ASSERT_TRUE(std::isfinite(x) && std::fabs(x) < 20) << slope;
    }
}

TEST(LowhavenVoices, DividerHalvesThenQuartersTheFrequency)
{
    // 16 periods of a sine: one divider leaves 8 periods, two leave 4 (energy at bins 8 and 4).
    const int32_t n = 4096;
    std::vector<float> x(n);
    for (int32_t i = 0; i < n; ++i)
        x[size_t(i)] = float(std::sin(2 * M_PI * 16 * (i + 0.5) / n));
    const auto bin = [&](const std::vector<float>& v, int32_t k) {
        double re = 0, im = 0;
        for (int32_t i = 0; i < n; ++i)
        {
            re += v[size_t(i)] * std::cos(2 * M_PI * k * i / n);
            im += v[size_t(i)] * std::sin(2 * M_PI * k * i / n);
        }
        return std::hypot(re, im) / n;
    };
    MOctaveDivider first, second;
    first.Process(x.data(), n);
    EXPECT_GT(bin(x, 8), 0.2);
    EXPECT_LT(bin(x, 16), 0.01);
    second.Process(x.data(), n);
    EXPECT_GT(bin(x, 4), 0.1);
    EXPECT_LT(bin(x, 8), 0.01);
}

TEST(LowhavenVoices, DividerDeadBandAndAFlipAcrossABlockEdge)
{
    MOctaveDivider d;
    float quiet[4] = {5e-9f, -5e-9f, 9e-9f, -1e-8f};
    d.Process(quiet, 4);
    EXPECT_FALSE(d.armed);
    EXPECT_EQ(d.sign, 1.0f);
    EXPECT_EQ(quiet[1], -5e-9f);

    float a[3] = {0.5f, -0.25f, -0.5f}; // ends armed
    d.Process(a, 3);
    EXPECT_TRUE(d.armed);
    EXPECT_EQ(a[2], -0.5f);
    float b[3] = {1e-9f, 0.3f, -0.2f}; // the dead-band sample does not flip, the next one does
    d.Process(b, 3);
    EXPECT_EQ(b[0], 1e-9f);
    EXPECT_EQ(b[1], -0.3f);
    EXPECT_EQ(b[2], 0.2f);
    EXPECT_TRUE(d.armed);
}

TEST(LowhavenVoices, HarmonicPolynomialModes)
{
    struct Case
    {
        MHarmonicCoefficients c;
        int32_t mode;
        float x, y;
    };
    const auto cheb = [](double v) { return 4 * v * v * v - 3 * v; };
    const Case cases[] = {
        {{1, 5e-9, -5e-9, 5e-9}, 0, 0.7f, 0.0f},
        {{2, 0.5, 0, 0}, 1, 0.7f, 0.7f},
        {{2, 0.5, 0, 0}, 1, 3.0f, 3.0f}, // no clamp in the linear mode
        {{1, 1, -0.3, 0}, 2, 0.5f, float(0.5 - 0.3 * 2 * 0.25)},
        {{1, 1, -0.3, 1}, 3, 0.5f, float(0.5 - 0.3 * 0.5 + cheb(0.5))},
        // The linear term takes the unclamped input, the others the clamped one.
        {{2, 1, -0.3, 1}, 3, 0.8f, float(1.6 - 0.3 * 2 + cheb(1.0))},
    };
    for (const Case& k : cases)
    {
        EXPECT_EQ(HarmonicPolynomialMode(k.c), k.mode);
        float x = k.x;
        ApplyHarmonicPolynomial(k.c, &x, 1);
        EXPECT_NEAR(x, k.y, 1e-6) << k.mode << " " << k.x;
    }
}

TEST(LowhavenVoices, LevelZeroIsSilentAndLevelOneDrivesTen)
{
    LowhavenVoice voice;
    double applied = 0;
    LowhavenVoiceInput in;
    in.appliedLevel = &applied;
    in.wetStart = 1;
    in.saturation = -1; // amp bypassed, no harmonics: drive, tone and level only
    in.sampleRate = 48000;
    in.toneFrequency = 20000;
    std::vector<float> x(256, 0.01f);
    SynthesizeVoice(voice, x.data(), 256, in);
    for (float v : x)
        EXPECT_EQ(v, 0.0f);
    in.level = 1;
    applied = 1;
    voice.Reset();
    x.assign(4096, 0.01f);
    SynthesizeVoice(voice, x.data(), 4096, in);
    EXPECT_NEAR(x.back(), 0.1, 1e-4); // 10 x drive, sqrt(1) x 1 out, low-pass passes DC
}

// The tone filter is designed and the drive taken only when they move: a voice that works
// both out every block (its caches spoiled) gives the same samples through tone, rate and
// level changes and back.
TEST(LowhavenVoices, ToneAndDriveWorkedOutOnlyWhenTheyMoveGiveTheSameSamples)
{
    LowhavenVoice cached, forced;
    double appliedCached = 0.3, appliedForced = 0.3;
    const struct
    {
        double tone, rate, level;
    } blocks[] = {{80, 48000, 0.3},    {80, 48000, 0.3}, {160, 48000, 0.3}, {160, 48000, 0.5},
                  {80, 48000, 0.5},    {80, 44100, 0},   {80, 44100, 0},    {30000, 48000, 0.3},
                  {30000, 48000, 0.3}, {80, 48000, -0.0}};
    int32_t phase = 0;
    for (const auto& b : blocks)
    {
        std::vector<float> x(64);
        for (float& v : x)
            v = float(0.3 * std::sin(0.013 * phase++));
        std::vector<float> y = x;
        LowhavenVoiceInput in;
        in.level = b.level;
        in.wetStart = 0.7;
        in.saturation = 0.4;
        in.sampleRate = b.rate;
        in.toneFrequency = b.tone;
        in.appliedLevel = &appliedCached;
        SynthesizeVoice(cached, x.data(), 64, in);
        in.appliedLevel = &appliedForced;
        forced.lowPass.frequency = -1;
        forced.drive.argument = std::numeric_limits<double>::quiet_NaN();
        SynthesizeVoice(forced, y.data(), 64, in);
        ASSERT_EQ(0, std::memcmp(x.data(), y.data(), x.size() * sizeof(float))) << b.tone << " Hz";
    }
}

// Largest deviation from 0 dB of each impulse response (all of one length), by one scipy run.
std::vector<double> ScipyMaxDeviationsDb(const std::vector<std::vector<float>>& impulses)
{
    char path[] = "/tmp/lowhaven_impulsesXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return {};
    FILE* file = fdopen(fd, "wb");
    for (const auto& h : impulses)
        std::fwrite(h.data(), sizeof(float), h.size(), file);
    std::fclose(file);
    std::ostringstream cmd;
    cmd << "/usr/bin/python3 -c \"import numpy as n, scipy.signal as s\n"
        << "h = n.fromfile('" << path << "', dtype=n.float32).astype(n.float64).reshape(" << impulses.size()
        << ", -1)\n"
        << "for row in h:\n"
        << "    w, r = s.freqz(row, worN=row.size, fs=48000)\n"
        << "    print(float(n.max(n.abs(20*n.log10(n.abs(r[1:]))))))\"";
    std::vector<double> deviations;
    if (FILE* pipe = popen(cmd.str().c_str(), "r"))
    {
        for (double v; deviations.size() < impulses.size() && std::fscanf(pipe, "%lf", &v) == 1;)
            deviations.push_back(v);
        pclose(pipe);
    }
    std::remove(path);
    return deviations;
}

TEST_F(LowhavenFixture, BandsAloneSumFlatWithTheFilterNetwork)
{
    if (std::system("/usr/bin/python3 -c 'import scipy.signal' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-scipy not available";
    std::vector<std::vector<float>> impulses;
    for (int32_t slope = 0; slope < 8; ++slope)
    {
        MakeBandsOnly(48000, slope, false);
        std::vector<std::vector<float>> signal(2, std::vector<float>(32768, 0.0f));
        signal[0][0] = signal[1][0] = 1.0f;
        Run(signal, {1024});
        impulses.push_back(signal[0]);
    }
    const std::vector<double> deviations = ScipyMaxDeviationsDb(impulses);
    ASSERT_EQ(deviations.size(), impulses.size()) << "scipy run failed";
    for (int32_t slope = 0; slope < 8; ++slope)
        EXPECT_LT(deviations[size_t(slope)], 0.01) << "slope " << slope;
}

TEST_F(LowhavenFixture, LinearPhaseBandsSumToAPureDelayOfTheReportedLatency)
{
    struct Case
    {
        double rate;
        int32_t slope, latency;
    };
    const Case cases[] = {{44100, 3, 12288}, {48000, 2, 12288}, {48000, 7, 12288},
                          {96000, 4, 24576}, {48000, 0, 0},     {48000, 1, 0}};
    for (const Case& k : cases)
    {
        MakeBandsOnly(k.rate, k.slope, true);
        ASSERT_EQ(module->GetLatency(), k.latency) << k.rate << " " << k.slope;
        EXPECT_EQ(module->LinearPhaseActive(), k.slope >= 2);
        const size_t n = size_t(k.latency) + 4096;
        auto signal = Stereo(n, 3);
        const auto input = signal;
        Run(signal, {1000});
        // 12 dB/oct included: the upper band is negated, and its kernel must not keep that sign
        // at Nyquist.
        const float quiet = 1e-6f;
        double worst = 0;
        for (size_t c = 0; c < 2; ++c)
        {
            for (size_t i = 0; i < size_t(k.latency); ++i)
                ASSERT_LT(std::fabs(signal[c][i]), quiet) << i << " " << k.rate << " " << k.slope;
            for (size_t i = size_t(k.latency); i < n; ++i)
                worst = std::max(worst, double(std::fabs(signal[c][i] - input[c][i - size_t(k.latency)])));
        }
        EXPECT_LT(worst, 1e-4) << k.rate << " " << k.slope;
    }
    EXPECT_EQ(LowhavenModule::LinearPhaseLength(44100), 8192);
    EXPECT_EQ(LowhavenModule::LinearPhaseLength(96000), 16384);
}

TEST_F(LowhavenFixture, LatencyIsFlaggedWheneverParametersChangeIt)
{
    Make();
    module->TakeLatencyCheckDue();
    *module->linearPhase.valuePtr = 1;
    module->ParametersChanged();
    EXPECT_EQ(module->GetLatency(), 12288);
    EXPECT_TRUE(module->TakeLatencyCheckDue());
    // "Separation" alone moves the latency too.
    module->separation.value.Index() = 1;
    module->ParametersChanged();
    EXPECT_EQ(module->GetLatency(), 0);
    EXPECT_TRUE(module->TakeLatencyCheckDue());
    module->range.SetNumber(60);
    module->ParametersChanged();
    EXPECT_FALSE(module->TakeLatencyCheckDue());
}

TEST_F(LowhavenFixture, LinearPhaseFiltersAreRebuiltOnlyForSplitSlopeOrRate)
{
    Make();
    *module->linearPhase.valuePtr = 1;
    module->ParametersChanged();
    const int32_t builds = module->GetLinearPhaseBuildCount();
    module->wet.SetNumber(0.3);
    module->wetHighPass.SetNumber(50);
    *module->soloBass.valuePtr = 1;
    module->ParametersChanged();
    EXPECT_EQ(module->GetLinearPhaseBuildCount(), builds);
    module->range.SetNumber(80);
    module->ParametersChanged();
    EXPECT_EQ(module->GetLinearPhaseBuildCount(), builds + 1);
    module->separation.value.Index() = 5;
    module->ParametersChanged();
    EXPECT_EQ(module->GetLinearPhaseBuildCount(), builds + 2);
    // A reset (every state load and set-up) keeps the filters of an unchanged design, and a
    // new rate builds them again.
    module->Reset();
    EXPECT_EQ(module->GetLinearPhaseBuildCount(), builds + 2);
    module->sampleRate = module->processingRate = 44100;
    module->Reset();
    EXPECT_EQ(module->GetLinearPhaseBuildCount(), builds + 3);
}

// An instance closing after a change of rate it was never set up for builds no filters for it:
// what closing leaves behind is freed, not reset.
TEST_F(LowhavenFixture, ClosingBuildsNoFilters)
{
    Make();
    *module->linearPhase.valuePtr = 1;
    module->ParametersChanged();
    const int32_t builds = module->GetLinearPhaseBuildCount();
    module->sampleRate = module->processingRate = 44100;
    module->Destroy();
    EXPECT_EQ(module->GetLinearPhaseBuildCount(), builds);
}

// Off, the linear-phase filters are not made. Switched on from the audio thread they are left
// to the timer's latency check, and from then on the module filters as one switched on
// elsewhere; the audio thread only rebuilds filters in place.
TEST_F(LowhavenFixture, LinearPhaseSwitchedOnByTheAudioThreadIsMadeByTheTimer)
{
    const auto input = Stereo(30000, 21);
    Make();
    *module->linearPhase.valuePtr = 1;
    module->ParametersChanged();
    auto reference = input;
    Run(reference, {512});

    Make();
    EXPECT_EQ(module->GetLinearPhaseBuildCount(), 0) << "nothing made while off";
    module->TakeLatencyCheckDue();
    {
        MNoWaitScope audioThread;
        thrumwell::test::AllocationCounter counter;
        *module->linearPhase.valuePtr = 1;
        module->ParametersChanged();
        if (thrumwell::test::AllocationCountingAvailable())
        {
            EXPECT_EQ(counter.Allocations(), 0);
        }
    }
    EXPECT_FALSE(module->LinearPhaseActive());
    EXPECT_EQ(module->GetLatency(), 0);
    EXPECT_EQ(module->GetLinearPhaseBuildCount(), 0);
    ASSERT_TRUE(module->TakeLatencyCheckDue()) << "the timer is asked to make them";
    EXPECT_TRUE(module->CanUpdateLatency());
    EXPECT_TRUE(module->LinearPhaseActive());
    EXPECT_EQ(module->GetLatency(), 12288);
    EXPECT_EQ(module->GetLinearPhaseBuildCount(), 1);
    auto signal = input;
    Run(signal, {512});
    for (size_t c = 0; c < 2; ++c)
        ASSERT_EQ(signal[c], reference[c]) << c;

    MNoWaitScope audioThread;
    thrumwell::test::AllocationCounter counter;
    module->range.SetNumber(80);
    module->ParametersChanged();
    EXPECT_EQ(module->GetLinearPhaseBuildCount(), 2);
    EXPECT_TRUE(module->LinearPhaseActive());
    if (thrumwell::test::AllocationCountingAvailable())
    {
        EXPECT_EQ(counter.Allocations(), 0);
    }
}

TEST_F(LowhavenFixture, TheEngineTakingOverStartsFromSilence)
{
    for (bool startLinear : {false, true})
    {
        MakeBandsOnly(48000, 3, startLinear);
        auto signal = Stereo(20000, 5);
        Run(signal, {512});
        // Switch over and back with silence in between: nothing old may come out.
        *module->linearPhase.valuePtr = startLinear ? 0 : 1;
        module->ParametersChanged();
        std::vector<std::vector<float>> silence(2, std::vector<float>(30000, 0.0f));
        Run(silence, {512});
        *module->linearPhase.valuePtr = startLinear ? 1 : 0;
        module->ParametersChanged();
        silence.assign(2, std::vector<float>(30000, 0.0f));
        Run(silence, {512});
        for (float x : silence[0])
            ASSERT_EQ(x, 0.0f) << "started linear " << startLinear;
    }
}

// Every voice, the high-pass, solo off; moving gains in the first block.
void EverythingOn(LowhavenModule& m, bool linear)
{
    *m.subEnabled.valuePtr = 1;
    *m.sub2Enabled.valuePtr = 1;
    m.bassSaturation.SetNumber(0.5);
    m.subSaturation.SetNumber(-0.5);
    m.sub2Tone.SetNumber(0.4);
    m.wetHighPass.SetNumber(30);
    *m.linearPhase.valuePtr = linear ? 1 : 0;
    m.ParametersChanged();
    m.wet.processingStorage = 0.7;
    m.dry.processingStorage = 0.5;
    m.subLevel.processingStorage = 0.8;
    m.gainIn.processingStorage = 3;
}

TEST_F(LowhavenFixture, OneBlockEqualsRandomBlockSplits)
{
    for (bool linear : {false, true})
    {
        auto reference = Stereo(40000, 11);
        auto split = reference;
        Make();
        EverythingOn(*module, linear);
        Run(reference, {40000});
        Make();
        EverythingOn(*module, linear);
        std::mt19937 random(linear ? 1 : 2);
        std::vector<int32_t> blocks;
        for (int32_t i = 0; i < 200; ++i)
            blocks.push_back(int32_t(random() % 700) + 1);
        blocks[0] = 40000 - 1; // the ramps of the first block: one block in both runs
        Run(split, blocks);
        double worst = 0, peak = 0;
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < reference[c].size(); ++i)
            {
                worst = std::max(worst, double(std::fabs(reference[c][i] - split[c][i])));
                peak = std::max(peak, double(std::fabs(reference[c][i])));
            }
        EXPECT_GT(peak, 0.1);
        EXPECT_LT(worst, 1e-5) << "linear " << linear;
    }
}

TEST_F(LowhavenFixture, ProcessingAndReconfiguringAllocateNothing)
{
    if (!thrumwell::test::AllocationCountingAvailable())
        GTEST_SKIP();
    for (bool linear : {false, true})
    {
        Make();
        EverythingOn(*module, linear);
        auto signal = Stereo(20000, 9);
        const std::vector<int32_t> blocks = {64, 1024, 4096, 333};
        MNoWaitScope audioThread;
        thrumwell::test::AllocationCounter counter;
        Run(signal, blocks);
        module->range.SetNumber(70);
        module->separation.value.Index() = 6;
        *module->linearPhase.valuePtr = linear ? 0 : 1;
        module->ParametersChanged();
        Run(signal, blocks);
        // The voices paused at a wet of zero and started again.
        module->wet.processingStorage = 0;
        Run(signal, blocks);
        module->wet.processingStorage = 0.7;
        Run(signal, blocks);
        EXPECT_EQ(counter.Allocations(), 0) << "linear " << linear;
    }
}

TEST_F(LowhavenFixture, WetZeroSilencesTheVoicesAndSoloKeepsTheBass)
{
    Make();
    EverythingOn(*module, false);
    module->wet.SetNumber(0);
    module->dry.SetNumber(0);
    *module->soloBass.valuePtr = 1;
    module->gainIn.SetNumber(0);
    module->ParametersChanged();
    auto signal = Stereo(4096, 13);
    Run(signal, {512});
    for (float x : signal[1])
        ASSERT_EQ(x, 0.0f);
}

// At a wet of zero the voices are skipped: the output equals, sample for sample, the output
// with every voice switched off.
TEST_F(LowhavenFixture, WetZeroGivesTheOutputOfNoVoices)
{
    std::vector<std::vector<float>> outputs;
    for (bool voices : {true, false})
    {
        Make();
        EverythingOn(*module, false);
        module->wetHighPass.SetNumber(20);
        *module->bassEnabled.valuePtr = *module->subEnabled.valuePtr = *module->sub2Enabled.valuePtr =
            voices ? 1 : 0;
        module->ParametersChanged();
        module->wet.processingStorage = module->wet.rampStart = 0;
        auto signal = Stereo(6000, 31);
        Run(signal, {64, 333, 1024});
        outputs.push_back(signal[0]);
        outputs.push_back(signal[1]);
    }
    EXPECT_EQ(outputs[0], outputs[2]);
    EXPECT_EQ(outputs[1], outputs[3]);
}

// A DC offset on the input leaves the sub-octave as it is: the divider reads the bass without
// it (the offset moved the zero crossings: 0.05 raised the sub-octave by 0.3 dB here, 0.2 by
// 2 dB, and through the product's chain 0.2 left none).
TEST_F(LowhavenFixture, ADCOffsetLeavesTheSubOctave)
{
    constexpr double kRate = 48000;
    std::vector<double> levels;
    for (float offset : {0.0f, 0.05f, -0.05f, 0.2f})
    {
        Make(kRate);
        *module->subEnabled.valuePtr = 1;
        *module->sub2Enabled.valuePtr = *module->bassEnabled.valuePtr = 0;
        module->ParametersChanged();
        module->wet.processingStorage = module->wet.rampStart = 0.7;
        std::vector<std::vector<float>> signal(2, std::vector<float>(size_t(2 * kRate)));
        for (size_t i = 0; i < signal[0].size(); ++i)
            signal[0][i] = signal[1][i] = float(offset + 0.25 * std::sin(2 * M_PI * 55 * double(i) / kRate));
        Run(signal, {512});
        // The 27.5 Hz component over the second second (a whole number of its periods).
        double re = 0, im = 0;
        const size_t from = size_t(kRate), n = size_t(kRate);
        for (size_t i = 0; i < n; ++i)
        {
            const double w = 2 * M_PI * 27.5 * double(i) / kRate;
            re += signal[0][from + i] * std::cos(w);
            im += signal[0][from + i] * std::sin(w);
        }
        levels.push_back(20 * std::log10(2 * std::hypot(re, im) / double(n) + 1e-30));
        EXPECT_NEAR(levels.back(), levels.front(), 0.1) << "offset " << offset;
    }
    EXPECT_GT(levels.front(), -40.0);
}

// The voices run at a wet, pause at zero and come back. The return starts from fresh voice
// states (their filters from silence) faded in by the wet's ramp from zero: the synthesised
// part (the output less that of a twin kept at zero) comes back with no harsher step or kink
// than it left with. Resuming from the states held since the pause kinks twice as hard.
TEST_F(LowhavenFixture, WetLeavingZeroFadesTheVoicesInFromFreshStates)
{
    const size_t second = 48000, block = 64;
    std::vector<float> bass(3 * second);
    for (size_t i = 0; i < bass.size(); ++i)
        bass[i] = float(0.25 * std::sin(2 * M_PI * 55 * double(i) / 48000) +
                        0.25 * std::sin(2 * M_PI * 110 * double(i) / 48000));
    // Wet 0.7 for a second, zero for a second, 0.7 again; the twin stays at zero.
    std::vector<std::vector<float>> out[2];
    for (int32_t twin = 0; twin < 2; ++twin)
    {
        Make();
        EverythingOn(*module, false);
        out[twin].assign(2, bass);
        for (size_t start = 0; start < bass.size(); start += block)
        {
            const bool zero = twin || (start >= second && start < 2 * second);
            module->wet.processingStorage = zero ? 0.0 : 0.7;
            float* p[2] = {out[twin][0].data() + start, out[twin][1].data() + start};
            module->ProcessBasicPlugin(p, p, int32_t(block));
        }
    }
    std::vector<double> wet(bass.size());
    for (size_t i = 0; i < bass.size(); ++i)
        wet[i] = double(out[0][0][i]) - double(out[1][0][i]);
    // The largest second difference over a range: a step or a kink shows there.
    const auto kink = [&](size_t from, size_t to) {
        double worst = 0;
        for (size_t i = from + 2; i < to; ++i)
            worst = std::max(worst, std::fabs(wet[i] - 2 * wet[i - 1] + wet[i - 2]));
        return worst;
    };
    // The wet high-pass rings out the fade, then nothing is added.
    for (size_t i = second + second / 2; i < 2 * second; ++i)
        ASSERT_NEAR(wet[i], 0.0, 1e-6) << i;
    const double left = kink(second - 2, second + 16 * block);
    const double back = kink(2 * second - 2, 2 * second + 16 * block);
    ASSERT_GT(left, 1e-4);
    EXPECT_LE(back, left);
}

TEST_F(LowhavenFixture, DryGainRampsItsSquareAcrossTheBlockWhereItMoves)
{
    // First-order split, solo: a settled DC input is the lower band itself.
    MakeBandsOnly(48000, 0, false);
    *module->soloBass.valuePtr = 1;
    module->ParametersChanged();
    std::vector<std::vector<float>> dc(2, std::vector<float>(48000, 1.0f));
    Run(dc, {4096});
    ASSERT_NEAR(dc[0].back(), 1.0, 1e-5);
    *module->dry.processingValue = 0.5;
    std::vector<std::vector<float>> block(2, std::vector<float>(256, 1.0f));
    Run(block, {256});
    for (int32_t i = 0; i < 256; ++i)
        EXPECT_NEAR(block[0][size_t(i)], 1.0 + i * (0.25 - 1.0) / 256, 1e-5) << i;
    block.assign(2, std::vector<float>(256, 1.0f));
    Run(block, {256});
    EXPECT_NEAR(block[0][0], 0.25, 1e-5);
}

TEST_F(LowhavenFixture, ResetFollowsTheChannelCountWithClearedStates)
{
    Make(48000, 1);
    for (bool linear : {false, true})
        for (int32_t channels : {3, 1, 2})
        {
            *module->linearPhase.valuePtr = linear ? 1 : 0;
            module->ParametersChanged();
            std::vector<std::vector<float>> noise(size_t(module->channelCount), Noise(3000, 17, 0.5f));
            Run(noise, {256}); // leaves history in the states
            module->channelCount = channels;
            module->Reset();
            // The same input on every channel: every channel starts from the same silence.
            std::vector<std::vector<float>> signal(size_t(channels), Noise(6000, 21, 0.5f));
            Run(signal, {500});
            for (int32_t c = 1; c < channels; ++c)
                ASSERT_EQ(signal[size_t(c)], signal[0]) << channels << " linear " << linear;
        }
}

TEST(LowhavenRegistry, TheRegistryBuildsTheModule)
{
    LowhavenModule::Register();
    MModuleType type(MString("Lowhaven"), MString("Lowhaven"), MString(), MString("Special"), nullptr, 1, 1,
                     false);
    std::unique_ptr<MAudioPlugin> made(
        type.CreateModule(MInstanceDescriptor{nullptr, "MLowhaven", "Special"}));
    auto* module = dynamic_cast<LowhavenModule*>(made.get());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->range.value.GetNumber(), 100.0);
    EXPECT_EQ(module->modulatorCount, 4);
    MModuleType::InstallModuleCreator(MString("Lowhaven"), nullptr);
}

} // namespace
