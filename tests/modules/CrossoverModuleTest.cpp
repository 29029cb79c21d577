/*
 * Checks how a crossover module splits stereo sound into two to six bands, down to bit-exact
 * comparisons between two runs. Make builds a fresh module with a fixed test signal, a test then
 * edits parameters and calls ParametersChanged where the edit must reconfigure the engines, and
 * Run sends one block through ProcessBasicPlugin. Filter and spectral state lives on in the module
 * from one Run to the next, so two outputs can be compared only after the same number of blocks
 * since Make. BandSum replaces Run where an impulse has to be followed for thousands of samples.
 * Further tests cover saving and loading mutes, latency reports, allocation while processing and
 * creation through the registry.
 */
#include "support/AllocationCounter.h"

#include "core/text/MUnitText.h"
#include "dsp/crossovers/MSpatialSplit.h"
#include "modular/host/MModuleType.h"
#include "modules/crossover/CrossoverModule.h"
#include "storage/settings/MXMLItem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Length of every fixture buffer and of every block that Run passes on, so sample indices in the
// tests must stay below it.
constexpr int32_t kBlock = 256;

// The number in the key is the zero-based index into mutes, so mutes[1] is stored as "Mute1",
// while the parameter names count from one ("BandLimit1" is bandLimits[0]).
MString MuteKey(int32_t i)
{
    MString key("Mute");
    key.Append(MString::FromInteger(i, 10, 0, u'0'));
    return key;
}

// Band limit value (log10 Hz) whose normalised position is x.
double LimitAt(double x)
{
    // Inverts normalised = value / 3 - 0.43367. For x = 0 the value is 1.30103 (20 Hz), for x =
    // 0.5 it is 2.80103 (about 632 Hz) and for x = 1 it is 4.30103 (20 kHz).
    return (x + 0.4336766652213271) * 3;
}

// Make has to come before Run or Band: until then there is no module and the buffers are empty.
// Calling it again within a test drops the old module with all its state and refills the input,
// which gives a comparison run the same start.
class CrossoverFixture : public ::testing::Test
{
protected:
    // The order matters: CreateParameters fills the parameter lists, the channel count, rates,
    // band count and type are set next, and Reset and ParametersChanged then configure the engines
    // from them. Anything a test changes afterwards starts from this configured state.
    void Make(int32_t bands, int32_t type, double rate = 48000)
    {
        module = std::make_unique<CrossoverModule>(MInstanceDescriptor{nullptr, "CrossoverModule", "Filter"});
        module->CreateParameters();
        module->channelCount = module->processingChannelCount = 2;
        module->sampleRate = module->processingRate = rate;
        module->outputBusCount = bands;
        module->type.value.Index() = type;
        module->Reset();
        module->ParametersChanged();
        for (int32_t c = 0; c < 2; ++c)
        {
            in[c].assign(kBlock, 0);
            // The slow sine runs twice as fast in channel 1, so the channels differ and a swap
            // would show. The peak stays within 0.5, and sample 0 is zero in both channels.
            for (int32_t i = 0; i < kBlock; ++i)
                in[c][size_t(i)] = float(0.4 * std::sin(0.05 * i * (c + 1)) + 0.1 * std::sin(1.3 * i));
        }
        // The input never exceeds 0.5, so 9 marks samples that were never written; a muted band,
        // for example, must really be filled with zeros to pass.
        out.assign(size_t(bands * 2), std::vector<float>(kBlock, 9.0f));
    }
    // Sends the same input block each time while the module's state moves on, so a second Run
    // generally gives other samples than the first.
    void Run()
    {
        float* ip[2] = {in[0].data(), in[1].data()};
        // Room for six bands of two channels. Entries past the bands in use stay null.
        float* op[12] = {};
        for (size_t k = 0; k < out.size(); ++k)
            op[k] = out[k].data();
        module->ProcessBasicPlugin(ip, op, kBlock);
    }
    // Outputs are ordered by band and then by channel: Band(1, 0) is out[2], the buffer passed as
    // op[2].
    std::vector<float>& Band(int32_t band, int32_t channel) { return out[size_t(band * 2 + channel)]; }

    std::unique_ptr<CrossoverModule> module;
    std::vector<float> in[2];
    std::vector<std::vector<float>> out;
};

