/*
 * Reads milliseconds through an atomic function pointer, so the clock can be swapped while other
 * threads read it.
 */
#include "platform/MPlatformClock.h"

#include <atomic>
#include <ctime>

namespace
{
int64_t MonotonicMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::atomic<MMillisecondClock> g_clock{&MonotonicMilliseconds};
} // namespace

int64_t MPlatformMilliseconds()
{
    return g_clock.load(std::memory_order_relaxed)();
}

MMillisecondClock MSetMillisecondClock(MMillisecondClock clock)
{
    MMillisecondClock previous = g_clock.exchange(clock ? clock : &MonotonicMilliseconds);
    // The built-in clock is reported as null, which restores it when passed back.
    return previous == &MonotonicMilliseconds ? nullptr : previous;
}
