// The per-block computation of a modulator: the LFO phase and value, the mode's second source
// (follower, envelope, random, pitch), the links' range rules onto the targets, and the note
// handling that restarts the phase and drives the envelope voice.
//
// Everything here runs on the audio thread: no allocation, no waiting lock. The link list is
// only tried (a load or an edit that holds it costs this block its target writes), a
// non-finite output writes nothing, and a phase that stopped being a number starts over at 0.

#include "modulation/modulators/MLFO.h"

#include "core/system/ProcessorLevel.h"
#include "plugin/MAudioPlugin.h"

#include <algorithm>
#include <cmath>
#include <shared_mutex>

namespace
{
// ln(10) / 20 and its inverse, for use with exp and log. The draw scale is 1 / 4294967295.
constexpr double kDbToLinear = 0.11512925464970228;
constexpr double kLinearToDb = 8.685889638065037;
constexpr double kDrawScale = 2.3283064370807974e-10;

template <class P> double Num(const P& p)
{
    return double(p.GetProcessingNumber());
}

// The table read at any finite phase p (cycles; only the fraction counts).
double ReadTable(const float* table, double p)
{
    if (!std::isfinite(p))
        p = 0;
    // Flooring also handles negative phases: -0.25 reads at 0.75.
    const double q = p - std::floor(p);
    const double x = q * 8192.0;
    const int64_t i = int64_t(x);
    const float f = float(x - double(i));
    // A tiny negative phase can round to q = 1 and i = 8192; the mask brings that back to entry 0.
    // Entry j + 1 can be 8192, so the table needs 8193 values.
    const int64_t j = i & 8191;
    const float a = table[j], b = table[j + 1];
    return double(a + f * (b - a));
}

// The largest draw is replaced by 0, so multiplying by kDrawScale stays below 1.
uint32_t Draw()
{
    const uint32_t r = RandomNext();
    return r == 0xFFFFFFFFu ? 0u : r;
}

// Repeatable 16-bit value for a seed: the product wraps modulo 2^64 and its upper bits are folded
// down. Equal seeds give equal values, which RandomStep relies on.
uint32_t Hash(uint64_t s)
{
    const uint64_t c = s * 0x7F902C850237D73Dull;
    return uint32_t((c ^ (c >> 19) ^ (c >> 37)) & 0xFFFFu);
}

double HashValue(uint64_t s)
{
    return double(Hash(s)) / 65535.0;
}
} // namespace

double MLFO::Shaped(double phase) const
{
    return ReadTable(generator.GetTable(), phase);
}

// Turns a section's 0..1 value into -1..1, either directly (0.75 becomes 0.5) or by using it as a
// position in the LFO shape. The result is then blended towards the LFO: with lfoModulation 0.5,
// 0.5 and an LFO of -0.5 give 0.
double MLFO::SectionValue(bool project, const MPhaseParameter& phase, const MPhaseParameter& interval,
                          double v, const MModulatorPercent& lfoModulation, double lfo) const
{
    const double s = project ? Shaped(Num(phase) + v * Num(interval)) : std::clamp(2 * v - 1, -1.0, 1.0);
    return s + (lfo - s) * Num(lfoModulation);
}