TEST_F(CrossoverFixture, ParametersOfSixPossibleOutputs)
{
    // Only two outputs are routed here, yet the parameters for six bands, and the five limits
    // between them, must all exist.
    Make(2, CrossoverModule::Analog);
    ASSERT_EQ(module->bandLimits.size(), 5u);
    ASSERT_EQ(module->bandGains.size(), 6u);
    EXPECT_EQ(module->bandLimits[0]->displayName, MString("Band limit 1"));
    EXPECT_EQ(module->bandLimits[0]->shortId, MString4("BandLimit1"));
    EXPECT_EQ(module->bandGains[5]->shortId, MString4("BandGain6"));
    // The value is log10 of the frequency: 10^1.80103 is about 63.2 Hz. The last limit, at 6324.6
    // Hz, lies two decades above the first.
    EXPECT_NEAR(module->bandLimits[0]->GetProcessingNumber(), 1.80103, 1e-5);
    EXPECT_NEAR(std::pow(10.0, module->bandLimits[4]->GetProcessingNumber()), 6324.6, 0.1);
    EXPECT_EQ(module->type.GetValueText(), MString("Analog"));
    EXPECT_EQ(module->slope.GetValueText(), MString("24dB/oct"));
    EXPECT_EQ(module->levelValue.flags0 & MParameter::F0MarksOwner, 0);
    EXPECT_NE(module->slope.flags0 & MParameter::F0MarksOwner, 0);
    // A second creation neither duplicates nor loses a parameter in the list.
    const int32_t listed = module->parameterList.GetCount();
    module->CreateParameters();
    EXPECT_EQ(module->parameterList.GetCount(), listed);
}

TEST(CrossoverSizes, NearestPowerOfTwoTakesTheSmallerOnATie)
{
    EXPECT_EQ(CrossoverModule::NearestPowerOfTwo(1882), 2048);
    // 6144 is 2048 away from both 4096 and 8192, so the smaller wins; one more, 6145, is nearer to
    // 8192.
    EXPECT_EQ(CrossoverModule::NearestPowerOfTwo(6144), 4096);
    EXPECT_EQ(CrossoverModule::NearestPowerOfTwo(6145), 8192);
    EXPECT_EQ(CrossoverModule::NearestPowerOfTwo(3072), 2048);
    EXPECT_EQ(CrossoverModule::NearestPowerOfTwo(2048), 2048);
}

// FFT size, latency and tail of every type at three rates.
TEST_F(CrossoverFixture, LatencyAndTailPerTypeAndRate)
{
    // Slope is an index into the slope list, while latency and tail are in samples.
    struct Case
    {
        int32_t type, slope;
        double resolution, rate;
        int32_t latency, tail;
    };
    // The filter types delay by one and a half times the FFT size, so 2048 points give 3072, and
    // the spectral types by the size itself; both have a tail of twice the latency. Sizes grow
    // with the rate before rounding: 2048 * 44100 / 48000 is about 1882, which rounds back to
    // 2048.
    const Case cases[] = {
        {CrossoverModule::Analog, 3, 0.5, 44100, 0, 4096},
        {CrossoverModule::Analog, 7, 0.5, 96000, 0, 4096},
        {CrossoverModule::AnalogLP, 0, 0.5, 48000, 0, 4096}, // works as "Analog"
        {CrossoverModule::AnalogLP, 1, 0.5, 96000, 0, 4096},
        {CrossoverModule::AnalogLP, 3, 0.5, 48000, 3072, 6144},    // 2048-point filter
        {CrossoverModule::AnalogLP, 5, 0.5, 48000, 6144, 12288},   // 4096
        {CrossoverModule::AnalogLP, 6, 0.5, 48000, 6144, 12288},   // 6144 ties: 4096
        {CrossoverModule::AnalogLP, 6, 0.5, 44100, 6144, 12288},   // 5645: 4096
        {CrossoverModule::AnalogLP, 6, 0.5, 96000, 12288, 24576},  // 12288 ties: 8192
        {CrossoverModule::AnalogLP, 7, 0.5, 48000, 12288, 24576},  // 8192
        {CrossoverModule::LinearPhase, 3, 0.5, 44100, 3072, 6144}, // 1882: 2048
        {CrossoverModule::LinearPhase, 3, 0.5, 48000, 3072, 6144},
        {CrossoverModule::LinearPhase, 3, 0.5, 96000, 6144, 12288},
        {CrossoverModule::Hybrid, 3, 0.5, 48000, 3072, 6144},
        {CrossoverModule::Level, 3, 0.5, 48000, 0, 0},
        {CrossoverModule::Panorama, 3, 0.5, 96000, 0, 0},
        {CrossoverModule::MidSide, 3, 0.5, 44100, 0, 0},
        {CrossoverModule::Spectrum, 3, 0.5, 44100, 2048, 4096},
        {CrossoverModule::Spectrum, 3, 0.5, 48000, 2048, 4096},
        {CrossoverModule::Spectrum, 3, 0.5, 96000, 4096, 8192},
        {CrossoverModule::Spectrum, 3, 0.0, 48000, 512, 1024},
        {CrossoverModule::Spectrum, 3, 1.0, 48000, 8192, 16384},
        {CrossoverModule::TonalTransient, 3, 0.5, 48000, 2048, 4096},
        {9, 3, 0.5, 48000, 2048, 4096}, // "Reserved 1" acts as "Tonal/Transient"
    };
    for (const Case& k : cases)
    {
        Make(2, k.type, k.rate);
        // Make has already configured the module with the default slope and resolution, so these
        // edits count only after the second ParametersChanged.
        module->slope.value.Index() = k.slope;
        module->spectralResolution.SetNumber(k.resolution);
        module->ParametersChanged();
        EXPECT_EQ(module->GetLatency(), k.latency) << k.type << " slope " << k.slope << " at " << k.rate;
        EXPECT_EQ(module->GetTailSize(), k.tail) << k.type << " slope " << k.slope << " at " << k.rate;
    }
}

