/*
 * Maps a normalized position to a frequency text and back through the base-10 logarithm held in
 * the value. The plain kind goes straight to FrequencyText and FrequencyToNormalized; the locked
 * kind asks its delegate first and uses the same two as fallback.
 */
#include "modular/multiband/MSplitFrequencyParameter.h"

#include "core/text/MUnitText.h"

#include <cmath>

MSplitFrequencyParameter::MSplitFrequencyParameter()
{
    value.SetRange(kMinimum, kMaximum);
    value.SetDefault(kDefault);
    value.Number() = kDefault;
    value.inc = 0.00075;
    value.maxinc = 0.0075;
}

MString MSplitFrequencyParameter::FrequencyText(double x) const
{
    // 10^p as exp(p ln 10).
    return FormatFrequency(std::exp(value.NormalizedToValue(x) * 2.302585092994046));
}

double MSplitFrequencyParameter::FrequencyToNormalized(const MString& text) const
{
    const double f = ParseFrequency(text);
    // The negated test also rejects NaN, so log10 never sees zero, a negative number or NaN.
    if (!(f > 0) || !std::isfinite(f))
        return 0;
    return value.ValueToNormalized(std::log10(f));
}

MString MSplitFrequencyParameter::GetValueText() const
{
    return NormalizedToText(GetNormalized());
}

MString MSplitFrequencyParameter::NormalizedToText(double x) const
{
    return FrequencyText(x);
}

double MSplitFrequencyParameter::TextToNormalized(const MString& text) const
{
    return FrequencyToNormalized(text);
}

MString MLockedSplitFrequencyParameter::GetValueText() const
{
    return NormalizedToText(GetNormalized());
}

MString MLockedSplitFrequencyParameter::NormalizedToText(double x) const
{
    // The lock is held through the delegate's call, not just while the pointer is read, so
    // SetDelegate cannot return while another thread is still using the old delegate here.
    MLockGuard guard(lock);
    return delegate ? delegate->NormalizedToText(x) : FrequencyText(x);
}

double MLockedSplitFrequencyParameter::TextToNormalized(const MString& text) const
{
    MLockGuard guard(lock);
    return delegate ? delegate->TextToNormalized(text) : FrequencyToNormalized(text);
}

void MLockedSplitFrequencyParameter::SetDelegate(const MRealValue* newDelegate)
{
    MLockGuard guard(lock);
    delegate = newDelegate;
}

const MRealValue* MLockedSplitFrequencyParameter::GetDelegate() const
{
    MLockGuard guard(lock);
    return delegate;
}