// Computes one value for the whole block, taken at the phase the block starts with. The phase must
// be settled before the table is read, and it advances only after the mode's step, since
// RandomStep also reads it.
void MLFO::ProcessBlock(const float* const* channels, int32_t n, int32_t c)
{
    if (n < 0)
        n = 0;
    const double fs = host.sampleRate >= 1 ? host.sampleRate : 48000.0;
    double inc = Num(frequency) / fs;
    sync.UpdateRate();
    if (phaseSyncGroup >= 1 && phaseSyncGroup <= 4 && !sync.IsEnabled() && host.phaseSlots)
        MAudioPlugin::SyncPhaseSlot(host.phaseSlots, phaseSyncGroup - 1, lfoPhase, inc, n);
    if (!triggerEnabled)
    {
        if (host.transport)
            sync.ComputePhase(*host.transport, lfoPhase, inc, fs);
    }
    else
    {
        // With triggering on, the transport gets a copy of the phase. It can still change the
        // increment, but lfoPhase itself moves only by running on or by a restart.
        double copy = lfoPhase;
        if (host.transport)
            sync.ComputePhase(*host.transport, copy, inc, fs);
        // Only the change from off to on restarts the phase; a held switch does not pin it. The
        // last state is stored outside this branch, so turning triggering on while the switch is
        // held is no restart.
        const bool reset = midiReset.GetState() != 0;
        if (reset && !midiResetLast)
            lfoPhase = MMIDIRetrigger::phase;
    }
    midiResetLast = midiReset.GetState() != 0;
    if (!std::isfinite(lfoPhase))
        lfoPhase = 0;
    if (!std::isfinite(inc))
        inc = 0;
    phaseIncrement = inc;
    if (generator.pendingChange.load(std::memory_order_relaxed))
        generator.TryRender();

    double p;
    // A single shot is clamped rather than wrapped, so it rests at its limit once the phase has
    // passed it.
    if (triggerEnabled && singleShot)
        p = std::max(0.0, std::min(GetSingleShotLimit(), lfoPhase));
    else
        p = lfoPhase - std::floor(lfoPhase);
    const double lfo = Shaped(p);
    generator.currentPosition.store(p, std::memory_order_relaxed);
    const bool perTarget = mode == Random && random.eachTargetDifferent;
    // The fallback is stored in the member, so the modulator stays in Normal mode in later blocks
    // even if audio input returns.
    if (!HasAudioInput() && (mode == Envelope || mode == Pitch))
        mode = Normal;

    // The analysed channels: the side-chain's when asked, a feedback entry in place of either.
    const float* analysed[64] = {};
    c = std::clamp(c, 0, 64);
    int32_t length = n;
    if (HasAudioInput() && (mode == Envelope || mode == MIDIEnvelope || mode == Pitch))
    {
        // The side-chain channels follow the main ones in the same array, hence the offset by
        // host.channels.
        const int32_t offset = sideChain.GetState() && facts.audioInputs == 2 ? host.channels : 0;
        for (int32_t k = 0; k < c && channels; ++k)
            analysed[k] = channels[offset + k];
        if (feedback && feedbackChannel >= 1 && feedbackChannel <= feedbackCount)
        {
            // A feedback entry brings its own sample count, which may differ from n. Clearing the
            // count marks the entry as used, so the same audio is not analysed again by the next
            // block. Entries have eight channels; further ones are null.
            MLFOFeedbackEntry& entry = feedback[feedbackChannel - 1];
            length = std::max(entry.count, 0);
            for (int32_t k = 0; k < c; ++k)
                analysed[k] = k < 8 ? entry.channels[k] : nullptr;
            entry.count = entry.companion = 0;
        }
        // Without a first channel the analysis is skipped through a zero length, while the mode
        // still produces a value from its stored state.
        if (!analysed[0])
            length = 0;
    }

    double m = lfo;
    switch (mode)
    {
    case Envelope:
        m = FollowerStep(analysed, length, c, lfo);
        break;
    case MIDIEnvelope:
        m = EnvelopeStep(analysed, n, length, c, lfo);
        break;
    case Random:
        RandomStep(n, lfo);
        m = randomValues[0];
        break;
    case Pitch: {
        const double value = ComputePitchValue(analysed, length, false);
        m = value + (lfo - value) * Num(pitch.lfoModulation);
        break;
    }
    default:
        break;
    }
    lfoPhase += double(n) * inc;
    if (!std::isfinite(lfoPhase))
        lfoPhase = 0;
    output = m;
    WriteTargets(perTarget);
}

