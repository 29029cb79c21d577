#include "plugin/MBlockGate.h"

#include "core/threads/MSpinWait.h"

bool MBlockGate::EnterBlock()
{
    m_blockThread.store(MGetCurrentThreadId(), std::memory_order_relaxed);
    // Sequentially consistent store and load: a writer's count and this flag cannot both be
    // missed (see the header).
    m_inBlock.store(1);
    if (m_writers.load() == 0)
        return true;
    m_inBlock.store(0, std::memory_order_release);
    return false;
}

void MBlockGate::LeaveBlock()
{
    m_inBlock.store(0, std::memory_order_release);
}

bool MBlockGate::InsideBlock() const
{
    // The thread id is written before the flag: seeing the flag, the id is the block's.
    return m_inBlock.load(std::memory_order_acquire) != 0 &&
           m_blockThread.load(std::memory_order_relaxed) == MGetCurrentThreadId();
}

bool MBlockGate::WriterEnter(bool wait)
{
    m_writers.fetch_add(1);
    while (m_inBlock.load() != 0)
    {
        if (!wait)
        {
            WriterLeave();
            return false;
        }
        MYieldProcessor();
    }
    return true;
}

bool MGatedLock::Acquire(bool wait, int32_t mode, bool patient)
{
    if (m_gate.InsideBlock())
    {
        // No writer holds the lock while the block runs: the lock is free for its thread.
        if (!m_inner->Acquire(wait, mode, patient))
            return false;
        ++m_insideBlock;
        return true;
    }
    if (!m_gate.WriterEnter(wait))
        return false;
    if (m_inner->Acquire(wait, mode, patient))
        return true;
    m_gate.WriterLeave();
    return false;
}

void MGatedLock::Release(int32_t mode)
{
    // Other threads never read the count: InsideBlock is false for them.
    const bool inside = m_gate.InsideBlock() && m_insideBlock > 0;
    m_inner->Release(mode);
    if (inside)
        --m_insideBlock;
    else
        m_gate.WriterLeave();
}
