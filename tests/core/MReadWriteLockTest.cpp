/*
 * Checks a lock with shared and exclusive access that a thread may take repeatedly. Acquire gets
 * whether to wait first and the kind second, 1 for exclusive and 0 for shared; each success needs
 * a Release of the same kind. Because holds belong to threads, refusals are tested through
 * OnOtherThread, while WaitUntil brings threads to a known state before a check. The last test
 * mixes all of this under load.
 */
#include "core/threads/MReadWriteLock.h"
#include "core/errors/MException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{

// Runs f on another thread and returns its result.
template <class F> bool OnOtherThread(F f)
{
    // The plain bool needs no atomic, because join orders the thread's write before the read here.
    bool result = false;
    std::thread t([&] { result = f(); });
    t.join();
    return result;
}

void WaitUntil(const std::function<bool()>& condition)
{
    while (!condition())
        std::this_thread::yield();
}

} // namespace

TEST(MReadWriteLock, ExclusiveOwnerReentersAndFreesOnLastRelease)
{
    MReadWriteLock lock;
    ASSERT_TRUE(lock.Acquire(true, 1, false));
    ASSERT_TRUE(lock.Acquire(true, 1, false));
    ASSERT_TRUE(lock.Acquire(false, 1, false));
    EXPECT_EQ(lock.GetRecursion(), 3);
    EXPECT_FALSE(OnOtherThread([&] { return lock.Acquire(false, 1, false); }));
    EXPECT_FALSE(OnOtherThread([&] { return lock.Acquire(false, 0, false); }));
    lock.Release(1);
    lock.Release(1);
    // Two of the three holds are released, so the thread still owns the lock and others stay
    // refused.
    EXPECT_NE(lock.GetOwner(), 0u);
    EXPECT_FALSE(OnOtherThread([&] { return lock.Acquire(false, 0, false); }));
    lock.Release(1);
    EXPECT_EQ(lock.GetOwner(), 0u);
    EXPECT_TRUE(OnOtherThread([&] {
        bool ok = lock.Acquire(false, 1, false);
        if (ok)
            lock.Release(1);
        return ok;
    }));
    // Refused tries must not remain counted as waiting writers, since a waiting writer keeps new
    // readers out.
    EXPECT_EQ(lock.GetWaitingWriters(), 0);
}

TEST(MReadWriteLock, OwnerTakesSharedAccessAndKeepsOwnership)
{
    MReadWriteLock lock;
    ASSERT_TRUE(lock.Acquire(true, 1, false));
    ASSERT_TRUE(lock.Acquire(false, 0, false));
    EXPECT_EQ(lock.GetSharedCount(), 1);
    EXPECT_NE(lock.GetOwner(), 0u);
    EXPECT_FALSE(OnOtherThread([&] { return lock.Acquire(false, 0, false); }));
    // Dropping the exclusive hold while the shared one remains turns the owner into a reader
    // without ever letting go of the lock.
    lock.Release(1);
    // Now a plain reader: other readers may join, writers may not.
    EXPECT_EQ(lock.GetOwner(), 0u);
    EXPECT_FALSE(OnOtherThread([&] { return lock.Acquire(false, 1, false); }));
    EXPECT_TRUE(OnOtherThread([&] {
        bool ok = lock.Acquire(false, 0, false);
        if (ok)
            lock.Release(0);
        return ok;
    }));
    lock.Release(0);
    EXPECT_EQ(lock.GetSharedHolderCount(), 0);
}

TEST(MReadWriteLock, LoneReaderUpgradesButNotBesideAnotherReader)
{
    MReadWriteLock lock;
    ASSERT_TRUE(lock.Acquire(true, 0, false));
    ASSERT_TRUE(lock.Acquire(true, 0, false));
    ASSERT_TRUE(lock.Acquire(true, 1, false)); // upgrade with shared access still held
    EXPECT_EQ(lock.GetSharedCount(), 2);
    lock.Release(1);
    EXPECT_EQ(lock.GetOwner(), 0u);

    std::atomic<bool> otherHolds{false}, letGo{false};
    std::thread other([&] {
        lock.Acquire(true, 0, false);
        otherHolds = true;
        WaitUntil([&] { return letGo.load(); });
        lock.Release(0);
    });
    WaitUntil([&] { return otherHolds.load(); });
    // This has to be a try: a waiting upgrade would never return, because the other reader leaves
    // only after letGo is set below.
    EXPECT_FALSE(lock.Acquire(false, 1, false));
    EXPECT_EQ(lock.GetWaitingWriters(), 0);
    letGo = true;
    other.join();
    EXPECT_TRUE(lock.Acquire(false, 1, false));
    lock.Release(1);
    lock.Release(0);
    lock.Release(0);
    EXPECT_EQ(lock.GetSharedHolderCount(), 0);
}

