#include "core/threads/MLock.h"
#include "plugin/MAudioPlugin.h"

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
    CancelPendingAutomation(index);
    MParameter* p = nullptr;
    {
        // Edits from the GUI thread change values under the state lock, as the block loop
        // reads them under it.
        MLockGuard state(stateLock.get(), true, MLockGuard::Exclusive);
        if (index >= GetRowCount())
            return;
        p = GetRow(index).param;
        p->SetNormalized(p->GetDefaultNormalized());
    }
    // Applies the value and tells the editor and the host, outside the lock: the host's
    // answer may come back on this thread.
    p->Update(true, false, true);
}
