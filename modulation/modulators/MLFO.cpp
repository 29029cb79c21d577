// The modulator object: construction, the parameter definitions of its reset, the "Enabled"
// handlers and its MIDI hooks.

#include "modulation/modulators/MLFO.h"

#include "dsp/spectral/MFFTFrame.h"
#include "plugin/MAudioPlugin.h"
#include "storage/resources/MResourceRegistry.h"

#include <cmath>
#include <shared_mutex>

// The help texts below refer to the first entry as "Normal", so renaming it means changing them
// too.
const char* const MLFO::kModeNames[ModeCount] = {"Normal", "Envelope", "MIDI Envelope", "Random", "Pitch"};

namespace
{
// The help texts of the modulator's parameters (mark-up of the help display).
const char* const kHelpFrequency = "<name>Frequency</name> defines the modulation speed.";
const char* const kHelpSideChain = "<name>Side-chain input</name> makes the modulator analyze the side-chain "
                                   "input instead of the regular input.";
// On a sine, 0.75 of a turn is the minimum: sin(2 pi x 0.75) = -1. This is why DefinePhase is
// called with a default of 0.75 for the follower, the envelope and the random generator.
const char* const kHelpPhase =
    "<name>Phase</name> defines the offset from zero of the signal curve. The default 75% suits the common "
    "oscillator shapes such as a sine or a triangle, which have their minimum at 75% and rise to their "
    "maximum at 25%.";
// Starting at phase 0.75, an interval of 0.5 ends at 1.25, which is 0.25 of the next turn and the
// maximum of a sine.
const char* const kHelpInterval =
    "<name>Interval</name> defines the size of the interval from the oscillator shape in addition to "
    "<control>Phase</control>. The phase sets where on the shape the window starts and the interval sets its "
    "size; the default 50% covers the rise of a sine from its minimum to its maximum.";
const char* const kHelpFollowerLFO =
    "<name>LFO modulation</name> defines the amount of LFO modulation to be applied in addition to the "
    "follower. At 0% only the follower is used, at 100% the modulator behaves as in <value>Normal</value> "
    "mode. Switch to Normal mode temporarily to edit the LFO settings.";
const char* const kHelpLevelMin =
    "<name>Level min</name> defines the minimum input level that is transformed into a modulator value of "
    "0%. For example if you set the minimum / maximum levels to -50dB ... -20dB, then an input level of "
    "-50dB or lower results in a value of 0% and an input level at -20dB or above results in 100%.";
const char* const kHelpLevelMax =
    "<name>Level max</name> defines the maximum input level that is transformed into a modulator value of "
    "100%. For example if you set the minimum / maximum levels to -50dB ... -20dB, then an input level of "
    "-50dB or lower results in a value of 0% and an input level at -20dB or above results in 100%.";
const char* const kHelpDelay =
    "<name>Delay</name> defines how much the follower output should be delayed. It "
    "is a powerful way to keep attacks intact for example.";
// DefineFollower attaches this text to the Threshold parameter, since the maximize setting is
// merely set to false there and gets no help of its own.
const char* const kHelpMaximize =
    "<name>Maximize</name> enables threshold-based maximization. Normally the input signal is used to drive "
    "the level follower. In this mode however each input sample is treated as 0 or 1, depending on whether "
    "it is below or above the threshold. As a result you can get very fast and sharp transitions.";
const char* const kHelpFollowerMin =
    "<name>Minimum</name> defines the high-pass filter cut-off frequency. The band-pass is disabled if both "
    "the minimum and maximum frequencies are set to their limits, thus from 20Hz to 20kHz.";
const char* const kHelpFollowerMax =
    "<name>Maximum</name> defines the low-pass filter cut-off frequency. The band-pass is disabled if both "
    "the minimum and maximum frequencies are set to their limits, thus from 20Hz to 20kHz.";
const char* const kHelpQ = "<name>Q</name> defines the bandwidth for the high-pass and low-pass filters.";
const char* const kHelpPitchModulation =
    "<name>Pitch modulation</name> lets you employ the pitch detector (configurable from the "
    "<reference>Pitch tab</reference>) in the detector. The detected pitch is transformed to act like a "
    "level, so it can drive the <reference>Follower</reference> or start <reference>Envelope</reference> "
    "notes as a level does.<p>This helps with legato material whose level hardly changes; settings half-way "
    "react to both level and pitch, and the <reference>Transformation</reference> shapes the result.";
const char* const kHelpTransientModulation =
    "<name>Transient modulation</name> lets you detect transients and blend that detection with the control "
    "signal. The modulator can then follow transients found in the level or in the pitch, not only the "
    "level.";
const char* const kHelpEnvelopeLFO =
    "<name>LFO modulation</name> defines the amount of LFO modulation applied in addition to the envelope. "
    "At 0% only the envelope is used, at 100% the modulator behaves as in <value>Normal</value> mode. Switch "
    "to Normal mode temporarily to edit the LFO settings.";
const char* const kHelpTrigger =
    "<name>Trigger</name> button servers for manual triggering. It can be associated to other modulators as "
    "well for example, so it enables you to trigger the envelope pretty much any way.";
const char* const kHelpThresholdOn =
    "<name>Threshold On</name> defines the note-on level. When the input level rises above it the envelope "
    "is started. Then it stays into the sustain stage until the level falls below <reference>Threshold "
    "Off</reference> and the release stage is initiated.";
const char* const kHelpThresholdOff =
    "<name>Threshold Off</name> defines the note off level. When the input level rises above "
    "<reference>Threshold On</reference>, the envelope is started. Then it stays into the sustain stage "
    "until "
    "the level falls below this threshold off and the release stage is initiated.";
// Used by the envelope's detector only; the follower's RMS length takes the shared text from the
// registry instead.
const char* const kHelpRMSLength =
    "<name>RMS length</name> defines the window length used for smoothing the input. Without it separate "
    "peaks and short transients would each start and stop notes; a longer window smooths more but responds "
    "later, and one that is too short behaves unpredictably.";
const char* const kHelpEnvelopeMin =
    "<name>Minimum</name> defines the high-pass filter cut-off frequency. The bandpass is disabled if both "
    "frequencies are set to their limits, thus from 20Hz to 20kHz.";
const char* const kHelpEnvelopeMax =
    "<name>Maximum</name> defines the low-pass filter cut-off frequency.The bandpass is disabled if both "
    "frequencies are set to their limits, thus from 20Hz to 20kHz.";
const char* const kHelpRandomLFO =
    "<name>LFO modulation</name> defines the amount of LFO modulation applied in addition to the random "
    "generator. At 0% only the randomizer is used, at 100% the modulator behaves as in <value>Normal</value> "
    "mode. Switch to Normal mode temporarily to edit the LFO settings.";
const char* const kHelpSpeed =
    "<name>Speed</name> defines the speed of the random changes proportional to the "
    "current tempo. 0% means that the speed is the same as your song's tempo.";
const char* const kHelpSmoothness =
    "<name>Smoothness</name> defines the amount of smoothing of the randomizer "
    "curve in order to minimize abrupt edges.";
const char* const kHelpPitchLFO =
    "<name>LFO modulation</name> defines the amount of LFO modulation applied in addition to the pitch "
    "detector. At 0% only the pitch detector is used, at 100% the modulator behaves as in "
    "<value>Normal</value> mode. Switch to Normal mode temporarily to edit the LFO settings.";
const char* const kHelpOctaves =
    "<name>Octaves</name> shifts the detected pitch by the specified number of octaves.";
const char* const kHelpSemitones =
    "<name>Semitones</name> shifts the detected pitch by the specified number of semitones.";
const char* const kHelpCents =
    "<name>Cents</name> shifts the detected pitch by the specified number of cents of a semitone. The actual "
    "pitch change is the sum of these 3 control values.";
// This pair of limits maps the detected pitch to the modulator's output. The similarly named pair
// further down decides which pitches are accepted at all, so the two sets of texts must not be
// swapped.
const char* const kHelpMinFrequency = "<name>Min frequency</name> defines the frequency, which will cause "
                                      "the modulated parameters to have their "
                                      "minimum values. This basically manipulates the range of the "
                                      "parameters, but it is based on the frequency "
                                      "rather than on parameter values.";
const char* const kHelpMaxFrequency = "<name>Max frequency</name> defines the frequency, which will cause "
                                      "the modulated parameters to have their "
                                      "maximum values. This basically manipulates the range of the "
                                      "parameters, but it is based on the frequency "
                                      "rather than on parameter values.";
const char* const kHelpMinRecognized =
    "<name>Min frequency</name> defines the minimum recognizable frequency. Lower frequencies are treated as "
    "errors and ignored; for female vocals about 100 Hz keeps the detector from picking up hum or vocal "
    "tract "
    "noises.";
const char* const kHelpMaxRecognized =
    "<name>Max frequency</name> defines the maximum recognizable frequency. Higher frequencies are treated "
    "as "
    "errors and ignored; about 1000 Hz suits vocals.<p>Above 2200 Hz the search that keeps the detector off "
    "the harmonics is disabled.";
const char* const kHelpDetectionMode =
    "<name>Pitch detection mode</name> controls the way the pitch is detected. The default "
    "<value>Robust</value> algorithm uses both spectrum and time properties and relates the loudest "
    "harmonics "
    "to the fundamental; for inharmonic material such as bells the other modes may work better.";
const char* const kHelpStabilization = "<name>Stabilization</name> specifies how quickly can the pitch make "
                                       "bigger changes. This can be useful for "
                                       "more complicated material, such as voice, which often contains short "
                                       "pieces of inharmonic material, which "
                                       "would normally make the detector jump too quickly.";
const char* const kHelpPitchSpeed =
    "<name>Speed</name> specifies how quickly the pitch can change. By lowering this value the pitch won't "
    "be "
    "able to change so quickly, which can improve audio quality when modulating parameters, which are not "
    "handling abrupt changes well. It can also be used creatively.";
const char* const kHelpPitchThreshold =
    "<name>Threshold</name> controls the minimum input level for the pitch to change. This keeps down the "
    "artifacts where sung phrases begin and end and the pitch varies strongly, and makes the detector ignore "
    "the noise between performances.";
const char* const kHelpAccuracy =
    "<name>Accuracy</name> defines how quickly and accurately the detector will "
    "work at the expense of higher CPU usage.";
const char* const kHelpFFTSize =
    "<name>FFT size</name> defines the resolution of the pitch detector (for 44/48kHz sampling rates, "
    "automatically converted when needed). The higher it is, the more accurate the pitch will be, but its "
    "response will also be slower.";
const char* const kHelpAutoTuneSpeed =
    "<name>Speed</name> defines how quickly the plugin adjusts, when a note has been changed. Higher speed "
    "makes the results immediately in tune, but can cause less natural results.";
const char* const kHelpAutoTuneDepth =
    "<name>Depth</name> defines how accurate the output should be. With 100% depth the output of the "
    "detector "
    "shall be exactly in tune. With a lower depth the plugin tolerates more deviation.";

// DefinePitch passes the count 3 separately and selects entry 0, so a change of this list has to
// keep that count right and the default mode in first place.
const char* const kDetectionModes[3] = {"Robust", "Spectrum", "Loudest frequency"};

// A real parameter with its range (when given), default and names; no owner list, no short
// name. The value's steps stay those of its construction.
template <class P>
void DefineReal(P& p, const char* name, double minimum, double maximum, double defaultValue,
                const MString& help)
{
    // The range is in place before the default and the number are written. Callers that need a
    // different centre set it after this function, which leaves the centre alone.
    p.value.SetRange(minimum, maximum);
    p.value.UpdateRange();
    p.value.defaultValue = defaultValue;
    p.value.SetChanged(true);
    // A number that already equals the default is not written again; on a repeated reset this is
    // the usual case for settings nobody touched.
    if (p.value.GetNumber() != defaultValue)
        p.value.Number() = defaultValue;
    p.SetupReal(nullptr, MString::FromCString(name), MString("~"), help);
}

// A phase row: range (0, maximum), default, and the centre at negative zero.
void DefinePhase(MPhaseParameter& p, const char* name, double maximum, double defaultValue, const char* help)
{
    DefineReal(p, name, 0, maximum, defaultValue, MString::FromCString(help));
    // Set after DefineReal, which covers range, default and names but not the centre.
    p.value.centre = -0.0;
}

// A band edge keeps the range of its construction.
template <class P>
void DefineEdge(P& p, const char* name, double defaultValue, const char* label, const char* help)
{
    // Unlike DefineReal this sets no limits, so the default passed in has to lie within the range
    // the parameter was constructed with.
    p.value.defaultValue = defaultValue;
    p.value.SetChanged(true);
    p.value.Number() = defaultValue;
    p.SetupReal(nullptr, MString::FromCString(name), MString("~"), MString::FromCString(help));
    // The full name, such as "Bandpass min", stays the parameter's name; the short label is only
    // an additional one.
    p.alternateName() = MString::FromCString(label);
}

void DefineSwitch(MSwitchParameter& p, const char* name, const char* help)
{
    p.Setup(nullptr, MString::FromCString(name), MString("~"), MString::FromCString(help), false, 0, false);
}

void DefineInteger(MInt32Parameter& p, const char* name, int32_t minimum, int32_t maximum,
                   int32_t defaultValue, const char* help)
{
    p.value.min = minimum;
    p.value.UpdateRange();
    p.value.max = maximum;
    p.value.UpdateRange();
    p.Setup(nullptr, MString::FromCString(name), MString("~"), MString::FromCString(help), defaultValue);
    // Clears the three lowest option bits and keeps the others. A caller that wants a value there
    // has to set it afterwards, as DefinePitch does for the FFT size.
    p.options = uint8_t(p.options & ~0x07);
}

// The named help texts the dynamics detector's parameters share; empty when the registry has
// none under the key.
MString NamedText(const char* key)
{
    // The follower and the envelope's detector both fetch their attack, release and hold texts
    // here, so one registry entry serves both.
    return MResourceRegistry::Get().ExpandText(MString::FromCString(key));
}
} // namespace

