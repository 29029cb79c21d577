#pragma once
// A lock that is only ever tried: the audio thread must never wait. Zero is unlocked, so a
// zero-filled block holds an unlocked lock. Stands in until the project's reader-writer lock
// is available to the kernels.

#include <atomic>
#include <cstdint>

class IirTryLock
{
public:
    bool TryLockExclusive()
    {
        uint32_t expected = 0;
        return m_state.compare_exchange_strong(expected, 1u, std::memory_order_acquire,
                                               std::memory_order_relaxed);
    }
    void UnlockExclusive() { m_state.store(0u, std::memory_order_release); }

private:
    std::atomic<uint32_t> m_state{0};
};
static_assert(sizeof(IirTryLock) == 4);
