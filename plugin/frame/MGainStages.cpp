/*
 * Turns each level into linear gains and applies them channel by channel, mostly through vector
 * kernels. Every stage first chooses between a per-sample curve and one value for the block. Gain
 * and volume curves are converted in place once, before the channels are visited, so all channels
 * share the result and the caller's array no longer holds the original levels. Constant levels go
 * to the helpers that scale, copy or sum. The panorama stage hands over to the plain volume stage
 * when no panning is needed, and does so before it touches a curve.
 */
#include "plugin/frame/MGainStages.h"

#include "kernels/mix/MixKernels.h"
#include "kernels/vectorlib/VectorLib.h"

#include <algorithm>
#include <cmath>

namespace
{
// 10^(dB / 20) equals e^(dB x ln 10 / 20), so one exponential gives the gain: 20 dB becomes
// 2.302585 and then 10.
constexpr double kDecibelToLog = 0.11512925464970228; // ln 10 / 20
constexpr float kDecibelToLogFloat = 0.115129255f;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kNeutral = 1e-10;
// Samples of the stack scratch that scaled sums go through (whole-vector kernels, no heap).
constexpr int32_t kScratch = 1024;

// out = in x c (in place: out x= c); add: out += in x c.
void Scale(const float* in, float* out, int32_t n, float c, bool add)
{
    if (add)
    {
        // The product needs a place of its own because out still holds the signal it is added to.
        // A block of 2500 samples goes through in pieces of 1024, 1024 and 452.
        alignas(16) float scaled[kScratch];
        for (int32_t i = 0; i < n; i += kScratch)
        {
            const int32_t count = std::min(kScratch, n - i);
            VectorMultiplyConstant(scaled, in + i, c, count);
            VectorAddInPlace(out + i, scaled, count);
        }
    }
    else if (in == out)
        VectorMultiplyConstantInPlace(out, c, n);
    else
        VectorMultiplyConstant(out, in, c, n);
}

// out = in x curve; add: out += in x curve.
void ScaleBy(const float* in, float* out, const float* curve, int32_t n, bool add)
{
    if (add)
        VectorAddProduct(out, in, curve, n);
    else
        VectorMultiply(out, in, curve, n);
}

// The unit gain: a copy when the buffers differ, a sum with add, nothing in place.
void Pass(const float* in, float* out, int32_t n, bool add)
{
    if (add)
        VectorAddInPlace(out, in, n);
    else if (in != out)
        VectorCopy(out, in, n);
}
} // namespace

void MGainStages::ApplyGain(const MStageValue& decibels, float** in, float** out, int32_t n, int32_t channels,
                            float extra)
{
    // The extra factor has its own neutral test, as it is a linear gain (neutral at 1) while the
    // level is in dB (neutral at 0).
    const bool extraNeutral = std::fabs(double(extra) - 1.0) < kNeutral;
    if (decibels.curve)
    {
        // From here on the curve holds linear gains, not dB. Doing this inside the channel loop
        // would take the exponential of the first channel's gains for the second.
        VectorMultiplyConstantInPlace(decibels.curve, kDecibelToLogFloat, n);
        VectorExponential(decibels.curve, decibels.curve, n);
        for (int32_t c = 0; c < channels; ++c)
        {
            ScaleBy(in[c], out[c], decibels.curve, n, false);
            if (!extraNeutral)
                VectorMultiplyConstantInPlace(out[c], extra, n);
        }
        return;
    }
    const float g = float(decibels.value);
    if (extraNeutral && std::fabs(g) < kNeutral)
    {
        for (int32_t c = 0; c < channels; ++c)
            Pass(in[c], out[c], n, false);
        return;
    }
    // Both factors fold into one multiplication: 20 dB with an extra of 0.5 gives 10 x 0.5 = 5.
    const float gain = float(std::exp(double(g) * kDecibelToLog) * extra);
    for (int32_t c = 0; c < channels; ++c)
        Scale(in[c], out[c], n, gain, false);
}

