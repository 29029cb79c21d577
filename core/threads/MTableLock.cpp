/*
 * Counts readers in m_readers and marks an exclusive holder in m_held, while the recursive mutex
 * m_exclusive admits one exclusive holder and gives waiting threads something to sleep on. Both
 * acquire paths announce themselves first and look for the other side second, and Release undoes
 * the steps of its mode.
 */
#include "core/threads/MTableLock.h"

#include "core/threads/MSpinWait.h"

bool MTableLock::Acquire(bool wait, int32_t mode, bool)
{
    return mode == 0 ? AcquireShared(wait) : AcquireExclusive(wait);
}

bool MTableLock::AcquireShared(bool wait)
{
    for (;;)
    {
        m_readers.fetch_add(1);
        if (m_held.load() == 0 || m_owner.load(std::memory_order_relaxed) == MGetCurrentThreadId())
            return true;
        // Counted out before sleeping on the mutex: the holder may still be spinning until
        // m_readers is 0 and would not let go of the mutex before that.
        m_readers.fetch_sub(1);
        if (!wait)
            return false;
        // Wait for the holder's end: it changes the table now, and reads are short.
        std::lock_guard<std::recursive_mutex> holder(m_exclusive);
    }
}

bool MTableLock::AcquireExclusive(bool wait)
{
    const uint64_t self = MGetCurrentThreadId();
    if (m_owner.load(std::memory_order_relaxed) == self)
    {
        ++m_depth;
        return true;
    }
    if (wait)
        m_exclusive.lock();
    else if (!m_exclusive.try_lock())
        return false;
    m_held.store(1);
    while (m_readers.load() != 0)
    {
        if (!wait)
        {
            m_held.store(0);
            m_exclusive.unlock();
            return false;
        }
        MSpinSchedule(
            false, [](void* readers) { return static_cast<std::atomic<int32_t>*>(readers)->load() == 0; },
            &m_readers);
    }
    m_owner.store(self, std::memory_order_relaxed);
    m_depth = 1;
    return true;
}

void MTableLock::Release(int32_t mode)
{
    if (mode == 0)
    {
        m_readers.fetch_sub(1, std::memory_order_release);
        return;
    }
    if (--m_depth > 0)
        return;
    // Cleared before the unlock, since a later store could erase the id of the next holder.
    m_owner.store(0, std::memory_order_relaxed);
    m_held.store(0);
    m_exclusive.unlock();
}
