#pragma once

// One owner's background work on a shared worker pool, one piece at a time and in order. The
// owner keeps its requests and results in its own fields under Lock(), calls Wake() after it
// added work, and the task runs the owner's step on a pool worker until the step finds nothing
// left. Steps never run two at once, so the owner's fields need no lock but this one. Every
// step that returns wakes WaitFor, which a thread uses to wait for a result.
//
// The step is called with the lock held and returns with it held; it unlocks around long work
// (and around posting events). The owner tells its step to stop (cancelled flags, a newer
// generation) and then calls Finish, or lets the destructor do it, before its fields go.

#include "core/threads/MWorkerPool.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

class MSerialTask final : public MWorkerTask
{
public:
    using Lock = std::unique_lock<std::mutex>;
    // Returns false when there was nothing to do.
    using Step = std::function<bool(Lock& lock)>;

    MSerialTask(MWorkerPool& pool, Step step) : m_pool(pool), m_step(std::move(step)) {}
    ~MSerialTask() override { Finish(); }

    Lock Acquire() { return Lock(m_mutex); }
    // After work was added (the lock released): queues the task, or has a running one look
    // again when its step is done. A pool without workers gets its default count.
    void Wake();
    // Waits up to milliseconds until done() holds; the lock is held when it is called.
    template <typename Done> bool WaitFor(Lock& lock, int32_t milliseconds, Done done)
    {
        return m_done.wait_for(lock, std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds), done);
    }
    // No step starts after this: a run not begun is withdrawn, a running step is waited for.
    void Finish();

    void Run(MWorkerPool* pool, MWorkerThread* worker) override;

private:
    MWorkerPool& m_pool;
    Step m_step;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    bool m_running = false; // a step loop is on a worker
};
