// The block frame around the plug-in's processing: sleep on silence, the busy road, chunks,
// transport, bypass crossfade, oversampling, limiter and the dry history. Audio thread: no
// allocation, no lock waits, no host calls.

#include "plugin/MAudioPlugin.h"
#include "plugin/frame/MAudioPluginHosted.h"
#include "core/threads/MNoWaitScope.h"
#include "core/threads/MTryLock.h"

#include "core/errors/MException.h"
#include "dsp/dynamics/MGainMatcher.h"
#include "kernels/small/SmallVectorOps.h"
#include "plugin/MAudioPluginInterface.h"
#include "plugin/MPluginDefinition.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float kSilence = 1e-8f;
constexpr float kOutputLimit = 100000.0f;
constexpr double kLimiterThreshold = 0.9942600727081299; // -0.05 dB

bool ChannelSilent(const float* channel, int32_t frames)
{
    return !AnyAbsAtLeast(channel, frames, kSilence);
}

// Limits each of the channels whose peak lies beyond the output limit.
void ClampLoudChannels(float* const* channels, int32_t count, const float* peaks, int32_t frames)
{
    for (int32_t c = 0; c < count; ++c)
        if (peaks[c] > kOutputLimit)
            ClampBlock(channels[c], channels[c], frames, -kOutputLimit, kOutputLimit);
}

// The output limit over any layout, the channels of a bus in groups of up to eight; true when
// every channel is silent.
[[gnu::noinline]] bool ClampChannelGroups(float** outputs, int32_t buses, int32_t stride, int32_t channels,
                                          int32_t frames)
{
    constexpr int32_t kGroup = 8;
    float peaks[kGroup];
    bool silent = true;
    for (int32_t b = 0; b < buses; ++b)
        for (int32_t first = 0; first < channels; first += kGroup)
        {
            float** group = outputs + b * stride + first;
            const int32_t n = std::min(kGroup, channels - first);
            PeakAbsChannels(group, n, frames, peaks);
            ClampLoudChannels(group, n, peaks, frames);
            for (int32_t c = 0; c < n; ++c)
                silent = silent && peaks[c] < kSilence;
        }
    return silent;
}

// The block's shared hold on ProcessingLock and StateLock when they are not the gated pair
// (each lock tried). Never waits.
class BlockHold
{
public:
    BlockHold(MLock& processing, MLock& state)
    {
        if (!processing.Acquire(false, MLockGuard::Shared, false))
            return;
        m_processing = &processing;
        if (!state.Acquire(false, MLockGuard::Shared, false))
            return;
        m_state = &state;
    }
    ~BlockHold()
    {
        if (m_state)
            m_state->Release(MLockGuard::Shared);
        if (m_processing)
            m_processing->Release(MLockGuard::Shared);
    }
    BlockHold(const BlockHold&) = delete;
    BlockHold& operator=(const BlockHold&) = delete;
    bool Held() const { return m_state != nullptr; }

private:
    MLock* m_processing = nullptr;
    MLock* m_state = nullptr;
};

// The playing bit as given, the change bit when it started or stopped, the jump bit when the
// position moved more than two beats; gives the position the next block compares with.
[[gnu::always_inline]] inline double SetPlaybackFlags(MPlaybackInfo& t, uint8_t given, uint8_t wasPlaying,
                                                      double previous)
{
    const uint8_t playing = given & MPlaybackInfo::Playing;
    uint8_t flags = playing;
    if ((given & MPlaybackInfo::PlayingChanged) || playing != wasPlaying)
        flags |= MPlaybackInfo::PlayingChanged;
    if ((given & MPlaybackInfo::Jumped) || std::fabs(t.position - previous) > 2.0)
        flags |= MPlaybackInfo::Jumped;
    t.flags = flags;
    return t.position;
}

