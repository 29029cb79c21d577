/*
 * Turns stage settings into a curve measured in samples and plays it voice by voice. Update builds
 * one shared template from the working values; StartVoice either copies it or, given a note
 * context and a parameter set, latches modulated values and builds the voice's own segments.
 * ReleaseVoice merely schedules the release; ProcessVoice counts it down, jumps to the release
 * part and scales that to the level reached. SetTempo derives the tremolo's speed, depth and
 * fade-in, so it has to run after a curve is built.
 */
#include "modulation/generators/MADSR.h"

#include "core/system/ProcessorLevel.h"
#include "core/threads/MLock.h"
#include "modulation/generators/MSignalGenerator.h"
#include "params/kinds/MRealKind.h"
#include "params/modulation/MParameterModulation.h"
#include "plugin/presets/MPresetManager.h"

#include <algorithm>
#include <cmath>

namespace
{
// Curves of the envelope hold at most eight points; the drawn shapes may hold more.
constexpr int32_t kReservedPoints = 64;

MEnvelopePoint StagePoint(double x, double y, double c, double smooth1, double smooth2)
{
    MEnvelopePoint p(x, y, c);
    p.flags = uint8_t(p.flags & ~(MEnvelopePoint::OneSmoothing | MEnvelopePoint::SymmetricSmoothing));
    p.SmoothX1 = smooth1;
    p.SmoothX2 = smooth2;
    return p;
}

// Replaces the curve's points by count points (already in X order) without allocating
// beyond its reserve.
void SetPoints(MEnvelope& curve, const MEnvelopePoint* points, int32_t count)
{
    // The two points left by SetLine are overwritten, so count must be at least 2; BuildVoiceCurve
    // passes four or more.
    curve.SetLine(0.0, 0.0);
    curve.GetPoint(0) = points[0];
    curve.GetPoint(1) = points[1];
    for (int32_t i = 2; i < count; ++i)
        curve.AddPoint(points[i]);
}
// The values in the owner's parameter order.
double MADSR::Values::*const kOwnerOrder[14] = {
    &MADSR::Values::Delay,        &MADSR::Values::Attack,      &MADSR::Values::Hold,
    &MADSR::Values::Decay,        &MADSR::Values::Release,     &MADSR::Values::TremoloFadeIn,
    &MADSR::Values::Sustain,      &MADSR::Values::HoldLevel,   &MADSR::Values::Smoothing,
    &MADSR::Values::Tremolo,      &MADSR::Values::AttackShape, &MADSR::Values::DecayShape,
    &MADSR::Values::ReleaseShape, &MADSR::Values::TremoloRate};
// The order in which a note's modulation is evaluated (owner indices).
constexpr int32_t kLatchOrder[14] = {0, 1, 10, 2, 7, 3, 11, 6, 4, 12, 8, 9, 5, 13};
// Release and ReleaseShape, the two values latched again when a release is scheduled.
constexpr int32_t kReleaseOrder[2] = {4, 12};

// A null parameter or one without a modulation object does not take part. Modulated relies on this
// check, because it uses the modulation object without testing it.
bool TakesPart(const MValueParameter* p)
{
    const MParameterModulation* m = p ? p->ModulationIfAny() : nullptr;
    return m && m->Enabled && (m->Count > 0 || !m->IsIdle());
}

// v through the parameter's mapping to its normalised scale, modulated for the note, and back.
double Modulated(MValueParameter& p, double v, MModulationContext& context)
{
    auto* value = dynamic_cast<MNumericValue*>(p.GetValueObject());
    if (!value)
        return v;
    const double x = std::clamp(value->ValueToNormalized(v), 0.0, 1.0);
    const double m = p.GetModulation()->ApplyToNormalized(x, context, 1);
    const double out = value->NormalizedToValue(std::clamp(m, 0.0, 1.0));
    // A mapping that yields infinity or NaN falls back to the unmodulated value, which keeps such
    // numbers out of the curve times.
    return std::isfinite(out) ? out : v;
}
} // namespace

MADSR::Voice::Voice()
{
    segments.Reserve(kReservedPoints);
}

void MADSR::Voice::Reset()
{
    released = releasePending = idle = false;
    fadingIn = tremoloFade < 0.5;
    position = -1e50;
    countdown = 1e50;
    releaseScale = 1.0;
    tremoloPhase = 0;
    tremoloFade = 0;
}

