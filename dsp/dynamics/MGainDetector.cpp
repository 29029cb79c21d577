/*
 * Turns the level of a signal, or of a side chain, into a gain per sample through a transfer curve
 * and applies it. Setup folds the settings into a few weights and builds the curve segments;
 * Process chooses the source and puts the dry or delayed signal into the outputs; ProcessLinked
 * mixes the channels' levels and has ComputeChannelGain replace them by gains in the same block,
 * then multiplies the outputs. Each channel record carries its own envelope, delay and work
 * buffers. The array at the end keeps up to two records in inline room and more on the heap, and
 * moves them bytewise.
 */
#include "dsp/dynamics/MGainDetector.h"

#include "core/containers/MPointerTable.h"
#include "dsp/store/MStoreAttributes.h"
#include "kernels/small/SmallVectorOps.h"
#include "kernels/vectorlib/VectorLib.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
constexpr int32_t kChunk = 1024; // stack scratch limit, in samples

bool IsOne(double v)
{
    return std::fabs(v - 1) < 1e-10;
}

// Histories grow to n (power-of-two capacities) and never shrink here.
float* Grow(MArray<float, 0, true>& a, int32_t n)
{
    if (a.GetCount() < n)
        a.SetCount(n);
    return a.GetData();
}

// A working block is written before it is read in every block: room for n samples, left
// uncleared, so a set-up for long pieces touches only what the blocks reach.
float* GrowRoom(MArray<float, 0, true>& a, int32_t n)
{
    if (a.GetCapacity() < n)
        a.SetCapacity(n);
    return a.GetData();
}

// Rewrites the points in place, so a curve handed to Setup must be in linear levels each time; a
// second pass over the same points would take the logarithm or root twice.
void TransformCurve(MEnvelope& curve, int32_t domain)
{
    for (int32_t i = 0; i < curve.GetPointCount(); ++i)
    {
        MEnvelopePoint& p = curve.GetPoint(i);
        if (domain == MGainDetector::LogarithmicDomain)
        {
            // The floor turns a point at zero into ln(1e-30), about -69, instead of minus
            // infinity, well inside the range set below.
            p.x = std::log(std::max(p.x, 1e-30));
            p.y = std::log(std::max(p.y, 1e-30));
        }
        else
        {
            p.x = std::sqrt(std::max(p.x, 0.0));
            p.y = std::sqrt(std::max(p.y, 0.0));
        }
    }
    if (domain == MGainDetector::LogarithmicDomain)
    {
        curve.MinX = curve.MinY = -690;
        curve.MaxX = curve.MaxY = 690;
        curve.Normalize();
    }
    curve.AdvanceCounter();
}
} // namespace

// --- records ---

void MDetectorChannel::Release()
{
    MLevelDetector::Channel::Release();
    levelHistory.Free();
    gainHistory.Free();
}

// Frees what the record owns but leaves the record itself alive; the array calls this before it
// runs the destructor.
void MGainDetector::Channel::Release()
{
    MDetectorChannel::Release();
    sideChain.eq.reset();
    sideChainBuffer.Free();
    delay.storage.Free();
    delay.length = delay.requestedLength = delay.writePosition = delay.reserved = 0;
    gainBlock.Free();
}

// --- settings ---

MGainDetector::Settings::Settings(int32_t curvePoints, bool secondCurve)
{
    Curve.ReservePoints(curvePoints);
    if (secondCurve)
        SecondCurve.ReservePoints(curvePoints);
}

MGainDetector::MGainDetector(int32_t curvePoints, bool secondCurve)
{
    transferSegments.Reserve(curvePoints);
    if (secondCurve)
        secondSegments.Reserve(curvePoints);
}

