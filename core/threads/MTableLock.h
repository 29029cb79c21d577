#pragma once

// The lock of a table that many threads read and few change: readers take it shared (mode 0)
// without a lock word of their own, so readers never wait for one another and never make a
// trying holder fail; exclusive holders (any other mode) are re-entrant and wait until the
// readers counted in have left.
//
// A reader counts itself in and then looks for an exclusive holder; an exclusive holder marks
// itself and then looks for readers. Whichever comes second sees the other (both steps are
// sequentially consistent): a reader that finds a holder steps back and waits for it, a holder
// that finds readers waits for them, or fails when only trying. The exclusive owner may take
// it shared inside (it reads what it holds). A reader must not take it exclusively inside its
// read: it would wait for itself.

#include "core/threads/MLock.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class MTableLock : public MLock
{
public:
    MTableLock() = default;

    bool Acquire(bool wait, int32_t mode, bool patient) override;
    void Release(int32_t mode) override;

    // Shorthands of Acquire (true, 1, false) and Release (1).
    void Enter() { AcquireExclusive(true); }
    void Leave() { Release(1); }
    // The standard library's lockable forms (std::lock_guard, std::unique_lock, std::shared_lock).
    void lock() { AcquireExclusive(true); }
    bool try_lock() { return AcquireExclusive(false); }
    void unlock() { Release(1); }
    void lock_shared() { AcquireShared(true); }
    bool try_lock_shared() { return AcquireShared(false); }
    void unlock_shared() { Release(0); }
    // Readers inside now (for tests).
    int32_t GetReaderCount() const { return m_readers.load(std::memory_order_acquire); }

private:
    bool AcquireShared(bool wait);
    bool AcquireExclusive(bool wait);

    std::recursive_mutex m_exclusive;
    std::atomic<int32_t> m_readers{0};
    std::atomic<int32_t> m_held{0};   // an exclusive holder marked itself
    std::atomic<uint64_t> m_owner{0}; // its thread
    int32_t m_depth = 0;              // its re-entries (the owner alone touches it)
};
