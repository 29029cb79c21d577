#pragma once

// The block form of a parameter's modulation: a block of normalized values plus one modulation
// amount per value. In frequency mode the amount moves the frequency in Hz on the 20 Hz to
// 20 kHz logarithmic scale (an amount of 1 is 10 kHz); otherwise it adds to the normalized
// value. Circular parameters wrap into [0, 1), all others are clamped to [0, 1]. Runs on the
// audio thread for every modulated parameter and block: no allocation.
//
// MParameterModulation's ApplyToBlock evaluates its sources into the amounts and calls this
// when the modulation is enabled and has a source (or is active without one).

#include <cstdint>

struct MBlockModulation
{
    bool frequency = false;
    bool circular = false;

    void Apply(float* values, const float* amounts, int32_t count) const;
};
