// The modulator's settings store (its "LFO" item: mode, rate, the mode sections, the follower
// object, retrigger, generator and sync) and its link store ("Enabled" and the links).
//
// Loads keep every number inside what reads it: number parameters are pulled into their
// ranges, a stored NaN or infinity loads the default, and the integer fields that select a
// channel, a note, a group or a table entry are limited to what they can select.

#include "modulation/modulators/MLFO.h"

#include "core/text/MString.h"
#include "dsp/store/MStoreAttributes.h"
#include "plugin/MAudioPlugin.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cmath>

namespace
{
// In these tables the position is the number held in the field and the text is what gets saved.
// Renaming an entry makes states saved with the old text load entry 0; moving one changes what the
// number selects in the processing code.
const char* const kReleaseTimeModes[6] = {"Manual",   "Automatic", "Automatic fast",
                                          "Linear 1", "Linear 2",  "Opto"};
const char* const kFollowerModes[4] = {"Linear", "Squared", "Logarithmic", "Direct"};
// The order is relied on by ApplyDetectorModulations: entries 0 and 1 use the full transient
// process, 2 and 3 the attack one, and the even entries are the weighted ones.
const char* const kTransientModes[4] = {"Enhanced", "Basic", "Enhanced (attack only)", "Basic (attack only)"};
const char* const kActions[7] = {"Start single", "Start", "Start forced", "Start legato",
                                 "Stop single",  "Stop",  "Ignore"};
const char* const kTriggerSources[2] = {"MIDI", "Audio"};
const char* const kRandomTypes[3] = {"Smooth", "Steps", "Change on MIDI note"};

// A choice: always written as its entry's text. On load an absent key gives the default, an
// empty text or one that names no entry gives entry 0.
void StoreChoice(const MStoreContext& context, const char* key, int32_t& value, int32_t defaultValue,
                 const char* const* names, int32_t count)
{
    const MXMLKey attribute(MString::FromCString(key));
    if (context.IsSaving())
    {
        // A number outside the table is saved as the default's text, so the default itself must be
        // a valid index.
        const int32_t i = value >= 0 && value < count ? value : defaultValue;
        context.Item->SetAttributeText(attribute, MString::FromCString(names[i]));
        return;
    }
    const MXMLAttribute* stored = context.Item->FindAttribute(attribute);
    if (!stored)
    {
        value = defaultValue;
        return;
    }
    const MString text = stored->value.ToString();
    // Absent and unknown differ: "ActionOff" loads 4 when its key is absent, but 0 when its text
    // matches no entry. The comparison ignores case.
    value = 0;
    for (int32_t i = 0; i < count; ++i)
        if (!text.IsEmpty() && CompareNoCase(MString::FromCString(names[i]), text) == 0)
        {
            value = i;
            break;
        }
}

// An integer field limited on load to lo..hi: a stored number outside selects nothing sensible.
void StoreBoundedInteger(const MStoreContext& context, MStoreKey key, int32_t& value, int32_t defaultValue,
                         int32_t lo, int32_t hi)
{
    StoreLoadInteger(context, key, value, defaultValue);
    // Limited on load only: a stored MIDI channel of 40 becomes 16, while a save writes the field
    // as it stands.
    if (!context.IsSaving())
        value = std::clamp(value, lo, hi);
}

// The context for a child item: it points at that item and carries just the two lowest flag bits
// down.
MStoreContext Sub(const MStoreContext& context, MXMLItem* item)
{
    return MStoreContext{uint8_t(context.Flags & 3), item};
}

// Removes the item from its parent when it holds nothing.
void DropIfEmpty(MXMLItem* item)
{
    // A null item is accepted. After the call the pointer must not be used again, as the item may
    // be gone.
    if (item && item->GetAttributeCount() == 0 && item->GetSubItemCount() == 0)
        item->Delete();
}

template <class P> void ResetToDefault(P& p)
{
    // The default is pulled into the current range before it is set, so a range narrower than the
    // default still gives a valid number.
    p.SetNumber(std::clamp(double(p.value.defaultValue), double(p.value.min), double(p.value.max)));
    p.value.SetChanged(true);
}
} // namespace

