/*
 * Drives an audio module block by block and compares its output samples with hand-written
 * recurrences, reference rows read from a text file, or the input itself. The fixture owns one
 * module plus separate input and output buffers. A test builds the module, changes parameters,
 * fills the inputs and runs blocks, and the order matters because levels glide and filters carry
 * state from one block to the next. Some tests open an allocation counter after a warm-up block to
 * show that later blocks leave the heap alone. The last tests cover the module registry, the array
 * containers and a meter tooltip without the fixture.
 */
#include "support/AllocationCounter.h"

#include "modular/host/MModuleType.h"
#include "modules/shared/ModuleArrays.h"
#include "modules/utility/UtilityModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{

// A row of tests/data/utility/expected.txt (make_utility.py): the numbers after its name.
std::vector<double> Reference(const std::string& name)
{
    // The file is opened and scanned from the top on each call, and the first row whose leading
    // word equals the name wins. If the file cannot be opened, the loop ends at once and the test
    // gets a failure plus an empty vector, so a caller that uses at() gets an exception instead of
    // reading past the end.
    std::ifstream file(std::string(THRUMWELL_TEST_DATA) + "/utility/expected.txt");
    std::string line;
    while (std::getline(file, line))
    {
        std::istringstream row(line);
        std::string key;
        row >> key;
        if (key != name)
            continue;
        std::vector<double> values;
        // Extraction stops at the end of the row or at the first word that is not a number, so the
        // row length decides how many values come back.
        for (double v; row >> v;)
            values.push_back(v);
        return values;
    }
    ADD_FAILURE() << "no reference row " << name;
    return {};
}

constexpr double kUtilityRate = 48000;
// 64 samples at 48000 Hz last about 1.33 ms, so a 20 ms glide of 960 samples spans exactly 15
// blocks.
constexpr int32_t kUtilityBlock = 64;

class UtilityFixture : public ::testing::Test
{
protected:
    // Replaces the whole module, so histories, delay lines and glides from an earlier case are
    // gone. Channel count and rates are set before the two set-up calls, which take no arguments
    // and can only find them in the module. Parameters changed after Make have not been through
    // ParametersChanged, which is why several tests call it again.
    void Make(int32_t channels)
    {
        module = std::make_unique<UtilityModule>(MInstanceDescriptor{nullptr, "UtilityModule", "Tools"});
        module->channelCount = channels;
        module->sampleRate = module->processingRate = kUtilityRate;
        module->SetupChannelBuffers();
        module->ParametersChanged();
        // The vectors start at zero, so a Run before any Fill processes silence. Tests use that to
        // let a level change play out before the block they measure.
        in.assign(size_t(channels), std::vector<float>(kUtilityBlock));
        out.assign(size_t(channels), std::vector<float>(kUtilityBlock));
    }
    // Fills the inputs with a deterministic signal that differs per channel.
    void Fill(int32_t block = 0)
    {
        // The phase counts from the start of the signal: block 1 begins at sample 64, so Fill(0),
        // Fill(1) and so on join into one unbroken sine. Channel c turns at 0.1 * (c + 1) radians
        // per sample, which exposes swapped channels, and the 0.1 offset gives the DC blocker
        // something to remove.
        for (size_t c = 0; c < in.size(); ++c)
            for (int32_t i = 0; i < kUtilityBlock; ++i)
                in[c][size_t(i)] =
                    float(0.5 * std::sin(0.1 * (block * kUtilityBlock + i) * double(c + 1)) + 0.1);
    }
    // In place, the inputs are first copied into the output buffers and the same pointer table is
    // passed for both sides. The vectors in `in` are then not handed to the module at all, so they
    // still hold the source signal afterwards. The tables have eight entries, which is the upper
    // limit for the channel count; entries past it stay null.
    void Run(bool inPlace = false)
    {
        // Fixed pointer tables: the allocation test counts everything between its brackets.
        float* ip[8] = {};
        float* op[8] = {};
        for (size_t c = 0; c < in.size(); ++c)
        {
            if (inPlace)
                std::copy(in[c].begin(), in[c].end(), out[c].begin());
            ip[c] = in[c].data();
            op[c] = out[c].data();
        }
        module->ProcessBasicPlugin(inPlace ? op : ip, op, kUtilityBlock);
    }

    std::unique_ptr<UtilityModule> module;
    std::vector<std::vector<float>> in, out;
};

