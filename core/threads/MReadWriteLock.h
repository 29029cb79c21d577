#pragma once

// An owner-tracked reader-writer lock for the places where many readers meet a few writers.
// Unlike a plain shared mutex it lets the exclusive owner re-enter (in either mode) and lets
// a thread that alone holds shared access upgrade to exclusive without letting go. Waiting
// spins and yields; it never sleeps on a kernel object.

#include "core/containers/MArray.h"
#include "core/threads/MLock.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class MReadWriteLock : public MLock
{
public:
    MReadWriteLock() = default;
    ~MReadWriteLock() override = default;

    // mode 0 shared, otherwise exclusive; wait false never blocks; patient picks the last
    // stage of the waiting schedule (longer pauses instead of a yield).
    bool Acquire(bool wait, int32_t mode, bool patient) override;
    void Release(int32_t mode) override;

    // For tests and assertions.
    uint64_t GetOwner() const { return m_owner.load(std::memory_order_acquire); }
    int32_t GetRecursion() const { return m_recursion.load(std::memory_order_acquire); }
    int32_t GetWaitingWriters() const { return m_waitingWriters.load(std::memory_order_acquire); }
    // The calling thread's shared count (0 when it holds none).
    int32_t GetSharedCount();
    int32_t GetSharedHolderCount();

private:
    struct SharedHolder
    {
        uint64_t thread;
        int32_t count;
    };

    bool AcquireExclusive(bool wait, bool patient, uint64_t self);
    bool AcquireShared(bool wait, bool patient, uint64_t self);
    // Under the internal lock.
    bool ExclusiveCondition_Locked(uint64_t self) const;
    int32_t FindHolder_Locked(uint64_t self) const;
    void AddShared_Locked(uint64_t self);

    // Taken exclusively only, for a few instructions: a plain mutex is the cheapest fit.
    struct InternalLock
    {
        void AcquireExclusive() { mutex.lock(); }
        void ReleaseExclusive() { mutex.unlock(); }
        std::mutex mutex;
    } m_internal;
    MArray<SharedHolder, 32> m_holders;
    std::atomic<int32_t> m_recursion{0};
    std::atomic<int32_t> m_waitingWriters{0};
    std::atomic<uint64_t> m_owner{0};
};
