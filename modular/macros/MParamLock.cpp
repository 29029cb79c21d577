#include "modular/macros/MParamLock.h"

#include "dsp/store/MStoreAttributes.h"
#include "storage/settings/MXMLItem.h"

MParamLock::MParamLock(MLinkTargets* linkTargets, MAudioPlugin* owner)
    : MParameterLinkOwner(linkTargets, owner)
{
    links.clear();
    Enabled = changed = false;
    nesting = 0;
}

void MParamLock::ClearLinks()
{
    MParameterLinkOwner::ClearLinks();
    Enabled = changed = false;
}

void MParamLock::Capture()
{
    // Only the outermost capture decides: a nested load that switches the lock off must not
    // leave the outer pair unbalanced.
    if (nesting == 0)
        active = Enabled;
    if (!active)
        return;
    if (nesting == 0)
    {
        std::lock_guard<MTableLock> guard(lock);
        const int32_t count = targets ? targets->GetTargetCount() : 0;
        for (auto& link : links)
        {
            const bool valid = link->targetIndex >= 0 && link->targetIndex < count;
            const double v = MParameterLink::Limit(valid ? targets->GetTarget(link->targetIndex) : 0.0);
            if (link->Value != v)
                link->Value = v;
        }
    }
    ++nesting;
}

void MParamLock::Restore()
{
    if (!active)
        return;
    if (nesting == 1)
    {
        std::lock_guard<MTableLock> guard(lock);
        // The load may have rebuilt the host list: find the targets again by name.
        AttachLinks();
        const int32_t count = targets ? targets->GetTargetCount() : 0;
        for (auto& link : links)
            if (link->ParameterEnabled && link->targetIndex >= 0 && link->targetIndex < count)
                targets->SetTarget(link->targetIndex, link->Value);
    }
    if (nesting > 0)
        --nesting;
}

void MParamLock::Store(const MStoreContext& context)
{
    // A load takes "Enabled" only once the links were read, so a bad item changes nothing.
    bool enabled = Enabled;
    StoreLoadSwitch(context, "Enabled", enabled, false);
    StoreParameterLinks(context);
    Enabled = enabled;
    if (!context.IsSaving())
        changed = false;
}

void MParamLockSet::Store(MStoreContext& context)
{
    if (!context.IsSaving() && MParameter::IsInPresetTree(context))
    {
        lock.AttachLinks();
        return;
    }
    MXMLItem* item = context.Item->GetOrAddSubItem(MString("ParamLock"));
    lock.Store(
        MStoreContext{uint8_t(context.Flags & (MStoreContext::Save | MStoreContext::ShortNames)), item});
    if (item->GetAttributeCount() == 0 && item->GetSubItemCount() == 0)
        item->Delete();
}

void MParamLockSet::RelinkParameters(MAudioPlugin&)
{
    lock.AttachLinks();
}
