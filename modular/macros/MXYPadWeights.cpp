/*
 * Computes the positions of the pad's points and a point's normalized weights, with shortcuts for
 * common exponents.
 */
#include "modular/macros/MXYPadWeights.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
// The common exponents without a power function.
double PowerOf(double d, double e)
{
    // The comparisons are exact; an exponent such as 2.5 takes the general path at the end.
    if (e == 1)
        return d;
    if (e == 2)
        return d * d;
    if (e == 3)
        return d * d * d;
    if (e == 4)
        return d * d * d * d;
    if (e == 0.5)
        return std::sqrt(d);
    return std::pow(d, e);
}
} // namespace

void MXYPadWeights::Position(int32_t n, int32_t k, double& x, double& y)
{
    if (n == 4)
    {
        x = k & 1;
        y = k >> 1;
        return;
    }
    // Three points step backwards from the top: point 1 lies near (0.07, 0.75) and point 2 near
    // (0.93, 0.75).
    const double step = n == 3 ? -2 * std::numbers::pi / 3 : 2 * std::numbers::pi / n;
    const double start = n == 3 ? -std::numbers::pi / 2 : 0.0;
    const double angle = start + k * step;
    x = 0.5 + 0.5 * std::cos(angle);
    y = 0.5 + 0.5 * std::sin(angle);
}

void MXYPadWeights::Weights(int32_t n, double x, double y, double* weights, double power)
{
    x = std::clamp(x, 0.0, 1.0);
    y = std::clamp(y, 0.0, 1.0);
    if (n == 4)
    {
        weights[0] = (1 - x) * (1 - y);
        weights[1] = x * (1 - y);
        weights[2] = (1 - x) * y;
        weights[3] = x * y;
        return;
    }
    double sum = 0;
    for (int32_t k = 0; k < n; ++k)
    {
        double px, py;
        Position(n, k, px, py);
        // With two points and power 2, (0.75, 0.5) is 0.25 and 0.75 away: 16 and about 1.78, which
        // normalize to 0.9 and 0.1.
        weights[k] = 1 / std::max(PowerOf(std::hypot(x - px, y - py), power), 1e-10);
        sum += weights[k];
    }
    sum = std::max(sum, 1e-10);
    for (int32_t k = 0; k < n; ++k)
        weights[k] /= sum;
}