TEST_F(UtilityFixture, DefaultsPassTheInputForAnyChannelCountAndBufferSharing)
{
    for (int32_t channels : {1, 2, 3})
        for (bool inPlace : {false, true})
        {
            Make(channels);
            Fill();
            // Copied before the run because, when the buffers are apart, the module receives
            // pointers to `in` itself. The comparison has no tolerance, so the default settings
            // may not even round a sample.
            const auto expected = in;
            Run(inPlace);
            for (int32_t c = 0; c < channels; ++c)
                EXPECT_EQ(out[size_t(c)], expected[size_t(c)])
                    << channels << " channels, in place " << inPlace;
        }
}

TEST_F(UtilityFixture, GainStandsAtFirstThenGlidesToANewValueAndHolds)
{
    Make(2);
    // Set before the first block, so no earlier level exists to glide from and sample 0 must
    // already carry the full gain.
    module->gain.SetNumber(6);
    const double target = Reference("gain6").at(0);
    // Checks the reference row itself: 10^(6 / 20) is 1.9953. A wrong row would otherwise make
    // every later expectation wrong in the same way.
    ASSERT_NEAR(target, 1.9953, 1e-4);
    // Constant inputs turn each output sample into a direct reading of the gain. The second
    // channel has half the size and the opposite sign, which gives the fixed ratio of -0.5 between
    // the outputs used in the glide loop.
    std::fill(in[0].begin(), in[0].end(), 0.5f);
    std::fill(in[1].begin(), in[1].end(), -0.25f);
    // What plays first stands at the value.
    Run();
    for (int32_t i = 0; i < kUtilityBlock; ++i)
    {
        EXPECT_NEAR(out[0][size_t(i)], 0.5 * target, 1e-6) << i;
        EXPECT_NEAR(out[1][size_t(i)], -0.25 * target, 1e-6);
    }
    // A new gain glides there from the old one over 20 ms (960 samples), every sample a little
    // further and never faster than 1.5 times the straight line, then holds.
    module->gain.SetNumber(-6);
    // -6 dB is the reciprocal of +6 dB, about 0.5012, so one reference row serves both ends of the
    // glide.
    const double next = 1 / target;
    const int32_t glide = 960;
    double previous = 0.5 * target;
    // 960 / 64 is 15 blocks of glide, and the two extra blocks cover samples 960 to 1087, where
    // the new level has to hold.
    for (int32_t block = 0; block < glide / kUtilityBlock + 2; ++block)
    {
        Run();
        for (int32_t i = 0; i < kUtilityBlock; ++i)
        {
            const int32_t at = block * kUtilityBlock + i;
            const double v = out[0][size_t(i)];
            if (at >= glide)
                ASSERT_NEAR(v, 0.5 * next, 1e-6) << at;
            else
            {
                ASSERT_LE(v, previous + 1e-7) << at;
                // The straight line falls by 0.5 * (1.9953 - 0.5012) / 960, about 0.00078 per
                // sample, so the limit is about 0.00117. A jump at a block border would break it.
                ASSERT_LE(previous - v, 1.5 * 0.5 * (target - next) / glide + 1e-7) << at;
                // The value must stay above the target until sample 960, so a glide that ends
                // early fails here even if its slope is allowed.
                ASSERT_GT(v, 0.5 * next + 1e-6) << at;
            }
            ASSERT_NEAR(out[1][size_t(i)], -0.5 * v, 1e-6);
            previous = v;
        }
    }
}

