#include "plugin/MAudioPluginBase.h"

#include "core/errors/MException.h"
#include "platform/MPlatformClock.h"
#include "plugin/MAudioPluginInterface.h"

#include <cmath>

MAudioPluginBase::MAudioPluginBase(const MInstanceDescriptor& descriptor)
    : MAudioPluginCore(descriptor), namePool(new MStringSet)
{
    lastBlockTime.store(MPlatformMilliseconds());
    setupGUIEvent.Connect(this, &MAudioPluginBase::OnSetupGUIRequest);
    guiRefreshEvent.Connect(this, &MAudioPluginBase::OnGUIRefreshRequest);
    resetupEvent.Connect(this, &MAudioPluginBase::OnResetupEvent);
    programChangeEvent.Connect(this, &MAudioPluginBase::OnProgramChangeEvent);
    clearParametersEvent.Connect(this, &MAudioPluginBase::OnClearParametersRequest);
    rebuildParametersEvent.Connect(this, &MAudioPluginBase::OnRebuildParametersRequest);
}

MAudioPluginBase::~MAudioPluginBase()
{
    ClearParameters();
    for (ChangeList* list : {&freeChangeNodes, &queuedChanges})
        while (ChangeNode* node = list->TakeFirst())
            delete node;
}

void MAudioPluginBase::SetPluginName(MString name, MString newCategory)
{
    className = pluginName = identifier3 = identifier4 = identifier6 = name;
    category = newCategory;
}

MString MAudioPluginBase::GetInputBusName(int32_t bus) const
{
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
    meterDecay = std::fabs(processingRate) >= 1e-10 ? std::exp(-1.0 / processingRate) : 0.0;
    meterFall = std::fabs(processingRate) >= 1e-10 ? 40.0 / processingRate : 0.0;
    for (auto& row : hostParameters)
        row->param->SyncProcessingValue();
    for (MParameter* p : parameterList)
        p->ResetRamp();
    ClearQueuedParameterChanges();
    flagsB |= FlagsBSetupDone;
    // The test for a pending request and the post share one hold of the event lock, so two
    // set-ups before the GUI timer runs ask for one GUI set-up.
    {
        MEventLockGuard lock;
        if (setupGUIEvent.GetHandlerCount() > 0 && setupGUIEvent.GetPendingCount() == 0)
        {
            MEventPayload payload;
            payload.sender = this;
            setupGUIEvent.Post(nullptr, payload);
        }
    }
    MEventLockGuard lock;
    if (setupDoneEvent.GetHandlerCount() > 0 && setupDoneEvent.GetPendingCount() == 0)
        setupDoneEvent.Post(nullptr, MEventPayload());
}

void MAudioPluginBase::SetupGUI()
{
    for (MParameter* p : parameterList)
        p->RefreshControl();
    RefreshGUI();
    const int32_t steps = GetUndoStepCount();
    if (undoButton)
        undoButton->Enable(undoPosition > 1 || (undoPosition == 1 && steps == 1));
    if (redoButton)
        redoButton->Enable(undoPosition < steps);
    UpdateParameterNamesDigest(false);
}

void MAudioPluginBase::CreateBufferPool()
{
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
    OnParametersCleared();
}

void MAudioPluginBase::OnRebuildParametersRequest(MEventPayload*)
{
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
    MEventPayload copy(*payload);
    rebuildParametersEvent.ExecuteImmediately(&copy);
}

void MAudioPluginBase::OnProgramChangeEvent(MValueEventPayload* payload)
{
    OnProgramChange(uint8_t(payload->value & 0xFF), uint8_t((payload->value >> 8) & 0xFF));
}

void MAudioPluginBase::ProcessProgramChange(int32_t, double, int32_t channel, uint8_t program)
{
    if (!forwardProgramChanges)
        return;
    MValueEventPayload payload;
    payload.sender = this;
    payload.value = int64_t(program) + 256 * int64_t(channel);
    programChangeEvent.Post(nullptr, payload);
}

// ---------------------------------------------------------------------------------------------
// Change reporting

void MAudioPluginBase::ReportParameterChangeBase(int32_t index, double value)
{
    if (!hostInterface || automationSending.load() >= 1)
        return;
    if (index < 0 || index >= GetRowCount())
        return;
    Parameter& row = GetRow(index);
    const double old = row.lastValue;
    if (std::fabs(value - old) < 1e-8)
        return;
    if (index < GetHostParameterCount())
        hostInterface->SendAutomation(*this, index, value);
    UndoStore(index, old);
    row.lastValue = value;
}