MLFO::MLFO(MLinkTargets* linkTargets, MAudioPlugin* owner, const MLFOPluginFacts& pluginFacts,
           MModulatorActivity* activityTarget)
    : MParameterLinkOwner(linkTargets, owner), facts(pluginFacts), activity(activityTarget)
{
    // The steps are set here and not in ResetToDefaults because DefineReal leaves them alone; they
    // survive every later reset.
    frequency.value.inc = 0.01;
    frequency.value.maxinc = 0.1;
    // Runs before the handlers below are connected, so the first definition of the times does not
    // mark the detectors as changed.
    ResetToDefaults();
    MParameter* followerTimes[] = {&follower.attack, &follower.release, &follower.hold, &follower.rmsLength,
                                   &follower.delay};
    // A plain Connect is enough, as the constructor runs once per object; handlers connected in
    // ResetToDefaults need ConnectOnce. Each of these five times feeds the same flag, so several
    // changes between two polls lead to one update.
    for (MParameter* p : followerTimes)
        p->changeEvent().Connect(this, &MLFO::OnFollowerDetectorChanged);
    MParameter* envelopeTimes[] = {&envelope.detectorAttack, &envelope.detectorRelease,
                                   &envelope.detectorHold, &envelope.rmsLength};
    for (MParameter* p : envelopeTimes)
        p->changeEvent().Connect(this, &MLFO::OnEnvelopeDetectorChanged);
}

