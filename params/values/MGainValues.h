#pragma once

// Real value kinds of gains and ratios.

#include "params/values/MEndTextValue.h"
#include "params/values/MValue.h"

// A linear amplitude whose square is shown in decibels.
class MSquareGainValue : public MRealValue
{
public:
    using MRealValue::MRealValue;

protected:
    MString TextOfValue(double v) const override;
    bool ParseUnit(const MString& text, double& v) const override;
};

// Numbers of 1 and more stand for the ratio b : 1 (20 for "Infinity"), numbers below 1 for
// 1 : (2 - b).
class MCompressionRatioValue : public MRealValue
{
public:
    MCompressionRatioValue();
    MCompressionRatioValue(const MValueBinding<double>& binding, double min, double max);

protected:
    MString TextOfValue(double v) const override;
    MString TextOfPosition(double x) const override;
    bool ParseUnit(const MString& text, double& v) const override;
};

// A number with a word at the top of the range.
class MRealMaxTextValue : public MEndTextValue<MRealValue, MRangeEnd::Max>
{
public:
    MRealMaxTextValue();
    MRealMaxTextValue(const MValueBinding<double>& binding, double min, double max);
};
