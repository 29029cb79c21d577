#include "modulation/generators/MADSR.h"

#include "SettingsDump.h"
#include "core/errors/MException.h"
#include "core/system/ProcessorLevel.h"
#include "modulation/generators/MSignalGenerator.h"
#include "params/kinds/MRealParameters.h"
#include "params/modulation/MParameterModulation.h"
#include "storage/settings/MXMLItem.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using thrumwell::test::AllocationCounter;
using thrumwell::test::AllocationCountingAvailable;
using thrumwell::test::DumpSettings;

namespace
{
constexpr double kRate = 48000.0;

void Prepare(MADSR& e)
{
    e.SetSampleRate(kRate);
    e.Update();
}

// Applies the settings the way a load or the owner's parameters do.
void Apply(MADSR& e)
{
    e.working = e.settings;
    e.Update();
}

std::vector<double> Steps(MADSR& e, MADSR::Voice& v, int32_t samples, double block = 1)
{
    std::vector<double> out;
    for (int32_t i = 0; i < samples; i += int32_t(block))
        out.push_back(e.ProcessVoice(v, block));
    return out;
}

MXMLKey Key(const char* name)
{
    return MXMLKey(MString::FromCString(name));
}
} // namespace

TEST(MADSR, StageTimesAndCurvePoints)
{
    MADSR e;
    Prepare(e);
    const MADSR::Voice& t = e.GetTemplateVoice();
    EXPECT_DOUBLE_EQ(t.delayEnd, 0);
    EXPECT_DOUBLE_EQ(t.attackEnd, 480);
    EXPECT_DOUBLE_EQ(t.holdEnd, 480);
    EXPECT_DOUBLE_EQ(t.decayEnd, 960);
    EXPECT_DOUBLE_EQ(t.releaseStart, 3360);
    EXPECT_DOUBLE_EQ(t.releaseEnd, 5760);

    struct Case
    {
        const char* what;
        void (*change)(MADSR::Values&);
        std::vector<std::pair<double, double>> points; // x, y
    };
    const Case cases[] = {
        {"defaults", [](MADSR::Values&) {}, {{0, 0}, {480, 1}, {960, 0.5}, {3360 - 1e-10, 0.5}, {5760, 0}}},
        {"delay and hold",
         [](MADSR::Values& v) {
             v.Delay = 0.001;
             v.Hold = 0.002;
             v.HoldLevel = 0.8;
         },
         {{0, 0}, {48, 0}, {528, 1}, {624, 0.8}, {1104, 0.5}, {3504 - 1e-10, 0.5}, {5904, 0}}},
        {"hold shorter than 0.1 % of the attack",
         [](MADSR::Values& v) {
             v.Attack = 1.0;
             v.Hold = 1e-7;
         },
         {{0, 0}, {48000, 1}, {48048, 1}, {48528, 0.5}, {50928 - 1e-10, 0.5}, {53328, 0}}},
        {"full sustain",
         [](MADSR::Values& v) { v.Sustain = 1; },
         {{0, 0}, {480, 1}, {3360 - 1e-10, 1}, {5760, 0}}},
        {"silent sustain",
         [](MADSR::Values& v) { v.Sustain = 0; },
         {{0, 0}, {480, 1}, {960, 0}, {3360 - 1e-10, 0}, {3360, 0.5}, {5760, 0}}},
    };
    for (const Case& c : cases)
    {
        MADSR x;
        x.SetSampleRate(kRate);
        c.change(x.settings);
        Apply(x);
        const MEnvelope& curve = x.GetTemplateCurve();
        ASSERT_EQ(curve.GetPointCount(), int32_t(c.points.size())) << c.what;
        for (size_t i = 0; i < c.points.size(); ++i)
        {
            EXPECT_NEAR(curve.GetPoint(int32_t(i)).x, c.points[i].first, 1e-6) << c.what << " " << i;
            EXPECT_NEAR(curve.GetPoint(int32_t(i)).y, c.points[i].second, 1e-12) << c.what << " " << i;
        }
    }
}

