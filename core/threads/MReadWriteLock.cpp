#include "core/threads/MReadWriteLock.h"

#include "core/threads/MSpinWait.h"

namespace
{

// The check counter of a waiting reader: it yields to waiting writers for 8 checks, then
// ignores them for 8, so that a stream of writers cannot starve it.
bool ReaderIgnoresWriters(uint32_t checkCounter)
{
    return (checkCounter % 16) >= 8;
}

} // namespace

bool MReadWriteLock::Acquire(bool wait, int32_t mode, bool patient)
{
    uint64_t self = MGetCurrentThreadId();
    if (mode != 0)
        return AcquireExclusive(wait, patient, self);
    return AcquireShared(wait, patient, self);
}

int32_t MReadWriteLock::FindHolder_Locked(uint64_t self) const
{
    for (int32_t i = 0; i < m_holders.GetCount(); ++i)
        if (m_holders[i].thread == self)
            return i;
    return -1;
}

void MReadWriteLock::AddShared_Locked(uint64_t self)
{
    int32_t index = FindHolder_Locked(self);
    if (index >= 0)
        ++m_holders[index].count;
    else
        m_holders.Add(SharedHolder{self, 1});
}

bool MReadWriteLock::ExclusiveCondition_Locked(uint64_t self) const
{
    if (m_owner.load(std::memory_order_relaxed) != 0)
        return false;
    int32_t n = m_holders.GetCount();
    return n == 0 || (n == 1 && m_holders[0].thread == self);
}

bool MReadWriteLock::AcquireExclusive(bool wait, bool patient, uint64_t self)
{
    if (m_owner.load(std::memory_order_acquire) == self)
    {
        m_recursion.fetch_add(1);
        return true;
    }
    m_waitingWriters.fetch_add(1);
    struct Context
    {
        MReadWriteLock* lock;
        uint64_t self;
    } context{this, self};
    for (;;)
    {
        m_internal.AcquireExclusive();
        if (ExclusiveCondition_Locked(self))
        {
            m_waitingWriters.fetch_sub(1);
            m_recursion.store(1);
            m_owner.store(self, std::memory_order_release);
            m_internal.ReleaseExclusive();
            return true;
        }
        if (!wait)
        {
            m_waitingWriters.fetch_sub(1);
            m_internal.ReleaseExclusive();
            return false;
        }
        m_internal.ReleaseExclusive();
        MSpinSchedule(
            patient,
            [](void* p) {
                auto* c = static_cast<Context*>(p);
                if (c->lock->m_owner.load(std::memory_order_acquire) != 0)
                    return false;
                c->lock->m_internal.AcquireExclusive();
                bool ok = c->lock->ExclusiveCondition_Locked(c->self);
                c->lock->m_internal.ReleaseExclusive();
                return ok;
            },
            &context);
    }
}

bool MReadWriteLock::AcquireShared(bool wait, bool patient, uint64_t self)
{
    if (m_owner.load(std::memory_order_acquire) == self)
    {
        m_internal.AcquireExclusive();
        AddShared_Locked(self);
        m_internal.ReleaseExclusive();
        return true;
    }
    struct Context
    {
        MReadWriteLock* lock;
        uint64_t self;
        uint32_t checkCounter;
        uint32_t lastCounter;
    } context{this, self, 0, 0};
    uint32_t attemptCounter = 0;
    for (;;)
    {
        m_internal.AcquireExclusive();
        bool ok = m_owner.load(std::memory_order_relaxed) == 0 &&
                  (m_waitingWriters.load() == 0 || FindHolder_Locked(self) >= 0 ||
                   ReaderIgnoresWriters(attemptCounter));
        if (ok)
        {
            AddShared_Locked(self);
            m_internal.ReleaseExclusive();
            return true;
        }
        m_internal.ReleaseExclusive();
        if (!wait)
            return false;
        bool found = MSpinSchedule(
            patient,
            [](void* p) {
                auto* c = static_cast<Context*>(p);
                uint32_t counter = c->checkCounter++;
                c->lastCounter = counter;
                MReadWriteLock* lock = c->lock;
                if (lock->m_owner.load(std::memory_order_acquire) != 0)
                    return false;
                if (lock->m_waitingWriters.load() == 0 || ReaderIgnoresWriters(counter))
                    return true;
                lock->m_internal.AcquireExclusive();
                bool holds = lock->FindHolder_Locked(c->self) >= 0;
                lock->m_internal.ReleaseExclusive();
                return holds;
            },
            &context);
        // The attempt after a successful check judges by that check's counter.
        attemptCounter = found ? context.lastCounter : context.checkCounter;
    }
}

void MReadWriteLock::Release(int32_t mode)
{
    uint64_t self = MGetCurrentThreadId();
    m_internal.AcquireExclusive();
    if (mode == 0)
    {
        int32_t index = FindHolder_Locked(self);
        if (index >= 0 && --m_holders[index].count <= 0)
            m_holders.RemoveAt(index, true);
    }
    else if (m_recursion.fetch_sub(1) - 1 <= 0)
    {
        m_owner.store(0, std::memory_order_release);
    }
    m_internal.ReleaseExclusive();
}

int32_t MReadWriteLock::GetSharedCount()
{
    uint64_t self = MGetCurrentThreadId();
    m_internal.AcquireExclusive();
    int32_t index = FindHolder_Locked(self);
    int32_t count = index >= 0 ? m_holders[index].count : 0;
    m_internal.ReleaseExclusive();
    return count;
}

int32_t MReadWriteLock::GetSharedHolderCount()
{
    m_internal.AcquireExclusive();
    int32_t count = m_holders.GetCount();
    m_internal.ReleaseExclusive();
    return count;
}
