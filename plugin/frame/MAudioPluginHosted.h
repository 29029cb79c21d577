#pragma once

// The steady road of a hosted block and the quiet pass's steps, inline: a hosting plug-in's
// walk runs its modules' usual blocks with no call per module (ProcessHostedBlockInline), and
// the frame's own blocks (MAudioPluginProcess.cpp) share the same steps.

#include "core/errors/MException.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MPluginDefinition.h"

#include <algorithm>

namespace MHostedRoad
{
// Leaves the gate at the end of the scope.
struct GateExit
{
    MBlockGate& gate;
    ~GateExit() { gate.LeaveBlock(); }
};

// A table of a stereo bus or two: plain stores, which beat a library call at that size.
[[gnu::always_inline]] inline void CopySlots(float* const* from, int32_t slots, float** to)
{
    if (slots == 2)
    {
        to[0] = from[0];
        to[1] = from[1];
        return;
    }
    if (slots > 4)
    {
        std::copy_n(from, slots, to);
        return;
    }
    for (int32_t s = 0; s < slots; ++s)
        to[s] = from[s];
}
} // namespace MHostedRoad

[[gnu::always_inline]] inline void MAudioPlugin::ProcessHostedBlockInline(float** inputs, float** outputs,
                                                                          const MHostedBlock& block)
{
    if (block.completeTransport && block.inputsApart) [[likely]]
        ProcessPromisedBlockInline(inputs, outputs, block);
    else
        ProcessHostedBlockFully(inputs, outputs, block);
}

[[gnu::always_inline]] inline void MAudioPlugin::ProcessPromisedBlockInline(float** inputs, float** outputs,
                                                                            const MHostedBlock& block)
{
    // Nothing taken under the locks changed since the last block, which was checked in full and
    // quiet: only what other threads and the host's block change without the locks is read.
    if (blockGate.EnterSteadyBlock()) [[likely]]
    {
        if (SteadyBlockQuiet(block)) [[likely]]
        {
            MHostedRoad::GateExit exit{blockGate};
            if (steadyExtras) [[unlikely]]
                RunQuietPass<true>(steadyInSlots > 0 ? inputs : nullptr, outputs, block.frames,
                                   *block.transport, &block, true, steadyInSlots, steadyOutSlots);
            else
                RunSteadyPass(inputs, outputs, block);
            return;
        }
        blockGate.LeaveBlock();
    }
    ProcessHostedBlockFully(inputs, outputs, block);
}

[[gnu::always_inline]] inline bool MAudioPlugin::SteadyBlockQuiet(const MHostedBlock& block) const
{
    constexpr uint32_t sleepBits = OptSleepArmed | OptSleepWhenHosted;
    // A MIDI clear asked for meanwhile waits: with the queue empty it has nothing to clear, and
    // the next event honours it before it is queued (ScheduleMIDIEvent).
    // Host values queued without a lock, an interpolation jump and a latency check's start
    // note themselves at the gate; ramps and the end-of-block point are written under StateLock.
    // The record is complete and the inputs apart (the caller's promise). The marked block's
    // length was within the quiet limit, which only covered writers move.
    return block.frames == previousBlockLength && (bypass.GetState() | previousBypass) == 0 &&
           midiQueue.IsEmpty() && steadyBlock.load(std::memory_order_relaxed) == Steady &&
           (options.load(std::memory_order_relaxed) & sleepBits) != sleepBits;
}

template <bool steadyRoad>
[[gnu::always_inline]] inline void
MAudioPlugin::RunQuietPass(float** inputs, float** outputs, int32_t frames, const MPlaybackInfo& record,
                           const MHostedBlock* completeRecord, bool atRest, int32_t inSlots, int32_t outSlots)
{
    chunkOffset = 0;
    subBlockPosition = 0;
    if (completeRecord)
        TakeHostedRecord(*completeRecord);
    else
        UpdatePlaybackInfo(record);
    previousBlockLength = frames;
    // Host changes are not at once since the marked block: only a set-up says so again. The
    // steady road's record is its host's (complete, taken as it is), whose pass set the tempo.
    BeginPass(frames, !steadyRoad, steadyRoad);
    // The pass may repoint its tables (a channel mode would); the caller's stay as given.
    float* in[kMaxChannelSlots];
    float* out[kMaxChannelSlots];
    MHostedRoad::CopySlots(inputs, inSlots, in);
    MHostedRoad::CopySlots(outputs, outSlots, out);
    PreProcess(inputs ? in : nullptr, out, frames);
    RunPluginAudio(inputs ? in : nullptr, out, frames, atRest);
    if (!dryDelays.empty()) [[unlikely]]
        WriteDryHistory(inputs, frames);
}

[[gnu::always_inline]] inline void MAudioPlugin::RunSteadyPass(float** inputs, float** outputs,
                                                               const MHostedBlock& block)
{
    // The marked block's quiet pass left the chunk and sub-block positions at 0 and the block
    // length as this one's, and nothing but a quiet pass ran since: only the record and the
    // time stamp move.
    TakeHostedRecord(block);
    stampCountdown -= block.frames;
    if (stampCountdown <= 0) [[unlikely]]
        StampBlockTime();
    float* in[kMaxChannelSlots];
    float* out[kMaxChannelSlots];
    MHostedRoad::CopySlots(inputs, steadyInSlots, in);
    MHostedRoad::CopySlots(outputs, steadyOutSlots, out);
    RunPluginAudio(steadyInSlots > 0 ? in : nullptr, out, block.frames, true);
}

[[gnu::always_inline]] inline void MAudioPlugin::RunPluginAudio(float** inputs, float** outputs,
                                                                int32_t frames, bool atRest)
{
    try
    {
        // The usual block (no modulator, no editor display) skips the calls that would return;
        // at rest (no control set either) it stays so through the block.
        if (!atRest)
        {
            AdvancePhaseSlots(true);
            for (auto& set : controlSets)
                set->Prepare(inputs, frames);
        }
        if (parametersChanged.load(std::memory_order_relaxed) && parametersChanged.exchange(false))
            ParametersChanged();
        // Asked before the processing: after it, the load would wait behind its stores.
        const bool feedsDisplays = definition->analyzerHooks.IsActive();
        ProcessBasicPlugin(inputs, outputs, frames);
        if (!atRest)
        {
            for (auto& set : controlSets)
                set->Finish(frames);
            if (!PhaseSlotsAtRest())
                AdvancePhaseSlots(false);
        }
        if (feedsDisplays)
            FeedAnalysisDisplays();
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPlugin::ProcessAudio");
    }
}
