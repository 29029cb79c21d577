#pragma once
// A re-entry flag taken without waiting: the first caller enters and clears the flag on every
// way out; a nested or concurrent caller finds it taken and backs off at once.

#include <algorithm>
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

// A re-entry guard per thread over objects: a call that comes back to an object this thread is
// already inside (a cycle through listeners or texts) backs off, as does one deeper than the
// stack holds; a call on another thread never does, so two threads reading one object at once
// both get their answer. The stack is the caller's thread_local (initial-exec where it may run
// on an audio thread: no allocation on a thread's first use).
template <int32_t Depth> struct MThreadReentryStack
{
    const void* objects[Depth];
    int32_t depth;
};

template <int32_t Depth> class MThreadReentry
{
public:
    MThreadReentry(MThreadReentryStack<Depth>& stack, const void* object) : stack(stack)
    {
        const void** end = stack.objects + stack.depth;
        entered = stack.depth < Depth && std::find(stack.objects, end, object) == end;
        if (entered)
            stack.objects[stack.depth++] = object;
    }
    ~MThreadReentry()
    {
        if (entered)
            --stack.depth;
    }
    MThreadReentry(const MThreadReentry&) = delete;
    MThreadReentry& operator=(const MThreadReentry&) = delete;

    bool Entered() const { return entered; }

private:
    MThreadReentryStack<Depth>& stack;
    bool entered;
};
