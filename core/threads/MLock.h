#pragma once

// Lockable objects share one small interface so that one scoped guard holds any of them.
// Mode 0 asks for shared access, any other mode for exclusive access; wait false asks for a
// try that never blocks; patient picks the last waiting stage of locks that spin (others
// ignore it). Further kinds of lock derive from MLock.

#include <cstdint>
#include <mutex>

class MLock
{
public:
    virtual ~MLock() = default;
    virtual bool Acquire(bool wait, int32_t mode, bool patient) = 0;
    virtual void Release(int32_t mode) = 0;

protected:
    MLock() = default;
    MLock(const MLock&) = delete;
    MLock& operator=(const MLock&) = delete;
};

// Exclusive, re-entrant for the thread that holds it; mode and patient are ignored.
class MCriticalSection : public MLock
{
public:
    MCriticalSection() = default;

    bool Acquire(bool wait, int32_t mode, bool patient) override;
    void Release(int32_t mode) override;
    // Shorthands of Acquire (true, 1, false) and Release (1).
    void Enter() { m_mutex.lock(); }
    void Leave() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

// Acquires a lock for its lifetime; a refused acquisition throws "Could not acquire lock.".
class MLockGuard
{
public:
    enum : int32_t
    {
        Shared = 0,
        Exclusive = 1,
    };

    explicit MLockGuard(MLock& lock, bool wait = true, int32_t mode = Exclusive);
    // A null lock guards nothing: no acquisition, no release, no failure.
    explicit MLockGuard(MLock* lock, bool wait = true, int32_t mode = Exclusive);
    ~MLockGuard();
    MLockGuard(const MLockGuard&) = delete;
    MLockGuard& operator=(const MLockGuard&) = delete;

    // Releases early; the guard then holds nothing.
    void Release();
    bool IsHolding() const { return m_lock != nullptr; }

private:
    MLock* m_lock;
    int32_t m_mode;
};
