/*
 * Fills two gain arrays, fade-in for the second signal and fade-out for the first, from a
 * crossfade shape and a position per sample. Both entry points wrap their source of positions in a
 * small callable and share one template, which picks the shape once and then runs a plain loop.
 */
#include "modules/ratio/CrossfadeGains.h"

#include "dsp/buffers/MCrossfade.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kHalfPi = kPi / 2;

// sin(min(scale x + offset, pi/2)), optionally raised to 0.5 + 0.5 s.
struct HeldSine
{
    float scale, offset;
    bool raised;
    float operator()(float x) const
    {
        // The limit at pi/2 holds the curve at its peak instead of letting the sine fall again.
        // Raised, the sine's -1..1 becomes 0..1.
        const float s = std::sin(std::min(scale * x + offset, kHalfPi));
        return raised ? 0.5f + 0.5f * s : s;
    }
};

// The fade-in and fade-out curves of the sine shapes 4 to 7: fade-out is the fade-in curve of
// the mirrored position 1 - x.
HeldSine SineCurve(uint32_t shape)
{
    // Shapes 4 and 5 reach 1 at x = 0.5, shapes 6 and 7 already at 0.25, so with the latter both
    // signals are at full gain from 0.25 to 0.75. Shape 5 at x = 0.25 has the angle 0 and so the
    // gain 0.5.
    switch (shape)
    {
    case 4:
        return {kPi, 0, false};
    case 5:
        return {2 * kPi, -kHalfPi, true};
    case 6:
        return {2 * kPi, 0, false};
    default:
        return {4 * kPi, -kHalfPi, true};
    }
}

// One walk over the positions; the shape picks the small operator.
template <class Position>
void Gains(uint32_t shape, Position position, int32_t n, float* fadeIn, float* fadeOut)
{
    switch (shape)
    {
    case 0:
        for (int32_t i = 0; i < n; ++i)
        {
            const float x = position(i);
            fadeIn[i] = x * x;
            fadeOut[i] = (1 - x) * (1 - x);
        }
        return;
    case 1:
        for (int32_t i = 0; i < n; ++i)
        {
            const float x = position(i);
            fadeIn[i] = x;
            fadeOut[i] = 1 - x;
        }
        return;
    case 2:
        for (int32_t i = 0; i < n; ++i)
        {
            // The squares of sine and cosine sum to 1; at the middle both gains are 0.707.
            const float a = position(i) * kHalfPi;
            fadeIn[i] = std::sin(a);
            fadeOut[i] = std::cos(a);
        }
        return;
    case 3:
        for (int32_t i = 0; i < n; ++i)
        {
            const float x = position(i);
            // Each gain is held at 1 for half the way: x = 0.25 gives 0.5 in and 1 out.
            fadeIn[i] = std::min(2 * x, 1.0f);
            fadeOut[i] = std::min(2 - 2 * x, 1.0f);
        }
        return;
    case 4:
    case 5:
    case 6:
    case 7: {
        const HeldSine curve = SineCurve(shape);
        for (int32_t i = 0; i < n; ++i)
        {
            const float x = position(i);
            fadeIn[i] = curve(x);
            fadeOut[i] = curve(1 - x);
        }
        return;
    }
    default:
        for (int32_t i = 0; i < n; ++i)
        {
            // An unknown shape leaves the first signal alone rather than mixing garbage.
            fadeIn[i] = 0;
            fadeOut[i] = 1;
            MCrossfade::GetGains(&shape, position(i), fadeIn + i, fadeOut + i);
        }
        return;
    }
}
} // namespace

void CrossfadeGainsRamp(uint32_t shape, double start, double step, int32_t n, float* fadeIn, float* fadeOut)
{
    // Each position is computed from the start in double rather than accumulated, so rounding
    // errors do not build up along the block.
    Gains(
        shape, [=](int32_t i) { return float(start + step * i); }, n, fadeIn, fadeOut);
}

void CrossfadeGainsPerSample(uint32_t shape, const float* positions, int32_t n, float* fadeIn, float* fadeOut)
{
    Gains(
        shape, [=](int32_t i) { return positions[i]; }, n, fadeIn, fadeOut);
}
