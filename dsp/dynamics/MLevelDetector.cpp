#include "dsp/dynamics/MLevelDetector.h"

#include "core/containers/MNameLists.h"
#include "dsp/store/MStoreAttributes.h"
#include "kernels/iir/IirSections.h"
#include "kernels/small/SmallVectorOps.h"
#include "kernels/vectorlib/VectorLib.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>

namespace
{
constexpr int32_t kChunk = 1024; // stack scratch limit, in samples
// Outside the manual mode the release time is recomputed on one sample in 16, which spares an exp
// on the others.
constexpr int32_t kReleaseUpdateInterval = 16;

// The mean with four running sums: no chain of dependent additions through the whole block.
double BlockMean(const float* x, int32_t n)
{
    // n must be positive because the result is divided by it; FollowBlockLevel returns on an empty
    // block before calling.
    float sums[4] = {};
    int32_t i = 0;
    for (; i + 4 <= n; i += 4)
        for (int32_t k = 0; k < 4; ++k)
            sums[k] += x[i + k];
    // The remainder goes to the first sum: with n = 6, samples 4 and 5 are added to sums[0].
    for (; i < n; ++i)
        sums[0] += x[i];
    return (double(sums[0]) + sums[1] + sums[2] + sums[3]) / n;
}
} // namespace

// Works on a used record too, since the buffers are freed before they get length 1.
// ConfigureChannel has to follow: the coefficients are 0 and the owner is null at this point.
MLevelDetector::Channel& MLevelDetector::Channel::Init()
{
    sum.Free();
    sum.SetLength(1);
    window.Free();
    window.length = 0;
    window.writePosition = 0;
    window.SetLength(1, false);
    owner = nullptr;
    lowestEnvelope = -1.0;
    smoother = envelope = 0;
    releaseCounter = 0;
    primeDue = false;
    attackCoefficient = releaseCoefficient = releaseTime = 0;
    sum.Reset();
    window.SetLength(1, true);
    return *this;
}

void MLevelDetector::Channel::Release()
{
    lowestEnvelope = -1.0;
    smoother = envelope = 0;
    releaseCounter = 0;
    primeDue = false;
    attackCoefficient = releaseCoefficient = releaseTime = 0;
    sum.Free();
    window.Free();
    window.newestValue = -1.0f;
    window.dequeCount = 0;
}

MLevelDetector::MLevelDetector()
{
    ResetCustomShapes();
}

void MLevelDetector::ReserveCustomShapes()
{
    if (customShapesReserved)
        return;
    // Setup builds the segment lists of the custom shapes on the audio thread, from at most
    // the curve's evaluation copies.
    for (MEnvelopeSegments* segments : {&attackSegments, &releaseSegments})
        segments->Reserve(MEnvelope::kEvaluationCopies);
    customShapesReserved = true;
}

void MLevelDetector::ResetCustomShapes()
{
    for (MEnvelope* shape : {&attackShape, &releaseShape})
    {
        // Taking the last point each time keeps the index valid while the count shrinks.
        while (shape->GetPointCount() > 0)
            shape->RemovePoint(shape->GetPointCount() - 1, false, false);
        shape->AdvanceCounter();
        shape->MinY = 0;
        shape->MaxY = 4;
        // With a shape value of 1 the custom weight is v * v * (1 - c) = 1 - c, so an untouched
        // custom shape behaves like the linear one-pole (or the logarithmic one in the logarithmic
        // variant).
        shape->SetLine(1.0, 1.0);
    }
}

void MLevelDetector::SetDefaultSettings(Settings& s)
{
    // The sample rate survives the reset; the other fields return to their initialisers.
    const double rate = s.SampleRate;
    s = Settings();
    s.SampleRate = rate;
}

