#pragma once

// An integer parameter that shows a fixed text (for example "Off") at and below its minimum.
// Randomising draws from the shared generator like any integer parameter.

#include "params/kinds/MSteppedParameters.h"

class MInt32OffParameter : public MInt32Parameter
{
public:
    MInt32OffParameter() { value.format = "{0}"; }
    MString GetValueText() const override
    {
        return value.GetNumber() > value.min ? value.ValueToText() : MString(zeroText);
    }
    MString NormalizedToText(double x) const override
    {
        return x > 1e-10 ? value.NormalizedToText(x) : MString(zeroText);
    }

    MString4 zeroText = "Off";
};
