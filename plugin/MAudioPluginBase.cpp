/*
 * Turns request events, set-ups and row notifications into work on the plug-in's parameter table,
 * its host and its undo history. The constructor connects the events to handlers, and the ones
 * that clear or rebuild the table take the locks themselves, while set-up relies on its caller to
 * hold them. Set-up leaves GUI work to a posted event. A table row passes its parameter's changes
 * to the plug-in, which compares them with the row's cached value before telling the host.
 */
#include "plugin/MAudioPluginBase.h"

#include "core/errors/MException.h"
#include "platform/MPlatformClock.h"
#include "plugin/MAudioPluginInterface.h"

#include <cmath>

MAudioPluginBase::MAudioPluginBase(const MInstanceDescriptor& descriptor)
    : MAudioPluginCore(descriptor), namePool(new MStringSet)
{
    lastBlockTime.store(MPlatformMilliseconds());
    rampTarget.plugin = this;
    setupGUIEvent.Connect(this, &MAudioPluginBase::OnSetupGUIRequest);
    guiRefreshEvent.Connect(this, &MAudioPluginBase::OnGUIRefreshRequest);
    resetupEvent.Connect(this, &MAudioPluginBase::OnResetupEvent);
    programChangeEvent.Connect(this, &MAudioPluginBase::OnProgramChangeEvent);
    clearParametersEvent.Connect(this, &MAudioPluginBase::OnClearParametersRequest);
    rebuildParametersEvent.Connect(this, &MAudioPluginBase::OnRebuildParametersRequest);
}

MAudioPluginBase::~MAudioPluginBase()
{
    // Runs while every member still exists, but a virtual call made from here reaches this class's
    // version, not a derived one.
    ClearParameters();
}

void MAudioPluginBase::SetPluginName(MString name, MString newCategory)
{
    className = pluginName = name;
    category = newCategory;
}

MString MAudioPluginBase::GetInputBusName(int32_t bus) const
{
    // With two inputs, bus 1 is the sidechain and bus 0 plain "In"; with three, buses 0 to 2
    // become "In 1" to "In 3".
    if (inputBusCount == 2)
        return bus == 1 ? MString("Sidechain") : MString("In");
    if (inputBusCount == 1)
        return "In";
    MString name("In ");
    name.Append(MString::FromInteger(int64_t(bus) + 1, 10, 0, u'0'));
    return name;
}

MString MAudioPluginBase::GetOutputBusName(int32_t bus) const
{
    if (outputBusCount < 2)
        return "Out";
    MString name("Out ");
    name.Append(MString::FromInteger(int64_t(bus) + 1, 10, 0, u'0'));
    return name;
}

