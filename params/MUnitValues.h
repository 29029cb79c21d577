#pragma once

// Real value kinds shown with a unit or a curve: percentages, pan positions, times in
// milliseconds, frequencies on a logarithmic scale, gains in decibels, ratios, signed
// offsets and ends of a range shown as a word. Each sets its curve and replaces the text
// hooks of MRealValue.

#include "params/MValue.h"

#include <atomic>

class MLock;
class MParameter;
class MXMLItem;

class MPercentValue : public MRealValue
{
public:
    using MRealValue::MRealValue;

protected:
    MString TextOfValue(double v) const override;
    bool ParseUnit(const MString& text, double& v) const override; // typed in percent
};

class MCurvedPercentValue : public MPercentValue
{
public:
    MCurvedPercentValue();
    MCurvedPercentValue(const MValueBinding<double>& binding, double min, double max);
};

class MPanValue : public MRealValue
{
public:
    MPanValue();
    MPanValue(const MValueBinding<double>& binding, double min, double max);

protected:
    MString TextOfValue(double v) const override;
    MString TextOfPosition(double x) const override;
    bool ParseUnit(const MString& text, double& v) const override;
};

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

// A word shown at one end of the range ("Off", "Peak", "Infinity").
struct MFixedText
{
    MString4 text;
    // Whether a typed text is this word (ignoring case and blanks around it), so a value
    // reads back its own end texts.
    bool Matches(const MString& typed) const;
};

class MTimeMinTextValue : public MTimeValue
{
public:
    using MTimeValue::MTimeValue;
    MFixedText minText;

protected:
    MString TextOfValue(double v) const override;
    MString TextOfPosition(double x) const override;
    bool ParseUnit(const MString& text, double& v) const override;
};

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

class MFrequencyMinTextValue : public MLogValue
{
public:
    using MLogValue::MLogValue;
    MFixedText minText;

protected:
    MString TextOfValue(double v) const override;
    MString TextOfPosition(double x) const override;
    bool ParseUnit(const MString& text, double& v) const override;
};

class MFrequencyMaxTextValue : public MLogValue
{
public:
    using MLogValue::MLogValue;
    MFixedText maxText;

protected:
    MString TextOfValue(double v) const override;
    MString TextOfPosition(double x) const override;
    bool ParseUnit(const MString& text, double& v) const override;
};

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

class MRealMaxTextValue : public MRealValue
{
public:
    MRealMaxTextValue();
    MRealMaxTextValue(const MValueBinding<double>& binding, double min, double max);
    MFixedText maxText;

protected:
    MString TextOfValue(double v) const override;
    MString TextOfPosition(double x) const override;
    bool ParseUnit(const MString& text, double& v) const override;
};

class MSignedRealValue : public MRealValue
{
public:
    MSignedRealValue();
    MSignedRealValue(const MValueBinding<double>& binding, double min, double max);

protected:
    MString TextOfValue(double v) const override;
    MString TextOfPosition(double x) const override;
};

// The value of macro and MIDI link parameters: its texts may come from another parameter
// (the delegate), under a lock, guarded against coming back through that delegate.
class MLinkedPercentValue : public MRealValue
{
public:
    using MRealValue::MRealValue;

    virtual MParameter* GetDelegate() const { return nullptr; }
    virtual MLock* GetLock() const { return lock; }

    MLock* lock = nullptr;

protected:
    MString TextOfValue(double v) const override;
    MString TextOfPosition(double x) const override;
    bool ParseUnit(const MString& text, double& v) const override;

private:
    mutable std::atomic<int32_t> reentry{0};
};

// Creates the value of a GUI definition's type name ("int", "double", "percents",
// "frequency", ...) and reads the definition into it; null for names of other kinds.
MTypedValue* MCreateValueByTypeName(MTextRef typeName, const MXMLItem& definition);