TEST(MADSR, QuantisationLadders)
{
    struct Case
    {
        int32_t mode;
        double t, expected;
    };
    const Case cases[] = {
        {MADSR::QuantizeStraight, 0.3, 0.5},      {MADSR::QuantizeStraight, 0.5, 0.5},
        {MADSR::QuantizeStraight, 0.6, 1.0},      {MADSR::QuantizeStraight, 0.05, 0.0625},
        {MADSR::QuantizeStraight, 0.0, 0.0},      {MADSR::QuantizeStraight, -2.0, 0.0},
        {MADSR::QuantizeTriplets4, 0.5, 2.0 / 3}, {MADSR::QuantizeTriplets4, 0.2, 1.0 / 3},
        {MADSR::QuantizeTriplets4, 0.1, 1.0 / 6}, {MADSR::QuantizeTriplets4, 0.8, 1.0},
        {MADSR::QuantizeTriplets8, 0.3, 1.0 / 3}, {MADSR::QuantizeTriplets16, 0.1, 1.0 / 6},
        {MADSR::QuantizeGrid8, 0.3, 0.5},         {MADSR::QuantizeGrid8, 0.25, 0.25},
        {MADSR::QuantizeGrid16, 0.3, 0.375},      {MADSR::QuantizeGrid4, 0.3, 0.5},
        {MADSR::QuantizeOff, 0.3, 0.3},
    };
    for (const Case& c : cases)
    {
        MADSR e;
        e.TempoQuantization = c.mode;
        EXPECT_NEAR(e.Quantize(c.t), c.expected, 1e-12) << c.mode << " " << c.t;
    }

    // The 50 ms sustain stretch is quantised like the stages.
    MADSR e;
    e.SetSampleRate(kRate);
    e.TempoQuantization = MADSR::QuantizeStraight;
    e.settings.Attack = 0.3;
    Apply(e);
    EXPECT_DOUBLE_EQ(e.GetTemplateVoice().attackEnd, 0.5 * kRate);
    EXPECT_DOUBLE_EQ(e.GetTemplateVoice().releaseStart - e.GetTemplateVoice().decayEnd, 0.0625 * kRate);
}

// A host without a tempo sends -1 (or 0, or nothing sensible): the quantisation ladders must
// not run, or they never end on the audio thread.
TEST(MADSR, NoTempoNeverHangsAndLeavesTimesUnquantised)
{
    const double tempos[] = {-1.0, 0.0, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(), -1e300};
    for (int32_t mode = 1; mode < MADSR::kQuantizationCount; ++mode)
        for (double tempo : tempos)
        {
            MADSR e;
            Prepare(e);
            e.TempoQuantization = mode;
            e.settings.Attack = 0.3;
            e.settings.Hold = -0.5; // stored values are not clamped
            MADSR::Voice v;
            alarm(20); // the watchdog: a ladder that never ends kills the run instead of hanging it
            e.SetTempo(e.GetTemplateVoice(), tempo);
            Apply(e);
            e.StartVoice(v, 0);
            const std::vector<double> levels = Steps(e, v, 2048, 64);
            alarm(0);
            EXPECT_DOUBLE_EQ(e.GetTemplateVoice().attackEnd, 0.3 * kRate) << mode << " " << tempo;
            for (double y : levels)
                ASSERT_TRUE(std::isfinite(y)) << mode << " " << tempo;
        }
}

