// A modulator's set-up off the audio thread: phase, envelope voice, random state, the follower
// object and the pitch detector with all their memory, and the meters; and the follower
// detector's block walk.

#include "modulation/modulators/MLFO.h"

#include "core/system/ProcessorLevel.h"
#include "dsp/spectral/MFFTFrame.h"

#include <algorithm>
#include <cmath>

namespace
{
template <class P> double Num(const P& p)
{
    return double(p.GetProcessingNumber());
}

// The top value is folded to 0 so that the scaling in Setup stays below 1: the largest draw left,
// 4294967294, gives just under 1.
uint32_t Draw()
{
    const uint32_t r = RandomNext();
    return r == 0xFFFFFFFFu ? 0u : r;
}
} // namespace

// An index outside the modes is pulled to the nearest one, so -1 selects mode 0. Since this may
// allocate detectors, it belongs with set-up and loads.
void MLFO::SetMode(int32_t newMode)
{
    mode = std::clamp(newMode, 0, int32_t(ModeCount) - 1);
    if (mode == Envelope || mode == MIDIEnvelope || mode == Pitch)
        EnsureDetectors(mode != Pitch);
}

void MLFO::EnsureDetectors(bool withFollower)
{
    if (!HasAudioInput())
        return;
    // An existing detector is left as it is, so a caller that has changed settings must still
    // apply them itself.
    if (withFollower && !followerDetector)
    {
        followerDetector = std::make_unique<MFollowerDetector>();
        followerDetector->Setup(host.channels, host.sampleRate, host.maxBlock);
        SetupDetector();
    }
    // Made for the follower modes too, because ApplyDetectorModulations can ask for a pitch there.
    if (!pitchDetector)
    {
        pitchDetector = std::make_unique<MPitchDetector>();
        ApplyPitchDetectorSettings();
    }
}

// Copies the rendered envelope values by name into the generator. `working` and `settings` end up
// equal, and Update runs last so that it sees the whole set along with the release switch.
void MLFO::CommitEnvelope()
{
    MADSR& g = envelope.generator;
    MADSR::Values& w = g.working;
    const double* r = envelope.adsr.render;
    using S = MADSRSettings;
    w.Delay = r[S::Delay];
    w.Attack = r[S::Attack];
    w.Hold = r[S::Hold];
    w.Decay = r[S::Decay];
    w.Release = r[S::Release];
    w.TremoloFadeIn = r[S::TremoloFadeIn];
    w.Sustain = r[S::Sustain];
    w.Smoothing = r[S::Smoothing];
    w.HoldLevel = r[S::HoldLevel];
    w.Tremolo = r[S::Tremolo];
    w.AttackShape = r[S::AttackShape];
    w.DecayShape = r[S::DecayShape];
    w.ReleaseShape = r[S::ReleaseShape];
    w.TremoloRate = r[S::TremoloRate];
    g.settings = w;
    g.ImmediateRelease = envelope.adsr.immediateRelease;
    g.Update();
}

void MLFO::Setup()
{
    const double fs = host.sampleRate;
    lfoPhase = 1.0;
    followerLevel = 0;
    envelopeValue = 0;
    if (HasAudioInput())
    {
        if (mode != Normal && mode != Random)
            EnsureDetectors(true);
        // Done in any mode: a detector left over from an earlier mode must also follow a new rate,
        // channel count or block size.
        if (followerDetector)
            followerDetector->Setup(host.channels, fs, host.maxBlock);
        for (MLevelMeterSet* set : {&follower.meters, &envelope.meters})
        {
            set->lock = host.displayLock;
            set->SetChannels(1, fs);
            set->ResetSources();
        }
    }
    envelope.generator.SetSampleRate(fs);
    CommitEnvelope();
    ResetVoice();
    envelope.gate = 0;
    // Starts equal to the switch's present state, so the two agree when processing begins.
    envelope.lastTrigger = envelope.trigger.GetState() != 0;
    SetupDetector();
    // The settings behind these three flags were applied just above, so nothing is pending any
    // more.
    followerDetectorDirty.store(false);
    envelopeDetectorDirty.store(false);
    envelope.adsr.dirty.store(false);
    random.position = 0;
    const uint32_t r1 = Draw();
    // One draw fills the whole array, so the random streams start from the same seed.
    for (uint64_t& s : random.seeds)
        s = r1;
    random.held = double(Draw()) * 2.3283064370807974e-10;
    if (pitchDetector)
    {
        pitchBlock = 0;
        ApplyPitchDetectorSettings();
    }
    autoTune.SetSampleRate(fs);
    lastPitch = 0;
}

