/*
 * Queues tasks in one list per level and runs them on worker threads that sleep on the semaphore
 * m_wake. Submit moves a task from Idle to Queued and signals, a woken worker takes it as Running,
 * and MWorkerTask::Run brings it back to Idle or straight to Queued. Task states and lists change
 * under m_lock; the set of workers changes under m_controlLock. Both locks are taken again by
 * nested calls, so they must be re-entrant.
 */
#include "core/threads/MWorkerPool.h"

#include "core/errors/MException.h"
#include "core/memory/MVirtualMemoryBlock.h"
#include "core/threads/MSpinWait.h"

#include <cinttypes>
#include <cstdio>

MWorkerTask::~MWorkerTask() = default;

MString MWorkerTask::GetName()
{
    // Sixteen hex digits and the terminator need 17 characters; an address of 0x7F00 gives
    // 0000000000007F00.
    char text[24];
    std::snprintf(text, sizeof(text), "%016" PRIX64,
                  static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this)));
    return MString::FromCString(text);
}

void MWorkerTask::SetNext(MWorkerTask* task)
{
    // Repeating the same follow-up is harmless, so several submissions during one run lead to a
    // single further run.
    if (m_followUp == task)
        return;
    if (m_followUp)
        throw MException(MString(), "Next task already set.", 0);
    m_followUp = task;
    m_followUpLevel = 2;
}

// Returns only on reading Idle. MSpinWait comes back when the state changes, such as from Queued
// to Running, or when its schedule ends, and the loop then looks again. A task that waits for
// itself inside its own run would never return.
void MWorkerTask::Wait()
{
    std::atomic<int32_t> seen{0};
    for (;;)
    {
        int32_t state = m_state.load(std::memory_order_acquire);
        if (state == Idle)
            return;
        seen.store(state, std::memory_order_relaxed);
        MSpinWait(&m_state, &seen).Wait(false);
    }
}

int32_t MWorkerTask::Run(MWorkerTask* task, MWorkerPool* pool, MWorkerThread* worker)
{
    bool skipped = task->m_skip.load(std::memory_order_relaxed) != 0;
    if (!skipped)
    {
        try
        {
            task->Run(pool, worker);
        }
        catch (const MException& e)
        {
            // Messages of failed runs add up, one per line: "A" followed by "B" becomes "A", a
            // line break and "B".
            if (!task->m_errorText.IsEmpty())
                task->m_errorText.Append(MString("\n"));
            task->m_errorText.Append(e.GetMessage());
        }
    }
    MLockGuard guard(pool->m_lock);
    if (worker)
        worker->m_current.store(nullptr, std::memory_order_release);
    // The task that just ended may have been what a passed-over task needed to become ready, so
    // workers get another look at the lists.
    pool->ResignalDeferred_Locked();
    // Follow-up and level are copied to locals because a thread in Wait may go on and delete the
    // task once it reads Idle; nothing after the exchange touches the task. A skipped run drops
    // its follow-up.
    MWorkerTask* followUp = skipped ? nullptr : task->m_followUp;
    int32_t level = task->m_followUpLevel;
    task->m_followUp = nullptr;
    int32_t previous = task->m_state.load(std::memory_order_relaxed);
    if (followUp == task)
    {
        // Asked to run again while running: queue it straight from running, so that the
        // request is not swallowed by its own still-running state.
        pool->Enqueue_Locked(task, level);
        return previous;
    }
    // Idle before the lock is left, so a submission racing with the end of the run queues
    // the task instead of setting a follow-up nobody will take.
    previous = task->m_state.exchange(Idle, std::memory_order_acq_rel);
    if (followUp)
        pool->Submit(followUp, level, true);
    return previous;
}

// ---------------------------------------------------------------------------------------

MWorkerThread::~MWorkerThread()
{
    // The loop uses this object's members: end it before they go.
    RequestStop();
    WaitAndClose();
}

