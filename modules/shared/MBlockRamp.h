#pragma once

// A level that moves linearly across one block from the value applied before: the value
// counts as changed when it moved by 1e-10 or more.

#include <cstdint>

struct MBlockRamp
{
    double applied = 0;
    // Start and per-sample step for a block of n towards target; false: constant at target.
    bool Next(double target, int32_t n, double& start, double& step);
};