// Runs for saving and loading alike. The order matters: the mode is settled first, because the
// section stores below either transfer their section or, on a load, reset it depending on the
// mode.
void MLFO::Store(const MStoreContext& context)
{
    MXMLItem& item = *context.Item;
    const bool saving = context.IsSaving();

    // Step 1: the modulator item. "Frequency" is taken as stored (also outside the range),
    // but never as a NaN or an infinity.
    {
        const MXMLKey key("Frequency");
        if (saving)
        {
            // The default 0.1 is not written, and a load that finds no attribute gives 0.1 again,
            // so the two numbers must stay the same.
            if (std::fabs(frequency.value.GetNumber() - 0.1) >= 1e-10)
                item.SetAttributeDouble(key, frequency.value.GetNumber());
        }
        else
        {
            const MXMLAttribute* stored = item.FindAttribute(key);
            double f = stored ? stored->value.ToDouble() : 0.1;
            if (!std::isfinite(f))
                f = 0.1;
            frequency.value.SetChanged(true);
            frequency.value.Number() = f;
        }
        // The number was written directly above, past the range check, so the processing value has
        // to be brought in line by hand.
        frequency.SyncProcessingValue();
    }
    StoreLoadSwitch(context, "RestoreWhenDisabled", restoreWhenDisabled, false);
    StoreBoundedInteger(context, "PhaseSyncGroup", phaseSyncGroup, 0, 0, 4);
    StoreChoice(context, "Mode", mode, Normal, kModeNames, ModeCount);
    if (facts.audioInputs == 2)
    {
        // The switch is stored through a local copy and written back through the parameter's
        // pointer on a load. A plug-in without a second input neither reads nor writes the key.
        bool on = sideChain.GetState() != 0;
        StoreLoadSwitch(context, "SideChain", on, false);
        if (!saving)
            *sideChain.valuePtr = on;
    }

    // Step 2: the retrigger filter and "ArpReset".
    {
        MXMLItem* reset = item.GetOrAddSubItem(MString("MIDIReset"));
        const MStoreContext sub = Sub(context, reset);
        MMIDIRetrigger::Store(sub);
        if (facts.hasArpeggiator)
            StoreLoadSwitch(sub, "ArpReset", arpReset, false);
        // The item was added so that the stores above have somewhere to write; if they left
        // nothing in it, it goes again.
        DropIfEmpty(reset);
    }

    // Steps 3 to 5: follower section, follower object, feedback channel (audio input only).
    if (HasAudioInput())
    {
        // Needed in more than the Envelope mode: the detector's "Advanced" item and the feedback
        // channel are kept here as well.
        MXMLItem* envelopeItem = item.GetOrAddSubItem(MString("Envelope"));
        if (!saving)
        {
            // When this attribute is present it overrides "Mode": a state with mode Pitch and
            // "Enabled" false loads as Normal. It has to be read before the section stores, which
            // branch on the mode.
            if (const MXMLAttribute* on = envelopeItem->FindAttribute(MXMLKey("Enabled")))
                mode = on->value.ToBool() ? Envelope : Normal;
        }
        StoreFollower(context, *envelopeItem);
        StoreDetector(context, item, envelopeItem);
        if (facts.feedbackChannels > 0)
            StoreLoadInteger(Sub(context, envelopeItem), "FeedbackChannel", feedbackChannel, 0);
    }
    // The channel indexes the plug-in's feedback table: one it does not have means none.
    if (!saving && (feedbackChannel < 0 || feedbackChannel > facts.feedbackChannels))
        feedbackChannel = 0;

    // Steps 6 to 8.
    StoreEnvelope(context, item);
    StoreRandom(context, item);
    if (HasAudioInput())
        StorePitch(context, item);

    // Step 9: generator and sync.
    item.GetOrAddSubItem(MString("Signal"));
    sync.StoreHostSync(Sub(context, item.GetOrAddSubItem(MString("Sync"))));

    // Step 10: loaded values apply at once, not over the next block.
    if (!saving && plugin)
        plugin->hostChangesAtOnce.store(true);

    // Step 11: the link parameters are kept only while a link exists to use them.
    StoreLoadSwitch(context, "ParameterRangesEnabled", parameterRangesEnabled, true);
    // Tested after the switch was loaded, so a stored "on" is turned off again when the item has
    // no "Parameter" child.
    if (!saving && parameterRangesEnabled && !item.FindSubItem(MTextRef("Parameter")))
        parameterRangesEnabled = false;

    // A load holds processing off: the detectors a loaded mode needs are made and sized here,
    // never by a block.
    if (!saving)
    {
        // Comes after the sections have been loaded, so that detectors made here start from the
        // new settings.
        SetMode(mode);
        ApplyPitchDetectorSettings();
        // Still needed after SetMode, which configures a follower detector only when it creates
        // one; an existing one would go on with its old times.
        SetupDetector();
    }
}

