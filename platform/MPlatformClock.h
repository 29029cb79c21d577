#pragma once

// The system's millisecond clock: CLOCK_MONOTONIC, so it never jumps with the wall clock.
// Tests put a clock of their own in its place to step time exactly.

#include <cstdint>

int64_t MPlatformMilliseconds();

using MMillisecondClock = int64_t (*)();
// Installs a clock (null restores the system one) and returns the previous one.
MMillisecondClock MSetMillisecondClock(MMillisecondClock clock);