// A settle (a wake from sleep) while a level stands at unity: the wake's block stands there,
// and the first change after it glides from unity like any other, rather than jumping.
TEST_F(UtilityFixture, AChangeAfterASettleAtUnityGlides)
{
    // Lambdas without captures convert to plain function pointers, so each row pairs a trace name
    // with the one setter it exercises.
    struct Level
    {
        const char* name;
        void (*set)(UtilityModule&);
    };
    const Level levels[] = {{"gain", [](UtilityModule& m) { m.gain.SetNumber(6); }},
                            {"volume", [](UtilityModule& m) { m.volume.SetNumber(0.7); }},
                            {"left volume", [](UtilityModule& m) { m.volumeLeft.SetNumber(1.4); }},
                            {"right volume", [](UtilityModule& m) { m.volumeRight.SetNumber(1.4); }}};
    for (const Level& level : levels)
    {
        SCOPED_TRACE(level.name);
        Make(2);
        std::fill(in[0].begin(), in[0].end(), 0.5f);
        std::fill(in[1].begin(), in[1].end(), 0.5f);
        // The order is the point of the case: one block establishes unity, Settle drops whatever
        // was in motion, and another block stands at unity before the level changes. Without that
        // middle block the change would be the first thing heard after the settle, and it would
        // stand at its value at once.
        Run();
        module->Settle();
        Run();
        EXPECT_EQ(out[0][0], 0.5f);
        level.set(*module);
        Run();
        // The first sample still stands where the level was; the glide takes 960 samples.
        EXPECT_NEAR(out[0][0], 0.5, 1e-3);
        EXPECT_NEAR(out[1][0], 0.5, 1e-3);
        // By the block's end it has set off, a small part of the way.
        const double moved =
            std::max(std::fabs(out[0][kUtilityBlock - 1] - 0.5), std::fabs(out[1][kUtilityBlock - 1] - 0.5));
        // Left and right volume each move one output, so the larger of the two movements is
        // judged. For +6 dB the full way is about 0.498, of which 64 of 960 samples cover 0.033 on
        // a straight line and 0.0498 at 1.5 times its pace, still under the limit of 0.05.
        EXPECT_GT(moved, 1e-4) << "no glide began";
        EXPECT_LT(moved, 0.05);
    }
}

TEST_F(UtilityFixture, VolumeAndChannelVolumesAreSquared)
{
    Make(2);
    // The squares multiply: volume 0.5 gives 0.25 on both channels, and a right volume of 2 gives
    // 4 on that side alone, so an input of 1 comes out as 0.25 and 1.
    module->volume.SetNumber(0.5);
    module->volumeRight.SetNumber(2);
    Run(); // the ramp block
    std::fill(in[0].begin(), in[0].end(), 1.0f);
    std::fill(in[1].begin(), in[1].end(), 1.0f);
    Run();
    EXPECT_NEAR(out[0][10], 0.25, 1e-7);
    EXPECT_NEAR(out[1][10], 1.0, 1e-7);
}

TEST_F(UtilityFixture, PanoramaLawMatchesHandComputedGains)
{
    struct Case
    {
        double pan, law;
    };
    // The rows cover both directions, a hard pan and a strong attenuation. A law of 6.0206 dB
    // makes c equal to 1 within 1e-5, which selects the branch where m is exactly 1.
    for (const Case& k : {Case{0.5, 6}, Case{-0.75, 6}, Case{1, 6.0206}, Case{0.3, -12}})
    {
        Make(2);
        module->panorama.SetNumber(k.pan);
        module->panoramaLaw.SetNumber(k.law);
        Run();
        Fill(1);
        Run();
        // c is half the linear gain of the law, and m slides from 1 at the centre to c at a full
        // pan. With pan 0.5 and law 6, c is 0.99763 and m is 1 - 0.00237 * 0.5 = 0.99881.
        const double c = std::pow(10.0, k.law / 20) / 2, a = std::fabs(k.pan);
        const double m = std::fabs(c - 1) >= 1e-5 ? 1 + (c - 1) * a : 1;
        for (int32_t i = 0; i < kUtilityBlock; ++i)
        {
            const double l = in[0][size_t(i)], r = in[1][size_t(i)];
            // The side panned away from fades by 1 - a, and the share a of it is added to the
            // other side. With pan 0.5 the left output is 0.4994 * l and the right is 0.99881 * (r
            // + 0.5 * l); with a pan of 1 the left is silent.
            const double el = k.pan < 0 ? m * (l + a * r) : m * (1 - a) * l;
            const double er = k.pan < 0 ? m * (1 - a) * r : m * (r + a * l);
            EXPECT_NEAR(out[0][size_t(i)], el, 1e-6) << k.pan << " " << k.law;
            EXPECT_NEAR(out[1][size_t(i)], er, 1e-6);
        }
    }
    // The default law keeps c = 0.99763.
    EXPECT_NEAR(std::pow(10.0, 6.0 / 20) / 2, 0.99763, 1e-5);
}

