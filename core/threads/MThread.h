#pragma once

// A system thread wrapped in an object: created suspended, started explicitly, runs the
// virtual Run, raises its started event on the new thread and posts its finished event to a
// queue when one is set. The destructor asks the thread to stop and waits for it.

#include "core/events/MEvent.h"
#include "core/threads/MLock.h"

#include <atomic>
#include <cstdint>
#include <functional>

class MThread
{
public:
    // Exit values while there is no result yet.
    static constexpr int32_t kExitIdle = static_cast<int32_t>(0x80000001u);    // never started or stopped
    static constexpr int32_t kExitRunning = static_cast<int32_t>(0x80000000u); // from Start until Run returns

    // Priority levels: idle, lowest, below normal, normal, above normal, highest, time critical.
    enum Priority : int32_t
    {
        PriorityIdle = 0,
        PriorityLowest = 1,
        PriorityBelowNormal = 2,
        PriorityNormal = 3,
        PriorityAboveNormal = 4,
        PriorityHighest = 5,
        PriorityTimeCritical = 6,
    };

    MThread();
    explicit MThread(std::function<int32_t()> callable);
    virtual ~MThread();
    MThread(const MThread&) = delete;
    MThread& operator=(const MThread&) = delete;

    // The thread's work; the default runs the stored callable and fails (with an exception
    // that is not an MException) when there is none.
    virtual int32_t Run();
    // Called on the thread after Run.
    virtual void OnFinished();

    // Creates the system thread in the suspended state unless it exists; throws "Could not
    // create system thread." when the system refuses.
    void Create();
    // Creates the thread if needed and lets it run.
    void Start();
    // Creates the thread if needed (it stays suspended) and sets its priority, 0 to 6. Raising
    // a priority needs privileges a plug-in does not have: the system's refusal is accepted
    // and the thread keeps the priority it may have. A level outside 0 to 6 throws "Could not
    // set thread priority.".
    void SetPriority(int32_t level);
    // Stops a running thread: a stop request, then a wait for it to end. A thread cannot be
    // killed safely from outside, so this waits like the destructor does.
    void Terminate();

    void SetFinishQueue(MEventQueue* queue) { m_finishQueue.store(queue, std::memory_order_release); }

    void RequestStop() { m_stopRequests.fetch_add(1); }
    bool IsStopRequested() const { return m_stopRequests.load(std::memory_order_acquire) > 0; }
    int32_t GetExitCode() const { return m_exit.load(std::memory_order_acquire); }
    // The exit code of the system thread (the routine's result) once it ended; 0 before.
    int32_t GetSystemExitCode() const { return m_systemExit.load(std::memory_order_acquire); }
    bool HasHandle() const { return m_handle != nullptr; }
    int32_t GetPriority() const { return m_priority.load(std::memory_order_relaxed); }

    MBareEvent& GetStartedEvent() { return m_started; }
    MBareEvent& GetFinishedEvent() { return m_finished; }

protected:
    // With a handle: waits for the system thread to end (opening the gate of a thread that
    // was never started, which then ends without running), closes the handle, sets exit to
    // kExitIdle and clears the stop requests.
    void WaitAndClose();

private:
    struct Handle;
    friend struct MThreadStart;
    void ApplyPriority();
    static void* Routine(void* argument);
    int32_t Proc();

    Handle* m_handle = nullptr;
    std::atomic<int32_t> m_exit{kExitIdle};
    std::function<int32_t()> m_callable;
    std::atomic<int32_t> m_stopRequests{0};
    MCriticalSection m_lock;
    std::atomic<MEventQueue*> m_finishQueue{nullptr};
    MBareEvent m_finished;
    MBareEvent m_started;
    std::atomic<int32_t> m_priority{PriorityNormal};
    std::atomic<int32_t> m_systemExit{0};
    std::atomic<int64_t> m_tid{0};
};