void MAudioPluginBase::Setup_Locked()
{
    transport = MTransportInfo();
    // A per-sample factor: after one second of samples a level has fallen to 1/e, about 0.37. A
    // rate of practically zero gives 0 instead of a division by zero.
    meterDecay = std::fabs(processingRate) >= 1e-10 ? std::exp(-1.0 / processingRate) : 0.0;
    meterFall = std::fabs(processingRate) >= 1e-10 ? 40.0 / processingRate : 0.0;
    // The cached power belongs to the former decay factor, so it restarts as the matching pair for
    // zero samples: any factor to the power 0 is 1.
    meterDecayPower = 1;
    meterDecaySamples = 0;
    // One pass over the own list: a sync also restarts the ramp, so a parameter with a row here
    // is synced and any other has its ramp restarted. Rows this pass leaves unsynced (parameters
    // of children) send the set-up over the whole table; a second sync is harmless.
    if (++setupPass == 0)
        setupPass = 1;
    // Counts distinct rows, so a parameter listed twice adds one. With 5 rows of which 3 are
    // reached through the own list, 3 differs from 5 and the whole table is synced below.
    size_t synced = 0;
    const int32_t count = parameterList.GetCount();
    for (int32_t i = 0; i < count; ++i)
    {
        MParameter* p = parameterList[i];
        // A negative hostIndex becomes a huge unsigned number and fails the range test. The
        // pointer comparison then rejects an index whose row belongs to another parameter.
        const size_t index = size_t(p->hostIndex);
        Parameter* row = index < hostParameters.size() ? hostParameters[index].get() : nullptr;
        if (row && row->param == p)
        {
            p->SyncProcessingValue();
            synced += row->syncedInSetup != setupPass ? 1 : 0;
            row->syncedInSetup = setupPass;
        }
        else
            p->ResetRamp();
    }
    if (synced != hostParameters.size())
        for (auto& row : hostParameters)
            row->param->SyncProcessingValue();
    ClearPendingAutomation();
    interpolationJump.store(true);
    hostChangesAtOnce.store(true);
    // At a rate of 48000 this is 960 samples.
    guiEditOffset = int32_t(processingRate * 0.02);
    flagsB |= FlagsBSetupDone;
    // The test for a pending request and the post share one hold of the event lock, so two
    // set-ups before the GUI timer runs ask for one GUI set-up.
    {
        MEventLockGuard lock;
        if (setupGUIEvent.GetHandlerCount() > 0 && setupGUIEvent.GetPendingCount() == 0)
        {
            MEventPayload payload;
            payload.sender = this;
            setupGUIEvent.Post(MAudioPluginInterface::InstanceQueueOf(*this), payload);
        }
    }
    MEventLockGuard lock;
    if (setupDoneEvent.GetHandlerCount() > 0 && setupDoneEvent.GetPendingCount() == 0)
        setupDoneEvent.Post(MAudioPluginInterface::InstanceQueueOf(*this), MEventPayload());
}

void MAudioPluginBase::SetupGUI()
{
    // Controls take their parameters' values before the RefreshGUI override runs.
    for (MParameter* p : parameterList)
        p->RefreshControl();
    RefreshGUI();
    UpdateUndoButtons();
    UpdateParameterNamesDigest(false);
}

void MAudioPluginBase::CreateBufferPool()
{
    // A repeated call keeps the existing pool, so pointers to it stay valid.
    if (!workSetupRecord->bufferPool)
        workSetupRecord->bufferPool.reset(new MBufferPool);
}

// ---------------------------------------------------------------------------------------------
// Request events

void MAudioPluginBase::OnClearParametersRequest(MEventPayload*)
{
    MLockGuard processing(processingLock.get(), true, MLockGuard::Exclusive);
    MLockGuard state(stateLock.get(), true, MLockGuard::Exclusive);
    ClearParameters();
    // The override runs with both locks still held exclusively.
    OnParametersCleared();
}

void MAudioPluginBase::OnRebuildParametersRequest(MEventPayload*)
{
    // A request dropped here is made good by the outermost MSuspendParameterUpdates, which
    // rebuilds when it ends.
    if (stateFlags & UpdatesSuspended)
        return;
    MLockGuard processing(processingLock.get(), true, MLockGuard::Exclusive);
    MLockGuard state(stateLock.get(), true, MLockGuard::Exclusive);
    RebuildParameters();
}

void MAudioPluginBase::OnHostedRebuildRequest(MEventPayload* payload)
{
    if (stateFlags & UpdatesSuspended)
        return;
    // The handlers run inside this call and get a copy, so the caller's payload stays unchanged.
    // The payload must not be null.
    MEventPayload copy(*payload);
    rebuildParametersEvent.ExecuteImmediately(&copy);
}

void MAudioPluginBase::OnProgramChangeEvent(MValueEventPayload* payload)
{
    // Undoes the packing of ProcessProgramChange: 517 gives program 5 and channel 2.
    OnProgramChange(uint8_t(payload->value & 0xFF), uint8_t((payload->value >> 8) & 0xFF));
}

void MAudioPluginBase::ProcessProgramChange(int32_t, double, int32_t channel, uint8_t program)
{
    if (!forwardProgramChanges)
        return;
    // Program 5 on channel 2 is stored as 5 + 256 x 2 = 517. The channel must not be negative,
    // because a negative value marks the slot as empty.
    pendingProgramChange.store(int64_t(program) + 256 * int64_t(channel), std::memory_order_release);
}

