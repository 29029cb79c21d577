#include "modules/shared/ModuleParameterSetup.h"

#include "plugin/MAudioPluginBase.h"

bool IsHostedBy(const MAudioPluginBase& plugin, const char* name)
{
    const MAudioPluginBase* owner = plugin.GetParentPlugin();
    return owner && CompareNoCase(owner->GetClassName(), MString::FromCString(name)) == 0;
}

void DefineListParameter(MListParameter& p, MParameterOwner* owner, const char* label, const char* key,
                         const char* const* items, int32_t count, int32_t initial)
{
    p.value.SetItems(items, count);
    p.SetupChoice(owner, MString::FromCString(label), MString::FromCString(key), MString(), initial);
}

void DefineSwitchParameter(MSwitchParameter& p, MParameterOwner* owner, const char* label, const char* key,
                           bool state)
{
    p.Setup(owner, MString::FromCString(label), MString::FromCString(key), MString(), state, 0, false);
}

void DefinePanelParameter(MBoolParameter& p, MParameterOwner* owner, const char* label, const char* key,
                          bool state)
{
    p.SetupSwitch(owner, MString::FromCString(label), MString::FromCString(key), MString(), false, state);
}
