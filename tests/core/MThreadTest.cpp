/*
 * Runs threads built from a callable or an overridden Run and checks what they leave behind: exit
 * codes, events and trace text. The started event arrives on the new thread, while the finished
 * event waits in the queue given to SetFinishQueue until ExecutePendingEvents delivers it. The
 * tests that use events switch MEventLock to multi-threaded before a thread starts and back once
 * their threads are destroyed.
 */
#include "core/threads/MThread.h"
#include "core/errors/MException.h"

#include "TextTestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{

class FinishRecorder : public MEventTarget
{
public:
    void OnStarted(MEventPayload* p)
    {
        startedSender = p->sender;
        startedOn = std::this_thread::get_id();
    }
    void OnFinished(MEventPayload* p)
    {
        finishedSender = p->sender;
        finishedQueue = p->queue;
        ++finished;
    }
    // Atomic because the new thread stores it while the test's thread loads it. The finished
    // fields can be plain, since OnFinished runs inside ExecutePendingEvents on the test's own
    // thread.
    std::atomic<void*> startedSender{nullptr};
    std::thread::id startedOn;
    void* finishedSender = nullptr;
    MEventQueue* finishedQueue = nullptr;
    int finished = 0;
};

} // namespace

TEST(MThread, RunsAndRaisesStartedAndFinishedEvents)
{
    MEventLock::SetMultiThreaded(true);
    MEventQueue queue;
    FinishRecorder recorder;
    {
        MThread thread([] { return 42; });
        thread.GetStartedEvent().Connect(&recorder, &FinishRecorder::OnStarted);
        thread.GetFinishedEvent().Connect(&recorder, &FinishRecorder::OnFinished);
        // Handlers and queue must be in place before Start: a callable that only returns 42 may be
        // over before the next statement runs.
        thread.SetFinishQueue(&queue);
        EXPECT_EQ(thread.GetExitCode(), MThread::kExitIdle);
        thread.Start();
        // The queued finished event is the sign that the run is over, so the exit code and the
        // started fields are read only after it.
        while (queue.GetCount() == 0)
            std::this_thread::yield();
        EXPECT_EQ(thread.GetExitCode(), 42);
        EXPECT_EQ(recorder.startedSender.load(), &thread);
        EXPECT_NE(recorder.startedOn, std::this_thread::get_id());
        queue.ExecutePendingEvents();
        EXPECT_EQ(recorder.finished, 1);
        EXPECT_EQ(recorder.finishedSender, &thread);
        EXPECT_EQ(recorder.finishedQueue, &queue);
    }
    MEventLock::SetMultiThreaded(false);
}

TEST(MThread, CreatedSuspendedThreadNeverRunsWhenNotStarted)
{
    std::atomic<bool> ran{false};
    {
        MThread thread([&] {
            ran = true;
            return 0;
        });
        thread.SetPriority(MThread::PriorityBelowNormal);
        EXPECT_TRUE(thread.HasHandle());
        // Gives a thread that started by mistake the time to set the flag. The flag is read after
        // the scope closes, so destroying a thread that was never started is covered too.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(ran.load());
}

TEST(MThread, DestroyedWhileRunningIsAskedToStopAndWaitedFor)
{
    std::atomic<bool> running{false}, returned{false};
    struct Looper : MThread
    {
        std::atomic<bool>* running;
        std::atomic<bool>* returned;
        int32_t Run() override
        {
            *running = true;
            // Run has to poll the stop request itself. Terminate waits for the loop to end, so a
            // Run that ignored the request would hang the test.
            while (!IsStopRequested())
                std::this_thread::yield();
            *returned = true;
            return 7;
        }
    };
    auto* looper = new Looper;
    looper->running = &running;
    looper->returned = &returned;
    looper->Start();
    while (!running.load())
        std::this_thread::yield();
    EXPECT_EQ(looper->GetExitCode(), MThread::kExitRunning);
    looper->Terminate();
    EXPECT_TRUE(returned.load());
    EXPECT_FALSE(looper->HasHandle());
    // The 7 returned by Run is not kept: after Terminate the exit code reads as idle again.
    EXPECT_EQ(looper->GetExitCode(), MThread::kExitIdle);
    delete looper;
}

TEST(MThread, FailuresOfRun)
{
    // Static so that the sink lambda can reach it without a capture, and cleared because a static
    // keeps its content when the test is repeated in one process.
    static std::vector<std::string> traced;
    traced.clear();
    MTraceSink previous = MSetTraceSink(
        [](const MString& text) noexcept { traced.push_back(thrumwell::test::Readable(text)); });
    MEventLock::SetMultiThreaded(true);
    MEventQueue queue;
    FinishRecorder recorder;
    {
        // No callable and no Run of its own: an unexpected failure, no finished event.
        MThread empty;
        empty.GetFinishedEvent().Connect(&recorder, &FinishRecorder::OnFinished);
        empty.SetFinishQueue(&queue);
        empty.Start();
        // An MException from Run: exit code -1, the finished event still goes out.
        MThread failing([]() -> int32_t { throw MException(MString(), "failed", 0); });
        failing.GetFinishedEvent().Connect(&recorder, &FinishRecorder::OnFinished);
        failing.SetFinishQueue(&queue);
        failing.Start();
        // Waits for both threads to end as well as for the event; otherwise the checks below could
        // read a system exit code that is still 0.
        while (queue.GetCount() == 0 || empty.GetSystemExitCode() == 0 || failing.GetSystemExitCode() == 0)
            std::this_thread::yield();
        EXPECT_EQ(empty.GetSystemExitCode(), -1);
        EXPECT_EQ(failing.GetSystemExitCode(), -1);
        // No value came back from Run, so this code stays at running although the system's code is
        // already -1.
        EXPECT_EQ(failing.GetExitCode(), MThread::kExitRunning);
        queue.ExecutePendingEvents();
        EXPECT_EQ(recorder.finished, 1);
        EXPECT_EQ(recorder.finishedSender, &failing);
    }
    MEventLock::SetMultiThreaded(false);
    MSetTraceSink(previous);
    EXPECT_EQ(traced, (std::vector<std::string>{"SYSTEM EXCEPTION! MThreadProc"}));
}

TEST(MThread, PriorityLevelsOutsideTheTableAreRefused)
{
    MThread thread([] { return 0; });
    for (int32_t level : {-1, 7})
    {
        try
        {
            thread.SetPriority(level);
            ADD_FAILURE() << level;
        }
        catch (const MException& e)
        {
            EXPECT_TRUE(e.GetMessage() == "Could not set thread priority.");
        }
    }
    // Raising needs privileges we do not have: accepted quietly.
    thread.SetPriority(MThread::PriorityTimeCritical);
    thread.Start();
}