// A band gain edit reconfigures the module but must not restart the engines: the output goes
// on as if nothing but the gain had changed.
TEST_F(CrossoverFixture, BandGainChangeKeepsTheEnginesRunning)
{
    for (int32_t type : {CrossoverModule::LinearPhase, CrossoverModule::Spectrum, CrossoverModule::Analog})
    {
        std::vector<float> band0[2];
        // Pass 0 is the undisturbed reference; pass 1 edits the gain of band 1 after two of the
        // four blocks.
        for (int32_t edit = 0; edit < 2; ++edit)
        {
            Make(2, type);
            for (int32_t block = 0; block < 4; ++block)
            {
                if (edit && block == 2)
                {
                    module->bandGains[1]->SetNumber(-6);
                    module->ParametersChanged();
                }
                Run();
            }
            // Band 0 is compared because its own gain was not touched, so its last block has to
            // match the reference bit for bit.
            band0[edit] = Band(0, 0);
        }
        EXPECT_EQ(band0[0], band0[1]) << type;
    }
    // Leaving a type and coming back keeps its latency.
    Make(2, CrossoverModule::LinearPhase);
    module->type.value.Index() = CrossoverModule::Level;
    module->ParametersChanged();
    module->type.value.Index() = CrossoverModule::LinearPhase;
    module->ParametersChanged();
    EXPECT_EQ(module->GetLatency(), 3072);
}

// With a single band there is nothing to split: even the spectral type then reports no latency and
// copies the input exactly.
TEST_F(CrossoverFixture, OneBandPassesTheInputOnTheFirstOutput)
{
    Make(1, CrossoverModule::Spectrum);
    EXPECT_EQ(module->GetLatency(), 0);
    Run();
    EXPECT_EQ(Band(0, 0), in[0]);
    EXPECT_EQ(Band(0, 1), in[1]);
}

// Every parameter that moves the latency gets it reported once, at the end of the change.
TEST_F(CrossoverFixture, EveryLatencyChangeIsReported)
{
    // A change leaves its last edit unapplied, because the loop below calls ParametersChanged
    // itself and counts what that one call reports.
    struct Case
    {
        const char* what;
        void (*change)(CrossoverModule&);
    };
    const Case cases[] = {
        {"type", [](CrossoverModule& m) { m.type.value.Index() = CrossoverModule::LinearPhase; }},
        {"resolution",
         [](CrossoverModule& m) {
             // Resolution matters only to a spectral type, so that type is applied first; taking
             // the due flag and zeroing the counter keeps this preparation out of the count.
             m.type.value.Index() = CrossoverModule::Spectrum;
             m.ParametersChanged();
             m.TakeLatencyCheckDue();
             m.latencyReports = 0;
             m.spectralResolution.SetNumber(1);
         }},
        {"slope",
         [](CrossoverModule& m) {
             m.type.value.Index() = CrossoverModule::AnalogLP;
             m.ParametersChanged();
             m.TakeLatencyCheckDue();
             m.latencyReports = 0;
             m.slope.value.Index() = 7;
         }},
        {"band count",
         [](CrossoverModule& m) {
             // Starts from one band, which has no latency, and goes to three. The new bus count
             // needs a Reset, but the latency must not move until the ParametersChanged in the
             // loop.
             m.type.value.Index() = CrossoverModule::Spectrum;
             m.outputBusCount = 1;
             m.Reset();
             m.ParametersChanged();
             m.TakeLatencyCheckDue();
             m.latencyReports = 0;
             m.outputBusCount = 3;
             m.Reset();
         }},
        {"rate",
         [](CrossoverModule& m) {
             m.type.value.Index() = CrossoverModule::LinearPhase;
             m.ParametersChanged();
             m.TakeLatencyCheckDue();
             m.latencyReports = 0;
             // No Reset follows, so ParametersChanged alone has to notice the new rate and pick a
             // larger filter.
             m.sampleRate = m.processingRate = 96000;
         }},
    };
    for (const Case& k : cases)
    {
        Make(2, CrossoverModule::Analog);
        // Make has configured the module already; this clears what that left pending, so that only
        // the tested change is counted.
        module->TakeLatencyCheckDue();
        module->latencyReports = 0;
        k.change(*module);
        // Read after the edit but before the update, so it is still the latency of the old
        // configuration.
        const int32_t before = module->GetLatency();
        module->ParametersChanged();
        EXPECT_NE(module->GetLatency(), before) << k.what;
        EXPECT_EQ(module->latencyReports, 1) << k.what;
        // Taking the flag also lowers it, which is why it must still be down after the idle update
        // below.
        EXPECT_TRUE(module->TakeLatencyCheckDue()) << k.what;
        // Nothing new: nothing reported.
        module->ParametersChanged();
        EXPECT_EQ(module->latencyReports, 1) << k.what;
        EXPECT_FALSE(module->IsLatencyCheckDue()) << k.what;
    }
}

