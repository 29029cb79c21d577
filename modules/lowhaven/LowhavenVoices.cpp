/*
 * Turns the low band into synthesised bass in place, one voice per call. The caller can first pass
 * the band through the DC blocker and then the octave divider, both of which carry their state
 * from block to block. The voice then drives, saturates, adds harmonics, low-passes and levels the
 * buffer. Gain changes are spread over the block as linear ramps, and the level last applied is
 * kept by the caller.
 */
#include "modules/lowhaven/LowhavenVoices.h"

#include "kernels/iir/IirSections.h"
#include "kernels/small/SmallVectorOps.h"
#include "kernels/vectorlib/VectorLib.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kUnchanged = 1e-10;
constexpr double kHarmonicFloor = 1e-8;
constexpr double kLn10 = 2.3025850929940455;
constexpr double kButterworthQ = 0.7071067811865476;
constexpr int32_t kLowPassType = 4;

// buffer *= start + i step, or *= start, or nothing: the cheapest form that gives the gain.
void ApplyLevel(float* buffer, int32_t n, float start, float step)
{
    if (std::fabs(step) >= kUnchanged)
        MultiplyGainRamp(buffer, buffer, n, start, step);
    else if (std::fabs(double(start) - 1.0) >= kUnchanged)
        VectorMultiplyConstantInPlace(buffer, start, n);
}
} // namespace

void MOctaveDivider::Process(float* buffer, int32_t n)
{
    const float upper = 1e-8f, lower = -1e-8f;
    for (int32_t i = 0; i < n; ++i)
    {
        // The flip comes before the multiplication, so the sample that crosses upward already has
        // the new sign. After a reset, 0.5, -0.5, 0.5, -0.5, 0.5 becomes 0.5, -0.5, -0.5, 0.5,
        // 0.5.
        const float x = buffer[i];
        if (x > upper && armed)
        {
            sign = -sign;
            armed = false;
        }
        if (x < lower)
            armed = true;
        buffer[i] = x * sign;
    }
}

void MDCBlocker::Process(float* buffer, int32_t n)
{
    double px = x1, py = y1;
    for (int32_t i = 0; i < n; ++i)
    {
        const double x = buffer[i];
        py = x - px + pole * py;
        px = x;
        buffer[i] = float(py);
    }
    x1 = px;
    y1 = py;
}

int32_t HarmonicPolynomialMode(const MHarmonicCoefficients& c)
{
    // Tested from the top: a c3 above the floor gives mode 3 even when c2 is zero.
    if (std::fabs(c.c3) > kHarmonicFloor)
        return 3;
    if (std::fabs(c.c2) > kHarmonicFloor)
        return 2;
    if (std::fabs(c.c1) > kHarmonicFloor)
        return 1;
    return 0;
}

void ApplyHarmonicPolynomial(const MHarmonicCoefficients& c, float* buffer, int32_t n)
{
    const int32_t mode = HarmonicPolynomialMode(c);
    if (mode == 0)
    {
        VectorZero(buffer, n);
        return;
    }
    if (mode == 1)
    {
        VectorMultiplyConstantInPlace(buffer, float(c.c1 * c.c0), n);
        return;
    }
    const float c0 = float(c.c0), c1 = float(c.c1), c2 = float(c.c2), c3 = mode == 3 ? float(c.c3) : 0.0f;
    // The linear term takes the unclamped u; the even term is 2 v^2 (no -1), so it also adds an
    // offset that follows the signal's power.
    for (int32_t i = 0; i < n; ++i)
    {
        const float u = c0 * buffer[i];
        const float v = std::clamp(u, -1.0f, 1.0f);
        const float v2 = 2.0f * v * v;
        // With v2 = 2 v^2 the last bracket equals 4 v^3 - 3 v: v = 0.5 gives 0.5 x -0.5 x 2 - 0.5
        // = -1.
        buffer[i] = c1 * u + c2 * v2 + c3 * (v * (v2 - 1.0f) * 2.0f - v);
    }
}

LowhavenVoice::LowhavenVoice()
{
    shaper.Setup(0, 0.0, true, false);
    lowPass.Setup(kLowPassType, 0, 100, 48000, kButterworthQ);
}

void LowhavenVoice::Reset()
{
    shaperState = MSaturationShaper::State();
    lowPassState = MBiquadState();
}

void SynthesizeVoice(LowhavenVoice& voice, float* buffer, int32_t n, const LowhavenVoiceInput& input)
{
    if (n <= 0)
        return;
    double l0 = *input.appliedLevel, dl = 0;
    // Below the threshold the applied level is not moved, so slow drifts add up until they count
    // as a change.
    const bool levelChanged = std::fabs(input.level - l0) >= kUnchanged;
    if (levelChanged)
    {
        dl = input.level - l0;
        *input.appliedLevel = input.level;
    }
    else
        l0 = input.level;

    // Level 0.25 gives a drive of 10^0.25 = 1.778 and an output gain of 0.5 x wet. Levels must not
    // be negative because of the square root.
    const double drive0 = voice.drive(kLn10 * l0);
    const double out0 = std::sqrt(l0) * input.wetStart;
    float driveStep = 0, outStep = 0;
    if (levelChanged || input.wetChanged)
    {
        const double drive1 = std::exp(kLn10 * (l0 + dl));
        const double out1 = std::sqrt(l0 + dl) * (input.wetStart + input.wetDelta);
        // The last sample stays one step short of the target, which is where the next block
        // starts.
        outStep = float((out1 - out0) / n);
        driveStep = float((drive1 - drive0) / n);
    }
    ApplyLevel(buffer, n, float(drive0), driveStep);

    voice.shaper.Setup(0, 0.0, true, false);
    // Saturation -0.25 mixes 0.75 of the amp; from 0 upward the mix stays at 1 and the harmonics
    // take over, 0.5 giving c2 = -0.15 and c3 = 0.5.
    voice.shaper.ProcessBlock(voice.shaperState, buffer, buffer, n, std::min(input.saturation + 1.0, 1.0),
                              0.0);

    const double s = std::max(input.saturation, 0.0);
    if (s > kHarmonicFloor)
        ApplyHarmonicPolynomial(MHarmonicCoefficients{1, 1, -0.3 * s, s}, buffer, n);

    // Designed again only when the tone or the rate moved: the same inputs give the same
    // coefficients, and a new design also costs the section's block matrix.
    const double tone = std::min(input.toneFrequency, 0.499 * input.sampleRate);
    if (voice.lowPass.frequency != tone || voice.lowPass.sampleRate != input.sampleRate)
        voice.lowPass.Setup(kLowPassType, 0, tone, input.sampleRate, kButterworthQ);
    ProcessBiquadFloat(&voice.lowPass, &voice.lowPassState, buffer, buffer, n);

    ApplyLevel(buffer, n, float(out0), outStep);
}
