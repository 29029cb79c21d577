/*
 * Maps each link target index to a row of the plug-in's parameter table and passes the call on to
 * that row's parameter. A row may have no parameter, so the methods that use one check it first
 * and answer with a neutral value.
 */
#include "modular/macros/MPluginLinkTargets.h"

#include "params/MParameter.h"
#include "plugin/MAudioPluginBase.h"

int32_t MPluginLinkTargets::GetTargetCount() const
{
    return plugin.GetRowCount();
}

double MPluginLinkTargets::GetTarget(int32_t index) const
{
    MParameter* p = plugin.GetRow(index).param;
    return p ? p->GetNormalized() : 0.0;
}

bool MPluginLinkTargets::SetTarget(int32_t index, double value)
{
    MParameter* p = plugin.GetRow(index).param;
    // A missing parameter and an unchanged value both end here, so nothing is applied or notified
    // for them.
    if (!p || !p->SetNormalized(value))
        return false;
    // The processing copy as well, as a host value gets it: the module plays what the link
    // set, not only its editor. ApplyNormalized notifies the change.
    p->ApplyNormalized(p->GetNormalized());
    return true;
}

int32_t MPluginLinkTargets::FindTarget(MString& name)
{
    MString current;
    const int32_t found = plugin.FindParameterByOldName(name, &current);
    // The caller's name is rewritten only on a hit that supplied a current name; after a failed
    // search it stays as it was.
    if (found >= 0 && !current.IsEmpty())
        name = current;
    return found;
}

uint8_t MPluginLinkTargets::GetTargetFlags(int32_t index) const
{
    MParameter* p = plugin.GetRow(index).param;
    return p ? p->flags0 : uint8_t(0);
}

MParameter* MPluginLinkTargets::GetTargetParameter(int32_t index) const
{
    return plugin.GetRow(index).param;
}

MString MPluginLinkTargets::TargetToText(int32_t index, double value) const
{
    MParameter* p = plugin.GetRow(index).param;
    return p ? p->NormalizedToText(value) : MString();
}

double MPluginLinkTargets::TextToTarget(int32_t index, const MString& text) const
{
    MParameter* p = plugin.GetRow(index).param;
    return p ? p->TextToNormalized(text) : 0.0;
}