TEST(MADSR, VoiceStagesReleaseAndRetrigger)
{
    MADSR e;
    MADSR::Voice v;
    v.Reset();
    e.StartVoice(v, 0); // before the owner's set-up: silence, no crash
    EXPECT_EQ(e.ProcessVoice(v, 64), 0.0);
    Prepare(e);
    v.Reset();
    EXPECT_EQ(e.ProcessVoice(v, 64), 0.0);
    e.StartVoice(v, 0);
    const std::vector<double> y = Steps(e, v, 4000);
    EXPECT_NEAR(y[240], 0.5, 1e-9);  // linear attack
    EXPECT_NEAR(y[480], 1.0, 1e-9);  // peak
    EXPECT_NEAR(y[960], 0.5, 1e-9);  // sustain reached
    EXPECT_NEAR(y[3999], 0.5, 1e-9); // held
    e.ReleaseVoice(v, 0, true);
    const std::vector<double> r = Steps(e, v, 2500);
    EXPECT_NEAR(r[0], 0.5, 1e-9);
    EXPECT_NEAR(r[1200], 0.25, 1e-3);
    EXPECT_EQ(r[2410], 0.0);

    // A delayed start waits offset samples.
    e.StartVoice(v, 100);
    EXPECT_EQ(Steps(e, v, 100)[99], 0.0);
    EXPECT_NEAR(Steps(e, v, 241)[240], 0.5, 1e-9);

    // A retrigger in the decay continues the attack from the level reached: no jump.
    for (double shape : {0.0, 0.6})
    {
        MADSR s;
        s.SetSampleRate(kRate);
        s.settings.AttackShape = shape;
        Apply(s);
        MADSR::Voice w;
        w.Reset();
        s.StartVoice(w, 0);
        const double last = Steps(s, w, 700).back();
        s.StartVoice(w, 0);
        const double next = s.ProcessVoice(w, 1);
        EXPECT_LE(std::fabs(next - last), 0.5 / 480 + 1e-6) << shape; // at most one sample's decay
        EXPECT_GT(s.ProcessVoice(w, 1), next) << shape;               // rising again
    }

    // With a delay every start restarts from zero after the offset.
    MADSR d;
    d.SetSampleRate(kRate);
    d.settings.Delay = 0.001;
    Apply(d);
    MADSR::Voice w;
    w.Reset();
    d.StartVoice(w, 0);
    Steps(d, w, 700);
    d.StartVoice(w, 10);
    EXPECT_EQ(d.ProcessVoice(w, 1), 0.0);

    // Without ImmediateRelease a release in the attack waits for the decay's end.
    MADSR late;
    Prepare(late);
    late.ImmediateRelease = false;
    late.StartVoice(w, 0);
    Steps(late, w, 100);
    late.ReleaseVoice(w, 0, true);
    const std::vector<double> z = Steps(late, w, 1000);
    EXPECT_NEAR(z[380], 1.0, 1e-9); // the peak still comes
    EXPECT_NEAR(z[859], 0.5, 2e-3); // then the decay
    EXPECT_LT(z[999], 0.5);         // then the release
}

TEST(MADSR, TremoloRatesDepthAndFade)
{
    MADSR e;
    e.SetSampleRate(kRate);
    e.settings.Tremolo = 0.5;
    Apply(e);
    const MADSR::Voice& t = e.GetTemplateVoice();
    EXPECT_TRUE(t.tremoloActive);
    EXPECT_NEAR(t.tremoloIncrement, 6.0 / kRate, 1e-15);
    EXPECT_DOUBLE_EQ(t.tremoloDepth, 0.5);
    MADSR::Voice v;
    v.Reset();
    e.StartVoice(v, 0);
    EXPECT_DOUBLE_EQ(v.tremoloFade, 1.0);
    // Only in the sustain: the sine shape pulls the level down by up to half.
    const std::vector<double> y = Steps(e, v, 960 + 8000);
    EXPECT_NEAR(y[480], 1.0, 1e-9);
    double low = 1;
    for (size_t i = 961; i < y.size(); ++i)
        low = std::min(low, y[i]);
    EXPECT_NEAR(low, 0.0, 1e-3);

    e.TremoloRandomPhase = true;
    Apply(e);
    EXPECT_DOUBLE_EQ(e.GetTemplateVoice().fadeInRate, 1.0 / (0.02 * kRate));

    e.TremoloSync = 20; // "1/16 T": 24 cycles per whole note
    e.SetTempo(e.GetTemplateVoice(), 120);
    EXPECT_NEAR(e.GetTemplateVoice().tremoloIncrement, 24 * 120 / (240 * kRate), 1e-15);
    e.SetTempo(e.GetTemplateVoice(), -1); // no tempo: the free rate
    EXPECT_NEAR(e.GetTemplateVoice().tremoloIncrement, 6.0 / kRate, 1e-15);

    // Randomisation keeps the tremolo only for a draw divisible by 3.
    for (bool keep : {true, false})
    {
        uint64_t state = 1;
        for (;; ++state)
        {
            const uint64_t next = (state * 25214903917ull + 11) & ((uint64_t(1) << 48) - 1);
            if ((uint32_t(next >> 16) % 3 == 0) == keep)
                break;
        }
        MADSR r; // made first: its curves draw numbers of their own
        r.settings.Tremolo = r.working.Tremolo = 0.5;
        RandomState().store(state);
        r.Randomize();
        EXPECT_EQ(r.settings.Tremolo, keep ? 0.5 : 0.0);
    }
}