TEST_F(UtilityFixture, InputPanoramaMixesFromTheUnchangedInputsAlsoInPlace)
{
    for (bool inPlace : {false, true})
    {
        Make(2);
        module->panoramaLeft.SetNumber(0);
        module->panoramaRight.SetNumber(0);
        Run(); // ramp block
        Fill(1);
        const auto source = in;
        Run(inPlace);
        for (int32_t i = 0; i < kUtilityBlock; ++i)
        {
            // With both input panoramas at 0, each input goes half to either side. In place,
            // writing the left output before reading the left input for the right side would show:
            // inputs 1 and 0 would give 0.5 and 0.25 instead of 0.5 twice.
            const double mono = 0.5 * source[0][size_t(i)] + 0.5 * source[1][size_t(i)];
            EXPECT_NEAR(out[0][size_t(i)], mono, 1e-6);
            EXPECT_NEAR(out[1][size_t(i)], mono, 1e-6);
        }
    }
}

// Each gain stage alone and with others, over one to three channels: apart from the input (the
// output filled with a marker first) the outputs carry the bits of the run in place, over the
// ramp block and the steady one after it, so a channel no stage wrote is still the input.
TEST_F(UtilityFixture, GainStagesGiveTheSameBitsInPlaceAndApart)
{
    struct Case
    {
        const char* name;
        double volume, gainDB, left, right, pan;
    };
    // The neutral row is 1, 0, 1, 1, 0, and the others move only the values they are named after.
    // This makes each stage the sole writer of the output at least once.
    const Case cases[] = {{"none", 1, 0, 1, 1, 0},
                          {"volume", 0.5, 0, 1, 1, 0},
                          {"gain", 1, -3.5, 1, 1, 0},
                          {"left", 1, 0, 0.7, 1, 0},
                          {"right", 1, 0, 1, 1.9, 0},
                          {"all", 0.8, 2.5, 0.6, 1.3, 0},
                          {"right and pan", 1, 0, 1, 1.5, 0.4}};
    for (const Case& k : cases)
        for (int32_t channels : {1, 2, 3})
        {
            // Indexed by the bool: 0 holds the run with separate buffers, 1 the run in place. Each
            // entry lists the channels of the ramp block and then those of the steady block.
            std::vector<std::vector<float>> result[2];
            for (bool inPlace : {false, true})
            {
                Make(channels);
                module->volume.SetNumber(k.volume);
                module->gain.SetNumber(k.gainDB);
                module->volumeLeft.SetNumber(k.left);
                module->volumeRight.SetNumber(k.right);
                module->panorama.SetNumber(k.pan);
                for (int32_t block = 0; block < 2; ++block)
                {
                    Fill(block);
                    // The input stays within -0.4 to 0.6, so a 7 left in the output means that a
                    // channel was not written. For the run in place the marker has no effect,
                    // since Run copies the input over it first.
                    for (auto& channel : out)
                        std::fill(channel.begin(), channel.end(), 7.0f);
                    Run(inPlace);
                    for (auto& channel : out)
                        result[inPlace].push_back(channel);
                }
            }
            EXPECT_EQ(result[0], result[1]) << k.name << ", " << channels << " channels";
            if (std::string(k.name) == "none")
            {
                // `in` still holds the signal of the second block, and back() is the last channel
                // of that block, so this pins the result to the input and not just to the other
                // run.
                EXPECT_EQ(result[0].back(), in.back()) << channels << " channels";
            }
        }
}

TEST_F(UtilityFixture, CoderModesFollowTheMidSideTable)
{
    const float l = 0.6f, r = 0.2f;
    // Rows are mode numbers and columns the left and right outputs. With 0.6 and 0.2, mode 0 gives
    // 0.4 and 0.2, and mode 1 turns those back into 0.6 and 0.2. Modes 2 to 5 put one signal on
    // both outputs: mid, side, left or right.
    const float expected[6][2] = {{(l + r) / 2, (l - r) / 2}, {l + r, l - r}, {(l + r) / 2, (l + r) / 2},
                                  {(l - r) / 2, (l - r) / 2}, {l, l},         {r, r}};
    for (int32_t mode = 0; mode < 6; ++mode)
    {
        Make(2);
        *module->coder.valuePtr = 1;
        module->coderMode.value.Index() = mode;
        std::fill(in[0].begin(), in[0].end(), l);
        std::fill(in[1].begin(), in[1].end(), r);
        Run();
        EXPECT_FLOAT_EQ(out[0][5], expected[mode][0]) << mode;
        EXPECT_FLOAT_EQ(out[1][5], expected[mode][1]) << mode;
    }
}

