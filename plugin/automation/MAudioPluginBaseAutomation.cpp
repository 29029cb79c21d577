// Parameter values between host, editor and the audio thread: host values, editor edits and
// pending ramps with their interpolation over a block.

#include "plugin/MAudioPluginBase.h"

#include "core/errors/MException.h"
#include "platform/MPlatformClock.h"
#include "core/threads/MNoWaitScope.h"
#include "core/threads/MTryLock.h"

#include <cmath>

MAutomationSendScope::~MAutomationSendScope()
{
    // Never below 0, also when a host lowered it behind our back.
    int32_t current = m_depth.load();
    while (!m_depth.compare_exchange_weak(current, current > 0 ? current - 1 : 0))
    {}
}

void MAudioPluginBase::RampTarget::ApplyRampValue(int32_t row, double value)
{
    if (row >= 0 && row < plugin->GetRowCount())
        plugin->GetRow(row).param->ApplyNormalized(value);
}

// ---------------------------------------------------------------------------------------------
// Host values

void MAudioPluginBase::SetParameterFromHost(int32_t offset, int32_t index, double value)
{
    try
    {
        // The house order: ProcessingLock, StateLock, PluginLock, each only tried: hosts call
        // this from their audio thread too (VST3 sends automation inside process), which never
        // waits. A busy lock queues the value for the next block instead of dropping it.
        MNoWaitScope noWait;
        MTryLock processing(*processingLock, MLockGuard::Shared);
        if (!processing.Held())
        {
            hostValues.Push(index, value);
            return;
        }
        MTryLock state(*stateLock, MLockGuard::Exclusive);
        MTryLock table(pluginLock, MLockGuard::Exclusive);
        if (!state.Held() || !table.Held())
        {
            hostValues.Push(index, value);
            return;
        }
        // Values queued earlier are older than this one: they go first, so the last one wins.
        if (hostValues.HasPending())
            hostValues.Drain(
                [](void* context, int32_t row, double v) {
                    static_cast<MAudioPluginBase*>(context)->ApplyHostValue_Locked(0, row, v);
                },
                this);
        ApplyHostValue_Locked(offset, index, value);
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPluginBase::SetParameterFromHost");
    }
}

void MAudioPluginBase::ReceiveHostValue(int32_t offset, int32_t index, double value)
{
    if (automationSending.load() < 1)
    {
        SetParameterFromHost(offset, index, value);
        return;
    }
    // The host echoing the value just sent: VST2 hosts carry it as a float.
    if (index >= 0 && index < GetRowCount() && IsEchoOf(GetRow(index).lastValue, value))
        return;
    hostValues.Push(index, value);
}

void MAudioPluginBase::ApplyHostValue_Locked(int32_t offset, int32_t index, double value)
{
    if (index < 0 || index >= GetRowCount() || (hostInterface && index >= GetHostParameterCount()))
        return;
    MParameter* p = GetRow(index).param;
    if (!p->SetNormalized(value))
        return;
    // At once (offset 0) still goes through the edit: the caller holds StateLock, so no
    // block runs while the processing value changes. Nothing here may wait: the caller may be
    // the host's audio thread.
    if (p->IsDiscrete() || hostChangesAtOnce.load())
        SetParameterEdited_Locked(0, index, p->GetNormalized());
    else
        SetParameterEdited_Locked(offset, index, value);
    OnParameterEdited(index, value, MEditRoad::Host, offset);
}

// Audio thread at a block start: the block excludes every writer of the ramps and processing
// values, so the value is applied directly, replacing the row's older ramp.
void MAudioPluginBase::ApplyQueuedHostValue(void* context, int32_t index, double value)
{
    auto* plugin = static_cast<MAudioPluginBase*>(context);
    if (index < 0 || index >= plugin->GetRowCount())
        return;
    MParameter* p = plugin->GetRow(index).param;
    p->SetNormalized(value);
    plugin->ramps.Cancel(index);
    if (std::fabs(p->GetProcessingNormalized() - value) >= 1e-8)
        p->ApplyNormalized(value);
    plugin->OnParameterEdited(index, value, MEditRoad::HostQueued, 0);
}

