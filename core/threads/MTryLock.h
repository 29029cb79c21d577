#pragma once

// A lock tried once (never waits) and, when taken, held until the scope ends: the
// audio thread's and the host's way into locks that others may hold for long.

#include "core/threads/MLock.h"

class MTryLock
{
public:
    MTryLock(MLock& lock, int32_t mode) : m_lock(lock), m_mode(mode), m_held(lock.Acquire(false, mode, false))
    {}
    ~MTryLock()
    {
        if (m_held)
            m_lock.Release(m_mode);
    }
    MTryLock(const MTryLock&) = delete;
    MTryLock& operator=(const MTryLock&) = delete;
    bool Held() const { return m_held; }

private:
    MLock& m_lock;
    int32_t m_mode;
    bool m_held;
};
