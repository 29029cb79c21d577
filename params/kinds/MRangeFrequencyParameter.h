#pragma once

// A frequency whose stored value keeps a small range (the sub-bass module: 20 .. 200 Hz) but,
// while an expansion switch of its owner is on, stands for E(v) = 20 (v / 20)^3: the same
// number and knob position then show and take 20 Hz .. 20 kHz. Only texts follow the switch;
// the number, its normalised position and its stored form (log10 of hertz) never do, so
// flipping the switch changes no value. The processing expands with the same function.
//
// Since the position is logarithmic in v over 20 .. 200 Hz and E is a power law, position x
// shows 20 * 1000^x when expanded: x = 0.5 is 63.25 Hz, or 632.5 Hz expanded, and 100 Hz sits
// at log10(5) = 0.69897 (2500 Hz expanded).

#include "params/kinds/MFrequencyParameters.h"
#include "params/values/MFrequencyValues.h"

#include <cstdint>

// E(v) = exp((ln v ln 1000 - ln 20 ln 1000) / (ln 200 - ln 20) + ln 20).
double ExpandRangeFrequency(double v);

class MRangeFrequencyValue : public MLogValue
{
public:
    // The owner's switch byte; null or 0: no expansion.
    const uint8_t* expansion = nullptr;

    bool Expanded() const { return expansion && *expansion; }

protected:
    // No fixed text at the minimum, unlike the plain frequency kinds.
    MString TextOfValue(double v) const override;
    MString TextOfPosition(double x) const override;
    // Expanded: a typed frequency f lands at the position (ln f - ln 20) / ln 1000.
    bool ParseUnit(const MString& text, double& v) const override;
};

class MRangeFrequencyKind : public MRealKind<MRangeFrequencyValue>
{
public:
    // Points the texts at the owner's switch (set once both parameters exist).
    void SetExpansionSwitch(const uint8_t* state) { value.expansion = state; }
};

extern template class MRealKind<MRangeFrequencyValue>;
extern template class MLog10Stored<MRangeFrequencyKind>;

class MRangeFrequencyParameter : public MLog10Stored<MRangeFrequencyKind>
{};
