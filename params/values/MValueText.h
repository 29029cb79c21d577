#pragma once

// Reading numbers out of typed and stored texts for the value kinds. Every reader refuses
// a text that names a non-finite number ("nan", "inf", "1e999"), so such a text can never
// become a parameter's number.

#include "core/text/MString.h"

struct MValueText
{
    // True when the text, after blanks and an optional sign, starts with a digit (or a
    // decimal point followed by one).
    static bool HoldsNumber(const MString& text);
    // The leading number of the text as MString::ToDouble reads it (no number gives 0);
    // false when it is not finite.
    static bool ReadReal(const MString& text, double& v);
    // A display text read through a format: without a format as ReadReal; with one, field 0
    // of the format must match and hold a number.
    static bool ScanReal(const MString4& format, const MString& text, double& v);
};