TEST(MReadWriteLock, WaitingWriterRefusesNewReadersButNotReentry)
{
    MReadWriteLock lock;
    ASSERT_TRUE(lock.Acquire(true, 0, false));
    std::atomic<bool> writerIn{false};
    std::thread writer([&] {
        lock.Acquire(true, 1, true);
        writerIn = true;
        lock.Release(1);
    });
    // The writer must be counted as waiting before the next checks, otherwise the new reader could
    // still be admitted.
    WaitUntil([&] { return lock.GetWaitingWriters() == 1; });
    EXPECT_FALSE(OnOtherThread([&] { return lock.Acquire(false, 0, false); }));
    // If re-entry were refused here, a reader waiting for it would block on the writer, while the
    // writer waits for that reader's first hold.
    EXPECT_TRUE(lock.Acquire(false, 0, false)); // already a reader: re-entry goes through
    EXPECT_FALSE(writerIn.load());
    lock.Release(0);
    lock.Release(0);
    writer.join();
    EXPECT_TRUE(writerIn.load());
    EXPECT_EQ(lock.GetWaitingWriters(), 0);
    EXPECT_EQ(lock.GetOwner(), 0u);
}

TEST(MReadWriteLock, RefusedTryGuardThrowsAndHoldsNothing)
{
    MReadWriteLock lock;
    ASSERT_TRUE(lock.Acquire(true, 1, false));
    // Runs on another thread because the owner itself would be granted shared access.
    std::thread([&] {
        try
        {
            MLockGuard guard(lock, false, MLockGuard::Shared);
            ADD_FAILURE() << "the try should have been refused";
        }
        catch (const MException& e)
        {
            EXPECT_TRUE(e.GetMessage() == "Could not acquire lock.");
            EXPECT_EQ(e.GetCode(), 0);
        }
        EXPECT_EQ(lock.GetSharedCount(), 0);
    }).join();
    lock.Release(1);
}

// Readers check that two fields written together by writers always agree; writers re-enter,
// readers re-enter, and a reader that finds itself alone upgrades with a try.
TEST(MReadWriteLock, StressReentryUpgradeAndWaitingWriters)
{
    MReadWriteLock lock;
    // Plain integers on purpose: the lock alone protects them, so a gap in exclusion can show as a
    // != b or as a lost increment.
    int64_t a = 0, b = 0;
    std::atomic<int64_t> torn{0}, writes{0}, upgrades{0};
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
    {
        threads.emplace_back([&, t] {
            int i = 0;
            while (std::chrono::steady_clock::now() < until)
            {
                ++i;
                // Threads 0 and 1 write; the other four read and try to upgrade.
                if (t < 2)
                {
                    MLockGuard outer(lock, true, MLockGuard::Exclusive);
                    MLockGuard inner(lock, true, MLockGuard::Exclusive);
                    MLockGuard shared(lock, true, MLockGuard::Shared);
                    ++a;
                    ++b;
                    ++writes;
                }
                else
                {
                    lock.Acquire(true, 0, (i & 1) != 0);
                    // The second shared hold must succeed even while a writer waits, as the thread
                    // is already a reader.
                    lock.Acquire(true, 0, false);
                    if (a != b)
                        ++torn;
                    // A try, since two readers waiting to upgrade would each wait for the other's
                    // shared hold. When refused, the thread goes on as a reader and still releases
                    // both holds.
                    if (lock.Acquire(false, 1, false))
                    {
                        ++a;
                        ++b;
                        ++upgrades;
                        lock.Release(1);
                    }
                    lock.Release(0);
                    lock.Release(0);
                }
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(a, b);
    // Every exclusive section adds exactly one to a, so a lost update would leave the sum short.
    // The number of upgrades depends on timing, so only writes are required to occur.
    EXPECT_EQ(a, writes.load() + upgrades.load());
    EXPECT_GT(writes.load(), 0);
    EXPECT_EQ(lock.GetOwner(), 0u);
    EXPECT_EQ(lock.GetSharedHolderCount(), 0);
    EXPECT_EQ(lock.GetWaitingWriters(), 0);
}
