/*
 * Tests the scoped guard and the critical section behind the common lock interface. A recording
 * lock shows which arguments the guard passes on and how often it releases, without real locking.
 * The critical section is then tried with nested entry, from a second thread and under contention
 * from four.
 */
#include "TextTestUtil.h"

#include "core/errors/MException.h"
#include "core/threads/MLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// A lock that records its calls and can refuse.
class RecordingLock : public MLock
{
public:
    bool Acquire(bool wait, int32_t mode, bool patient) override
    {
        ++acquires;
        lastWait = wait;
        lastMode = mode;
        lastPatient = patient;
        // A refusal is still counted as an attempt, but the guard must not release after it.
        return !refuse;
    }
    void Release(int32_t mode) override
    {
        ++releases;
        releasedMode = mode;
    }
    bool refuse = false;
    int acquires = 0, releases = 0;
    // The starting values of lastPatient and the modes differ from what the guard tests expect, so
    // a call that never came cannot pass for a correct one.
    bool lastWait = false, lastPatient = true;
    int32_t lastMode = -1, releasedMode = -1;
};

// A second thread is needed because the holder could simply enter again. It does not wait, so a
// held lock gives false instead of a hang, and the join makes the result ready before it is read.
bool TryFromOtherThread(MLock& lock)
{
    bool got = false;
    std::thread([&] {
        got = lock.Acquire(false, 1, false);
        if (got)
            lock.Release(1);
    }).join();
    return got;
}
} // namespace

TEST(MLockGuard, AcquiresAndReleasesWithItsMode)
{
    RecordingLock lock;
    {
        MLockGuard guard(lock, true, MLockGuard::Shared);
        EXPECT_TRUE(guard.IsHolding());
        // Shared is handed to the lock as mode 0, while a guard built without a mode uses 1.
        EXPECT_EQ(lock.lastMode, 0);
        EXPECT_TRUE(lock.lastWait);
        EXPECT_FALSE(lock.lastPatient);
    }
    EXPECT_EQ(lock.releases, 1);
    EXPECT_EQ(lock.releasedMode, 0);

    {
        MLockGuard guard(lock);
        guard.Release();
        EXPECT_FALSE(guard.IsHolding());
        EXPECT_EQ(lock.releasedMode, 1);
    }
    EXPECT_EQ(lock.releases, 2); // an early release is not repeated
}

TEST(MLockGuard, NullLockGuardsNothing)
{
    // Although this guard does not wait, a null lock is not a refusal and throws nothing.
    MLockGuard guard(static_cast<MLock*>(nullptr), false);
    EXPECT_FALSE(guard.IsHolding());
}

TEST(MLockGuard, RefusedTryThrowsAndHoldsNothing)
{
    RecordingLock lock;
    lock.refuse = true;
    try
    {
        MLockGuard guard(lock, false);
        FAIL() << "no exception";
    }
    catch (const MException& e)
    {
        EXPECT_EQ(thrumwell::test::Readable(e.GetMessage()), "Could not acquire lock.");
        EXPECT_EQ(e.GetCode(), 0);
        EXPECT_TRUE(e.GetContext().IsEmpty());
    }
    // The constructor threw, so no guard existed whose destructor could release the lock.
    EXPECT_EQ(lock.releases, 0);
}

TEST(MCriticalSection, ReentrantAndExclusive)
{
    MCriticalSection cs;
    {
        MLockGuard outer(cs);
        MLockGuard inner(cs); // the holder may enter again
        // A third entry by the same thread is given back at once. The two guards still hold the
        // section, which is why the other thread is refused.
        EXPECT_TRUE(cs.Acquire(false, 0, false));
        cs.Release(0);
        EXPECT_FALSE(TryFromOtherThread(cs)); // mode 0 is exclusive too
    }
    EXPECT_TRUE(TryFromOtherThread(cs));
}

TEST(MCriticalSection, SerialisesThreads)
{
    MCriticalSection cs;
    int64_t counter = 0; // plain on purpose: only the lock protects it
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i)
            {
                MLockGuard guard(cs);
                ++counter;
            }
        });
    for (std::thread& t : threads)
        t.join();
    // Four threads with 20000 increments each give 80000. Increments that overlapped could get
    // lost and leave less.
    EXPECT_EQ(counter, 80000);
}
