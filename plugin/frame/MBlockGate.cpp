#include "plugin/frame/MBlockGate.h"

#include "core/threads/MSpinWait.h"

bool MBlockGate::WriterEnter(bool wait)
{
    // Sequentially consistent, as the block's side: a block and this count cannot both miss
    // each other.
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