// Whether an input of a stereo bus is also an output.
[[gnu::always_inline]] inline bool StereoInPlace(float* const* inputs, float* const* outputs)
{
    return (inputs[0] && (inputs[0] == outputs[0] || inputs[0] == outputs[1])) ||
           (inputs[1] && (inputs[1] == outputs[0] || inputs[1] == outputs[1]));
}
// Whether a non-null input channel is also an output channel.
[[gnu::noinline]] bool AnyInputIsOutput(float* const* inputs, int32_t inSlots, float* const* outputs,
                                        int32_t outSlots)
{
    for (int32_t i = 0; i < inSlots; ++i)
        if (inputs[i])
            for (int32_t o = 0; o < outSlots; ++o)
                if (inputs[i] == outputs[o])
                    return true;
    return false;
}
// The mid/side, swap and single-channel modes may rewrite input channels in place; the
// surround modes (what hosted modules run in) only repack the pointers.
bool RewritesInputs(int32_t mode)
{
    return mode != 0 && mode <= 10;
}
} // namespace

MPlaybackInfo MAudioPlugin::ContinuationOf(const MPlaybackInfo& record)
{
    MPlaybackInfo next;
    next.numerator = record.numerator;
    next.denominator = record.denominator;
    next.loopStart = record.loopStart;
    next.loopEnd = record.loopEnd;
    next.flags = uint8_t(record.flags & MPlaybackInfo::Playing);
    return next;
}

double MAudioPlugin::BarStartOf(double position, int32_t numerator)
{
    const int64_t whole = int64_t(position);
    // The 32-bit division is several times quicker, and song positions fit it.
    if (whole >= 0 && whole <= INT32_MAX && numerator > 0)
        return double(whole - int32_t(whole) % numerator);
    return double(whole - whole % numerator);
}

void MAudioPlugin::OffsetChannels(float* const* source, float** destination, int32_t slots, int32_t offset)
{
    for (int32_t s = 0; s < slots; ++s)
        destination[s] = source[s] ? source[s] + offset : nullptr;
}

void MAudioPlugin::Wake()
{
    // Nothing played while asleep: what was changed meanwhile plays from the first sample, as
    // before a first block, with no glide from the values the smoothers stopped at.
    if (asleep)
        RequestSettle();
    asleep = 0;
    // Every sounding block lands here: the rounding only when the rate changed.
    if (sampleRate != wakeRate)
    {
        wakeRate = sampleRate;
        wakeCountdown = 2 * int32_t(std::rint(sampleRate));
    }
    sleepCountdown = wakeCountdown;
    sleepFlags &= uint8_t(~SleepTailStarted);
}

bool MAudioPlugin::InputsSilent(float** inputs, int32_t frames) const
{
    if (!inputs)
        return true;
    for (int32_t b = 0; b < inputBusCount; ++b)
        for (int32_t c = 0; c < processedChannelsPerBus; ++c)
        {
            const float* channel = inputs[b * channelStride + c];
            if (channel && !ChannelSilent(channel, frames))
                return false;
        }
    return true;
}

void MAudioPlugin::ClearProcessedOutputs(float** outputs, int32_t frames) const
{
    for (int32_t b = 0; b < outputBusCount; ++b)
        for (int32_t c = 0; c < processedChannelsPerBus; ++c)
            if (float* channel = outputs[b * channelStride + c])
                std::memset(channel, 0, sizeof(float) * size_t(frames));
}

[[gnu::always_inline]] inline bool MAudioPlugin::ClampProcessedOutputs(float** outputs, int32_t frames) const
{
    // One read of each channel gives both answers, the channels of a bus sharing one kernel
    // call; only a channel beyond the limit (rare) is written. A null channel reads 0.
    if (outputBusCount != 1 || processedChannelsPerBus != 2) [[unlikely]]
        return ClampChannelGroups(outputs, outputBusCount, channelStride, processedChannelsPerBus, frames);
    float peaks[2];
    PeakAbsChannels(outputs, 2, frames, peaks);
    if (peaks[0] > kOutputLimit || peaks[1] > kOutputLimit) [[unlikely]]
        ClampLoudChannels(outputs, 2, peaks, frames);
    return peaks[0] < kSilence && peaks[1] < kSilence;
}

void MAudioPlugin::PassExtraChannels(float** inputs, float** outputs, int32_t frames, bool useDelayLines)
{
    const int32_t extra = hostChannelsPerBus - processedChannelsPerBus;
    if (extra <= 0)
        return;
    const int32_t shared = inputs ? std::min(inputBusCount.Get(), outputBusCount.Get()) : 0;
    for (int32_t b = 0; b < outputBusCount; ++b)
        for (int32_t e = 0; e < extra; ++e)
        {
            const int32_t slot = b * channelStride + processedChannelsPerBus + e;
            float* out = outputs[slot];
            if (!out)
                continue;
            const float* in = b < shared ? inputs[slot] : nullptr;
            if (!in)
                std::memset(out, 0, sizeof(float) * size_t(frames));
            else if (useDelayLines && !passDelays.empty())
                passDelays[size_t(b * extra + e)].Process(in, out, frames);
            else if (in != out)
                std::memcpy(out, in, sizeof(float) * size_t(frames));
        }
}

