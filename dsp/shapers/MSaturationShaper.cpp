/*
 * Shapes audio through one of nine curves, or passes it on as it is. Configure turns a type and
 * knee threshold into scales, a gain, an edge value, a per-sample worker and a block kernel, all
 * kept in the shaper. The workers bend the input's magnitude with Curve, and Mix restores its sign
 * and blends it with the input. The block operations write mix and bias into the same record the
 * kernel reads, so two blocks must not run on one shaper at once.
 */
#include "dsp/shapers/MSaturationShaper.h"

#include "kernels/mix/MixKernels.h"
#include "kernels/small/SmallVectorOps.h"
#include "kernels/vectorlib/VectorLib.h"
#include "storage/settings/MGUIOptions.h"

#include <atomic>
#include <cmath>

namespace
{


// Per-type scales (c_in, c_out), multiplied into the knee's 1/(1 - amount) and 1 - amount.
struct TypeScales
{
    float input;
    float output;
};
// Input times output scale is 1 in each row but row 2, whose parabola has slope 2 before scaling
// and so takes 0.5. Every curve thus leaves zero at slope 1 and joins the straight part below a
// knee without a corner.
constexpr TypeScales kTypeScales[9] = {
    {1.5707964f, 0.63661975f},
    {1.1941919f, 0.8373863697052002f},
    {1.0f, 0.5f},
    {1.0f, 1.0f},
    {3.1415927f, 0.31830987f},
    {3.0f, 0.33333334f},
    {6.2831855f, 0.15915494f},
    {1.1941919f, 0.8373863697052002f},
    {6.2831855f, 0.15915494f},
};

// The curve g(u) of a type with the shaper's scales (u >= 0).
float Curve(const MSaturationShaper& s, float u)
{
    const float k1 = s.inputScale;
    const float k2 = s.outputScale;
    switch (s.type)
    {
    case 0:
        return std::sin(k1 * u) * k2;
    case 1:
    case 7: {
        const float y = k1 * u;
        // The cubic y - 0.15y^2 - 0.15y^3 peaks at y = 1.1941919, the input scale, so at u = 1
        // without a knee it meets the flat edge with slope 0.
        const float q = (y * y) * 0.15f;
        return (y - (q * y + q)) * k2;
    }
    case 2: {
        const float t = k1 * u - 1.0f;
        return (1.0f - t * t) * k2;
    }
    case 3: {
        const float y = k1 * u;
        return u / (y * y + 1.0f);
    }
    case 4:
        return std::tanh(k1 * u) * k2;
    case 5: {
        const float y = k1 * u;
        return ((y * y + 27.0f) * (y * k2)) / ((y * y) * 9.0f + 27.0f);
    }
    default:
        return std::atan(k1 * u) * k2;
    }
}

// Triangle fold of period 2: the fractional part on even integer parts, its complement on odd.
float Fold(float v)
{
    // 1.25 has the odd integer part 1 and gives 0.75; 2.25 gives 0.25.
    const float whole = std::trunc(v);
    const float fraction = v - whole;
    return std::fmod(whole, 2.0f) != 0.0f ? 1.0f - fraction : fraction;
}

float Mix(const MSaturationShaper& s, float x, float c)
{
    const float shaped = x < 0.0f ? -c : c;
    const float d = shaped - x;
    // The squared term has the same sign on both halves of the wave, which adds even harmonics:
    // with bias 1 and mix 1, x = 0.5 shaped to 0.4 gives 0.41, while -0.5 gives -0.39. Taking the
    // smaller size keeps the term at 0 where shaping changes nothing.
    const float e = std::fmin(std::fabs(d), std::fabs(shaped));
    return (e * e * s.bias + d) * s.mix + x;
}

float PlainSample(const MSaturationShaper& s, MSaturationShaper::State&, float x)
{
    const float a = std::fabs(x);
    // From 1 up the output holds at the edge value; the sine and the parabola would turn back down
    // past their peak.
    return Mix(s, x, a >= 1.0f ? s.edgeValue : s.gain * Curve(s, a));
}

float KneeSample(const MSaturationShaper& s, MSaturationShaper::State&, float x)
{
    const float a = std::fabs(x);
    const float t = s.amount;
    float c;
    if (a < t)
        c = s.gain * a;
    else if (a >= 1.0f)
        c = s.edgeValue;
    else
        c = s.gain * (t + Curve(s, a - t));
    return Mix(s, x, c);
}

float FoldSample(const MSaturationShaper& s, MSaturationShaper::State&, float x)
{
    const float a = std::fabs(x);
    return Mix(s, x, s.gain * Curve(s, a <= 1.0f ? a : Fold(a)));
}

float FoldKneeSample(const MSaturationShaper& s, MSaturationShaper::State&, float x)
{
    const float a = std::fabs(x);
    const float t = s.amount;
    if (a < t)
        return Mix(s, x, s.gain * a);
    // With amount 0.5 and |x| = 1.25, 0.75 is scaled by 2 to 1.5, folds to 0.5 and comes back as
    // 0.25, just what |x| = 0.75 gives. The fold therefore turns at the knee and not at zero.
    float v = a - t;
    if (a > 1.0f)
        v = Fold(v * s.foldScale) * (1.0f - t);
    return Mix(s, x, s.gain * (t + Curve(s, v)));
}

// The anti-aliased worker is the block kernel on one sample, so both keep one history alike.
float AntialiasedSample(const MSaturationShaper& s, MSaturationShaper::State& state, float x)
{
    float y;
    s.kernel(&s, &state, &x, &y, 1);
    return y;
}

} // namespace