void MLFO::StoreFollower(const MStoreContext& context, MXMLItem& envelopeItem)
{
    MLFOFollower& f = follower;
    // A save in another mode writes nothing for this section. A load resets it, so no values of
    // the previous state survive unseen until the mode is chosen again.
    if (mode != Envelope)
    {
        if (!context.IsSaving())
            ResetFollowerSection();
        return;
    }
    const MStoreContext c = Sub(context, &envelopeItem);
    f.lfoModulation.StoreLoad(c, MString("LFOModulation"), 0);
    f.attack.StoreLoad(c, MString("Attack"), 0.01);
    f.release.StoreLoad(c, MString("Release"), 0.1);
    StoreChoice(c, "ReleaseTimeMode", f.releaseTimeMode, 0, kReleaseTimeModes, 6);
    f.hold.StoreLoad(c, MString("Hold"), 0);
    f.rmsLength.StoreLoad(c, MString("RMSLength"), 0.01);
    f.delay.StoreLoad(c, MString("Delay"), 0);
    StoreLoadSwitch(c, "Project", f.project, true);
    f.phase.StoreLoad(c, MString("PhaseShift"), 0.75);
    f.intervalSize.StoreLoad(c, MString("IntervalSize"), 0.5);
    StoreLoadSwitch(c, "Maximize", f.maximize, false);
    StoreChoice(c, "FollowerMode", f.followerMode, 0, kFollowerModes, 4);
    f.levelMin.StoreLoad(c, MString("LevelMin"), -50);
    f.levelMax.StoreLoad(c, MString("LevelMax"), 0);
    f.threshold.StoreLoad(c, MString("Threshold"), 0.025);
    // The default comes from the parameter itself, so the band limits have one place where they
    // are defined.
    f.bandpassMin.StoreLoad(c, MString("BandPassMin"), f.bandpassMin.value.defaultValue);
    f.bandpassMax.StoreLoad(c, MString("BandPassMax"), f.bandpassMax.value.defaultValue);
    f.bandpassQ.StoreLoad(c, MString("BandPassQ"), 0.7071067811865476);
    StoreMeters(context, envelopeItem, f.meters);
}

void MLFO::StoreMeters(const MStoreContext& context, MXMLItem& parent, MLevelMeterSet& meters)
{
    // A load without this item keeps the meters' present settings. The search comes first because
    // GetOrAddSubItem would create the item and hide that it was absent.
    if (!context.IsSaving() && !parent.FindSubItem(MTextRef("Meters2")))
        return;
    MXMLItem* item = parent.GetOrAddSubItem(MString("Meters2"));
    meters.Store(Sub(context, item));
    DropIfEmpty(item);
}

void MLFO::ResetFollowerSection()
{
    MLFOFollower& f = follower;
    ResetToDefault(f.lfoModulation);
    ResetToDefault(f.attack);
    ResetToDefault(f.release);
    ResetToDefault(f.hold);
    ResetToDefault(f.rmsLength);
    ResetToDefault(f.delay);
    ResetToDefault(f.phase);
    ResetToDefault(f.intervalSize);
    ResetToDefault(f.levelMin);
    ResetToDefault(f.levelMax);
    ResetToDefault(f.threshold);
    ResetToDefault(f.bandpassMin);
    ResetToDefault(f.bandpassMax);
    ResetToDefault(f.bandpassQ);
    // These four plain fields carry no default of their own: the values must match those
    // StoreFollower passes for absent keys, or a reset and a load of an empty section would
    // differ.
    f.releaseTimeMode = 0;
    f.project = true;
    f.maximize = false;
    f.followerMode = 0;
}