MLFO::~MLFO() = default;

void MLFO::ResetToDefaults()
{
    {
        // Exclusive, because readers such as HasEnabledLink walk the list under a shared lock. The
        // scope ends right after the clear, so the lock is not held during the many parameter
        // definitions and the events they may raise.
        std::lock_guard<MTableLock> guard(MParameterLinkOwner::lock);
        links.clear();
    }
    DefineSwitch(enabled, "Enabled", "");
    // OnEnabledChanged compares against this value; with false here, the next switch-on counts as
    // a change and is handled.
    previousEnabled = false;
    // Once: a reset runs at every load without this modulator's item, and handlers that piled
    // up would run once per load that came before.
    if (activity)
        enabled.changeEvent().ConnectOnce(activity, &MModulatorActivity::UpdateModulatorActivity);
    enabled.changeEvent().ConnectOnce(this, &MLFO::OnEnabledChanged);
    generator.Assignable = 0;
    // While this is false, OnEnabledChanged only records the new state and leaves the targets'
    // values alone.
    restoreWhenDisabled = false;
    phaseSyncGroup = 0;

    DefineReal(frequency, "Frequency", 0.001, 100, 1, MString::FromCString(kHelpFrequency));
    lfoPhase = 1.0;
    followerLevel = 0;
    envelopeValue = 0;
    DefineSwitch(sideChain, "Side-chain", kHelpSideChain);
    feedbackChannel = 0;
    DefineSwitch(midiReset, "MIDI reset parameter", "");
    // Takes the automatable flag away after DefineSwitch has set the parameter up, leaving the
    // other flags as they are.
    midiReset.flags0 &= uint8_t(~MParameter::F0Automatable);
    midiResetLast = false;
    arpReset = false;
    mode = Normal;
    transientMode = 0;

    // Without an audio input there is nothing to follow or to detect a pitch in, so those
    // parameter groups are left undefined. The envelope and random groups are defined in either
    // case.
    const bool audio = HasAudioInput();
    if (audio)
    {
        // The detector is created on demand by GetFollowerDetector. A reset returns an existing
        // one to its defaults but does not create one, which would take memory for a modulator
        // that may never need it.
        if (followerDetector)
            followerDetector->SetDefaults();
        DefineFollower();
        DefineReal(pitchModulation, "Pitch modulation", 0, 1, 0, MString::FromCString(kHelpPitchModulation));
        DefineReal(transientModulation, "Transient modulation", 0, 1, 0,
                   MString::FromCString(kHelpTransientModulation));
    }
    // The flag decides whether the envelope also gets thresholds, detector times and band edges;
    // its own stages and phase rows do not depend on it.
    DefineEnvelope(audio);
    DefineRandom();
    if (audio)
        DefinePitch();
    // Cleared last: on a reset after construction the handlers are connected, and marks left by
    // the definitions above must not outlive them.
    followerDetectorDirty.store(false);
    envelopeDetectorDirty.store(false);
}