TEST_F(UtilityFixture, DCBlockerCascadeKeepsItsStateAcrossBlocksAndSilencedBlocks)
{
    Make(1);
    *module->dcBlocker.valuePtr = 1;
    module->dcBlockerAttenuation.value.Index() = 2; // three stages
    module->dcBlockerQuality.SetNumber(0.25);
    // A quality of 0.25 gives a feedback factor of 0.996.
    const double r0 = 0.995 + 0.004 * 0.25;
    const int32_t blocks = 4;
    std::vector<double> signal(size_t(blocks * kUtilityBlock));
    // The same numbers as Fill writes for channel 0, rounded to float in the same way, so the
    // model starts from the module's exact input over all 256 samples.
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = float(0.5 * std::sin(0.1 * double(i)) + 0.1);
    std::vector<float> got;
    for (int32_t b = 0; b < blocks; ++b)
    {
        Fill(b);
        Run();
        got.insert(got.end(), out[0].begin(), out[0].end());
        // The silenced block is run between blocks 1 and 2 and its output is not added to `got`.
        // If the filter advanced during it, or was cleared, block 2 would no longer follow on from
        // block 1 and the model comparison would fail.
        if (b == 1)
        {
            // A silenced block outputs zeros and leaves the filter where it was.
            *module->silenceOnline.valuePtr = 1;
            Fill(b);
            Run();
            for (float v : out[0])
                EXPECT_EQ(v, 0.0f);
            *module->silenceOnline.valuePtr = 0;
        }
    }
    // Independent model: each stage y[i] = x[i] - x[i-1] + R0 y[i-1], in doubles with the
    // stage output rounded to float as the module writes it back.
    std::vector<double> model(signal);
    // Each pass starts with empty history and rewrites the signal in place, so a stage reads the
    // rounded output of the one before. The feedback term py stays in double. In the first stage
    // the input 0.1 gives 0.1, and the next input, 0.149917, gives 0.149917 - 0.1 + 0.0996 =
    // 0.149517.
    for (int32_t k = 0; k < 3; ++k)
    {
        double px = 0, py = 0;
        for (double& v : model)
        {
            const double x = v;
            py = x - px + r0 * py;
            px = x;
            v = float(py);
        }
    }
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], model[i], 1e-6) << i;
    // The Python script's cascade as one filter (lfilter form) agrees too.
    const std::vector<double> reference = Reference("dc");
    ASSERT_EQ(reference.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], reference[i], 1e-5) << i;
}

TEST_F(UtilityFixture, DelayIsRunOrReportedAsLatency)
{
    Make(1);
    *module->delayEnabled.valuePtr = 1;
    module->delaySamples.value.Number() = 3;
    // The number is in seconds: 0.0001 * 48000 is 4.8, rounded to 5. With the 3 samples set
    // directly the total is 8.
    module->delayMilliseconds.SetNumber(0.0001); // 4.8 samples -> 5
    EXPECT_EQ(module->GetLatency(), 0);
    Fill();
    const auto source = in;
    Run();
    // The first eight outputs come from the delay line's initial content, so the comparison starts
    // at the first sample that has a source.
    for (int32_t i = 8; i < kUtilityBlock; ++i)
        EXPECT_EQ(out[0][size_t(i)], source[0][size_t(i - 8)]);
    EXPECT_EQ(module->GetTailSize(), 8);

    Make(1);
    *module->delayEnabled.valuePtr = 1;
    *module->delayReportLatency.valuePtr = 1;
    module->delaySamples.value.Number() = 3;
    module->delayMilliseconds.SetNumber(0.0001);
    // With reporting on, the same 8 samples appear as latency and the audio passes undelayed.
    // Doing both would count the delay twice.
    EXPECT_EQ(module->GetLatency(), 8);
    Fill();
    const auto undelayed = in;
    Run();
    EXPECT_EQ(out[0], undelayed[0]);
}

