/*
 * Drives a worker pool with tasks that log, throw, resubmit themselves or follow one another. Most
 * tests queue their tasks while the pool has no workers and then call SetWorkerCount, so that the
 * order of service does not depend on timing. The pool does not own the tasks, which are mostly
 * stack objects here: a task has to be finished, or its pool gone, before it is destroyed.
 */
#include "core/threads/MWorkerPool.h"
#include "core/errors/MException.h"
#include "core/memory/MVirtualMemoryBlock.h"

#include "TextTestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

// Appends its name to a shared log when it runs.
class LogTask : public MWorkerTask
{
public:
    LogTask(std::vector<int>* log, std::mutex* mutex, int name) : m_log(log), m_mutex(mutex), m_name(name) {}
    void Run(MWorkerPool*, MWorkerThread*) override
    {
        std::lock_guard<std::mutex> lock(*m_mutex);
        m_log->push_back(m_name);
    }
    // Asked by a worker while the test's thread may be changing the flag, hence the atomic.
    bool IsReady() override { return ready.load(); }
    std::atomic<bool> ready{true};

private:
    std::vector<int>* m_log;
    std::mutex* m_mutex;
    int m_name;
};

// Has no time limit: a condition that never comes true hangs the test instead of failing it.
void WaitFor(const std::function<bool()>& condition)
{
    while (!condition())
        std::this_thread::yield();
}

} // namespace

TEST(MWorkerPool, DefaultWorkerCountIsAtLeastEight)
{
    EXPECT_EQ(MWorkerPool::DefaultWorkerCount(0), 8);
    EXPECT_EQ(MWorkerPool::DefaultWorkerCount(4), 8);
    EXPECT_EQ(MWorkerPool::DefaultWorkerCount(16), 16);
    MWorkerPool pool;
    // -1 asks for the default count for this machine. Asking again below must leave the count as
    // it is, and a later smaller number lowers it.
    pool.SetWorkerCount(-1);
    int32_t n = pool.GetWorkerCount();
    EXPECT_EQ(n, MWorkerPool::DefaultWorkerCount(GetHardwareConcurrency()));
    pool.SetWorkerCount(-1);
    EXPECT_EQ(pool.GetWorkerCount(), n);
    pool.SetWorkerCount(2);
    EXPECT_EQ(pool.GetWorkerCount(), 2);
}

TEST(MWorkerPool, ServesHigherLevelsFirstAndPassesOverTasksNotReady)
{
    std::vector<int> log;
    std::mutex mutex;
    LogTask t0(&log, &mutex, 0), t4(&log, &mutex, 4), t2(&log, &mutex, 2), waiting(&log, &mutex, 99),
        after(&log, &mutex, 3);
    waiting.ready = false;
    MWorkerPool pool;
    // With no worker yet, all five tasks are in their lists before the first one is served.
    EXPECT_TRUE(pool.Submit(&t0, 0, false));
    EXPECT_TRUE(pool.Submit(&t4, 4, false));
    EXPECT_TRUE(pool.Submit(&waiting, 2, false));
    EXPECT_TRUE(pool.Submit(&t2, 2, false));
    EXPECT_TRUE(pool.Submit(&after, 2, false));
    // Refused although level and flag differ: the task keeps its place in level 2, so the count
    // there stays at 3.
    EXPECT_FALSE(pool.Submit(&t2, 1, true)); // already queued
    EXPECT_EQ(pool.GetQueuedCount(2), 3);
    pool.SetWorkerCount(1);
    t0.Wait();
    t2.Wait();
    after.Wait();
    // Level 4 goes first. In level 2 the waiting task is passed over and the other two run in the
    // order they were submitted, then level 0 follows.
    EXPECT_EQ(log, (std::vector<int>{4, 2, 3, 0}));
    EXPECT_EQ(waiting.GetState(), MWorkerTask::Queued);
    EXPECT_EQ(pool.GetQueuedCount(2), 1);
    waiting.ready = true;
    EXPECT_TRUE(pool.Submit(&t0, 0, false)); // a new submission wakes the worker
    waiting.Wait();
    t0.Wait();
    // Four entries from before, plus the second run of t0 and the first run of the waiting task.
    EXPECT_EQ(log.size(), 6u);
}

namespace
{

// Asks to run again from inside its run, as tasks that find more work do.
class SelfResubmitting : public MWorkerTask
{
public:
    void Run(MWorkerPool* pool, MWorkerThread*) override
    {
        int run = ++runs;
        // Only the first run asks again; without this test every run would request another and the
        // task would never become idle.
        if (run == 1)
        {
            // With the last argument true, a running task is noted for one more run and the call
            // succeeds; with false it is refused, as the third call shows.
            requestResults[0] = pool->Submit(this, 4, true);
            requestResults[1] = pool->Submit(this, 4, true); // same run: still one extra run
            requestResults[2] = pool->Submit(this, 4, false);
        }
    }
    std::atomic<int> runs{0};
    bool requestResults[3] = {};
};

} // namespace

