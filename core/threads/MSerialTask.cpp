#include "core/threads/MSerialTask.h"

#include "core/threads/MSpinWait.h"

void MSerialTask::Wake()
{
    // Only a pool nobody gave workers yet (a count someone chose is kept); never under the
    // lock, since starting workers may stop old ones that run a step.
    if (m_pool.GetWorkerCount() == 0)
        m_pool.SetWorkerCount(-1);
    // Under the lock, so that Finish, once done, sees no submission after it.
    Lock lock(m_mutex);
    if (!m_finished)
        m_pool.Submit(this, 2, true);
}

void MSerialTask::Finish()
{
    {
        Lock lock(m_mutex);
        m_finished = true;
        // A long step (a slow folder) is waited for asleep, not by spinning.
        m_done.wait(lock, [this] { return !m_running; });
    }
    // A run that ends while Wake asked for another queues itself again: withdraw until idle,
    // so a pool whose workers were stopped does not keep this waiting.
    while (GetState() != Idle)
    {
        if (!m_pool.Withdraw(this))
            MYieldProcessor();
    }
}

void MSerialTask::Run(MWorkerPool*, MWorkerThread*)
{
    Lock lock(m_mutex);
    m_running = true;
    // However the loop ends (a step may throw), Finish hears that it did.
    struct Ended
    {
        MSerialTask& task;
        Lock& lock;
        ~Ended()
        {
            if (!lock.owns_lock())
                lock.lock();
            task.m_running = false;
            lock.unlock();
            task.m_done.notify_all();
        }
    } ended{*this, lock};
    while (!m_finished && m_step(lock))
    {
        lock.unlock();
        m_done.notify_all();
        lock.lock();
    }
}