MADSR::MADSR() : m_presets(std::make_unique<MPresetManager>())
{
    m_template.delayEnd = m_template.attackEnd = m_template.holdEnd = m_template.decayEnd = -1e50;
    m_template.releaseStart = m_template.releaseEnd = m_template.fadeInRate = m_template.fadeOutRate = -1e50;
    ResetShapes();
    m_presets->SetPresetDirectory(this, "MADSR", nullptr, MString());
}

MADSR::~MADSR() = default;

void MADSR::ResetShapes()
{
    AttackShape.MinX = AttackShape.MinY = 0;
    AttackShape.MaxX = AttackShape.MaxY = 1;
    AttackShape.SetLine(0.0, 0.5);
    AttackShape.AddPoint(MEnvelopePoint(0.5, 1.0, 0.0));
    AttackShape.SortPoints();
    AttackShape.RefreshEvaluationCopies();
    AttackShape.AdvanceCounter();
    ReleaseShape.MinX = 0;
    ReleaseShape.MaxX = 1;
    ReleaseShape.SetLine(1.0, 0.0);
    ReleaseShape.AdvanceCounter();
}

void MADSR::ReserveCurves()
{
    // A drawn-shape curve holds the attack and release points together, so the reserve follows
    // their sum once it exceeds the fixed minimum.
    const int32_t n =
        std::max(kReservedPoints, AttackShape.GetPointCount() + ReleaseShape.GetPointCount() + 2);
    m_templateCurve.ReservePoints(n);
    m_releaseCopy.ReservePoints(n);
    m_noteCurve.ReservePoints(n);
    m_template.segments.Reserve(n);
}

void MADSR::SetSampleRate(double rate)
{
    // Zero stands for an unusable rate: stage lengths then collapse to their minimums, and
    // SetTempo tests for it before dividing.
    m_sampleRate = std::isfinite(rate) && rate > 0 ? rate : 0;
    GetTremoloGenerator();
    ReserveCurves();
}

MSignalGenerator& MADSR::GetTremoloGenerator()
{
    if (!m_tremolo)
        m_tremolo = std::make_unique<MSignalGenerator>();
    return *m_tremolo;
}

double MADSR::Quantize(double t) const
{
    // Without a tempo (the host gave none: -1, 0 or not a number) there is no beat to
    // quantise to, and the ladders below would never end.
    if (TempoQuantization == QuantizeOff || !(m_tempo > 0) || !std::isfinite(m_tempo))
        return t;
    // Negative times and NaN end here as 0; the ladder could never halve its way down to a time of
    // 0 or less.
    if (!(t > 0))
        return 0;
    if (!std::isfinite(t))
        return t;
    const double beat = 60.0 / m_tempo;
    // Finds the smallest power-of-two multiple of d that is not below t, give or take 1e-10. At
    // 120 bpm the beat is 0.5 s: t = 0.3 halves it to 0.25, then doubles back to 0.5, so times
    // round up.
    const auto ladder = [t](double d) {
        while (t < d)
            d *= 0.5;
        while (t - 1e-10 > d)
            d *= 2;
        return d;
    };
    switch (TempoQuantization)
    {
    case QuantizeStraight:
        return ladder(beat);
    case QuantizeTriplets4:
    case QuantizeTriplets8:
    case QuantizeTriplets16: {
        // Triplet lengths apply up to this unit, straight ones above it. At 120 bpm in the
        // QuantizeTriplets4 mode the unit is 0.667 s: 0.4 gives 0.667, 0.3 gives 0.333, and 0.8
        // goes to the straight ladder and gives 1.0.
        const double unit = beat * (4.0 / 3.0) / double(1 << (TempoQuantization - QuantizeTriplets4));
        if (t > unit + 1e-10)
            return ladder(beat);
        return t - 1e-10 > unit / 2 ? unit : ladder(unit / 2);
    }
    case QuantizeGrid16:
    case QuantizeGrid8:
    case QuantizeGrid4: {
        // Multiples of a fixed step, rounded up: at 120 bpm QuantizeGrid16 has a step of 0.125 s,
        // so 0.3 becomes 0.375.
        const double grid = beat * 0.25 * double(1 << (TempoQuantization - QuantizeGrid16));
        return std::ceil(t / grid) * grid;
    }
    default:
        return t;
    }
}