TEST(MWorkerPool, SelfResubmittingTaskRunsExactlyOnceMore)
{
    MWorkerPool pool;
    pool.SetWorkerCount(2);
    SelfResubmitting task;
    ASSERT_TRUE(pool.Submit(&task, 3, false));
    // The counter goes up at the start of a run, so a count of 2 alone could mean that the second
    // run is still going on.
    WaitFor([&] { return task.runs.load() >= 2 && task.GetState() == MWorkerTask::Idle; });
    // Leaves time for a third run, which must not come.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(task.runs.load(), 2);
    EXPECT_TRUE(task.requestResults[0]);
    EXPECT_TRUE(task.requestResults[1]);
    EXPECT_FALSE(task.requestResults[2]);
    EXPECT_EQ(task.GetState(), MWorkerTask::Idle);
    // And it can be submitted again afterwards.
    ASSERT_TRUE(pool.Submit(&task, 0, false));
    WaitFor([&] { return task.runs.load() == 3; });
    // The count reaches 3 while Run is still active, and the task, declared after the pool, is
    // destroyed before it. Without this wait a worker could still be using it.
    task.Wait();
}

TEST(MWorkerPool, FailuresAreCollectedInTheErrorText)
{
    struct Failing : MWorkerTask
    {
        // A plain int is enough: there is one worker, and Wait separates the two runs.
        int runs = 0;
        void Run(MWorkerPool*, MWorkerThread*) override
        {
            throw MException(MString(), ++runs == 1 ? MString("A") : MString("B"), 0);
        }
    } task;
    MWorkerPool pool;
    pool.SetWorkerCount(1);
    pool.Submit(&task, 1, false);
    task.Wait();
    pool.Submit(&task, 1, false);
    task.Wait();
    // The second failure is appended after a line feed instead of replacing the first; Readable
    // shows the line feed as an escape.
    EXPECT_EQ(thrumwell::test::Readable(task.GetErrorText()), "A\\u000AB");
}

TEST(MWorkerPool, FollowUpsAndTheirConflicts)
{
    std::vector<int> log;
    std::mutex mutex;
    LogTask first(&log, &mutex, 1), second(&log, &mutex, 2), other(&log, &mutex, 3);
    first.SetNext(&second);
    first.SetNext(&second); // the same again: nothing
    try
    {
        first.SetNext(&other);
        ADD_FAILURE();
    }
    catch (const MException& e)
    {
        EXPECT_TRUE(e.GetMessage() == "Next task already set.");
    }
    MWorkerPool pool;
    pool.SetWorkerCount(1);
    // Only the first task is submitted; the second gets into the pool through SetNext.
    pool.Submit(&first, 0, false);
    // Waiting on the second task alone could return too early, while it is still idle and not yet
    // queued. The log is watched first, and Wait then covers the rest of its run.
    WaitFor([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return log.size() == 2;
    });
    second.Wait();
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
}

TEST(MWorkerPool, SkippedTaskIsNotRun)
{
    std::vector<int> log;
    std::mutex mutex;
    LogTask task(&log, &mutex, 1);
    MWorkerPool pool;
    pool.Submit(&task, 0, false);
    // Set while the task is queued and no worker exists. Wait must still return, so skipping
    // completes the task without calling Run.
    task.SetSkip(1);
    pool.SetWorkerCount(1);
    task.Wait();
    EXPECT_TRUE(log.empty());
}

TEST(MWorkerPool, WithdrawnTaskIsNotRunAndOnlyQueuedOnesComeBack)
{
    std::vector<int> log;
    std::mutex mutex;
    LogTask a(&log, &mutex, 1), b(&log, &mutex, 2), c(&log, &mutex, 3);
    MWorkerPool pool;
    pool.Submit(&a, 0, false);
    pool.Submit(&b, 3, false);
    pool.Submit(&c, 3, false);
    EXPECT_TRUE(pool.Withdraw(&b));
    EXPECT_EQ(b.GetState(), MWorkerTask::Idle);
    EXPECT_FALSE(pool.Withdraw(&b)) << "already idle";
    EXPECT_EQ(pool.GetQueuedCount(3), 1);
    pool.SetWorkerCount(1);
    a.Wait();
    c.Wait();
    // A task that has run is idle and no longer in a list, so there is nothing to withdraw.
    EXPECT_FALSE(pool.Withdraw(&a)) << "ran already";
    EXPECT_EQ(log, (std::vector<int>{3, 1}));
    // Withdrawn, the task can be submitted again.
    EXPECT_TRUE(pool.Submit(&b, 0, false));
    b.Wait();
    EXPECT_EQ(log, (std::vector<int>{3, 1, 2}));
}

