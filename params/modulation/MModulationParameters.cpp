/*
 * Maps modulation amounts between position and value with a signed square-root curve and its
 * inverse, and turns a modulation depth into text and back, asking the modulated parameter how its
 * shifted position would read.
 */
#include "params/modulation/MModulationParameters.h"

#include "core/text/MFormatter.h"
#include "params/modulation/MParameterModulation.h"

#include <cmath>

double MModulationAmountValue::ShapeForward(double x) const
{
    const double y = 2 * x - 1;
    return 0.5 + 0.5 * std::copysign(std::sqrt(std::fabs(y)), y);
}

double MModulationAmountValue::ShapeInverse(double p) const
{
    // Undoes ShapeForward: there 0.625 gives y = 0.25, root 0.5 and 0.75; here 0.75 gives y = 0.5,
    // square 0.25 and 0.625 again.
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

MString MModulationDepthValue::NormalizedToText(double x) const
{
    const double d = 2 * x - 1;
    double t = (Target ? Target->GetNormalized() : 0.5) + d;
    // A circular target wraps, so 0.7 + 0.5 reads as 0.2; otherwise it stops at 1.
    if (Modulation && Modulation->Circular)
        t -= std::floor(t);
    t = std::min(std::max(t, 0.0), 1.0);
    const MString target = Target ? Target->NormalizedToText(t) : MString();
    return MFormatter("{0.2}% , max {1}").Arg(100 * d).Arg(target).GetResult();
}

double MModulationDepthValue::TextToNormalized(const MString& text) const
{
    const double percent = text.ToDouble();
    // A typed text that names no finite number keeps the current position.
    return std::isfinite(percent) ? 0.5 + 0.005 * percent : GetNormalized();
}