void MADSR::BuildVoiceCurve(Voice& voice, MEnvelope& curve, const Values& v)
{
    MLockGuard guard(m_lock);
    const double c = m_sampleRate;
    const double A = Quantize(v.Attack) * c;
    const double R = Quantize(v.Release) * c;
    if (CustomShape)
    {
        voice.delayEnd = 0;
        // Drawn shapes have no delay, hold or decay. Their ends fall together with the attack's,
        // so ProcessVoice holds the level from there until the release. The minimum of one sample
        // keeps the attack from having zero length.
        voice.attackEnd = voice.holdEnd = voice.decayEnd = std::max(A, 1.0);
        voice.releaseStart = voice.attackEnd + 0.05 * c;
        voice.releaseEnd = voice.releaseStart + R;
        curve.CopyFrom(AttackShape);
        curve.ScaleX(voice.attackEnd, true);
        curve.MinX = 0;
        curve.MaxX = voice.releaseEnd;
        m_releaseCopy.CopyFrom(ReleaseShape);
        m_releaseCopy.ScaleX(R, true);
        m_releaseCopy.Offset(voice.releaseStart, 0.0, false);
        const int32_t attackPoints = curve.GetPointCount();
        const int32_t releasePoints = m_releaseCopy.GetPointCount();
        if (attackPoints > 0 && releasePoints > 0)
        {
            // The drawn release is scaled to begin at the level where the attack ends. If either
            // level is almost zero the ratio would be useless or divide by zero, so the release
            // keeps its own height.
            const double o = m_releaseCopy.GetPoint(0).y;
            const double t = curve.GetPoint(attackPoints - 1).y;
            if (o >= 1e-5 && t >= 1e-5)
                m_releaseCopy.ScaleY(t / o, true);
        }
        m_releaseCopy.FitYToRange(true);
        for (int32_t i = 0; i < releasePoints; ++i)
            curve.AddPoint(m_releaseCopy.GetPoint(i));
        curve.Update();
    }
    else
    {
        const double D = Quantize(v.Delay) * c;
        voice.delayEnd = D;
        voice.attackEnd = D + A;
        // A hold above zero lasts at least a thousandth of the attack, so its end stays apart from
        // the attack's end when there is an attack.
        const double H = v.Hold - 1e-10 > 0 ? std::max(0.001 * A, Quantize(v.Hold) * c) : 0.0;
        voice.holdEnd = voice.attackEnd + H;
        voice.decayEnd = std::max(voice.holdEnd + Quantize(v.Decay) * c, 1.0);
        // Leaves a plateau at the sustain level. ProcessVoice stops advancing once the position
        // has reached decayEnd, and the gap gives the last step room to overshoot.
        voice.releaseStart = voice.decayEnd + Quantize(0.05) * c;
        voice.releaseEnd = voice.releaseStart + R;

        // Eight is the exact worst case: start, delay, attack, hold, decay, end of plateau,
        // release start and release end. Another stage needs a larger array.
        MEnvelopePoint points[8];
        int32_t n = 0;
        points[n++] = StagePoint(0, 0, -v.AttackShape, 0, 0);
        if (D > 0)
            points[n++] = StagePoint(D, 0, -v.AttackShape, v.Smoothing, v.Smoothing);
        points[n++] = StagePoint(voice.attackEnd, 1, v.DecayShape, v.Smoothing, v.Smoothing);
        if (voice.holdEnd - 1e-10 > voice.attackEnd)
            points[n++] = StagePoint(voice.holdEnd, v.HoldLevel, v.DecayShape, v.Smoothing, v.Smoothing);
        // With sustain and hold level both at 1 there is nothing to decay, and the line from the
        // attack to the plateau's end is already flat.
        if (std::fabs(v.Sustain - 1) >= 1e-10 || std::fabs(v.HoldLevel - 1) >= 1e-10)
            points[n++] = StagePoint(voice.decayEnd, v.Sustain, 0, v.Smoothing, 0);
        points[n++] = StagePoint(voice.releaseStart - 1e-10, v.Sustain, v.ReleaseShape, 0, 0);
        // With no sustain the release would start at 0 and could not be scaled up to a level
        // reached earlier. The extra point at 0.5 gives it a height: a release at level 0.8 is
        // scaled by 0.8 / 0.5 = 1.6, while one from silence is scaled by 0.
        if (v.Sustain < 1e-5)
            points[n++] = StagePoint(voice.releaseStart, 0.5, v.ReleaseShape, 0, 0);
        points[n++] = StagePoint(voice.releaseEnd, 0, 0, 0, 0);
        curve.MinX = 0;
        curve.MaxX = std::max(voice.releaseEnd, 1.0);
        SetPoints(curve, points, n);
        curve.RefreshEvaluationCopies();
    }
    voice.tremoloActive = v.Tremolo > 1e-5;
    voice.fadeOutRate = 1.0 / std::max(R, 1.0);
    curve.AdvanceCounter();
}

