// The processing pass at the processing rate: channel modes, sub-blocks at MIDI times and
// ramp points, the plug-in's own processing, and the difference monitor. Audio thread: pointer
// arrays on the stack, buffers from set-up.

#include "plugin/MAudioPlugin.h"

#include "core/errors/MException.h"
#include "kernels/small/SmallVectorOps.h"
#include "platform/MPlatformClock.h"
#include "plugin/MAudioPluginInterface.h"
#include "plugin/MPluginDefinition.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
bool SwapsChannels(int32_t mode)
{
    return mode == 2 || mode == 4 || mode == 8 || mode == 10;
}

bool UsesMidSide(int32_t mode)
{
    return mode == 3 || mode == 4 || mode == 5 || mode == 9 || mode == 10;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// MIDI queue (audio thread only: the adapter schedules, the block dispatches)

bool MAudioPlugin::ScheduleMIDIEvent(int32_t hostOffset, const uint8_t bytes[4])
{
    // "MIDIThru": the event goes out as it came, through the MIDI output, which counts the
    // offset from the current sub-block (the block's start between blocks).
    if (midiThru)
        SendMIDIEvent(hostOffset, bytes);
    HonourMIDIClear();
    // Adapters schedule before the block enters the gate, while a set-up on another thread may
    // be writing the factor: a relaxed read of its own (that set-up clears the queue anyway).
    const int32_t factor = std::atomic_ref<int32_t>(oversamplingFactor).load(std::memory_order_relaxed);
    return midiQueue.Schedule(hostOffset * std::max(factor, 1), bytes);
}

void MAudioPlugin::DispatchDueMIDIEvents(int32_t& length)
{
    length = midiQueue.DispatchDue(length, false, 0,
                                   [this](const MMIDIMessage& message) { ProcessMIDIEvent(message); });
}

// ---------------------------------------------------------------------------------------------
// Channel modes

void MAudioPlugin::ChannelModeBefore(float** inputs, float** outputs, int32_t frames)
{
    const int32_t mode = effectiveChannelMode;
    if (mode == 0 || mode >= 11 || processedChannelsPerBus != 2)
        return;
    if (inputs)
        for (int32_t b = 0; b < inputBusCount; ++b)
        {
            float** ch = inputs + b * channelStride;
            if (!ch[0] || !ch[1])
                continue;
            if (UsesMidSide(mode))
                HalfSumDifference(ch[0], ch[1], ch[0], ch[1], frames);
            if (mode == 6)
                NegateInPlace(ch[1], frames);
            if (SwapsChannels(mode))
                std::swap(ch[0], ch[1]);
            if (mode == 7 || mode == 8)
                std::memset(ch[1], 0, sizeof(float) * size_t(frames));
        }
    if (SwapsChannels(mode))
        for (int32_t b = 0; b < outputBusCount; ++b)
            std::swap(outputs[b * channelStride], outputs[b * channelStride + 1]);
}

void MAudioPlugin::ChannelModeAfter(float** inputs, float** outputs, int32_t frames)
{
    const int32_t mode = effectiveChannelMode;
    if (mode >= 11)
    {
        for (int32_t b = 0; b < outputBusCount; ++b)
            for (int32_t c = 0; c < processingChannelCount; ++c)
            {
                float* out = outputs[b * channelStride + c];
                const double gain = size_t(c) < channelGains.size() ? channelGains[size_t(c)] : 1.0;
                if (out && gain != 1.0)
                    for (int32_t i = 0; i < frames; ++i)
                        out[i] = float(out[i] * gain);
            }
        return;
    }
    if (mode == 0 || processedChannelsPerBus != 2)
        return;
    for (int32_t b = 0; b < outputBusCount; ++b)
    {
        float** out = outputs + b * channelStride;
        float** in = inputs && b < inputBusCount ? inputs + b * channelStride : nullptr;
        if (!out[0] || !out[1])
            continue;
        if (mode != 5 && mode != 6)
        {
            // The channel the plug-in did not process: dry (aligned with the processed one
            // through the own-latency line), or silent in the zeroing modes.
            if (mode == 9 || mode == 10 || !in || !in[1])
                std::memset(out[1], 0, sizeof(float) * size_t(frames));
            else if (!modeDelays.empty())
                modeDelays[0].Process(in[1], out[1], frames);
            else if (in[1] != out[1])
                std::memcpy(out[1], in[1], sizeof(float) * size_t(frames));
            ProcessBypassed(out[1], frames, true);
        }
        if (SwapsChannels(mode))
        {
            std::swap(out[0], out[1]);
            if (in)
                std::swap(in[0], in[1]);
        }
        if (UsesMidSide(mode))
            SumDifference(out[0], out[1], out[0], out[1], frames);
    }
}

void MAudioPlugin::PackSurroundChannels(float** inputs, float** outputs, int32_t frames, float** packedIn,
                                        float** packedOut)
{
    const int32_t buses = std::max(inputBusCount, outputBusCount);
    for (int32_t b = 0; b < buses; ++b)
    {
        int32_t next = 0;
        for (int32_t c = 0; c < channelStride; ++c)
        {
            const int32_t slot = b * channelStride + c;
            float* in = inputs && b < inputBusCount ? inputs[slot] : nullptr;
            float* out = b < outputBusCount ? outputs[slot] : nullptr;
            const bool on = c < processedChannelsPerBus && size_t(c) < channelSwitchesCopy.size() &&
                            channelSwitchesCopy[size_t(c)];
            if (on)
            {
                packedIn[b * channelStride + next] = in;
                packedOut[b * channelStride + next] = out;
                ++next;
                continue;
            }
            if (!out || c >= processedChannelsPerBus)
                continue;
            // A switched-off channel passes unprocessed, aligned with the processed ones.
            if (!in)
                std::memset(out, 0, sizeof(float) * size_t(frames));
            else if (!modeDelays.empty())
                modeDelays[size_t(b * processedChannelsPerBus + c)].Process(in, out, frames);
            else if (in != out)
                std::memcpy(out, in, sizeof(float) * size_t(frames));
        }
        for (int32_t c = next; c < channelStride; ++c)
            packedIn[b * channelStride + c] = packedOut[b * channelStride + c] = nullptr;
    }
}

void MAudioPlugin::AuditionDifference(float** inputs, float** outputs, int32_t frames)
{
    if (!auditionDifference || !inputs)
        return;
    const int32_t shared = std::min(inputBusCount, outputBusCount);
    for (int32_t b = 0; b < shared; ++b)
        for (int32_t c = 0; c < processedChannelsPerBus; ++c)
        {
            const float* in = inputs[b * channelStride + c];
            float* out = outputs[b * channelStride + c];
            if (!in || !out)
                continue;
            const float* dry = in;
            if (!auditionDelays.empty())
            {
                auditionDelays[size_t(b * processedChannelsPerBus + c)].Process(in, auditionScratch.data(),
                                                                                frames);
                dry = auditionScratch.data();
            }
            for (int32_t i = 0; i < frames; ++i)
                out[i] -= dry[i];
        }
}

// ---------------------------------------------------------------------------------------------
// The pass

void MAudioPlugin::ProcessSubBlocks(float** inputs, float** outputs, int32_t frames)
{
    // Host values that met busy locks since the last block, before anything reads parameters;
    // from now on host values may ramp, since a block will take them. A block with no host
    // value, ramp or MIDI event waiting (the usual one) skips the steps that would do nothing.
    const bool automation = !AutomationIdle();
    if (automation)
        ApplyQueuedHostValues();
    EndBroughtMarks();
    BeginPass(frames);
    const int32_t inSlots = inputs ? inputBusCount * channelStride : 0;
    const int32_t outSlots = outputBusCount * channelStride;
    float* in[kMaxChannelSlots];
    float* out[kMaxChannelSlots];
    float* received[kMaxChannelSlots]; // what this pass was given, for the difference monitor
    std::copy_n(inputs ? inputs : in, inSlots, in);
    std::copy_n(in, inSlots, received);
    std::copy_n(outputs, outSlots, out);

    const int32_t mode = effectiveChannelMode;
    if (inSlots > 0 && processedChannelsPerBus == 2 && mode >= 3 && mode <= 10 && in[0] && in[1])
    {
        // The mid/side modes rewrite the first bus's pair: on copies, never the caller's buffers.
        for (int32_t c = 0; c < 2; ++c)
        {
            float* copy = stereoCopies.data() + size_t(c) * kMaxProcessingFrames;
            std::memcpy(copy, in[c], sizeof(float) * size_t(frames));
            in[c] = copy;
        }
    }
    CallPreProcess(inputs ? in : nullptr, out, frames);
    ChannelModeBefore(inputs ? in : nullptr, out, frames);
    float* packedIn[kMaxChannelSlots];
    float* packedOut[kMaxChannelSlots];
    float** workIn = in;
    float** workOut = out;
    if (mode >= 11 && processingChannelCount < channelStride)
    {
        PackSurroundChannels(inputs ? in : nullptr, out, frames, packedIn, packedOut);
        workIn = packedIn;
        workOut = packedOut;
    }
    float** passIn = inputs ? workIn : nullptr;

    int32_t step = subBlockLimit;
    // Without ramps the steps below only hand back their limits: ramps can only appear during
    // the block through this thread, so each later step asks again.
    int32_t next = std::max(1, automation ? InterpolationPrepare(frames, step, smoothRampLimit)
                                          : std::min(frames, step));
    const bool midi = !queuedMIDIDeliveryOff;
    int32_t nextEvent = 0;
    if (midi && midiQueue.GetCount() > 0 && midiQueue.NextPosition(nextEvent))
        next = std::min(next, nextEvent);
    subBlockPosition = 0;
    if (next >= frames)
    {
        int32_t length = frames;
        if (midi && midiQueue.GetCount() > 0)
            DispatchDueMIDIEvents(length);
        if (GetPendingRampCount() > 0)
            InterpolationProcess(frames, step);
        ProcessAudio(passIn, workOut, frames);
    }
    else
    {
        float* subIn[kMaxChannelSlots];
        float* subOut[kMaxChannelSlots];
        std::copy_n(workIn, inSlots, subIn);
        std::copy_n(workOut, outSlots, subOut);
        const double rate = processingRate > 0 ? processingRate : 1.0;
        // Each sub-block sees its own positions; the block ends at its start positions again,
        // which the next block's record continues from when the host leaves them out.
        const int64_t startSample = transport.samplePosition;
        const double startPosition = transport.position;
        for (int32_t remaining = frames; remaining >= 1;)
        {
            int32_t length = std::max(1, std::min(next, remaining));
            if (midi)
            {
                DispatchDueMIDIEvents(length);
                length = std::max(1, length);
            }
            next = GetPendingRampCount() > 0 ? InterpolationProcess(length, step) : step;
            ProcessAudio(passIn ? subIn : nullptr, subOut, length);
            remaining -= length;
            if (remaining <= 0)
                break;
            transport.samplePosition += length;
            takenTransportStamp = kNoTakenStamp;
            subBlockPosition += length;
            transport.position += length * transport.tempo / 60.0 / rate;
            for (int32_t s = 0; s < inSlots; ++s)
                if (subIn[s])
                    subIn[s] += length;
            for (int32_t s = 0; s < outSlots; ++s)
                if (subOut[s])
                    subOut[s] += length;
        }
        transport.samplePosition = startSample;
        transport.position = startPosition;
        subBlockPosition = 0;
    }
    if (GetPendingRampCount() > 0)
        InterpolationFinish();
    ChannelModeAfter(inputs ? in : nullptr, out, frames);
    AuditionDifference(inputs ? received : nullptr, outputs, frames);
}

void MAudioPlugin::StampBlockTime()
{
    stampCountdown = int32_t(processingRate * 0.05);
    // A hosted module's blocks run inside its host's, which stamps as often: its time serves and
    // spares a clock read per module.
    lastBlockTime.store(parent ? parent->lastBlockTime.load(std::memory_order_relaxed)
                               : MPlatformMilliseconds(),
                        std::memory_order_relaxed);
}

void MAudioPlugin::FeedAnalysisDisplays()
{
    MAnalyzerHooks& hooks = definition->analyzerHooks;
    if (!hooks.IsActive())
        return;
    for (int32_t s = 0; s < MSetupRecord::kCaptureSources; ++s)
    {
        MSampleCapture& capture = workSetupRecord->captures[s];
        if (capture.samples > 0 && int32_t(capture.channels.size()) >= channelCount)
            hooks.Feed(s + 1, capture.channels.data(), capture.samples, channelCount);
        capture.samples = capture.secondCount = 0;
    }
}
