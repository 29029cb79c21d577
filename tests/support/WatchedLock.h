#pragma once
// A re-entrant lock that counts the waiting acquisitions made on one thread: tests hand it to
// audio-thread code in place of its own lock and check that the count stays 0, or, holding it
// on another thread, wait until the watched thread has come to wait for it.

#include "core/threads/MLock.h"

#include <atomic>
#include <chrono>
#include <thread>

class WatchedLock : public MLock
{
public:
    bool Acquire(bool wait, int32_t mode, bool patient) override
    {
        if (wait && std::this_thread::get_id() == watched.load())
            waits.fetch_add(1);
        return m_lock.Acquire(wait, mode, patient);
    }
    void Release(int32_t mode) override { m_lock.Release(mode); }
    // Waits, within a generous bound, for the watched thread's first waiting acquisition;
    // false when it never came.
    bool AwaitWaiter() const
    {
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (waits.load() == 0 && std::chrono::steady_clock::now() < bound)
            std::this_thread::yield();
        return waits.load() != 0;
    }
    std::atomic<std::thread::id> watched{};
    std::atomic<int> waits{0};

private:
    MCriticalSection m_lock;
};
