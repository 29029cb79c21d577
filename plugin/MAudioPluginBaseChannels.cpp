// Channel buffer operations and meter updates. They run on the audio thread: whole buffers go
// to the vector kernels, nothing allocates and no lock is waited for (the meter notification
// only tries the global event lock).

#include "plugin/MAudioPluginBase.h"

#include "kernels/mix/MixKernels.h"
#include "kernels/small/SmallVectorOps.h"
#include "kernels/vectorlib/VectorLib.h"

#include <algorithm>
#include <cmath>

namespace
{
double Clamp1(double x)
{
    return std::min(std::max(x, -1.0), 1.0);
}

// The per-sample step that moves a position from x0 towards the target without leaving -1..1.
double LimitedStep(double x0, double diff, int32_t n)
{
    return (diff > 0 ? std::min(1.0 - x0, diff) : std::max(-1.0 - x0, diff)) / n;
}

// Ramps are rounded to 32-bit floats first, as the audio path carries them.
bool Ramps(bool ramps, double& start, double& step)
{
    start = float(start);
    step = float(step);
    return ramps && std::fabs(step) >= 1e-10;
}

// GainInPlace's channel loop, apart: the test before it then needs no stack frame.
[[gnu::noinline]] void ScaleChannelsInPlace(bool ramps, double start, double step, float** buffers,
                                            int32_t channels, int32_t n)
{
    for (int32_t c = 0; c < channels; ++c)
    {
        if (ramps)
            MultiplyGainRamp(buffers[c], buffers[c], n, start, step);
        else
            VectorMultiplyConstantInPlace(buffers[c], float(start), n);
    }
}
} // namespace

void MAudioPluginBase::CopyChannels(float** source, float** destination, int32_t n) const
{
    for (int32_t c = 0; c < channelCount; ++c)
        if (source[c] != destination[c])
            VectorCopy(destination[c], source[c], n);
}

void MAudioPluginBase::ClearChannels(float** buffers, int32_t n) const
{
    for (int32_t c = 0; c < channelCount; ++c)
        VectorZero(buffers[c], n);
}

void MAudioPluginBase::GainInPlace(bool ramps, double start, double step, float** buffers, int32_t n) const
{
    ramps = Ramps(ramps, start, step);
    // A level standing at unity (the usual block) leaves the channels as they are.
    if (!ramps && std::fabs(start - 1.0) < 1e-10) [[likely]]
        return;
    ScaleChannelsInPlace(ramps, start, step, buffers, channelCount, n);
}

void MAudioPluginBase::GainToBuffer(bool ramps, double start, double step, float* s, float* d, int32_t n,
                                    bool accumulate) const
{
    ramps = Ramps(ramps, start, step);
    if (accumulate)
    {
        if (ramps)
            AddScaledGainRamp(d, s, n, start, step);
        else if (std::fabs(start) >= 1e-10)
            AddScaled(d, s, n, float(start));
    }
    else if (ramps)
        MultiplyGainRamp(d, s, n, start, step);
    else if (std::fabs(start - 1.0) >= 1e-10)
        VectorMultiplyConstant(d, s, float(start), n);
    else if (s != d)
        VectorCopy(d, s, n);
}

void MAudioPluginBase::ApplyGainRampToBuffer(float* source, float* destination, int32_t n, double start,
                                             double step, bool accumulate) const
{
    GainToBuffer(true, start, step, source, destination, n, accumulate);
}

double MAudioPluginBase::LawFactor(double lawDecibels)
{
    const double l = std::exp(lawDecibels * 0.11512925464970228 - 0.6907755278982137);
    return std::fabs(l - 1.0) < 1e-5 ? 1.0 : l;
}

void MAudioPluginBase::Place(double position, double& rampStart, double law, float* leftIn, float* rightIn,
                             float* leftOut, float* rightOut, int32_t n, bool accumulate) const
{
    if (n <= 0)
        return;
    const uint8_t add = accumulate ? 1 : 0;
    const double diff = position - rampStart;
    if (std::fabs(diff) >= 1e-10)
    {
        const double x0 = Clamp1(rampStart);
        rampStart = position;
        const float step = float(LimitedStep(x0, diff, n));
        if (law == 1.0)
            PanMixRamped(leftOut, rightOut, leftIn, rightIn, n, 1.0f, 0.0f, float(x0), step, add, nullptr);
        else
            PanMixEdgeGainRamped(leftOut, rightOut, leftIn, rightIn, n, 1.0f, 0.0f, float(x0), step,
                                 float(law), 0.0f, add, nullptr);
        return;
    }
    const double x = Clamp1(position);
    if (std::fabs(x) >= 1e-10)
    {
        if (law == 1.0)
            PanMix(leftOut, rightOut, leftIn, rightIn, n, 1.0f, float(x), add, nullptr);
        else
            PanMixEdgeGain(leftOut, rightOut, leftIn, rightIn, n, 1.0f, float(x), float(law), add, nullptr);
        return;
    }
    // Centre: the signal passes unchanged (added to the outputs in accumulate mode).
    for (auto [in, out] : {std::pair{leftIn, leftOut}, std::pair{rightIn, rightOut}})
    {
        if (accumulate)
            VectorAddInPlace(out, in, n);
        else if (in != out)
            VectorCopy(out, in, n);
    }
}