// Stores the detector shared by the Envelope and MIDIEnvelope modes. The modulation amounts go to
// the modulator's own item, the detector's settings to "Advanced" under the envelope item, which
// must not be null.
void MLFO::StoreDetector(const MStoreContext& context, MXMLItem& item, MXMLItem* envelopeItem)
{
    const bool saving = context.IsSaving();
    if (mode != Envelope && mode != MIDIEnvelope)
    {
        if (saving)
            return;
        ResetToDefault(pitchModulation);
        ResetToDefault(transientModulation);
        transientMode = 0;
        if (mode == Pitch)
            feedbackChannel = 0;
        // A detector that was never made is not created just to be reset.
        if (followerDetector)
            followerDetector->SetDefaults();
        return;
    }
    MFollowerDetector& detector = GetFollowerDetector();
    pitchModulation.StoreLoad(context, MString("PitchModulation"), 0);
    transientModulation.StoreLoad(context, MString("TransientModulation"), 0);
    StoreChoice(context, "TransientMode", transientMode, 0, kTransientModes, 4);
    MXMLItem* advanced = envelopeItem->FindSubItem(MTextRef("Advanced"));
    // Absent settings on a load mean a default detector, applied at once. Adding the item before
    // this test would make every load look as if it had one.
    if (!saving && !advanced)
    {
        detector.SetDefaults();
        detector.ApplySettings();
        return;
    }
    if (!advanced)
        advanced = envelopeItem->GetOrAddSubItem(MString("Advanced"));
    const MStoreContext a = Sub(context, advanced);
    // Loaded ahead of the shapes, because the attack and release modes decide whether a custom
    // shape is transferred.
    MLevelDetector::StoreLoadSettings(detector.settings, a);
    if (detector.settings.AttackMode >= MLevelDetector::Custom)
        detector.detector.attackShape.StoreLoad(
            Sub(context, advanced->GetOrAddSubItem(MString("CustomAttackShape"))), true);
    if (detector.settings.ReleaseMode >= MLevelDetector::Custom)
        detector.detector.releaseShape.StoreLoad(
            Sub(context, advanced->GetOrAddSubItem(MString("CustomReleaseShape"))), true);
    detector.filter.StoreLoad(a, true);
    // Applied once, after settings, shapes and filter are in, so the detector never runs on a
    // mixture of old and new ones.
    if (!saving)
        detector.ApplySettings();
    (void)item;
}

void MLFO::StoreEnvelope(const MStoreContext& context, MXMLItem& item)
{
    MLFOEnvelope& e = envelope;
    const bool saving = context.IsSaving();
    const bool audio = HasAudioInput();
    // As with the follower section, the mode decides: another mode saves nothing here and resets
    // the section on a load.
    if (mode != MIDIEnvelope)
    {
        if (!saving)
            ResetEnvelopeSection();
        return;
    }
    const MStoreContext m = Sub(context, item.GetOrAddSubItem(MString("MIDIEnvelope")));
    e.adsr.Store(m);
    StoreChoice(m, "ActionOn", e.actionOn, 0, kActions, 7);
    // The default 4 is "Stop single", the counterpart of entry 0, "Start single", used for
    // ActionOn. ResetEnvelopeSection repeats both numbers.
    StoreChoice(m, "ActionOff", e.actionOff, 4, kActions, 7);
    StoreBoundedInteger(m, "MIDIChannel", e.midiChannel, 0, 0, 16);
    StoreBoundedInteger(m, "MIDINoteMin", e.midiNoteMin, 0, 0, 127);
    StoreBoundedInteger(m, "MIDINoteMax", e.midiNoteMax, 127, 0, 127);

    const MStoreContext a = Sub(context, item.GetOrAddSubItem(MString("AudioEnvelope")));
    e.lfoModulation.StoreLoad(a, MString("LFOModulation"), 0);
    e.trigger.StoreLoad(a, MString("Trigger"), false);
    // Threshold, detector times and band matter just where there is a signal to measure, so
    // without an audio input their keys are neither written nor read.
    if (audio)
    {
        StoreChoice(a, "Threshold", e.triggerSource, 1, kTriggerSources, 2);
        e.thresholdOn.StoreLoad(a, MString("ThresholdOn"), e.thresholdOn.value.defaultValue);
        e.thresholdOff.StoreLoad(a, MString("ThresholdOff"), e.thresholdOff.value.defaultValue);
        e.detectorAttack.StoreLoad(a, MString("Attack"), e.detectorAttack.value.defaultValue);
        e.detectorRelease.StoreLoad(a, MString("Release"), e.detectorRelease.value.defaultValue);
        StoreChoice(a, "ReleaseTimeMode", e.releaseTimeMode, 0, kReleaseTimeModes, 6);
        e.detectorHold.StoreLoad(a, MString("Hold"), e.detectorHold.value.defaultValue);
        e.rmsLength.StoreLoad(a, MString("RMSLength"), e.rmsLength.value.defaultValue);
        e.bandpassMin.StoreLoad(a, MString("BandPassMin"), e.bandpassMin.value.defaultValue);
        e.bandpassMax.StoreLoad(a, MString("BandPassMax"), e.bandpassMax.value.defaultValue);
        e.bandpassQ.StoreLoad(a, MString("BandPassQ"), 0.7071067811865476);
    }
    // Back outside the audio branch: these display and phase values exist for a modulator driven
    // by MIDI alone too.
    StoreLoadSwitch(a, "Project", e.project, true);
    e.phase.StoreLoad(a, MString("PhaseShift"), 0.75);
    e.intervalSize.StoreLoad(a, MString("IntervalSize"), 0.5);
    StoreMeters(context, *a.Item, e.meters);
}

