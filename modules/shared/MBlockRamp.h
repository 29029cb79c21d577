#pragma once

// A level that moves linearly across one block from the value applied before: the value
// counts as changed when it moved by 1e-10 or more. Settled (what plays first after a set-up,
// an activation or a load), the next block starts at its target instead.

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