void MAudioPlugin::ProcessBlock(float** inputs, float** outputs, int32_t frames, const MPlaybackInfo& record)
{
    if (frames <= 0 || !outputs) [[unlikely]]
        return;
    // Everything the block reaches (parameters, modules, macros) takes its non-waiting road.
    MNoWaitScope noWait;
    HonourMIDIClear();
    TakeBypassFromBlock();
    if (inputBusCount <= 0)
        inputs = nullptr;
    const bool sleepTest = SleepTestTakesPart();
    if (!asleep || !sleepTest || !ProcessAsleepBlock(inputs, outputs, frames, record))
    {
        // The gated pair (one step through the gate) or a test's own locks (each tried). Waking
        // resets the sleep countdown, which set-ups write: inside, with the block's hold.
        if (LocksAreGated())
        {
            if (blockGate.EnterBlock())
            {
                MHostedRoad::GateExit exit{blockGate};
                if (asleep) [[unlikely]]
                    Wake();
                ProcessHeldBlock(inputs, outputs, frames, record, sleepTest);
            }
            else
                ProcessBusyBlock(inputs, outputs, frames);
        }
        else
        {
            BlockHold hold(*processingLock, *stateLock);
            if (hold.Held())
            {
                if (asleep) [[unlikely]]
                    Wake();
                ProcessHeldBlock(inputs, outputs, frames, record, sleepTest);
            }
            else
                ProcessBusyBlock(inputs, outputs, frames);
        }
    }
    if (latencyCheckCountdown.load(std::memory_order_relaxed) >= 0) [[unlikely]]
        CountLatencyCheckDown(frames);
}

void MAudioPlugin::ProcessHostedBlock(float** inputs, float** outputs, const MHostedBlock& block)
{
    MNoWaitScope noWait;
    const int32_t frames = block.frames;
    const MPlaybackInfo& record = *block.transport;
    // ProcessBlock's road with the steps that cannot apply left out: awake, no sleep test, no
    // latency check counting down, the gate in use, and a host that limits the outputs, hands
    // outputs and a positive length.
    if (asleep || !parent || !LocksAreGated() || SleepTestTakesPart() ||
        latencyCheckCountdown.load(std::memory_order_relaxed) >= 0) [[unlikely]]
    {
        ProcessBlock(inputs, outputs, frames, record);
        return;
    }
    HonourMIDIClear();
    if (inputBusCount <= 0)
        inputs = nullptr;
    if (!blockGate.EnterBlock()) [[unlikely]]
    {
        ProcessBusyBlock(inputs, outputs, frames);
        return;
    }
    MHostedRoad::GateExit exit{blockGate};
    // ProcessHeldBlock without its output pass, which a hosted module without a sleep test skips.
    if (!ProcessQuietBlock(inputs, outputs, frames, record, &block)) [[unlikely]]
        ProcessLockedChunk(inputs, outputs, frames, record);
}

bool MAudioPlugin::ProcessAsleepBlock(float** inputs, float** outputs, int32_t frames,
                                      const MPlaybackInfo& record)
{
    if (midiQueue.GetCount() != 0 || !InputsSilent(inputs, frames))
        return false;
    // Asleep: only the channels that were tested go silent; pass-through channels pass.
    ClearProcessedOutputs(outputs, frames);
    const auto advance = [&](bool held) {
        PassExtraChannels(inputs, outputs, frames, held);
        if (!held)
            return;
        UpdatePlaybackInfo(record);
        previousBlockLength = frames;
        RefreshBlockSizes();
        for (auto& set : controlSets)
            set->AdvanceAsleep(frames * oversamplingFactor);
        if (!controlSets.empty())
            SetIdlePhaseResets(0); // a modulator may have moved the slots
    };
    // Through the gate like any block: a lock try would count as a writer.
    if (!LocksAreGated())
    {
        MTryLock processing(*processingLock, MLockGuard::Shared);
        advance(processing.Held());
    }
    else if (blockGate.EnterBlock())
    {
        MHostedRoad::GateExit exit{blockGate};
        // Values that came meanwhile take effect while it sleeps, as every change then does.
        ApplyQueuedHostValues();
        EndBroughtMarks();
        advance(true);
    }
    else
        advance(false);
    return true;
}