void MADSR::Update()
{
    MLockGuard guard(m_lock);
    BuildVoiceCurve(m_template, m_templateCurve, working);
    m_template.segments.Build(m_templateCurve, true, false);
    // Passing the stored tempo takes the no-change path, so this refreshes the template's tremolo
    // values without calling Update again.
    SetTempo(m_template, m_tempo);
}

void MADSR::SetTempo(Voice& voice, double tempo)
{
    // A NaN would compare as no change below and leave the previous tempo in force.
    if (!std::isfinite(tempo))
        tempo = -1;
    if (std::fabs(tempo - m_tempo) >= 1e-10)
    {
        // Has to be stored before Update, which quantises with it and calls SetTempo again; that
        // inner call then finds no difference, which ends the recursion.
        m_tempo = tempo;
        if (TempoQuantization != QuantizeOff)
            Update();
        // From the audio thread: only tried; a missed notice only delays a redraw.
        if (tempoChangedEvent.HasHandlersHint())
        {
            bool entered = false;
            if (MEventLock::TryEnter(entered))
            {
                // The first test was made without the event lock, so the handlers are counted
                // again under it. One pending notice is enough, so no second one is queued.
                if (tempoChangedEvent.GetHandlerCount() > 0 && !tempoChangedEvent.HasPendingHint())
                {
                    MEventPayload payload;
                    payload.sender = this;
                    tempoChangedEvent.Post(nullptr, payload);
                }
                MEventLock::Leave(entered);
            }
        }
    }
    if (!voice.tremoloActive)
    {
        voice.tremoloIncrement = 0;
        voice.tremoloDepth = 0;
        voice.fadeInRate = 1;
        voice.fadeOutRate = 1;
        return;
    }
    const double c = m_sampleRate;
    const double rate = voice.latched ? voice.latchedTremoloRate : working.TremoloRate;
    const double depth = voice.latched ? voice.latchedTremolo : working.Tremolo;
    const double sustain = voice.latched ? voice.latchedSustain : working.Sustain;
    double fadeIn = voice.latched ? voice.latchedTremoloFadeIn : working.TremoloFadeIn;
    if (c > 0 && m_tempo >= 0 && TremoloSync > 0 && TremoloSync < kTremoloSyncCount)
    {
        // f is the number of cycles per four beats, doubling every second index, with 1.5 times as
        // many on the index between. Index 11 gives 1, which at 120 bpm is 120 / 240 = 0.5 cycles
        // per second; index 12 gives 1.5.
        double f = std::ldexp(1.0, ((TremoloSync - 1) / 2) - 5);
        if ((TremoloSync - 1) & 1)
            f *= 1.5;
        voice.tremoloIncrement = f * m_tempo / (240.0 * c);
    }
    else
        voice.tremoloIncrement = c > 0 ? std::pow(10.0, rate) / c : 0.0;
    voice.tremoloDepth = TremoloBySustain ? depth * sustain : depth;
    // A random phase can start the tremolo away from zero, so at least 20 ms of fade-in keeps it
    // from stepping in.
    if (TremoloRandomPhase)
        fadeIn = std::max(fadeIn, 0.02);
    voice.fadeInRate = 1.0 / std::max(fadeIn * c, 1.0);
}

void MADSR::LatchValues(Voice& voice, MModulationContext& context, const int32_t* order, int32_t count)
{
    // A voice latched at its start keeps those values, so a latch at release replaces just the
    // ones in order. An unlatched voice begins from the working values.
    if (!voice.latched)
        voice.latchedValues = working;
    voice.latched = true;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t k = order[i];
        MValueParameter* p = parameterSet[k];
        const double own = working.*kOwnerOrder[k];
        voice.latchedValues.*kOwnerOrder[k] = TakesPart(p) ? Modulated(*p, own, context) : own;
    }
    voice.latchedTremoloFadeIn = voice.latchedValues.TremoloFadeIn;
    voice.latchedSustain = voice.latchedValues.Sustain;
    voice.latchedTremolo = voice.latchedValues.Tremolo;
    voice.latchedTremoloRate = voice.latchedValues.TremoloRate;
}

void MADSR::BuildNoteCurve(Voice& voice)
{
    // m_noteCurve is one scratch curve shared by the voices, so two notes must not be built at the
    // same time.
    BuildVoiceCurve(voice, m_noteCurve, voice.latchedValues);
    voice.segments.Build(m_noteCurve, true, true);
    // The voice's own tremolo rate, depth and fade-in.
    SetTempo(voice, m_tempo);
}