TEST(CrossoverSizes, SplitFrequenciesStayBelowNyquist)
{
    // The first argument is log10 of the frequency. A value of 1.0 means 10 Hz and is raised to 20
    // Hz; 20 kHz at a rate of 22050 has to come out below 11025 Hz.
    EXPECT_DOUBLE_EQ(CrossoverModule::SplitFrequency(std::log10(20000.0), 48000), 20000);
    EXPECT_DOUBLE_EQ(CrossoverModule::SplitFrequency(1.0, 48000), 20);
    EXPECT_LT(CrossoverModule::SplitFrequency(std::log10(20000.0), 22050), 11025);
    EXPECT_LT(CrossoverModule::SplitFrequency(std::log10(15000.0), 32000), 16000);
}

// A long run of one channel through the module: an impulse at sample 0, the bands summed.
std::vector<double> BandSum(CrossoverModule& module, int32_t bands, int32_t length)
{
    const int32_t block = 512;
    std::vector<float> in(block), out(size_t(bands * 2 * block));
    std::vector<double> sum;
    // Both input channels read the same buffer, while each output has a stretch of its own. Only
    // channel 0 of each band goes into the sum.
    float* ip[2] = {in.data(), in.data()};
    float* op[12] = {};
    for (int32_t k = 0; k < bands * 2; ++k)
        op[k] = out.data() + k * block;
    // Works in whole blocks, so the result is as long as length rounded up to a multiple of 512.
    // The callers pass multiples, which keeps the result as long as their reference.
    for (int32_t done = 0; done < length; done += block)
    {
        // Clearing before every block also removes the 1 that the first block put in, so the
        // module gets a single impulse.
        std::fill(in.begin(), in.end(), 0.0f);
        if (done == 0)
            in[0] = 1;
        module.ProcessBasicPlugin(ip, op, block);
        for (int32_t i = 0; i < block; ++i)
        {
            double v = 0;
            for (int32_t b = 0; b < bands; ++b)
                v += op[b * 2][i];
            sum.push_back(v);
        }
    }
    return sum;
}

TEST_F(CrossoverFixture, AnalogBandsSumToTheAllPassOfTheSplits)
{
    for (int32_t slopeIndex = 3; slopeIndex <= 7; ++slopeIndex)
        for (int32_t bands = 2; bands <= 6; ++bands)
        {
            Make(bands, CrossoverModule::Analog);
            module->slope.value.Index() = slopeIndex;
            module->ParametersChanged();
            // Long enough for the steepest split at 63 Hz to ring out.
            const int32_t length = 16384;
            const std::vector<double> sum = BandSum(*module, bands, length);
            // The reference: the impulse through the all-pass stages of every split.
            MBandSplitState state;
            // The reference uses the module's own configured filters but a separate state, so the
            // blocks already run through the module do not affect it. The state needs its band
            // count and work space before processing.
            state.SetBandCount(bands);
            state.ReserveWork(length);
            // allPass is copied while impulse is still all zeros; the 1 is set only afterwards.
            std::vector<float> impulse(size_t(length), 0.0f), allPass(impulse);
            impulse[0] = 1;
            module->filterNetwork.ProcessAllPass(state, 0, impulse.data(), allPass.data(), length);
            double error = 0, energy = 0;
            for (size_t i = 0; i < sum.size(); ++i)
            {
                error = std::max(error, std::fabs(sum[i] - allPass[i]));
                // An all-pass changes phase but not energy, so the squares must add up to the 1 of
                // the unit impulse. A sum cut off before the filters ring out would fall short.
                energy += sum[i] * sum[i];
            }
            EXPECT_LT(error, 1e-4) << "slope " << slopeIndex << ", " << bands << " bands";
            EXPECT_NEAR(energy, 1.0, 1e-3) << "slope " << slopeIndex << ", " << bands << " bands";
        }
}