// Returns the value built from the level stored by the previous block, then measures this block
// for the next call. An empty block or a missing detector keeps the stored level.
double MLFO::FollowerStep(const float* const* channels, int32_t n, int32_t c, double lfo)
{
    MLFOFollower& f = follower;
    const double m = SectionValue(f.project, f.phase, f.intervalSize, followerLevel, f.lfoModulation, lfo);
    // Reading and clearing in one step keeps a change that arrives during SetupDetector: it sets
    // the flag again for the next block.
    if (followerDetectorDirty.exchange(false, std::memory_order_relaxed))
        SetupDetector();
    if (n < 1 || !followerDetector)
        return m;
    ProcessDetector(channels, n, c, Num(f.bandpassMin), f.followerMode == 3, Num(f.bandpassMax),
                    Num(f.bandpassQ), f.maximize);
    // followerLevel holds the detector's linear level here and is overwritten below with the
    // mapped 0..1 value, so it must be read between the two.
    const double x = followerLevel;
    f.levelSource.FeedConstant(0, float(std::sqrt(std::max(0.0, x))), n);
    f.outputSource.FeedConstant(0, float(0.5 * m + 0.5), n);
    f.audioSource.FeedBlock(channels, n, 1);
    const double lmin = Num(f.levelMin);
    // At least 1 dB of span keeps b above a and the divisions below away from zero.
    const double lmax = std::max(lmin + 1, Num(f.levelMax));
    const double a = std::exp(lmin * kDbToLinear), b = std::exp(lmax * kDbToLinear);
    double v;
    // With limits of -24 and 24 dB, a = 0.063 and b = 15.85. A level of 1 then gives 0.059 in mode
    // 0, 0.244 in mode 1, 0.067 in mode 3 and 0.5 in the default decibel mapping.
    switch (f.followerMode)
    {
    case 0:
        v = std::clamp((x - a) / (b - a), 0.0, 1.0);
        break;
    case 1:
        v = std::sqrt(std::clamp((x - a) / (b - a), 0.0, 1.0));
        break;
    case 3:
        v = std::clamp((x + a) / (b + a), 0.0, 1.0);
        break;
    default:
        v = std::clamp((std::log(std::clamp(x, a, b)) * kLinearToDb - lmin) / (lmax - lmin), 0.0, 1.0);
        break;
    }
    followerLevel = std::isfinite(v) ? v : 0.0;
    return m;
}

// The gate is decided from the analysed samples, but the voice advances by the n samples of the
// block. Triggers are handled before ProcessVoice, so they take effect in the same block.
double MLFO::EnvelopeStep(const float* const* channels, int32_t n, int32_t analysed, int32_t c, double lfo)
{
    MLFOEnvelope& e = envelope;
    if (e.adsr.dirty.exchange(false, std::memory_order_relaxed))
        CommitEnvelope();
    if (envelopeDetectorDirty.exchange(false, std::memory_order_relaxed))
    {
        CommitEnvelope();
        SetupDetector();
    }
    const bool audioTrigger = HasAudioInput() && e.triggerSource == 1 && followerDetector;
    if (n >= 1)
    {
        if (audioTrigger && analysed >= 1)
        {
            const double on = std::exp(Num(e.thresholdOn) * kDbToLinear);
            const double off = std::exp(Num(e.thresholdOff) * kDbToLinear);
            float* out = const_cast<float*>(ProcessDetector(channels, analysed, c, Num(e.bandpassMin), false,
                                                            Num(e.bandpassMax), Num(e.bandpassQ), false));
            // Two thresholds give hysteresis: a closed gate looks for a sample above on, an open
            // one for a sample below off. With 0 and -12 dB a level of 0.5 changes nothing. The
            // search stops at the first hit, so a block changes the gate at most once.
            const bool open = e.gate != 0;
            bool now = open;
            if (out)
                for (int32_t i = 0; i < analysed; ++i)
                    if (open ? double(out[i]) < off : double(out[i]) > on)
                    {
                        now = !open;
                        break;
                    }
            if (out && e.levelSource.IsLive())
            {
                // This overwrites the detector's buffer in place, so it must come after the gate
                // has compared the unmodified levels.
                for (int32_t i = 0; i < analysed; ++i)
                    out[i] = std::sqrt(std::max(out[i], 0.0f));
                e.levelSource.FeedSamples(0, out, analysed);
            }
            if (now != open)
            {
                e.gate = now ? 1 : 0;
                TriggerEnvelope(now);
            }
        }
        else if (!audioTrigger)
            e.levelSource.FeedConstant(0, 0.0f, n);
    }
    // The switch acts on both edges: on runs the note-on action, off the note-off action, whatever
    // the trigger source.
    const bool t = e.trigger.GetState() != 0;
    if (t != e.lastTrigger)
    {
        e.lastTrigger = t;
        TriggerEnvelope(t);
    }
    if (host.transport)
        e.generator.SetTempo(e.voice, host.transport->tempo);
    const double level = e.generator.ProcessVoice(e.voice, double(n));
    const double v = std::isfinite(level) ? std::clamp(level, 0.0, 1.0) : 0.0;
    envelopeValue = v;
    const double m = SectionValue(e.project, e.phase, e.intervalSize, v, e.lfoModulation, lfo);
    if (n >= 1)
    {
        e.outputSource.FeedConstant(0, float(0.5 * m + 0.5), n);
        e.audioSource.FeedBlock(channels, analysed, 1);
    }
    return m;
}