int32_t MWorkerThread::Run()
{
    while (!IsStopRequested())
    {
        try
        {
            if (!m_pool->m_wake.Wait(true))
                continue;
            // Stop signals in order to wake sleeping workers, so the request is checked again
            // before a task is taken.
            if (IsStopRequested())
                break;
            if (MWorkerTask* task = m_pool->TakeTask(this))
                MWorkerTask::Run(task, m_pool, this);
        }
        catch (const MException&)
        {}
    }
    return 1;
}

// ---------------------------------------------------------------------------------------

MWorkerPool::MWorkerPool() = default;

MWorkerPool::~MWorkerPool()
{
    // Workers end first, so none can take a task while the lists are being emptied. Tasks still
    // queued become Idle without having run.
    Stop();
    ClearLists();
    m_workers.DeleteAll(false, true);
}

// Keeps the count between 8 and 4096: 4 hardware threads give 8 workers, 16 give 16 and 5000 give
// 4096.
int32_t MWorkerPool::DefaultWorkerCount(uint32_t hardwareThreads)
{
    return hardwareThreads < 8 ? 8 : static_cast<int32_t>(hardwareThreads > 4096 ? 4096 : hardwareThreads);
}

void MWorkerPool::SetWorkerCount(int32_t n)
{
    if (n < 0)
        n = DefaultWorkerCount(GetHardwareConcurrency());
    MLockGuard control(m_controlLock);
    if (n == m_workers.GetCount())
        return;
    // The workers are replaced, not topped up: going from 8 to 10 ends all 8, waiting for the
    // tasks they run, and then starts 10 new ones.
    Stop();
    for (int32_t i = 0; i < n; ++i)
    {
        auto* worker = new MWorkerThread(this);
        try
        {
            worker->Start();
        }
        catch (...)
        {
            // A worker whose Start threw is not in the list yet, so it is deleted here; those
            // started before it stay in m_workers.
            delete worker;
            throw;
        }
        m_workers.Add(worker);
    }
    for (MWorkerThread* worker : m_workers)
        worker->SetPriority(m_workerPriority);
}

int32_t MWorkerPool::GetWorkerCount()
{
    MLockGuard control(m_controlLock);
    return m_workers.GetCount();
}

void MWorkerPool::SetWorkerPriority(int32_t level)
{
    if (level < MThread::PriorityIdle || level > MThread::PriorityTimeCritical)
        throw MException(MString(), "Could not set thread priority.", 0);
    MLockGuard control(m_controlLock);
    // Kept for workers that a later SetWorkerCount creates.
    m_workerPriority = level;
    for (MWorkerThread* worker : m_workers)
        worker->SetPriority(level);
}

void MWorkerPool::CheckLevel(int32_t level)
{
    if (level < 0 || level >= kLevels)
        throw MException(MString(), "Index out of range.", 0);
}

// The caller holds m_lock, has checked the level and passes a task that is in no list. The skip
// mark is cleared here, so it counts only when set after queuing.
void MWorkerPool::Enqueue_Locked(MWorkerTask* task, int32_t level)
{
    TaskList& list = m_lists[level];
    task->m_skip.store(0, std::memory_order_relaxed);
    task->m_state.store(MWorkerTask::Queued, std::memory_order_release);
    task->m_queuedLevel = level;
    list.tasks.PushBack(task);
    m_wake.Signal();
    ResignalDeferred_Locked();
}

void MWorkerPool::ResignalDeferred_Locked()
{
    for (; m_deferredWakeups > 0; --m_deferredWakeups)
        m_wake.Signal();
}

// True means that a run will follow this call's request. A task already queued stays at its level
// and gives false. A running one is made its own follow-up, which SetNext puts at level 2 whatever
// level was passed, and which throws if a different follow-up is already set.
bool MWorkerPool::Submit(MWorkerTask* task, int32_t level, bool allowFollowUp)
{
    CheckLevel(level);
    if (!task)
        throw MException(MString(), "Invalid task.", 2);
    MLockGuard guard(m_lock);
    int32_t state = task->m_state.load(std::memory_order_acquire);
    if (state == MWorkerTask::Queued)
        return false;
    if (state == MWorkerTask::Running)
    {
        if (!allowFollowUp)
            return false;
        task->SetNext(task);
        return true;
    }
    Enqueue_Locked(task, level);
    return true;
}