void MGainDetector::StoreLoad(const MStoreContext& context, bool storeFilterValues)
{
    StoreLoadRealAlways(context, "LinkChannels", LinkChannels);
    StoreLoadSwitchAlways(context, "SideChainPlay", SideChainPlay);
    StoreLoadSwitchAlways(context, "SideChainSecondaryChannel", SideChainSecondaryChannel);
    StoreLoadIntegerAlways(context, "LookAheadDelay", LookAheadDelay);
    StoreLoadSwitch(context, "TrueRMS", TrueRMS, true);
    StoreLoadSwitch(context, "SuperFastAttack", SuperFastAttack, false);
    if (!context.IsSaving())
    {
        // Clamped on loading alone: a stored link of 1.7 becomes 1, which then takes the fully
        // linked road.
        LinkChannels = std::clamp(LinkChannels, 0.0, 1.0);
        // A stored delay sizes a buffer per channel: keep it to what a look-ahead can be.
        LookAheadDelay = std::clamp(LookAheadDelay, 0, kMaxLookAhead);
    }
    sideChain.StoreLoad(context, storeFilterValues);
}

// Has to run again after a change to the settings or to this object's own switches, because
// processing reads the values derived here. It also changes the record it is given: the switches
// are written in and the curves may be transformed.
void MGainDetector::Setup(Settings& s)
{
    s.TrueRMS = TrueRMS;
    s.FloorLevel = SuperFastAttack ? s.Threshold : 0;
    MLevelDetector::Setup(s);
    mix = s.Mix;
    oneMinusMix = 1 - s.Mix;
    inputGain = s.InputGain;
    outputGain = s.OutputGain;
    if (s.AutoGain > 1e-8 && s.Curve.GetPointCount() > 0)
    {
        // Through the transfer list, which is built again below: no temporary list to allocate.
        transferSegments.Build(s.Curve, false, true);
        // The curve's output for an input level of 1 sets the make-up. At 0.5 a full AutoGain
        // doubles the output gain, and an AutoGain of 0.5 gives 0.5 / 0.5 + 1 - 0.5 = 1.5. This
        // must precede TransformCurve, since 1.0 is a linear level. The floor limits the make-up
        // factor to 100000.
        const double v = std::max(transferSegments.Value(1.0), 1e-5);
        outputGain *= s.AutoGain / v + 1 - s.AutoGain;
    }
    // The weight of the processed signal before the mix is kept apart, so that a gliding mix can
    // scale it per sample; outputWeight is the same with the fixed mix included.
    weightPerMix = inputGain * s.GainScale * outputGain;
    if (s.InvertGain)
        weightPerMix = -weightPerMix;
    outputWeight = s.Mix * weightPerMix;
    // A set-up ends any glide: the mix stands at its new value from the next sample.
    mixStep = 0;
    curveDomain = s.CurveDomain;
    if (curveDomain == LogarithmicDomain || curveDomain == SquareRootDomain)
    {
        TransformCurve(s.Curve, curveDomain);
        if (s.UseSecondCurve)
            TransformCurve(s.SecondCurve, curveDomain);
    }
    transferSegments.Build(s.Curve, false, true);
    if (s.UseSecondCurve)
    {
        // The first curve has already been transformed here, so the copy is in the right domain
        // without another pass.
        if (s.SecondCurve.GetPointCount() == 0)
            s.SecondCurve.CopyFrom(s.Curve);
        secondSegments.Build(s.SecondCurve, false, false);
    }
    if (staticGain)
    {
        lookAheadActive = false;
        return;
    }
    sideChain.SetEqOwner(owner);
    sideChain.UpdateBandLimits(s.SampleRate);
    lookAheadActive = LookAheadDelay > 0;
    secondaryChannel = SideChainSecondaryChannel;
}

// --- channels ---

void MGainDetector::EmptyDelay(Channel& channel)
{
    // A reserved line keeps its storage: switching the look-ahead off and on again happens on
    // the audio thread.
    if (channel.delay.reserved > 0)
        channel.delay.storage.DeleteAll(false, false);
    else
        channel.delay.storage.Free();
    channel.delay.length = channel.delay.requestedLength = channel.delay.writePosition = 0;
}

// Leaves the delay with a length of zero; ConfigureChannel gives it its length again.
void MGainDetector::ResetChannel(Channel& channel)
{
    ResetChannelState(channel);
    sideChain.ResetChannel(channel.sideChain);
    sideChain.PrepareChannel(channel.sideChain);
    EmptyDelay(channel);
}

