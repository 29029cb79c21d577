#pragma once

// The modulators' parameters shown and typed in physical units: frequencies, phases, linear
// gains in decibels, times in milliseconds, log10 frequencies and powers of two. Each is a
// framework real (or integer) parameter whose texts go through the unit's formatter; the
// ramped gain also scales and ramps its linear gain. Typed texts that name no finite number
// leave the position where it is.

#include "params/kinds/MFrequencyParameters.h"
#include "params/kinds/MRealParameters.h"
#include "params/kinds/MSteppedParameters.h"

// A real parameter whose value text and typed text go through a unit.
class MUnitRealParameter : public MRealParameter
{
public:
    MString GetValueText() const override { return UnitText(value.GetNumber()); }
    MString NormalizedToText(double x) const override { return UnitText(value.NormalizedToValue(x)); }
    // The typed text's number, as the unit reads it, at its position (limited to the range);
    // the current position when it names no finite number.
    double TextToNormalized(const MString& text) const override;

    virtual MString UnitText(double v) const = 0;
    // The number a typed text stands for; false when it names none.
    virtual bool ParseUnit(const MString& text, double& v) const = 0;
};

// Hertz on a linear knob: FormatFrequency, typed through ParseFrequency.
class MFrequencyParameter : public MUnitRealParameter
{
public:
    MString UnitText(double v) const override;
    bool ParseUnit(const MString& text, double& v) const override;
};

// A fraction of a cycle: shown in degrees with its percentage, typed in degrees.
class MPhaseParameter : public MUnitRealParameter
{
public:
    MString UnitText(double v) const override;
    bool ParseUnit(const MString& text, double& v) const override;
};

// Seconds shown in milliseconds on a linear knob; typed numbers are milliseconds.
class MMillisecondParameter : public MUnitRealParameter
{
public:
    MString UnitText(double v) const override;
    bool ParseUnit(const MString& text, double& v) const override;
};

// A linear gain shown in decibels; typed numbers are decibels.
class MGainParameter : public MUnitRealParameter
{
public:
    MString UnitText(double v) const override;
    bool ParseUnit(const MString& text, double& v) const override;
};

// A gain that processing ramps: ScaleBy multiplies the gain (limited to the range) and
// GetRamp ramps from the last gain handed out to the applied one.
class MRampedGainParameter : public MGainParameter
{
public:
    bool ScaleBy(double factor) override;
    bool GetRamp(int32_t count, double& start, double& step, double gain) override;
};

// log10 of a frequency in hertz, shown and typed as the frequency (a text naming no positive
// frequency gives position 0, as the framework's kind does).
class MLogFrequencyParameter : public MLog10FrequencyParameter
{
public:
    MString GetValueText() const override { return Log10FrequencyText(value.GetNumber()); }
};

// An integer exponent shown as 2 to that power; a typed number above 1 selects the largest
// power of two not above it (1000 gives 9), other numbers are taken as they are.
class MPowerOfTwoParameter : public MInt32Parameter
{
public:
    MPowerOfTwoParameter() { value.format = MString4(); }
    MString GetValueText() const override { return PowerText(value.GetNumber()); }
    MString NormalizedToText(double x) const override;
    double TextToNormalized(const MString& text) const override;
    // The exponent a typed text stands for.
    static int32_t ExponentOfText(const MString& text);

private:
    MString PowerText(int32_t exponent) const;
};

// The pitch modulator's shift: whole octaves and semitones, and cents.
class MPitchShiftParameters
{
public:
    MPitchShiftParameters();
    MInt32Parameter octaves;
    MInt32Parameter semitones;
    MSignedRealParameter cents;
};

// A draggable level marker of a level graph (-80 dB at the bottom, 0 dB at the top) bound to
// a level parameter's number. The graph editor that draws it reads these fields.
struct MLevelMarker
{
    static double LevelToPosition(double decibels) { return decibels * 0.0125 + 1; }
    static double PositionToLevel(double position) { return position * 80 - 80; }

    void Bind(const double* level, const char* markerName, int8_t labelPlacement);

    const double* value = nullptr;
    MString name;
    uint8_t line = 0;
    int8_t placement = 0;   // 0 centred on the line, 1 right of it, -1 left of it
    double labelHeight = 0; // 0 top .. 1 bottom
};

// A real value with four decimals and knob steps of 2.5e-4 and 2.5e-3 of its range.
void MakeFourDecimalValue(MRealValue& value, double minimum, double maximum);