bool GetSaturationAntialiasing()
{
    return MGUIOptions::saturationAntialiasing.load(std::memory_order_relaxed);
}

void SetSaturationAntialiasing(bool enabled)
{
    MGUIOptions::saturationAntialiasing.store(enabled, std::memory_order_relaxed);
}

float MSaturationShaper::PassSample(const MSaturationShaper&, State&, float x)
{
    return x;
}

void MSaturationShaper::PassBlock(const SaturationShaperRecord*, SaturationHistory*, const float* input,
                                  float* output, int32_t count)
{
    if (input != output)
        VectorMove(output, input, count);
}

void MSaturationShaper::Configure(int32_t newType, double newAmount, bool newNormalize, bool decision)
{
    type = newType;
    amount = float(newAmount);
    antiAliased = decision;
    normalize = newNormalize;

    const bool knee = newAmount > kKneeThreshold;
    float inverse = 1.0f;
    float remaining = 1.0f;
    foldScale = 1.0f;
    if (knee)
    {
        // Keep the input scale finite when 1 - amount vanishes.
        inverse = newAmount >= 0.9999999999 ? 1.0f : float(1.0 / (1.0 - newAmount));
        remaining = float(1.0 - newAmount);
        foldScale = std::fmin(100000.0f, inverse);
    }

    if (newType < 0 || newType > 8)
    {
        inputScale = inverse;
        outputScale = remaining;
        sampleFunction = PassSample;
        kernel = PassBlock;
        plainKernel = false;
        rawEdgeValue = gain = edgeValue = 1.0f;
        return;
    }

    inputScale = kTypeScales[newType].input * inverse;
    outputScale = kTypeScales[newType].output * remaining;

    kernel = SelectSaturationKernel(decision, knee, newType >= 7, newType);
    plainKernel = !decision && !knee && newType < 7;
    // Setup grants anti-aliasing only without a knee and below type 7, so testing it first hides
    // no fold or knee worker.
    if (decision)
        sampleFunction = AntialiasedSample;
    else if (newType >= 7)
        sampleFunction = knee ? FoldKneeSample : FoldSample;
    else
        sampleFunction = knee ? KneeSample : PlainSample;

    // Curve reads type and both scales from the shaper, so they must be set before this call. For
    // type 0 and amount 0.5 the value is 0.318, and normalizing gives a gain of 1 / 0.818 = 1.222,
    // which brings full scale to 1.
    rawEdgeValue = Curve(*this, float(1.0 - newAmount));
    if (newNormalize)
    {
        gain = 1.0f / (amount + rawEdgeValue);
        if (decision)
            gain *= outputScale;
        edgeValue = 1.0f;
    }
    else
    {
        gain = 1.0f;
        edgeValue = rawEdgeValue;
    }
}

