#pragma once
// The coefficient object behind every first- and second-order IIR filter. Setup turns a
// filter type, gain, frequency, sample rate and quality into five normalised direct-form
// coefficients; the double-precision filter kernels (kernels/iir) read them from the record
// this class derives from, which also keeps their block matrices and merged pair block.

#include "kernels/iir/BiquadRecord.h"

#include <cstdint>

struct MBiquad : BiquadRecord
{
    // Stores the inputs and computes the coefficients; sets `changed`. Throws MException "Invalid
    // filter type." (code 2) for a type outside 0 to 15, leaving the coefficients as they were.
    void Setup(int32_t filterType, double gainDb, double frequencyHz, double sampleRateHz, double q);
    // Second-order coefficients of types 0 to 5 and 8 to 10 from type, cosW, alpha, omega,
    // quality and the amplitude factor a = 10^(gain/40).
    void DesignSecondOrder(double a);
};

// The design adds no data: an MBiquad is its record.
static_assert(sizeof(MBiquad) == sizeof(BiquadRecord));
