// The modulators at work: range rules onto the targets, the random source against an
// independent model, the follower detector and its transient measure, envelope actions from
// MIDI across block edges, the pitch mapping, meter sets and sources, host rows, and a plug-in
// whose gain a modulator moves through the processing frame (measured at its output) with no
// allocation and no lock wait while eight modulators run.

#include "RunPython.h"
#include "core/errors/MException.h"
#include "core/events/MEvent.h"
#include "dsp/spectral/MFFTFrame.h"
#include "modular/host/MModularPlugin.h"
#include "modular/midi/MArp.h"
#include "modular/midi/MMIDIProcessor.h"
#include "modulation/modulators/MLFOSet.h"
#include "plugin/ProbePlugin.h"
#include "storage/settings/MXMLItem.h"
#include "support/AllocationCounter.h"
#include "support/TextAndStreams.h"
#include "support/WatchedLock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using thrumwell::test::AllocationCounter;
using thrumwell::test::AllocationCountingAvailable;
using thrumwell::test::RunPython;
using thrumwell::test::Str;

namespace
{
MString Text(const char* s)
{
    return MString::FromCString(s);
}

// Four targets that start at -1, outside the 0 to 1 a link writes, so an untouched one can be told
// from one set to 0. The counter goes up even when the value stays the same. Lookups by name find
// nothing, so links here reach a target by its index.
class Targets : public MLinkTargets
{
public:
    int32_t GetTargetCount() const override { return 4; }
    double GetTarget(int32_t i) const override { return values[size_t(i)]; }
    bool SetTarget(int32_t i, double v) override
    {
        ++sets;
        const bool changed = values[size_t(i)] != v;
        values[size_t(i)] = v;
        return changed;
    }
    int32_t FindTarget(MString&) override { return -1; }
    double values[4] = {-1, -1, -1, -1};
    int sets = 0;
};

// The returned reference stays good when more links are added: the list holds pointers, and
// growing it does not move the link itself.
MParameterLink& Link(MLFO& lfo, int32_t target, int32_t fullRange, double v, double r, double m = 1)
{
    auto link = std::make_unique<MParameterLink>();
    link->targetIndex = target;
    link->FullRange = fullRange;
    link->Value = v;
    link->Range = r;
    link->MaxValue = m;
    lfo.links.push_back(std::move(link));
    return *lfo.links.back();
}

// The number of input buses decides what a modulator can do: with 0 the follower and pitch modes
// fall back to "Normal", with 2 a side-chain can be followed.
MLFOPluginFacts Facts(int32_t inputs)
{
    MLFOPluginFacts f;
    f.audioInputs = inputs;
    return f;
}

// A modulator set up by hand, without a plug-in. The targets are declared before the modulator
// because it is built with their address and must be destroyed before they are. The host's rate,
// channels and block size are filled in before Setup.
struct Modulator
{
    explicit Modulator(int32_t inputs = 1) : lfo(&targets, nullptr, Facts(inputs))
    {
        lfo.SetupParameterSets();
        lfo.host.sampleRate = 48000;
        lfo.host.channels = 2;
        lfo.host.maxBlock = 4096;
        lfo.Setup();
    }
    Targets targets;
    MLFO lfo;
};

// A follower of previous value v with "LFO modulation" 0 outputs 2v - 1 without audio.
void Output(MLFO& lfo, double x)
{
    lfo.mode = MLFO::Envelope;
    // Inverse of 2v - 1: outputs -1, 0 and 1 need levels 0, 0.5 and 1. The block that follows has
    // no samples, so nothing moves the level before it is read.
    lfo.followerLevel = 0.5 * x + 0.5;
    lfo.ProcessBlock(nullptr, 0, 2);
}

std::string DataPath(const char* name)
{
    return std::string(THRUMWELL_TEST_DATA) + "/modulation/" + name;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Range rules

TEST(ModulatorTargets, RangeRulesForTheEndsAndTheMiddle)
{
    struct Case
    {
        // Rule 0 swings around Value and narrows to fit: half of 0.4 would go below 0, so the half
        // width becomes 0.1. Rule 1 keeps the width and shifts the centre, giving 0 to 0.4. Rule 2
        // runs from Value up by Range. Rule 3 runs down, its end limited to 0 before the middle is
        // taken, hence 0.05. Rule 4 runs from Value to MaxValue, and the unknown rule 7 stays at
        // Value.
        int32_t fullRange;
        double expected[3]; // x = -1, 0, 1
    };
    // Value 0.1, Range 0.4, MaxValue 0.9.
    const Case cases[] = {
        {0, {0.0, 0.1, 0.2}},  {1, {0.0, 0.2, 0.4}}, {2, {0.1, 0.3, 0.5}},
        {3, {0.1, 0.05, 0.0}}, {4, {0.1, 0.5, 0.9}}, {7, {0.1, 0.1, 0.1}},
    };
    for (const Case& c : cases)
    {
        Modulator m;
        Link(m.lfo, 0, c.fullRange, 0.1, 0.4, 0.9);
        for (int32_t k = 0; k < 3; ++k)
        {
            Output(m.lfo, k - 1.0);
            EXPECT_NEAR(m.targets.values[0], c.expected[k], 1e-12) << c.fullRange << " x " << k - 1;
        }
    }

    // Inverted, the first link's range for another target, a full range centred at 0.5,
    // links that are off or point nowhere skipped.
    Modulator m;
    // Rule 4 spans 0.1 to 0.9 here; inverted, the output 1 lands on the low end.
    Link(m.lfo, 0, 4, 0.1, 0.4, 0.9).Invert = true;
    // With the first link's range in use, this link's own rule, 0.7 and 0.1 play no part: it
    // follows 0.1 to 0.9 and reaches 0.9.
    Link(m.lfo, 1, 2, 0.7, 0.1).UseFirstRange = true;
    Link(m.lfo, 2, 1, 0.9, 1.0);
    Link(m.lfo, 3, 0, 0.5, 1.0).ParameterEnabled = false;
    // Indices 7 and -1 lie outside the four targets; passing either on would read or write beyond
    // the array.
    Link(m.lfo, 7, 0, 0.5, 1.0);
    Link(m.lfo, -1, 0, 0.5, 1.0);
    Output(m.lfo, 1);
    EXPECT_NEAR(m.targets.values[0], 0.1, 1e-12);
    EXPECT_NEAR(m.targets.values[1], 0.9, 1e-12) << "rule 4 of the first link, not inverted";
    EXPECT_NEAR(m.targets.values[2], 1.0, 1e-12);
    Output(m.lfo, 0);
    EXPECT_NEAR(m.targets.values[2], 0.5, 1e-12) << "Range 1 centres at 0.5 whatever Value is";
    EXPECT_EQ(m.targets.values[3], -1) << "a link that is off writes nothing";
    // Three links write in each of the two blocks. A higher count would mean that the disabled
    // link or one of the two without a target had written.
    EXPECT_EQ(m.targets.sets, 6);
}

TEST(ModulatorTargets, NonFiniteOutputsAndPhasesWriteNothing)
{
    Modulator m;
    Link(m.lfo, 0, 0, 0.5, 1.0);
    m.lfo.mode = MLFO::Envelope;
    // The level turns into the output 2v - 1, so a NaN level makes a NaN output. Written on, it
    // would put NaN into the plug-in's parameter.
    m.lfo.followerLevel = std::nan("");
    m.lfo.ProcessBlock(nullptr, 0, 2);
    EXPECT_EQ(m.targets.sets, 0) << "a NaN output contributes nothing";

    // A phase that is no number is read as 0 and starts over; the output stays finite.
    m.lfo.mode = MLFO::Normal;
    for (double phase : {std::nan(""), double(INFINITY), -double(INFINITY), 1e300})
    {
        // At 1e300 neighbouring doubles lie far more than one cycle apart, so such a phase is
        // finite but says nothing about a place in the cycle, and adding an increment would not
        // change it.
        m.lfo.lfoPhase = phase;
        m.lfo.ProcessBlock(nullptr, 64, 2);
        EXPECT_TRUE(std::isfinite(m.lfo.GetOutput())) << phase;
        EXPECT_TRUE(std::isfinite(m.lfo.lfoPhase)) << phase;
        // Value 0.5 with Range 1 under rule 0 spans exactly 0 to 1, so these limits hold for an
        // output from -1 to 1.
        EXPECT_GE(m.targets.values[0], 0);
        EXPECT_LE(m.targets.values[0], 1);
    }
}

TEST(ModulatorPhase, AdvancesAfterTheReadAndRestsInSingleShot)
{
    Modulator m;
    MLFO& l = m.lfo;
    l.frequency.SetNumber(1);
    l.lfoPhase = 0.25;
    const float* table = l.generator.GetTable();
    l.ProcessBlock(nullptr, 256, 2);
    // Phase 0.25 is entry 0.25 * 8192 = 2048. Had the block advanced first, it would have read
    // near 0.2553, about 44 entries later.
    EXPECT_NEAR(l.GetOutput(), table[2048], 1e-6) << "read at the phase before the advance";
    EXPECT_NEAR(l.lfoPhase, 0.25 + 256.0 / 48000, 1e-12);

    for (bool reset : {true, false})
    {
        l.triggerEnabled = true;
        l.singleShot = true;
        l.singleShotReset = reset;
        // A phase of 3.5 is past the end of the single cycle. The output must rest at the first or
        // the last entry, depending on the reset option, and not wrap to the middle of the table.
        l.lfoPhase = 3.5;
        l.ProcessBlock(nullptr, 64, 2);
        EXPECT_NEAR(l.GetOutput(), reset ? table[0] : table[8191], 1e-6) << reset;
    }
}

TEST(ModulatorPhase, SyncGroupsShareRateAndPhase)
{
    MPhaseSlot slots[MSetupRecord::kPhaseSlots] = {};
    Modulator a, b, c;
    for (Modulator* m : {&a, &b, &c})
    {
        // The modulators share the slot array by pointer. It is declared before them and so
        // outlives them.
        m->lfo.host.phaseSlots = slots;
        m->lfo.phaseSyncGroup = 2;
    }
    c.lfo.phaseSyncGroup = 3;
    a.lfo.frequency.SetNumber(2);
    a.lfo.frequency.SyncProcessingValue();
    b.lfo.frequency.SetNumber(5);
    b.lfo.frequency.SyncProcessingValue();
    c.lfo.frequency.SetNumber(5);
    c.lfo.frequency.SyncProcessingValue();
    a.lfo.lfoPhase = 0.1;
    b.lfo.lfoPhase = 0.7;
    c.lfo.lfoPhase = 0.7;
    // Order matters: the first modulator of a group to run in a block sets the group's rate and
    // phase, and later ones take them over. So b gives up its 5 Hz and its phase 0.7 for a's 2 Hz
    // and a's phase, while c, in group 3, keeps 5 Hz.
    a.lfo.ProcessBlock(nullptr, 64, 2);
    b.lfo.ProcessBlock(nullptr, 64, 2);
    c.lfo.ProcessBlock(nullptr, 64, 2);
    EXPECT_DOUBLE_EQ(b.lfo.phaseIncrement, 2.0 / 48000) << "the group's rate";
    EXPECT_DOUBLE_EQ(b.lfo.lfoPhase, a.lfo.lfoPhase) << "and its phase";
    EXPECT_DOUBLE_EQ(c.lfo.phaseIncrement, 5.0 / 48000) << "another group";
}

// ---------------------------------------------------------------------------------------------
// Random source

TEST(ModulatorRandom, ValuesMatchAnIndependentModel)
{
    // type speed smoothness position -> the first three targets (per-target values).
    const std::string table = RunPython(DataPath("modulator_model.py") + " random");
    std::istringstream lines(table);
    std::string line;
    int checked = 0;
    while (std::getline(lines, line))
    {
        std::istringstream row(line);
        int type;
        double speed, smoothness, position, expected[3];
        // Lines that do not parse as seven numbers are passed over, so the script may print other
        // text as well.
        if (!(row >> type >> speed >> smoothness >> position >> expected[0] >> expected[1] >> expected[2]))
            continue;
        Modulator m;
        MLFO& l = m.lfo;
        // Rule 4 from 0 to 1 maps the output back to 0 to 1, so a target shows the random value
        // itself.
        for (int32_t t = 0; t < 3; ++t)
            Link(l, t, 4, 0, 1, 1);
        l.mode = MLFO::Random;
        l.random.type = type;
        l.random.eachTargetDifferent = true;
        l.random.speed.SetNumber(speed);
        l.random.speed.SyncProcessingValue();
        l.random.smoothness.SetNumber(smoothness);
        l.random.smoothness.SyncProcessingValue();
        MTransportInfo transport;
        transport.tempo = 120;
        // The row's position together with the playing flag fixes the place in the random
        // sequence, and the block without samples reads the value there.
        transport.position = position;
        transport.flags = MTransportInfo::Playing;
        l.host.transport = &transport;
        l.ProcessBlock(nullptr, 0, 2);
        for (int32_t t = 0; t < 3; ++t)
            EXPECT_NEAR(m.targets.values[t], expected[t], 2e-7) << line << " target " << t;
        ++checked;
    }
    // Guards against a script that fails or prints too little: with no rows the loop would end
    // without checking anything.
    EXPECT_GE(checked, 20);
}

TEST(ModulatorRandom, StepsQuantiseAndNotesDrawHeldValues)
{
    // The smoothness decides how many levels a step can take: 0 leaves the two ends, 0.03 adds the
    // middle, and 1 leaves the values unquantised.
    for (double smoothness : {0.03, 0.0, 1.0})
    {
        Modulator m;
        MLFO& l = m.lfo;
        Link(l, 0, 4, 0, 1, 1);
        l.mode = MLFO::Random;
        l.random.type = 1;
        l.random.smoothness.SetNumber(smoothness);
        l.random.smoothness.SyncProcessingValue();
        std::set<double> seen;
        // 400 blocks of 4800 samples are 40 seconds, long enough for the expected levels to turn
        // up. Rounding to six decimals keeps float noise from counting as extra levels.
        for (int32_t b = 0; b < 400; ++b)
            l.ProcessBlock(nullptr, 4800, 2), seen.insert(std::round(m.targets.values[0] * 1e6) / 1e6);
        if (smoothness == 0.03)
            EXPECT_EQ(seen, (std::set<double>{0, 0.5, 1}));
        else if (smoothness == 0.0)
            EXPECT_EQ(seen, (std::set<double>{0, 1}));
        else
            EXPECT_GT(seen.size(), 50u) << "unquantised";
    }

    // "Change on MIDI note": a note-on draws, another target a hash of it; the 65th link
    // reuses entry 0.
    Modulator m;
    MLFO& l = m.lfo;
    l.mode = MLFO::Random;
    l.random.type = 2;
    l.random.eachTargetDifferent = true;
    // The first 64 links take turns on targets 0 to 2 and the 65th has target 3 to itself. A later
    // link overwrites an earlier one, so targets 1 and 2 end with the values of links 61 and 62,
    // which use different entries.
    for (int32_t t = 0; t < 65; ++t)
        Link(l, t < 64 ? t % 3 : 3, 4, 0, 1, 1);
    // Notes reach a modulator only while it is enabled, so the switch comes before the first
    // event.
    l.enabled.SetNormalized(1);
    MMIDIProcessor root;
    root.AddChild(&l);
    // Note-on on the first channel: note 60 with velocity 100. The fourth byte is unused.
    const uint8_t on[4] = {0x90, 60, 100, 0};
    root.ProcessMIDIEvent(0, on);
    const double held = l.random.held;
    l.ProcessBlock(nullptr, 64, 2);
    EXPECT_NEAR(m.targets.values[3], held, 1e-7) << "link 64 takes entry 0";
    EXPECT_NE(m.targets.values[1], m.targets.values[2]);
    const uint8_t again[4] = {0x90, 62, 100, 0};
    root.ProcessMIDIEvent(0, again);
    EXPECT_NE(l.random.held, held);
}

// ---------------------------------------------------------------------------------------------
// The follower detector

TEST(FollowerDetector, MixMaximizeDirectAndDelay)
{
    MFollowerDetector d;
    d.Setup(2, 48000, 4096);
    std::vector<float> one(64, 1.0f), silent(64, 0.0f);
    // Powers 0 and 1 average to 0.5; the mix works on squared samples, not on the samples
    // themselves.
    const float* pair[2] = {silent.data(), one.data()};
    double mid = 0;
    ASSERT_FALSE(d.Mix(pair, 2, 64, false, false, 0.25, mid));
    EXPECT_FLOAT_EQ(d.Work()[10], 0.5f) << "mean power over the channels";

    std::vector<float> half(1, 0.5f), point4(1, 0.4f), zero(1, 0.0f);
    const float* a[2] = {half.data(), zero.data()};
    d.Mix(a, 2, 1, false, true, 0.25, mid);
    EXPECT_FLOAT_EQ(d.Work()[0], 0.5f) << "0.25 reaches the threshold: 1, then over 2 channels";
    // 0.4 squared is 0.16, below the threshold of 0.25, so the sample counts as 0.
    const float* b[2] = {point4.data(), zero.data()};
    d.Mix(b, 2, 1, false, true, 0.25, mid);
    EXPECT_FLOAT_EQ(d.Work()[0], 0.0f);

    std::vector<float> range = {-0.2f, 0.1f, 0.6f, 0.3f};
    const float* r[1] = {range.data()};
    // In direct mode Mix returns true and hands back a single number, (-0.2 + 0.6) / 2 = 0.2, from
    // the lowest and highest sample wherever they stand in the block. In the other mode it returns
    // false and leaves its result in the work buffer.
    EXPECT_TRUE(d.Mix(r, 1, 4, true, false, 0, mid));
    EXPECT_NEAR(mid, 0.2, 1e-7) << "\"Direct\" is the mid value";

    // A step through a detector with and without 10 ms of delay: 480 samples apart.
    auto run = [](double delay) {
        MFollowerDetector f;
        f.Setup(1, 48000, 4096);
        f.Configure(0, 0.1, 0, 0, 0, delay);
        std::vector<float> step(2048, 0.0f);
        std::fill(step.begin() + 100, step.end(), 1.0f);
        const float* c[1] = {step.data()};
        double unused = 0;
        f.Mix(c, 1, 2048, false, false, 0, unused);
        f.Detect(2048);
        // The result is copied out because the work buffer belongs to the detector, which ends
        // with this call.
        return std::vector<float>(f.Work(), f.Work() + 2048);
    };
    const std::vector<float> plain = run(0), delayed = run(0.01);
    for (int32_t i = 0; i < 2048 - 480; ++i)
        ASSERT_FLOAT_EQ(delayed[size_t(i + 480)], plain[size_t(i)]) << i;
    // The step at sample 100 arrives at 580 after the delay, so 579 is the last silent sample; by
    // 700 the level has clearly risen.
    EXPECT_LT(delayed[579], 1e-6f);
    EXPECT_GT(delayed[700], 0.01f);
}

TEST(FollowerDetector, TransientModes)
{
    struct Case
    {
        bool attackOnly, weighted;
    };
    const Case modes[] = {{false, true}, {false, false}, {true, true}, {true, false}};
    for (const Case& mode : modes)
    {
        // Half a second of input that jumps from one level to the other at sample 12000. The first
        // number returned is the highest output in the 6000 samples before the jump, the second
        // the highest after it. The opening 6000 samples are left out because the detector is
        // still settling on its first level.
        auto peak = [&](float before, float after) {
            MTransientDetector t;
            t.Setup(48000, 0.05);
            std::vector<float> in(24000, before), out(24000);
            std::fill(in.begin() + 12000, in.end(), after);
            if (mode.attackOnly)
                t.ProcessAttack(in.data(), out.data(), 24000, mode.weighted);
            else
                t.Process(in.data(), out.data(), 24000, mode.weighted);
            return std::make_pair(*std::max_element(out.begin() + 6000, out.begin() + 12000),
                                  *std::max_element(out.begin() + 12000, out.end()));
        };
        EXPECT_NEAR(peak(0.5f, 0.5f).second, 0.0, 1e-6) << "steady input";
        EXPECT_GT(peak(0.1f, 0.9f).second, 0.01f) << "a step up";
        const float down = peak(0.9f, 0.1f).second;
        // Without attack-only a fall counts as a transient as well; with it the output must be
        // exactly 0, not merely small.
        if (mode.attackOnly)
            EXPECT_EQ(down, 0.0f);
        else
            EXPECT_GT(down, 0.001f) << "a step down";
        EXPECT_NEAR(peak(0.3f, 0.9f).first, 0.0, 1e-6) << "settled before the step";
    }
}

TEST(FollowerDetector, FollowerModesMapTheLevel)
{
    // A steady level on both channels settles the detector at that level.
    struct Case
    {
        int32_t mode;
        double level, minimum, maximum, expected;
    };
    // -35 dB as an amplitude, about 0.0178. It lies halfway between -50 and -20 dB, so mode 2 has
    // to give 0.5.
    const double l35 = std::pow(10.0, -35 / 20.0);
    const Case cases[] = {
        {2, l35, -50, -20, 0.5},
        {2, l35, -50, -60, 1.0}, // maximum below minimum: minimum + 1 dB
        {0, 0.5, -120, 0, (0.5 - 1e-6) / (1 - 1e-6)},
        {1, 0.25, -120, 0, std::sqrt((0.25 - 1e-6) / (1 - 1e-6))},
    };
    for (const Case& c : cases)
    {
        Modulator m;
        MLFO& l = m.lfo;
        l.SetMode(MLFO::Envelope);
        l.Setup();
        l.follower.followerMode = c.mode;
        l.follower.levelMin.SetNumber(c.minimum);
        l.follower.levelMin.SyncProcessingValue();
        l.follower.levelMax.SetNumber(c.maximum);
        l.follower.levelMax.SyncProcessingValue();
        std::vector<float> dc(256, float(c.level));
        const float* ch[2] = {dc.data(), dc.data()};
        // 400 blocks of 256 samples are a little over two seconds, time for the detector to settle
        // within the tolerance.
        for (int32_t b = 0; b < 400; ++b)
            l.ProcessBlock(ch, 256, 2);
        EXPECT_NEAR(l.followerLevel, c.expected, 2e-3) << c.mode << " " << c.maximum;
    }

    // "Direct" on -0.2 .. 0.6 takes 0.2 and maps it.
    Modulator m;
    m.lfo.SetMode(MLFO::Envelope);
    m.lfo.follower.followerMode = 3;
    std::vector<float> range = {-0.2f, 0.6f, 0.1f, 0.0f};
    const float* ch[2] = {range.data(), range.data()};
    m.lfo.ProcessBlock(ch, 4, 2);
    // The limits are -50 dB, about 0.00316, and 0 dB, which is 1. The mid value 0.2 becomes (0.2 +
    // 0.00316) / 1.00316, about 0.2025.
    const double a = std::pow(10.0, -50 / 20.0), b = 1;
    EXPECT_NEAR(m.lfo.followerLevel, (0.2 + a) / (b + a), 1e-6);

    // Without audio inputs "Envelope" and "Pitch" fall back to "Normal".
    Modulator none(0);
    for (int32_t mode : {MLFO::Envelope, MLFO::Pitch})
    {
        none.lfo.mode = mode;
        none.lfo.ProcessBlock(nullptr, 64, 2);
        EXPECT_EQ(none.lfo.mode, MLFO::Normal);
    }
}

TEST(FollowerDetector, SideChainAndFeedbackInputs)
{
    // Two buses of two channels: the switch moves the follower onto the second bus.
    std::vector<float> loud(256, 0.5f), silent(256, 0.0f);
    // Channels are laid out bus by bus: the first pair is the main input, the second the
    // side-chain. The main pair is silent, so a level above 0.5 can come from the second pair
    // alone.
    const float* buses[4] = {silent.data(), silent.data(), loud.data(), loud.data()};
    for (bool side : {false, true})
    {
        Modulator m(2);
        m.lfo.SetMode(MLFO::Envelope);
        *m.lfo.sideChain.valuePtr = side ? 1 : 0;
        for (int32_t b = 0; b < 50; ++b)
            m.lfo.ProcessBlock(buses, 256, 2);
        EXPECT_EQ(m.lfo.followerLevel > 0.5, side) << side;
    }

    // A feedback entry stands in for the input and is analysed once.
    Modulator m;
    m.lfo.SetMode(MLFO::Envelope);
    MLFOFeedbackEntry entries[2];
    entries[1].count = 256;
    entries[1].channels[0] = entries[1].channels[1] = loud.data();
    m.lfo.feedback = entries;
    m.lfo.feedbackCount = 2;
    // Feedback channels count from 1: channel 2 reads entries[1].
    m.lfo.feedbackChannel = 2;
    const float* quiet[2] = {silent.data(), silent.data()};
    m.lfo.ProcessBlock(quiet, 256, 2);
    // Taking an entry clears its count, which is how the next block knows that nothing new has
    // arrived.
    EXPECT_EQ(entries[1].count, 0) << "taken";
    const double level = m.lfo.followerLevel;
    EXPECT_GT(level, 0.0);
    // The silent input is not used in place of the empty entry; analysing it would have let the
    // level fall.
    m.lfo.ProcessBlock(quiet, 256, 2);
    EXPECT_DOUBLE_EQ(m.lfo.followerLevel, level) << "an empty entry: the follower keeps its value";
}

// ---------------------------------------------------------------------------------------------
// Envelope triggers

namespace
{
// An envelope driven by notes sent through a MIDI root, as a host would do it. The root is
// declared after the modulator and is therefore destroyed first, while the child it was given
// still exists.
struct EnvelopeRig
{
    EnvelopeRig()
    {
        MLFO& l = m.lfo;
        l.SetMode(MLFO::MIDIEnvelope);
        // Source 0 makes notes start and stop the envelope.
        l.envelope.triggerSource = 0;
        l.enabled.SetNormalized(1);
        root.AddChild(&l);
        l.Setup();
    }
    void Send(uint8_t status, uint8_t a, uint8_t b)
    {
        const uint8_t bytes[4] = {status, a, b, 0};
        root.ProcessMIDIEvent(0, bytes);
    }
    void Block() { m.lfo.ProcessBlock(nullptr, 64, 2); }
    const MADSR::Voice& Voice() const { return m.lfo.envelope.voice; }
    // A voice that has not started holds a hugely negative position, so comparing with -1e40 tells
    // the two states apart without a flag.
    bool Started() const { return Voice().position > -1e40; }
    // A release that came in between blocks may still be pending, so either flag counts as
    // releasing.
    bool Releasing() const { return Voice().released || Voice().releasePending; }
    Modulator m;
    MMIDIProcessor root;
};
} // namespace

TEST(ModulatorEnvelope, SingleStartsAndStopsAcrossBlocks)
{
    EnvelopeRig r;
    r.Block();
    EXPECT_FALSE(r.Started());
    r.Send(0x90, 60, 100);
    EXPECT_TRUE(r.Started());
    r.Block();
    r.Block();
    const double position = r.Voice().position;
    // The position would jump back if the overlapping note started the voice again, so an
    // unchanged position is the proof that it did not.
    r.Send(0x90, 64, 100); // overlapping: no second start
    EXPECT_DOUBLE_EQ(r.Voice().position, position);
    r.Block();
    // Held notes are counted: with 60 and 64 down, the first note-off leaves one and the envelope
    // goes on.
    r.Send(0x80, 60, 0);
    EXPECT_FALSE(r.Releasing()) << "one note still held";
    r.Block();
    r.Send(0x80, 64, 0);
    EXPECT_TRUE(r.Releasing()) << "the last note-off releases";
    EXPECT_GT(r.m.lfo.envelopeValue, 0.1) << "on its way up the attack";

    // The sustain pedal holds the note-off back until it rises.
    EnvelopeRig p;
    // Controller 64 is the sustain pedal, with 127 for down and 0 for up. The note is let go while
    // the pedal is down, and its release has to happen when the pedal rises, without another
    // note-off.
    p.Send(0xB0, 64, 127);
    p.Send(0x90, 60, 100);
    p.Block();
    p.Send(0x80, 60, 0);
    p.Block();
    EXPECT_FALSE(p.Releasing()) << "pedal down";
    p.Send(0xB0, 64, 0);
    EXPECT_TRUE(p.Releasing());
}

TEST(ModulatorEnvelope, LegatoChannelsForcedStartsAndTheTriggerSwitch)
{
    EnvelopeRig legato;
    // Action 3 starts the envelope when a note arrives while another is held, so note 60 only
    // prepares the ground for 62.
    legato.m.lfo.envelope.actionOn = 3;
    legato.Send(0x90, 60, 100);
    EXPECT_FALSE(legato.Started()) << "the first note of a phrase";
    legato.Send(0x90, 62, 100);
    EXPECT_TRUE(legato.Started());

    EnvelopeRig channel;
    // Channel 1 in the setting is the first MIDI channel, status 0x90; 0x91 is the second and must
    // be ignored.
    channel.m.lfo.envelope.midiChannel = 1;
    channel.Send(0x91, 60, 100);
    EXPECT_FALSE(channel.Started()) << "second channel";
    channel.Send(0x90, 60, 100);
    EXPECT_TRUE(channel.Started());

    // "Start forced" restarts a voice that runs; "Stop" releases on every note-off.
    EnvelopeRig forced;
    forced.m.lfo.envelope.actionOn = 2;
    forced.m.lfo.envelope.actionOff = 5;
    forced.Send(0x90, 60, 100);
    // Ten blocks of 64 samples move the voice well into its attack, so a restart shows as a
    // smaller position.
    for (int i = 0; i < 10; ++i)
        forced.Block();
    const double late = forced.Voice().position;
    forced.Send(0x90, 61, 100);
    EXPECT_LT(forced.Voice().position, late);
    // Note 60 is still down here. Action 5 releases all the same, where the default waits for the
    // last note.
    forced.Send(0x80, 61, 0);
    EXPECT_TRUE(forced.Releasing());

    // The "Trigger" switch acts on its edges only.
    EnvelopeRig trigger;
    // The switch is read in the block, not when it is set, so a block has to run after each
    // change. The second block with the switch still on must neither restart nor release the
    // voice.
    trigger.m.lfo.envelope.trigger.SetNormalized(1);
    trigger.Block();
    EXPECT_TRUE(trigger.Started());
    trigger.Block();
    EXPECT_FALSE(trigger.Releasing());
    trigger.m.lfo.envelope.trigger.SetNormalized(0);
    trigger.Block();
    EXPECT_TRUE(trigger.Releasing());
}

TEST(ModulatorEnvelope, NotesRestartThePhase)
{
    Modulator m;
    MLFO& l = m.lfo;
    MMIDIProcessor root;
    root.AddChild(&l);
    l.triggerEnabled = true;
    // The class name is spelled out to pick the retrigger's start phase, the one a note sets
    // lfoPhase to.
    l.MMIDIRetrigger::phase = 0.25;
    l.maxVelocity = 0.5;
    const uint8_t note[4] = {0x90, 60, 64, 0}; // velocity 64/127: above the maximum
    const uint8_t exact[4] = {0x90, 62, 0, 0};
    l.lfoPhase = 0.6;
    root.ProcessMIDIEvent(0, note);
    EXPECT_DOUBLE_EQ(l.lfoPhase, 0.6) << "disabled: nothing";
    l.enabled.SetNormalized(1);
    root.ProcessMIDIEvent(0, note);
    EXPECT_DOUBLE_EQ(l.lfoPhase, 0.6) << "too loud";
    // The limit is inclusive: 64 / 127 is about 0.504, above the 0.5 that refused the note, and
    // equal to the new maximum, which lets it through.
    l.maxVelocity = 64.0 / 127;
    const uint8_t off[4] = {0x80, 60, 0, 0};
    // The earlier note is let go before it is played again, so the next note-on does not overlap
    // it.
    root.ProcessMIDIEvent(0, off);
    root.ProcessMIDIEvent(0, note);
    EXPECT_DOUBLE_EQ(l.lfoPhase, 0.25) << "velocity exactly at the maximum";
    (void)exact;

    // The "MIDI reset parameter" switch resets on its rising edge.
    l.lfoPhase = 0.7;
    l.midiReset.SetNormalized(1);
    // A block of no samples reads the switch but does not advance the phase, which allows the
    // exact comparison.
    l.ProcessBlock(nullptr, 0, 2);
    EXPECT_DOUBLE_EQ(l.lfoPhase, 0.25);
    l.lfoPhase = 0.7;
    l.ProcessBlock(nullptr, 0, 2);
    EXPECT_DOUBLE_EQ(l.lfoPhase, 0.7) << "still on: no edge";
}

// ---------------------------------------------------------------------------------------------
// Pitch

TEST(ModulatorPitch, SizesAndTheMappingOfAStubDetection)
{
    struct Size
    {
        double rate;
        int32_t k, expected;
    };
    // The size is 2^k at 44.1 and 48 kHz and doubles at 96 kHz: k = 12 gives 4096 and then 8192,
    // and k = 10 gives 1024.
    for (const Size& s : {Size{44100, 12, 4096}, Size{96000, 12, 8192}, Size{48000, 10, 1024}})
    {
        Modulator m;
        m.lfo.host.sampleRate = s.rate;
        // Rate and size are set before SetMode, because entering the pitch mode creates the
        // detector from them.
        m.lfo.pitch.fftSize.value.Number() = s.k;
        m.lfo.SetMode(MLFO::Pitch);
        ASSERT_TRUE(m.lfo.pitchDetector);
        EXPECT_EQ(m.lfo.pitchDetector->blockSize, s.expected) << s.rate;
    }

    Modulator m;
    MLFO& l = m.lfo;
    l.SetMode(MLFO::Pitch);
    ASSERT_TRUE(l.pitchDetector);
    // The result is written into the detector's frame by hand below and no audio is passed, so the
    // mapping is checked without a real detection.
    MFFTFrame& frame = l.pitchDetector->frame;
    auto setLog = [](MModulatorLogFrequency& p, double v) {
        p.SetNumber(v);
        p.SyncProcessingValue();
    };
    // These parameters hold the base-10 logarithm of a frequency: 2 is 100 Hz and 3 is 1000 Hz.
    setLog(l.pitch.minFrequency, 2);
    setLog(l.pitch.maxFrequency, 3);
    frame.frequencyResult = 316.2;
    // On the logarithmic axis 316.2 Hz lies halfway between 100 and 1000, which is 0 on a scale
    // from -1 to 1.
    EXPECT_NEAR(l.ComputePitchValue(nullptr, 0, false), 0.0, 1e-3);
    // With true the axis is linear and starts near 0: 216.2 of 900 Hz gives about 0.2403.
    EXPECT_NEAR(l.ComputePitchValue(nullptr, 0, true), (316.2 - 100) * 0.9998999834060669 / 900 + 1e-4, 1e-6);
    frame.frequencyResult = 12; // nothing detected: the last value holds
    EXPECT_NEAR(l.ComputePitchValue(nullptr, 0, true), (316.2 - 100) * 0.9998999834060669 / 900 + 1e-4, 1e-6);
    frame.frequencyResult = 2000;
    setLog(l.pitch.maxFrequency, 2);
    // The subtracted constant is the logarithm of 20, and 20 Hz to 20 kHz are three decades. 2000
    // Hz lies two decades up, so axis is 2/3 and the output 1/3.
    const double axis = (std::log10(2000.0) - 1.3010299956639813) / 3;
    EXPECT_NEAR(l.ComputePitchValue(nullptr, 0, false), axis * 2 - 1, 1e-9)
        << "an empty axis: 20 Hz .. 20 kHz";
    // One octave up and twelve semitones down add up to nothing.
    l.pitch.shift.octaves.value.Number() = 1;
    l.pitch.shift.semitones.value.Number() = -12;
    EXPECT_NEAR(l.ComputePitchValue(nullptr, 0, false), axis * 2 - 1, 1e-9) << "the shifts cancel";

    // Another FFT size is only flagged for the timer: the block keeps its sizes.
    l.pitch.fftSize.value.Number() = 13;
    l.ComputePitchValue(nullptr, 0, false);
    // The work is split in two: the block notes that the size differs, and
    // ApplyPitchDetectorSettings, called outside the block, builds the new one. Memory is thus not
    // taken while audio runs.
    EXPECT_TRUE(l.PitchSetupDue());
    EXPECT_EQ(l.pitchDetector->blockSize, 4096);
    EXPECT_TRUE(l.ApplyPitchDetectorSettings());
    EXPECT_EQ(l.pitchDetector->blockSize, 8192);
}

// ---------------------------------------------------------------------------------------------
// Meter sets and sources

namespace
{
struct View : MMeterView
{
    bool IsShownInTree() const override { return shown; }
    void Invalidate() override { ++invalidated; }
    bool shown = true;
    int invalidated = 0;
};
} // namespace

TEST(ModulatorMeters, ChannelsStoreAndFeedTests)
{
    MLevelMeterSet set;
    set.channelMaximum = 8;
    set.SetChannels(1, 48000);
    EXPECT_EQ(set.shownChannels, 1);
    // One channel fits under the maximum of 8, so the first shown stays 0. Below, with a maximum
    // of 1 and two channels, the chosen channel 1 still exists and is kept.
    EXPECT_EQ(set.firstShownChannel, 0) << "fewer channels than the maximum";
    set.channelMaximum = 1;
    set.firstShownChannel = 1;
    set.SetChannels(2, 48000);
    EXPECT_EQ(set.shownChannels, 1);
    EXPECT_EQ(set.firstShownChannel, 1);
    set.SecondsPerPixel = 0;
    set.SetSampleRate(48000);
    // 0 seconds per pixel would give points of no length; at least one sample per point is kept.
    EXPECT_EQ(set.samplesPerPixel, 1);

    // Not live: a save returns exactly what the load brought.
    MXMLItem odd(Text("Meters2"));
    odd.SetAttributeText(MXMLKey(Text("Anything")), Text("kept"));
    set.Store(MStoreContext{0, &odd});
    MXMLItem back(Text("Meters2"));
    set.Store(MStoreContext{MStoreContext::Save, &back});
    EXPECT_EQ(Str(back.GetAttributeText(MXMLKey(Text("Anything")), Text(""))), "kept");

    MLevelMeterSet live;
    live.live = true;
    auto* trace = new MMeterDisplay;
    trace->name = Text("Out Level");
    trace->defaultAlpha = 0.5;
    live.AddTrace(trace);
    // The value differs from the default 0.005 by less than the comparison notices, so the save
    // must leave it out.
    live.SecondsPerPixel = 0.005 + 1e-13;
    live.Enabled = false;
    trace->alpha = 0.25;
    MXMLItem saved(Text("Meters2"));
    live.Store(MStoreContext{MStoreContext::Save, &saved});
    EXPECT_EQ(saved.FindAttribute(MXMLKey(Text("SecondsPerPixel"))), nullptr);
    ASSERT_NE(saved.FindAttribute(MXMLKey(Text("Enabled"))), nullptr);
    EXPECT_EQ(saved.FindAttribute(MXMLKey(Text("Enabled")))->value.ToInt(), 0);
    // A trace is stored under its name without spaces and with a T behind it: "Out Level" becomes
    // "OutLevelT".
    EXPECT_NE(saved.FindSubItem(MTextRef("OutLevelT")), nullptr);
    // The two settings swap roles: the first now differs from its default and is written, the
    // second is back at its default and is left out.
    live.SecondsPerPixel = 0.006;
    live.Enabled = true;
    MXMLItem second(Text("Meters2"));
    live.Store(MStoreContext{MStoreContext::Save, &second});
    EXPECT_NE(second.FindAttribute(MXMLKey(Text("SecondsPerPixel"))), nullptr);
    EXPECT_EQ(second.FindAttribute(MXMLKey(Text("Enabled"))), nullptr);
    MXMLItem empty(Text("Meters2"));
    live.Store(MStoreContext{0, &empty});
    // Loading an item without attributes resets to the defaults; the 0.006 and the alpha of 0.25
    // set before do not survive it.
    EXPECT_DOUBLE_EQ(live.SecondsPerPixel, 0.005);
    EXPECT_DOUBLE_EQ(trace->alpha, 0.5) << "no child: the defaults";
    MXMLItem guide(Text("Meters2"));
    guide.AddSubItem(Text("Guide2"));
    EXPECT_THROW(live.Store(MStoreContext{0, &guide}), MException);

    // Feed tests and the update, with and without a view.
    MMeterDisplay bar;
    EXPECT_TRUE(live.WantsValues(bar));
    EXPECT_TRUE(live.WantsSamples(*trace));
    View view;
    live.view = &view;
    EXPECT_TRUE(live.WantsValues(bar));
    EXPECT_FALSE(live.WantsSamples(*trace)) << "mode 0 with a view: meter bars only";
    live.ProcessHiddenGraphs = true;
    EXPECT_TRUE(live.WantsSamples(*trace));
    live.sampleRate = 48000;
    auto* layer = new MMeterDisplay;
    live.AddLayer(layer);
    live.ProcessUpdate();
    EXPECT_EQ(layer->updates, 1);
    EXPECT_EQ(trace->ticks, 0);
    view.shown = false;
    // Hiding the view takes effect at the next update, which copies its state into viewVisible.
    // WantsValues reads that copy, so the update has to come before the check.
    live.ProcessUpdate();
    EXPECT_FALSE(live.WantsValues(bar)) << "the view is hidden";
    live.sampleRate = 0;
    view.shown = true;
    live.ProcessUpdate();
    EXPECT_FALSE(live.viewVisible) << "no rate: not even the visibility is looked at";
}

TEST(ModulatorMeters, TheUpdatePostsOneHighlightRefresh)
{
    struct Listener : MEventTarget
    {
        void On(MEventPayload*) { ++calls; }
        int calls = 0;
    } listener;
    Modulator m;
    m.lfo.generator.renderedEvent.Connect(&listener, &Listener::On);
    // Both sets are switched live by hand, as no view brings them up here.
    for (MLevelMeterSet* set : {&m.lfo.follower.meters, &m.lfo.envelope.meters})
        set->live = true;
    auto* layer = new MMeterDisplay;
    m.lfo.follower.meters.AddLayer(layer);
    // This flag is static and shared by all generators, so a change here reaches beyond this
    // modulator; the test leaves it on.
    MSignalGenerator::ShowHighlightPosition = false;
    m.lfo.ProcessUpdate();
    EXPECT_FALSE(m.lfo.generator.renderedEvent.HasPendingHint()) << "the highlight is off";
    EXPECT_EQ(layer->updates, 1) << "the meters move on all the same";
    MSignalGenerator::ShowHighlightPosition = true;
    m.lfo.ProcessUpdate();
    m.lfo.ProcessUpdate();
    EXPECT_TRUE(m.lfo.generator.renderedEvent.HasPendingHint());
    // Updates only post the refresh. It runs when the queue is emptied, which here happens on the
    // same thread.
    MEventQueue::Global().ExecutePendingEvents();
    EXPECT_EQ(listener.calls, 1) << "one refresh however many updates came before it";
}

TEST(ModulatorMeters, SectionSetsKeepTheirStoredItems)
{
    // The sections' sets are not brought up without a view: their "Meters2" items come back
    // as they were loaded, in the mode that stores them.
    for (int32_t mode : {MLFO::Envelope, MLFO::MIDIEnvelope})
    {
        // A new modulator per mode, so nothing of one section can reach the other's saved item.
        Modulator m;
        MXMLItem item(Text("LFO0"));
        item.SetAttributeText(MXMLKey(Text("Mode")), Text(MLFO::kModeNames[mode]));
        const MString sectionName = Text(mode == MLFO::Envelope ? "Envelope" : "AudioEnvelope");
        MXMLItem* section = item.AddSubItem(sectionName);
        section->AddSubItem(Text("Meters2"))
            ->SetAttributeText(MXMLKey(Text("SecondsPerPixel")), Text("0.01"));
        m.lfo.Store(MStoreContext{0, &item});
        MXMLItem saved(Text("LFO0"));
        m.lfo.Store(MStoreContext{MStoreContext::Save, &saved});
        const MXMLItem* back = saved.FindSubItem(MTextRef(sectionName));
        ASSERT_NE(back, nullptr) << mode;
        const MXMLItem* meters = back->FindSubItem(MTextRef("Meters2"));
        ASSERT_NE(meters, nullptr) << mode;
        EXPECT_EQ(Str(meters->GetAttributeText(MXMLKey(Text("SecondsPerPixel")), Text(""))), "0.01");
    }
}

TEST(ModulatorMeters, SourcesFeedThroughTheirGates)
{
    MLevelMeterSet set;
    MDecibelMeterSource db;
    MRangeMeterSource range;
    db.Create(Text("Level"), Text("Level"));
    std::vector<float> ones(200, 1.0f);
    db.FeedSamples(0, ones.data(), 200); // not attached: nothing
    db.Attach(set);
    range.Create(Text("x"), Text("Audio"));
    range.Attach(set);
    set.SetChannels(1, 48000);
    db.FeedConstant(0, 0.5f, 150);
    // Samples fed to a set that is not live are dropped, not kept for later: the maximum is still
    // 0.
    EXPECT_EQ(db.meter->GetMaximum(0), 0.0) << "the set is not live";
    set.live = true;
    db.FeedConstant(0, 0.5f, 150);
    EXPECT_DOUBLE_EQ(db.meter->GetMaximum(0), 0.5);
    db.FeedConstant(0, 0.9f, 0);
    EXPECT_DOUBLE_EQ(db.meter->GetMaximum(0), 0.5) << "count 0 feeds nothing";
    EXPECT_NEAR(db.meter->BarPosition(1e-25), -4, 1e-12);
    EXPECT_NEAR(db.meter->BarPosition(1.0), 1, 1e-12);
    EXPECT_NEAR(db.meter->GraphPosition(0.1), 0.5, 1e-12);

    auto* meter = static_cast<MRangeLevelMeter*>(range.meter);
    std::vector<float> negative = {-0.5f, -0.1f, -0.3f}, crossing = {-0.3f, 0.2f};
    const float* n[1] = {negative.data()};
    range.FeedBlock(n, 3, 1);
    // The range is kept as squared magnitudes, hence the roots. For -0.5 to -0.1 the magnitudes
    // run from 0.1 to 0.5, so the sample nearest zero gives the lower bound.
    EXPECT_NEAR(std::sqrt(meter->lowerSquared), 0.1, 1e-7);
    EXPECT_NEAR(std::sqrt(meter->upperSquared), 0.5, 1e-7);
    const float* c[1] = {crossing.data()};
    range.FeedBlock(c, 2, 1);
    // The samples run from -0.3 to 0.2 and pass through zero, so the lower bound is 0 although no
    // sample has that value.
    EXPECT_NEAR(std::sqrt(meter->lowerSquared), 0.0, 1e-7);
    EXPECT_NEAR(std::sqrt(meter->upperSquared), 0.3, 1e-7);

    db.SetColor(0xFF00FF00u);
    EXPECT_EQ(db.item2->colour, 0xFF00FF00u);
    EXPECT_NE(db.item1->colour, 0xFF00FF00u) << "only the time-graph item";
    db.Detach();
    db.FeedConstant(0, 1.0f, 64); // detached: nothing, no crash
}

TEST(ModulatorMeters, TheHistoryTakesAPointPerPixelWithoutAllocatingOrWaiting)
{
    MLevelMeterSet set;
    WatchedLock lock;
    // A lock that counts waits on the thread named in watched. It stands in for the plug-in's
    // display lock.
    set.lock = &lock;
    MLinearMeterSource source;
    source.Create(Text("Level"), Text("Trace"));
    source.Attach(set);
    set.live = true;
    set.TimeGraphStatic = false;
    set.SetChannels(1, 48000); // 240 samples a point
    MMeterLevel& meter = *source.meter;
    // The history gets its memory here, before the counting starts; feeding must never make it
    // grow.
    meter.ResizeHistory(8);
    ASSERT_TRUE(source.IsLive());

    // Ten points in blocks of 100 samples, on the audio thread's terms.
    std::vector<float> block(100);
    lock.watched = std::this_thread::get_id();
    {
        AllocationCounter counter;
        for (int32_t b = 0; b < 24; ++b)
        {
            // The level rises from block to block, so the value of a point shows which block
            // closed it.
            std::fill(block.begin(), block.end(), float(b + 1) / 32);
            source.FeedSamples(0, block.data(), 100);
        }
        if (thrumwell::test::AllocationCountingAvailable())
        {
            EXPECT_EQ(counter.Allocations(), 0);
            EXPECT_EQ(counter.Waits(), 0);
        }
    }
    EXPECT_EQ(lock.waits.load(), 0);
    lock.watched = std::thread::id(); // the GUI thread's copy may wait
    // The ring holds the last eight points (blocks 5, 7, 10, 12, 14, 17, 19, 22 closed them in
    // time order, the first two overwritten), the oldest at the write position.
    std::vector<float> ring;
    int32_t position = -1;
    meter.CopyHistory(0, ring, position);
    // 24 blocks of 100 samples are 2400, or ten points of 240. In a ring of eight the next write
    // goes to 10 % 8 = 2, the newest point is at 1 and the oldest at 2.
    EXPECT_EQ(position, 2);
    ASSERT_EQ(ring.size(), 8u);
    EXPECT_NEAR(ring[1], 24.0 / 32, 1e-6); // the newest: the 24th block closed point 10
    EXPECT_LT(ring[2], ring[1]);

    // The GUI thread inside the lock: the audio thread skips the point instead of waiting.
    std::atomic<bool> held{false}, done{false};
    std::thread gui([&] {
        lock.Acquire(true, 1, false);
        held = true;
        while (!done)
            std::this_thread::yield();
        lock.Release(1);
    });
    // Feeding starts once the other thread really has the lock; otherwise there might be nothing
    // to contend with.
    while (!held)
        std::this_thread::yield();
    lock.watched = std::this_thread::get_id();
    // 300 samples cross a point's end once, so there is one point to write and one attempt at the
    // lock.
    source.FeedSamples(0, block.data(), 100);
    source.FeedSamples(0, block.data(), 100);
    source.FeedSamples(0, block.data(), 100);
    done = true;
    gui.join();
    EXPECT_EQ(lock.waits.load(), 0);
    EXPECT_EQ(meter.rings[0].position, 2) << "the point was skipped";
    lock.watched = std::thread::id();

    // Resizing keeps the newest points: a scrolling graph in time order, a static one in place.
    struct Case
    {
        bool timeGraphStatic;
        int32_t length;
        std::vector<float> expected;
        int32_t position;
    };
    // The ring 3, 4, 1, 2 with its position at 2 reads 1, 2, 3, 4 in time. Scrolling, it is
    // unrolled and filled with zeros in front, or cut to the newest two. Static, the entries stay
    // in place with zeros behind them, and position 2 becomes 0 in a ring of two.
    for (const Case& c : {Case{false, 6, {0, 0, 1, 2, 3, 4}, 0}, Case{false, 2, {3, 4}, 0},
                          Case{true, 6, {3, 4, 1, 2, 0, 0}, 2}, Case{true, 2, {3, 4}, 0}})
    {
        set.TimeGraphStatic = c.timeGraphStatic;
        meter.rings[0].values = {3, 4, 1, 2};
        meter.rings[0].position = 2;
        meter.ResizeHistory(c.length);
        EXPECT_EQ(meter.rings[0].values, c.expected) << c.timeGraphStatic << " " << c.length;
        EXPECT_EQ(meter.rings[0].position, c.position) << c.timeGraphStatic << " " << c.length;
    }
    // A static graph hands the ring out unrotated and records the write position itself.
    set.TimeGraphStatic = true;
    meter.rings[0].position = 1;
    meter.CopyHistory(0, ring, position);
    // The caller gets 0 because the ring was not rotated; the real write position goes into the
    // set for drawing.
    EXPECT_EQ(position, 0);
    EXPECT_EQ(set.staticWritePosition, 1);

    // Set up for two channels and fed one: the block still closes its point.
    set.TimeGraphStatic = false;
    set.SetChannels(2, 48000);
    meter.ResizeHistory(4);
    const int32_t before = meter.rings[0].position;
    // 240 samples are exactly one point, so the position has to move by one even though the second
    // channel brought nothing.
    std::vector<float> mono(240, 0.5f);
    const float* buffers[1] = {mono.data()};
    source.FeedBlock(buffers, 240, 1);
    EXPECT_EQ(meter.rings[0].position, (before + 1) % 4);
}

// ---------------------------------------------------------------------------------------------
// Host rows and the frame

namespace
{
// A probe whose output gain is a parameter, with n modulators made by the frame.
class GainPlugin : public ProbePlugin
{
public:
    explicit GainPlugin(int32_t modulators, int32_t inputs = 1) : ProbePlugin(Delayed)
    {
        MInstallModulators();
        gain.value.SetRange(0, 1);
        gain.SetupReal(this, Text("Gain"), MString(), MString());
        // The frame makes the modulators and lays out the buses when a host attaches the plug-in,
        // so both counts are set in the constructor.
        modulatorCount = modulators;
        inputBusCount = inputs;
    }
    // The list is emptied in the destructor's body, while the gain parameter, a member of this
    // class, still exists.
    ~GainPlugin() override { parameterList.DeleteAll(true, true); }
    void ProcessBasicPlugin(float** in, float** out, int32_t frames) override
    {
        // The gain is read at the start of a sub-block, so a value the modulator wrote before it
        // applies to all its samples.
        outputGain = float(gain.GetProcessingNumber());
        ProbePlugin::ProcessBasicPlugin(in, out, frames);
    }
    // MIDI goes to the probe's record and on to the control sets, as the frame's default does.
    void ProcessMIDIEvent(const MMIDIMessage& message) override
    {
        ProbePlugin::ProcessMIDIEvent(message);
        MAudioPlugin::ProcessMIDIEvent(message);
    }
    // The modulator set is found among the frame's control sets by its type; null means that the
    // frame made none.
    MLFOSet* Set()
    {
        for (auto& s : controlSets)
            if (auto* l = dynamic_cast<MLFOSet*>(s.get()))
                return l;
        return nullptr;
    }
    MRealParameter gain;
};

MParameterLink& LinkGain(GainPlugin& plugin, MLFO& lfo, double value, double range)
{
    auto link = std::make_unique<MParameterLink>();
    link->ParameterName = Text("Gain");
    // The index is looked up in the attached plug-in's rows, so the link has to be made after the
    // attach.
    link->targetIndex = plugin.FindParameterIndex(&plugin.gain);
    link->FullRange = 0;
    link->Value = value;
    link->Range = range;
    // Processing walks the links under this lock, so a list that grows has to hold it too.
    std::lock_guard<MTableLock> guard(lfo.MParameterLinkOwner::lock);
    lfo.links.push_back(std::move(link));
    return *lfo.links.back();
}
} // namespace

TEST(ModulatorHostRows, NamesAndNumbers)
{
    auto* plugin = new GainPlugin(3, 2);
    ProbeHost host;
    host.AttachPlugin(plugin, "VST");
    ASSERT_NE(plugin->Set(), nullptr);
    std::map<std::string, int32_t> rows;
    for (int32_t i = 0; i < plugin->GetRowCount(); ++i)
        rows[plugin->GetRow(i).fullName] = plugin->GetRow(i).param->groupIndex;
    EXPECT_EQ(rows.count("Gain"), 1u);
    ASSERT_EQ(rows.count("Modulators - Mod 3 - Follower - Delay"), 1u);
    EXPECT_EQ(rows["Modulators - Mod 3 - Follower - Delay"], 100300);
    EXPECT_EQ(rows["Modulators - Mod 1 - Enabled"], 0);
    EXPECT_EQ(rows["Modulators - Mod 1 - Frequency"], 0);
    EXPECT_EQ(rows["Modulators - Mod 2 - Count"], 100200);
    EXPECT_EQ(rows["Modulators - Mod 2 - MIDI reset parameter"], 120000);
    EXPECT_EQ(rows["Modulators - Mod 1 - Pitch - Pitch detection mode"], 160500);
    EXPECT_EQ(rows["Modulators - Mod 1 - Randomizer - Speed"], 10);
    EXPECT_EQ(rows["Modulators - Mod 1 - Envelope - Trigger"], 140000);
    EXPECT_EQ(rows.count("Modulators - Mod 1 - Envelope - Attack"), 1u) << "the envelope's own set";
    EXPECT_TRUE(plugin->GetRow(plugin->FindParameterIndex(&(*plugin->Set())[1].sync.Count)).param->flags0 &
                MParameter::F0Automatable);

    // Link ranges and the generator's transformations join the rows at the next refresh.
    MLFO& first = (*plugin->Set())[0];
    first.parameterRangesEnabled = true;
    first.generator.Assignable = 1;
    // Turning the options on changes nothing in the row list by itself; the refresh rebuilds it.
    plugin->RefreshParameters();
    rows.clear();
    for (int32_t i = 0; i < plugin->GetRowCount(); ++i)
        rows[plugin->GetRow(i).fullName] = plugin->GetRow(i).param->groupIndex;
    EXPECT_EQ(rows["Modulators - Mod 1 - Parameter 1 Value"], 0);
    EXPECT_EQ(rows["Modulators - Mod 1 - Parameter 1 MaxValue"], 3);
    EXPECT_EQ(rows["Modulators - Mod 1 - Parameter 1 Range"], 0);
    EXPECT_EQ(rows["Modulators - Mod 1 - Parameter 8 Range"], 71);
    EXPECT_EQ(rows.count("Modulators - Mod 1 - Shape - Transformations - Skew"), 1u);
    EXPECT_EQ(rows.count("Modulators - Mod 2 - Parameter 1 Value"), 0u);
    first.generator.Assignable = 0;
    first.parameterRangesEnabled = false;
    EXPECT_TRUE(plugin->RefreshParameters()) << "both blocks go again";
    EXPECT_LT(plugin->FindParameterByName(Text("Modulators - Mod 1 - Shape - Transformations - Skew")), 0);

    // Private modulators number from 90000 where their rules would give less.
    auto* hidden = new GainPlugin(2, 2);
    // Counted from 0, so the second modulator is the first private one. It is set before the
    // attach, which numbers the rows.
    hidden->firstPrivateModulator = 1;
    ProbeHost third;
    third.AttachPlugin(hidden, "VST");
    std::map<std::string, int32_t> numbers;
    for (int32_t i = 0; i < hidden->GetRowCount(); ++i)
        numbers[hidden->GetRow(i).fullName] = hidden->GetRow(i).param->groupIndex;
    EXPECT_EQ(numbers["Modulators - Mod 1 - Randomizer - Speed"], 10);
    // A private modulator takes the larger of its usual number and 90000: 10 and 0 become 90000,
    // while 120000 and 160500 stay.
    EXPECT_EQ(numbers["Modulators - Mod 2 - Randomizer - Speed"], 90000);
    EXPECT_EQ(numbers["Modulators - Mod 2 - Frequency"], 90000);
    EXPECT_EQ(numbers["Modulators - Mod 2 - MIDI reset parameter"], 120000);
    EXPECT_EQ(numbers["Modulators - Mod 2 - Pitch - Pitch detection mode"], 160500);

    // Without side-chain inputs: no follower or pitch rows, no side-chain switch.
    auto* single = new GainPlugin(1, 1);
    ProbeHost other;
    other.AttachPlugin(single, "VST");
    std::set<std::string> names;
    for (int32_t i = 0; i < single->GetRowCount(); ++i)
        names.insert(single->GetRow(i).fullName);
    EXPECT_EQ(names.count("Modulators - Mod 1 - Follower - Delay"), 0u);
    EXPECT_EQ(names.count("Modulators - Mod 1 - Side-chain"), 0u);
    EXPECT_EQ(names.count("Modulators - Mod 1 - Pitch - Speed"), 0u);
    EXPECT_EQ(names.count("Modulators - Mod 1 - Randomizer - Speed"), 1u);
    EXPECT_EQ(names.count("Modulators - Mod 1 - Envelope - Trigger"), 1u);
}

TEST(ModulatorFrame, AnLFOMovesAGainAndAutomationCombines)
{
    auto* plugin = new GainPlugin(1);
    Rig rig(plugin);
    MLFOSet& set = *plugin->Set();
    MLFO& lfo = set[0];
    lfo.frequency.SetNumber(4);
    lfo.frequency.SyncProcessingValue();
    LinkGain(*plugin, lfo, 0.5, 0.8);
    lfo.enabled.SetNormalized(1);
    ASSERT_TRUE(set.IsActive());

    Block block(2, 64);
    // With a constant input of 1 the output is the gain itself, so depth and rate can be read
    // straight from the samples.
    for (auto& channel : block.in)
        std::fill(channel.begin(), channel.end(), 1.0f);
    std::vector<float> out;
    for (int32_t b = 0; b < 750; ++b) // 1 s
    {
        rig.Run(block);
        out.insert(out.end(), block.out[0].begin(), block.out[0].end());
    }
    // Depth: the gain swings 0.5 +- 0.4.
    const auto [lo, hi] = std::minmax_element(out.begin() + 4800, out.end());
    // The first 4800 samples are left out of the search, so the gain's start does not count as
    // part of the swing.
    EXPECT_NEAR(*hi, 0.9, 0.02);
    EXPECT_NEAR(*lo, 0.1, 0.02);
    // Rate: four cycles a second, the upward crossings of the centre 12000 samples apart.
    std::vector<size_t> ups;
    // An upward crossing is a sample at or above 0.5 after one below it. Since the gain moves in
    // steps of a sub-block, the distances may differ from 48000 / 4 = 12000 by the tolerance of
    // 300.
    for (size_t i = 1; i < out.size(); ++i)
        if (out[i - 1] < 0.5f && out[i] >= 0.5f)
            ups.push_back(i);
    ASSERT_GE(ups.size(), 3u);
    for (size_t k = 1; k < ups.size(); ++k)
        EXPECT_NEAR(double(ups[k] - ups[k - 1]), 12000.0, 300.0);
    // Sub-blocks no longer than the modulator block size while a modulator runs.
    for (int i = 0; i < std::min(plugin->subBlockCount, 64); ++i)
        EXPECT_LE(plugin->subBlocks[size_t(i)], plugin->GetMaxLFOBlockSize());

    // Automation of the modulated gain: the modulator writes it again at the next sub-block;
    // switched off, the automation holds.
    const int32_t row = plugin->FindParameterIndex(&plugin->gain);
    plugin->ReceiveHostValue(0, row, 1.0);
    // Two blocks: the automation arrives in the first, and by the end of the second the modulator
    // must have written over it.
    rig.Run(block);
    rig.Run(block);
    EXPECT_LT(block.out[0][63], 0.95f) << "the modulator's value, not the automation's";
    lfo.enabled.SetNormalized(0);
    plugin->ReceiveHostValue(0, row, 1.0);
    rig.Run(block);
    rig.Run(block);
    EXPECT_FLOAT_EQ(block.out[0][63], 1.0f);
    // Moving the link's own value moves the centre the modulator swings around.
    lfo.enabled.SetNormalized(1);
    lfo.GetLink(0)->Value = 0.2;
    // With no range the output has no influence and the gain equals the link's value, which makes
    // the tight tolerance possible.
    lfo.GetLink(0)->Range = 0;
    rig.Run(block);
    EXPECT_NEAR(block.out[0][63], 0.2, 1e-6);
}

// A plug-in whose only control set is its modulators' lets the blocks skip the set while no
// modulator runs; one switched on after a long rest writes its target from its first block.
TEST(ModulatorFrame, AModulatorSwitchedOnAfterARestMovesItsTargetAtOnce)
{
    auto* plugin = new GainPlugin(1);
    Rig rig(plugin);
    MLFOSet& set = *plugin->Set();
    MLFO& lfo = set[0];
    LinkGain(*plugin, lfo, 0.2, 0.8);
    lfo.GetLink(0)->Range = 0; // the target is the link's value, whatever the phase
    ASSERT_FALSE(set.IsActive());
    Block block(2, 64);
    for (auto& channel : block.in)
        std::fill(channel.begin(), channel.end(), 1.0f);
    // Automation puts the gain at 1, well away from the link's 0.2, so the last check can tell
    // which of the two wrote it.
    plugin->ReceiveHostValue(0, plugin->FindParameterIndex(&plugin->gain), 1.0);
    for (int32_t b = 0; b < 8; ++b)
        rig.Run(block);
    ASSERT_FLOAT_EQ(block.out[0][63], 1.0f) << "at rest, the automation holds";
    lfo.enabled.SetNormalized(1);
    ASSERT_TRUE(set.IsActive());
    rig.Run(block);
    EXPECT_NEAR(block.out[0][63], 0.2, 1e-6) << "the first block after the switch";
}

// The GUI resizes and copies the meter histories the audio thread writes: the sets of every
// modulator are ordered by the plug-in's display lock, which the audio thread only tries.
TEST(ModulatorMeters, TheSetsOfAPluginsModulatorsShareItsDisplayLock)
{
    auto* plugin = new GainPlugin(2);
    Rig rig(plugin);
    MLFOSet& set = *plugin->Set();
    for (int32_t i = 0; i < 2; ++i)
    {
        // Addresses are compared, since equal behaviour would not prove that it is one and the
        // same lock.
        EXPECT_EQ(set[i].follower.meters.lock, &plugin->displayLock) << i;
        EXPECT_EQ(set[i].envelope.meters.lock, &plugin->displayLock) << i;
    }
}

TEST(ModulatorFrame, NotesThroughTheFrameDriveTheEnvelope)
{
    auto* plugin = new GainPlugin(1);
    Rig rig(plugin);
    MLFO& lfo = (*plugin->Set())[0];
    lfo.SetMode(MLFO::MIDIEnvelope);
    lfo.envelope.triggerSource = 0;
    LinkGain(*plugin, lfo, 0, 1).FullRange = 4; // the gain is the envelope's level
    lfo.enabled.SetNormalized(1);
    // Configured again after the mode was changed, so that the envelope is set up for this rate.
    rig.Configure(48000, 2);
    Block block(2, 64);
    for (auto& channel : block.in)
        std::fill(channel.begin(), channel.end(), 1.0f);
    const auto run = [&](int32_t blocks) {
        for (int32_t b = 0; b < blocks; ++b)
            rig.Run(block);
        return block.out[0][63];
    };
    EXPECT_NEAR(run(4), 0.0f, 1e-6) << "no note yet";
    const uint8_t on[4] = {0x90, 60, 100, 0}, off[4] = {0x80, 60, 0, 0};
    plugin->ScheduleMIDIEvent(40, on); // inside the next block: the rest of it starts the voice
    rig.Run(block);
    // The event falls at sample 40, so the frame splits the block there and sample 39 belongs to
    // the part before the note.
    EXPECT_NEAR(block.out[0][39], 0.0f, 1e-6) << "before the note";
    // About 280 samples, or 6 ms, after the note: partway up the attack. The 30 blocks after it
    // add 40 ms and take the level into the sustain.
    EXPECT_GT(run(4), 0.1f) << "the attack (20 ms)";
    EXPECT_NEAR(run(30), 1.0f, 1e-3) << "sustain";
    plugin->ScheduleMIDIEvent(0, off);
    // Eight blocks are about 11 ms of the 200 ms release, so the level has to lie between the two
    // limits. The 400 blocks after that are over half a second, long past its end.
    const float released = run(8);
    EXPECT_LT(released, 0.99f) << "the release (200 ms) has begun";
    EXPECT_GT(released, 0.2f);
    EXPECT_NEAR(run(400), 0.0f, 1e-3) << "released";
}

TEST(ModulatorFrame, NewPitchSizesWaitForTheTimer)
{
    auto* plugin = new GainPlugin(1);
    Rig rig(plugin);
    MLFO& lfo = (*plugin->Set())[0];
    lfo.SetMode(MLFO::Pitch);
    LinkGain(*plugin, lfo, 0.5, 0.5);
    lfo.enabled.SetNormalized(1);
    rig.Configure(48000, 2);
    ASSERT_TRUE(lfo.pitchDetector);
    EXPECT_EQ(lfo.pitchDetector->blockSize, 4096);
    lfo.pitch.fftSize.value.Number() = 11;
    Block block(2, 64);
    // Counting starts after Configure, which may take memory, and covers the block that first sees
    // the new size.
    AllocationCounter counter;
    rig.Run(block);
    if (AllocationCountingAvailable())
    {
        EXPECT_EQ(counter.Allocations(), 0) << "the block only flags the new size";
    }
    EXPECT_TRUE(lfo.PitchSetupDue());
    // The timer step, which does not run on the audio path, rebuilds the detector: 2^11 is 2048.
    // The block that follows runs on the new size.
    plugin->TimerStep();
    EXPECT_FALSE(lfo.PitchSetupDue());
    EXPECT_EQ(lfo.pitchDetector->blockSize, 2048);
    rig.Run(block);
}

TEST(ModulatorFrame, ArpeggiatorRestartsResetFlaggedPhases)
{
    auto* plugin = new GainPlugin(2);
    Rig rig(plugin);
    MLFOSet& set = *plugin->Set();
    // The arpeggiator knows the set only through this interface, so the call is made the same way.
    MArpResetTarget& target = set;
    set[0].arpReset = true;
    set[0].MMIDIRetrigger::phase = 0.25;
    set[0].lfoPhase = set[1].lfoPhase = 0.8;
    target.ResetArpModulators();
    EXPECT_DOUBLE_EQ(set[0].lfoPhase, 0.25);
    EXPECT_DOUBLE_EQ(set[1].lfoPhase, 0.8) << "not flagged";
}

// In the modular host, the arpeggiator's first step restarts the modulators flagged for it.
TEST(ModulatorFrame, TheModularHostsArpeggiatorRestartsItsModulators)
{
    MInstallModulators();
    struct ArpHost : MModularEffect
    {
        ArpHost() : MModularEffect(MInstanceDescriptor{nullptr, "MQorx", "Effects"})
        {
            // Options and modulator count come before Initialize, which creates the arpeggiator
            // and the modulators from them.
            options |= OptArpeggiatorWanted;
            modulatorCount = 2;
            Initialize();
            sampleRate = 48000;
            Setup();
        }
        MLFOSet* Set()
        {
            for (auto& s : controlSets)
                if (auto* l = dynamic_cast<MLFOSet*>(s.get()))
                    return l;
            return nullptr;
        }
    } host;
    ASSERT_NE(host.arpeggiator, nullptr);
    MLFOSet* set = host.Set();
    ASSERT_NE(set, nullptr);
    MArp& arp = host.arpeggiator->arp;
    arp.enabledParam.SetNormalized(1);
    arp.enabledParam.NotifyChanged();
    // Neither modulator runs, so only a restart moves a phase.
    (*set)[0].arpReset = true;
    (*set)[0].MMIDIRetrigger::phase = 0.25;
    (*set)[0].lfoPhase = (*set)[1].lfoPhase = 0.8;

    // Main and side-chain inputs, one stereo output.
    std::vector<std::vector<float>> buffers(6, std::vector<float>(512));
    float* in[4] = {buffers[0].data(), buffers[1].data(), buffers[2].data(), buffers[3].data()};
    float* out[2] = {buffers[4].data(), buffers[5].data()};
    MPlaybackInfo record;
    record.tempo = 120;
    record.position = 0;
    record.samplePosition = 0;
    record.flags = MPlaybackInfo::Playing;
    const uint8_t on[4] = {0x90, 60, 100, 0};
    host.ScheduleMIDIEvent(0, on);
    for (int32_t b = 0; b < 4; ++b)
    {
        host.ProcessBlock(in, out, 512, record);
        record.samplePosition += 512;
        // 120 bpm is two quarter notes a second, so 512 samples advance the position by 512 * 2 /
        // 48000, about 0.0213. The samples and the position have to move together, as they would
        // in a playing host.
        record.position += 512 * 2.0 / 48000;
    }
    // Without this check a note that never reached the arpeggiator would look the same as a reset
    // that did not happen.
    EXPECT_GT(arp.GetHeldCount(60), 0) << "the arpeggiator took the note";
    // Equal to the last digit, because a modulator that is off does not advance the phase after
    // the restart.
    EXPECT_DOUBLE_EQ((*set)[0].lfoPhase, 0.25);
    EXPECT_DOUBLE_EQ((*set)[1].lfoPhase, 0.8) << "not flagged";
}

TEST(ModulatorFrame, EightModulatorsNeitherAllocateNorWait)
{
    auto* plugin = new GainPlugin(8);
    plugin->level = 0;
    Rig rig(plugin);
    MLFOSet& set = *plugin->Set();
    const int32_t modes[8] = {MLFO::Normal, MLFO::Envelope, MLFO::MIDIEnvelope, MLFO::Random,
                              MLFO::Normal, MLFO::Envelope, MLFO::MIDIEnvelope, MLFO::Random};
    for (int32_t i = 0; i < 8; ++i)
    {
        MLFO& lfo = set[i];
        lfo.SetMode(modes[i]);
        // Modulator 2 gets its envelope from notes and its trigger switch; the other envelope
        // modulator, number 6, uses source 1. Numbers 3 and 7 differ in their random type, and
        // number 5 adds the transient measure to its follower.
        lfo.envelope.triggerSource = i == 2 ? 0 : 1;
        lfo.random.type = i == 7 ? 1 : 0;
        lfo.transientModulation.SetNumber(i == 5 ? 0.5 : 0);
        lfo.transientModulation.SyncProcessingValue();
        LinkGain(*plugin, lfo, 0.5, 0.1);
        lfo.enabled.SetNormalized(1);
    }
    rig.Configure(48000, 2); // the set-up takes every detector's memory
    Block block(2, 64);
    std::vector<uint8_t> note = {0x90, 60, 100, 0};
    // The set-up may wait for locks, so the counts so far are kept and compared with those after
    // the run.
    const int waitsBefore = plugin->processingCounter->waits.load() + plugin->stateCounter->waits.load();
    const int64_t eventWaits = MEventLock::GetWaitCount();
    AllocationCounter counter;
    for (int32_t b = 0; b < 400; ++b)
    {
        // A sine in bursts, on for 25 blocks and silent for 25, so the followers and the transient
        // measure see both rises and falls.
        for (int32_t i = 0; i < 64; ++i)
            block.in[0][size_t(i)] = block.in[1][size_t(i)] =
                float(std::sin((b * 64 + i) * 0.01) * (b % 50 < 25));
        if (b % 40 == 0)
        {
            // Note-ons fall on blocks 0, 80, 160 and so on, with the note-offs 40 blocks after
            // them.
            note[0] = b % 80 == 0 ? 0x90 : 0x80;
            MMIDIMessage m;
            std::copy(note.begin(), note.end(), m.bytes);
            // Sent straight to the set and inside the counted stretch, so handling a note must not
            // allocate either.
            set.ProcessMIDIEvent(m);
        }
        set[2].envelope.trigger.SetNormalized(b % 100 < 50 ? 1 : 0);
        rig.Run(block);
    }
    if (AllocationCountingAvailable())
    {
        EXPECT_EQ(counter.Allocations(), 0);
    }
    EXPECT_EQ(plugin->processingCounter->waits.load() + plugin->stateCounter->waits.load(), waitsBefore);
    EXPECT_EQ(MEventLock::GetWaitCount(), eventWaits);
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_TRUE(std::isfinite(set[i].GetOutput())) << i;
    // Silent modulators would allocate nothing and prove nothing; these sums show that envelopes
    // and followers were at work.
    EXPECT_GT(set[2].envelopeValue + set[6].envelopeValue, 0.0) << "the envelopes ran";
    EXPECT_GT(set[1].followerLevel + set[5].followerLevel, 0.0) << "the followers heard the input";
}
