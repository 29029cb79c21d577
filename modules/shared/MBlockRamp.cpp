/*
 * Plans one block's straight line from the level applied last, then remembers the target for the
 * next block.
 */
#include "modules/shared/MBlockRamp.h"

#include <cmath>

bool MBlockRamp::Next(double target, int32_t n, double& start, double& step)
{
    if (std::fabs(target - applied) < 1e-10 || n <= 0)
    {
        start = target;
        step = 0;
        return false;
    }
    start = applied;
    step = (target - applied) / n;
    applied = target;
    return true;
}
