#pragma once

// The system slim reader-writer lock (not re-entrant, no owner tracking) and the scoped
// guard that holds it exclusively.

#include <shared_mutex>

class MSRWLock
{
public:
    void AcquireExclusive() { m_lock.lock(); }
    bool TryAcquireExclusive() { return m_lock.try_lock(); }
    void ReleaseExclusive() { m_lock.unlock(); }
    void AcquireShared() { m_lock.lock_shared(); }
    bool TryAcquireShared() { return m_lock.try_lock_shared(); }
    void ReleaseShared() { m_lock.unlock_shared(); }

private:
    std::shared_mutex m_lock;
};

class MSRWLockGuard
{
public:
    explicit MSRWLockGuard(MSRWLock* lock) : m_lock(lock)
    {
        if (m_lock)
            m_lock->AcquireExclusive();
    }
    ~MSRWLockGuard() { Release(); }
    MSRWLockGuard(const MSRWLockGuard&) = delete;
    MSRWLockGuard& operator=(const MSRWLockGuard&) = delete;

    // Releases once; the guard then holds nothing.
    void Release()
    {
        if (m_lock)
        {
            m_lock->ReleaseExclusive();
            m_lock = nullptr;
        }
    }
    bool IsHolding() const { return m_lock != nullptr; }

private:
    MSRWLock* m_lock;
};