// The per-block path: no allocation, also when the tempo moves while quantising.
TEST(MADSR, NoAllocationPerBlock)
{
    if (!AllocationCountingAvailable())
        GTEST_SKIP() << "allocation counting unavailable";
    MADSR e;
    e.settings.Tremolo = 0.3;
    e.settings.Hold = 0.01;
    e.TremoloInReleaseStage = true;
    e.TempoQuantization = MADSR::QuantizeTriplets8;
    e.SetSampleRate(kRate);
    Apply(e);
    MADSR::Voice v;
    v.Reset();
    double sum = 0;
    AllocationCounter counter;
    for (int32_t block = 0; block < 4000; ++block)
    {
        if (block % 500 == 0)
            e.StartVoice(v, 3);
        if (block % 500 == 300)
            e.ReleaseVoice(v, 5, true);
        e.SetTempo(e.GetTemplateVoice(), block < 2000 ? 120.0 : 90.0 + (block % 7));
        sum += e.ProcessVoice(v, 64);
    }
    EXPECT_EQ(counter.Allocations(), 0);
    EXPECT_GT(sum, 0);
}

TEST(MADSR, SettingsSavesAndLoads)
{
    MADSR e;
    MXMLItem item(MString("MIDIEnvelope"));
    MStoreContext save;
    save.Flags = MStoreContext::Save;
    save.Item = &item;
    e.Store(save);
    // An untouched tremolo generator still writes its step preset mark (stored files carry it).
    EXPECT_EQ(DumpSettings(item),
              (std::vector<std::string>{"0 MIDIEnvelope", "1 TremoloShape STEPPRESET=i:0"}));

    MADSR a;
    a.settings.Attack = 0.2;
    a.settings.Sustain = 0.25;
    a.settings.TremoloRate = MADSR::kDefaultTremoloRate + 5e-11; // within 1e-10: not written
    a.settings.Tremolo = 0.4;
    a.ImmediateRelease = false;
    a.TremoloBySustain = true;
    a.TremoloSync = 20;
    a.TempoQuantization = 3;
    a.GetTremoloGenerator().edited.value = 2.0;
    MXMLItem stored(MString("MIDIEnvelope"));
    save.Item = &stored;
    a.Store(save);
    const std::vector<std::string> lines = DumpSettings(stored);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "0 MIDIEnvelope Attack=d:0.2 ImmediateRelease=i:0 Sustain=d:0.25 Tremolo=d:0.4 "
                        "TremoloBySustain=i:1 TempoSync=s:1/16 T ADSRTempoSync=s:Straight & Triplets (8)");
    EXPECT_EQ(lines[1], "1 TremoloShape value=d:2.0 STEPPRESET=i:0");

    MADSR b;
    b.SetSampleRate(kRate);
    MStoreContext load;
    load.Item = &stored;
    b.Store(load);
    EXPECT_DOUBLE_EQ(b.working.Attack, 0.2);
    EXPECT_DOUBLE_EQ(b.working.Sustain, 0.25);
    EXPECT_FALSE(b.ImmediateRelease);
    EXPECT_EQ(b.TremoloSync, 20);
    EXPECT_EQ(b.TempoQuantization, 3);
    EXPECT_DOUBLE_EQ(b.GetTremoloGenerator().shape.value, 2.0);
    EXPECT_TRUE(b.changed.load());
    EXPECT_NEAR(b.GetTemplateVoice().attackEnd, kRate / 3, 1e-6); // rebuilt, quantised at 120 bpm

    // Texts in any case; unknown ones give "Off"; an empty item gives every default.
    MXMLItem names;
    names.SetAttributeText(Key("ADSRTempoSync"), MString("straight & triplets (8)"));
    names.SetAttributeText(Key("TempoSync"), MString("1/3"));
    load.Item = &names;
    b.Store(load);
    EXPECT_EQ(b.TempoQuantization, 3);
    EXPECT_EQ(b.TremoloSync, 0);
    MXMLItem empty;
    load.Item = &empty;
    b.Store(load);
    EXPECT_DOUBLE_EQ(b.settings.Attack, 0.01);
    EXPECT_TRUE(b.ImmediateRelease);
    EXPECT_EQ(b.TempoQuantization, 0);
    EXPECT_EQ(b.AttackShape.GetPointCount(), 3);
    EXPECT_DOUBLE_EQ(b.AttackShape.GetPoint(2).y, 0.5);

    // With "CustomShape" the stage values stay as they were.
    b.settings.Decay = 0.7;
    MXMLItem custom;
    custom.SetAttributeInt(Key("CustomShape"), 1);
    load.Item = &custom;
    b.Store(load);
    EXPECT_TRUE(b.CustomShape);
    EXPECT_DOUBLE_EQ(b.settings.Decay, 0.7);
    EXPECT_DOUBLE_EQ(b.settings.Attack, 0.01);

    // A broken tremolo shape fails the load and leaves the envelope as it was.
    b.settings.Attack = 0.3;
    MXMLItem broken;
    broken.SetAttributeDouble(Key("Attack"), 0.9);
    broken.GetOrAddSubItem("TremoloShape")->GetOrAddSubItem("CustomSample")->SetValueData("xy", 2, false);
    load.Item = &broken;
    EXPECT_THROW(b.Store(load), MException);
    EXPECT_DOUBLE_EQ(b.settings.Attack, 0.3);
    EXPECT_TRUE(b.CustomShape);
}