// Saves or loads depending on the context. SampleRate and FloorLevel are not passed to the store,
// so a load leaves them as the caller set them. Mode numbers are not range-checked here; Setup
// clamps them.
void MLevelDetector::StoreLoadSettings(Settings& s, const MStoreContext& context)
{
    const Settings d;
    StoreLoadReal(context, "Attack", s.Attack, d.Attack);
    StoreLoadReal(context, "Release", s.Release, d.Release);
    StoreLoadReal(context, "ReleaseMin", s.ReleaseMin, d.ReleaseMin);
    StoreLoadReal(context, "AutoReleaseSpeed", s.AutoReleaseSpeed, d.AutoReleaseSpeed);
    StoreLoadReal(context, "Threshold", s.Threshold, d.Threshold);
    StoreLoadReal(context, "RMSLength", s.RMSLength, d.RMSLength);
    StoreLoadReal(context, "PeakHold", s.PeakHold, d.PeakHold);
    StoreLoadSwitch(context, "TrueRMS", s.TrueRMS, true);
    StoreLoadSwitch(context, "TrueHold", s.TrueHold, false);
    StoreLoadSwitch(context, "LimitLevel", s.LimitLevel, false);
    StoreLoadChoice(context, "ReleaseTimeMode", s.ReleaseTimeMode, Manual, MNamesReleaseTimeMode);
    StoreLoadChoice(context, "AttackMode", s.AttackMode, Fast, MNamesDetectorSpeed);
    StoreLoadChoice(context, "ReleaseMode", s.ReleaseMode, Fast, MNamesDetectorSpeed);
    if (!context.IsSaving())
    {
        // exp(-1/t) of a negative time exceeds 1 and the follower would diverge.
        s.Attack = std::max(s.Attack, 0.0);
        s.Release = std::max(s.Release, 0.0);
        s.RMSLength = std::max(s.RMSLength, 0.0);
        s.ReleaseMin = std::max(s.ReleaseMin, 0.0);
        s.PeakHold = std::max(s.PeakHold, 0.0);
    }
}

// The share of the distance to the target that is left after one sample; after the given number of
// samples 1/e, about 37 %, is left. 1 ms at 44100 Hz is 44.1 samples and gives exp(-1 / 44.1) =
// 0.9776. The negated comparison also sends NaN to the instant case.
double MLevelDetector::Coefficient(double samples)
{
    // Negative lengths count as instant as well: their coefficient would exceed 1.
    if (!(samples >= 1e-10))
        return 0;
    return std::exp(-1.0 / samples);
}

// Derives what processing reads. Channels keep their own attack and manual release coefficients
// and buffer lengths, so ConfigureChannel has to run on them afterwards for a change to take full
// effect.
void MLevelDetector::Setup(const Settings& s)
{
    const double fs = s.SampleRate;
    sampleRate = fs;
    attackCoefficient = Coefficient(s.Attack * fs);
    // The adaptive release is bounded below by the attack time and by 1 ms. Still in seconds here;
    // the automatic modes convert it to samples further down.
    minimumRelease = std::max({s.Attack, 0.001, s.ReleaseMin});
    release = s.Release;
    threshold = s.Threshold;
    rateEntry = fs;

    rmsLength = s.RMSLength * fs;
    trueRMS = s.TrueRMS;
    rmsOff = !(rmsLength >= 1e-10);
    if (!rmsOff && !trueRMS)
    {
        rmsG = std::exp(-1.0 / rmsLength);
        rmsOneMinusG = 1.0 - rmsG;
    }

    const double hold = s.PeakHold * fs;
    peakDecay = Coefficient(hold);
    // Clamped as a double before the cast, because converting an out-of-range double to int32_t is
    // undefined. A hold of 1 ms at 44100 Hz is 44.1 and becomes 44 samples.
    holdLength = int32_t(std::clamp(std::nearbyint(hold), 0.0, 1e8));
    // A hold that is switched off, or rounds to a single sample, falls back to the exponential
    // decay in ProcessPowerStage.
    holdOn = holdLength >= 2 && s.TrueHold;
    limitLevel = s.LimitLevel;
    floorLevel = s.FloorLevel;

    const bool customAttack = s.AttackMode == Custom || s.AttackMode == CustomLogarithmic;
    const bool customRelease = s.ReleaseMode == Custom || s.ReleaseMode == CustomLogarithmic;
    if (customAttack || customRelease)
        ReserveCustomShapes();
    if (customAttack)
        attackSegments.Build(attackShape, false, false);
    if (customRelease)
        releaseSegments.Build(releaseShape, false, false);

    // Indexed by ShapeMode, so the order must match that enum. The same speed picks different
    // rules for the two directions: Fast is LinearOnePole for the attack and LogOnePole for the
    // release.
    static constexpr ShapeRule kAttackRules[8] = {LogOnePole,       SqrtOnePole,        AdaptiveLogA,
                                                  LinearOnePole,    PowerOnePole,       AdaptiveLogB,
                                                  CustomAttackRule, CustomAttackLogRule};
    static constexpr ShapeRule kReleaseRules[8] = {PowerOnePole,      LinearOnePole,       SqrtOnePole,
                                                   LogOnePole,        AdaptiveLogC,        AdaptiveLogD,
                                                   CustomReleaseRule, CustomReleaseLogRule};
    // A mode outside 0..7, from a stored state for example, takes the nearest end of the table
    // instead of reading past it.
    attackRule = kAttackRules[std::clamp(s.AttackMode, 0, 7)];
    releaseRule = kReleaseRules[std::clamp(s.ReleaseMode, 0, 7)];
    // Marks the rules that step the logarithm of the envelope. ProcessFollower computes logarithms
    // if either direction needs them, so a log rule added to ApplyShape must be listed here as
    // well.
    auto isLog = [](int32_t rule) {
        return rule == LogOnePole || (rule >= AdaptiveLogA && rule <= AdaptiveLogD) ||
               rule == CustomAttackLogRule || rule == CustomReleaseLogRule;
    };
    attackLog = isLog(attackRule);
    releaseLog = isLog(releaseRule);

    releaseTimeMode = std::clamp(s.ReleaseTimeMode, 0, 5);
    // The distance from the threshold to full level, kept above zero so that the divisions below
    // stay finite for a threshold of 1 or more.
    const double span = std::max(1.0 - threshold, 1e-10);
    const int32_t thresholdRule = std::fabs(threshold) >= 1e-10 ? LinearThresholdRule : LinearZeroRule;
    switch (releaseTimeMode)
    {
    case Manual:
        timeRule = KeepCoefficient;
        manualReleaseCoefficient = Coefficient(s.Release * fs);
        break;
    case Automatic:
    case AutomaticFast:
        timeRule = releaseTimeMode == Automatic ? AutomaticRule : AutomaticFastRule;
        // The running release time counts in samples, so its two bounds must as well.
        release *= fs;
        minimumRelease *= fs;
        // One update covers 16 samples, so the step is 16 times the per-sample speed: a speed of
        // 0.1 moves the time by 1.6 samples per update, scaled by the distance to the threshold in
        // the Automatic mode. k is the same step downwards for AutomaticFast.
        k2 = 16 * s.AutoReleaseSpeed;
        k = -16 * s.AutoReleaseSpeed;
        break;
    case Linear1:
        timeRule = Linear1Rule;
        // The time rises with the square root of the level above the threshold, from the minimum
        // to the full release at level 1. With threshold 0.3 and level 0.475 the root is
        // sqrt(0.175 / 0.7) = 0.5, half of the way.
        k = 1.0 / span;
        k2 = std::max(0.0, release - minimumRelease);
        break;
    case Linear2:
        timeRule = thresholdRule;
        // Same end points as Linear1 but a straight line: level 0.475 over threshold 0.3 gives
        // 0.175 / 0.7, a quarter of the way.
        k = (release - minimumRelease) / span;
        break;
    default: // Opto
        timeRule = thresholdRule;
        // The line of Linear2 reversed: the full release at the threshold, the minimum at level 1.
        // The slope must be taken before the next statement turns minimumRelease into the starting
        // point of the line.
        k = (minimumRelease - release) / span;
        minimumRelease = release;
        break;
    }
}