[[gnu::always_inline]] inline void MAudioPlugin::ProcessHeldBlock(float** inputs, float** outputs,
                                                                  int32_t frames, const MPlaybackInfo& record,
                                                                  bool sleepTest, const MHostedBlock* hosted)
{
    if (!ProcessQuietBlock(inputs, outputs, frames, record, hosted)) [[unlikely]]
        ProcessLockedChunk(inputs, outputs, frames, record);
    // A hosted module's outputs go on to its host, which limits what leaves it; the pass over
    // them is only needed for a sleep test.
    if ((!parent || sleepTest) && ClampProcessedOutputs(outputs, frames))
    {
        if (sleepTest)
            SleepAfterBlock(InputsSilent(inputs, frames), frames);
    }
    else if (sleepTest)
        KeepAwake();
}

void MAudioPlugin::ProcessBusyBlock(float** inputs, float** outputs, int32_t frames)
{
    // Busy (set-up, settings load, latency reset): the block passes dry, or silent without
    // inputs; never waits.
    if (!outputs[0])
        return;
    PassExtraChannels(inputs, outputs, frames, false);
    if (!inputs)
    {
        ClearProcessedOutputs(outputs, frames);
        return;
    }
    // The dry pass of a finished bypass crossfade, without its fields: a set-up may be
    // rewriting them now.
    const int32_t shared = std::min(inputBusCount.Get(), outputBusCount.Get());
    const int32_t channels = processedChannelsPerBus, stride = channelStride;
    for (int32_t b = 0; b < outputBusCount; ++b)
        for (int32_t c = 0; c < channels; ++c)
        {
            float* out = outputs[b * stride + c];
            const float* in = b < shared ? inputs[b * stride + c] : nullptr;
            if (!out)
                continue;
            if (!in)
                std::memset(out, 0, sizeof(float) * size_t(frames));
            else if (in != out)
                std::memcpy(out, in, sizeof(float) * size_t(frames));
        }
}

template <typename Step> bool MAudioPlugin::StepInsideGate(Step&& step)
{
    // A test's own locks are not gated: the step runs as the block does there.
    if (!LocksAreGated())
    {
        step(false);
        return true;
    }
    if (!blockGate.EnterBlock())
        return false;
    MHostedRoad::GateExit exit{blockGate};
    step(true);
    return true;
}

void MAudioPlugin::TakePendingBypass()
{
    // Inside the gate, where no state load is setting the switch; a busy gate leaves it to the
    // next block. The switch's notice takes the non-waiting road also outside a block.
    MNoWaitScope noWait;
    StepInsideGate([this](bool) { SetBypass(pendingBypass.exchange(-1, std::memory_order_relaxed) == 1); });
}

void MAudioPlugin::CountLatencyCheckDown(int32_t frames)
{
    int32_t countdown = latencyCheckCountdown.load(std::memory_order_relaxed) - frames;
    // The interface's timer re-checks and reports, but only a latency that moved: its check
    // holds both locks. A busy gate leaves the look to the next block.
    if (countdown < 0 && !StepInsideGate([this](bool gated) {
            if (!gated || LatencyMoved_Locked())
                FlagLatencyCheckDue();
        }))
        countdown = 0;
    latencyCheckCountdown.store(countdown < 0 ? -1 : countdown, std::memory_order_relaxed);
}