void MAudioPluginBase::DeliverProgramChange()
{
    // Taking the value and emptying the slot is one atomic step, so a program change arriving
    // meanwhile is neither lost nor posted twice.
    const int64_t value = pendingProgramChange.exchange(-1, std::memory_order_acquire);
    if (value < 0)
        return;
    MValueEventPayload payload;
    payload.sender = this;
    payload.value = value;
    programChangeEvent.Post(MAudioPluginInterface::InstanceQueueOf(*this), payload);
}

// ---------------------------------------------------------------------------------------------
// Change reporting

void MAudioPluginBase::ReportParameterChangeBase(int32_t index, double value)
{
    // Without a host, or while the send depth is raised, the change is neither cached nor recorded
    // for undo.
    if (!hostInterface || automationSending.load() >= 1)
        return;
    if (index < 0 || index >= GetRowCount())
        return;
    Parameter& row = GetRow(index);
    const double old = row.lastValue;
    if (std::fabs(value - old) < 1e-8)
        return;
    // Cached before the send, so that a host echoing the value at once finds it equal.
    row.lastValue = value;
    // Rows from GetHostParameterCount() upwards are not sent, yet their change is still cached and
    // goes to undo.
    if (index < GetHostParameterCount())
        hostInterface->SendAutomation(*this, index, value);
    // The former value is passed along because the row's cache already holds the new one.
    UndoStore(index, old);
}

MAudioPluginBase::Parameter::~Parameter()
{
    // A table's clear takes its rows out under one hold of the lock: then there is none here.
    if (Follows())
        Unfollow();
}

int32_t MAudioPluginBase::Parameter::FollowedEventCount() const
{
    const uint8_t follows = Follows();
    return (follows & FollowsDisplay ? 2 : 0) + (follows & FollowsValue ? 1 : 0);
}

void MAudioPluginBase::Parameter::Unfollow()
{
    MEventLockGuard lock;
    Unfollow_Locked();
}

// The caller holds the event lock. A row that follows nothing is left alone, so a second call is
// harmless.
void MAudioPluginBase::Parameter::Unfollow_Locked()
{
    // Read under the lock: a parameter going on another thread clears it there.
    if (Follows())
        param->Unfollow_Locked(*this);
}

void MAudioPluginBase::Parameter::OnFollowedDisplay()
{
    // Goes through the virtual function, so a derived class can intercept the report; the base one
    // drops a value within 1e-8 of the cached one.
    plugin->ReportParameterChange(index, param->GetNormalized());
}

void MAudioPluginBase::Parameter::OnFollowedEdit(int64_t kind)
{
    if (plugin->hostInterface)
        plugin->hostInterface->TouchAutomation(index, kind, 0);
}

void MAudioPluginBase::Parameter::OnFollowedValue()
{
    plugin->SetParameterFromGUI(index, param->GetNormalized());
}

// ---------------------------------------------------------------------------------------------

MSuspendParameterUpdates::MSuspendParameterUpdates(MAudioPluginBase* plugin)
    : m_plugin(plugin), m_wasSuspended(plugin && (plugin->stateFlags & MAudioPluginBase::UpdatesSuspended))
{
    // The former state was read in the initialiser list, before the flag is raised here; read
    // later, every guard would take itself for a nested one and none would rebuild.
    if (m_plugin)
        m_plugin->stateFlags |= MAudioPluginBase::UpdatesSuspended;
}

MSuspendParameterUpdates::~MSuspendParameterUpdates()
{
    if (!m_plugin)
        return;
    if (m_wasSuspended)
        return;
    // Cleared before the rebuild, so a rebuild that throws does not leave later requests blocked.
    m_plugin->stateFlags &= uint8_t(~MAudioPluginBase::UpdatesSuspended);
    // An exception leaving a destructor would end the process, so both kinds stop here; an
    // MException is dropped silently and any other is traced.
    try
    {
        m_plugin->RebuildParameterList(true);
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MSuspendParameterUpdates::~MSuspendParameterUpdates");
    }
}