// Clears the coefficients along with the signal state. Until ConfigureChannel restores the attack,
// a coefficient of 0 makes the one-pole shapes jump straight to their input.
void MLevelDetector::ResetChannelState(Channel& channel) const
{
    channel.smoother = channel.envelope = 0;
    channel.lowestEnvelope = -1.0;
    channel.attackCoefficient = channel.releaseCoefficient = channel.releaseTime = 0;
    channel.releaseCounter = 0;
    channel.primeDue = false;
    channel.sum.Reset();
    channel.window.SetLength(channel.window.length, true);
}

// Needs a finished Setup. In the linear and Opto modes no release coefficient is set here: the
// channel keeps its present one until the follower's first update, on the 16th sample.
void MLevelDetector::ConfigureChannel(Channel& channel) const
{
    channel.releaseCounter = 0;
    channel.owner = this;
    channel.attackCoefficient = attackCoefficient;
    if (!rmsOff && trueRMS)
        channel.sum.SetLength(rmsLength);
    // One more than the hold, so that a peak shows on its own sample and on holdLength samples
    // after it: with a hold of 2, a peak at sample 10 covers 10, 11 and 12.
    if (holdOn)
        channel.window.SetLength(holdLength + 1, false);
    if (releaseTimeMode == Automatic || releaseTimeMode == AutomaticFast)
        channel.releaseTime = 0;
    else if (releaseTimeMode == Manual)
        channel.releaseCoefficient = manualReleaseCoefficient;
}

void MLevelDetector::PrimeIfDue(Channel& channel) const
{
    if (channel.primeDue)
    {
        // Back from block-rate following: the stages start as a steady input of that level.
        PrimeChannel(channel, channel.envelope * channel.envelope);
        channel.primeDue = false;
    }
}

