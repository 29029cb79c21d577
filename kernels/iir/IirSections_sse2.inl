// Body of the double IIR section kernels for the baseline build: two samples per step straight
// from the coefficients (the wide builds' block matrices are IirSections.inl).
#include "kernels/iir/IirSections.h"

#include "kernels/common/BuildBegin.inl"
#include "kernels/iir/IirSectionSteps.inl"

// Two samples per step: z1 is formed from the inputs and the state directly, without
// waiting for z0. Only the last sample of an odd count is clamped.
template <typename T>
static void SectionPairs(const SectionCoefficients& c, MBiquadState* state, const T* input, T* output,
                         int32_t count)
{
    TakeSectionLayout(state);
    double y1 = state->y1, x1 = state->x1, y2 = state->y2, x2 = state->x2;
    const D2 k0 = {c.b0, Fma(c.a1, c.b0, c.b1)}, k1 = {0.0, c.b0}, kx1 = {c.b1, Fma(c.a1, c.b1, c.b2)},
             kx2 = {c.b2, c.a1 * c.b2}, ky1 = {c.a1, Fma(c.a1, c.a1, c.a2)}, ky2 = {c.a2, c.a1 * c.a2};
    int32_t i = 0;
    for (; i + 2 <= count; i += 2)
    {
        const double u0 = double(input[i]), u1 = double(input[i + 1]);
        const D2 z = ((k0 * u0 + k1 * u1) + (kx1 * x1 + kx2 * x2)) + (ky2 * y2 + ky1 * y1);
        if (IsFinite(z[0]) && IsFinite(z[1]))
        {
            output[i] = T(z[0]);
            output[i + 1] = T(z[1]);
            y2 = z[0];
            y1 = z[1];
            x2 = u0;
            x1 = u1;
        }
        else
        {
            output[i] = T(SectionStep<false>(c, u0, y1, x1, y2, x2));
            output[i + 1] = T(SectionStep<false>(c, u1, y1, x1, y2, x2));
        }
    }
    if (i < count)
        output[i] = T(SectionStep<true>(c, double(input[i]), y1, x1, y2, x2));
    *state = MBiquadState{y1, x1, y2, x2};
}

void ProcessBiquadDouble(BiquadRecord* filter, MBiquadState* state, const double* input, double* output,
                         int32_t count)
{
    if (count > 0)
        SectionPairs(ReadCoefficients(*filter), state, input, output, count);
}

void ProcessBiquadFloat(BiquadRecord* filter, MBiquadState* state, const float* input, float* output,
                        int32_t count)
{
    if (count > 0)
        SectionPairs(ReadCoefficients(*filter), state, input, output, count);
}

double ProcessOnePoleFloat(float* output, const float* input, int32_t count, double k, double p, double y)
{
    int32_t i = 0;
    const double pk = p * k, p2 = p * p;
    for (; i + 2 <= count; i += 2)
    {
        const double u0 = input[i], u1 = input[i + 1];
        const double v0 = k * u0 + p * y;
        const double v1 = (k * u1 + pk * u0) + p2 * y;
        if (IsFinite(v0) && IsFinite(v1))
        {
            output[i] = float(v0);
            output[i + 1] = float(v1);
            y = v1;
        }
        else
        {
            output[i] = float(OnePoleStep(u0, k, p, y));
            output[i + 1] = float(OnePoleStep(u1, k, p, y));
        }
    }
    if (i < count)
        output[i] = float(OnePoleStep(double(input[i]), k, p, y));
    return y;
}

// Sample by sample from the weights: no matrix, no lock, no clamp.
void ProcessFourthOrderDouble(MBiquadCascadeBlock* block, FourthOrderState* state, double* data,
                              int32_t count)
{
    if (count <= 0)
        return;
    double s[8];
    std::memcpy(s, state, sizeof s);
    for (int32_t i = 0; i < count; ++i)
        data[i] = FourthStep<false>(*block, data[i], s);
    std::memcpy(state, s, sizeof s);
}

#include "kernels/iir/IirLaneSteps.inl"

#include "kernels/common/BuildEnd.inl"