void MLFO::ResetEnvelopeSection()
{
    MLFOEnvelope& e = envelope;
    e.actionOn = 0;
    e.actionOff = 4;
    ResetToDefault(e.lfoModulation);
    *e.trigger.valuePtr = e.trigger.defaultState;
    // The state was written through the pointer, which bypasses the parameter's own setter, so the
    // change is marked by hand.
    e.trigger.changed = 1;
    // The same condition as in StoreEnvelope, so the fields reset here are the ones stored there
    // under it.
    if (HasAudioInput())
    {
        e.triggerSource = 1;
        ResetToDefault(e.thresholdOn);
        ResetToDefault(e.thresholdOff);
        ResetToDefault(e.detectorAttack);
        ResetToDefault(e.detectorRelease);
        ResetToDefault(e.detectorHold);
        ResetToDefault(e.rmsLength);
        ResetToDefault(e.bandpassMin);
        ResetToDefault(e.bandpassMax);
        ResetToDefault(e.bandpassQ);
        e.releaseTimeMode = 0;
    }
    e.project = true;
    ResetToDefault(e.phase);
    ResetToDefault(e.intervalSize);
}

void MLFO::StoreRandom(const MStoreContext& context, MXMLItem& item)
{
    MLFORandom& r = random;
    // The section is transferred in Random mode alone; a load in another mode puts it back to its
    // defaults.
    if (mode != Random)
    {
        if (!context.IsSaving())
            ResetRandomSection();
        return;
    }
    const MStoreContext c = Sub(context, item.GetOrAddSubItem(MString("Random")));
    r.lfoModulation.StoreLoad(c, MString("LFOModulation"), 0);
    r.speed.StoreLoad(c, MString("Speed"), 0);
    r.smoothness.StoreLoad(c, MString("Smoothness"), 1.0);
    // Saved under the key "Mode" inside the "Random" item, so it does not collide with the
    // modulator's own "Mode" one level up.
    StoreChoice(c, "Mode", r.type, 0, kRandomTypes, 3);
    StoreLoadSwitch(c, "SyncToLFO", r.syncToLFO, false);
    StoreLoadSwitch(c, "EachTargetDifferent", r.eachTargetDifferent, false);
    StoreLoadSwitch(c, "Project", r.project, true);
    r.phase.StoreLoad(c, MString("PhaseShift"), 0.75);
    r.intervalSize.StoreLoad(c, MString("IntervalSize"), 0.5);
    StoreLoadSwitch(c, "TrueRandom", r.trueRandom, false);
}

void MLFO::ResetRandomSection()
{
    MLFORandom& r = random;
    ResetToDefault(r.lfoModulation);
    ResetToDefault(r.speed);
    ResetToDefault(r.smoothness);
    ResetToDefault(r.phase);
    ResetToDefault(r.intervalSize);
    // Entry 0 is "Smooth". This and the four switches below repeat the defaults StoreRandom uses
    // for absent keys.
    r.type = 0;
    r.syncToLFO = false;
    r.eachTargetDifferent = false;
    r.project = true;
    r.trueRandom = false;
}