// Takes over the curve and tremolo set-up but not the running state. StartVoice still needs the
// old position, release flags and release scale to work out the level a retriggered voice has
// reached.
void MADSR::CopyTemplate(Voice& voice)
{
    voice.delayEnd = m_template.delayEnd;
    voice.attackEnd = m_template.attackEnd;
    voice.holdEnd = m_template.holdEnd;
    voice.decayEnd = m_template.decayEnd;
    voice.releaseStart = m_template.releaseStart;
    voice.releaseEnd = m_template.releaseEnd;
    voice.fadeInRate = m_template.fadeInRate;
    voice.fadeOutRate = m_template.fadeOutRate;
    voice.tremoloIncrement = m_template.tremoloIncrement;
    voice.tremoloDepth = m_template.tremoloDepth;
    voice.segments.CopyFrom(m_template.segments);
    voice.tremoloActive = m_template.tremoloActive;
    voice.latched = m_template.latched;
    voice.latchedTremoloRate = m_template.latchedTremoloRate;
    voice.latchedTremolo = m_template.latchedTremolo;
    voice.latchedSustain = m_template.latchedSustain;
    voice.latchedTremoloFadeIn = m_template.latchedTremoloFadeIn;
}

void MADSR::StartVoice(Voice& voice, double x, MModulationContext* context)
{
    if (!m_tremolo)
        GetTremoloGenerator(); // the owner's set-up normally made it
    if (context && parameterSet)
    {
        voice.latched = false;
        LatchValues(voice, *context, kLatchOrder, 14);
        BuildNoteCurve(voice);
    }
    else
        CopyTemplate(voice);

    double position = -x;
    // Without a delay, a voice that is still sounding continues from its current level. With a
    // delay of a sample or more it starts over at -x.
    if (voice.delayEnd < 1 && !voice.idle)
    {
        const double p = voice.position;
        if (p >= voice.releaseEnd || p <= -1e10)
            position = -x;
        else if (p < voice.holdEnd)
            position = std::max(-x, p);
        else
        {
            // Continue the attack from the point with the level reached: no jump.
            const double level = ProcessVoice(voice, 0);
            // Bisection for the attack position with the level reached. It counts on a rising
            // attack; a level above the attack's top ends up at attackEnd.
            double lo = voice.delayEnd, hi = voice.attackEnd;
            if (CustomShape)
            {
                if (LevelAt(voice, 0) < LevelAt(voice, voice.attackEnd))
                {
                    for (int32_t i = 0; i < 40; ++i)
                    {
                        const double m = 0.5 * (lo + hi);
                        (LevelAt(voice, m) >= level ? hi : lo) = m;
                    }
                    position = 0.5 * (lo + hi);
                }
                else
                    position = 0;
            }
            else if (std::fabs(voice.latched ? voice.latchedValues.AttackShape : working.AttackShape) >=
                     1e-10)
            {
                for (int32_t i = 0; i < 20; ++i)
                {
                    const double m = 0.5 * (lo + hi);
                    (LevelAt(voice, m) >= level ? hi : lo) = m;
                }
                position = 0.5 * (lo + hi);
            }
            else
                position = voice.delayEnd + level * (voice.attackEnd - voice.delayEnd);
        }
    }
    // Cleared after the level was measured, since ProcessVoice needs the old flags to include the
    // release scaling.
    voice.released = voice.releasePending = voice.idle = false;
    voice.fadingIn = voice.tremoloFade < 0.5;
    voice.countdown = 1e50;
    voice.releaseScale = 1.0;
    voice.tremoloPhase = 0;
    voice.tremoloFade = 0;
    voice.position = position;
    if (TremoloRandomPhase)
    {
        uint32_t draw;
        if (context)
        {
            // One step of a 48-bit linear congruential generator. The upper 32 bits are used
            // because the low bits of such a generator repeat after short periods.
            context->randomState = (context->randomState * 25214903917ull + 11) & ((uint64_t(1) << 48) - 1);
            draw = uint32_t(context->randomState >> 16);
        }
        else
            draw = RandomNext();
        // The largest draw would give exactly 1.0, a whole cycle, so it becomes 0 and the phase
        // stays below 1.
        voice.tremoloPhase = draw == 0xFFFFFFFFu ? 0.0 : double(draw) / 4294967295.0;
    }
    // A fade-in shorter than two samples counts as none, and the tremolo starts at full depth.
    voice.tremoloFade = voice.fadeInRate > 0.5 ? 1.0 : 0.0;
}

