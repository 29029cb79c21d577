#include "modulation/modulators/MLFOSet.h"

#include "dsp/store/MStoreAttributes.h"
#include "storage/settings/MXMLItem.h"

MLFOSet::MLFOSet(MAudioPlugin& owner, const MLFOPluginFacts& facts, int32_t count, int32_t privateFrom)
    : plugin(owner), targets(owner)
{
    for (int32_t i = 0; i < count; ++i)
    {
        auto lfo = std::make_unique<MLFO>(&targets, &plugin, facts, this);
        lfo->index = i;
        if (i >= privateFrom)
            lfo->numberingBase = 90000;
        lfo->SetupParameterSets();
        modulators.push_back(std::move(lfo));
    }
}

MLFOSet::~MLFOSet() = default;

void MLFOSet::UpdateModulatorActivity(MEventPayload*)
{
    bool on = false;
    for (auto& lfo : modulators)
        if (lfo->IsEnabled() && lfo->GetLinkCount() > 0)
        {
            on = true;
            break;
        }
    active.store(on, std::memory_order_relaxed);
}

void MLFOSet::StorePass(MStoreContext& context, bool parameters)
{
    if (modulators.empty())
        return;
    MXMLItem& root = *context.Item;
    MXMLItem* list = root.GetOrAddSubItem(MString("LFOs"));
    const bool saving = context.IsSaving();
    for (size_t k = 0; k < modulators.size(); ++k)
    {
        MLFO& lfo = *modulators[k];
        MString name("LFO");
        name.Append(MString::FromInteger(int32_t(k), 10, 0, u' '));
        MXMLItem* item = nullptr;
        if (saving)
        {
            if (!lfo.HasEnabledLink())
                continue;
            item = list->GetOrAddSubItem(name);
        }
        else
        {
            item = list->FindSubItem(name);
            if (!item)
            {
                lfo.Reset();
                continue;
            }
        }
        const MStoreContext sub{uint8_t(context.Flags & 3), item};
        if (parameters)
            lfo.StoreParameters(sub);
        else
            lfo.Store(sub);
    }
    StoreLoadSwitch(MStoreContext{context.Flags, list}, "Enabled", modulatorsEnabled, true);
    if (list->GetAttributeCount() == 0 && list->GetSubItemCount() == 0)
        list->Delete();
    if (!saving && parameters)
        UpdateModulatorActivity(nullptr);
}

void MLFOSet::Store(MStoreContext& context)
{
    StorePass(context, false);
}

void MLFOSet::StoreParameters(MStoreContext& context)
{
    StorePass(context, true);
}

bool MLFOSet::TargetsParameter(MAudioPlugin& owner, const MParameter* p)
{
    for (auto& lfo : modulators)
    {
        std::lock_guard<std::recursive_mutex> guard(lfo->MParameterLinkOwner::lock);
        for (auto& link : lfo->links)
            if (targets.GetTargetParameter(link->targetIndex) == p)
                return true;
    }
    (void)owner;
    return false;
}

void MLFOSet::RelinkParameters(MAudioPlugin&)
{
    for (auto& lfo : modulators)
        lfo->AttachLinks();
}

bool MLFOSet::RefreshParameters(MAudioPlugin&)
{
    bool changed = false;
    for (auto& lfo : modulators)
        changed = lfo->UpdateLinkParameters() || changed;
    return changed;
}
