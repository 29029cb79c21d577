/*
 * Moves each value by its amount, directly or by way of hertz, then wraps or clamps it in place;
 * nothing carries over from one value or call to the next.
 */
#include "plugin/MBlockModulation.h"

#include <algorithm>
#include <cmath>

namespace
{
const double kLn1000 = std::log(1000.0);
const double kLn20 = std::log(20.0);
const double kInverseLn1000 = 1.0 / std::log(1000.0);
const double kLn20OverLn1000 = std::log(20.0) / std::log(1000.0);
} // namespace

void MBlockModulation::Apply(float* values, const float* amounts, int32_t count) const
{
    for (int32_t i = 0; i < count; ++i)
    {
        if (frequency)
        {
            // A value of 0 with an amount of 0.1 goes from 20 Hz to 1020 Hz and comes back as
            // about 0.57.
            double f = std::exp(double(values[i]) * kLn1000 + kLn20);
            f = std::max(std::min(f + double(amounts[i]) * 10000.0, 20000.0), 20.0);
            values[i] = float(std::log(f) * kInverseLn1000 - kLn20OverLn1000);
        }
        else
            values[i] += amounts[i];
        if (circular)
        {
            const float v = values[i] + 10.0f;
            values[i] = v - std::floor(v);
        }
        else
            values[i] = std::clamp(values[i], 0.0f, 1.0f);
    }
}
