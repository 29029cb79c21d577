#pragma once

// System timers on a hidden window, as Linux has them: a queue of periodic timers keyed by an
// identifier, due on the millisecond clock (MPlatformMilliseconds, so tests step it). A loop
// waits for the earliest with TimeToNext (our message loop's poll timeout; a host's run loop
// calls us on its own timer). Timers fire only when the owning thread dispatches them
// (RunDue), exactly like timer messages that wait in a queue: a late dispatch fires each due
// timer once and schedules it one period after the dispatch, never in a burst. A dispatch
// makes no system call and no allocation once the queue has grown.
//
// One queue belongs to one thread; nothing here takes a lock.

#include <cstdint>
#include <vector>

class MPlatformTimers
{
public:
    using Callback = void (*)(void* context, uintptr_t id);

    MPlatformTimers() = default;
    MPlatformTimers(const MPlatformTimers&) = delete;
    MPlatformTimers& operator=(const MPlatformTimers&) = delete;

    // Starts (or restarts) the timer of the identifier: first due one period from now. A
    // period below 1 ms counts as 1 ms.
    void Set(uintptr_t id, int32_t periodMs, Callback callback, void* context);
    void Kill(uintptr_t id);
    bool IsSet(uintptr_t id) const;
    int32_t GetPeriod(uintptr_t id) const;

    // Fires every timer that is due now, each once; a callback may set or kill timers. Returns
    // the number fired.
    int32_t RunDue();
    // Milliseconds until the earliest timer is due (0 when one is due), -1 without timers.
    int64_t TimeToNext() const;
    int32_t GetCount() const { return int32_t(m_timers.size()); }

private:
    struct Timer
    {
        uintptr_t id;
        int32_t period;
        int64_t due;
        Callback callback;
        void* context;
    };

    std::vector<Timer> m_timers;
    std::vector<uintptr_t> m_due; // RunDue's list, kept for its capacity
};
