#include "core/threads/MLock.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/presets/MPresetManager.h"

void MAudioPlugin::FillParameterMenu(int32_t index, std::vector<MParameterMenuItem>& items)
{
    items.push_back({MString("Default value"), MenuDefaultValue});
    // A row without help offers no "Help"; an index outside the table still does.
    if (index >= 0 && index < GetRowCount() && GetRow(index).param->GetHelpText().IsEmpty())
        return;
    items.push_back({MString("Help"), MenuHelp});
}

void MAudioPlugin::ExecuteParameterMenuCommand(int32_t index, int32_t command)
{
    if (command == MenuHelp)
    {
        ShowParameterHelp(index);
        return;
    }
    if (command != MenuDefaultValue || index < 0)
        return;
    std::vector<MParameter*> ring;
    {
        // Edits from the GUI thread change values under the state lock, as the block loop
        // reads them under it.
        MLockGuard state(stateLock.get(), true, MLockGuard::Exclusive);
        if (index >= GetRowCount())
            return;
        // The row's parameter and every parameter linked with it, once around the ring.
        MParameter* first = GetRow(index).param;
        for (MParameter* p = first; p; p = p->GetNextLinked() == first ? nullptr : p->GetNextLinked())
            ring.push_back(p);
        for (MParameter* p : ring)
        {
            if (const int32_t row = FindParameterIndex(p); row >= 0)
                CancelPendingAutomation(row);
            p->SetNormalized(p->GetDefaultNormalized());
        }
    }
    // Applies the values and tells the editor and the host, outside the lock: the host's
    // answer may come back on this thread.
    for (MParameter* p : ring)
        p->Update(true, false, true);
}

bool MAudioPlugin::RefreshParameters()
{
    ClearParameters();
    bool changed = false;
    for (auto& set : controlSets)
        changed = set->RefreshParameters(*this) || changed;
    RebuildParameterList(true);
    return changed;
}

int32_t MAudioPlugin::RefreshPluginParameters(bool showLog)
{
    MAudioPlugin* top = GetTopPlugin();
    if (showLog)
        top->workSetupRecord->replacementLog = MString();
    {
        // Lowered however the refresh ends, also by an exception.
        MAutomationSendScope sending(top->automationSending);
        MLockGuard processing(top->processingLock.get(), true, MLockGuard::Exclusive);
        MLockGuard state(top->stateLock.get(), true, MLockGuard::Exclusive);
        MLockGuard table(top->pluginLock, true, MLockGuard::Exclusive);
        MEventPayload payload;
        payload.sender = this;
        beforeRefreshEvent.ExecuteImmediately(&payload);
        RefreshParameters();
        afterRefreshEvent.ExecuteImmediately(&payload);
    }
    const int32_t depth = top->automationSending.load();
    if (!showLog)
        return depth;
    top->LogParameterReplacement(true, nullptr);
    return 0;
}

void MAudioPlugin::LogParameterReplacement(bool force, const MString* text)
{
    MString& log = workSetupRecord->replacementLog;
    if (text)
        log.Append(*text);
    if (log.IsEmpty())
        return;
    const MString shown = log;
    log = MString(); // a log that is not shown now is dropped
    if ((force || MPresetManager::ShowsReplacementLog()) && HasEditor() && (options & OptShowReplacementLog))
        ShowReplacementLog(shown);
}

void MAudioPlugin::RelinkParameters()
{
    for (auto& set : controlSets)
        set->RelinkParameters(*this);
}

bool MAudioPlugin::IsParameterLinked(const MParameter* p)
{
    for (auto& set : controlSets)
        if (set->TargetsParameter(*this, p))
            return true;
    return false;
}