void MLFO::DefineFollower()
{
    MLFOFollower& f = follower;
    DefineReal(f.lfoModulation, "LFO modulation", 0, 1, 0, MString::FromCString(kHelpFollowerLFO));
    f.maximize = false;
    f.followerMode = 2;
    // Both levels share one range in dB, with defaults of -50 and 0. By the help texts, an input
    // at -50 dB then gives 0% and one at 0 dB gives 100%.
    DefineReal(f.levelMin, "Level min", -120, 0, -50, MString::FromCString(kHelpLevelMin));
    DefineReal(f.levelMax, "Level max", -120, 0, 0, MString::FromCString(kHelpLevelMax));
    f.levelMax.value.centre = 1;
    DefineReal(f.attack, "Attack", 0, 1, 0.01, NamedText("D_Attack"));
    DefineReal(f.release, "Release", 0, 10, 0.1, NamedText("D_Release"));
    f.releaseTimeMode = 0;
    DefineReal(f.hold, "Hold", 0, 10, 0, NamedText("D_PeakHold"));
    DefineReal(f.rmsLength, "RMS length", 0, 1, 0.01, NamedText("D_RMSLength"));
    DefineReal(f.delay, "Delay", 0, 10, 0, MString::FromCString(kHelpDelay));
    // Added with |= after DefineReal, so the flags the parameter already carries are kept.
    f.delay.flags0 |= MParameter::F0Discrete;
    f.project = false;
    // The defaults 0.75 and 0.5 belong together: they select the rising half of a sine. The
    // interval's range goes up to 2, twice that of the phase.
    DefinePhase(f.phase, "Phase", 1, 0.75, kHelpPhase);
    DefinePhase(f.intervalSize, "Interval size", 2, 0.5, kHelpInterval);
    DefineReal(f.threshold, "Threshold", 0, 1, 0.025, MString::FromCString(kHelpMaximize));
    // The defaults of 20 and 20000 are the limits at which, by the help text, the band-pass is
    // disabled; a reset thus leaves the follower listening to the full band.
    DefineEdge(f.bandpassMin, "Bandpass min", 20, "Min", kHelpFollowerMin);
    DefineEdge(f.bandpassMax, "Bandpass max", 20000, "Max", kHelpFollowerMax);
    f.bandpassMax.value.centre = 1;
    // The default is 1 / sqrt(2), the value at which a second-order low-pass or high-pass has no
    // resonant peak.
    DefineReal(f.bandpassQ, "Bandpass Q", 0.05, 10, 0.7071067811865476, MString::FromCString(kHelpQ));
    f.bandpassQ.alternateName() = "Q";
}

