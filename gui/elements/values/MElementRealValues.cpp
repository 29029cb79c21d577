/*
 * Sets up and converts real values whose stored number differs from what the user types or may
 * take only certain steps. A stepped value rounds in Clamp, before the base class limits the
 * range. The frequency and volume values store a logarithm and a linear gain, and their
 * TextOfValue and ParseUnit convert in opposite directions.
 */
#include "gui/elements/values/MElementRealValues.h"

#include "core/text/MUnitText.h"
#include "params/values/MValueText.h"
#include "storage/settings/MXMLItem.h"

#include <cmath>

namespace
{
void SetNumbers(MRealValue& v, double number, double lo, double hi, double inc, double maxinc)
{
    v.SetRange(lo, hi);
    v.SetDefault(number);
    v.Number() = number;
    v.inc = inc;
    v.maxinc = maxinc;
    v.format = MString4();
}
} // namespace

MSteppedRealValue::MSteppedRealValue()
{
    format = MString4();
}

bool MSteppedRealValue::SetSnapStep(double step)
{
    // A step of 0 would snap every number to NaN, a negative one mirror it.
    if (!(step > 0) || !std::isfinite(step) || !std::isfinite(1 / step))
        return false;
    m_step = step;
    m_reciprocal = 1 / step;
    return true;
}

void MSteppedRealValue::ReadDefinition(const MXMLItem& item)
{
    MRealValue::ReadDefinition(item);
    if (const MXMLAttribute* a = item.FindAttribute(MXMLKey(MString("step"))))
        SetSnapStep(a->value.ToDouble());
    Clamp();
}

// With the step 0.01, 1.237 becomes floor(124.2) = 124 steps, so 1.24. Snapping comes before the
// range check, so a limit need not be a multiple: with step 4 and maximum 10, 10 snaps to 12 and
// is pulled back to 10.
void MSteppedRealValue::Clamp()
{
    const double v = Number();
    if (std::isfinite(v))
    {
        const double snapped = std::floor(v * m_reciprocal + 0.5) * m_step;
        if (std::isfinite(snapped))
            Number() = snapped;
        SetChanged(true);
    }
    MRealValue::Clamp();
}

MSignalShapeValue::MSignalShapeValue()
{
    SetNumbers(*this, 5, 0, 15, 0.01, 0.1);
}

MLogFrequencyValue::MLogFrequencyValue()
{
    // Equal steps of a logarithm are equal ratios: 0.00075 is about 0.17 percent at any frequency.
    SetNumbers(*this, std::log10(440.0), std::log10(20.0), std::log10(20000.0), 0.00075, 0.0075);
}

MString MLogFrequencyValue::TextOfValue(double v) const
{
    return FormatFrequency(std::pow(10.0, v));
}

bool MLogFrequencyValue::ParseUnit(const MString& text, double& v) const
{
    const double hertz = ParseFrequency(text);
    if (!(hertz > 0) || !std::isfinite(hertz))
        return false;
    v = std::log10(hertz);
    return true;
}

MVolumeValue::MVolumeValue()
{
    SetNumbers(*this, 1, 0, 1, 0.00025, 0.0025);
}

MString MVolumeValue::TextOfValue(double v) const
{
    return FormatDecibel(v);
}

// -20 typed gives a gain of 0.1; +6 gives about 2, since the range is not applied here.
bool MVolumeValue::ParseUnit(const MString& text, double& v) const
{
    double decibels = 0;
    if (!MValueText::ReadReal(text, decibels))
        return false;
    v = std::exp(decibels * std::log(10.0) / 20);
    return std::isfinite(v);
}
