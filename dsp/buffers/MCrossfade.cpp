/*
 * Evaluates a pair of mirrored curves for the chosen shape: fadeOut at x equals fadeIn at 1 - x. A
 * change to one formula needs the same change in its partner.
 */
#include "dsp/buffers/MCrossfade.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
constexpr double kPi = std::numbers::pi;
constexpr double kHalfPi = kPi / 2;

// A sine held at its peak once the phase reaches pi/2.
double HeldSine(double phase)
{
    return std::sin(std::min(phase, kHalfPi));
}
// Maps phases from -pi/2 to pi/2 onto 0 to 1, with zero slope at both ends.
double RaisedHeldSine(double phase)
{
    return 0.5 + 0.5 * HeldSine(phase);
}
} // namespace

void MCrossfade::GetGains(const uint32_t* shape, double x, float* fadeIn, float* fadeOut)
{
    double a = 0, b = 0;
    switch (*shape)
    {
    case 0:
        a = x * x;
        b = (1 - x) * (1 - x);
        break;
    case 1:
        a = x;
        b = 1 - x;
        break;
    case 2:
        a = std::sin(x * kHalfPi);
        b = std::cos(x * kHalfPi);
        break;
    case 3:
        a = std::min(2 * x, 1.0);
        b = std::min(2 - 2 * x, 1.0);
        break;
    case 4:
        a = HeldSine(kPi * x);
        b = HeldSine(kPi - kPi * x);
        break;
    case 5:
        // The phase starts at -pi/2 (gain 0) and reaches pi/2 (gain 1) at x = 0.5, from where it
        // is held.
        a = RaisedHeldSine(2 * kPi * x - kHalfPi);
        b = RaisedHeldSine(3 * kHalfPi - 2 * kPi * x);
        break;
    case 6:
        a = HeldSine(2 * kPi * x);
        b = HeldSine(2 * kPi - 2 * kPi * x);
        break;
    case 7:
        // Twice as fast as shape 5: full gain from x = 0.25.
        a = RaisedHeldSine(4 * kPi * x - kHalfPi);
        b = RaisedHeldSine(7 * kHalfPi - 4 * kPi * x);
        break;
    default:
        return;
    }
    *fadeIn = float(a);
    *fadeOut = float(b);
}