void MLFO::DefineEnvelope(bool audio)
{
    MLFOEnvelope& e = envelope;
    DefineReal(e.lfoModulation, "LFO modulation", 0, 1, 0, MString::FromCString(kHelpEnvelopeLFO));
    // This holds for a modulator without audio input; the audio branch below replaces it with 1,
    // so the order of the two assignments matters.
    e.triggerSource = 0;
    e.actionOn = 0;
    e.actionOff = 4;
    DefineSwitch(e.trigger, "Trigger", kHelpTrigger);
    MADSRSettings& adsr = e.adsr;
    // These go into the edited block, from which MADSRParameters::Define takes the parameters'
    // defaults. They therefore have to be written before SetupParameterSets, and they replace the
    // general attack of 0.01, release of 0.05 and sustain of 0.5.
    adsr.edited[MADSRSettings::Attack] = 0.02;
    adsr.edited[MADSRSettings::Release] = 0.2;
    adsr.edited[MADSRSettings::Sustain] = 1.0;
    adsr.immediateRelease = false;
    if (audio)
    {
        e.triggerSource = 1;
        // The on level lies 20 dB above the off level. By the help texts, a note starts above -40
        // dB and ends only below -60 dB, so a level wavering around -50 dB neither starts nor
        // stops one. With equal thresholds, small ripples would retrigger the envelope.
        DefineReal(e.thresholdOn, "Threshold on", -80, 0, -40, MString::FromCString(kHelpThresholdOn));
        DefineReal(e.thresholdOff, "Threshold off", -80, 0, -60, MString::FromCString(kHelpThresholdOff));
        // The full names say "Detector" because the envelope has an attack, release and hold of
        // its own; the alternate name may be short where the context is clear.
        DefineReal(e.detectorAttack, "Detector Attack", 0, 1, 0.01, NamedText("D_Attack"));
        e.detectorAttack.alternateName() = "Attack";
        DefineReal(e.detectorRelease, "Detector Release", 0, 10, 0.01, NamedText("D_Release"));
        e.detectorRelease.alternateName() = "Release";
        e.releaseTimeMode = 0;
        DefineReal(e.detectorHold, "Detector Hold", 0, 10, 0.02, NamedText("D_PeakHold"));
        // Takes its own help text, since the length here affects how often notes start and stop
        // and not just how smooth a curve looks.
        DefineReal(e.rmsLength, "RMS length", 0, 1, 0.02, MString::FromCString(kHelpRMSLength));
        DefineEdge(e.bandpassMin, "Bandpass min", 20, "Min", kHelpEnvelopeMin);
        DefineEdge(e.bandpassMax, "Bandpass max", 20000, "Max", kHelpEnvelopeMax);
        e.bandpassMax.value.centre = 1;
        DefineReal(e.bandpassQ, "Bandpass Q", 0.05, 10, 0.7071067811865476, MString::FromCString(kHelpQ));
        e.bandpassQ.alternateName() = "Q";
    }
    // From here on the settings apply with or without audio, which is why they stand outside the
    // branch.
    e.project = false;
    DefinePhase(e.phase, "Phase", 1, 0.75, kHelpPhase);
    DefinePhase(e.intervalSize, "Interval size", 2, 0.5, kHelpInterval);
}

