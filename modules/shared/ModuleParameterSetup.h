#pragma once

// The one-line parameter definitions the processing modules share: a range and default set
// before the parameter is named (its processing copy starts at the default), lists stored as
// their item texts, and the test of where a module is hosted.
//
// Labels, keys and help texts are the modules' own literals (static storage): the parameters
// borrow them, so an instance keeps no copies of its own.

#include "params/kinds/MSteppedParameters.h"

#include <cstdint>

class MAudioPluginBase;
class MParameterOwner;

// The short label a control shows where there is little room.
void SetShortLabel(MParameter& p, const char* label);

// True when the plug-in is hosted by one whose internal name is name (ignoring case): a module
// that is a band of a multiband module defines itself as such.
bool IsHostedBy(const MAudioPluginBase& plugin, const char* name);

template <class P>
void DefineRealParameter(P& p, MParameterOwner* owner, const char* label, const char* key, double min,
                         double max, double initial, const char* help = "")
{
    p.value.SetRange(min, max);
    p.value.SetDefault(initial);
    p.SetupReal(owner, MString::Literal(label), MString::Literal(key), MString::Literal(help));
    p.SetNumber(initial);
}

void DefineListParameter(MListParameter& p, MParameterOwner* owner, const char* label, const char* key,
                         const char* const* items, int32_t count, int32_t initial, const char* help = "");
void DefineSwitchParameter(MSwitchParameter& p, MParameterOwner* owner, const char* label, const char* key,
                           bool state, const char* help = "");
void DefinePanelParameter(MBoolParameter& p, MParameterOwner* owner, const char* label, const char* key,
                          bool state, const char* help = "");
