#pragma once

// A stereo position -1 (left) .. 1 (right), shown as "center" or a percentage to one side
// (FormatPan); the band panoramas of the multiband plug-in and other modules use it.

#include "core/text/MUnitText.h"
#include "params/kinds/MRealParameters.h"

class MPanParameter : public MRealParameter
{
public:
    MPanParameter()
    {
        value.SetRange(-1.0, 1.0);
        value.inc = 5e-4;
        value.maxinc = 0.005;
        value.centre = 0.5;
    }
    MString GetValueText() const override { return FormatPan(value.GetNumber()); }
    MString NormalizedToText(double x) const override { return FormatPan(float(value.NormalizedToValue(x))); }
};