void MGainDetector::ConfigureChannel(Channel& channel)
{
    MLevelDetector::ConfigureChannel(channel);
    if (staticGain)
        return;
    if (LookAheadDelay > 0)
        channel.delay.SetLength(LookAheadDelay);
    else
        EmptyDelay(channel);
}

void MGainDetector::ReserveChannel(Channel& channel, int32_t lookAhead, int32_t hold, int32_t rms)
{
    channel.delay.Reserve(lookAhead);
    channel.window.Reserve(hold);
    channel.sum.Reserve(rms);
}

// With full linking channel 0 alone does the detecting, so the others restart from a clean state.
// Otherwise they take over channel 0's envelope and carry on from the same level instead of from a
// stale one.
void MGainDetector::SyncChannels(int32_t count, Channel* const* channels)
{
    if (count < 1)
        return;
    for (int32_t i = 1; i < count; ++i)
    {
        if (IsOne(LinkChannels))
            ResetChannel(*channels[i]);
        else
        {
            channels[i]->envelope = channels[0]->envelope;
            channels[i]->releaseTime = channels[0]->releaseTime;
        }
    }
}

// True once every envelope is below 1e-5, or at once for a static gain, which has no tail. The
// first channel above that ends the search, so the records of later channels wait for the next
// call.
bool MGainDetector::IsSettled(int32_t count, Channel* const* channels)
{
    if (staticGain)
        return true;
    for (int32_t i = 0; i < count; ++i)
    {
        Channel& c = *channels[i];
        // The record follows the envelope both ways; an envelope still at or above 1e-5 has a
        // release tail ahead of it (silence makes it fall), whether or not it moved since the
        // last call.
        if (c.envelope > c.lowestEnvelope || c.envelope < c.lowestEnvelope - 1e-8)
            c.lowestEnvelope = c.envelope;
        if (c.envelope >= 1e-5)
            return false;
    }
    return true;
}

// Makes the room ahead of processing, so that blocks of up to count samples find their buffers
// large enough. A history takes memory only while it is switched on.
void MGainDetector::PrepareBuffers(Channel& channel, int32_t count)
{
    GrowRoom(channel.gainBlock, count);
    GrowRoom(channel.sideChainBuffer, count);
    if (levelHistoryOn)
        Grow(channel.levelHistory, count);
    if (gainHistoryOn)
        Grow(channel.gainHistory, count);
}

// --- block processing ---

