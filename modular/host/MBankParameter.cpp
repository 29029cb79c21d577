/*
 * Turns bank values into one-based texts and back for a hosted processor's selector. Typed text
 * goes through ReadNumber, and the result is limited to 0..1.
 */
#include "modular/host/MBankParameter.h"

#include "core/text/MLeadingInteger.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

MString MBankParameter::GetValueText() const
{
    return MString::FromInteger(int64_t(value.GetNumber()) + 1, 10, 0, u' ');
}

MString MBankParameter::NormalizedToText(double x) const
{
    const double v = std::rint(double(value.min) + double(value.max - value.min) * x);
    return MString::FromInteger(int64_t(v) + 1, 10, 0, u' ');
}

double MBankParameter::TextToNormalized(const MString& text) const
{
    const double v = double(ReadNumber(text, 0, text.Length())) - 1.0;
    // A range of a single bank leaves no span to divide by. With min 0 and max 7, the text "3"
    // gives v = 2 and so 2/7.
    if (value.max <= value.min)
        return 0.0;
    return std::clamp((v - value.min) / double(value.max - value.min), 0.0, 1.0);
}

int32_t MBankParameter::ReadNumber(const MString& text, int32_t start, int32_t end)
{
    const int64_t n = MReadLeadingInteger(text, start, end, int64_t(INT32_MAX) + 1);
    return int32_t(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
}