void MLFO::StorePitch(const MStoreContext& context, MXMLItem& item)
{
    MLFOPitch& p = pitch;
    // The pitch settings follow the mode as the other sections do, and Store calls this only with
    // an audio input, so without one they are left untouched.
    if (mode != Pitch)
    {
        if (!context.IsSaving())
            ResetPitchSection();
        return;
    }
    const MStoreContext c = Sub(context, item.GetOrAddSubItem(MString("Pitch")));
    p.lfoModulation.StoreLoad(c, MString("LFOModulation"), 0);
    p.shift.octaves.StoreLoad(c, MString("ShiftOctaves"), 0);
    p.shift.semitones.StoreLoad(c, MString("ShiftSemitones"), 0);
    p.shift.cents.StoreLoad(c, MString("ShiftCents"), 0);
    p.minFrequency.StoreLoad(c, MString("MinFrequency"), 1.3010299956639813);
    p.maxFrequency.StoreLoad(c, MString("MaxFrequency"), 4.301029995663981);
    p.minRecognized.StoreLoad(c, MString("MinFrequencyRec"), 1.6989700043360187);
    p.maxRecognized.StoreLoad(c, MString("MaxFrequencyRec"), 4.301029995663981);
    // Takes no default argument here; ResetPitchSection falls back on the parameter's own
    // defaultIndex.
    p.detectionMode.StoreLoad(c, MString("PitchDetectionMode"));
    p.stabilization.StoreLoad(c, MString("Stabilization"), 0);
    p.speed.StoreLoad(c, MString("Speed"), 1.0);
    p.threshold.StoreLoad(c, MString("Threshold"), 0);
    p.accuracy.StoreLoad(c, MString("Accuracy"), 0.8);
    // The exponent sizes the detector's FFT: a load keeps it within 8 .. 14 (the parameter's
    // range), so a stored 40 cannot ask for a 2^40-point detector.
    p.fftSize.StoreLoad(c, MString("FFTSize"), 12);
    StoreLoadSwitch(c, "AutoTuneEnable", p.autoTuneEnable, false);
    p.autoTuneSpeed.StoreLoad(c, MString("AutoTuneSpeed"), 0.5);
    p.autoTuneDepth.StoreLoad(c, MString("AutoTuneDepth"), 0.5);
}

void MLFO::ResetPitchSection()
{
    MLFOPitch& p = pitch;
    ResetToDefault(p.lfoModulation);
    ResetToDefault(p.shift.cents);
    ResetToDefault(p.minFrequency);
    ResetToDefault(p.maxFrequency);
    ResetToDefault(p.minRecognized);
    ResetToDefault(p.maxRecognized);
    ResetToDefault(p.stabilization);
    ResetToDefault(p.speed);
    ResetToDefault(p.threshold);
    ResetToDefault(p.accuracy);
    ResetToDefault(p.autoTuneSpeed);
    ResetToDefault(p.autoTuneDepth);
    // Octaves and semitones are integer parameters, so they are written directly, with the default
    // limited to the range in their own type instead of passing through double as ResetToDefault
    // does.
    for (MInt32Parameter* s : {&p.shift.octaves, &p.shift.semitones})
    {
        s->value.SetChanged(true);
        s->value.Number() = std::clamp(s->value.defaultValue, s->value.min, s->value.max);
    }
    p.detectionMode.value.SetChanged(true);
    // A choice is reset by its index, and the change is marked first, as for the integers above.
    p.detectionMode.value.Index() = p.detectionMode.value.defaultIndex;
    p.autoTuneEnable = false;
}

// ---------------------------------------------------------------------------------------------
// Link store

void MLFO::StoreParameters(const MStoreContext& context)
{
    // Belongs to the second pass: StorePass works out the activity flag right after it from this
    // switch and the links, so both must be loaded by then.
    enabled.StoreLoad(context, MString("Enabled"), false);
    StoreParameterLinks(context);
}

void MLFO::StoreLink(MParameterLink& link, const MStoreContext& context)
{
    // The base class transfers the link's common part first; what follows adds the one value it is
    // extended by here, in the same item.
    MParameterLinkOwner::StoreLink(link, context);
    const MXMLKey key("ValueBackup");
    if (context.IsSaving())
    {
        // -1 stands for "no backup" and is not written: a backup of 0.3 is 1.3 away from it and is
        // saved, while -1 itself leaves no attribute.
        if (std::fabs(link.ValueBackup + 1) >= 1e-10)
            context.Item->SetAttributeDouble(key, link.ValueBackup);
        return;
    }
    const MXMLAttribute* stored = context.Item->FindAttribute(key);
    // An absent key gives -1, the same mark a save leaves out, so a link without a backup comes
    // back without one. A stored 1.5 or NaN ends up as -1 too.
    const double v = stored ? stored->value.ToDouble() : -1.0;
    // A backup is a normalized value: anything else means none was saved.
    link.ValueBackup = std::isfinite(v) && v <= 1 ? v : -1.0;
}