void MGainDetector::Process(const float* const* inputs, float* const* outputs,
                            const float* const* sideChainInputs, int32_t n, int32_t c,
                            Channel* const* channels, bool writeGain)
{
    if (n <= 0 || c <= 0)
        return;
    // The pointer table below lives on the stack with kMaxChannels entries; channels beyond that
    // are left unprocessed.
    c = std::min(c, kMaxChannels);
    if (staticGain) [[unlikely]]
    {
        // Dry share plus weighted wet share: a mix of 0.5 and a weightPerMix of 0.5 give 0.5 +
        // 0.25 = 0.75.
        const float g = float(1 - mix + outputWeight);
        for (int32_t i = 0; i < c; ++i)
        {
            if (mixStep != 0)
                // The gain 1 + m (w - 1) with the mix m gliding.
                for (int32_t k = 0; k < n; ++k)
                {
                    const float gk = float(1 + (mix + mixStep * k) * (weightPerMix - 1));
                    outputs[i][k] = writeGain ? gk : inputs[i][k] * gk;
                }
            else if (writeGain)
                VectorSet(outputs[i], g, n);
            else
                VectorMultiplyConstant(outputs[i], inputs[i], g, n);
        }
        lookAheadActive = false;
        ClearChannelOutputs(*channels[0], n);
        return;
    }
    const float* source[kMaxChannels];
    // The second input set replaces the main one for detection alone; the gains still go onto the
    // main signal. A null set falls back to the main inputs.
    const float* const* from = secondaryChannel && sideChainInputs ? sideChainInputs : inputs;
    MPointerTable::Copy(from, c, source);

    if (sideChain.IsActive() || SideChainPlay) [[unlikely]]
    {
        for (int32_t i = 0; i < c; ++i)
        {
            float* buffer = GrowRoom(channels[i]->sideChainBuffer, n);
            sideChain.Process(channels[i]->sideChain, source[i], buffer, n, !SideChainPlay);
            source[i] = buffer;
        }
    }
    if (lookAheadActive) [[unlikely]]
    {
        // Per channel: a host may process some channels in place and others not.
        for (int32_t i = 0; i < c; ++i)
        {
            // The delay below overwrites the outputs before the detector has read its source, so a
            // source that shares its output's memory is copied aside first. A source from the side
            // chain already sits in the same buffer and is passed over here.
            if (source[i] != outputs[i])
                continue;
            float* buffer = GrowRoom(channels[i]->sideChainBuffer, n);
            VectorCopy(buffer, outputs[i], n);
            source[i] = buffer;
        }
        if (!writeGain)
        {
            // Just the audible path is delayed. The detector reads the undelayed source, so a gain
            // starts to move before the peak that caused it reaches the output.
            for (int32_t i = 0; i < c; ++i)
                channels[i]->delay.Process(inputs[i], outputs[i], n);
        }
    }
    else if (!writeGain)
    {
        // ProcessLinked multiplies the outputs in place, so the input has to be there first.
        for (int32_t i = 0; i < c; ++i)
            if (inputs[i] != outputs[i])
                VectorCopy(outputs[i], inputs[i], n);
    }
    ProcessLinked(source, outputs, n, c, channels, LinkChannels, writeGain);
    if (!writeGain && sideChain.EnabledSideChain && SideChainPlay) [[unlikely]]
    {
        // Listening to the side chain replaces the processed signal, yet the detector has run as
        // usual and its envelope and histories are up to date.
        for (int32_t i = 0; i < c; ++i)
            if (source[i] != outputs[i])
                VectorCopy(outputs[i], source[i], n);
    }
}

// Expects the signal to be scaled in outputs already, unless writeGain is set; x is read for the
// levels alone. With writeGain the outputs receive the gains themselves.
void MGainDetector::ProcessLinked(const float* const* x, float* const* outputs, int32_t n, int32_t c,
                                  Channel* const* channels, double link, bool writeGain)
{
    if (n <= 0 || c <= 0)
        return;
    c = std::min(c, kMaxChannels);
    const double g = inputGain;
    // Detection works on squared samples, so the input gain enters squared too.
    const double scale = Detect ? g * g : g;
    int32_t gainChannels = c; // channels with a gain block of their own
    if (IsOne(link))
    {
        float* t = GrowRoom(channels[0]->gainBlock, n);
        // The mean of the squares: samples of 0.6 and 0.8 give (0.36 + 0.64) / 2 = 0.5 at an input
        // gain of 1, and this one block drives all channels.
        if (Detect)
            SumOfSquaresScaled(t, x, c, n, float(g * g / c));
        else
        {
            VectorMove(t, x[0], n);
            for (int32_t j = 1; j < c; ++j)
                AddBlock(t, x[j], n);
            VectorMultiplyConstantInPlace(t, float(g / c), n);
        }
        ComputeChannelGain(*channels[0], t, n, writeGain);
        linkedChannelCount = 1;
        gainChannels = 1;
    }
    else
    {
        const bool independent = c == 1 || std::fabs(link) < 1e-10;
        const double mu = link / c;
        // The weights of all channels add up to 1 before scaling. A link of 0.5 on two channels
        // gives 0.75 for the own channel and 0.25 for the other, so squares of 0.36 and 0.64
        // become 0.43 and 0.57. An independent channel keeps its full level.
        const float own = float((independent ? 1.0 : 1 - link + mu) * scale), other = float(mu * scale);
        linkedChannelCount = c;
        // Every channel's gain is computed before any is applied: with in-place buffers a
        // source block may be another channel's output.
        for (int32_t i = 0; i < c; ++i)
        {
            float* t = GrowRoom(channels[i]->gainBlock, n);
            if (Detect)
                MultiplyScaled(t, x[i], x[i], n, own);
            else
                VectorMultiplyConstant(t, x[i], own, n);
            for (int32_t j = 0; j < c && !independent; ++j)
            {
                if (j == i)
                    continue;
                if (Detect)
                    AddMultiplyScaled(t, x[j], x[j], n, other);
                else
                    AddScaled(t, x[j], n, other);
            }
            ComputeChannelGain(*channels[i], t, n, writeGain);
        }
    }
    // Gains of exactly one leave the samples as they are.
    if (!writeGain && PassesInput())
        return;
    for (int32_t i = 0; i < c; ++i)
    {
        // With full linking the other channels' gain blocks were not filled, so all of them read
        // channel 0's.
        const float* gains = channels[gainChannels == 1 ? 0 : i]->gainBlock.GetData();
        if (writeGain)
            VectorMove(outputs[i], gains, n);
        else
            VectorMultiplyInPlace(outputs[i], gains, n);
    }
}

