/*
 * Names the gain parameter kinds, mostly by joining a value type to MRealKind or MDecibelKind; the
 * squared ramp kind also scales and ramps its gain.
 */
#pragma once

// The real parameter kinds of gains in decibels, squared gains and ratios.

#include "params/kinds/MRealKind.h"

class MDecibelParameter : public MDecibelKind<MRealValue>
{
public:
    MDecibelParameter() { MRealValue::MakeDecibel(value); }
};
class MSquareGainParameter : public MRealKind<MSquareGainValue>
{};
class MSquareGainRampParameter : public MRealKind<MSquareGainValue>
{
public:
    bool ScaleBy(double factor) override;
    // The gain is the number squared, so 0.5 gives 0.25.
    bool GetRamp(int32_t count, double& start, double& step, double gain) override;
};
class MCompressionRatioParameter : public MRealKind<MCompressionRatioValue>
{};
class MRealMaxTextParameter : public MRealKind<MRealMaxTextValue>
{};
class MDecibelMaxTextParameter : public MDecibelKind<MRealMaxTextValue>
{};