void MLFO::DefineRandom()
{
    MLFORandom& r = random;
    DefineReal(r.lfoModulation, "LFO modulation", 0, 1, 0, MString::FromCString(kHelpRandomLFO));
    // The default 0 lies in the middle of the range and, by the help text, means the speed of the
    // song's tempo; negative and positive values move away from it.
    DefineReal(r.speed, "Speed", -10, 10, 0, MString::FromCString(kHelpSpeed));
    r.speed.value.centre = 0.5;
    // The default is full smoothing, so a fresh modulator starts without abrupt edges in the
    // random curve.
    DefineReal(r.smoothness, "Smoothness", 0, 1, 1, MString::FromCString(kHelpSmoothness));
    r.type = 0;
    r.eachTargetDifferent = false;
    r.syncToLFO = false;
    r.project = false;
    DefinePhase(r.phase, "Phase", 1, 0.75, kHelpPhase);
    DefinePhase(r.intervalSize, "Interval size", 2, 0.5, kHelpInterval);
    r.trueRandom = false;
    // Part of the running state, not a setting: a reset also makes the generator start over from
    // step 0.
    r.lastStep = 0;
}

void MLFO::DefinePitch()
{
    MLFOPitch& p = pitch;
    DefineReal(p.lfoModulation, "LFO modulation", 0, 1, 0, MString::FromCString(kHelpPitchLFO));
    // The three shift controls add up, as the cents help text says: 1 octave, -2 semitones and 50
    // cents give 12 - 2 + 0.5 = 10.5 semitones.
    DefineInteger(p.shift.octaves, "Shift octaves", -10, 10, 0, kHelpOctaves);
    p.shift.octaves.value.centre = 0.5;
    DefineInteger(p.shift.semitones, "Shift semitones", -24, 24, 0, kHelpSemitones);
    p.shift.semitones.value.centre = 0.5;
    DefineReal(p.shift.cents, "Shift cents", -100, 100, 0, MString::FromCString(kHelpCents));
    p.shift.cents.value.format = "{+0.1}";
    // The log-frequency ranges and steps are those of construction; only the defaults are set.
    auto logDefault = [](MModulatorLogFrequency& f, const char* name, double d, const char* help) {
        // The defaults are base-10 logarithms of Hz, not Hz. Writing 1000 here instead of 3 would
        // be far outside such a scale.
        f.value.defaultValue = d;
        f.value.SetChanged(true);
        f.value.Number() = d;
        f.SetupReal(nullptr, MString::FromCString(name), MString("~"), MString::FromCString(help));
    };
    // 10 to the power of 1.30103 is 20 Hz and 10 to the power of 4.30103 is 20000 Hz, so by
    // default the output range covers the whole audible band.
    logDefault(p.minFrequency, "Min frequency", 1.3010299956639813, kHelpMinFrequency);
    logDefault(p.maxFrequency, "Max frequency", 4.301029995663981, kHelpMaxFrequency);
    p.maxFrequency.value.centre = 1;
    // In Hz these limits are 50 and 1000, narrower than the output range above: by the help texts,
    // pitches outside them are ignored as errors.
    logDefault(p.minRecognized, "Min recognized frequency", 1.6989700043360187, kHelpMinRecognized);
    p.minRecognized.alternateName() = "Min recognized";
    logDefault(p.maxRecognized, "Max recognized frequency", 3, kHelpMaxRecognized);
    p.maxRecognized.alternateName() = "Max recognized";
    p.maxRecognized.value.centre = 1;
    // The items come first, so that index 0 in the following set-up already refers to an existing
    // entry, "Robust".
    p.detectionMode.value.SetItems(kDetectionModes, 3);
    p.detectionMode.SetupChoice(nullptr, MString("Pitch detection mode"), MString("PitchDetectionMode"),
                                MString::FromCString(kHelpDetectionMode), 0);
    // Sets one bit and keeps the other list options.
    p.detectionMode.listOptions |= 1 << 1;
    p.detectionMode.groupIndex = 160500;
    DefineReal(p.stabilization, "Stabilization", 0, 1, 0.01, MString::FromCString(kHelpStabilization));
    DefineReal(p.speed, "Speed", 0, 1, 0.75, MString::FromCString(kHelpPitchSpeed));
    DefineReal(p.threshold, "Threshold", 0, 1, 0.1, MString::FromCString(kHelpPitchThreshold));
    DefineReal(p.accuracy, "Detection accuracy", 0, 1, 0.8, MString::FromCString(kHelpAccuracy));
    DefineInteger(p.fftSize, "FFT size", 8, 14, 12, kHelpFFTSize);
    // Has to follow DefineInteger, which clears the same three bits. Masking before setting makes
    // the low bits exactly 2 whatever they were: 0x0D becomes 0x08 | 2 = 0x0A.
    p.fftSize.options = uint8_t((p.fftSize.options & ~0x07) | 2);
    p.autoTuneEnable = false;
    DefineReal(p.autoTuneSpeed, "Auto-tune speed", 0, 1, 0.5, MString::FromCString(kHelpAutoTuneSpeed));
    DefineReal(p.autoTuneDepth, "Auto-tune depth", 0, 1, 0.5, MString::FromCString(kHelpAutoTuneDepth));
}

