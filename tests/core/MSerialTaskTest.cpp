#include "core/threads/MSerialTask.h"

#include "core/memory/MVirtualMemoryBlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <thread>
#include <vector>

namespace
{
// An owner of the kind the file browsers are: requests in a queue, results in a list, both
// under the task's lock; a step takes one request and works on it outside the lock.
struct Owner
{
    explicit Owner(MWorkerPool& pool) : task(pool, [this](MSerialTask::Lock& lock) { return Step(lock); }) {}

    void Add(int value)
    {
        {
            MSerialTask::Lock lock = task.Acquire();
            queue.push_back(value);
        }
        task.Wake();
    }
    bool Step(MSerialTask::Lock& lock)
    {
        if (queue.empty())
            return false;
        const int value = queue.front();
        queue.pop_front();
        lock.unlock();
        if (++inStep > 1)
            overlapped = true;
        std::this_thread::yield();
        --inStep;
        lock.lock();
        done.push_back(value);
        return true;
    }

    std::deque<int> queue;
    std::vector<int> done;
    std::atomic<int> inStep{0};
    std::atomic<bool> overlapped{false};
    MSerialTask task;
};

// Holds a pool's only worker until it is let go.
struct Blocker : MWorkerTask
{
    Blocker() : gate(open.get_future().share()) {}
    void Run(MWorkerPool*, MWorkerThread*) override
    {
        running = true;
        gate.wait();
    }
    std::promise<void> open;
    std::shared_future<void> gate;
    std::atomic<bool> running{false};
};
} // namespace

TEST(MSerialTask, StepsOfOneOwnerRunOneAtATimeInOrderWhileOwnersShareThePool)
{
    MWorkerPool pool;
    pool.SetWorkerCount(4);
    Owner a(pool), b(pool);
    std::thread other([&] {
        for (int i = 0; i < 300; ++i)
            b.Add(i);
    });
    for (int i = 0; i < 300; ++i)
        a.Add(i); // many while a step runs: each is taken by the run that is going on or by the next
    other.join();
    std::vector<int> expected;
    for (int i = 0; i < 300; ++i)
        expected.push_back(i);
    for (Owner* owner : {&a, &b})
    {
        MSerialTask::Lock lock = owner->task.Acquire();
        ASSERT_TRUE(owner->task.WaitFor(lock, 20000, [&] { return owner->done.size() == 300; }));
        EXPECT_EQ(owner->done, expected);
        EXPECT_FALSE(owner->overlapped.load());
    }
    EXPECT_EQ(pool.GetWorkerCount(), 4) << "a count someone chose is kept";
}

TEST(MSerialTask, FinishWithdrawsARunNoWorkerTookAndNothingRunsAfterIt)
{
    // A pool nobody gave workers gets its default count from the first Wake.
    {
        MWorkerPool pool;
        Owner owner(pool);
        owner.Add(1);
        MSerialTask::Lock lock = owner.task.Acquire();
        EXPECT_TRUE(owner.task.WaitFor(lock, 20000, [&] { return owner.done.size() == 1; }));
        EXPECT_EQ(pool.GetWorkerCount(), MWorkerPool::DefaultWorkerCount(GetHardwareConcurrency()));
    }
    // Queued behind a busy worker: Finish returns at once, the step never runs.
    MWorkerPool pool;
    pool.SetWorkerCount(1);
    Blocker blocker;
    pool.Submit(&blocker, 4, false);
    while (!blocker.running)
        std::this_thread::yield();
    auto owner = std::make_unique<Owner>(pool);
    owner->Add(7);
    EXPECT_EQ(owner->task.GetState(), MWorkerTask::Queued);
    owner->task.Finish();
    EXPECT_EQ(owner->task.GetState(), MWorkerTask::Idle);
    EXPECT_EQ(pool.GetQueuedCount(2), 0);
    owner->Add(8); // after Finish: nothing is queued
    EXPECT_EQ(owner->task.GetState(), MWorkerTask::Idle);
    EXPECT_TRUE(owner->done.empty());
    owner.reset();
    blocker.open.set_value();
    blocker.Wait();

    // The pool's workers stopped while the run waited: the owner still goes.
    Owner stranded(pool);
    pool.Stop();
    {
        MSerialTask::Lock lock = stranded.task.Acquire();
        stranded.queue.push_back(1);
    }
    pool.Submit(&stranded.task, 2, true); // as Wake would, without giving the pool workers
    EXPECT_EQ(stranded.task.GetState(), MWorkerTask::Queued);
    stranded.task.Finish();
    EXPECT_EQ(stranded.task.GetState(), MWorkerTask::Idle);
    EXPECT_FALSE(pool.Withdraw(&stranded.task)) << "only a queued task is withdrawn";

    // A running step is waited for: Finish returns once it ended, and no step follows it.
    pool.SetWorkerCount(2);
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<int> steps{0};
    std::atomic<bool> finished{false};
    MSerialTask slow(pool, [&](MSerialTask::Lock& lock) {
        ++steps;
        lock.unlock();
        gate.wait();
        lock.lock();
        return true; // there would always be more
    });
    slow.Wake();
    while (steps.load() == 0)
        std::this_thread::yield();
    std::thread finishing([&] {
        slow.Finish();
        finished = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(finished.load());
    release.set_value();
    finishing.join();
    EXPECT_EQ(steps.load(), 1);
    EXPECT_EQ(slow.GetState(), MWorkerTask::Idle);
}