void MAudioPlugin::ProcessLockedChunk(float** inputs, float** outputs, int32_t frames,
                                      const MPlaybackInfo& record)
{
    if (frames <= chunkFrames)
    {
        chunkOffset = 0;
        ProcessOversampled(inputs, outputs, frames, record);
        return;
    }
    const int32_t inSlots = inputs ? inputBusCount * channelStride : 0;
    const int32_t outSlots = outputBusCount * channelStride;
    float* in[kMaxChannelSlots];
    float* out[kMaxChannelSlots];
    const MPlaybackInfo next = ContinuationOf(record);
    for (int32_t done = 0; done < frames; done += chunkFrames)
    {
        const int32_t n = std::min(chunkFrames, frames - done);
        if (inputs)
            OffsetChannels(inputs, in, inSlots, done);
        OffsetChannels(outputs, out, outSlots, done);
        chunkOffset = done;
        ProcessOversampled(inputs ? in : nullptr, out, n, done == 0 ? record : next);
    }
    chunkOffset = 0;
}

bool MAudioPlugin::SleepAfterBlock(bool silent, int32_t frames)
{
    if (!silent)
    {
        KeepAwake();
        return false;
    }
    if (sleepCountdown > 0)
        sleepCountdown -= frames;
    if (!(sleepFlags & SleepTailStarted) && sleepCountdown <= 0)
    {
        sleepFlags |= SleepTailStarted;
        sleepCountdown = GetSleepTail();
    }
    if ((sleepFlags & SleepTailStarted) && sleepCountdown <= 0)
    {
        if (CanSleep())
            sleepCountdown = kAsleepMarker;
        else if (sleepCountdown != kAsleepMarker)
            return false;
    }
    if (sleepCountdown != kAsleepMarker)
        return false;
    asleep = 1;
    return true;
}

void MAudioPlugin::TakeCompleteRecord(const MPlaybackInfo& record, uint64_t stamp)
{
    const uint8_t wasPlaying = transport.flags & MPlaybackInfo::Playing;
    const double previous = previousPosition;
    transport = record;
    previousPosition = SetPlaybackFlags(transport, record.flags, wasPlaying, previous);
    // A second take of the same record finds the playing bit and the position it left, so it
    // changes nothing unless this one added a start or a jump of its own.
    takenTransportStamp =
        transport.flags == (record.flags & MPlaybackInfo::Movement) && stamp != 0 ? stamp : kNoTakenStamp;
}

uint8_t MAudioPlugin::FlagsAfter(const MPlaybackInfo& taken, const MPlaybackInfo& record)
{
    MPlaybackInfo t = record;
    SetPlaybackFlags(t, record.flags, taken.flags & MPlaybackInfo::Playing, taken.position);
    return t.flags;
}

uint64_t MAudioPlugin::NewTransportStamp()
{
    static std::atomic<uint64_t> ranges{0};
    return (ranges.fetch_add(1, std::memory_order_relaxed) + 1) << 32;
}

// Out of line on purpose: inlined into the block, its many fields crowd out the registers the
// block keeps, and the spills cost more than the call (a fifth of the empty block's time).
[[gnu::noinline]] void MAudioPlugin::UpdatePlaybackInfo(const MPlaybackInfo& record)
{
    if (IsCompleteRecord(record))
    {
        // What a hosting plug-in hands its modules: taken as it is.
        TakeCompleteRecord(record);
        return;
    }
    MPlaybackInfo& t = transport;
    const double previous = previousPosition;
    takenTransportStamp = kNoTakenStamp;
    const uint8_t wasPlaying = t.flags & MPlaybackInfo::Playing;
    const int32_t length = previousBlockLength;
    // Selects rather than branches: which fields a host leaves out differs from host to host.
    t.tempo = record.tempo >= 0 ? record.tempo : t.tempo < 0 ? 120.0 : t.tempo;
    t.samplePosition =
        record.samplePosition >= 0 ? record.samplePosition : std::max<int64_t>(t.samplePosition, 0) + length;
    if (record.position >= 0)
        t.position = record.position;
    else
    {
        // Tempo, block length and rate seldom change: the division runs when one does.
        PositionStep& step = positionStep;
        if (step.tempo != t.tempo || step.frames != length || step.rate != sampleRate) [[unlikely]]
            step = {t.tempo, sampleRate, length,
                    sampleRate > 0 ? t.tempo * length / (sampleRate * 60.0) : 0.0};
        t.position = step.beats + std::max(t.position, 0.0);
    }
    t.numerator = record.numerator > 0 ? record.numerator : t.numerator;
    t.denominator = record.denominator > 0 ? record.denominator : t.denominator;
    if (record.barStart >= 0)
        t.barStart = record.barStart;
    else
    {
        t.numerator = t.numerator < 1 ? 4 : t.numerator;
        // The bar changes a few times a second; the division only then.
        const int64_t whole = int64_t(t.position);
        if (whole != barCache.whole || t.numerator != barCache.numerator) [[unlikely]]
            barCache = {whole, t.numerator, BarStartOf(t.position, t.numerator)};
        t.barStart = barCache.start;
    }
    t.loopStart = record.loopStart;
    t.loopEnd = record.loopEnd;
    previousPosition = SetPlaybackFlags(t, record.flags, wasPlaying, previous);
}