void MSaturationShaper::ProcessBlock(State& state, const float* input, float* output, int32_t count,
                                     double mixStart, double mixStep)
{
    if (std::fabs(mixStep) < 1e-10)
    {
        mix = float(mixStart);
        kernel(this, &state, input, output, count);
        return;
    }
    // bias is passed by value because ProcessRamped clears the field while it works and writes it
    // back at the end.
    ProcessRamped(state, input, output, count, mixStart, mixStep, 1.0, 0.0, bias, 0.0);
}

void MSaturationShaper::ProcessRamped(State& state, const float* input, float* output, int32_t count,
                                      double mixStart, double mixStep, double gainStart, double gainStep,
                                      double biasStart, double biasStep)
{
    if (count < 1)
        return;
    // The kernel shapes a piece fully (mix 1, no even-harmonic term, which the ramped mix adds),
    // then the ramps mix it with the gained input.
    constexpr int32_t kPiece = 256;
    float gained[kPiece], shaped[kPiece];
    const bool unity = gainStep == 0.0 && gainStart == 1.0;
    mix = 1.0f;
    bias = 0.0f;
    for (int32_t start = 0; start < count; start += kPiece)
    {
        const int32_t n = count - start < kPiece ? count - start : kPiece;
        // Each piece works out its ramps from the block's start, so rounding does not build up
        // from piece to piece: 600 samples run as 256, 256 and 88, the last from offset 512.
        const double offset = double(start);
        const float* dry = input + start;
        if (!unity)
        {
            MultiplyGainRamp(gained, dry, n, gainStart + offset * gainStep, gainStep);
            dry = gained;
        }
        kernel(this, &state, dry, shaped, n);
        ShapedMixRamped(output + start, dry, shaped, n, mixStart + offset * mixStep, mixStep,
                        biasStart + offset * biasStep, biasStep);
    }
    // The record keeps the last values used.
    const double last = double(count - 1);
    mix = float(mixStart + last * mixStep);
    bias = float(biasStart + last * biasStep);
}

void MSaturationShaper::ProcessChannels(State* states, const float* const* inputs, float* const* outputs,
                                        int32_t count, int32_t channels, bool ramps, double mixStart,
                                        double mixStep, double gainStart, double gainStep, double biasStart,
                                        double biasStep)
{
    if (ramps)
    {
        // The start values are arguments, so what one channel leaves in mix and bias does not
        // reach the next.
        for (int32_t c = 0; c < channels; ++c)
            ProcessRamped(states[c], inputs[c], outputs[c], count, mixStart, mixStep, gainStart, gainStep,
                          biasStart, biasStep);
        return;
    }

    mix = float(mixStart);
    bias = float(biasStart);
    if (count < 1)
        return;
    // Limited to the plain kernel because an anti-aliased one has to run even at mix 0 to keep its
    // history in step with the input.
    const bool passes = mix == 0.0f && plainKernel;
    for (int32_t c = 0; c < channels; ++c)
    {
        const float* in = inputs[c];
        float* out = outputs[c];
        // The gained signal goes to the output buffer and the kernel then works there in place; a
        // steady gain within 1e-10 of 1 is skipped.
        if (std::fabs(gainStep) >= 1e-10)
        {
            MultiplyGainRamp(out, in, count, gainStart, gainStep);
            in = out;
        }
        else if (std::fabs(gainStart - 1.0) >= 1e-10)
        {
            if (in == out)
                VectorMultiplyConstantInPlace(out, float(gainStart), count);
            else
                VectorMultiplyConstant(out, in, float(gainStart), count);
            in = out;
        }
        // What the kernel gives at a mix of zero (-0 becomes +0), read where the input lies.
        if (passes)
            VectorAddConstant(out, in, 0.0f, count);
        else
            kernel(this, &states[c], in, out, count);
    }
}
