// The modulator object: its parameter set and reset, the "Enabled" handlers, the unit and
// bound parameter classes, the envelope's parameter set, and the settings and link stores
// (defaults leave no trace, choices, hostile items, a round trip in every mode, and the saved
// form decoded by an independent reader).

#include "modulation/modulators/MLFO.h"
#include "RunPython.h"
#include "SettingsDump.h"
#include "core/streams/MMemoryStream.h"
#include "core/text/MUnitText.h"
#include "modulation/modulators/MLFOSet.h"
#include "plugin/ProbePlugin.h"
#include "storage/settings/MXMLItem.h"
#include "support/AllocationCounter.h"
#include "support/TempDir.h"
#include "support/TextAndStreams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using thrumwell::test::AllocationCounter;
using thrumwell::test::AllocationCountingAvailable;
using thrumwell::test::DumpSettings;
using thrumwell::test::RunPython;
using thrumwell::test::Str;

namespace
{
MString LfoText(const char* s)
{
    return MString::FromCString(s);
}

MXMLKey LfoKey(const char* s)
{
    return MXMLKey(LfoText(s));
}

// Four target parameters "P0" .. "P3" with normalized values.
class FakeTargets : public MLinkTargets
{
public:
    // The set has exactly four targets, and the accessors below index the array without a range
    // check, so a link made in these tests must aim at 0 to 3.
    int32_t GetTargetCount() const override { return 4; }
    double GetTarget(int32_t i) const override { return values[size_t(i)]; }
    bool SetTarget(int32_t i, double v) override
    {
        // The count goes up before the comparison, so a write of the value already there counts
        // too. A test that expects zero sets therefore proves that no write was tried, not just
        // that no value moved. The result is true only when the stored value changed.
        ++sets;
        if (values[size_t(i)] == v)
            return false;
        values[size_t(i)] = v;
        return true;
    }
    // Compares the whole name with "P0" to "P3" and gives the position, so "P2" yields 2. A name
    // outside these four yields -1.
    int32_t FindTarget(MString& name) override
    {
        for (int32_t i = 0; i < 4; ++i)
            if (Str(name) == "P" + std::to_string(i))
                return i;
        return -1;
    }
    double values[4] = {0.1, 0.2, 0.3, 0.4};
    int sets = 0;
};

// Appends a link whose name and index agree, such as "P1" with 1, so it needs no lookup before
// use. The link lives on the heap and is owned by lfo.links, so the returned reference survives
// further AddLink calls when the vector grows. It dangles once the link is removed, for instance
// by ResetToDefaults.
MParameterLink& AddLink(MLFO& lfo, int32_t target, bool enabled = true)
{
    auto link = std::make_unique<MParameterLink>();
    link->ParameterName = LfoText(("P" + std::to_string(target)).c_str());
    link->targetIndex = target;
    link->ParameterEnabled = enabled;
    lfo.links.push_back(std::move(link));
    return *lfo.links.back();
}

// Sets just the two facts these tests vary and leaves the rest of the structure at its own
// defaults. The input count decides which audio groups get defined, and the feedback count is the
// upper limit for a loaded feedback channel.
MLFOPluginFacts LfoFacts(int32_t inputs, int32_t feedback = 0)
{
    MLFOPluginFacts f;
    f.audioInputs = inputs;
    f.feedbackChannels = feedback;
    return f;
}

// The member order matters: lfo is built with the address of targets, so targets is declared
// first, is constructed first and is destroyed last. The parameter sets are set up in the
// constructor body, so a test can read names, ranges and defaults right away.
struct LfoModulator
{
    explicit LfoModulator(MLFOPluginFacts facts = LfoFacts(1)) : lfo(&targets, nullptr, facts)
    {
        lfo.SetupParameterSets();
    }
    FakeTargets targets;
    MLFO lfo;
};

// The pointer refers into the item and is null when the key is absent, so callers check it before
// they read the value.
const MXMLAttribute* Attribute(const MXMLItem& item, const char* key)
{
    return item.FindAttribute(LfoKey(key));
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Parameter set and reset

TEST(ModulatorParameters, DefinitionsAfterReset)
{
    LfoModulator m;
    MLFO& l = m.lfo;
    struct Row
    {
        // The cast to MRealValue is unchecked, so a row may only hold a parameter whose value
        // object really is one. The FFT size and the detection mode are therefore checked one by
        // one after the loop instead of in this table.
        Row(MValueParameter& parameter, const char* text, double lo, double hi, double d)
            : p(&parameter), value(static_cast<MRealValue*>(parameter.GetValueObject())), name(text),
              minimum(lo), maximum(hi), defaultValue(d)
        {}
        MValueParameter* p;
        MRealValue* value;
        const char* name;
        double minimum, maximum, defaultValue;
    } rows[] = {
        {l.frequency, "Frequency", 0.001, 100, 1},
        {l.follower.lfoModulation, "LFO modulation", 0, 1, 0},
        {l.follower.levelMin, "Level min", -120, 0, -50},
        {l.follower.levelMax, "Level max", -120, 0, 0},
        {l.follower.attack, "Attack", 0, 1, 0.01},
        {l.follower.release, "Release", 0, 10, 0.1},
        {l.follower.hold, "Hold", 0, 10, 0},
        {l.follower.rmsLength, "RMS length", 0, 1, 0.01},
        {l.follower.delay, "Delay", 0, 10, 0},
        {l.follower.phase, "Phase", 0, 1, 0.75},
        {l.follower.intervalSize, "Interval size", 0, 2, 0.5},
        {l.follower.threshold, "Threshold", 0, 1, 0.025},
        {l.follower.bandpassMin, "Bandpass min", 20, 20000, 20},
        {l.follower.bandpassMax, "Bandpass max", 20, 20000, 20000},
        {l.follower.bandpassQ, "Bandpass Q", 0.05, 10, 0.7071067811865476},
        {l.pitchModulation, "Pitch modulation", 0, 1, 0},
        {l.transientModulation, "Transient modulation", 0, 1, 0},
        {l.envelope.thresholdOn, "Threshold on", -80, 0, -40},
        {l.envelope.thresholdOff, "Threshold off", -80, 0, -60},
        {l.envelope.detectorAttack, "Detector Attack", 0, 1, 0.01},
        {l.envelope.detectorRelease, "Detector Release", 0, 10, 0.01},
        {l.envelope.detectorHold, "Detector Hold", 0, 10, 0.02},
        {l.envelope.rmsLength, "RMS length", 0, 1, 0.02},
        {l.random.speed, "Speed", -10, 10, 0},
        {l.random.smoothness, "Smoothness", 0, 1, 1},
        {l.pitch.shift.cents, "Shift cents", -100, 100, 0},
        {l.pitch.minFrequency, "Min frequency", 1.3010299956639813, 4.301029995663981, 1.3010299956639813},
        {l.pitch.maxRecognized, "Max recognized frequency", 1.3010299956639813, 4.301029995663981, 3},
        {l.pitch.stabilization, "Stabilization", 0, 1, 0.01},
        {l.pitch.speed, "Speed", 0, 1, 0.75},
        {l.pitch.threshold, "Threshold", 0, 1, 0.1},
        {l.pitch.accuracy, "Detection accuracy", 0, 1, 0.8},
        {l.pitch.autoTuneSpeed, "Auto-tune speed", 0, 1, 0.5},
    };
    // Each row compares both the declared default and the current number with the same figure. The
    // first shows the definition is right, the second that setup left the parameter standing at
    // that default.
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(Str(r.p->displayName), r.name);
        EXPECT_FALSE(r.p->IsStored()) << "short name \"~\": no identifier of its own";
        EXPECT_DOUBLE_EQ(r.value->min, r.minimum);
        EXPECT_DOUBLE_EQ(r.value->max, r.maximum);
        EXPECT_DOUBLE_EQ(r.value->defaultValue, r.defaultValue);
        EXPECT_DOUBLE_EQ(r.value->GetNumber(), r.defaultValue);
    }
    // The ordinary comparison in the loop treats 0.0 and -0.0 as equal, so only the sign bit can
    // tell them apart.
    EXPECT_TRUE(std::signbit(l.follower.phase.value.centre)) << "negative zero";
    // Zero lies in the middle of -10 to 10, so its normalized value is (0 + 10) / 20 = 0.5. The
    // two texts that follow show the ends of the range as percentages: -10 becomes -1000.0% and 10
    // becomes 1000.0%.
    EXPECT_DOUBLE_EQ(l.random.speed.GetDefaultNormalized(), 0.5);
    EXPECT_EQ(Str(l.random.speed.NormalizedToText(0)), "-1000.0%");
    EXPECT_EQ(Str(l.random.speed.NormalizedToText(1)), "1000.0%");
    // The parameter holds the exponent and shows the power: 12 is displayed as 2^12 = 4096. Typed
    // text goes the other way and is rounded down, so "1000" becomes exponent 9 (512), which in
    // the range 8 to 14 normalizes to 1/6.
    EXPECT_EQ(Str(l.pitch.fftSize.GetValueText()), "4096");
    EXPECT_EQ(l.pitch.fftSize.value.GetNumber(), 12);
    EXPECT_DOUBLE_EQ(l.pitch.fftSize.TextToNormalized(LfoText("1000")), (9.0 - 8) / 6) << "512";
    // The frequency limits of the pitch detector are held as base-10 logarithms. The default 3
    // from the table is shown as 10^3 = 1000 Hz, and the bounds 1.30103 and 4.30103 stand for 20
    // and 20000 Hz. Code that sets such a number directly must pass the logarithm, not the
    // frequency.
    EXPECT_EQ(Str(l.pitch.maxRecognized.GetValueText()), Str(FormatFrequency(1000)));
    EXPECT_EQ(Str(l.pitch.maxFrequency.GetValueText()), Str(FormatFrequency(20000)));
    EXPECT_EQ(Str(l.pitch.detectionMode.shortId), "PitchDetectionMode");
    EXPECT_EQ(l.pitch.detectionMode.groupIndex, 160500);
    // Each bandpass limit shows "Off" at the end of the range where it cuts nothing: 20 for the
    // lower one, 20000 for the upper one. These are also their defaults.
    EXPECT_EQ(Str(l.follower.bandpassMin.GetValueText()), "Off");
    EXPECT_EQ(Str(l.follower.bandpassMax.GetValueText()), "Off");
    EXPECT_FALSE(l.midiReset.flags0 & MParameter::F0Automatable);
    EXPECT_TRUE(l.follower.delay.IsDiscrete());
    EXPECT_EQ(l.envelope.triggerSource, 1) << "audio inputs: triggered by level";
    EXPECT_EQ(l.envelope.actionOff, 4);
    EXPECT_EQ(l.follower.followerMode, 2);
    EXPECT_DOUBLE_EQ(l.lfoPhase, 1.0);
    EXPECT_EQ(Str(l.frequency.helpText()), "<name>Frequency</name> defines the modulation speed.");
    EXPECT_EQ(l.sync.Count.groupIndex, 110300);
}

TEST(ModulatorParameters, WithoutAudioInputsTheAudioGroupsStayUndefined)
{
    LfoModulator m(LfoFacts(0));
    EXPECT_EQ(m.lfo.envelope.triggerSource, 0) << "\"MIDI\"";
    // An empty display name is the sign that a parameter was never defined. The envelope's own LFO
    // modulation is checked last as the contrast: that group is still set up without audio inputs,
    // while its level threshold is not.
    EXPECT_TRUE(m.lfo.follower.levelMin.displayName.IsEmpty());
    EXPECT_TRUE(m.lfo.pitch.minFrequency.displayName.IsEmpty());
    EXPECT_TRUE(m.lfo.envelope.thresholdOn.displayName.IsEmpty());
    EXPECT_EQ(Str(m.lfo.envelope.lfoModulation.displayName), "LFO modulation");
}

TEST(ModulatorParameters, ResetDeletesLinksAndConnectsOnce)
{
    LfoModulator m;
    MLFOSet* none = nullptr;
    (void)none;
    // The count is taken after setup and before the resets. If a reset connected its handler
    // without dropping the earlier one, three resets would leave three more than this number.
    const int32_t handlers = m.lfo.enabled.changeEvent().GetHandlerCount();
    AddLink(m.lfo, 1);
    m.lfo.frequency.SetNumber(7);
    for (int i = 0; i < 3; ++i)
        m.lfo.ResetToDefaults();
    EXPECT_EQ(m.lfo.GetLinkCount(), 0);
    EXPECT_DOUBLE_EQ(m.lfo.frequency.value.GetNumber(), 1);
    EXPECT_EQ(m.lfo.enabled.changeEvent().GetHandlerCount(), handlers) << "no handler piles up per reset";
}

// The MIDI processor resets its children's note bookkeeping (on the audio thread, when its note
// counts disagree); an LFO among them keeps its links and settings.
TEST(ModulatorParameters, AMIDIResetKeepsLinksAndSettings)
{
    LfoModulator m;
    AddLink(m.lfo, 1);
    m.lfo.frequency.SetNumber(7);
    // This is the bookkeeping reset of the MIDI base class, not ResetToDefaults, which in the test
    // above drops the links and returns the frequency to 1. The two must stay apart, or a note
    // count mismatch would wipe the user's modulation.
    static_cast<MMIDIProcessorBase&>(m.lfo).ResetAll();
    EXPECT_EQ(m.lfo.GetLinkCount(), 1);
    EXPECT_DOUBLE_EQ(m.lfo.frequency.value.GetNumber(), 7);
}

// With the restore option on, enabling copies the current value of each link's target into
// ValueBackup, also for a disabled link. Disabling writes the backup into the target, but only for
// links that are enabled and hold a backup. The value -1 marks "no backup"; it cannot be mistaken
// for a real one because targets are normalized.
TEST(ModulatorParameters, EnabledSavesAndRestoresTargets)
{
    LfoModulator m;
    MLFO& l = m.lfo;
    MParameterLink& a = AddLink(l, 1);
    MParameterLink& b = AddLink(l, 2, false);
    MParameterLink& c = AddLink(l, 3);
    // Without RestoreWhenDisabled nothing is touched.
    l.enabled.SetNormalized(1);
    l.enabled.SetNormalized(0);
    // The counter also sees writes of an unchanged value, so zero means the handlers did not touch
    // a target at all while the option was off.
    EXPECT_EQ(m.targets.sets, 0);
    EXPECT_DOUBLE_EQ(a.ValueBackup, -1);

    l.restoreWhenDisabled = true;
    l.enabled.SetNormalized(1);
    EXPECT_DOUBLE_EQ(a.ValueBackup, 0.2);
    EXPECT_DOUBLE_EQ(b.ValueBackup, 0.3);
    // The targets are moved away as running modulation would move them. Without this step a
    // restored value could not be told from one that had never changed.
    m.targets.values[1] = m.targets.values[2] = m.targets.values[3] = 0.9;
    c.ValueBackup = -1;         // never saved: skipped
    l.enabled.SetNormalized(1); // the same state: nothing
    // Calling the handler directly with the state unchanged must not save again. A second save at
    // this point would replace the backup 0.2 with the modulated 0.9, and the user's own value
    // would be lost.
    l.OnEnabledChanged(nullptr);
    EXPECT_DOUBLE_EQ(a.ValueBackup, 0.2);
    l.enabled.SetNormalized(0);
    EXPECT_DOUBLE_EQ(m.targets.values[1], 0.2) << "an enabled link's target goes back";
    EXPECT_DOUBLE_EQ(m.targets.values[2], 0.9) << "a disabled link's target stays";
    EXPECT_DOUBLE_EQ(m.targets.values[3], 0.9) << "a link without backup is skipped";
}

// Only some settings need their detector prepared again: attack and delay for the follower, RMS
// length and hold for the envelope. Levels, the bandpass Q and the threshold leave both flags
// down. Each case names the flag it expects, so marking the wrong detector fails as well.
TEST(ModulatorParameters, DetectorTimesMarkTheirDetectorDirty)
{
    LfoModulator m;
    MLFO& l = m.lfo;
    struct Case
    {
        MParameter* p;
        bool follower, envelope;
    } cases[] = {
        {&l.follower.attack, true, false},       {&l.follower.delay, true, false},
        {&l.follower.levelMin, false, false},    {&l.follower.bandpassQ, false, false},
        {&l.envelope.rmsLength, false, true},    {&l.envelope.detectorHold, false, true},
        {&l.envelope.thresholdOn, false, false},
    };
    for (const Case& c : cases)
    {
        // Both flags are cleared for each case because a flag raised by an earlier parameter would
        // otherwise still be standing and hide a missing mark.
        l.followerDetectorDirty = false;
        l.envelopeDetectorDirty = false;
        c.p->ApplyNormalized(0.5);
        EXPECT_EQ(l.followerDetectorDirty.load(), c.follower) << Str(c.p->displayName);
        EXPECT_EQ(l.envelopeDetectorDirty.load(), c.envelope) << Str(c.p->displayName);
    }
}

TEST(ModulatorParameters, RetriggerOnlyWhileEnabled)
{
    LfoModulator m;
    // The qualified name is the start phase kept by the retrigger base, while lfoPhase is the
    // running position. Retrigger copies the first into the second, but only while the modulator
    // is enabled: 0.6 stays at first, then becomes 0.25.
    m.lfo.MMIDIRetrigger::phase = 0.25;
    m.lfo.lfoPhase = 0.6;
    m.lfo.Retrigger();
    EXPECT_DOUBLE_EQ(m.lfo.lfoPhase, 0.6);
    m.lfo.enabled.SetNormalized(1);
    m.lfo.Retrigger();
    EXPECT_DOUBLE_EQ(m.lfo.lfoPhase, 0.25);
}

// ---------------------------------------------------------------------------------------------
// Unit and bound parameters

TEST(ModulatorUnits, TypedTextsAndRamps)
{
    double v = 0;
    MPhaseParameter phase;
    // Phase text is read in degrees and divided by 360, so 90 gives 0.25. A negative angle keeps
    // its sign rather than being wrapped into 0 to 1, and "nan" is refused, so a caller must check
    // the result before using the number.
    ASSERT_TRUE(phase.ParseUnit(LfoText("90"), v));
    EXPECT_DOUBLE_EQ(v, 0.25);
    ASSERT_TRUE(phase.ParseUnit(LfoText("-90"), v));
    EXPECT_DOUBLE_EQ(v, -0.25);
    EXPECT_FALSE(phase.ParseUnit(LfoText("nan"), v));
    MGainParameter gain;
    // Gain text is in decibels: -6 becomes 10^(-6/20), about 0.5012.
    ASSERT_TRUE(gain.ParseUnit(LfoText("-6"), v));
    EXPECT_NEAR(v, 0.5011872336272722, 1e-12);
    EXPECT_EQ(Str(gain.UnitText(0)), Str(FormatDecibel(0)));

    struct Power
    {
        const char* text;
        int32_t exponent;
    } powers[] = {{"1000", 9}, {"4096", 12}, {"4095", 11}, {"1", 1},
                  {"-5", -5},  {"3", 1},     {"2", 1},     {"x", 0}};
    // From 2 upward the text is rounded down to a power of two: 4096 gives 12, 4095 gives 11 and 3
    // gives 1. Smaller numbers such as 1 and -5 come back unchanged, and text that is no number
    // gives 0. Nothing is limited to a range here; that is left to the caller.
    for (const Power& p : powers)
        EXPECT_EQ(MPowerOfTwoParameter::ExponentOfText(LfoText(p.text)), p.exponent) << p.text;
    MPowerOfTwoParameter fft;
    fft.value.min = 8;
    fft.value.max = 14;
    EXPECT_EQ(Str(fft.NormalizedToText(1)), "16384");

    // The ramp: flat while unchanged, one block from the old to the new gain after a change.
    MRampedGainParameter ramp;
    ramp.value.SetRange(0, 2);
    ramp.SetNumber(0.5);
    double start = 0, step = 0;
    // The last argument scales the gain: 0.5 times 2 gives the start value 1. With no change since
    // the last block the step is 0 and the result is false.
    EXPECT_FALSE(ramp.GetRamp(100, start, step, 2));
    EXPECT_DOUBLE_EQ(start, 1);
    EXPECT_DOUBLE_EQ(step, 0);
    ramp.ApplyNormalized(0.75); // 1.5
    // The value is now 0.75 of the range 0 to 2, which is 1.5 and scaled 3. The ramp starts at the
    // old gain 1 and climbs by (3 - 1) / 100 per sample. The call also remembers the new gain, so
    // it belongs once in each block: the next call is flat at 3.
    EXPECT_TRUE(ramp.GetRamp(100, start, step, 2));
    EXPECT_DOUBLE_EQ(start, 1);
    EXPECT_DOUBLE_EQ(step, 2.0 / 100);
    EXPECT_FALSE(ramp.GetRamp(100, start, step, 2));
    EXPECT_DOUBLE_EQ(start, 3);
    // 1.5 times 4 would be 6, so the result stops at the maximum 2.
    EXPECT_TRUE(ramp.ScaleBy(4));
    EXPECT_DOUBLE_EQ(ramp.value.GetNumber(), 2) << "limited to the maximum";
}

// A generator-bound real has one binding layer: an apply tells its owner once, a commit once.
TEST(ModulatorUnits, AShapeBoundRealTellsItsOwnerOnce)
{
    // The overrides count the notifications the owner would receive. A second binding layer on the
    // same parameter would make a single apply or commit count as two.
    struct Counting : MShapeBoundReal
    {
        int applies = 0, commits = 0;
        void OnApplied() override { ++applies; }
        void OnCommitted() override { ++commits; }
    } p;
    double edited = 0, applied = 0;
    p.BindFields(&edited, &applied);
    p.value.SetRange(0, 1);
    p.ApplyNormalized(0.5);
    EXPECT_EQ(p.applies, 1);
    p.Commit();
    EXPECT_EQ(p.commits, 1);
    EXPECT_DOUBLE_EQ(applied, edited);
}

TEST(ModulatorUnits, BoundRealQuantizes)
{
    MBoundRealParameter p;
    double edited = 0, applied = 0;
    p.BindFields(&edited, &applied);
    p.value.SetRange(0, 1);
    p.SetStep(0.25);
    struct Case
    {
        double in, out;
    } cases[] = {{0.3, 0.25}, {0.38, 0.5}, {0.9, 1.0}, {-3, 0}, {7, 1}};
    for (const Case& c : cases)
    {
        // The value is written straight into the bound field, past the parameter, and Clamp
        // corrects it there. With a step of 0.25, 0.38 is 1.52 steps and rounds to 2 steps, or
        // 0.5, while 0.3 is 1.2 steps and falls to 0.25. Values outside the range land on its
        // ends.
        edited = c.in;
        p.Clamp();
        EXPECT_DOUBLE_EQ(edited, c.out) << c.in;
    }
    edited = 0.75;
    // Commit copies the edited field into the applied one. Until then the two may differ, as they
    // do here after the direct write.
    p.Commit();
    EXPECT_DOUBLE_EQ(applied, 0.75);
}

TEST(ModulatorUnits, EnvelopeParametersEditTheEnvelope)
{
    LfoModulator m;
    MADSRParameters& set = m.lfo.envelope.adsrParameters;
    MADSRSettings& adsr = m.lfo.envelope.adsr;
    // The array has room for the full list of 21, which the last part of this test fills. The
    // second argument of GetParameters is that capacity, and the result is the number actually
    // listed.
    MParameter* list[21];
    const int32_t n = set.GetParameters(list, 21);
    const char* names[] = {"Delay",           "Attack",      "Hold",          "Decay",       "Release",
                           "Tremolo fade-in", "Sustain",     "Smoothing",     "Hold level",  "Tremolo",
                           "Attack shape",    "Decay shape", "Release shape", "Tremolo rate"};
    // The count is a hard requirement because the loop below indexes the table of 14 names with
    // it; a larger number would read past its end.
    ASSERT_EQ(n, 14);
    for (int32_t i = 0; i < n; ++i)
    {
        EXPECT_EQ(Str(list[i]->displayName), names[i]);
        EXPECT_TRUE(list[i]->flags0 & MParameter::F0Automatable);
    }
    // The defaults are taken from the envelope's settings at the moment Define runs, so the
    // envelope has to be reset before its parameters are defined.
    EXPECT_DOUBLE_EQ(set.attack.value.defaultValue, 0.02) << "the reset's value at Define";
    EXPECT_DOUBLE_EQ(set.release.value.defaultValue, 0.2);
    EXPECT_DOUBLE_EQ(set.sustain.value.defaultValue, 1.0);
    EXPECT_EQ(Str(set.tremoloRate.NormalizedToText(0)), Str(FormatFrequency(0.01)));
    EXPECT_EQ(Str(set.tremoloRate.NormalizedToText(1)), Str(FormatFrequency(100)));
    EXPECT_EQ(Str(set.attackShape.NormalizedToText(0)), Str(FormatPercent(-1)));
    EXPECT_EQ(Str(set.tremoloFadeIn.shortId), "TremoloFadeIn");

    // A parameter change edits the envelope and is passed on; a setting change refreshes.
    struct Listener : MEventTarget
    {
        void On(MEventPayload*) { ++count; }
        int count = 0;
    } listener;
    adsr.changeEvent.Connect(&listener, &Listener::On);
    // Setup may have left the flag raised, so it is cleared here; otherwise the check below could
    // pass without the change having marked anything.
    adsr.dirty = false;
    // Half of the decay range is 5. The number must reach both the edited and the render array and
    // raise the envelope's change event once for the pair of calls, not once for each.
    set.decay.SetNormalized(0.5);
    set.decay.ApplyNormalized(0.5);
    EXPECT_DOUBLE_EQ(adsr.edited[MADSRSettings::Decay], 5);
    EXPECT_DOUBLE_EQ(adsr.render[MADSRSettings::Decay], 5);
    EXPECT_TRUE(adsr.dirty.load());
    EXPECT_EQ(listener.count, 1);
    // Writing the edited number alone does not tell anyone. The setting's own event makes the
    // matching parameter pick it up and apply it to the render array, and since the event is
    // executed immediately the result can be checked on the next line.
    adsr.edited[MADSRSettings::Hold] = 2;
    MEventPayload payload;
    adsr.settingEvents[MADSRSettings::Hold].ExecuteImmediately(&payload);
    EXPECT_DOUBLE_EQ(adsr.render[MADSRSettings::Hold], 2) << "the parameter applied the new number";

    // Both options: seven placeholders keep their host positions.
    MADSRSettings other;
    MADSRParameters full;
    full.automatable = 1;
    full.options = MADSRParameters::FullSet | MADSRParameters::Placeholders;
    full.Define(other, MString());
    // Fourteen real parameters and seven placeholders make 21. The placeholders hold positions
    // open, so "Tremolo rate" stands at 18 here, whereas it is the last entry, 13, in the short
    // list above. Dropping one would shift the parameters after it.
    ASSERT_EQ(full.GetParameters(list, 21), 21);
    for (int32_t position : {6, 11, 12, 16, 17, 19, 20})
        EXPECT_EQ(Str(list[position]->displayName), "Reserved " + std::to_string(position));
    EXPECT_EQ(Str(list[18]->displayName), "Tremolo rate");
}

// ---------------------------------------------------------------------------------------------
// Settings and link store

namespace
{
// Both store passes write into the same item: the general settings first, then the link pass,
// which adds "Enabled" and one "Parameter" item per link. Load below runs them in the same order,
// with flags 0 meaning load. The caller owns the returned item.
std::unique_ptr<MXMLItem> Save(MLFO& lfo)
{
    auto item = std::make_unique<MXMLItem>(LfoText("LFO0"));
    lfo.Store(MStoreContext{MStoreContext::Save, item.get()});
    lfo.StoreParameters(MStoreContext{MStoreContext::Save, item.get()});
    return item;
}

void Load(MLFO& lfo, MXMLItem& item)
{
    lfo.Store(MStoreContext{0, &item});
    lfo.StoreParameters(MStoreContext{0, &item});
}
} // namespace

TEST(ModulatorStore, DefaultsLeaveNoTraceAndAnIndependentReaderAgrees)
{
    LfoModulator m;
    MParameterLink& link = AddLink(m.lfo, 2);
    // The backup is set by hand. Enabling on the next line does not overwrite it because the
    // restore option is off by default, and 0.375 is exact in binary, so its text has no rounding
    // tail.
    link.ValueBackup = 0.375;
    m.lfo.enabled.SetNormalized(1);
    auto item = Save(m.lfo);
    MMemoryStream bytes;
    item->Save(bytes, true);
    thrumwell::test::TempDir dir;
    const std::string path = dir.Write(
        "lfo.bin", std::string(reinterpret_cast<const char*>(bytes.GetData()), size_t(bytes.GetSize())));
    // The bytes are decoded by a separate script instead of the class that wrote them. An error
    // made the same way in writing and reading would cancel out in a round trip, but shows up
    // here.
    const std::string decoded =
        RunPython(std::string(THRUMWELL_TEST_DATA) + "/modulation/dump_settings.py " + path);
    // What a default modulator in mode "Normal" with one enabled link writes: the rate (its
    // default 1 Hz differs from the stored form's 0.1), the mode (always, as text), the link owner's range
    // switch (stored only when off), "Enabled" of the link pass; the follower's item (an audio input: kept,
    // also empty), the generator's and the sync's
    // ("Length" counts from entry 7), then the link.
    std::string expected = "LFO0\n"
                           "  @Frequency=1.0:d\n"
                           "  @Mode=Normal:s\n"
                           "  @ParameterRangesEnabled=0:1\n"
                           "  @Enabled=1:1\n"
                           "  Envelope\n"
                           "  Signal\n"
                           "  Sync\n"
                           "    @Length=2:1\n"
                           "  Parameter\n";
    // Only the start of the dump is compared literally, up to the opening of the link's item. The
    // link's own lines are looked up by content, so their order does not matter.
    ASSERT_EQ(decoded.substr(0, expected.size()), expected) << decoded;
    EXPECT_NE(decoded.find("    @ParameterName=P2:"), std::string::npos) << decoded;
    EXPECT_NE(decoded.find("    @ValueBackup=0.375:d\n"), std::string::npos) << decoded;
}

// Choices are stored as text and matched without regard to case. An absent choice keeps its
// default, while empty or unknown text selects entry 0. For the off action these differ: absent
// gives 4, "Bogus" gives 0.
TEST(ModulatorStore, ChoicesAbsentEmptyAndUnknown)
{
    struct Case
    {
        const char* mode;
        const char* actionOff; // null: absent
        int32_t wantMode, wantActionOff;
    } cases[] = {
        {"MIDI Envelope", nullptr, MLFO::MIDIEnvelope, 4}, // absent: the default "Stop single"
        {"midi envelope", "", MLFO::MIDIEnvelope, 0},      // empty: entry 0
        {"MIDI Envelope", "Bogus", MLFO::MIDIEnvelope, 0}, // unknown: entry 0
        {"MIDI Envelope", "stop", MLFO::MIDIEnvelope, 5},
        {"Pulse", nullptr, MLFO::Normal, 4},
        {"pitch", nullptr, MLFO::Pitch, 4},
    };
    for (const Case& c : cases)
    {
        LfoModulator m;
        MXMLItem item(LfoText("LFO0"));
        item.SetAttributeText(LfoKey("Mode"), LfoText(c.mode));
        if (c.actionOff)
            item.AddSubItem(LfoText("MIDIEnvelope"))
                ->SetAttributeText(LfoKey("ActionOff"), LfoText(c.actionOff));
        Load(m.lfo, item);
        EXPECT_EQ(m.lfo.mode, c.wantMode) << c.mode;
        EXPECT_EQ(m.lfo.envelope.actionOff, c.wantActionOff) << (c.actionOff ? c.actionOff : "(absent)");
    }
    // "Enabled" of "Envelope" overrides the mode read before it.
    for (const char* enabled : {"1", "0"})
    {
        LfoModulator m;
        MXMLItem item(LfoText("LFO0"));
        item.SetAttributeText(LfoKey("Mode"), LfoText("Random"));
        // The switch is present in this item, so it decides the mode alone: "1" selects Envelope
        // and "0" selects Normal, and in both cases the "Random" read earlier is lost.
        item.AddSubItem(LfoText("Envelope"))->SetAttributeText(LfoKey("Enabled"), LfoText(enabled));
        Load(m.lfo, item);
        EXPECT_EQ(m.lfo.mode, enabled[0] == '1' ? MLFO::Envelope : MLFO::Normal);
    }
}

// Settings of all groups are changed whatever the mode, then saved and loaded into a fresh
// modulator. The groups that belong to the mode must come back, and the others must show the
// values of an absent item, which proves they were not written.
TEST(ModulatorStore, EveryModeRoundTrips)
{
    for (int32_t mode = 0; mode < MLFO::ModeCount; ++mode)
    {
        SCOPED_TRACE(MLFO::kModeNames[mode]);
        LfoModulator a(LfoFacts(2, 4));
        MLFO& l = a.lfo;
        AddLink(l, 1).ValueBackup = 0.5;
        AddLink(l, 3, false);
        l.mode = mode;
        l.frequency.SetNumber(3.5);
        l.restoreWhenDisabled = true;
        l.phaseSyncGroup = 2;
        *l.sideChain.valuePtr = 1;
        l.feedbackChannel = 3;
        l.follower.attack.SetNumber(0.2);
        l.follower.followerMode = 3;
        l.follower.maximize = true;
        l.follower.bandpassMin.SetNumber(150);
        l.pitchModulation.SetNumber(0.3);
        l.transientMode = 2;
        l.envelope.actionOn = 3;
        l.envelope.midiNoteMax = 100;
        l.envelope.adsr.edited[MADSRSettings::Decay] = 1.25;
        l.envelope.thresholdOn.SetNumber(-20);
        l.random.speed.SetNumber(-2);
        l.random.type = 1;
        l.random.trueRandom = true;
        l.pitch.fftSize.value.Number() = 10;
        l.pitch.detectionMode.value.Index() = 2;
        l.pitch.shift.octaves.value.Number() = -3;
        l.sync.Count.value.Number() = 3;
        l.MMIDIRetrigger::phase = 0.5;
        auto item = Save(l);

        LfoModulator b(LfoFacts(2, 4));
        Load(b.lfo, *item);
        MLFO& r = b.lfo;
        EXPECT_EQ(r.mode, mode);
        EXPECT_DOUBLE_EQ(r.frequency.value.GetNumber(), 3.5);
        EXPECT_TRUE(r.restoreWhenDisabled);
        EXPECT_EQ(r.phaseSyncGroup, 2);
        EXPECT_EQ(r.sideChain.GetState(), 1);
        EXPECT_DOUBLE_EQ(r.MMIDIRetrigger::phase, 0.5);
        EXPECT_EQ(r.sync.Count.value.GetNumber(), 3);
        ASSERT_EQ(r.GetLinkCount(), 2);
        EXPECT_DOUBLE_EQ(r.GetLink(0)->ValueBackup, 0.5);
        EXPECT_DOUBLE_EQ(r.GetLink(1)->ValueBackup, -1);
        EXPECT_FALSE(r.GetLink(1)->ParameterEnabled);
        const bool follower = mode == MLFO::Envelope;
        EXPECT_DOUBLE_EQ(r.follower.attack.value.GetNumber(), follower ? 0.2 : 0.01);
        // A load without follower settings leaves 0 here, although a reset leaves 2. The number
        // for "absent in the store" is not always the reset's default, so the two must not be
        // merged.
        EXPECT_EQ(r.follower.followerMode, follower ? 3 : 0);
        EXPECT_DOUBLE_EQ(r.follower.bandpassMin.value.GetNumber(), follower ? 150 : 20);
        // The pitch and transient amounts belong to both modes that run a follower detector, so
        // they survive in Envelope and in MIDI Envelope. The feedback channel checked below
        // returns in each mode.
        const bool detector = mode == MLFO::Envelope || mode == MLFO::MIDIEnvelope;
        EXPECT_DOUBLE_EQ(r.pitchModulation.value.GetNumber(), detector ? 0.3 : 0);
        EXPECT_EQ(r.transientMode, detector ? 2 : 0);
        EXPECT_EQ(r.HasFollowerDetector(), detector);
        EXPECT_EQ(r.feedbackChannel, 3);
        const bool envelope = mode == MLFO::MIDIEnvelope;
        EXPECT_EQ(r.envelope.actionOn, envelope ? 3 : 0);
        EXPECT_DOUBLE_EQ(r.envelope.adsr.edited[MADSRSettings::Decay], envelope ? 1.25 : 0.01);
        EXPECT_DOUBLE_EQ(r.envelope.thresholdOn.value.GetNumber(), envelope ? -20 : -40);
        const bool random = mode == MLFO::Random;
        EXPECT_DOUBLE_EQ(r.random.speed.value.GetNumber(), random ? -2 : 0);
        EXPECT_EQ(r.random.type, random ? 1 : 0);
        EXPECT_EQ(r.random.trueRandom, random);
        const bool pitch = mode == MLFO::Pitch;
        EXPECT_EQ(r.pitch.detectionMode.value.GetIndex(), pitch ? 2 : 0);
        EXPECT_EQ(r.pitch.shift.octaves.value.GetNumber(), pitch ? -3 : 0);
        EXPECT_EQ(r.pitch.fftSize.value.GetNumber(), pitch ? 10 : 12) << "another mode keeps the size";

        // Saved again, the item is the same.
        auto again = Save(r);
        MString first, second;
        item->SaveToText(first);
        again->SaveToText(second);
        EXPECT_EQ(Str(first), Str(second));
    }
}

TEST(ModulatorStore, HostileItemLoadsInsideItsRanges)
{
    LfoModulator m(LfoFacts(1, 2));
    MXMLItem item(LfoText("LFO0"));
    item.SetAttributeText(LfoKey("Mode"), LfoText("Pitch"));
    item.SetAttributeText(LfoKey("Frequency"), LfoText("nan"));
    // Integers outside their range go to the nearest limit: 1000 becomes 4 here, the FFT exponent
    // 40 becomes 14 and the octave shift of minus two billion becomes -10. The exponent matters
    // most, since the transform size is two to that power.
    item.SetAttributeInt(LfoKey("PhaseSyncGroup"), 1000);
    item.AddSubItem(LfoText("Envelope"))->SetAttributeInt(LfoKey("FeedbackChannel"), 99);
    MXMLItem* pitch = item.AddSubItem(LfoText("Pitch"));
    pitch->SetAttributeInt(LfoKey("FFTSize"), 40);
    pitch->SetAttributeInt(LfoKey("ShiftOctaves"), -2000000000);
    // Infinity is not limited to the upper end 4.30103; the value ends at 1.30103, which is both
    // the minimum and the default.
    pitch->SetAttributeText(LfoKey("MinFrequency"), LfoText("inf"));
    pitch->SetAttributeText(LfoKey("PitchDetectionMode"), LfoText("nonsense"));
    Load(m.lfo, item);
    MLFO& l = m.lfo;
    EXPECT_DOUBLE_EQ(l.frequency.value.GetNumber(), 0.1) << "a NaN takes the stored default";
    EXPECT_EQ(l.phaseSyncGroup, 4);
    EXPECT_EQ(l.feedbackChannel, 0) << "the table has two channels";
    EXPECT_EQ(l.pitch.fftSize.value.GetNumber(), 14);
    EXPECT_EQ(l.pitch.shift.octaves.value.GetNumber(), -10);
    EXPECT_DOUBLE_EQ(l.pitch.minFrequency.value.GetNumber(), 1.3010299956639813);
    EXPECT_EQ(l.pitch.detectionMode.value.GetIndex(), 0);

    // The feedback channel indexes the plug-in's table: beyond it loads as none.
    for (int32_t stored : {2, 3, -1, 99})
    {
        LfoModulator f(LfoFacts(1, 2));
        MXMLItem follower(LfoText("LFO0"));
        follower.SetAttributeText(LfoKey("Mode"), LfoText("Envelope"));
        follower.AddSubItem(LfoText("Envelope"))->SetAttributeInt(LfoKey("FeedbackChannel"), stored);
        Load(f.lfo, follower);
        EXPECT_EQ(f.lfo.feedbackChannel, stored == 2 ? 2 : 0) << stored;
    }
}

// ---------------------------------------------------------------------------------------------
// The set in a plug-in: "LFOs" in both passes, and blocks after a hostile load

namespace
{
class ModulatedPlugin : public ProbePlugin
{
public:
    explicit ModulatedPlugin(bool onDemand = false) : ProbePlugin(Level)
    {
        level.SetupReal(this, "Level", MString(), MString());
        MLFOPluginFacts facts;
        facts.audioInputs = 1;
        facts.feedbackChannels = 2;
        auto set = std::make_unique<MLFOSet>(*this, facts, 3, INT32_MAX, onDemand);
        // The plain pointer is taken before the set is moved into controlSets, which owns it from
        // then on. The move hands over only the ownership, so the pointer stays valid as long as
        // the set remains in that list.
        lfos = set.get();
        controlSets.push_back(std::move(set));
    }
    // The parameter list is emptied in the destructor body, while level, which is destroyed after
    // the body, still exists.
    ~ModulatedPlugin() override { parameterList.DeleteAll(true, true); }
    MRealParameter level;
    MLFOSet* lfos = nullptr;
};
} // namespace

TEST(ModulatorSet, StatesWithAndWithoutModulatorItems)
{
    auto* plugin = new ModulatedPlugin;
    ProbeHost host;
    host.AttachPlugin(plugin, "VST");
    host.SetSampleRate(48000);
    host.SetChannelCounts(2, 2);
    host.UpdateSetup(false);
    MLFOSet& set = *plugin->lfos;
    ASSERT_EQ(set.GetCount(), 3);

    // Only modulator 1 has an enabled link: only "LFO1" is written.
    AddLink(set[0], 0, false);
    MParameterLink& link = AddLink(set[1], 0);
    // AddLink named the link "P0", which is not the name of this plug-in's parameter. The name has
    // to be the real one because the load below finds the target by it.
    link.ParameterName = LfoText("Level");
    set[1].frequency.SetNumber(4);
    set[1].enabled.SetNormalized(1);
    set.modulatorsEnabled = false;
    MXMLItem saved(LfoText("MProbesettings"));
    MStoreContext save{MStoreContext::Save, &saved};
    ASSERT_TRUE(plugin->StoreLock(save, false, false));
    const MXMLItem* lfos = saved.FindSubItem(LfoText("LFOs"));
    ASSERT_NE(lfos, nullptr);
    EXPECT_EQ(lfos->FindSubItem(LfoText("LFO0")), nullptr);
    ASSERT_NE(lfos->FindSubItem(LfoText("LFO1")), nullptr);
    ASSERT_NE(Attribute(*lfos, "Enabled"), nullptr);
    EXPECT_EQ(Attribute(*lfos, "Enabled")->value.ToInt(), 0);

    // Loaded back: modulator 0 has no item and is reset (its link goes), modulator 1 comes back.
    set[1].frequency.SetNumber(9);
    set[1].enabled.SetNormalized(0);
    set.modulatorsEnabled = true;
    MStoreContext load{0, &saved};
    ASSERT_TRUE(plugin->StoreLock(load, false, false));
    EXPECT_EQ(set[0].GetLinkCount(), 0);
    EXPECT_DOUBLE_EQ(set[1].frequency.value.GetNumber(), 4);
    EXPECT_TRUE(set[1].IsEnabled());
    ASSERT_EQ(set[1].GetLinkCount(), 1);
    EXPECT_EQ(set[1].GetLink(0)->targetIndex, plugin->FindParameterIndex(&plugin->level));
    EXPECT_FALSE(set.modulatorsEnabled);
    // This holds although the set's common switch is off after the load. IsActive looks at the
    // modulators themselves, one of which is enabled and has a link.
    EXPECT_TRUE(set.IsActive()) << "enabled and linked";

    // A state without "LFOs" resets every modulator and leaves them all enabled.
    MXMLItem empty(LfoText("MProbesettings"));
    MStoreContext loadEmpty{0, &empty};
    ASSERT_TRUE(plugin->StoreLock(loadEmpty, false, false));
    EXPECT_EQ(set[1].GetLinkCount(), 0);
    EXPECT_TRUE(set.modulatorsEnabled);
    EXPECT_FALSE(set.IsActive());
    MXMLItem resaved(LfoText("MProbesettings"));
    MStoreContext saveEmpty{MStoreContext::Save, &resaved};
    ASSERT_TRUE(plugin->StoreLock(saveEmpty, false, false));
    EXPECT_EQ(resaved.FindSubItem(LfoText("LFOs")), nullptr) << "nothing to keep: the item goes";
}

// A set made on demand shows nothing until a state uses it, then stores and runs exactly as a
// set made at once.
TEST(ModulatorSet, MadeOnDemandByTheFirstStateThatUsesIt)
{
    struct Rig
    {
        explicit Rig(bool onDemand) : plugin(new ModulatedPlugin(onDemand))
        {
            host.AttachPlugin(plugin, "VST");
            host.SetSampleRate(48000);
            host.SetChannelCounts(2, 2);
            host.UpdateSetup(false);
        }
        std::vector<std::string> Saved()
        {
            MXMLItem item(Text("MProbesettings"));
            MStoreContext save{MStoreContext::Save, &item};
            // Saved returns a value, so it can only use the expecting form of the check; the
            // asserting form used in Load returns from the function and needs a void result.
            EXPECT_TRUE(plugin->StoreLock(save, false, false));
            return DumpSettings(item);
        }
        void Load(MXMLItem& item)
        {
            MStoreContext load{0, &item};
            ASSERT_TRUE(plugin->StoreLock(load, false, false));
        }
        ModulatedPlugin* plugin;
        ProbeHost host;
    };
    Rig eager(false), lazy(true);
    MLFOSet& set = *lazy.plugin->lfos;
    EXPECT_FALSE(set.IsBuilt());
    // The count is the number of modulators the set offers, and it is 3 before any of them has
    // been made. IsBuilt is what tells whether they exist.
    EXPECT_EQ(set.GetCount(), 3);
    const int32_t eagerRows = eager.plugin->GetRowCount();
    EXPECT_LT(lazy.plugin->GetRowCount(), eagerRows) << "no modulator rows yet";
    EXPECT_EQ(lazy.Saved(), eager.Saved());
    MXMLItem empty(Text("MProbesettings"));
    lazy.Load(empty);
    EXPECT_FALSE(set.IsBuilt()) << "a state without modulators makes none";

    // The state of a set with one running modulator, made by the eager set.
    MLFOSet& made = *eager.plugin->lfos;
    made[1].links.clear();
    MParameterLink& link = AddLink(made[1], eager.plugin->FindParameterIndex(&eager.plugin->level));
    link.ParameterName = Text("Level");
    made[1].frequency.SetNumber(4);
    made[1].enabled.SetNormalized(1);
    MXMLItem state(Text("MProbesettings"));
    MStoreContext save{MStoreContext::Save, &state};
    ASSERT_TRUE(eager.plugin->StoreLock(save, false, false));
    // The eager set loads its own state again, so both plug-ins reach the block loop by the same
    // path. Otherwise a difference left over from editing the eager one by hand could disturb the
    // comparison of the outputs.
    eager.Load(state);
    lazy.Load(state);
    ASSERT_TRUE(set.IsBuilt());
    EXPECT_EQ(lazy.plugin->GetRowCount(), eagerRows);
    ASSERT_EQ(set[1].GetLinkCount(), 1);
    EXPECT_EQ(set[1].GetLink(0)->targetIndex, lazy.plugin->FindParameterIndex(&lazy.plugin->level));
    EXPECT_TRUE(set.IsActive());
    EXPECT_EQ(lazy.Saved(), eager.Saved());

    Block block(2, 64);
    // The counter starts after the buffers are made, so only allocations during the 40 blocks are
    // counted.
    AllocationCounter counter;
    for (int32_t b = 0; b < 40; ++b)
    {
        eager.host.ProcessAudio(block.inPtr.data(), block.outPtr.data(), 64);
        lazy.host.ProcessAudio(block.inPtr.data(), block.outPtr.data(), 64);
        // The numbers are compared exactly, without a tolerance, since both sets have the same
        // state and input and must do the same arithmetic. The block number in the message shows
        // where they first part.
        ASSERT_EQ(lazy.plugin->level.GetProcessingNumber(), eager.plugin->level.GetProcessingNumber()) << b;
    }
    if (AllocationCountingAvailable())
    {
        EXPECT_EQ(counter.Allocations(), 0);
    }
}

TEST(ModulatorSet, HostileItemThenBlocksWithoutAllocation)
{
    auto* plugin = new ModulatedPlugin;
    ProbeHost host;
    host.AttachPlugin(plugin, "VST");
    host.SetSampleRate(48000);
    host.SetChannelCounts(2, 2);
    host.UpdateSetup(false);
    MXMLItem state(LfoText("MProbesettings"));
    MXMLItem* item = state.AddSubItem(LfoText("LFOs"))->AddSubItem(LfoText("LFO0"));
    item->SetAttributeText(LfoKey("Mode"), LfoText("Pitch"));
    item->SetAttributeText(LfoKey("Frequency"), LfoText("nan"));
    item->SetAttributeInt(LfoKey("Enabled"), 1);
    // This item carries a feedback channel but no "Enabled", so it does not override the mode and
    // the modulator stays in Pitch.
    item->AddSubItem(LfoText("Envelope"))->SetAttributeInt(LfoKey("FeedbackChannel"), 99);
    item->AddSubItem(LfoText("Pitch"))->SetAttributeInt(LfoKey("FFTSize"), 40);
    MXMLItem* link = item->AddSubItem(LfoText("Parameter"));
    link->SetAttributeText(LfoKey("ParameterName"), LfoText("Level"));
    MStoreContext load{0, &state};
    ASSERT_TRUE(plugin->StoreLock(load, false, false));
    MLFO& lfo = (*plugin->lfos)[0];
    EXPECT_EQ(lfo.mode, MLFO::Pitch);
    EXPECT_DOUBLE_EQ(lfo.frequency.value.GetNumber(), 0.1);
    EXPECT_EQ(lfo.feedbackChannel, 0);
    EXPECT_EQ(lfo.pitch.fftSize.value.GetNumber(), 14);
    // The modulator must really be running after the odd values have been corrected, or the blocks
    // below would prove nothing about its detectors.
    EXPECT_TRUE(plugin->lfos->IsActive());

    Block block(2, 512);
    for (int32_t i = 0; i < 512; ++i)
        block.in[0][size_t(i)] = block.in[1][size_t(i)] = float(std::sin(i * 0.05));
    // From the first block on: the load made and sized the detectors its mode needs.
    AllocationCounter counter;
    // Each call passes the same pointers and 64 samples, so the start of the sine is heard nine
    // times, 576 samples in all. The counter was started after the load, so an allocation delayed
    // until the first block would be caught.
    for (int32_t b = 0; b < 9; ++b)
        host.ProcessAudio(block.inPtr.data(), block.outPtr.data(), 64);
    if (AllocationCountingAvailable())
    {
        EXPECT_EQ(counter.Allocations(), 0);
    }
}