TEST_F(UtilityFixture, RMSAndEnvelopeFollowTheirRecurrences)
{
    Make(1);
    *module->rmsEnabled.valuePtr = 1;
    // Make ran ParametersChanged while the stage was still off, so it is repeated after the
    // switch.
    module->ParametersChanged();
    const double a = std::exp(-1.0 / (0.01 * kUtilityRate));
    std::fill(in[0].begin(), in[0].end(), 0.5f);
    Run();
    const std::vector<double> rms = Reference("rms");
    double s = 0;
    for (int32_t i = 0; i < kUtilityBlock; ++i)
    {
        // A one-pole average of the squared input with a time of 10 ms. For an input of 0.5 the
        // first step is 0.00208 * 0.25 = 0.00052, whose root is an output of 0.0228.
        s = std::max(0.0, (1 - a) * 0.25 + a * s);
        EXPECT_NEAR(out[0][size_t(i)], std::sqrt(s), 1e-6);
        EXPECT_NEAR(out[0][size_t(i)], rms.at(size_t(i)), 1e-6);
    }

    Make(1);
    *module->envelopeEnabled.valuePtr = 1;
    module->ParametersChanged();
    const double attack = std::exp(-1.0 / (0.01 * kUtilityRate)),
                 release = std::exp(-1.0 / (0.1 * kUtilityRate));
    Fill();
    const auto source = in;
    Run();
    double e = 0;
    for (int32_t i = 0; i < kUtilityBlock; ++i)
    {
        const double x = std::max(double(source[0][size_t(i)]), 1e-15);
        // The old level keeps a share of its distance to the input, using the attack factor when
        // rising and the release factor when falling. Negative samples are not rectified but count
        // as the floor 1e-15. The first input, 0.1, lifts e to 0.000208, so the output is 0.0144.
        e = x + (e - x) * (e < x ? attack : release);
        EXPECT_NEAR(out[0][size_t(i)], std::sqrt(e), 1e-6);
    }
    // The tail is four times the sum of attack and release, 0.01 + 0.1 seconds, or about 21120
    // samples.
    EXPECT_EQ(module->GetTailSize(), int32_t(4 * kUtilityRate * 0.11));
}

TEST_F(UtilityFixture, LogOfNonPositiveSamplesUsesTheFloor)
{
    Make(1);
    *module->mathEnabled.valuePtr = 1;
    module->logarithm.SetNumber(1);
    module->base.value.Index() = 2; // base 10
    Run();                          // ramp block
    std::fill(in[0].begin(), in[0].end(), -0.5f);
    Run();
    // -20 is log10 of 1e-20, so a negative sample is treated as that floor and gives a finite
    // number instead of NaN.
    EXPECT_NEAR(out[0][3], -20.0, 1e-4);
}

TEST_F(UtilityFixture, ExpressionEvaluatesPerChannelWithHistories)
{
    Make(2);
    *module->expressionEnabled.valuePtr = 1;
    module->SetExpressionText(MString("x1 + p1"));
    module->parameter1.SetNumber(0.25);
    module->ParametersChanged();
    std::fill(in[0].begin(), in[0].end(), 0.5f);
    std::fill(in[1].begin(), in[1].end(), -0.5f);
    Run();
    // x1 is the previous input of the same channel and starts at 0, so sample 0 is just p1. Sample
    // 1 is 0.5 + 0.25 on the left and -0.5 + 0.25 on the right, which also shows that the channels
    // keep separate histories.
    EXPECT_FLOAT_EQ(out[0][0], 0.25f);
    EXPECT_FLOAT_EQ(out[0][1], 0.75f);
    EXPECT_FLOAT_EQ(out[1][1], -0.25f);
    EXPECT_EQ(module->GetTailSize(), -1);
}

TEST_F(UtilityFixture, ExpressionOutputIsLimitedWhileItsHistoryIsNot)
{
    Make(1);
    *module->expressionEnabled.valuePtr = 1;
    module->SetExpressionText(MString("y1 + 1"));
    module->ParametersChanged();
    Run();
    EXPECT_EQ(out[0][0], 1.0f);
    EXPECT_EQ(out[0][kUtilityBlock - 1], 1.0f);
    // The formula counts 1, 2, 3 and reaches 64 at the end of the block while the output stays at
    // 1. Limiting the history as well would stop the count at 2.
    EXPECT_DOUBLE_EQ(*module->expressionStates[0]->cells[ExpressionChannelState::Y1], double(kUtilityBlock));
}

TEST_F(UtilityFixture, NonFiniteFormulaResultGivesSilenceAndResetsTheHistory)
{
    Make(1);
    *module->expressionEnabled.valuePtr = 1;
    // y1 climbs past the limit; the NaN that follows must not latch +1.
    module->SetExpressionText(MString("y1 + 1"));
    module->ParametersChanged();
    Run();
    ASSERT_EQ(out[0][kUtilityBlock - 1], 1.0f);
    // exp(1000) overflows a double to infinity, and infinity minus infinity is NaN.
    module->SetExpressionText(MString("exp(1000) - exp(1000)"));
    module->ParametersChanged();
    Run();
    for (float v : out[0])
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(*module->expressionStates[0]->cells[ExpressionChannelState::Y1], 0.0);
}

