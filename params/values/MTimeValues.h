#pragma once

// Real value kinds holding seconds, shown in milliseconds.

#include "params/values/MEndTextValue.h"
#include "params/values/MValue.h"

// Seconds shown in milliseconds, fine near zero (fourth-power curve).
class MTimeValue : public MRealValue
{
public:
    MTimeValue();
    MTimeValue(const MValueBinding<double>& binding, double min, double max);
    bool SetFromSeconds(double seconds) override;

protected:
    MString TextOfValue(double v) const override;
    bool ParseUnit(const MString& text, double& v) const override; // typed in milliseconds
};

// "Off" or another word at the shortest time.
using MTimeMinTextValue = MEndTextValue<MTimeValue, MRangeEnd::Min>;

class MTimeMinTextSquareValue : public MTimeMinTextValue
{
public:
    MTimeMinTextSquareValue();
    MTimeMinTextSquareValue(const MValueBinding<double>& binding, double min, double max);
};

class MLinearTimeValue : public MTimeValue
{
public:
    MLinearTimeValue();
    MLinearTimeValue(const MValueBinding<double>& binding, double min, double max);
};