[[gnu::always_inline]] inline bool MAudioPlugin::InputsNeedCopies(float* const* inputs,
                                                                  float* const* outputs) const
{
    return RewritesInputs(effectiveChannelMode) || InputsAliasOutputs(inputs, outputs);
}

[[gnu::always_inline]] inline bool MAudioPlugin::InputsAliasOutputs(float* const* inputs,
                                                                    float* const* outputs) const
{
    // In place: an output written before its input is read, and the dry paths read the inputs
    // after the pass.
    const int32_t inSlots = inputBusCount * channelStride, outSlots = outputBusCount * channelStride;
    if (inSlots == 2 && outSlots == 2) [[likely]]
        return StereoInPlace(inputs, outputs);
    return AnyInputIsOutput(inputs, inSlots, outputs, outSlots);
}

[[gnu::always_inline]] inline bool MAudioPlugin::ProcessQuietBlock(float** inputs, float** outputs,
                                                                   int32_t frames,
                                                                   const MPlaybackInfo& record,
                                                                   const MHostedBlock* hosted)
{
    // What the full pass would find to do beyond the plug-in's own processing: each a plain
    // load, so the usual block pays for the test and nothing else. A hosting plug-in may hand
    // a child a new layout without a set-up: the counts are read here.
    if (!quietLayout || hostChannelsPerBus > processedChannelsPerBus ||
        (effectiveChannelMode >= 11 && processingChannelCount < channelStride) ||
        (bypass.GetState() | previousBypass) != 0 || bypassProgress < 1.0f ||
        settleRequested.load(std::memory_order_relaxed) || (!queuedMIDIDeliveryOff && !midiQueue.IsEmpty()) ||
        !AutomationIdle()) [[unlikely]]
        return false;
    // The quiet layout has no channel mode that rewrites inputs: only an in-place host needs
    // the copies, and a host that keeps inputs apart from outputs promises none.
    if (inputs && !(hosted && hosted->inputsApart) && InputsAliasOutputs(inputs, outputs)) [[unlikely]]
        return false;
    // The quiet pass runs no sub-blocks: of the limits it needs only its own, and the full pass
    // works the rest out before it uses them. Without a control set that limit is two fields.
    if (!controlSets.empty())
        RefreshBlockSizes();
    const int32_t limit = controlSets.empty() ? std::min(processingBlockLimit, chunkFrames) : quietFrameLimit;
    if (frames > limit) [[unlikely]]
        return false;
    const int32_t inSlots = inputs ? inputBusCount * channelStride : 0;
    const int32_t outSlots = outputBusCount * channelStride;
    RunQuietPass(inputs, outputs, frames, record, hosted && hosted->completeTransport ? hosted : nullptr,
                 PassAtRest(), inSlots, outSlots);
    return true;
}

void MAudioPlugin::ProcessAudio(float** inputs, float** outputs, int32_t frames)
{
    RunPluginAudio(inputs, outputs, frames, PassAtRest());
}

