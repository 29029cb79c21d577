/*
 * Runs one pthread per object behind a gate that imitates a suspended start. Create makes the
 * thread, which waits in Routine; Start opens the gate, and Proc then applies the priority, raises
 * the started event, calls Run and OnFinished and posts the finished event. WaitAndClose joins the
 * thread and frees its handle; the destructor and Terminate call it after adding a stop request.
 */
#include "core/threads/MThread.h"

#include "core/errors/MException.h"

#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// Linux threads cannot be created suspended: a new thread first waits behind this gate,
// which Start opens.
struct MThread::Handle
{
    pthread_t thread{};
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
};

namespace
{

// Nice values standing in for the levels idle, lowest, below normal, normal, above normal,
// highest and time critical.
constexpr int kNiceOfLevel[7] = {19, 10, 5, 0, -5, -10, -20};

} // namespace

MThread::MThread() = default;

MThread::MThread(std::function<int32_t()> callable) : m_callable(std::move(callable))
{}

// WaitAndClose takes m_lock again, so the lock has to be re-entrant. The derived part of the
// object is already destroyed here: a class whose Run uses its own members must stop and wait in
// its own destructor.
MThread::~MThread()
{
    MLockGuard guard(m_lock);
    if (m_handle)
    {
        m_stopRequests.fetch_add(1);
        WaitAndClose();
    }
}

int32_t MThread::Run()
{
    if (!m_callable)
        throw std::logic_error("MThread::Run without a callable");
    return m_callable();
}

void MThread::OnFinished()
{}

void* MThread::Routine(void* argument)
{
    auto* self = static_cast<MThread*>(argument);
    Handle* handle = self->m_handle;
    {
        std::unique_lock<std::mutex> lock(handle->mutex);
        handle->opened.wait(lock, [handle] { return handle->open; });
    }
    int32_t result = self->Proc();
    self->m_systemExit.store(result, std::memory_order_release);
    return nullptr;
}

int32_t MThread::Proc()
{
    // A thread that the destructor lets through the gate only to join it carries a stop request
    // and ends here with 0, without events or Run.
    if (IsStopRequested())
        return 0;
    m_tid.store(static_cast<int64_t>(syscall(SYS_gettid)), std::memory_order_release);
    ApplyPriority();
    int32_t result = -1;
    try
    {
        MEventPayload started;
        started.sender = this;
        m_started.ExecuteImmediately(&started);
        try
        {
            result = Run();
            m_exit.store(result, std::memory_order_release);
        }
        catch (const MException&)
        {
            // OnFinished and the finished event still follow a failed Run, but m_exit stays as it
            // was, since only a returned result is stored. Other exception types skip both and end
            // in the outer handler.
            result = -1;
        }
        OnFinished();
        if (MEventQueue* queue = m_finishQueue.load(std::memory_order_acquire))
        {
            MEventPayload finished;
            finished.sender = this;
            m_finished.Post(queue, finished);
        }
    }
    catch (const MException&)
    {
        result = -1;
    }
    catch (...)
    {
        MTraceSystemException("MThreadProc");
        result = -1;
    }
    return result;
}

void MThread::Create()
{
    MLockGuard guard(m_lock);
    if (m_handle)
        return;
    auto* handle = new Handle;
    // Set before pthread_create, because the new thread reads m_handle as soon as it enters
    // Routine.
    m_handle = handle;
    if (pthread_create(&handle->thread, nullptr, &MThread::Routine, this) != 0)
    {
        m_handle = nullptr;
        delete handle;
        throw MException(MString(), "Could not create system thread.", 0);
    }
}

void MThread::Start()
{
    MLockGuard guard(m_lock);
    m_exit.store(kExitRunning, std::memory_order_release);
    m_stopRequests.store(0);
    Create();
    // Written before the gate opens: afterwards a short Run could already have stored its result,
    // which this would overwrite.
    m_exit.store(kExitRunning, std::memory_order_release);
    {
        std::lock_guard<std::mutex> lock(m_handle->mutex);
        m_handle->open = true;
    }
    m_handle->opened.notify_one();
}

void MThread::SetPriority(int32_t level)
{
    if (level < PriorityIdle || level > PriorityTimeCritical)
        throw MException(MString(), "Could not set thread priority.", 0);
    Create();
    m_priority.store(level, std::memory_order_relaxed);
    // An id of 0 means that Proc has not stored it yet; Proc applies the recorded level itself.
    if (m_tid.load(std::memory_order_acquire) != 0)
        ApplyPriority();
}

void MThread::ApplyPriority()
{
    int64_t tid = m_tid.load(std::memory_order_acquire);
    if (tid == 0)
        return;
    // Best effort: without privilege a thread may lower its priority but not raise it.
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid),
                kNiceOfLevel[m_priority.load(std::memory_order_relaxed)]);
}

void MThread::Terminate()
{
    MLockGuard guard(m_lock);
    if (m_exit.load() == kExitRunning && m_handle)
    {
        m_stopRequests.fetch_add(1);
        WaitAndClose();
    }
}

void MThread::WaitAndClose()
{
    MLockGuard guard(m_lock);
    Handle* handle = m_handle;
    if (!handle)
        return;
    {
        std::lock_guard<std::mutex> lock(handle->mutex);
        handle->open = true;
    }
    handle->opened.notify_one();
    // The join happens with m_lock held, so code on the thread must not call Start, Create or
    // SetPriority on its own object meanwhile: each would wait for the other.
    pthread_join(handle->thread, nullptr);
    m_handle = nullptr;
    delete handle;
    // The system may reuse the id after the join, so ApplyPriority must no longer find it.
    m_tid.store(0, std::memory_order_release);
    m_exit.store(kExitIdle, std::memory_order_release);
    m_stopRequests.store(0);
}