TEST(MWorkerPool, DestroyingAPoolFreesNoQueuedTask)
{
    std::vector<int> log;
    std::mutex mutex;
    LogTask a(&log, &mutex, 1), b(&log, &mutex, 2), c(&log, &mutex, 3);
    struct Owned : MWorkerListObject
    {
        bool* deleted;
        ~Owned() override { *deleted = true; }
    };
    bool deleted = false;
    auto pool = std::make_unique<MWorkerPool>();
    pool->Submit(&a, 0, false);
    pool->Submit(&b, 0, false);
    pool->Submit(&c, 4, false);
    auto* owned = new Owned;
    // The flag lives outside the object because it is read after the object is gone.
    owned->deleted = &deleted;
    pool->SetListObject(1, owned, 2);
    // No worker was ever set, so all three tasks are still queued at this moment.
    pool.reset();
    EXPECT_TRUE(deleted); // what a list owns goes with it
    // The tasks live on (these are stack objects: freeing one would have crashed) and are
    // idle again, so their owners can submit them elsewhere.
    EXPECT_TRUE(log.empty());
    for (LogTask* task : {&a, &b, &c})
        EXPECT_EQ(task->GetState(), MWorkerTask::Idle);
    // A second pool accepts the task only because the first one set it back to idle; a task left
    // as queued would be refused.
    MWorkerPool other;
    EXPECT_TRUE(other.Submit(&a, 0, false));
    other.SetWorkerCount(1);
    a.Wait();
    EXPECT_EQ(log, (std::vector<int>{1}));
}

TEST(MWorkerPool, TaskNameIsItsAddress)
{
    std::vector<int> log;
    std::mutex mutex;
    LogTask task(&log, &mutex, 0);
    char expected[24];
    // Sixteen uppercase hex digits, padded with zeros: address 0x7FFC12345670 gives
    // 00007FFC12345670.
    std::snprintf(expected, sizeof(expected), "%016" PRIX64, uint64_t(reinterpret_cast<uintptr_t>(&task)));
    EXPECT_EQ(thrumwell::test::Readable(task.GetName()), expected);
    EXPECT_EQ(task.GetName().Length(), 16);
}

TEST(MWorkerPool, RejectsBadLevels)
{
    std::vector<int> log;
    std::mutex mutex;
    LogTask task(&log, &mutex, 0);
    MWorkerPool pool;
    // Levels run from 0 to 4, so 5 and -1 are the nearest values outside.
    EXPECT_THROW(pool.Submit(&task, 5, false), MException);
    EXPECT_THROW(pool.Submit(&task, -1, false), MException);
    EXPECT_THROW(pool.Submit(nullptr, 0, false), MException);
    // A refused call must not mark the task as queued, or no later Submit would take it.
    EXPECT_EQ(task.GetState(), MWorkerTask::Idle);
}

TEST(MWorkerPool, StressSubmittersAndWorkers)
{
    struct Counting : MWorkerTask
    {
        std::atomic<int>* total;
        void Run(MWorkerPool* pool, MWorkerThread*) override
        {
            ++*total;
            // Picks some of the tasks by address, after dropping the low bits that alignment keeps
            // equal. Their call is refused because the task is running and the flag is false, so
            // it adds no run to the total.
            if ((reinterpret_cast<uintptr_t>(this) >> 4) % 3 == 0)
                pool->Submit(this, 2, false); // refused: running
        }
    };
    std::atomic<int> total{0};
    MWorkerPool pool;
    pool.SetWorkerCount(4);
    constexpr int kThreads = 3, kTasks = 64, kRounds = 40;
    std::vector<std::thread> submitters;
    for (int t = 0; t < kThreads; ++t)
        submitters.emplace_back([&, t] {
            std::vector<Counting> tasks(kTasks);
            for (auto& task : tasks)
                task.total = &total;
            for (int round = 0; round < kRounds; ++round)
            {
                // Spreads the tasks over all five levels and moves each one to another level in
                // the next round.
                for (int i = 0; i < kTasks; ++i)
                    pool.Submit(&tasks[i], (i + t + round) % 5, false);
                // Each task must be idle before the next round, since a Submit refused for a
                // queued task would be missing from the total, and before the vector is destroyed.
                for (auto& task : tasks)
                    task.Wait();
            }
        });
    for (auto& t : submitters)
        t.join();
    // 3 * 64 * 40 = 7680 runs, neither lost nor doubled.
    EXPECT_EQ(total.load(), kThreads * kTasks * kRounds);
}
