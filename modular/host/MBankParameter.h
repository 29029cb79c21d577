#pragma once

// MBankParameter: the bank selector of a hosted processor. Values count from 0, texts from 1.

#include "params/kinds/MSteppedParameters.h"

#include <cstdint>

class MBankParameter : public MInt32Parameter
{
public:
    MString GetValueText() const override;
    MString NormalizedToText(double x) const override;
    // An optional "-" and decimal digits (reading stops at the first other character), minus 1.
    double TextToNormalized(const MString& text) const override;

    // An optional "-" and decimal digits of text[start, end), reading up to the first other
    // character, clamped to the int32 range; no digits give 0. Bank texts and the bank update
    // list of macro numbers read alike.
    static int32_t ReadNumber(const MString& text, int32_t start, int32_t end);
};