TEST_F(CrossoverFixture, LinearPhaseBandsSumToTheDelayedImpulse)
{
    for (int32_t type : {CrossoverModule::LinearPhase, CrossoverModule::Hybrid, CrossoverModule::AnalogLP})
        for (int32_t bands : {2, 4, 6})
        {
            Make(bands, type);
            const int32_t latency = module->GetLatency();
            // With no latency there would be no delayed impulse to look for, so the test stops
            // here.
            ASSERT_GT(latency, 0);
            // Runs 1024 samples past the expected impulse, so that ringing on both sides of it
            // counts as error.
            const std::vector<double> sum = BandSum(*module, bands, latency + 1024);
            double error = 0;
            for (size_t i = 0; i < sum.size(); ++i)
                error = std::max(error, std::fabs(sum[i] - (int32_t(i) == latency ? 1.0 : 0.0)));
            // "AnalogLP" is allowed ten times the error of the other two types, 0.02 against
            // 0.002.
            EXPECT_LT(error, type == CrossoverModule::AnalogLP ? 2e-2 : 2e-3)
                << type << ", " << bands << " bands";
            EXPECT_NEAR(sum[size_t(latency)], 1.0, type == CrossoverModule::AnalogLP ? 2e-2 : 2e-3) << type;
        }
}

TEST_F(CrossoverFixture, AnalogLPWithFirstOrderSlopesIsAnalog)
{
    for (int32_t slopeIndex : {0, 1})
    {
        std::vector<float> outputs[2];
        for (int32_t type : {CrossoverModule::Analog, CrossoverModule::AnalogLP})
        {
            Make(3, type);
            module->slope.value.Index() = slopeIndex;
            module->ParametersChanged();
            EXPECT_EQ(module->GetLatency(), 0);
            Run();
            // The type itself is the index, so Analog and AnalogLP have to be 0 and 1. Band 1 of
            // three is shaped by both splits.
            outputs[type] = Band(1, 0);
        }
        EXPECT_EQ(outputs[0], outputs[1]) << slopeIndex;
    }
}

TEST_F(CrossoverFixture, OutputsThatShareTheInputBufferStillSplitTheInput)
{
    for (int32_t type : {CrossoverModule::Analog, CrossoverModule::LinearPhase, CrossoverModule::Level,
                         CrossoverModule::MidSide})
    {
        Make(2, type);
        // The first block only moves the state on; the second is the one compared, and the shared
        // run below likewise has one block behind it.
        Run();
        Run();
        // Copies, because the next Make replaces the output buffers.
        const std::vector<float> expected[2] = {Band(1, 0), Band(1, 1)};
        Make(2, type);
        Run();
        // Band 0 written over the input.
        std::vector<float> shared[2] = {in[0], in[1]};
        float* ip[2] = {shared[0].data(), shared[1].data()};
        // If band 1 were made from the buffer after band 0 had been written to it, it would be
        // split from band 0 instead of the input and differ from the expected block.
        float* op[4] = {shared[0].data(), shared[1].data(), Band(1, 0).data(), Band(1, 1).data()};
        module->ProcessBasicPlugin(ip, op, kBlock);
        EXPECT_EQ(Band(1, 0), expected[0]) << type;
        EXPECT_EQ(Band(1, 1), expected[1]) << type;
    }
}

