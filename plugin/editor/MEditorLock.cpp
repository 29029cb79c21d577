#include "plugin/editor/MEditorLock.h"

#include "core/errors/MException.h"

bool MEditorLock::Acquire(bool wait, int32_t, bool)
{
    if (wait)
        m_mutex.lock();
    else if (!m_mutex.try_lock())
        return false;
    if (m_depth++ == 0)
        m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return true;
}

void MEditorLock::Release(int32_t)
{
    if (--m_depth > 0)
    {
        m_mutex.unlock();
        return;
    }
    std::vector<std::function<void()>> calls;
    calls.swap(m_kept);
    m_owner.store(std::thread::id(), std::memory_order_relaxed);
    m_mutex.unlock();
    // A call that fails ends quietly, as the host call it stands for would have; the rest run.
    for (const auto& call : calls)
        try
        {
            call();
        }
        catch (const MException&)
        {}
        catch (...)
        {
            MTraceSystemException("MEditorLock::Release");
        }
}