bool MLFO::UpdateLinkParameters()
{
    // The generator's transformation parameters are renewed with the link parameters.
    const bool links = MParameterLinkOwner::UpdateLinkParameters();
    // The shape's update stands on the left of || so that it runs every time. With the operands
    // swapped, a change among the links would short-circuit the expression and leave the
    // transformation parameters as they were.
    return shape.UpdateShapeTransformations() || links;
}

// Stops at the first enabled link; an empty list gives false.
bool MLFO::HasEnabledLink()
{
    // Shared, as every reader of the links: a save beside a block never makes it skip the targets.
    const std::shared_lock<MTableLock> guard(MParameterLinkOwner::lock);
    for (auto& link : links)
        if (link->ParameterEnabled)
            return true;
    return false;
}

void MLFO::Retrigger()
{
    // A disabled modulator keeps its phase, so a retrigger arriving meanwhile has no effect once
    // it is enabled again.
    if (IsEnabled())
        lfoPhase = MMIDIRetrigger::phase;
}

// Meant to run once for a modulator, after construction: Define binds its set a single time and
// reads the envelope settings that ResetToDefaults has prepared.
void MLFO::SetupParameterSets()
{
    // The shape's numbers start at 5 or higher: a base of 3 gives 5, a base of 8 stays 8.
    shape.numbering = numberingBase > 5 ? numberingBase : 5;
    // Clears bits 0, 2 and 3 and keeps the rest, so 0x0F becomes 0x02. Numbering and options are
    // both settled before Bind is called.
    shape.options = uint8_t(shape.options & ~((1 << 0) | (1 << 2) | (1 << 3)));
    shape.Bind(plugin, generator, MString());
    MADSRParameters& set = envelope.adsrParameters;
    // The set's fields are filled in before Define creates its parameters. FullSet alone includes
    // the tremolo and hold level parameters and leaves the reserved placeholders out.
    set.options = MADSRParameters::FullSet;
    set.automatable = 1;
    set.Define(envelope.adsr, MString());
}