TEST_F(CrossoverFixture, LevelSplitGivesMinusSixAtTheSplitAndUnityInsideTheBand)
{
    const double split = 20 * std::log10(0.25); // normalised split 0.5
    const double e = 10 * 0.125 + 0.1;          // "Level slope" 0.5
    struct Case
    {
        double control; // dB
        double band0, band1;
    };
    // At the split, about -12.04 dB, both bands are at -6 dB. A control 6 / 1.35 = 4.44 dB higher
    // moves each gain by 6 dB: band 0 falls to -12 dB and band 1 reaches 0 dB. The third case
    // mirrors this.
    for (const Case& k : {Case{split, -6, -6}, Case{split + 6 / e, -12, 0}, Case{split - 6 / e, 0, -12}})
    {
        Make(2, CrossoverModule::Level);
        module->bandLimits[0]->SetNumber(LimitAt(0.5));
        // The level value is the square root of the amplitude: -12.04 dB is an amplitude of 0.25
        // and so a value of 0.5.
        const double x = std::sqrt(std::pow(10.0, k.control / 20));
        module->levelValue.SetNumber(x);
        // Without this the first block would ramp from the earlier level to x, and the constant
        // gains expected below would not hold.
        module->previousLevel = x;
        module->ParametersChanged();
        Run();
        for (int32_t i = 0; i < kBlock; i += 17)
        {
            EXPECT_NEAR(Band(0, 1)[size_t(i)], in[1][size_t(i)] * std::pow(10.0, k.band0 / 20), 1e-6)
                << k.control;
            EXPECT_NEAR(Band(1, 0)[size_t(i)], in[0][size_t(i)] * std::pow(10.0, k.band1 / 20), 1e-6)
                << k.control;
        }
    }
}

TEST_F(CrossoverFixture, LevelValueRampsAcrossOneBlock)
{
    Make(2, CrossoverModule::Level);
    module->bandLimits[0]->SetNumber(LimitAt(0.5));
    module->ParametersChanged();
    // Set without ParametersChanged: the block itself picks up the new level and ramps to it from
    // previousLevel.
    module->levelValue.SetNumber(0.9);
    // With a constant input of 1 the output samples are the gain itself; 0.5012 is -6 dB.
    std::fill(in[0].begin(), in[0].end(), 1.0f);
    Run();
    // From 0.5 (both at -6 dB) towards 0.9, where band 1 is open.
    EXPECT_NEAR(Band(1, 0)[0], 0.5012, 1e-3);
    EXPECT_GT(Band(1, 0)[kBlock - 1], 0.99f);
    EXPECT_EQ(module->previousLevel, 0.9);
}

TEST_F(CrossoverFixture, StereoSplitWeightsAndPassThroughOnMono)
{
    Make(3, CrossoverModule::Panorama);
    module->bandLimits[0]->SetNumber(LimitAt(0.25));
    module->bandLimits[1]->SetNumber(LimitAt(0.75));
    module->ParametersChanged();
    // A reference into the current module, so it follows the weights through the runs and must not
    // be used after the Make further down.
    const MSpatialSplit& s = module->stereoSplitter;
    // The a weights apply to channel 0 and the b weights to channel 1. Each set adds up to 1, so
    // the three bands together give the input back, and one set mirrors the other.
    const double a[3] = {0.5, 0.375, 0.125}, b[3] = {0.125, 0.375, 0.5};
    for (int32_t k = 0; k < 3; ++k)
    {
        EXPECT_NEAR(s.weightsA[size_t(k)], a[k], 1e-6);
        EXPECT_NEAR(s.weightsB[size_t(k)], b[k], 1e-6);
    }
    Run(); // the new weights ramp in over this block
    EXPECT_TRUE(s.changed[0] == 0 && s.changed[2] == 0);
    Run();
    EXPECT_NEAR(Band(1, 0)[5], in[0][5] * 0.375, 1e-6);
    EXPECT_NEAR(Band(2, 1)[5], in[1][5] * 0.5, 1e-6);

    Make(2, CrossoverModule::MidSide);
    // Changed after the module was configured: the block must look at the channel count itself and
    // pass the single channel through to band 0.
    module->channelCount = 1;
    Run();
    EXPECT_EQ(Band(0, 0), in[0]);
}

TEST_F(CrossoverFixture, ZeroDecibelBandGainLeavesTheEngineOutputBitIdentical)
{
    Make(2, CrossoverModule::MidSide);
    Run();
    // A copy, so that processing with it leaves the module's own splitter as it was.
    MSpatialSplit reference = module->stereoSplitter;
    std::vector<float> l(kBlock), r(kBlock);
    for (int32_t band = 0; band < 2; ++band)
    {
        ProcessSpatialBand(reference, band, in[0].data(), in[1].data(), l.data(), r.data(), kBlock);
        EXPECT_EQ(Band(band, 0), l);
        EXPECT_EQ(Band(band, 1), r);
    }
    // The gain applies from the next block without ParametersChanged and without a ramp. The
    // factor is exp(6 * ln(10) / 20), about 1.995, and r still holds band 1 from the last pass of
    // the loop above.
    module->bandGains[1]->SetNumber(6);
    Run();
    for (int32_t i = 0; i < kBlock; i += 31)
        EXPECT_FLOAT_EQ(Band(1, 1)[size_t(i)], r[size_t(i)] * float(std::exp(6 * 0.11512925464970228)));
}

