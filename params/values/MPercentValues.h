#pragma once

// Real value kinds shown as fractions: percentages, pan positions, signed offsets and the
// value of link parameters.

#include "params/values/MValue.h"

#include <atomic>

class MLock;
class MParameter;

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
