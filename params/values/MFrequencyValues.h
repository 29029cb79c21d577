#pragma once

// Real value kinds holding frequencies in hertz, on a linear or a logarithmic scale.

#include "params/values/MEndTextValue.h"
#include "params/values/MValue.h"

class MLinearFrequencyValue : public MFrequencyBaseValue
{
public:
    using MFrequencyBaseValue::MFrequencyBaseValue;
    bool SetFromSeconds(double seconds) override;

protected:
    MString TextOfValue(double v) const override;
    bool ParseUnit(const MString& text, double& v) const override;
};

// Frequencies on a logarithmic scale: number = exp(ln min + x (ln max - ln min)).
class MLogValue : public MLinearFrequencyValue
{
public:
    MLogValue();
    MLogValue(const MValueBinding<double>& binding, double min, double max);

    double ValueToNormalized(double v) const override;
    double NormalizedToValue(double x) const override;
    void NormalizedToValueBlock(double* x, int32_t count) const override;
    void NormalizedToValueBlock(float* x, int32_t count) const override;
    void UpdateRange() override;

    double GetLogMin() const { return logMin; }
    double GetLogMax() const { return logMax; }

private:
    void CacheLogs();
    double logMin = 0;
    double logMax = 0;
};

// A word at the lowest or the highest frequency.
using MFrequencyMinTextValue = MEndTextValue<MLogValue, MRangeEnd::Min>;
using MFrequencyMaxTextValue = MEndTextValue<MLogValue, MRangeEnd::Max>;