TEST_F(CrossoverFixture, MutedSpectralBandZeroStillMovesTheSplitter)
{
    std::vector<float> band1[2];
    for (bool mute : {false, true})
    {
        Make(2, CrossoverModule::Spectrum);
        module->spectralResolution.SetNumber(0); // 512 points
        module->ParametersChanged();
        module->mutes[0] = mute;
        // Six blocks are 1536 samples, well past the 512 of latency, so band 1 carries sound by
        // then.
        for (int32_t block = 0; block < 6; ++block)
            Run();
        band1[mute] = Band(1, 0);
        if (mute)
        {
            for (float v : Band(0, 0))
                EXPECT_EQ(v, 0.0f);
        }
    }
    // Making band 0 also moves on the state that band 1 is made from. If a mute skipped that work,
    // band 1 would come out different.
    EXPECT_EQ(band1[0], band1[1]);
    float energy = 0;
    for (float v : band1[0])
        energy += v * v;
    // Two silent outputs would be equal as well, so the comparison above means something only if
    // band 1 has sound.
    EXPECT_GT(energy, 0.0f);

    Make(2, CrossoverModule::Spectrum);
    module->mutes[1] = 1;
    Run();
    for (float v : Band(1, 1))
        EXPECT_EQ(v, 0.0f);
}

TEST_F(CrossoverFixture, BandLimitTextFollowsTheType)
{
    Make(2, CrossoverModule::Analog);
    MBandLimitParameter& limit = *module->bandLimits[0];
    limit.SetNumber(3);
    EXPECT_EQ(limit.GetValueText(), FormatFrequency(1000));
    // log10 of 2000 is 3.30103, which is normalised to 3.30103 / 3 - 0.43367 = 0.6667.
    EXPECT_NEAR(limit.TextToNormalized(MString("2 kHz")), limit.value.ValueToNormalized(std::log10(2000.0)),
                1e-9);
    module->type.value.Index() = CrossoverModule::Panorama;
    module->ParametersChanged();
    limit.SetNumber(LimitAt(0.5));
    EXPECT_EQ(limit.GetValueText(), MString("center"));
    module->type.value.Index() = CrossoverModule::Level;
    module->ParametersChanged();
    // Compares addresses: the limit has to use the converter object held by this module, not
    // merely one like it.
    EXPECT_EQ(limit.GetConverter(), &module->decibelConverter);
    module->type.value.Index() = CrossoverModule::TonalTransient;
    module->ParametersChanged();
    EXPECT_EQ(limit.GetConverter(), &module->percentConverter);
}

TEST_F(CrossoverFixture, MuteKeysAreWrittenOnlyForMutedBands)
{
    Make(2, CrossoverModule::Analog);
    {
        MXMLItem root("settings");
        MStoreContext save{MStoreContext::Save, &root};
        module->Store(save);
        for (int32_t i = 0; i < 6; ++i)
            EXPECT_FALSE(root.HasAttribute(MXMLKey(MuteKey(i)))) << i;
    }
    module->mutes[1] = module->mutes[5] = 1; // six keys, also with two routed outputs
    MXMLItem root("settings");
    MStoreContext save{MStoreContext::Save, &root};
    module->Store(save);
    EXPECT_EQ(root.FindAttribute(MXMLKey(MString("Mute1")))->value.ToInt(), 1);
    EXPECT_EQ(root.FindAttribute(MXMLKey(MString("Mute5")))->value.GetKind(), MVariant::Int8);
    EXPECT_FALSE(root.HasAttribute(MXMLKey(MString("Mute0"))));
    // All mutes are cleared before loading, so those found afterwards can only come from the
    // stored keys.
    module->mutes.assign(6, 0);
    MStoreContext load{0, &root};
    module->Store(load);
    EXPECT_EQ(module->mutes, (std::vector<uint8_t>{0, 1, 0, 0, 0, 1}));
}