MFollowerDetector& MLFO::GetFollowerDetector()
{
    // The first call allocates the object, later ones return the same one, which this modulator
    // owns. A new detector has default settings but no buffers; its Setup must run before any
    // audio is mixed.
    if (!followerDetector)
        followerDetector = std::make_unique<MFollowerDetector>();
    return *followerDetector;
}

void MLFO::OnEnabledChanged(MEventPayload*)
{
    const bool on = IsEnabled();
    // An event that repeats the present state must stop here. A second "on" would otherwise
    // replace the backups with values the modulation has already moved, and switching off would
    // restore the wrong ones.
    if (on == previousEnabled)
        return;
    // Recorded before the next test, so the state stays right even while restoring is turned off
    // or no targets exist.
    previousEnabled = on;
    if (!restoreWhenDisabled || !targets)
        return;
    // Exclusive, because the loop writes the backups inside the links while other threads may be
    // reading the list.
    std::lock_guard<MTableLock> guard(MParameterLinkOwner::lock);
    const int32_t count = targets->GetTargetCount();
    for (auto& link : links)
    {
        // A link may point at no target or past the end of the target list; such a link is neither
        // read from nor written to.
        const bool valid = link->targetIndex >= 0 && link->targetIndex < count;
        // Switching on saves the target's value for every link, enabled or not, so one enabled
        // later has a backup too. Switching off writes back only through enabled links: a target
        // at 0.3 before the modulator was enabled returns to 0.3. A negative backup is skipped.
        if (on)
            link->ValueBackup = valid ? targets->GetTarget(link->targetIndex) : 0;
        else if (link->ParameterEnabled && link->ValueBackup >= 0 && valid)
            targets->SetTarget(link->targetIndex, link->ValueBackup);
    }
}

void MLFO::OnFollowerDetectorChanged(MEventPayload*)
{
    // Only leaves a mark; the detector is not touched from the thread that changed the parameter.
    // Relaxed order suffices for the flag itself, but it does not publish any other data, so
    // nothing else may rely on it for that.
    followerDetectorDirty.store(true, std::memory_order_relaxed);
}

void MLFO::OnEnvelopeDetectorChanged(MEventPayload*)
{
    // Kept apart from the follower's flag, so that changing an envelope detector time does not
    // cause the follower's times to be set again.
    envelopeDetectorDirty.store(true, std::memory_order_relaxed);
}
