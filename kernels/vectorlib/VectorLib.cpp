/*
 * Carries out whole-array arithmetic either by forwarding to a VectorLib kernel or by a plain loop
 * or memory call written here. The forwarding functions add no checks of their own, so their
 * handling of counts and special values is that of the kernel. In-place variants reuse the general
 * operation with dst as both output and input. The functions share no mutable state and can be
 * called in any order.
 */
#include "kernels/vectorlib/VectorLib.h"

#include "kernels/vectorlib/VectorLibKernels.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr double kTwoPi = 6.283185307179586;
}

void VectorCopy(float* dst, const float* src, int32_t count)
{
    // A negative count converted to size_t would become a huge length, so the count is tested
    // first. Equal pointers are skipped because memcpy does not allow its source and destination
    // to overlap.
    if (count > 0 && dst != src)
        std::memcpy(dst, src, size_t(count) * sizeof(float));
}

void VectorMove(float* dst, const float* src, int32_t count)
{
    if (count > 0)
        std::memmove(dst, src, size_t(count) * sizeof(float));
}

void VectorSet(float* dst, float value, int32_t count)
{
    // A short fill is not worth the slot's call.
    if (count >= 64)
        VectorLibSet(dst, value, count);
    else
        for (int32_t i = 0; i < count; ++i)
            dst[i] = value;
}

void VectorZero(float* dst, int32_t count)
{
    if (count > 0)
        std::memset(dst, 0, size_t(count) * sizeof(float));
}

void VectorCopyDouble(double* dst, const double* src, int32_t count)
{
    if (count > 0 && dst != src)
        std::memcpy(dst, src, size_t(count) * sizeof(double));
}

void VectorSetDouble(double* dst, double value, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        dst[i] = value;
}

void VectorZeroDouble(double* dst, int32_t count)
{
    if (count > 0)
        std::memset(dst, 0, size_t(count) * sizeof(double));
}

void VectorAdd(float* dst, const float* a, const float* b, int32_t count)
{
    VectorLibAdd(dst, a, b, count);
}

void VectorAddInPlace(float* dst, const float* src, int32_t count)
{
    VectorLibAdd(dst, dst, src, count);
}

void VectorSubtract(float* dst, const float* minuend, const float* subtrahend, int32_t count)
{
    VectorLibSubtract(dst, minuend, subtrahend, count);
}

void VectorSubtractInPlace(float* dst, const float* subtrahend, int32_t count)
{
    VectorLibSubtract(dst, dst, subtrahend, count);
}

void VectorMultiply(float* dst, const float* a, const float* b, int32_t count)
{
    VectorLibMultiply(dst, a, b, count);
}

void VectorMultiplyInPlace(float* dst, const float* src, int32_t count)
{
    VectorLibMultiply(dst, dst, src, count);
}

void VectorDivide(float* dst, const float* numerator, const float* denominator, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        dst[i] = numerator[i] / denominator[i];
}

void VectorAddConstant(float* dst, const float* src, float c, int32_t count)
{
    VectorLibAddConstant(dst, src, c, count);
}

void VectorMultiplyConstant(float* dst, const float* src, float c, int32_t count)
{
    VectorLibMultiplyConstant(dst, src, c, count);
}

void VectorMultiplyConstantInPlace(float* dst, float c, int32_t count)
{
    // A NaN factor fails both this test and the next, so it reaches the multiply.
    if (c == 1.0f)
        return;
    // Negative zero compares equal to zero, so it also writes positive zeros. Multiplying instead
    // would turn infinities into NaN and leave negative zeros behind.
    if (c == 0.0f)
    {
        VectorZero(dst, count);
        return;
    }
    VectorLibMultiplyConstant(dst, dst, c, count);
}

void VectorAddProduct(float* dst, const float* a, const float* b, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        // As a single expression, the product and sum could be fused by the compiler into one
        // rounding.
        const float p = a[i] * b[i];
        dst[i] += p;
    }
}

void VectorSquare(float* dst, const float* src, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        dst[i] = src[i] * src[i];
}

void VectorSquareInPlace(float* dst, int32_t count)
{
    // Squaring in place works because each element is read before it is overwritten and is not
    // needed again.
    VectorSquare(dst, dst, count);
}

void VectorSqrt(float* dst, const float* src, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        dst[i] = std::sqrt(src[i]);
}

void VectorAbs(float* dst, const float* src, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        dst[i] = std::fabs(src[i]);
}

void VectorNaturalLog(float* dst, const float* src, int32_t count)
{
    VectorLibNaturalLog(dst, src, count);
}

void VectorExponential(float* dst, const float* src, int32_t count)
{
    VectorLibExponential(dst, src, count);
}

void VectorThresholdBelow(float* dst, float level, int32_t count)
{
    VectorLibThresholdBelow(dst, level, count);
}

void VectorElementMaximum(float* dst, const float* a, const float* b, int32_t count)
{
    VectorLibElementMaximum(dst, a, b, count);
}

void VectorThresholdAbove(float* dst, float level, int32_t count)
{
    // The comparison is false for a NaN, which is what leaves it in place; a min call with swapped
    // operands could replace it with the level.
    for (int32_t i = 0; i < count; ++i)
        if (dst[i] > level)
            dst[i] = level;
}

