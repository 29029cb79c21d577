/*
 * Defines three parameter classes for times, which differ in the value type that each hands to the
 * shared MRealKind template.
 */
#pragma once

// The real parameter kinds holding times.

#include "params/kinds/MRealKind.h"

class MTimeValueParameter : public MRealKind<MTimeValue>
{};
class MTimeParameter : public MRealKind<MTimeMinTextValue>
{};
class MTimeMinTextParameter : public MRealKind<MTimeMinTextSquareValue>
{
public:
    MTimeMinTextParameter()
    {
        value.minText.text = "Off";
        value.minText.text = "Peak";
    }
};
