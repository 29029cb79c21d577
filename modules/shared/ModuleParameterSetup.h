#pragma once

// The one-line parameter definitions the processing modules share: a range and default set
// before the parameter is named (its processing copy starts at the default), lists stored as
// their item texts.

#include "params/MSteppedParameters.h"

#include <cstdint>

class MParameterOwner;

template <class P>
void DefineRealParameter(P& p, MParameterOwner* owner, const char* label, const char* key, double min,
                         double max, double initial)
{
    p.value.SetRange(min, max);
    p.value.SetDefault(initial);
    p.SetupReal(owner, MString::FromCString(label), MString::FromCString(key), MString());
    p.SetNumber(initial);
}

void DefineListParameter(MListParameter& p, MParameterOwner* owner, const char* label, const char* key,
                         const char* const* items, int32_t count, int32_t initial);
void DefineSwitchParameter(MSwitchParameter& p, MParameterOwner* owner, const char* label, const char* key,
                           bool state);
void DefinePanelParameter(MBoolParameter& p, MParameterOwner* owner, const char* label, const char* key,
                          bool state);