void MAudioPluginBase::ApplyQueuedHostValues()
{
    if (!hostValues.HasPending())
        return;
    // Host values are applied under PluginLock only, so a host thread never applies one
    // while this drain runs; when the lock is busy the values wait for the next block.
    MTryLock table(pluginLock, MLockGuard::Exclusive);
    if (!table.Held())
        return;
    try
    {
        hostValues.Drain(&ApplyQueuedHostValue, this);
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPluginBase::ApplyQueuedHostValues");
    }
}

// ---------------------------------------------------------------------------------------------
// Edits and ramps

void MAudioPluginBase::SetParameterEdited(int32_t offset, int32_t index, double value)
{
    try
    {
        MLockGuard state(stateLock.get(), true, MLockGuard::Exclusive);
        SetParameterEdited_Locked(offset, index, value);
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPluginBase::SetParameterEdited");
    }
}

void MAudioPluginBase::SetParameterEdited_Locked(int32_t offset, int32_t index, double value)
{
    try
    {
        if (index < 0 || index >= GetRowCount())
            return;
        MParameter* p = GetRow(index).param;
        if (offset <= 0 || !sampleAccurateEvents || IsAsleep())
        {
            if (std::fabs(p->GetProcessingNormalized() - value) >= 1e-8)
                p->ApplyNormalized(value);
            return;
        }
        int32_t position = offset;
        if (offset == kNoSamplePosition)
            endOfBlockMarker.store(true);
        else
            position = offset * eventFactor + eventOffset;
        ramps.Schedule(index, position, value, p->GetProcessingNormalized(), IsSmoothRow(index));
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPluginBase::SetParameterEdited");
    }
}

bool MAudioPluginBase::BlockRanLately() const
{
    return std::llabs(lastBlockTime.load() - MPlatformMilliseconds()) < 1025;
}

void MAudioPluginBase::SetParameterFromGUI(int32_t index, double value)
{
    // Within 1024 ms of the last block the audio thread runs and takes the edit as a ramp;
    // otherwise nobody would take it, so it is applied at once.
    if (BlockRanLately())
        SetParameterEdited(guiEditOffset, index, value);
    else
    {
        CancelPendingAutomation(index);
        if (index >= 0 && index < GetRowCount())
            GetRow(index).param->ApplyNormalized(value);
    }
    OnParameterEdited(index, value, MEditRoad::Editor, 0);
}

void MAudioPluginBase::ApplyEdit(int32_t index, double value, MEditRoad road, int32_t offset)
{
    if (index < 0 || index >= GetRowCount())
        return;
    MParameter* p = GetRow(index).param;
    switch (road)
    {
    case MEditRoad::Editor:
        p->SetNormalized(value);
        p->Update(true, false, true);
        break;
    case MEditRoad::Host:
        ApplyHostValue_Locked(offset, index, value);
        p->TryQueueChangeNotification();
        break;
    case MEditRoad::HostQueued:
        ApplyQueuedHostValue(this, index, value);
        p->TryQueueChangeNotification();
        break;
    }
}

void MAudioPluginBase::CancelPendingAutomation(int32_t index)
{
    MLockGuard state(stateLock.get(), true, MLockGuard::Exclusive);
    ramps.Cancel(index);
}

void MAudioPluginBase::ClearPendingAutomation()
{
    MLockGuard state(stateLock.get(), true, MLockGuard::Exclusive);
    ramps.Clear();
    endOfBlockMarker.store(false);
}

// ---------------------------------------------------------------------------------------------
// The block loop's steps

int32_t MAudioPluginBase::InterpolationPrepare(int32_t n, int32_t& maxStep, int32_t smoothStep)
{
    try
    {
        // The block holds StateLock shared, so the ramps are the audio thread's here.
        const bool jump = interpolationJump.exchange(false);
        const bool endOfBlock = endOfBlockMarker.exchange(false);
        return ramps.Prepare(rampTarget, n, maxStep, smoothStep, jump, endOfBlock);
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPluginBase::InterpolationPrepare");
    }
    return kNoSamplePosition;
}

int32_t MAudioPluginBase::InterpolationProcess(int32_t done, int32_t maximum)
{
    try
    {
        return ramps.Process(rampTarget, done, maximum);
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPluginBase::InterpolationProcess");
    }
    return maximum;
}

void MAudioPluginBase::InterpolationFinish()
{
    try
    {
        ramps.Finish(rampTarget);
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPluginBase::InterpolationFinish");
    }
}
