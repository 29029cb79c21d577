#include "core/threads/MSemaphore.h"

MSystemSemaphore::MSystemSemaphore(int32_t initial, int32_t maximum)
    : m_count(initial < 0 ? 0 : (initial > maximum ? maximum : initial)), m_maximum(maximum)
{}

bool MSystemSemaphore::Wait(bool wait)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (wait)
        m_available.wait(lock, [this] { return m_count > 0; });
    else if (m_count <= 0)
        return false;
    --m_count;
    return true;
}

bool MSystemSemaphore::Release()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_count >= m_maximum)
            return false;
        ++m_count;
    }
    m_available.notify_one();
    return true;
}

int32_t MSystemSemaphore::GetCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
}

MSemaphore::MSemaphore(int32_t initial, int32_t maximum) : m_system(initial, maximum)
{}

MSemaphore::~MSemaphore() = default;

bool MSemaphore::Wait(bool wait)
{
    return m_system.Wait(wait);
}

void MSemaphore::Signal()
{
    m_system.Release();
}

bool MCountedSemaphore::Wait(bool wait)
{
    if (!wait)
    {
        // A try takes a unit only when the counter has one. Decrementing first and putting
        // it back on failure would let a signal meant for this try wake nobody and leave an
        // extra unit in the system semaphore.
        int32_t value = m_counter.load(std::memory_order_relaxed);
        while (value > 0)
        {
            if (m_counter.compare_exchange_weak(value, value - 1, std::memory_order_acquire,
                                                std::memory_order_relaxed))
                return true;
        }
        return false;
    }
    if (m_counter.fetch_sub(1, std::memory_order_acquire) - 1 >= 0)
        return true;
    return MSemaphore::Wait(true);
}

void MCountedSemaphore::Signal()
{
    if (m_counter.fetch_add(1, std::memory_order_release) < 0)
        MSemaphore::Signal();
}