void MLFO::RandomStep(int32_t n, double lfo)
{
    MLFORandom& r = random;
    const int32_t links = GetLinkCount();
    const int32_t count = random.eachTargetDifferent ? std::clamp(links, 1, 64) : 1;
    // Entries beyond count keep the held value.
    std::fill(randomValues, randomValues + 64, float(r.held));
    double values[64];
    std::fill(values, values + 64, r.held);
    if (r.type == 2)
    {
        if (count >= 2)
        {
            // The held value becomes an integer key, so the further targets get different values
            // that stay the same until the next note. Target 0 uses the held value itself.
            const uint64_t k = uint64_t(int64_t(std::nearbyint(r.held * 2147483647.0)));
            for (int32_t i = 1; i < count; ++i)
                values[i] = HashValue(k + 256 * uint64_t(i));
        }
    }
    else
    {
        double position, rate;
        const double fs = host.sampleRate >= 1 ? host.sampleRate : 48000.0;
        if (r.syncToLFO)
        {
            position = lfoPhase;
            // Speed 0 gives two steps per LFO cycle and speed 1 gives four.
            rate = std::exp2(Num(r.speed) + 1);
        }
        else
        {
            rate = std::exp2(Num(r.speed));
            const MTransportInfo* t = host.transport;
            if (t && (t->flags & MTransportInfo::Playing) && t->position >= 0 && std::isfinite(t->position))
                position = t->position;
            else
            {
                // While the host is stopped, an own counter runs at two units per second: 48000
                // samples at 48000 Hz add 2.
                position = std::max(r.position, 0.0);
                r.position = position + double(n) / (0.5 * fs);
            }
        }
        double t = position * rate;
        // The upper bound keeps the conversion to an integer within range.
        if (!std::isfinite(t) || t < 0 || t >= 9e18)
            t = 0;
        const uint64_t k = uint64_t(t);
        const double f = t - std::floor(t);
        // Seeds taken from the step number make the same position give the same values. Step k
        // uses k to k + 3, so the next step shares three of them and the curve joins up.
        if (!r.trueRandom)
            for (int32_t i = 0; i < 4; ++i)
                r.seeds[i] = k + uint64_t(i);
        else if (k != r.lastStep)
        {
            // True random draws one new seed per step change and shifts the others down, for the
            // same continuity. A jump over several steps still shifts once.
            r.lastStep = k;
            r.seeds[0] = r.seeds[1];
            r.seeds[1] = r.seeds[2];
            r.seeds[2] = r.seeds[3];
            r.seeds[3] = Draw();
        }
        const double smoothness = Num(r.smoothness);
        for (int32_t j = 0; j < count; ++j)
        {
            const uint64_t o = 256 * uint64_t(j);
            if (r.type == 1)
            {
                double v = HashValue(r.seeds[0] + o);
                if (std::fabs(smoothness - 1) >= 1e-10)
                {
                    // Smoothness sets the number of levels: 0.05 gives q = 4, so 0.6 becomes 0.5,
                    // and 0 leaves just 0 and 1. At 1 the value is not rounded.
                    const double q = std::max(2.0, std::nearbyint(100 * smoothness)) - 1;
                    v = std::nearbyint(v * q) / q;
                }
                values[j] = v;
            }
            else
            {
                const double y0 = HashValue(r.seeds[0] + o), y1 = HashValue(r.seeds[1] + o),
                             y2 = HashValue(r.seeds[2] + o), y3 = HashValue(r.seeds[3] + o);
                const double linear = y1 + (y2 - y1) * f;
                // Catmull-Rom curve from y1 at f = 0 to y2 at f = 1. Smoothness blends from the
                // straight line to this curve.
                const double cr =
                    y1 +
                    0.5 * f * (y2 - y0 + f * (2 * y0 - 5 * y1 + 4 * y2 - y3 + f * (3 * (y1 - y2) + y3 - y0)));
                // The curve can leave 0..1: values 1, 0, 0, 1 give -0.125 halfway. The floor is
                // applied here; the direct mapping below caps the top.
                values[j] = std::max(0.0, linear + smoothness * (cr - linear));
            }
        }
    }
    const double mod = Num(r.lfoModulation);
    for (int32_t j = 0; j < count; ++j)
    {
        const double s = r.project ? Shaped(Num(r.phase) + values[j] * Num(r.intervalSize))
                                   : std::min(2 * values[j] - 1, 1.0);
        randomValues[j] = float(s + (lfo - s) * mod);
    }
}