// The order is fixed by the units: the first stage averages or decays power, the root turns it
// into amplitude, and the hold window and follower work on amplitudes. ProcessSilence repeats this
// chain and must be kept in step with it.
void MLevelDetector::Process(Channel& channel, float* block, int32_t count)
{
    if (count <= 0)
        return;
    PrimeIfDue(channel);
    ProcessPowerStage(channel, block, count);
    VectorSqrt(block, block, count);
    if (holdOn)
        ProcessHold(channel, block, count);
    ProcessFollower(channel, block, count);
}

namespace
{
// Settling a fresh channel on silence runs the follower (a log and an exp a sample) over the
// same zeros from the same state for every instance and every set-up; its end is a pure
// function of that state, the settings the follower reads and the count, so it is kept.
// Each slot is a sequence lock: odd while written, and a reader that sees the sequence move
// under it takes a miss instead of waiting.
constexpr int32_t kSilenceKeyWords = 17;
// The envelope, release coefficient, release time and update counter a run ends with.
constexpr int32_t kSilenceValueWords = 4;
constexpr int32_t kSilenceSlots = 128;

struct SilenceSlot
{
    // Odd while a writer fills the words, even and non-zero once they are complete. The words are
    // atomic too, so a read that overlaps a write gives a mixed value to be rejected, not a data
    // race.
    std::atomic<uint32_t> sequence{0}; // 0 empty
    std::atomic<uint64_t> words[kSilenceKeyWords + kSilenceValueWords]{};
};

SilenceSlot silenceSlots[kSilenceSlots];
std::atomic<uint64_t> silenceHits{0}, silenceMisses{0};

// Compares doubles by representation: 0.0 and -0.0 count as different keys, which costs a miss at
// most.
uint64_t Bits(double x)
{
    return std::bit_cast<uint64_t>(x);
}

// Two slots a key may sit in; a key is looked for in both.
void SlotsOf(const uint64_t* key, SilenceSlot*& a, SilenceSlot*& b)
{
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (int32_t i = 0; i < kSilenceKeyWords; ++i)
        h = (h ^ key[i]) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 29;
    // The two indices come from different halves of the hash. They may coincide, which leaves that
    // key a single slot.
    a = &silenceSlots[h % kSilenceSlots];
    b = &silenceSlots[(h >> 32) % kSilenceSlots];
}

// On false, value may hold words of another key or of a half-written slot, so the caller must not
// use it.
bool FindIn(SilenceSlot& slot, const uint64_t* key, uint64_t* value)
{
    // Pairs with the release store that ends KeepSilence: seeing the even number there means
    // seeing the words written before it.
    const uint32_t before = slot.sequence.load(std::memory_order_acquire);
    if (before == 0 || (before & 1) != 0)
        return false;
    bool same = true;
    for (int32_t i = 0; i < kSilenceKeyWords; ++i)
        same &= slot.words[i].load(std::memory_order_relaxed) == key[i];
    for (int32_t i = 0; i < kSilenceValueWords; ++i)
        value[i] = slot.words[kSilenceKeyWords + i].load(std::memory_order_relaxed);
    // Keeps the word loads ahead of the second sequence load. Without it the sequence could be
    // checked first and a later overwrite go unnoticed.
    std::atomic_thread_fence(std::memory_order_acquire);
    return same && slot.sequence.load(std::memory_order_relaxed) == before;
}

bool FindSilence(const uint64_t* key, uint64_t* value)
{
    SilenceSlot *a, *b;
    SlotsOf(key, a, b);
    return FindIn(*a, key, value) || FindIn(*b, key, value);
}

void KeepSilence(const uint64_t* key, const uint64_t* value)
{
    static std::atomic<uint32_t> turn{0};
    SilenceSlot *a, *b;
    SlotsOf(key, a, b);
    // An empty slot first; with both taken, the two are replaced in turn.
    SilenceSlot& slot = a->sequence.load(std::memory_order_relaxed) == 0          ? *a
                        : b->sequence.load(std::memory_order_relaxed) == 0        ? *b
                        : (turn.fetch_add(1, std::memory_order_relaxed) & 1) != 0 ? *b
                                                                                  : *a;
    // The exchange below claims the slot by making this number odd; of several writers that read
    // the same number, one succeeds and the others give up.
    uint32_t before = slot.sequence.load(std::memory_order_relaxed);
    // Another writer holds the slot: this run is simply not kept.
    if ((before & 1) != 0 ||
        !slot.sequence.compare_exchange_strong(before, before + 1, std::memory_order_acquire))
        return;
    // Orders the odd number before the words: a reader that picks up a new word then finds the
    // sequence changed in its second check.
    std::atomic_thread_fence(std::memory_order_release);
    for (int32_t i = 0; i < kSilenceKeyWords; ++i)
        slot.words[i].store(key[i], std::memory_order_relaxed);
    for (int32_t i = 0; i < kSilenceValueWords; ++i)
        slot.words[kSilenceKeyWords + i].store(value[i], std::memory_order_relaxed);
    // Skips 0 on wrapping, which marks an empty slot.
    const uint32_t after = before + 2 == 0 ? 2 : before + 2;
    slot.sequence.store(after, std::memory_order_release);
}

// Tests bit patterns, so -0.0 and denormals count as non-zero and send the caller to the full
// computation. A looser test would break the bit-for-bit promise.
bool AllZero(const float* x, int32_t n)
{
    uint32_t any = 0;
    for (int32_t i = 0; i < n; ++i)
        any |= std::bit_cast<uint32_t>(x[i]);
    return any == 0;
}
} // namespace