// One detector serves two modes, and the mode decides which section supplies its times. The MIDI
// envelope has no delay of its own and passes 0.
void MLFO::SetupDetector()
{
    if (!HasAudioInput() || !followerDetector)
        return;
    MFollowerDetector& d = *followerDetector;
    if (mode == MIDIEnvelope)
    {
        const MLFOEnvelope& e = envelope;
        d.Configure(Num(e.detectorAttack), Num(e.detectorRelease), Num(e.detectorHold), Num(e.rmsLength),
                    e.releaseTimeMode, 0);
    }
    else
    {
        const MLFOFollower& f = follower;
        d.Configure(Num(f.attack), Num(f.release), Num(f.hold), Num(f.rmsLength), f.releaseTimeMode,
                    Num(f.delay));
    }
}

const float* MLFO::ProcessDetector(const float* const* channels, int32_t n, int32_t c, double minimum,
                                   bool direct, double maximum, double q, bool maximize)
{
    if (n < 1 || !followerDetector || !channels)
        return nullptr;
    MFollowerDetector& d = *followerDetector;
    // A block longer than the detector's memory is cut, so the returned buffer may hold fewer
    // samples than the caller asked for.
    n = std::min(n, d.GetBlockRoom());
    d.SetBand(minimum, maximum, q);
    double mid = 0;
    // When Mix returns true the level is already known and no detection follows. A null result
    // therefore means either this or, above, that nothing ran and followerLevel kept its value.
    if (d.Mix(channels, c, n, direct, maximize, Num(follower.threshold), mid))
    {
        followerLevel = std::isfinite(mid) ? mid : 0.0;
        return nullptr;
    }
    float* work = d.Work();
    const bool blended = ApplyDetectorModulations(channels, n, work);
    d.Detect(n);
    // The transient stage asks for its result to be squared once the detector has run over it.
    if (blended)
        for (int32_t i = 0; i < n; ++i)
            work[i] *= work[i];
    followerLevel = std::isfinite(work[n - 1]) ? double(work[n - 1]) : 0.0;
    return work;
}

// Changes `work` in place, pitch first and transients second. The result tells whether the
// transient stage ran, not whether the pitch did.
bool MLFO::ApplyDetectorModulations(const float* const* channels, int32_t n, float* work)
{
    const double p = Num(pitchModulation), t = Num(transientModulation);
    if (std::fabs(p) >= 1e-10)
    {
        const double g = ComputePitchValue(channels, n, true);
        // A negative value means there is no pitch to use, and the signal stays as it was.
        if (g >= 0)
        {
            const double h = g * g;
            if (std::fabs(p - 1) >= 1e-10)
            {
                const double lh = std::log(std::max(h, 1e-4));
                // A blend in the log domain, work^(1-p) * h^p: with p 0.5, work 0.04 and h 0.25 it
                // gives 0.1. The floor of 1e-4 keeps the logarithm finite.
                for (int32_t i = 0; i < n; ++i)
                    work[i] = float(std::exp((1 - p) * std::log(std::max(double(work[i]), 1e-4)) + p * lh));
            }
            else
                std::fill(work, work + n, float(h));
        }
    }
    if (std::fabs(t) < 1e-10 || transientMode < 0 || transientMode > 3)
        return false;
    MFollowerDetector& d = *followerDetector;
    const bool whole = std::fabs(t - 1) < 1e-10;
    // At full depth the result may overwrite the input; a partial blend still needs the input, so
    // the result goes to the scratch buffer.
    float* out = whole ? work : d.transientScratch.data();
    const bool weighted = transientMode == 0 || transientMode == 2;
    if (transientMode <= 1)
        d.transient.Process(work, out, n, weighted);
    else
        d.transient.ProcessAttack(work, out, n, weighted);
    for (int32_t i = 0; i < n; ++i)
        work[i] = std::max(work[i], 1e-4f);
    if (!whole)
        for (int32_t i = 0; i < n; ++i)
        {
            const double s = std::max(double(out[i]), 1e-4);
            // The same log blend: t 0.5, work 0.16 and s 0.01 give 0.04.
            work[i] = float(std::exp((1 - t) * std::log(double(work[i])) + t * std::log(s)));
        }
    return true;
}