void MAudioPlugin::ProcessOversampled(float** inputs, float** outputs, int32_t frames,
                                      const MPlaybackInfo& record)
{
    UpdatePlaybackInfo(record);
    previousBlockLength = frames;
    const uint8_t bypassed = bypass.GetState();
    if (settleRequested.load(std::memory_order_relaxed) && settleRequested.exchange(false)) [[unlikely]]
    {
        // Nothing has played since the set-up, activation or load: the bypass is where it
        // stands, with no fade from what played before.
        previousBypass = bypassed;
        bypassProgress = 1.0f;
        settleInPass = true;
    }
    if (bypassed != previousBypass)
    {
        previousBypass = bypassed;
        bypassProgress = 0.0f;
    }
    if (!smartBypass)
        bypassProgress = 1.0f;
    if (inputBusCount <= 0)
        inputs = nullptr;
    PassExtraChannels(inputs, outputs, frames, true);
    if (bypassed && (!smartBypass || (dryDelays.empty() && bypassProgress >= 1.0f)))
    {
        MixBypass(inputs, outputs, frames, true);
        return;
    }
    RefreshBlockSizes();
    if (gainCompensationOn)
        gainCompensator->MeasureInput(inputs, frames, processedChannelsPerBus);

    // Copies of the inputs when the host processes in place or a channel mode rewrites them.
    float* copies[kMaxChannelSlots];
    if (inputs && InputsNeedCopies(inputs, outputs))
    {
        for (int32_t b = 0; b < inputBusCount; ++b)
            for (int32_t c = 0; c < channelStride; ++c)
            {
                const int32_t slot = b * channelStride + c;
                copies[slot] = inputs[slot];
                if (c >= processedChannelsPerBus || !inputs[slot] || b >= inputCopyBuses ||
                    c >= inputCopyChannels)
                    continue;
                float* copy = inputCopies.data() + size_t(b * inputCopyChannels + c) * size_t(chunkFrames);
                std::memcpy(copy, inputs[slot], sizeof(float) * size_t(frames));
                copies[slot] = copy;
            }
        inputs = copies;
    }

    const int32_t factor = oversamplingFactor;
    if (factor < 2 || !oversampler)
        ProcessSubBlocks(inputs, outputs, frames);
    else
    {
        float* stageIn[kMaxChannelSlots];
        float* stageOut[kMaxChannelSlots];
        const int32_t buses = std::max(inputBusCount, outputBusCount);
        for (int32_t b = 0; b < buses; ++b)
            for (int32_t c = 0; c < channelStride; ++c)
            {
                const int32_t slot = b * channelStride + c;
                stageIn[slot] = stageOut[slot] = nullptr;
                if (c >= processedChannelsPerBus)
                    continue;
                const int32_t stage = b * processedChannelsPerBus + c;
                if (!inputs)
                    oversampler->PrepareSilent(stage, frames);
                else
                    oversampler->Upsample(stage, b < inputBusCount ? inputs[slot] : nullptr, frames);
                stageIn[slot] = oversampler->GetStageInput(stage);
                stageOut[slot] = oversampler->GetStageOutput(stage);
            }
        ProcessSubBlocks(inputs ? stageIn : nullptr, stageOut, factor * frames);
        for (int32_t b = 0; b < outputBusCount; ++b)
            for (int32_t c = 0; c < processedChannelsPerBus; ++c)
                if (float* out = outputs[b * channelStride + c])
                    oversampler->Downsample(b * processedChannelsPerBus + c, out, frames);
        const double ceiling = GetCeilingValue();
        if (ceiling >= 0)
        {
            const float limit = float(ceiling);
            for (int32_t c = 0; c < processedChannelsPerBus; ++c)
                if (float* out = outputs[c])
                    ClampBlock(out, out, frames, -limit, limit);
        }
    }
    if (gainCompensationOn)
        gainCompensator->MatchOutput(outputs, frames, processedChannelsPerBus);
    RunLimiter(outputs, frames);
    if (bypassed || bypassProgress < 1.0f)
        MixBypass(inputs, outputs, frames, true);
    else
        WriteDryHistory(inputs, frames);
}

void MAudioPlugin::RunLimiter(float** outputs, int32_t frames)
{
    if (!limiterOn || frames <= 0)
        return;
    const int32_t channels = std::min(processedChannelsPerBus.Get(), int32_t(limiterStates.size()));
    for (int32_t c = 0; c < channels; ++c)
    {
        float* out = outputs[c];
        if (!out)
            continue;
        LimiterState& state = limiterStates[size_t(c)];
        double e = state.envelope, g = state.gain;
        for (int32_t i = 0; i < frames; ++i)
        {
            const double x = out[i];
            const double p = x * x * limiterInputWeight + e * limiterEnvelopeWeight;
            e = std::max(e * limiterDecay, p);
            const double s = std::sqrt(e);
            g = s + (g - s) * (s <= g ? limiterRelease : limiterAttack);
            out[i] = float(x * (g >= kLimiterThreshold ? kLimiterThreshold / g : 1.0));
        }
        state.envelope = e;
        state.gain = g;
    }
}