void MLFO::WriteTargets(bool perTarget)
{
    if (!std::isfinite(output) || !targets)
        return;
    // Shared, as a macro's application on the audio thread: a host's text read beside it never
    // makes the block skip its targets; a change of the links holds the lock exclusively.
    std::shared_lock<MTableLock> guard(MParameterLinkOwner::lock, std::try_to_lock);
    if (!guard.owns_lock())
        return;
    const int32_t count = targets->GetTargetCount();
    MParameterLink* first = links.empty() ? nullptr : links.front().get();
    for (size_t i = 0; i < links.size(); ++i)
    {
        MParameterLink& link = *links[i];
        if (!link.ParameterEnabled)
            continue;
        // The index counts disabled links too, so switching one off does not shift the values of
        // the others. From the 65th link on the values repeat.
        double x = perTarget ? double(randomValues[i % 64]) : output;
        if (!std::isfinite(x))
            continue;
        if (link.ShapeEnabled && link.segments.IsBuilt())
            x = 2 * link.segments.Value(0.5 * x + 0.5) - 1;
        if (link.Invert)
            x = -x;
        // Only the range settings come from the first link, even if that one is disabled. Shape,
        // inversion and target remain the link's own.
        const MParameterLink& range = link.UseFirstRange && first ? *first : link;
        const double v = range.Value, r = range.Range, maxValue = range.MaxValue;
        const double u = 0.5 * x + 0.5;
        double t;
        // Cases 0 and 1 swing around the value. With v = 0.9 and r = 0.5, case 0 shrinks the swing
        // to 0.8 .. 1, while case 1 moves the centre to 0.75 and covers 0.5 .. 1. Case 2 rises to
        // 1, case 3 falls to 0.4, and case 4 runs from v to MaxValue in either direction.
        switch (range.FullRange)
        {
        case 0:
            t = v + x * std::min({1 - v, v, r / 2});
            break;
        case 1:
            t = std::min(std::max(v, r / 2), 1 - r / 2) + x * r / 2;
            break;
        case 2:
            t = v + u * std::min(r, 1 - v);
            break;
        case 3:
            t = v - u * std::min(r, v);
            break;
        case 4:
            t = v + u * (maxValue - v);
            break;
        default:
            t = v;
            break;
        }
        t = std::min(t, 1.0);
        // The index is checked against the current target count, and a NaN passes std::min
        // unchanged and is dropped here.
        if (link.targetIndex < 0 || link.targetIndex >= count || !std::isfinite(t))
            continue;
        targets->SetTarget(link.targetIndex, std::max(t, 0.0));
    }
}