// levels is input and output: it arrives with the mixed levels and leaves with gains. With a mix
// of zero and gainsRead false it is left without valid gains, and the caller must not use it.
void MGainDetector::ComputeChannelGain(Channel& channel, float* levels, int32_t n, bool gainsRead)
{
    if (n <= 0)
        return;
    // At mix zero every gain is exactly one, whatever the curve and the level: the detector
    // only follows the level at block rate then (the level history shows that), so a mix
    // moving away starts near the level the full detector would hold.
    const bool passes = PassesInput();
    if (!Detect)
    {
        // Without detection the signal itself is the level. The floor lifts zero and negative
        // samples to a small positive value, which the logarithm and the division later need.
        VectorThresholdBelow(levels, 1e-15f, n);
        channel.envelope = levels[n - 1];
    }
    else if (passes)
        FollowBlockLevel(channel, levels, n);
    else
        MLevelDetector::Process(channel, levels, n);
    if (levelHistoryOn)
    {
        // Copied before the curve is applied, because that step overwrites the levels with gains.
        float* history = Grow(channel.levelHistory, n);
        if (Detect && passes)
            VectorSet(history, float(channel.envelope), n);
        else
            VectorCopy(history, levels, n);
    }
    float* gainHistory = gainHistoryOn ? Grow(channel.gainHistory, n) : nullptr;
    if (passes)
    {
        // Gains of exactly one leave the samples as they are: only a caller that takes the gains
        // reads them.
        if (gainsRead)
            VectorSet(levels, 1.0f, n);
        if (gainHistory)
            VectorSet(gainHistory, 1.0f, n);
        return;
    }
    ApplyTransferCurve(levels, gainHistory, n);
}