// Expects a block of zeros. The stages before the follower do run, because a mean-square tail or a
// held peak can turn silent input into non-zero follower input; the table is consulted only if
// zeros still come out.
void MLevelDetector::ProcessSilence(Channel& channel, float* block, int32_t count)
{
    if (count <= 0)
        return;
    PrimeIfDue(channel);
    ProcessPowerStage(channel, block, count);
    // The root of a zero is itself.
    bool zeros = AllZero(block, count);
    if (!zeros)
        VectorSqrt(block, block, count);
    if (holdOn)
    {
        // The window may still hold an earlier peak, so the zero test is repeated on its output.
        ProcessHold(channel, block, count);
        zeros = AllZero(block, count);
    }
    // Custom shapes read their segment lists, which the key does not hold.
    if (attackRule >= CustomAttackRule || releaseRule >= CustomAttackRule || !zeros)
    {
        ProcessFollower(channel, block, count);
        return;
    }
    // Has to contain each value ProcessFollower reads for zero input, and has to be built before
    // the follower changes the channel. A setting newly read there needs a word here and a larger
    // kSilenceKeyWords, or runs with different settings would share a result. The three flags are
    // packed as bits 0, 1 and 2.
    const uint64_t key[kSilenceKeyWords] = {Bits(channel.envelope),
                                            Bits(channel.releaseCoefficient),
                                            Bits(channel.attackCoefficient),
                                            Bits(channel.releaseTime),
                                            channel.releaseCounter,
                                            uint64_t(uint32_t(count)),
                                            uint64_t(uint32_t(attackRule)),
                                            uint64_t(uint32_t(releaseRule)),
                                            uint64_t(uint32_t(timeRule)),
                                            uint64_t(attackLog) | uint64_t(releaseLog) << 1 |
                                                uint64_t(limitLevel) << 2,
                                            Bits(floorLevel),
                                            Bits(threshold),
                                            Bits(k),
                                            Bits(k2),
                                            Bits(release),
                                            Bits(minimumRelease),
                                            Bits(rateEntry)};
    uint64_t value[kSilenceValueWords];
    if (FindSilence(key, value))
    {
        // Relaxed is enough: the counters order no other data.
        silenceHits.fetch_add(1, std::memory_order_relaxed);
        channel.envelope = std::bit_cast<double>(value[0]);
        channel.releaseCoefficient = std::bit_cast<double>(value[1]);
        channel.releaseTime = std::bit_cast<double>(value[2]);
        channel.releaseCounter = uint8_t(value[3]);
        return;
    }
    silenceMisses.fetch_add(1, std::memory_order_relaxed);
    ProcessFollower(channel, block, count);
    value[0] = Bits(channel.envelope);
    value[1] = Bits(channel.releaseCoefficient);
    value[2] = Bits(channel.releaseTime);
    value[3] = channel.releaseCounter;
    KeepSilence(key, value);
}

// The two loads are separate, so with other threads running the pair need not belong to one
// moment.
MLevelDetector::SilenceTableCounts MLevelDetector::GetSilenceTableCounts()
{
    return {silenceHits.load(std::memory_order_relaxed), silenceMisses.load(std::memory_order_relaxed)};
}

// Empties the slots but leaves the hit and miss counts.
void MLevelDetector::ClearSilenceTable()
{
    for (SilenceSlot& slot : silenceSlots)
    {
        // A slot being written is left to its writer.
        uint32_t before = slot.sequence.load(std::memory_order_relaxed);
        // If a writer claims the slot after the load, the exchange fails and the slot keeps its
        // new content.
        if ((before & 1) == 0)
            slot.sequence.compare_exchange_strong(before, 0, std::memory_order_acq_rel);
    }
}