TEST_F(UtilityFixture, FormulaThatDoesNotCompileLeavesTheAudioAndTheTailFinite)
{
    Make(1);
    *module->expressionEnabled.valuePtr = 1;
    module->SetExpressionText(MString("x +* ("));
    module->ParametersChanged();
    Fill();
    const auto source = in;
    Run();
    // A formula that fails to compile acts as a bypass: the samples pass bit for bit, and the tail
    // is 0 instead of the -1 reported for a working formula.
    EXPECT_EQ(out[0], source[0]);
    EXPECT_EQ(module->GetTailSize(), 0);
}

TEST_F(UtilityFixture, ProcessingAllocatesNothingWithEveryStageOn)
{
    Make(2);
    for (MBoolParameter* p :
         {&module->dcBlocker, &module->delayEnabled, &module->rmsEnabled, &module->envelopeEnabled,
          &module->mathEnabled, &module->expressionEnabled, &module->coder})
        *p->valuePtr = 1;
    module->delaySamples.value.Number() = 10;
    module->SetExpressionText(MString("x * p1 + y1 * 0.1"));
    module->gain.SetNumber(3);
    module->panorama.SetNumber(0.2);
    module->ParametersChanged();
    Fill();
    Run(); // the first block sizes the delay lines
    if (!thrumwell::test::AllocationCountingAvailable())
        GTEST_SKIP();
    // Opened after the set-up and the warm-up block, so only the blocks below are counted.
    thrumwell::test::AllocationCounter counter;
    for (int32_t b = 0; b < 4; ++b)
        Run();
    // The delay follows its parameters between blocks: up to both maxima, back down and up.
    for (auto [samples, seconds] : {std::pair{9000, 0.0}, {10000, 10.0}, {3, 0.0}, {10000, 10.0}, {10, 0.5}})
    {
        module->delaySamples.value.Number() = samples;
        module->delayMilliseconds.SetNumber(seconds);
        // 10 seconds at 48000 Hz plus 10000 samples makes 490000 samples of delay, which must
        // already fit the lines sized in the first block. The second Run covers the block after
        // the change. Frees are counted too, so a shorter delay may not give memory back.
        Run();
        Run();
    }
    EXPECT_EQ(counter.Allocations(), 0);
    EXPECT_EQ(counter.Frees(), 0);
}

TEST_F(UtilityFixture, FormulaShowsItsLastPathComponentButCompilesWhole)
{
    Make(1);
    EXPECT_EQ(module->expressionText.path, MString("x"));
    *module->expressionEnabled.valuePtr = 1;
    module->SetExpressionText(MString("x / 2"));
    module->ParametersChanged();
    std::fill(in[0].begin(), in[0].end(), 0.5f);
    Run();
    EXPECT_FLOAT_EQ(out[0][3], 0.25f);
    // The displayed text is what follows the last slash, including its leading space. The output
    // of 0.25 shows that the compiler still received the whole "x / 2".
    EXPECT_EQ(module->expressionText.GetValueText(), MString(" 2"));
}

// A new formula is compiled by the thread that sets it: the blocks that follow take it
// without compiling (no allocation), and a stored formula is compiled by the load's set-up.
TEST_F(UtilityFixture, FormulaChangesNeverCompileOnTheAudioThread)
{
    Make(1);
    *module->expressionEnabled.valuePtr = 1;
    module->ParametersChanged();
    Fill();
    Run();
    // Kept outside the counter's scope because compiling may allocate. The 0.25 checked after the
    // scope proves that the counted block really ran the new formula.
    module->SetExpressionText(MString("x * 0.5"));
    std::fill(in[0].begin(), in[0].end(), 0.5f);
    {
        thrumwell::test::AllocationCounter counter;
        module->ParametersChanged(); // what the frame runs at the next block
        Run();
        if (thrumwell::test::AllocationCountingAvailable())
        {
            EXPECT_EQ(counter.Allocations(), 0);
        }
    }
    EXPECT_FLOAT_EQ(out[0][3], 0.25f);

    MXMLItem item(MString("Utility"));
    MStoreContext save{MStoreContext::Save, &item};
    module->Store(save);
    UtilityModule loaded(MInstanceDescriptor{nullptr, "UtilityModule", "Tools"});
    // The rate is set before loading, since the load compiles the formula and no fixture set-up
    // runs on this object.
    loaded.sampleRate = kUtilityRate;
    MStoreContext load{0, &item};
    loaded.Store(load);
    EXPECT_EQ(loaded.expressionText.path, MString("x * 0.5"));
    EXPECT_NE(loaded.expression, nullptr) << "compiled by the load's set-up";

    // A state with the stage on but without the formula loads the default "x", as other
    // parameters load theirs: the stage stays on and passes the signal.
    item.RemoveAttribute(MXMLKey(MString("#Expression")));
    // Guards the premise: if the switch were missing too, the reload would not test a stage that
    // is on without a formula. The same object is loaded again, so the earlier "x * 0.5" has to be
    // replaced and not merely left alone.
    ASSERT_NE(item.FindValue(MXMLKey(MString("#ExpressionEnabled"))), nullptr);
    loaded.Store(load);
    EXPECT_EQ(loaded.expressionText.path, MString("x"));
    EXPECT_NE(loaded.expression, nullptr);
}