bool MWorkerPool::Withdraw(MWorkerTask* task)
{
    MLockGuard guard(m_lock);
    if (!task || task->m_state.load(std::memory_order_acquire) != MWorkerTask::Queued)
        return false;
    // The signal given for this task stays in m_wake; the worker it wakes takes another task or
    // finds nothing.
    m_lists[task->m_queuedLevel].tasks.Remove(task);
    task->m_followUp = nullptr;
    task->m_state.store(MWorkerTask::Idle, std::memory_order_release);
    return true;
}

MWorkerTask* MWorkerPool::TakeTask(MWorkerThread* worker)
{
    MLockGuard guard(m_lock);
    // Higher levels go first, and within a level the order of queuing holds. A task that is not
    // ready does not block others: with one such task at level 2 and a ready one at level 0, the
    // latter is taken.
    for (int32_t level = kLevels - 1; level >= 0; --level)
    {
        TaskList& list = m_lists[level];
        for (MWorkerTask* task = list.tasks.first; task; task = task->next)
        {
            if (!task->IsReady())
                continue;
            list.tasks.Remove(task);
            if (worker)
                worker->m_current.store(task, std::memory_order_release);
            task->m_state.store(MWorkerTask::Running, std::memory_order_release);
            return task;
        }
    }
    // This worker has used up a signal although tasks remain that are not ready. The signal is
    // noted and given again at the next enqueue or end of a run; without that, such a task could
    // stay queued with nobody woken for it.
    for (const TaskList& list : m_lists)
    {
        if (!list.tasks.IsEmpty())
        {
            ++m_deferredWakeups;
            break;
        }
    }
    return nullptr;
}

void MWorkerPool::Stop()
{
    MLockGuard control(m_controlLock);
    for (MWorkerThread* worker : m_workers)
        worker->RequestStop();
    // A worker uses at most one signal on its way out, so those of queued tasks survive for later
    // workers: 3 queued tasks and 2 workers make 5 signals, of which at least 3 remain. m_lock is
    // not taken here, because workers need it to finish their current task.
    for (int32_t i = 0; i < m_workers.GetCount(); ++i)
        m_wake.Signal();
    // Each destructor waits for its thread to leave the loop.
    m_workers.DeleteAll(false, true);
}

int32_t MWorkerPool::GetQueuedCount(int32_t level)
{
    CheckLevel(level);
    MLockGuard guard(m_lock);
    return m_lists[level].tasks.count;
}

void MWorkerPool::SetListObject(int32_t level, MWorkerListObject* object, int32_t mode)
{
    CheckLevel(level);
    MLockGuard guard(m_lock);
    TaskList& list = m_lists[level];
    // In mode 2 the list owns its object and deletes it when another replaces it. Setting the same
    // object again only changes the mode.
    if (list.mode == 2 && list.object && list.object != object)
        delete list.object;
    list.object = object;
    list.mode = mode;
}

void MWorkerPool::ClearLists()
{
    MLockGuard guard(m_lock);
    for (int32_t level = kLevels - 1; level >= 0; --level)
    {
        TaskList& list = m_lists[level];
        for (MWorkerTask* task = list.tasks.DetachAll(); task;)
        {
            // Read before the links are cleared, or the walk would end after the first task. The
            // tasks themselves are not deleted, since the pool does not own them.
            MWorkerTask* following = task->next;
            task->previous = task->next = nullptr;
            task->m_state.store(MWorkerTask::Idle, std::memory_order_release);
            task = following;
        }
        if (list.mode == 2 && list.object)
            delete list.object;
        list.object = nullptr;
        list.mode = 0;
    }
}
