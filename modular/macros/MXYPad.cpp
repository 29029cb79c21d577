/*
 * Computes where each bank lies on the pad and how strongly a point draws on each of them.
 */
#include "modular/macros/MXYPad.h"

#include <algorithm>
#include <cmath>
#include <numbers>

void MXYPad::BankPosition(int32_t n, int32_t k, double& x, double& y)
{
    if (n == 4)
    {
        x = k & 1;
        y = k >> 1;
        return;
    }
    const double angle = 2 * std::numbers::pi * k / n;
    // Sine for x and minus cosine for y put bank 0 at (0.5, 0); of eight banks, bank 2 lies at (1,
    // 0.5).
    x = 0.5 + 0.5 * std::sin(angle);
    y = 0.5 - 0.5 * std::cos(angle);
}

void MXYPad::BankWeights(int32_t n, double x, double y, double* weights, double power)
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
        double bx, by;
        BankPosition(n, k, bx, by);
        const double d = std::hypot(x - bx, y - by);
        // The floor keeps a point exactly on a bank from dividing by zero.
        weights[k] = 1 / std::max(std::pow(d, power), 1e-10);
        sum += weights[k];
    }
    sum = std::max(sum, 1e-10);
    for (int32_t k = 0; k < n; ++k)
        weights[k] /= sum;
}
