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

void MAudioPluginBase::SetParameterFromHost(int32_t offset, int32_t index, double value, bool brought)
{
    try
    {
        // The house order: ProcessingLock, StateLock, each only tried: hosts call this from
        // their audio thread too (VST3 sends automation inside process), which never waits. A
        // busy lock queues the value for the next block instead of dropping it. StateLock
        // excludes every change of the table, so the row stays while its value goes in.
        MNoWaitScope noWait;
        MTryLock processing(*processingLock, MLockGuard::Shared);
        if (!processing.Held())
        {
            hostValues.Push(index, value);
            return;
        }
        MTryLock state(*stateLock, MLockGuard::Exclusive);
        if (!state.Held())
        {
            hostValues.Push(index, value);
            return;
        }
        // Values queued earlier are older than this one: they go first, so the last one wins.
        if (hostValues.HasPending())
            hostValues.Drain(&ApplyQueuedHostValue, this);
        struct Restore
        {
            bool& flag;
            bool value;
            ~Restore() { flag = value; }
        } marking{markingBrought, markingBrought};
        markingBrought = brought;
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
    if (automationSending.load() >= 1)
    {
        // The host echoing the value just sent: VST2 hosts carry it as a float.
        if (index >= 0 && index < GetRowCount() && IsEchoOf(GetRow(index).lastValue, value))
            return;
        hostValues.Push(index, value);
        return;
    }
    // The host's process call puts its values in at their offsets. A value without a position
    // (VST2, a controller, any other thread) goes the queue while blocks run, and the next block
    // start applies it: one road whichever thread it came on, and no lock held elsewhere that
    // would make the block that starts meanwhile play dry.
    const bool audioThread = blockGate.OnBlockThread();
    if ((audioThread && offset != kNoSamplePosition) || !LocksAreGated())
    {
        SetParameterFromHost(offset, index, value, audioThread);
        return;
    }
    if (BlocksRun())
    {
        hostValues.Push(index, value);
        return;
    }
    // No block runs: the value reads back at once, and the row takes it at the first block's
    // start or the idle turn, before a sample plays. A switch's value is what plays: it goes in
    // under the block's locks.
    if (ShowHostValue(index, value))
        return;
    hostValues.Push(index, value);
    TakeQueuedValuesWhileIdle();
}

bool MAudioPluginBase::ShowValue(int32_t index, double value)
{
    // Shared: a rebuild holds the table exclusively, and the row must outlive the write.
    const MTryLock table(pluginLock, MLockGuard::Shared);
    if (!table.Held() || index < 0 || index >= GetRowCount() || index >= GetHostParameterCount())
        return false;
    GetRow(index).param->SetNormalized(value);
    return true;
}

bool MAudioPluginBase::ShowHostValue(int32_t index, double value)
{
    // The value waits in the queue, which is what reads back meanwhile; the parameter takes it
    // at the next block start (or the idle turn), so this thread writes nothing a block that
    // starts meanwhile reads (a macro row moves its macro, which plays). Shared: a rebuild
    // holds the table exclusively, and the row must stay while it is looked at.
    const MTryLock table(pluginLock, MLockGuard::Shared);
    if (!table.Held() || index < 0 || index >= GetRowCount() || index >= GetHostParameterCount() ||
        GetRow(index).param->IsDiscrete())
        return false;
    return hostValues.Push(index, value, MHostValueQueue::Kind::Played);
}

void MAudioPluginBase::ShowPendingValues()
{
    if (!hostValues.HasPending())
        return;
    const MLockGuard table(pluginLock, true, MLockGuard::Shared);
    const int32_t rows = std::min(GetRowCount(), GetHostParameterCount());
    for (int32_t row = 0; row < rows; ++row)
        if (double value = 0; hostValues.Peek(row, value))
            GetRow(row).param->SetNormalized(value);
}

void MAudioPluginBase::TakeQueuedValuesWhileIdle()
{
    if (!hostValues.HasPending() || BlocksRun() || blockGate.BlockRunning())
        return;
    try
    {
        MNoWaitScope noWait;
        MTryLock processing(*processingLock, MLockGuard::Shared);
        if (!processing.Held())
            return;
        MTryLock state(*stateLock, MLockGuard::Exclusive);
        if (state.Held())
            hostValues.Drain(&ApplyQueuedHostValue, this);
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPluginBase::TakeQueuedValuesWhileIdle");
    }
}

bool MAudioPluginBase::BlocksRun() const
{
    if (hostChangesAtOnce.load(std::memory_order_relaxed))
        return false;
    if (BlockRanLately() || blockGate.BlockRunning())
        return true;
    // The blocks stamp their time only every 50 ms of audio: after a pause the next block
    // stamps at once, so that its neighbours are told the blocks came back.
    stampWanted.store(true, std::memory_order_relaxed);
    return false;
}

void MAudioPluginBase::ApplyHostValue_Locked(int32_t offset, int32_t index, double value)
{
    if (index < 0 || index >= GetRowCount() || (hostInterface && index >= GetHostParameterCount()))
        return;
    MParameter* p = GetRow(index).param;
    // A row that shows the value already (another road set it first) may still owe it to the
    // processing copy: only a value that both have is done.
    if (!p->SetNormalized(value) && std::fabs(p->GetProcessingNormalized() - p->GetNormalized()) < 1e-8)
    {
        if (markingBrought)
            MarkBrought(index, value);
        return;
    }
    // At once (offset 0) still goes through the edit: the caller holds StateLock, so no
    // block runs while the processing value changes. Nothing here may wait: the caller may be
    // the host's audio thread. A switch plays its step; any other row plays the value that
    // came, not what the row shows now (a save on another thread may set it meanwhile while no
    // block runs yet).
    if (p->IsDiscrete())
        SetParameterEdited_Locked(0, index, p->GetNormalized());
    else if (hostChangesAtOnce.load())
        SetParameterEdited_Locked(0, index, value);
    else
        SetParameterEdited_Locked(offset, index, value);
    if (markingBrought)
        MarkBrought(index, value);
    OnParameterEdited(index, value, MEditRoad::Host, offset);
}

// At a block start on the audio thread (the block excludes every writer of the ramps and
// processing values), or on another thread with the block's locks held while none runs.
void MAudioPluginBase::ApplyQueuedHostValue(void* context, int32_t index, double value)
{
    auto* plugin = static_cast<MAudioPluginBase*>(context);
    const MHostValueQueue::Kind kind = MHostValueQueue::TakeKind(value);
    if (index < 0 || index >= plugin->GetRowCount())
        return;
    MParameter* p = plugin->GetRow(index).param;
    // A value another thread set before this block's own for the row is older in the host's
    // time: the block's wins, also in what the row shows.
    if (kind != MHostValueQueue::Kind::Editor && plugin->BroughtInThisBlock(index))
    {
        if (kind == MHostValueQueue::Kind::Played)
            p->SetNormalized(plugin->broughtValue[size_t(index)]);
        return;
    }
    switch (kind)
    {
    case MHostValueQueue::Kind::Editor:
        // What the editor shows is its edit already; the sound glides to it as it would have.
        plugin->SetParameterEdited_Locked(plugin->guiEditOffset, index, value);
        return;
    case MHostValueQueue::Kind::Host:
        // As the process call puts in a value without a position between blocks, whichever
        // thread it came on: a glide from where the row is to the value at the block's end. It
        // is newer than every point still waiting for the row, which it replaces.
        plugin->ramps.Cancel(index);
        plugin->ApplyHostValue_Locked(kNoSamplePosition, index, value);
        return;
    case MHostValueQueue::Kind::Played:
        break;
    }
    // Set while no block ran: the row and the processing copy take it at once, since no block
    // took a ramp when it was set.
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
    // Inside the block, which no writer of values, ramps or the table runs beside.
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
    // Within 1024 ms of the last block the audio thread runs and takes the edit as a ramp,
    // through the queue: StateLock held here would make the block that starts meanwhile play
    // dry (at an export's pace, one nearly always does). Otherwise nobody would take it, so it
    // is applied at once.
    if (BlockRanLately() || blockGate.BlockRunning())
    {
        if (!LocksAreGated() || !hostValues.Push(index, value, MHostValueQueue::Kind::Editor))
            SetParameterEdited(guiEditOffset, index, value);
    }
    else
    {
        CancelPendingAutomation(index);
        if (index >= 0 && index < GetRowCount())
            GetRow(index).param->ApplyNormalized(value);
        // An earlier edit still queued is older: the row's slot now only brings the block the
        // value it has.
        if (LocksAreGated())
            hostValues.Push(index, value, MHostValueQueue::Kind::Played);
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