void MAudioPluginBase::Parameter::OnGuiUpdate(MEventPayload*)
{
    plugin->ReportParameterChange(index, param->GetNormalized());
}

void MAudioPluginBase::Parameter::OnEdit(MValueEventPayload* payload)
{
    if (plugin->hostInterface)
        plugin->hostInterface->TouchAutomation(index, payload->value, 0);
}

void MAudioPluginBase::Parameter::OnRefresh(MEventPayload*)
{
    plugin->ReportParameterChangeBase(index, param->GetNormalized());
}

void MAudioPluginBase::Parameter::OnValue(MEventPayload*)
{
    const double value = param->GetNormalized();
    // Within 1024 ms of the last block the audio thread runs and takes the change with
    // interpolation; otherwise nobody would take it, so it is applied at once.
    if (MPlatformMilliseconds() - plugin->lastBlockTime.load() < 1025)
    {
        plugin->SetParameterEdited(plugin->interpolationLength, index, value);
        return;
    }
    plugin->DropQueuedParameterChange(index);
    if (index >= 0 && index < plugin->GetRowCount())
        param->ApplyNormalized(value);
}

void MAudioPluginBase::ChangeList::Append(ChangeNode* node)
{
    node->next = nullptr;
    if (tail)
        tail->next = node;
    else
        head = node;
    tail = node;
    ++count;
}

MAudioPluginBase::ChangeNode* MAudioPluginBase::ChangeList::TakeFirst()
{
    ChangeNode* node = head;
    if (!node)
        return nullptr;
    head = node->next;
    if (!head)
        tail = nullptr;
    node->next = nullptr;
    --count;
    return node;
}

void MAudioPluginBase::SetParameterEdited(int32_t length, int32_t index, double value)
{
    MLockGuard state(stateLock.get(), true, MLockGuard::Exclusive);
    ChangeNode* node = freeChangeNodes.TakeFirst();
    if (!node)
        node = new ChangeNode;
    node->index = index;
    node->length = length;
    node->value = value;
    queuedChanges.Append(node);
    ++queuedChangeCount;
    queuedChangesPending = 1;
}

void MAudioPluginBase::DropQueuedParameterChange(int32_t index)
{
    MLockGuard state(stateLock.get(), true, MLockGuard::Exclusive);
    ChangeNode* previous = nullptr;
    for (ChangeNode* node = queuedChanges.head; node; previous = node, node = node->next)
    {
        if (node->index != index)
            continue;
        (previous ? previous->next : queuedChanges.head) = node->next;
        if (queuedChanges.tail == node)
            queuedChanges.tail = previous;
        --queuedChanges.count;
        --queuedChangeCount;
        freeChangeNodes.Append(node);
        return;
    }
}

void MAudioPluginBase::ClearQueuedParameterChanges()
{
    MLockGuard state(stateLock.get(), true, MLockGuard::Exclusive);
    while (ChangeNode* node = queuedChanges.TakeFirst())
        freeChangeNodes.Append(node);
    queuedChangeCount = 0;
    queuedChangesPending = 0;
}

void MAudioPluginBase::UndoStore(int32_t index, double oldValue)
{
    if (undoSuppressed.load() >= 1)
        return;
    // Steps after the current position are no longer reachable once a new edit is recorded.
    undoSteps.resize(size_t(undoPosition));
    undoSteps.push_back({index, oldValue});
    undoPosition = GetUndoStepCount();
}

// ---------------------------------------------------------------------------------------------

MSuspendParameterUpdates::MSuspendParameterUpdates(MAudioPluginBase* plugin)
    : m_plugin(plugin), m_wasSuspended(plugin && (plugin->stateFlags & MAudioPluginBase::UpdatesSuspended))
{
    if (m_plugin)
        m_plugin->stateFlags |= MAudioPluginBase::UpdatesSuspended;
}

MSuspendParameterUpdates::~MSuspendParameterUpdates()
{
    if (!m_plugin)
        return;
    if (m_wasSuspended)
        return;
    m_plugin->stateFlags &= uint8_t(~MAudioPluginBase::UpdatesSuspended);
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