void MLevelDetector::PrimeChannel(Channel& channel, double power) const
{
    power = std::max(power, 0.0);
    channel.smoother = power;
    MRunningSum& rs = channel.sum;
    if (const int32_t n = rs.ring.GetCount(); n > 0)
    {
        VectorSet(rs.ring.GetData(), float(power), n);
        // Uses the value rounded to float, as stored in the ring. The running sum later subtracts
        // exactly those floats, so a sum built from the unrounded power would keep a residue.
        rs.sum = double(float(power)) * n;
        rs.writePosition = 0;
    }
    const double amplitude = std::sqrt(power);
    // Every value of the window equal: the newest, the last one written before position 0,
    // is the only entry and leaves when L new values have come.
    MRingBuffer& w = channel.window;
    if (w.length >= 1 && w.values.GetCount() >= w.length && w.deque.GetCount() >= w.length)
    {
        VectorSet(w.values.GetData(), float(amplitude), w.length);
        w.writePosition = 0;
        w.dequeHead = 0;
        w.dequeCount = 1;
        w.deque[0] = w.length - 1;
        w.newestValue = float(amplitude);
    }
    double e = amplitude;
    // The same choice as in ProcessFollower: a floor above 1e-5 takes the place of the limit at 1.
    if (floorLevel > 1e-5)
        e = std::max(e, floorLevel);
    else if (limitLevel)
        e = std::min(e, 1.0);
    channel.envelope = e;
    channel.lowestEnvelope = -1.0;
}

void MLevelDetector::FollowBlockLevel(Channel& channel, const float* power, int32_t count) const
{
    if (count <= 0)
        return;
    // Without a mean-square stage the highest power of the block counts, so a short peak is not
    // averaged away.
    const double level = rmsOff ? double(PeakAbs(power, count, 0.0f)) : BlockMean(power, count);
    // The release over the block in the amplitude domain: the power rule falls by c per sample
    // in power, the square-root rule by c in the root; the others are taken as linear.
    const double c = std::clamp(channel.releaseCoefficient, 0.0, 1.0);
    // The pow is taken again only if the coefficient or the block length changed. With c = 0.99
    // and 64 samples the factor is 0.526 for the linear case, 0.725 for the power rule and 0.276
    // for the square-root rule.
    if (c != channel.blockReleaseCoefficient || count != channel.blockReleaseCount)
    {
        const double perSample = releaseRule == PowerOnePole ? 0.5 : (releaseRule == SqrtOnePole ? 2.0 : 1.0);
        channel.blockRelease = std::pow(c, perSample * count);
        channel.blockReleaseCoefficient = c;
        channel.blockReleaseCount = count;
    }
    // The maximum is the instant attack: a louder block sets the envelope at once, a quieter one
    // lets it fall by the block's release.
    channel.envelope = std::max(std::sqrt(std::max(level, 0.0)), channel.envelope * channel.blockRelease);
    // The smoother, running sum and hold window were not advanced, so they must be rebuilt before
    // the next full pass uses them.
    channel.primeDue = true;
}

// Works in place on power. The decay runs in the same loop as the mean-square stage and shares its
// state y; it is left out when the hold window does that job.
void MLevelDetector::ProcessPowerStage(Channel& channel, float* block, int32_t count) const
{
    const bool decay = holdLength >= 1 && !holdOn;
    double y = channel.smoother;
    if (rmsOff)
    {
        if (!decay)
            return;
        for (int32_t i = 0; i < count; ++i)
        {
            // Rises at once and falls by a constant factor: with peakDecay 0.5 the input 1, 0, 0
            // gives 1, 0.5, 0.25.
            y = std::max(double(block[i]), y * peakDecay);
            block[i] = float(y);
        }
    }
    else if (trueRMS)
    {
        MRunningSum& rs = channel.sum;
        if (!decay)
        {
            rs.ProcessMean(block, block, count);
            return;
        }
        const int32_t n = rs.ring.GetCount();
        if (n <= 0)
            return; // a channel that was never initialised has no ring
        float* ring = rs.ring.GetData();
        int32_t p = rs.writePosition;
        double s = rs.sum;
        const double scale = 1.0 / n;
        for (int32_t i = 0; i < count; ++i)
        {
            const float x = block[i];
            // The oldest sample leaves the sum before its place in the ring is overwritten.
            s = s - ring[p] + x;
            ring[p] = x;
            if (++p == n)
                p = 0;
            // The 0.0 catches a sum that rounding has pushed slightly below zero, which would
            // become NaN in the square root that follows.
            y = std::max({y * peakDecay, 0.0, s * scale});
            block[i] = float(y);
        }
        rs.writePosition = p;
        rs.sum = s;
    }
    else if (decay)
    {
        // The input is scaled by 1 - g beforehand, so the loop only adds it. For non-negative
        // power the result falls at the slower of the two rates, g and peakDecay.
        VectorMultiplyConstantInPlace(block, float(rmsOneMinusG), count);
        for (int32_t i = 0; i < count; ++i)
        {
            y = std::max(rmsG * y + block[i], peakDecay * y);
            block[i] = float(y);
        }
    }
    else
    {
        y = ProcessOnePoleFloat(block, block, count, rmsOneMinusG, rmsG, y);
    }
    channel.smoother = y;
}