// ---------------------------------------------------------------------------------------------
// Notes and triggers

void MLFO::ResetVoice()
{
    MADSR::Voice& v = envelope.voice;
    v.Reset();
    v.fadingIn = v.tremoloDepth < 0.5;
}

// Actions 0, 1 and 3 do the same here; they differ in when ProcessNote calls them. Action 2 clears
// the voice before starting it. Unknown numbers do nothing.
void MLFO::RunAction(int32_t action, double offset)
{
    MLFOEnvelope& e = envelope;
    switch (action)
    {
    case 0:
    case 1:
    case 3:
        e.generator.StartVoice(e.voice, offset);
        break;
    case 2:
        ResetVoice();
        e.generator.StartVoice(e.voice, offset);
        break;
    case 4:
    case 5:
        e.generator.ReleaseVoice(e.voice, offset, true);
        break;
    default:
        break;
    }
}

// Used by the audio gate and the trigger switch: the action runs at offset 0, without the note
// counting of ProcessNote.
void MLFO::TriggerEnvelope(bool on)
{
    RunAction(on ? envelope.actionOn : envelope.actionOff, 0);
}

void MLFO::ProcessNote(MMIDIEvent& event)
{
    if (!IsEnabled())
        return;
    MMIDIRetrigger::ProcessNote(event);
    const bool on = event.kind == MMIDIEvent::NoteOn;
    if (!on && event.kind != MMIDIEvent::NoteOff)
        return;
    if (mode == Random && on && random.type == 2)
        random.held = double(Draw()) * kDrawScale;
    MLFOEnvelope& e = envelope;
    if (mode != MIDIEnvelope || e.triggerSource != 0)
        return;
    // Channel 0 accepts every channel; otherwise the setting counts from 1 and the event from 0.
    if (e.midiChannel != 0 && e.midiChannel != event.channel + 1)
        return;
    if (event.note < e.midiNoteMin || event.note > e.midiNoteMax)
        return;
    const int32_t held = event.channelCount;
    const double offset = double(std::max(event.offset, 0));
    if (on)
    {
        const int32_t action = e.actionOn;
        // Runs for the first note of a group only. For two overlapping notes, the first starts the
        // voice with held = 1, the second returns with held = 2, the first release returns with
        // held = 1, and the last one runs the off action with held = 0.
        if (action == 0 || action == 4)
        {
            if (held > 1)
                return;
            if (e.gate++ == 0)
                RunAction(action, offset);
        }
        else if (action == 3)
        {
            // Runs only when a note arrives while another is held.
            if (held >= 2)
                RunAction(action, offset);
        }
        else
        {
            e.gate = 0;
            RunAction(action, offset);
        }
        return;
    }
    const int32_t action = e.actionOff;
    if (action == 0 || action == 4)
    {
        if (held > 0)
            return;
        // The floor at 0 matters for on actions that leave the gate at 0: the last note-off still
        // runs its action.
        e.gate = std::max(e.gate - 1, 0);
        if (e.gate == 0)
            RunAction(action, offset);
    }
    else
    {
        e.gate = 0;
        RunAction(action, offset);
    }
}
