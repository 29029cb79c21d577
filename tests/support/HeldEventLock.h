#pragma once

// For its lifetime another thread holds the event lock, as the GUI thread does while it posts
// or drains, and first whatever takeMore() returns (a band lock, say). Bounded: after two
// seconds the holder lets go, so a thread that waits for it shows as a counted wait, not as
// a hang. Also a listener that reads a parameter as a bound control does.

#include "core/events/MEvent.h"
#include "params/MParameter.h"

#include <chrono>
#include <future>
#include <thread>

namespace thrumwell::test
{
class HeldEventLock
{
public:
    HeldEventLock() : HeldEventLock([] { return 0; }) {}
    template <class TakeMore> explicit HeldEventLock(TakeMore takeMore)
    {
        m_holder = std::thread([this, takeMore] {
            [[maybe_unused]] auto more = takeMore();
            MEventLock::SetMultiThreaded(true);
            const bool entered = MEventLock::Enter();
            m_held.set_value();
            m_release.get_future().wait_for(std::chrono::seconds(2));
            MEventLock::Leave(entered);
        });
        m_held.get_future().wait();
    }
    ~HeldEventLock()
    {
        m_release.set_value();
        m_holder.join();
    }
    HeldEventLock(const HeldEventLock&) = delete;
    HeldEventLock& operator=(const HeldEventLock&) = delete;

private:
    std::promise<void> m_held, m_release;
    std::thread m_holder;
};

// What a control bound to a parameter does when its notification arrives: reads the value.
struct NotificationReader : MEventTarget
{
    void On(MEventPayload* payload)
    {
        ++count;
        last = static_cast<MParameterBase*>(payload->sender)->GetNormalized();
    }
    int count = 0;
    double last = -1;
};
} // namespace thrumwell::test
