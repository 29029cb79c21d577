#pragma once

// The lock of what the editor shows of an instance. The editor's entries on the GUI thread and
// a state stored on a host thread take it, so the editor never reads a half-written state.
// Its holder never calls the host: a host that holds a lock of its own around a load on one
// thread and takes it again in a callback on the GUI thread would wait for us while we wait for
// it. A call out to the host made while this thread holds the lock is therefore kept in order
// and made once the thread's outermost hold ends, after the lock has gone; elsewhere it is made
// at once. Re-entrant for the thread that holds it; the audio thread never takes it.

#include "core/threads/MLock.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class MEditorLock : public MLock
{
public:
    MEditorLock() = default;

    bool Acquire(bool wait, int32_t mode, bool patient) override;
    // The outermost release makes the calls kept meanwhile, in order, without the lock.
    void Release(int32_t mode) override;
    bool IsHeldHere() const { return m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

    // Makes the call now, or after this thread's outermost hold when it holds the lock. A call
    // made now takes nothing from the heap.
    template <class Call> void CallOut(Call&& call)
    {
        if (IsHeldHere())
            m_kept.emplace_back(std::forward<Call>(call));
        else
            call();
    }

private:
    std::recursive_mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
    int32_t m_depth = 0;                       // the holder's
    std::vector<std::function<void()>> m_kept; // the holder's
};
