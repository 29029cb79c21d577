#include "platform/MPlatformTimers.h"

#include "platform/MPlatformClock.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <sys/timerfd.h>
#include <unistd.h>

MPlatformTimers::MPlatformTimers()
{
    m_fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd < 0)
        throw std::runtime_error("timerfd_create failed");
}

MPlatformTimers::~MPlatformTimers()
{
    if (m_fd >= 0)
        close(m_fd);
}

void MPlatformTimers::Set(uintptr_t id, int32_t periodMs, Callback callback, void* context)
{
    const int32_t period = std::max(periodMs, int32_t(1));
    const int64_t due = MPlatformMilliseconds() + period;
    for (Timer& timer : m_timers)
        if (timer.id == id)
        {
            timer = Timer{id, period, due, callback, context};
            Arm();
            return;
        }
    m_timers.push_back(Timer{id, period, due, callback, context});
    Arm();
}

void MPlatformTimers::Kill(uintptr_t id)
{
    m_timers.erase(std::remove_if(m_timers.begin(), m_timers.end(), [id](const Timer& t) { return t.id == id; }),
                   m_timers.end());
    Arm();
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
    uint64_t expirations = 0;
    if (m_fd >= 0)
        while (read(m_fd, &expirations, sizeof(expirations)) > 0)
        {
        }
    const int64_t now = MPlatformMilliseconds();
    // The identifiers first: a callback may change the list.
    std::vector<uintptr_t> due;
    for (const Timer& timer : m_timers)
        if (timer.due <= now)
            due.push_back(timer.id);
    int32_t fired = 0;
    for (uintptr_t id : due)
    {
        auto it = std::find_if(m_timers.begin(), m_timers.end(), [id](const Timer& t) { return t.id == id; });
        if (it == m_timers.end() || it->due > now)
            continue;
        it->due = now + it->period;
        const Callback callback = it->callback;
        void* context = it->context;
        ++fired;
        callback(context, id);
    }
    Arm();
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

void MPlatformTimers::Arm()
{
    if (m_fd < 0)
        return;
    itimerspec spec{};
    const int64_t wait = TimeToNext();
    if (wait >= 0)
    {
        // Zero would disarm: a due timer makes the descriptor readable at once.
        const int64_t ns = std::max(wait * 1000000, int64_t(1));
        spec.it_value.tv_sec = time_t(ns / 1000000000);
        spec.it_value.tv_nsec = long(ns % 1000000000);
    }
    timerfd_settime(m_fd, 0, &spec, nullptr);
}