void MAudioPlugin::WriteDryHistory(float** inputs, int32_t frames)
{
    if (dryDelays.empty() || !inputs)
        return;
    const int32_t shared = std::min(inputBusCount, outputBusCount);
    for (int32_t b = 0; b < shared; ++b)
        for (int32_t c = 0; c < processedChannelsPerBus; ++c)
            if (const float* in = inputs[b * channelStride + c])
                dryDelays[size_t(b * processedChannelsPerBus + c)].Write(in, frames);
}

void MAudioPlugin::MixBypass(float** inputs, float** outputs, int32_t frames, bool useDelayLines)
{
    const int32_t shared = inputs ? std::min(inputBusCount.Get(), outputBusCount.Get()) : 0;
    const bool bypassed = bypass.GetState() != 0;
    const bool complete = bypassProgress >= 0.9999999999f;
    const double step = sampleRate > 0 ? 20.0 / sampleRate : 1.0;
    double endT = 0;
    for (int32_t b = 0; b < shared; ++b)
        for (int32_t c = 0; c < processedChannelsPerBus; ++c)
        {
            const int32_t slot = b * channelStride + c;
            float* out = outputs[slot];
            const float* in = inputs[slot];
            if (!out)
                continue;
            // The dry signal goes through the ring when there is one (read before write, so
            // in == out is fine); the crossfade needs it beside the output, in the scratch.
            MCompensationDelay* line = useDelayLines && !dryDelays.empty()
                                           ? &dryDelays[size_t(b * processedChannelsPerBus + c)]
                                           : nullptr;
            if (complete)
            {
                if (!in)
                    std::memset(out, 0, sizeof(float) * size_t(frames));
                else if (line)
                    line->Process(in, out, frames);
                else if (in != out)
                    std::memcpy(out, in, sizeof(float) * size_t(frames));
                continue;
            }
            float* dry = auditionScratch.data();
            for (int32_t done = 0; done < frames; done += kMaxProcessingFrames)
            {
                const int32_t n = std::min(kMaxProcessingFrames, frames - done);
                if (!in)
                    std::memset(dry, 0, sizeof(float) * size_t(n));
                else if (line)
                    line->Process(in + done, dry, n);
                else
                    std::memcpy(dry, in + done, sizeof(float) * size_t(n));
                double t = bypassed ? 1.0 - bypassProgress : bypassProgress;
                t = std::clamp(t + (bypassed ? -step : step) * done, 0.0, 1.0);
                for (int32_t i = 0; i < n; ++i)
                {
                    out[done + i] = float((out[done + i] - dry[i]) * t + dry[i]);
                    t = std::clamp(t + (bypassed ? -step : step), 0.0, 1.0);
                }
                endT = t;
            }
        }
    if (!complete)
        bypassProgress = shared > 0 ? float(bypassed ? 1.0 - endT : endT)
                                    : std::min(1.0f, bypassProgress + float(step * frames));
    for (int32_t b = shared; b < outputBusCount; ++b)
        for (int32_t c = 0; c < processedChannelsPerBus; ++c)
            if (float* out = outputs[b * channelStride + c])
                std::memset(out, 0, sizeof(float) * size_t(frames));
}

int32_t MAudioPlugin::ProcessVoicesLocked(void* voices, float** outputs, int32_t frames, bool flag)
{
    // A failure costs this call only, whoever holds the locks.
    const auto run = [&]() -> int32_t {
        try
        {
            return ProcessVoices(voices, outputs, frames, flag);
        }
        catch (const MException&)
        {
            return 0;
        }
    };
    if (hostHoldsLocks)
        return run();
    MTryLock processing(*processingLock, MLockGuard::Shared);
    if (processing.Held())
    {
        MTryLock state(*stateLock, MLockGuard::Shared);
        if (state.Held())
            return run();
    }
    ClearProcessedOutputs(outputs, frames);
    return 0;
}

void MAudioPlugin::SendMIDIEvent(int32_t offset, const uint8_t bytes[4])
{
    if (!hostInterface)
        return;
    const int32_t factor = std::max(oversamplingFactor, 1);
    hostInterface->GenerateMIDIEvent(offset + chunkOffset + subBlockPosition / factor, bytes);
}