// Each sample enters the deque once and leaves at most once, so the cost per sample stays constant
// on average whatever the window length. With L = 3 the input 5, 3, 4, 1, 2 gives 5, 5, 5, 4, 4.
void MLevelDetector::ProcessHold(Channel& channel, float* block, int32_t count) const
{
    // A monotonic deque of ring positions: values decrease from the oldest entry to the newest,
    // so the oldest is the maximum of the last L samples.
    MRingBuffer& w = channel.window;
    const int32_t length = w.length;
    if (length < 1 || w.values.GetCount() < length || w.deque.GetCount() < length)
        return; // not configured: no window to hold in
    float* ring = w.values.GetData();
    int32_t* deque = w.deque.GetData();
    int32_t head = w.dequeHead, entries = w.dequeCount, p = w.writePosition;
    for (int32_t i = 0; i < count; ++i)
    {
        const float v = block[i];
        // The entry written L samples ago leaves the window as its place is overwritten.
        if (entries > 0 && deque[head] == p)
        {
            head = head + 1 == length ? 0 : head + 1;
            --entries;
        }
        ring[p] = v;
        while (entries > 0)
        {
            int32_t back = head + entries - 1;
            if (back >= length)
                back -= length;
            // Equal values are dropped as well: the new one stays in the window longer, so the old
            // one can no longer matter.
            if (ring[deque[back]] > v)
                break;
            --entries;
        }
        // One subtraction is enough to wrap, as head and entries are both below length here: a
        // full deque has just lost its oldest entry.
        int32_t slot = head + entries;
        if (slot >= length)
            slot -= length;
        deque[slot] = p;
        ++entries;
        w.newestValue = v;
        p = p + 1 == length ? 0 : p + 1;
        block[i] = ring[deque[head]];
    }
    w.dequeHead = head;
    w.dequeCount = entries;
    w.writePosition = p;
}

// Moves the envelope e one sample towards the input x; c is the one-pole coefficient and lx the
// logarithm of x. The log rules read and update L, the logarithm of e, while the others leave it
// stale for ProcessFollower to refresh. Falling from e = 1 to x = 0 with c = 0.9, one step gives
// 0.9 linear, 0.81 for the square root and 0.949 for the power rule.
double MLevelDetector::ApplyShape(int32_t rule, double x, double e, double c, double& L, double lx)
{
    // w is the share of the distance covered in this step; callers cap it at 1 so that it cannot
    // overshoot the input.
    auto logStep = [&](double w) {
        L += w * (lx - L);
        return std::exp(L);
    };
    switch (rule)
    {
    case LinearOnePole:
        return x + c * (e - x);
    case SqrtOnePole: {
        const double sx = std::sqrt(x), t = sx + c * (std::sqrt(e) - sx);
        return t * t;
    }
    case PowerOnePole:
        return std::sqrt(x * x + c * (e * e - x * x));
    case LogOnePole:
        L = lx + c * (L - lx);
        return std::exp(L);
    case AdaptiveLogA:
        // The step grows with the distance still to go: for x - e = 0.5 and c = 0.9 it is 1.4 *
        // 0.1 = 0.14 here and 2.9 * 0.1 = 0.29 in AdaptiveLogB.
        return logStep(std::min((0.9 + x - e) * (1 - c), 1.0));
    case AdaptiveLogB:
        return logStep(std::min((1 - c) * (4 * (x - e) + 0.9), 1.0));
    case AdaptiveLogC:
        return logStep(std::min((0.9 + e - x) * (1 - c), 1.0));
    case AdaptiveLogD: {
        // Constant at 0.9 for distances below about 0.095, then rising; at a distance of 1 it is
        // 2.8, and its square multiplies the step by 7.84.
        const double m = std::max(2.1 * (e - x) + 0.7, 0.9);
        return logStep(std::min((1 - c) * m * m, 1.0));
    }
    case CustomAttackRule:
    case CustomAttackLogRule: {
        // The shape is read at the distance between input and envelope, and its square scales the
        // step. The 1e-10 keeps the envelope creeping where the curve is 0.
        const double d = x - e, v = attackSegments.Value(d);
        const double w = std::min((v * v + 1e-10) * (1 - c), 1.0);
        return rule == CustomAttackRule ? e + w * d : logStep(w);
    }
    default: { // custom release, plain or logarithmic
        const double d = e - x, v = releaseSegments.Value(d);
        const double w = std::min((v * v + 1e-10) * (1 - c), 1.0);
        return rule == CustomReleaseRule ? e - w * d : logStep(w);
    }
    }
}