TEST_F(CrossoverFixture, MuteLoadTable)
{
    struct Case
    {
        const char* text;
        bool subItem, withValue;
        uint8_t expected;
        bool throws;
    };
    // Empty text and text starting with 0 load as unmuted here, anything else as muted, even
    // "yes". A sub-item carries its text in a "value" attribute, and one without it makes the load
    // throw; its text and expected result are then not used.
    const Case cases[] = {
        {"", false, false, 0, false},  {"0", false, false, 0, false}, {"01", false, false, 0, false},
        {"1", false, false, 1, false}, {"2", false, false, 1, false}, {"yes", false, false, 1, false},
        {"1", true, true, 1, false},   {"0", true, true, 0, false},   {"1", true, false, 0, true},
    };
    for (const Case& k : cases)
    {
        Make(2, CrossoverModule::Analog);
        module->mutes[1] = 0;
        module->mutes[2] = 1; // no key: unmuted after the load
        MXMLItem root("settings");
        if (k.subItem)
        {
            MXMLItem* sub = root.AddSubItem(MString("Mute1"));
            if (k.withValue)
                sub->SetAttributeText(MXMLKey(MString("value")), MString::FromCString(k.text));
        }
        else
            root.SetAttributeText(MXMLKey(MString("Mute1")), MString::FromCString(k.text));
        MStoreContext load{0, &root};
        if (k.throws)
        {
            EXPECT_ANY_THROW(module->Store(load)) << k.text;
            continue;
        }
        module->Store(load);
        EXPECT_EQ(module->mutes[1], k.expected) << '"' << k.text << '"' << (k.subItem ? " sub-item" : "");
        EXPECT_EQ(module->mutes[2], 0);
    }
}

TEST_F(CrossoverFixture, ProcessingAllocatesNothing)
{
    if (!thrumwell::test::AllocationCountingAvailable())
        GTEST_SKIP();
    for (int32_t type :
         {CrossoverModule::Analog, CrossoverModule::AnalogLP, CrossoverModule::LinearPhase,
          CrossoverModule::Hybrid, CrossoverModule::Level, CrossoverModule::Panorama,
          CrossoverModule::MidSide, CrossoverModule::Spectrum, CrossoverModule::TonalTransient})
    {
        Make(3, type);
        module->bandGains[2]->SetNumber(-3);
        module->mutes[1] = 1;
        // Runs before the counter exists, so whatever the first block allocates is not counted.
        Run();
        // Makes the level ramp fall inside the counted blocks.
        module->levelValue.SetNumber(0.8);
        thrumwell::test::AllocationCounter counter;
        for (int32_t b = 0; b < 4; ++b)
            Run();
        EXPECT_EQ(counter.Allocations(), 0) << type;
    }
}

TEST(CrossoverRegistry, TheRegistryBuildsTheCrossoverModule)
{
    CrossoverModule::Register();
    MModuleType type(MString("Cross"), MString("Crossover"), MString(), MString("Building blocks"), nullptr,
                     1, -2, false);
    std::unique_ptr<MAudioPlugin> made(
        type.CreateModule(MInstanceDescriptor{nullptr, "CrossoverModule", "Filter"}));
    ASSERT_NE(dynamic_cast<CrossoverModule*>(made.get()), nullptr);
    // Takes the creator out again, because the registration is not tied to any object of this test
    // and would outlast it.
    MModuleType::InstallModuleCreator(MString("Crossover"), nullptr);
}
} // namespace

// A node that works in place (its first band written over its input) splits as one with
// buffers of its own: the module copies such an input before the bands are made from it.
TEST_F(CrossoverFixture, InPlaceSplitsAsWithBuffersOfItsOwn)
{
    for (int32_t type : {int32_t(CrossoverModule::Analog), int32_t(CrossoverModule::AnalogLP),
                         int32_t(CrossoverModule::Spectrum)})
    {
        SCOPED_TRACE(type);
        Make(3, type);
        Run();
        // A copy, since the next Make fills the output buffers anew.
        const std::vector<std::vector<float>> apart = out;
        Make(3, type);
        std::vector<float> original[2] = {in[0], in[1]};
        float* ip[2] = {in[0].data(), in[1].data()};
        // Band 0 goes over the two input buffers; the loop gives bands 1 and 2 buffers of their
        // own, starting at index 2.
        float* op[6] = {in[0].data(), in[1].data()};
        for (size_t k = 2; k < out.size(); ++k)
            op[k] = out[k].data();
        module->ProcessBasicPlugin(ip, op, kBlock);
        EXPECT_EQ(in[0], apart[0]);
        EXPECT_EQ(in[1], apart[1]);
        for (size_t k = 2; k < out.size(); ++k)
            EXPECT_EQ(out[k], apart[k]) << k;
        // Makes sure band 0 was really written over the input, and is not just the input left as
        // it was.
        EXPECT_NE(in[0], original[0]);
    }
}
