#pragma once

// Real values of GUI descriptions that the parameters' value kinds do not cover: values that
// snap to a step ("stepdouble", "signalgeneratorshape"), frequencies stored as their base-10
// logarithm ("frequencylog") and linear gains shown in decibels ("volume").

#include "params/values/MValue.h"

// Every number set is first snapped to the nearest multiple of the step, then clamped.
class MSteppedRealValue : public MRealValue
{
public:
    MSteppedRealValue();

    double GetStep() const { return m_step; }
    // A step must be a positive finite number; anything else is refused (false) and the
    // step stays as it was.
    bool SetSnapStep(double step);

    // The MRealValue keys, then "step" (a step of 0 or below, or not a number, is ignored).
    void ReadDefinition(const MXMLItem& item) override;
    void Clamp() override;

private:
    double m_step = 0.01;
    double m_reciprocal = 100;
};

// The shape of a signal generator: 0 to 15 in steps of 0.01, 5 by default.
class MSignalShapeValue : public MSteppedRealValue
{
public:
    MSignalShapeValue();
};

class MLogFrequencyValue : public MRealValue
{
public:
    // log10(440) within log10(20) .. log10(20000).
    MLogFrequencyValue();

protected:
    MString TextOfValue(double v) const override;
    // A typed frequency ("440", "1.2 kHz"); texts that give no positive frequency are refused.
    bool ParseUnit(const MString& text, double& v) const override;
};

class MVolumeValue : public MRealValue
{
public:
    // A gain of 1 within 0 .. 1.
    MVolumeValue();

protected:
    MString TextOfValue(double v) const override;
    // Typed decibels x become 10^(x / 20).
    bool ParseUnit(const MString& text, double& v) const override;
};