TEST(UtilityRegistry, TheRegistryBuildsTheUtilityModule)
{
    UtilityModule::Register();
    MModuleType type(MString("Utility"), MString("Utility"), MString(), MString("Tools"), nullptr, 2, 2,
                     false);
    std::unique_ptr<MAudioPlugin> made(
        type.CreateModule(MInstanceDescriptor{nullptr, "UtilityModule", "Tools"}));
    auto* utility = dynamic_cast<UtilityModule*>(made.get());
    ASSERT_NE(utility, nullptr);
    EXPECT_EQ(utility->gain.value.GetNumber(), 0.0);
    EXPECT_EQ(utility->panoramaLaw.value.GetNumber(), 6.0);
    // The creator is held per type name outside this test's objects, so it is removed again for
    // tests that follow.
    MModuleType::InstallModuleCreator(MString("Utility"), nullptr);
}

TEST(FloatArrayListTest, ShrinkingToInlineKeepsValuesAndPointers)
{
    FloatArrayList list;
    list.Resize(4);
    for (int32_t i = 0; i < 4; ++i)
    {
        // Values are 10 * i + k, so each one tells its array and index: the last of array 1 is 14.
        // That array has five elements and the others two.
        list[i].Resize(i == 1 ? 5 : 2);
        for (int32_t k = 0; k < list[i].count; ++k)
            list[i].data[k] = float(10 * i + k);
    }
    EXPECT_FALSE(list.IsInline());
    // Shrinking from four entries to two drops the last two and moves the rest into the list's
    // inline storage. An entry whose data points into itself needs that pointer set anew, or it
    // would still refer to its former place.
    list.SetCapacity(2);
    ASSERT_TRUE(list.IsInline());
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list[0].data, list[0].inlineData);
    EXPECT_EQ(list[0].data[1], 1.0f);
    EXPECT_EQ(list[1].count, 5);
    EXPECT_EQ(list[1].data[4], 14.0f);

    FloatArrayList copy;
    copy.Assign(list);
    ASSERT_EQ(copy.GetCount(), 2);
    EXPECT_EQ(copy[1].data[4], 14.0f);
    // The copy must own its floats, otherwise both lists would share one block.
    EXPECT_NE(copy[1].data, list[1].data);
    FloatArrayList empty;
    copy.Assign(empty);
    EXPECT_EQ(copy.GetCount(), 0);
    EXPECT_TRUE(copy.IsInline());
}

TEST(ModuleArraysTest, DelayLineArrayDestroyEmptiesAndStaysUsable)
{
    MDelayLineArray lines;
    lines.Resize(3);
    lines[2].SetLength(100);
    lines.Destroy();
    EXPECT_EQ(lines.GetCount(), 0);
    lines.Resize(1);
    // The new line must start at length 0 and not inherit anything from the lines that were
    // destroyed.
    EXPECT_EQ(lines[0].GetLength(), 0);
}

TEST(ModuleArraysTest, InOutTooltipShowsBothLevels)
{
    // Levels are linear: 1.0 is 0 dB, and 1e-6 is -120 dB, which the text shows as silence.
    const MString text = FormatInOutMeterTooltip(1.0, 1e-6);
    std::string s;
    for (int32_t i = 0; i < text.Length(); ++i)
        s += char(text[i]);
    EXPECT_EQ(s.substr(0, 5), "In : ");
    EXPECT_NE(s.find("0"), std::string::npos);
    EXPECT_NE(s.find("\nOut : silence"), std::string::npos) << s;
}

} // namespace
