/*
 * Converts between the numbers parameters hold and the texts shown and typed for them. Typed text
 * goes through ParseUnit to a number and from there to a knob position, while UnitText does the
 * reverse. The ramped gain works on the processing value and remembers in rampStart where its last
 * ramp ended, so ScaleBy and GetRamp together turn a sudden change into one ramp.
 */
#include "modulation/modulators/MUnitParameters.h"

#include "core/text/MUnitText.h"
#include "params/values/MValueText.h"

#include <cmath>

double MUnitRealParameter::TextToNormalized(const MString& text) const
{
    double v = 0;
    // A refused text returns the present position, so a typing error does not move the knob.
    if (!ParseUnit(text, v) || !std::isfinite(v))
        return GetNormalized();
    return value.ValueToNormalized(v);
}

MString MFrequencyParameter::UnitText(double v) const
{
    return FormatFrequency(v);
}

bool MFrequencyParameter::ParseUnit(const MString& text, double& v) const
{
    v = ParseFrequency(text);
    return std::isfinite(v);
}

MString MPhaseParameter::UnitText(double v) const
{
    return FormatPhase(v);
}

bool MPhaseParameter::ParseUnit(const MString& text, double& v) const
{
    if (!MValueText::ReadReal(text, v))
        return false;
    // Typing 90 gives 0.25, a quarter of a cycle.
    v /= 360;
    return true;
}

MString MMillisecondParameter::UnitText(double v) const
{
    return FormatMilliseconds(v);
}

bool MMillisecondParameter::ParseUnit(const MString& text, double& v) const
{
    if (!MValueText::ReadReal(text, v))
        return false;
    v *= 0.001;
    return true;
}

MString MGainParameter::UnitText(double v) const
{
    return FormatDecibel(v);
}

bool MGainParameter::ParseUnit(const MString& text, double& v) const
{
    if (!MValueText::ReadReal(text, v))
        return false;
    // 10^(dB / 20), as ln(10) / 20.
    v = std::exp(v * 0.11512925464970228);
    // Typing -6 gives about 0.501; a number large enough to overflow the exponential gives
    // infinity and is refused.
    return std::isfinite(v);
}

bool MRampedGainParameter::ScaleBy(double factor)
{
    if (!std::isfinite(factor))
        return false;
    double v = value.GetNumber() * factor;
    if (v > value.max)
        v = value.max;
    if (v < value.min)
        v = value.min;
    *processingValue = v;
    processingChanged = true;
    value.SetChanged(true);
    if (value.GetNumber() != v)
        value.Number() = v;
    return true;
}

// A change below 1e-10 or a count of 0 leaves rampStart alone, so the difference stays pending for
// a later call. From 1 to 0.5 over 100 samples with gain 2, start is 2 and step -0.01, which
// arrives at 1 just after the block.
bool MRampedGainParameter::GetRamp(int32_t count, double& start, double& step, double gain)
{
    const double applied = *processingValue;
    if (std::fabs(applied - rampStart) >= 1e-10 && count > 0)
    {
        start = rampStart * gain;
        step = (applied - rampStart) * gain / count;
        rampStart = applied;
        return true;
    }
    start = applied * gain;
    step = 0;
    return false;
}

MString MPowerOfTwoParameter::PowerText(int32_t exponent) const
{
    const int64_t power = int64_t(1) << (exponent & 31);
    if (value.format.IsEmpty())
        return MString::FromDouble(double(power), 0);
    return value.FormatNumber(power);
}

MString MPowerOfTwoParameter::NormalizedToText(double x) const
{
    if (!std::isfinite(x))
        x = 0;
    const double n = std::nearbyint(double(value.min) + (double(value.max) - double(value.min)) * x);
    return PowerText(int32_t(n));
}

int32_t MPowerOfTwoParameter::ExponentOfText(const MString& text)
{
    int32_t i = 0;
    const bool negative = i < text.Length() && text[i] == '-';
    if (negative)
        ++i;
    // Digits stop being added once n reaches INT32_MAX, so a long row of digits cannot overflow
    // the 64-bit number.
    int64_t n = 0;
    for (; i < text.Length() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (n < INT32_MAX)
            n = n * 10 + (text[i] - '0');
    if (negative)
        n = -n;
    if (n <= 1)
        return int32_t(n < INT32_MIN ? INT32_MIN : n);
    int32_t halvings = 0;
    // 1000 takes eight halvings to reach 3, and the one added below makes 9.
    while (n > 3)
    {
        n /= 2;
        ++halvings;
    }
    // The last halving, from 2 or 3 down to 1, counts as well.
    return halvings + 1;
}

double MPowerOfTwoParameter::TextToNormalized(const MString& text) const
{
    return value.ValueToNormalized(double(ExponentOfText(text)));
}

MPitchShiftParameters::MPitchShiftParameters()
{
    for (MInt32Parameter* p : {&octaves, &semitones})
    {
        p->value.min = 0;
        p->value.max = 1;
        p->value.inc = 1;
        p->value.maxinc = 10;
        p->value.format = "{+0}";
    }
    cents.value.SetRange(-12, 12);
}

void MLevelMarker::Bind(const double* level, const char* markerName, int8_t labelPlacement)
{
    // Only the pointer is kept, so the level must outlive the marker.
    value = level;
    name = MString::FromCString(markerName);
    line = 2;
    placement = labelPlacement;
    labelHeight = 0;
}

void MakeFourDecimalValue(MRealValue& value, double minimum, double maximum)
{
    value.SetKey("value");
    value.SetRange(minimum, maximum);
    value.inc = 2.5e-4 * (maximum - minimum);
    value.maxinc = value.inc * 10;
    value.format = "{0.4}";
}
