/*
 * Meters both sides of the plug-in over sliding windows and scales the output by the square root
 * of the power ratio. Setup must run first, since it sizes the per-channel filter states and delay
 * lines; each block then needs MeasureInput before MatchOutput, which reads both windows. The
 * output is measured before the gain is applied, so the correction does not feed back into its own
 * measurement.
 */
#include "dsp/dynamics/MGainMatcher.h"

#include "kernels/iir/IirSections.h"
#include "kernels/small/SmallVectorOps.h"
#include "kernels/vectorlib/VectorLib.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kChunk = 1024;
constexpr int32_t kHighShelf = 3;
constexpr int32_t kHighPass = 5;
// Brings the K-weighting high-pass to unity gain in its passband.
constexpr double kHighPassNormaliser = 1.0049859725991726;
constexpr double kMaximumGain = 100.0; // +40 dB
constexpr double kMinimumGain = 0.01;  // -40 dB
} // namespace

MGainMatcher::MGainMatcher()
{
    inputWindow.SetLength(1);
    outputWindow.SetLength(1);
}

int32_t MGainMatcher::Setup(int32_t channelCount, double rate)
{
    sampleRate = rate;
    channels = std::max(channelCount, 0);
    // At 48 kHz, 0.4 s gives 19200 samples; the lower bound keeps at least one sample in the
    // window.
    const double length = std::max(1.0, std::floor(windowSeconds * rate));
    inputWindow.SetLength(length);
    inputWindow.Reset();
    outputWindow.SetLength(length);
    outputWindow.Reset();
    if (weightingOn)
    {
        weighting[0].Setup(kHighShelf, 4.0, 1501.5, rate, 0.7072);
        weighting[1].Setup(kHighPass, 0.0, 38.05, rate, 0.5);
        weighting[1].b0 *= kHighPassNormaliser;
        weighting[1].b1 *= kHighPassNormaliser;
        weighting[1].b2 *= kHighPassNormaliser;
        inputFilterStates.assign(size_t(channels * kSections), MBiquadState{});
        outputFilterStates.assign(size_t(channels * kSections), MBiquadState{});
    }
    if (delay > 0)
    {
        delayLines.resize(size_t(channels));
        for (MDelayLine& line : delayLines)
        {
            line.SetLength(delay);
            line.Clear();
        }
    }
    // Starting from zero makes the first block after Setup fade in from silence.
    gain = 0;
    holdCounter = int32_t(2.0 * rate);
    return holdCounter;
}

void MGainMatcher::ChunkPower(const float* const* x, int32_t offset, int32_t m, int32_t count,
                              std::vector<MBiquadState>& states, bool delayed, float* power)
{
    alignas(32) float d[kChunk];
    for (int32_t c = 0; c < count; ++c)
    {
        const float* src = x[c] + offset;
        // Delay and weighting both write to the scratch block, so the caller's audio is left
        // untouched.
        if (delayed)
        {
            delayLines[size_t(c)].Process(src, d, m);
            src = d;
        }
        if (weightingOn)
        {
            ProcessBiquadCascade(weighting, states.data() + size_t(c) * kSections, sectionCount, src, d, m,
                                 0);
            src = d;
        }
        if (c == 0)
            VectorSquare(power, src, m);
        else
            VectorAddProduct(power, src, src, m);
    }
    VectorMultiplyConstantInPlace(power, float(1.0 / count), m);
}

void MGainMatcher::Measure(const float* const* x, int32_t n, int32_t count, std::vector<MBiquadState>& states,
                           bool delayed, MRunningSum& window)
{
    // Filter states exist only for the channels given to Setup. Further channels go unmeasured,
    // though MatchOutput still applies the common gain to them.
    count = std::min(count, channels);
    if (n <= 0 || count <= 0)
        return;
    alignas(32) float power[kChunk];
    for (int32_t done = 0; done < n; done += kChunk)
    {
        const int32_t m = std::min(kChunk, n - done);
        ChunkPower(x, done, m, count, states, delayed, power);
        window.PushBlock(power, m);
    }
}

void MGainMatcher::MeasureInput(const float* const* inputs, int32_t n, int32_t channelCount)
{
    // If the delay was raised after Setup without lines being made for it, the input is measured
    // undelayed.
    const bool delayed = delay >= 1 && delayLines.size() >= size_t(std::min(channelCount, channels));
    Measure(inputs, n, channelCount, inputFilterStates, delayed, inputWindow);
}

void MGainMatcher::MatchOutput(float* const* outputs, int32_t n, int32_t channelCount)
{
    if (n <= 0)
        return;
    Measure(outputs, n, channelCount, outputFilterStates, false, outputWindow);
    const double in = std::max(inputWindow.GetMean(), 0.0);
    const double out = std::max(outputWindow.GetMean(), 0.0);
    // Means of 0.04 in and 0.01 out give a gain of 2. A nearly silent output gets 1, which avoids
    // dividing by zero.
    double target = out < 1e-10 ? 1.0 : std::sqrt(in / out);
    target = std::max(std::min(target, kMaximumGain), kMinimumGain);
    if (holdCounter > 0)
    {
        target = std::min(target, 1.0);
        // The hold is counted in whole blocks, so the block in which it runs out is still capped
        // throughout.
        holdCounter -= n;
    }
    const float step = float((target - gain) / n);
    for (int32_t c = 0; c < channelCount; ++c)
    {
        // A negligible step means a steady gain, and a steady gain of one needs no multiply.
        if (std::fabs(step) >= 1e-10f)
            MultiplyGainRamp(outputs[c], outputs[c], n, double(float(gain)), double(step));
        else if (std::fabs(float(gain) - 1.0f) >= 1e-10f)
            VectorMultiplyConstantInPlace(outputs[c], float(gain), n);
    }
    // Storing the target itself keeps rounding in the float step from building up across blocks.
    gain = target;
}
