#pragma once

// The quiet pass's steps, inline: the frame's own blocks and its hosted blocks
// (MAudioPluginProcess.cpp) share them.

#include "core/containers/MPointerTable.h"
#include "core/errors/MException.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MPluginDefinition.h"

namespace MHostedRoad
{
// Leaves the gate at the end of the scope.
struct GateExit
{
    MBlockGate& gate;
    ~GateExit() { gate.LeaveBlock(); }
};
} // namespace MHostedRoad

[[gnu::always_inline]] inline void MAudioPlugin::RunQuietPass(float** inputs, float** outputs, int32_t frames,
                                                              const MPlaybackInfo& record,
                                                              const MHostedBlock* completeRecord, bool atRest,
                                                              int32_t inSlots, int32_t outSlots)
{
    chunkOffset = 0;
    subBlockPosition = 0;
    if (completeRecord)
        TakeHostedRecord(*completeRecord);
    else
        UpdatePlaybackInfo(record);
    previousBlockLength = frames;
    BeginPass(frames, completeRecord != nullptr);
    // The pass may repoint its tables (a channel mode would); the caller's stay as given.
    float* in[kMaxChannelSlots];
    float* out[kMaxChannelSlots];
    MPointerTable::Copy(inputs, inSlots, in);
    MPointerTable::Copy(outputs, outSlots, out);
    CallPreProcess(inputs ? in : nullptr, out, frames);
    RunPluginAudio(inputs ? in : nullptr, out, frames, atRest);
    if (!dryDelays.empty()) [[unlikely]]
        WriteDryHistory(inputs, frames);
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
            if (!PhaseSlotsAtRest())
                AdvancePhaseSlots(true);
            for (auto& set : controlSets)
                set->Prepare(inputs, frames);
        }
        if (parametersChanged.load(std::memory_order_relaxed) && parametersChanged.exchange(false))
            [[unlikely]]
            ParametersChanged();
        if (settleInPass) [[unlikely]]
        {
            settleInPass = false;
            Settle();
        }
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
        if (feedsDisplays) [[unlikely]]
            FeedAnalysisDisplays();
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPlugin::ProcessAudio");
    }
}