namespace
{
class FixedSource : public MModulationSource
{
public:
    bool IsConstant(MModulationContext&, void*, int32_t) override { return true; }
    double GetValue(MModulationContext&, void*, MParameter*, int32_t, bool) override { return 1.0; }
    void RenderBlock(MModulationContext&, void*, MParameter*, float* out, int32_t count) override
    {
        std::fill(out, out + count, 1.0f);
    }
};
} // namespace

// A note context with the owner's parameters: the modulated values are latched for the voice
// (its own curve), the others and the template stay as they are.
TEST(MADSR, NoteContextLatchesModulatedValues)
{
    FixedSource source;
    MModulationSources sources;
    sources.sources = {&source};
    MModulationContext context;
    context.Reserve(1, 4, 64);
    MRealParameter parameters[14];
    MValueParameter* set[14];
    const double maxima[14] = {10, 10, 10, 10, 10, 10, 1, 1, 1, 1, 1, 1, 1, 2};
    for (int32_t i = 0; i < 14; ++i)
    {
        parameters[i].value.SetRange(0, maxima[i]);
        parameters[i].SetupReal(nullptr, MString("p"), MString("~"), MString());
        set[i] = &parameters[i];
    }
    // Attack (owner index 1) and Release (4) move up by 0.01 of their range for the note.
    for (int32_t k : {1, 4})
    {
        EnableModulation(parameters[k], &sources);
        auto& m = *parameters[k].modulation;
        m.Count = 1;
        m.ChainLength[0] = 1;
        m.Slot(0, 0).Source = 0;
        m.Slot(0, 0).Amount.SetNumber(0.01);
        m.Depth.SetNumber(1);
    }
    MADSR e;
    e.parameterSet = set;
    Prepare(e);
    MADSR::Voice v;
    v.Reset();
    e.StartVoice(v, 0, &context);
    EXPECT_TRUE(v.latched);
    EXPECT_NEAR(v.latchedValues.Attack, 0.11, 1e-9);
    EXPECT_DOUBLE_EQ(v.latchedValues.Decay, 0.01);
    EXPECT_NEAR(v.attackEnd, 0.11 * kRate, 1e-6);
    EXPECT_DOUBLE_EQ(e.GetTemplateVoice().attackEnd, 480);
    EXPECT_NEAR(Steps(e, v, 5281)[5280], 1.0, 1e-9); // the note's own peak

    // The release is latched again when it is modulated.
    e.working.Release = 0.2;
    e.ReleaseVoice(v, 0, true, &context);
    EXPECT_NEAR(v.latchedValues.Release, 0.3, 1e-9);
    EXPECT_NEAR(v.releaseEnd - v.releaseStart, 0.3 * kRate, 1e-6);

    // Without a context the voice copies the template.
    e.StartVoice(v, 0);
    EXPECT_FALSE(v.latched);
    EXPECT_DOUBLE_EQ(v.attackEnd, 480);
}