void MADSR::ReleaseVoice(Voice& voice, double x, bool immediate, MModulationContext* context)
{
    if (voice.released || voice.releasePending || voice.idle)
        return;
    // A voice that has played out or was never started has nothing to release and goes idle.
    if (voice.position >= voice.releaseEnd || voice.position <= -1e10)
    {
        voice.idle = true;
        return;
    }
    voice.releasePending = true;
    // An immediate release waits just x samples; otherwise the decay is finished first. With
    // decayEnd at 1000, position 400 and x = 0, the countdown is 600.
    voice.countdown = ImmediateRelease && immediate ? x : std::max(0.0, voice.decayEnd - voice.position) + x;
    if (context && parameterSet && (TakesPart(parameterSet[4]) || TakesPart(parameterSet[12])))
    {
        LatchValues(voice, *context, kReleaseOrder, 2);
        BuildNoteCurve(voice);
    }
}

double MADSR::TremoloAmount(Voice& voice, double count)
{
    const float* table = m_tremolo ? m_tremolo->GetTable() : nullptr;
    double value = 0;
    if (table)
    {
        // The stored phase keeps growing and is wrapped here. Interpolation reads table[i + 1], so
        // at i = 8191 the table needs an entry at index 8192.
        const double phase = voice.tremoloPhase - std::floor(voice.tremoloPhase);
        const double at = phase * 8192.0;
        const int32_t i = int32_t(at) & 8191;
        const double frac = at - std::floor(at);
        value = table[i] + (table[i + 1] - table[i]) * frac;
    }
    voice.tremoloPhase += count * voice.tremoloIncrement;
    return voice.tremoloDepth * voice.tremoloFade * value;
}

double MADSR::ProcessVoice(Voice& voice, double n)
{
    if (voice.idle || voice.position < 0)
    {
        // Brings a start that lies ahead closer; a voice never started stays at its far negative
        // mark.
        if (!voice.idle && voice.position > -1e49)
            voice.position += n;
        return 0;
    }
    double y = LevelAt(voice, voice.position);
    if (voice.released)
    {
        voice.position += n;
        y *= voice.releaseScale;
        if (voice.tremoloActive && TremoloInReleaseStage)
            y -= TremoloAmount(voice, n);
        // While fadingIn is set the tremolo still climbs to full depth, and only then fades out
        // over the release.
        if (voice.fadingIn)
        {
            voice.tremoloFade += n * voice.fadeInRate;
            if (voice.tremoloFade >= 1)
            {
                voice.tremoloFade = 1;
                voice.fadingIn = false;
            }
        }
        else
            voice.tremoloFade = std::max(0.0, voice.tremoloFade - n * voice.fadeOutRate);
        return std::max(y, 0.0);
    }
    const double before = voice.position;
    if (before < voice.decayEnd)
        voice.position = std::min(before + n, voice.releaseStart);
    double tremolo = 0;
    if (voice.tremoloActive &&
        (before >= voice.decayEnd || (TremoloInDecayStage && voice.position >= voice.holdEnd)))
    {
        tremolo = TremoloAmount(voice, n);
        y -= tremolo;
    }
    // The fade-in runs from the envelope's start, even in stages where the tremolo is not applied
    // yet.
    voice.tremoloFade = std::min(1.0, voice.tremoloFade + n * voice.fadeInRate);
    y = std::max(y, 0.0);
    if (voice.releasePending)
    {
        voice.countdown -= n;
        if (voice.countdown < 0)
        {
            // The release takes effect on the next call; this one still returns y. With a
            // countdown of 100 and steps of 64, the switch happens in the second call.
            voice.released = true;
            voice.releasePending = false;
            voice.position = voice.releaseStart;
            const double at = LevelAt(voice, voice.releaseStart);
            // The tremolo is already taken off y and the release branch takes it off again after
            // scaling, so it is added back to keep the level continuous.
            const double reached = y + (TremoloInReleaseStage ? tremolo : 0.0);
            voice.releaseScale = at > 1e-5 ? reached / at : 1.0;
        }
    }
    return y;
}

void MADSR::Randomize()
{
    if (RandomNext() % 3 != 0)
    {
        working.Tremolo = settings.Tremolo = 0;
        // Clearing the template's flag as well makes voices that copy it start without tremolo
        // even before the next Update.
        m_template.tremoloActive = false;
    }
}
