#pragma once

// A level that moves linearly across one block from the value applied before: the value
// counts as changed when it moved by 1e-10 or more. Settled (what plays first after a set-up,
// an activation or a load), the next block starts at its target instead.

#include <algorithm>
#include <cmath>
#include <cstdint>

// The rule below for a level whose last applied value is kept elsewhere: a parameter's ramp
// start, which every set-up (and a macro's first block after it) puts where the value stands.
template <typename Number>
inline bool NextBlockRamp(Number& applied, double target, int32_t n, double& start, double& step)
{
    if (std::fabs(target - double(applied)) < 1e-10 || n <= 0) [[likely]]
    {
        start = target;
        step = 0;
        return false;
    }
    if (applied != applied) [[unlikely]] // settled: no glide from what was applied before
    {
        applied = Number(target);
        start = target;
        step = 0;
        return false;
    }
    start = double(applied);
    step = (target - start) / n;
    applied = Number(target);
    return true;
}

struct MBlockRamp
{
    double applied = 0;
    // Start and per-sample step for a block of n towards target; false: constant at target.
    // Inline: modules ask several of these every block, and most stand still.
    bool Next(double target, int32_t n, double& start, double& step)
    {
        return NextBlockRamp(applied, target, n, start, step);
    }
    // The next block stands at its target (audio thread, between blocks).
    void Settle() { applied = std::nan(""); }
};

// A level that glides linearly to its target over a fixed number of samples, whatever the
// blocks' lengths: a new target starts a new glide from where the level stands, so a change
// of any size, or one that arrives mid-glide, moves at most by its size over the glide. A
// block longer than what is left of the glide ramps over the whole block instead. Settled, the
// next block stands at its target.
struct MBlockGlide
{
    // Start and per-sample step for a block of n towards target; false: constant at target.
    bool Next(double target, int32_t n, int32_t glideSamples, double& start, double& step)
    {
        if (settled) [[unlikely]]
        {
            aim = target;
            left = 0;
            settled = false;
        }
        else if (std::fabs(target - aim) >= 1e-10) [[unlikely]]
        {
            aim = target;
            left = std::max(glideSamples, 1);
        }
        if (left <= 0 || n <= 0) [[likely]]
        {
            value = start = aim;
            step = 0;
            return false;
        }
        start = value;
        if (left <= n)
        {
            step = (aim - value) / n;
            value = aim;
            left = 0;
        }
        else
        {
            step = (aim - value) / left;
            value += step * n;
            left -= n;
        }
        return true;
    }
    // The next block stands at its target (audio thread, between blocks).
    void Settle() { settled = true; }
    bool Gliding() const { return left > 0; }

    double value = 0, aim = 0;
    int32_t left = 0;
    bool settled = true;
};

// The glide of the levels that macros and hosts move: 20 ms at the processing rate.
inline int32_t GlideSamples(double rate)
{
    return int32_t(std::lround((rate > 0 ? rate : 48000.0) * 0.02));
}