void MGainStages::ApplyVolume(const MStageValue& volume, float** in, float** out, int32_t n, int32_t channels,
                              bool add)
{
    if (volume.curve)
    {
        // Squared once for all channels; a second squaring would give the fourth power.
        VectorSquareInPlace(volume.curve, n);
        for (int32_t c = 0; c < channels; ++c)
            ScaleBy(in[c], out[c], volume.curve, n, add);
        return;
    }
    const double v = volume.value;
    for (int32_t c = 0; c < channels; ++c)
    {
        // Volume 0.5 gives a gain of 0.25. At volume 1 the samples need no multiplication, but
        // with add they are still summed into out.
        if (std::fabs(v - 1.0) >= kNeutral)
            Scale(in[c], out[c], n, float(v * v), add);
        else
            Pass(in[c], out[c], n, add);
    }
}

void MGainStages::ApplyVolumePanorama(const MStageValue& volume, const MStageValue& panorama, float** in,
                                      float** out, int32_t n, int32_t channels, bool add)
{
    if (channels != 2)
    {
        // The curve must arrive here unsquared, since ApplyVolume squares it itself.
        ApplyVolume(volume, in, out, n, channels, add);
        return;
    }
    if (!volume.curve && !panorama.curve)
    {
        const double t = panorama.value;
        if (std::fabs(t) < kNeutral)
        {
            ApplyVolume(volume, in, out, n, channels, add);
            return;
        }
        const double v = volume.value;
        PanMix(out[0], out[1], in[0], in[1], n, float(v * v), float(t), add ? 1 : 0, nullptr);
        return;
    }
    // One of the two may still be constant. Only the volume curve is overwritten; the panorama
    // curve is just read.
    if (volume.curve)
        VectorSquareInPlace(volume.curve, n);
    const float constantGain = float(volume.value * volume.value);
    for (int32_t i = 0; i < n; ++i)
    {
        const float g = volume.curve ? volume.curve[i] : constantGain;
        const float t = panorama.curve ? panorama.curve[i] : float(panorama.value);
        // Both inputs are read before either output is written: in place, the right side would
        // otherwise be mixed from the new left sample.
        const float l = in[0][i];
        const float r = in[1][i];
        float left, right;
        if (t < 0)
        {
            // With g = 1, t = -0.5, l = 0.2 and r = 0.4, left becomes 0.2 + 0.2 = 0.4 and right
            // 0.2. What one side loses the other gains, so left + right stays g x (l + r).
            left = g * l + g * -t * r;
            right = g * (1 + t) * r;
        }
        else
        {
            left = g * (1 - t) * l;
            right = g * t * l + g * r;
        }
        out[0][i] = add ? out[0][i] + left : left;
        out[1][i] = add ? out[1][i] + right : right;
    }
}

void MGainStages::ApplyDryWet(const MStageValue& mix, float** dry, float** out, int32_t n, int32_t channels,
                              bool equalPower)
{
    if (!mix.curve)
    {
        const double x = mix.value;
        if (x >= 0.9999999999)
            return;
        // Halfway, the linear law gives 0.5 and 0.5; equal power gives about 0.707 for both, whose
        // squares add up to 1.
        const float wet = float(equalPower ? std::sin(x * kHalfPi) : x);
        const float dryGain = float(equalPower ? std::cos(x * kHalfPi) : 1.0 - x);
        // Whole-vector kernels over a stack scratch: out = out x wet + dry x dry gain.
        alignas(16) float scaled[kScratch];
        for (int32_t c = 0; c < channels; ++c)
            for (int32_t i = 0; i < n; i += kScratch)
            {
                const int32_t count = std::min(kScratch, n - i);
                // The dry part is taken before out is scaled, so the result also holds when dry
                // and out are the same buffer.
                VectorMultiplyConstant(scaled, dry[c] + i, dryGain, count);
                VectorMultiplyConstantInPlace(out[c] + i, wet, count);
                VectorAddInPlace(out[c] + i, scaled, count);
            }
        return;
    }
    const float* x = mix.curve;
    for (int32_t c = 0; c < channels; ++c)
    {
        float* o = out[c];
        const float* d = dry[c];
        if (equalPower)
        {
            for (int32_t i = 0; i < n; ++i)
            {
                const float angle = x[i] * 1.5707964f;
                o[i] = d[i] * std::cos(angle) + o[i] * std::sin(angle);
            }
        }
        else
        {
            // Written as a step from dry towards wet, which takes one multiplication: x = 0 leaves
            // the dry sample, x = 0.25 goes a quarter of the way.
            for (int32_t i = 0; i < n; ++i)
                o[i] = d[i] + (o[i] - d[i]) * x[i];
        }
    }
}
