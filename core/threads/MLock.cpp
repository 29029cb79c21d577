#include "core/threads/MLock.h"

#include "core/errors/MException.h"

bool MCriticalSection::Acquire(bool wait, int32_t, bool)
{
    if (wait)
    {
        m_mutex.lock();
        return true;
    }
    return m_mutex.try_lock();
}

void MCriticalSection::Release(int32_t)
{
    m_mutex.unlock();
}

MLockGuard::MLockGuard(MLock& lock, bool wait, int32_t mode) : MLockGuard(&lock, wait, mode)
{}

MLockGuard::MLockGuard(MLock* lock, bool wait, int32_t mode) : m_lock(nullptr), m_mode(mode)
{
    if (!lock)
        return;
    if (!lock->Acquire(wait, mode, false))
        throw MException(MString(), "Could not acquire lock.", 0);
    m_lock = lock;
}

MLockGuard::~MLockGuard()
{
    Release();
}

void MLockGuard::Release()
{
    if (m_lock)
    {
        MLock* lock = m_lock;
        m_lock = nullptr;
        lock->Release(m_mode);
    }
}
