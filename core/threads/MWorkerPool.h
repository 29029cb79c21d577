#pragma once

// Queued tasks run on a set of worker threads with five priority levels (4 served first).
// Tasks belong to the code that submits them: the pool never deletes one.

#include "core/containers/MArray.h"
#include "core/containers/MIntrusiveList.h"
#include "core/text/MString.h"
#include "core/threads/MLock.h"
#include "core/threads/MSemaphore.h"
#include "core/threads/MThread.h"

#include <atomic>
#include <cstdint>

class MWorkerPool;
class MWorkerThread;

// Linked into its level's queue through its own links while queued.
class MWorkerTask : private MListLinks<MWorkerTask>
{
public:
    enum State : int32_t
    {
        Idle = 0,
        Queued = 1,
        Running = 2,
    };

    MWorkerTask() = default;
    virtual ~MWorkerTask();
    MWorkerTask(const MWorkerTask&) = delete;
    MWorkerTask& operator=(const MWorkerTask&) = delete;

    // The work, on a worker thread. An MException is recorded in the error text; no other
    // exception may escape.
    virtual void Run(MWorkerPool* pool, MWorkerThread* worker) = 0;
    // A task that is not ready stays queued and is passed over.
    virtual bool IsReady() { return true; }
    // The task's address as 16 capital hexadecimal digits.
    virtual MString GetName();

    // Runs task on a worker (or skips it), records failures, submits its follow-up and makes
    // it idle; returns the state it had before.
    static int32_t Run(MWorkerTask* task, MWorkerPool* pool, MWorkerThread* worker);

    // Makes task the one submitted (at level 2) when this one finishes; throws "Next task
    // already set." when another follow-up is set.
    void SetNext(MWorkerTask* task);
    // Returns once the task is idle; spins and yields, never sleeps.
    void Wait();

    int32_t GetState() const { return m_state.load(std::memory_order_acquire); }
    // Not 0: the task is not run when a worker takes it.
    void SetSkip(int32_t skip) { m_skip.store(skip, std::memory_order_relaxed); }
    // Failures of Run, one message per line; read it once the task is idle.
    const MString& GetErrorText() const { return m_errorText; }

private:
    friend class MWorkerPool;
    friend struct MIntrusiveList<MWorkerTask>;

    std::atomic<int32_t> m_skip{0};
    std::atomic<int32_t> m_state{Idle};
    MWorkerTask* m_followUp = nullptr;
    int32_t m_followUpLevel = 0;
    int32_t m_queuedLevel = 0; // the list it is in while queued
    MString m_errorText;
};

class MWorkerThread : public MThread
{
public:
    explicit MWorkerThread(MWorkerPool* pool) : m_pool(pool) {}
    ~MWorkerThread() override;

    // The worker loop; returns 1 once a stop was requested.
    int32_t Run() override;
    MWorkerTask* GetCurrentTask() const { return m_current.load(std::memory_order_acquire); }

private:
    friend class MWorkerPool;
    friend class MWorkerTask;

    MWorkerPool* m_pool;
    std::atomic<MWorkerTask*> m_current{nullptr};
};

// An object a task list may own (mode 2); deleted when the lists are cleared.
class MWorkerListObject
{
public:
    virtual ~MWorkerListObject() = default;
};

class MWorkerPool
{
public:
    static constexpr int32_t kLevels = 5;

    MWorkerPool();
    ~MWorkerPool();
    MWorkerPool(const MWorkerPool&) = delete;
    MWorkerPool& operator=(const MWorkerPool&) = delete;

    // n < 0: one worker per hardware thread, at least 8. Does nothing when the pool has n
    // workers already; otherwise stops the old workers and starts n new ones.
    void SetWorkerCount(int32_t n);
    int32_t GetWorkerCount();
    static int32_t DefaultWorkerCount(uint32_t hardwareThreads);

    // Queues task at level 0 to 4. A queued task is not queued twice (false); a running
    // task runs once more at level 2 after its current run when allowFollowUp (true),
    // otherwise nothing happens (false).
    bool Submit(MWorkerTask* task, int32_t level, bool allowFollowUp);
    // Takes a queued task out of its list, idle again and without its follow-up; false when
    // it was not queued (a running task runs to its end). For owners that go away while their
    // task may still wait for a worker, or while the pool has none.
    bool Withdraw(MWorkerTask* task);
    // Unlinks the first ready task of the highest level and marks it running for worker.
    MWorkerTask* TakeTask(MWorkerThread* worker);
    // Stops and destroys every worker; queued tasks stay queued.
    void Stop();

    // Sets the priority of every worker, now and later.
    void SetWorkerPriority(int32_t level);
    int32_t GetWorkerPriority() const { return m_workerPriority; }

    int32_t GetQueuedCount(int32_t level);
    // Gives a task list an object to own (mode 2) or to refer to (mode 0).
    void SetListObject(int32_t level, MWorkerListObject* object, int32_t mode);

private:
    friend class MWorkerTask;
    friend class MWorkerThread;

    struct TaskList
    {
        MIntrusiveList<MWorkerTask> tasks;
        int32_t mode = 0;
        MWorkerListObject* object = nullptr;
    };

    void Enqueue_Locked(MWorkerTask* task, int32_t level);
    // Gives back the wake-ups that found only tasks that were not ready.
    void ResignalDeferred_Locked();
    // Unlinks every queued task (links cleared, state idle; the tasks are their owners')
    // and deletes the objects the lists own.
    void ClearLists();
    static void CheckLevel(int32_t level);

    TaskList m_lists[kLevels];
    MCriticalSection m_lock;
    MCountedSemaphore m_wake;
    MPointerArray<MWorkerThread> m_workers;
    int32_t m_workerPriority = MThread::PriorityNormal;
    // Wake-ups spent on lists that held only tasks not ready; signalled again when a task is
    // submitted or finishes, so that those tasks are looked at again.
    int32_t m_deferredWakeups = 0;
    // Serialises starting and stopping of workers, which may be asked for by several threads.
    MCriticalSection m_controlLock;
};
