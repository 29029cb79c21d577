#pragma once

// The real parameter kinds of plain numbers, percentages and signed offsets; the time,
// frequency and gain kinds have headers of their own.

#include "params/kinds/MRealKind.h"

class MRealParameter : public MRealKind<MRealValue>
{};
class MPercentParameter : public MRealKind<MPercentValue>
{};
class MSignedRealParameter : public MRealKind<MSignedRealValue>
{};

class MFloatParameter : public MRealKind<MFloatValue>
{
public:
    // SetupReal, and the number (which may be a shared float the value is bound to) starts at
    // the default and is marked changed: its readers see the default before any load.
    void SetupFloat(MParameterOwner* owner, const MString& display, const MString& shortIdentifier,
                    const MString& help);
    MString NormalizedToText(double x) const override;
    double TextToNormalized(const MString& text) const override;
};

// The link parameters of macro and MIDI links; their value may take its texts from the
// link's target parameter.
class MLinkedPercentParameter : public MRealKind<MLinkedPercentValue>
{
public:
    // Stores under a key like StoreLoad (the keyed form).
    void StoreNumericParameter(const MStoreContext& context, const MString& key, double defaultValue)
    {
        StoreLoad(context, key, defaultValue);
    }
};

// Shows 20 - 19.95 x^(1/4) for position x; typed numbers are pulled into 0.05 .. 20 first, so
// no text lands at the wrong end of the range.
class MFourthRootTextParameter : public MRealKind<MRealValue>
{
public:
    MString NormalizedToText(double x) const override;
    double TextToNormalized(const MString& text) const override;
    int64_t extraWord = 0;
};
