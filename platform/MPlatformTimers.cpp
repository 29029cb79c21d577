/*
 * Keeps periodic timers in an unsorted list and fires those whose due time has come. A dispatch
 * first collects the due identifiers, then looks each one up again before calling it, so callbacks
 * are free to change the list.
 */
#include "platform/MPlatformTimers.h"

#include "platform/MPlatformClock.h"

#include <algorithm>

void MPlatformTimers::Set(uintptr_t id, int32_t periodMs, Callback callback, void* context)
{
    const int32_t period = std::max(periodMs, int32_t(1));
    const int64_t due = MPlatformMilliseconds() + period;
    for (Timer& timer : m_timers)
        if (timer.id == id)
        {
            // Overwriting in place keeps identifiers unique, which the lookups that stop at the
            // first match rely on.
            timer = Timer{id, period, due, callback, context};
            return;
        }
    m_timers.push_back(Timer{id, period, due, callback, context});
}

void MPlatformTimers::Kill(uintptr_t id)
{
    m_timers.erase(std::remove_if(m_timers.begin(), m_timers.end(), [id](const Timer& t) { return t.id == id; }),
                   m_timers.end());
}

bool MPlatformTimers::IsSet(uintptr_t id) const
{
    return std::any_of(m_timers.begin(), m_timers.end(), [id](const Timer& t) { return t.id == id; });
}

int32_t MPlatformTimers::GetPeriod(uintptr_t id) const
{
    for (const Timer& timer : m_timers)
        if (timer.id == id)
            return timer.period;
    return 0;
}

int32_t MPlatformTimers::RunDue()
{
    const int64_t now = MPlatformMilliseconds();
    // The identifiers first: a callback may change the list (and start a nested dispatch).
    std::vector<uintptr_t> due = std::move(m_due);
    due.clear();
    for (const Timer& timer : m_timers)
        if (timer.due <= now)
            due.push_back(timer.id);
    int32_t fired = 0;
    for (uintptr_t id : due)
    {
        auto it = std::find_if(m_timers.begin(), m_timers.end(), [id](const Timer& t) { return t.id == id; });
        // An earlier callback may have killed this timer, restarted it or fired it in a nested
        // dispatch; the last two move its due time past now.
        if (it == m_timers.end() || it->due > now)
            continue;
        // Rescheduling and copying come before the call, since the callback may reallocate the
        // list and invalidate the iterator. A 20 ms timer due at 100 but dispatched at 175 is next
        // due at 195.
        it->due = now + it->period;
        const Callback callback = it->callback;
        void* context = it->context;
        ++fired;
        callback(context, id);
    }
    // A nested dispatch may have left its own list in m_due; the larger buffer is kept.
    if (due.capacity() > m_due.capacity())
        m_due = std::move(due);
    return fired;
}

int64_t MPlatformTimers::TimeToNext() const
{
    if (m_timers.empty())
        return -1;
    int64_t earliest = m_timers.front().due;
    for (const Timer& timer : m_timers)
        earliest = std::min(earliest, timer.due);
    return std::max(int64_t(0), earliest - MPlatformMilliseconds());
}