// Apart from ComputeChannelGain: its work buffer makes a large stack frame that the road at a
// mix of zero does not pay for.
[[gnu::noinline]] void MGainDetector::ApplyTransferCurve(float* levels, float* gainHistory, int32_t n)
{
    // The offset keeps the division below away from zero: in silence it divides by 1e-15, and
    // without a curve the gain comes out as 1.
    VectorAddConstant(levels, levels, 1e-15f, n);
    const bool curve = transferSegments.IsBuilt();
    const float m = float(mix), dry = float(oneMinusMix), w = float(outputWeight);
    alignas(32) float t[kChunk];
    for (int32_t start = 0; start < n; start += kChunk)
    {
        const int32_t len = std::min(kChunk, n - start);
        float* l = levels + start;
        switch (curveDomain)
        {
        case LinearDomain:
            VectorCopy(t, l, len);
            if (curve)
                transferSegments.EvaluateBlock(t, l, len);
            break;
        case SquareRootDomain:
            // The curve's points were moved to the root domain in Setup, so the level must go the
            // same way before the look-up and be squared afterwards. A level of 0.25 is looked up
            // at 0.5.
            VectorSqrt(t, l, len);
            if (curve)
                transferSegments.EvaluateBlock(t, t, len);
            VectorSquareInPlace(t, len);
            break;
        default:
            VectorNaturalLog(t, l, len);
            if (curve)
                transferSegments.EvaluateBlock(t, t, len);
            VectorExponential(t, t, len);
            break;
        }
        // For example, a level of 0.1 that the curve maps to 0.05 gives a gain of 0.5. With a mix
        // of 0.5 and a weightPerMix of 1 the final value is 0.5 x 0.5 + 0.5 = 0.75.
        VectorDivide(l, t, l, len); // the gain: output level over input level
        if (mixStep != 0) [[unlikely]]
        {
            // The mix glides: each sample's gain mixed with its own mix.
            for (int32_t k = 0; k < len; ++k)
            {
                // Counts from the start of the block, not of the chunk, so the glide has no step
                // at a chunk border.
                const double mk = mix + mixStep * (start + k);
                // The history shows the curve's gain with the mix but without input, output or
                // make-up gain; these enter in the next statement.
                if (gainHistory)
                    gainHistory[start + k] = float(l[k] * mk + (1 - mk));
                l[k] = float(l[k] * mk * weightPerMix + (1 - mk));
            }
            continue;
        }
        // Must come before the next scaling, which overwrites the bare curve gains in l.
        if (gainHistory)
            ScaleOffset(gainHistory + start, l, len, m, dry);
        ScaleOffset(l, l, len, w, dry);
    }
}

// Fills the histories with a neutral picture, level 0 and gain 1, for roads on which no detector
// runs, so that a display does not show old data.
void MGainDetector::ClearChannelOutputs(Channel& channel, int32_t n)
{
    linkedChannelCount = 1;
    if (n <= 0)
        return;
    if (levelHistoryOn)
        VectorZero(Grow(channel.levelHistory, n), n);
    if (gainHistoryOn)
        VectorSet(Grow(channel.gainHistory, n), 1.0f, n);
}

// Feeds n samples of silence to the detector, so the envelope falls as it would in a pause. The
// detailed road runs when the level history needs a value per sample; otherwise ProcessSilence
// does the work.
void MGainDetector::ProcessSilentChannel(Channel& channel, int32_t n)
{
    if (n <= 0)
        return;
    float* levelHistory = levelHistoryOn ? Grow(channel.levelHistory, n) : nullptr;
    if (Detect)
    {
        alignas(32) float z[kChunk];
        for (int32_t start = 0; start < n; start += kChunk)
        {
            const int32_t len = std::min(kChunk, n - start);
            // Cleared for every chunk, because the detector writes its levels over the zeros.
            VectorZero(z, len);
            if (levelHistory)
            {
                MLevelDetector::Process(channel, z, len);
                VectorCopy(levelHistory + start, z, len);
            }
            else
                ProcessSilence(channel, z, len);
        }
    }
    else
    {
        channel.envelope = 0;
        if (levelHistory)
            VectorZero(levelHistory, n);
    }
    if (gainHistoryOn)
        VectorSet(Grow(channel.gainHistory, n), 1.0f, n);
}

// Does not wipe the envelopes: it grows the buffers, resets an active side chain and then passes
// blockSize samples of silence through the detectors. A static gain has nothing to reset.
void MGainDetector::Reset(int32_t blockSize, int32_t c, Channel* const* channels)
{
    if (staticGain || c <= 0)
        return;
    c = std::min(c, kMaxChannels);
    for (int32_t i = 0; i < c; ++i)
    {
        if (sideChain.IsActive())
            sideChain.ResetChannel(channels[i]->sideChain);
        PrepareBuffers(*channels[i], blockSize);
    }
    if (IsOne(LinkChannels))
    {
        // Under full linking just channel 0's detector is in use, so it alone is run.
        linkedChannelCount = 1;
        ProcessSilentChannel(*channels[0], blockSize);
        return;
    }
    linkedChannelCount = c;
    for (int32_t i = 0; i < c; ++i)
        ProcessSilentChannel(*channels[i], blockSize);
}

