#pragma once
// A re-entry flag taken without waiting: the first caller enters and clears the flag on every
// way out; a nested or concurrent caller finds it taken and backs off at once.

#include <atomic>
#include <cstdint>

class MReentryGuard
{
public:
    explicit MReentryGuard(std::atomic<int32_t>& flag) : flag(flag)
    {
        int32_t expected = 0;
        entered = flag.compare_exchange_strong(expected, 1, std::memory_order_acquire);
    }
    ~MReentryGuard()
    {
        if (entered)
            flag.store(0, std::memory_order_release);
    }
    MReentryGuard(const MReentryGuard&) = delete;
    MReentryGuard& operator=(const MReentryGuard&) = delete;

    bool Entered() const { return entered; }

private:
    std::atomic<int32_t>& flag;
    bool entered;
};
