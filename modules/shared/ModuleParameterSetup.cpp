/*
 * Wraps the parameter set-up calls so that modules pass plain C strings, and tests which plug-in
 * hosts a module. Labels, keys and help go in through MString::Literal, so the caller's text must
 * outlive the parameter.
 */
#include "modules/shared/ModuleParameterSetup.h"

#include "plugin/MAudioPluginBase.h"

void SetShortLabel(MParameter& p, const char* label)
{
    p.alternateName() = MString::Literal(label);
    p.flags2 |= MParameter::F2HasAlternateName;
}

bool IsHostedBy(const MAudioPluginBase& plugin, const char* name)
{
    // A plug-in without a parent gives false for any name.
    const MAudioPluginBase* owner = plugin.GetParentPlugin();
    return owner && CompareNoCase(owner->GetClassName(), MString::FromCString(name)) == 0;
}

void DefineListParameter(MListParameter& p, MParameterOwner* owner, const char* label, const char* key,
                         const char* const* items, int32_t count, int32_t initial, const char* help)
{
    // The items go in before the set-up call, which takes the initial choice as an index into
    // them.
    p.value.SetItems(items, count);
    p.SetupChoice(owner, MString::Literal(label), MString::Literal(key), MString::Literal(help), initial);
}

void DefineSwitchParameter(MSwitchParameter& p, MParameterOwner* owner, const char* label, const char* key,
                           bool state, const char* help)
{
    p.Setup(owner, MString::Literal(label), MString::Literal(key), MString::Literal(help), state, 0, false);
}

void DefinePanelParameter(MBoolParameter& p, MParameterOwner* owner, const char* label, const char* key,
                          bool state, const char* help)
{
    // The initial state is the last argument here, unlike in the switch version above.
    p.SetupSwitch(owner, MString::Literal(label), MString::Literal(key), MString::Literal(help), false,
                  state);
}