void MAudioPluginBase::GainAndPlace(bool ramps, double start, double step, double position, double& rampStart,
                                    double offset, float** in, float** out, int32_t n, bool accumulate) const
{
    if (n <= 0)
        return;
    const uint8_t add = accumulate ? 1 : 0;
    const double diff = position - rampStart;
    if (std::fabs(diff) >= 1e-10)
    {
        const double x0 = Clamp1(rampStart + offset);
        rampStart = position;
        PanMixRamped(out[0], out[1], in[0], in[1], n, float(start), ramps ? float(step) : 0.0f, float(x0),
                     float(LimitedStep(x0, diff, n)), add, nullptr);
        return;
    }
    const double x = Clamp1(position + offset);
    if (std::fabs(x) < 1e-10)
    {
        // Centred at a steady unity gain (the usual block): the pair passes as it is.
        double s = start, t = step;
        if (!accumulate && !Ramps(ramps, s, t) && std::fabs(s - 1.0) < 1e-10) [[likely]]
        {
            for (int32_t c = 0; c < 2; ++c)
                if (in[c] != out[c])
                    VectorCopy(out[c], in[c], n);
            return;
        }
        for (int32_t c = 0; c < 2; ++c)
            GainToBuffer(ramps, start, step, in[c], out[c], n, accumulate);
    }
    else if (!ramps)
        PanMix(out[0], out[1], in[0], in[1], n, float(start), float(x), add, nullptr);
    else
        PanMixRamped(out[0], out[1], in[0], in[1], n, float(start), float(step), float(x), 0.0f, add,
                     nullptr);
}

void MAudioPluginBase::PlaceInputs(double left, double& leftRampStart, double right, double& rightRampStart,
                                   float** in, float** out, int32_t n, bool accumulate) const
{
    if (channelCount != 2)
    {
        if (!accumulate)
            CopyChannels(in, out, n);
        return;
    }
    if (n <= 0)
        return;
    const auto ramp = [n](double target, double& rampStartField, float& start, float& step) {
        start = float(target);
        step = 0;
        if (std::fabs(target - rampStartField) < 1e-10)
            return false;
        start = float(rampStartField);
        step = float((target - rampStartField) / n);
        rampStartField = target;
        return true;
    };
    float ls, lstep, rs, rstep;
    // Both ramps step, whether or not the first moved.
    const bool movedLeft = ramp(left, leftRampStart, ls, lstep);
    const bool movedRight = ramp(right, rightRampStart, rs, rstep);
    const bool moved = movedLeft || movedRight;
    if (!moved && std::fabs(left + 1.0) < 1e-10 && std::fabs(right - 1.0) < 1e-10 && !accumulate)
    {
        CopyChannels(in, out, n);
        return;
    }
    // Each input is a mono source at its own position with gain 1/2. Both inputs are read
    // before either output is written, so the outputs may be the input buffers.
    const auto share = [](float x, float& toLeft, float& toRight) {
        const float a = std::fabs(x);
        toLeft = x < 0 ? (1 + a) * 0.5f : (1 - x) * 0.5f;
        toRight = x < 0 ? (1 - a) * 0.5f : (1 + x) * 0.5f;
    };
    for (int32_t i = 0; i < n; ++i)
    {
        float ll, lr, rl, rr;
        share(ls + float(i) * lstep, ll, lr);
        share(rs + float(i) * rstep, rl, rr);
        const float a = in[0][i], b = in[1][i];
        const float l = ll * a + rl * b, r = lr * a + rr * b;
        out[0][i] = accumulate ? out[0][i] + l : l;
        out[1][i] = accumulate ? out[1][i] + r : r;
    }
}

double MAudioPluginBase::MeterDecayPower(int32_t samples) const
{
    if (samples != meterDecaySamples)
    {
        meterDecayPower = std::pow(meterDecay, samples);
        meterDecaySamples = samples;
    }
    return meterDecayPower;
}

double MAudioPluginBase::MeterHold(double number, double level, int32_t samples) const
{
    return std::max(number * MeterDecayPower(samples), level);
}

double MAudioPluginBase::MeterFallLinear(double number, double level, int32_t samples) const
{
    return std::max(number - samples * meterFall, level);
}

double MAudioPluginBase::MeterReduction(double number, double level, int32_t samples) const
{
    const double reduction = 1.0 - std::exp(number * 0.11512925464970228);
    const double held = std::max(MeterDecayPower(samples) * reduction, 1.0 - level);
    const double g = std::max(1.0 - held, 1e-10);
    return std::log(g) * 8.685889638065037;
}