// --- channel array ---

void MGainDetectorChannelArray::Destroy(int32_t from, int32_t to)
{
    for (int32_t i = from; i < to; ++i)
    {
        // The records live in raw storage, so the destructor is called by hand, after Release has
        // given up the buffers.
        data[i].Release();
        data[i].~Channel();
    }
}

// The records are moved with memcpy, after which a ring that uses the room inside its own record
// would still point to the old address. This has to follow every move.
void MGainDetectorChannelArray::Relink()
{
    for (int32_t i = 0; i < count; ++i)
        data[i].sum.ring.RelinkInlineRoom();
}

// With forget set the records are dropped without being destroyed, for the case that their
// contents now belong elsewhere. Without freeStorage the capacity stays for later use.
void MGainDetectorChannelArray::Clear(bool forget, bool freeStorage)
{
    if (data && !forget)
        Destroy(0, count);
    count = 0;
    if (freeStorage && data)
    {
        // A capacity above 2 marks a heap block; up to 2 the data pointer refers to the inline
        // room, which must not be passed to free.
        if (capacity > 2)
            std::free(data);
        data = nullptr;
        capacity = 0;
    }
}

// A count above the present one is ignored. An equal count destroys nothing but may still trim the
// capacity.
void MGainDetectorChannelArray::Truncate(int32_t newCount, bool forget)
{
    if (newCount > count)
        return;
    const int32_t c = std::max(newCount, 0);
    if (!forget)
        Destroy(c, count);
    // Lowered before the capacity changes, so the move copies surviving records alone.
    count = c;
    const int32_t wanted = MArrayPreferredCapacity(c, 2);
    if (wanted != capacity)
        SetCapacity(wanted);
}

// Switches between no storage, inline room and heap. A capacity below the count destroys the
// surplus records first. Pointers to records do not survive a change of storage.
void MGainDetectorChannelArray::SetCapacity(int32_t c)
{
    using Channel = MGainDetector::Channel;
    c = std::max(c, 0);
    if (c < count)
        Truncate(c, false);
    if (c == 0)
    {
        if (capacity > 2)
            std::free(data);
        data = nullptr;
        capacity = 0;
        return;
    }
    if (c > 2)
    {
        if (capacity == c)
            return;
        // aligned_alloc wants a size that is a multiple of the alignment, so the byte count is
        // rounded up to the next 32: 1000 becomes 1024.
        Channel* block =
            static_cast<Channel*>(std::aligned_alloc(32, ((sizeof(Channel) * size_t(c)) + 31) & ~size_t(31)));
        if (!block)
            throw std::bad_alloc();
        // A bytewise move: the new block takes over the records with all they own, and the old
        // block is freed without destructors, which would otherwise release buffers still in use.
        if (count > 0)
            std::memcpy(static_cast<void*>(block), static_cast<const void*>(data),
                        sizeof(Channel) * size_t(count));
        if (capacity > 2)
            std::free(data);
        data = block;
    }
    else if (capacity > 2 || !data)
    {
        // Back from the heap to the inline room. The copy comes before the free, and at most two
        // records are left to move at this point.
        if (count > 0)
            std::memcpy(static_cast<void*>(Room()), static_cast<const void*>(data),
                        sizeof(Channel) * size_t(count));
        if (capacity > 2)
            std::free(data);
        data = Room();
    }
    capacity = c;
    Relink();
}

// Shrinking goes through Truncate, which destroys the surplus; growing may move the existing
// records, so pointers to them have to be fetched again.
void MGainDetectorChannelArray::Resize(int32_t newCount)
{
    if (newCount <= count)
    {
        Truncate(newCount, false);
        return;
    }
    if (newCount > capacity)
        SetCapacity(MArrayPreferredCapacity(newCount, 2));
    // The count rises after each record has been constructed and initialised, so it covers
    // finished records alone, even if a later one throws.
    for (; count < newCount; ++count)
        (new (&data[count]) MGainDetector::Channel())->Init();
}