float VectorSum(const float* src, int32_t count)
{
    // A float sum of 16777216, 1 and 1 would stay at 16777216, since each 1 is lost in rounding;
    // the double sum reaches 16777218.
    double sum = 0.0;
    for (int32_t i = 0; i < count; ++i)
        sum += src[i];
    return float(sum);
}

float VectorDotProduct(const float* a, const float* b, int32_t count)
{
    double sum = 0.0;
    // The product of two 24-bit float significands fits in a double's 53 bits, so each product is
    // exact and only the additions and the final conversion round.
    for (int32_t i = 0; i < count; ++i)
        sum += double(a[i]) * double(b[i]);
    return float(sum);
}

float VectorMaximum(const float* src, int32_t count)
{
    return VectorLibMaximum(src, count);
}

float VectorMinimum(const float* src, int32_t count)
{
    bool any = false;
    float best = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        // The self-comparison is false only for NaN. The any flag lets the first number replace
        // the initial 0: NaN, 3, 5 gives 3, not 0. The strict comparison keeps the earlier of two
        // equal values.
        if (src[i] == src[i] && (!any || src[i] < best))
        {
            best = src[i];
            any = true;
        }
    }
    return best;
}

void VectorComplexMultiply(float* dst, const float* a, const float* b, int32_t count)
{
    VectorLibComplexMultiply(dst, a, b, count);
}

void VectorComplexMultiplyAddPair(float* dst, const float* a, const float* b, const float* c, const float* d,
                                  int32_t count)
{
    VectorLibComplexMultiplyAddPair(dst, a, b, c, d, count);
}

void VectorComplexConjugateReverse(float* dst, const float* src, int32_t count)
{
    VectorLibComplexConjugateReverse(dst, src, count);
}

void VectorComplexMultiplyConjugate(float* dst, const float* a, const float* b, int32_t count)
{
    VectorLibComplexMultiplyConjugate(dst, a, b, count);
}

void VectorComplexMagnitude(float* dst, const float* src, int32_t count)
{
    VectorLibComplexMagnitude(dst, src, count);
}

void VectorComplexPower(float* dst, const float* src, int32_t count)
{
    VectorLibComplexPower(dst, src, count);
}

void VectorComplexPhase(float* dst, const float* src, int32_t count)
{
    // dst may start at src: dst[k] never lies beyond the pair at 2k and 2k + 1, which has been
    // read by the time the result is stored.
    for (int32_t k = 0; k < count; ++k)
        dst[k] = std::atan2(src[2 * k + 1], src[2 * k]);
}

void VectorPolarToComplex(float* dst, const float* magnitude, const float* phase, int32_t count)
{
    // dst holds 2 * count floats and must not overlap the inputs.
    for (int32_t k = 0; k < count; ++k)
    {
        // Overlap would break later steps: storing pair 1 fills entries 2 and 3, which the inputs
        // still need for k = 2 and 3. The work is done in double and rounded to float once per
        // stored value.
        const double m = magnitude[k], p = phase[k];
        dst[2 * k] = float(m * std::cos(p));
        dst[2 * k + 1] = float(m * std::sin(p));
    }
}

void VectorFloatToDouble(double* dst, const float* src, int32_t count)
{
    VectorLibFloatToDouble(dst, src, count);
}

void VectorDoubleToFloat(float* dst, const double* src, int32_t count)
{
    VectorLibDoubleToFloat(dst, src, count);
}

void VectorWindowHann(float* data, int32_t count)
{
    // One point would divide by zero below, and two points would both get weight 0 and wipe out
    // the data.
    if (count < 3)
        return;
    // Dividing by count - 1 puts both ends of the window on the data: 5 points get weights 0, 0.5,
    // 1, 0.5 and 0.
    const double d = 1.0 / double(count - 1);
    for (int32_t i = 0; i < count; ++i)
        data[i] *= float(0.5 - 0.5 * std::cos(kTwoPi * double(i) * d));
}

void VectorWindowBlackman(float* data, int32_t count)
{
    if (count < 3)
        return;
    const double d = 1.0 / double(count - 1);
    for (int32_t i = 0; i < count; ++i)
    {
        // For 5 points, i = 1 gives x = pi/2 and the weight 0.42 - 0 - 0.08 = 0.34; the middle
        // point gets 0.42 + 0.5 + 0.08 = 1, and the ends come to 0 apart from rounding.
        const double x = kTwoPi * double(i) * d;
        data[i] *= float(0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x));
    }
}

void VectorWindowBartlett(float* data, int32_t count)
{
    if (count < 3)
        return;
    const double d = 1.0 / double(count - 1);
    // The last index of the rising side, rounded down. With 5 points it is 2 and the weights are
    // 0, 0.5, 1, 0.5, 0. With 6 points it is also 2 and they are 0, 0.4, 0.8, 0.8, 0.4, 0, so an
    // even count never reaches 1.
    const int32_t half = (count - 1) / 2;
    for (int32_t i = 0; i < count; ++i)
    {
        const double w = i <= half ? 2.0 * double(i) * d : 2.0 - 2.0 * double(i) * d;
        data[i] *= float(w);
    }
}