// Called once per sample with the new envelope. The counter lives in the channel, so the 16-sample
// rhythm carries on across block borders.
double MLevelDetector::NextReleaseCoefficient(Channel& channel, double coefficient, double e) const
{
    if (timeRule == KeepCoefficient)
        return coefficient;
    if (++channel.releaseCounter < kReleaseUpdateInterval)
        return coefficient;
    channel.releaseCounter = 0;
    double t = channel.releaseTime;
    switch (timeRule)
    {
    case AutomaticRule:
        // The time itself drifts, up above the threshold and down below it, faster the further
        // away the level is. With threshold 0.3, level 0.8 and k2 = 1.6 an update adds 0.8
        // samples.
        t = e > threshold ? std::min(t + (e - threshold) * k2, release)
                          : std::max(t - (threshold - e) * k2, minimumRelease);
        channel.releaseTime = t;
        break;
    case AutomaticFastRule:
        t = e > threshold ? std::min(t + k2, release) : std::max(t + k, minimumRelease);
        channel.releaseTime = t;
        break;
    case Linear1Rule:
        t = ((e > threshold ? std::sqrt((e - threshold) * k) * k2 : 0.0) + minimumRelease) * rateEntry;
        break;
    // The lower bound matters for Opto, whose slope is negative and goes on above level 1:
    // threshold 0.5, release 0.1 and minimum 0.01 give k = -0.18, and at level 1.5 the sum is
    // -0.08, which becomes 0.0001 s.
    case LinearThresholdRule:
        t = std::max((e > threshold ? std::min(e - threshold, 1.0) * k : 0.0) + minimumRelease, 0.0001) *
            rateEntry;
        break;
    default: // LinearZeroRule
        // With a threshold of 0 the line covers levels 0 to 1, so capping the level at 1 keeps the
        // time between its two end points.
        t = (std::min(e, 1.0) * k + minimumRelease) * rateEntry;
        break;
    }
    return Coefficient(t);
}

void MLevelDetector::ProcessFollower(Channel& channel, float* block, int32_t count)
{
    const bool needLog = attackLog || releaseLog;
    double e = channel.envelope;
    double coefficient = channel.releaseCoefficient;
    const double attack = channel.attackCoefficient;
    // L is rebuilt from the envelope on each call and is not part of the channel's state. The
    // small offset keeps the logarithm finite at 0.
    double L = needLog ? std::log(e + 1e-15) : 0.0;
    alignas(32) float logs[kChunk];
    for (int32_t start = 0; start < count; start += kChunk)
    {
        const int32_t n = std::min(kChunk, count - start);
        float* x = block + start;
        if (needLog)
        {
            // The logarithms are taken for the whole chunk before the loop overwrites x with
            // envelope values.
            VectorAddConstant(logs, x, 1e-15f, n);
            VectorNaturalLog(logs, logs, n);
        }
        for (int32_t i = 0; i < n; ++i)
        {
            const double v = x[i];
            const double lx = needLog ? double(logs[i]) : 0.0;
            // An input equal to the envelope takes the release rule.
            const bool attackStep = e < v;
            double r = attackStep ? ApplyShape(attackRule, v, e, attack, L, lx)
                                  : ApplyShape(releaseRule, v, e, coefficient, L, lx);
            if (floorLevel <= 1e-5)
            {
                if (limitLevel)
                    r = std::min(r, 1.0);
            }
            else
                r = std::max(r, floorLevel);
            // If the rule just used is linear while the other direction is logarithmic, L no
            // longer matches the envelope and must be renewed before the direction changes. Where
            // both are logarithmic, ApplyShape has kept it up to date.
            if (attackStep ? (!attackLog && releaseLog) : (!releaseLog && attackLog))
                L = std::log(r + 1e-15);
            // Runs after the floor and limit, so the release time follows the level that is
            // actually output, and the new coefficient applies from the next sample.
            coefficient = NextReleaseCoefficient(channel, coefficient, r);
            e = r;
            x[i] = float(e);
        }
    }
    channel.envelope = e;
    channel.releaseCoefficient = coefficient;
}
