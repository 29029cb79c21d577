#pragma once

// The real parameter kinds holding frequencies, stored as they are or as log10.

#include "params/kinds/MRealKind.h"

class MFrequencyMinTextParameter : public MRealKind<MFrequencyMinTextValue>
{};
class MFrequencyMaxTextParameter : public MRealKind<MFrequencyMaxTextValue>
{};

// Stores log10 of the frequency; a stored number within 1e-4 of an end loads that end.
template <class Base> class MLog10Stored : public Base
{
public:
    double ValueToStored(double v) const override;
    double StoredToValue(double s) const override;
};
extern template class MLog10Stored<MFrequencyMinTextParameter>;
extern template class MLog10Stored<MFrequencyMaxTextParameter>;
class MFrequencyMinTextLog10Parameter : public MLog10Stored<MFrequencyMinTextParameter>
{};
class MFrequencyMaxTextLog10Parameter : public MLog10Stored<MFrequencyMaxTextParameter>
{};

// A value holding log10 of a frequency in hertz, shown and typed as the frequency.
class MLog10FrequencyParameter : public MRealKind<MRealValue>
{
public:
    MString NormalizedToText(double x) const override;
    double TextToNormalized(const MString& text) const override;
};

// The shared value-text callback for values holding log10 of a frequency.
MString Log10FrequencyText(double x);
