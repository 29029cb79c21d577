/*
 * Bends a 0..1 position away from its centre 0.5 by a signed square root and undoes it by a signed
 * square.
 */
#include "params/MModulationParameters.h"

#include <cmath>

double MModulationAmountValue::ShapeForward(double x) const
{
    // 0.625 gives y = 0.25, root 0.5, result 0.75; ShapeInverse returns 0.625.
    const double y = 2 * x - 1;
    return 0.5 + 0.5 * std::copysign(std::sqrt(std::fabs(y)), y);
}

double MModulationAmountValue::ShapeInverse(double p) const
{
    const double y = 2 * p - 1;
    return 0.5 + 0.5 * y * std::fabs(y);
}

void MModulationAmountValue::ShapeInverseBlock(double* x, int32_t count) const
{
    for (int32_t i = 0; i < count; ++i)
        x[i] = ShapeInverse(x[i]);
}

void MModulationAmountValue::ShapeInverseBlock(float* x, int32_t count) const
{
    for (int32_t i = 0; i < count; ++i)
        x[i] = float(ShapeInverse(double(x[i])));
}
