/*
 * Checks two semaphores and a spinning wait, from one thread where counts can be read exactly and
 * from several where blocking matters. Wait(false) tries and reports, Wait(true) blocks, and
 * draining a semaphore with tries shows how many units it held. Threads are joined before their
 * final results are read.
 */
#include "core/threads/MSemaphore.h"
#include "core/threads/MSpinWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(MSemaphore, SignalsBeyondTheMaximumAreLost)
{
    MSemaphore semaphore;
    for (int i = 0; i < MSemaphore::kMaximumCount + 10; ++i)
        semaphore.Signal();
    int taken = 0;
    while (semaphore.Wait(false))
        ++taken;
    EXPECT_EQ(taken, MSemaphore::kMaximumCount);
}

TEST(MSemaphore, WaitBlocksUntilSignalled)
{
    MSemaphore semaphore;
    std::atomic<bool> through{false};
    std::thread waiter([&] {
        semaphore.Wait(true);
        through = true;
    });
    // Gives the waiter time to reach its wait. A waiter that starts late still leaves the flag
    // false, so slowness cannot fail the check, only weaken it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(through.load());
    semaphore.Signal();
    waiter.join();
    EXPECT_TRUE(through.load());
}

TEST(MCountedSemaphore, FailedTriesDoNotMintUnits)
{
    MCountedSemaphore semaphore;
    EXPECT_FALSE(semaphore.Wait(false));
    EXPECT_FALSE(semaphore.Wait(false));
    semaphore.Signal();
    semaphore.Signal();
    EXPECT_EQ(semaphore.GetCounter(), 2);
    int taken = 0;
    // Four tries meet two units, so two succeed and two fail; a higher sum would show units added
    // by the failed tries above.
    for (int i = 0; i < 4; ++i)
        taken += semaphore.Wait(false) ? 1 : 0;
    EXPECT_EQ(taken, 2);
    EXPECT_EQ(semaphore.GetCounter(), 0);
}

TEST(MCountedSemaphore, StressEverySignalWakesExactlyOneWait)
{
    MCountedSemaphore semaphore;
    constexpr int kProducers = 3, kConsumers = 4, kPerProducer = 20000;
    std::atomic<int> consumed{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < kConsumers; ++c)
        threads.emplace_back([&] {
            // 3 * 20000 / 4 gives each consumer 15000 units, 60000 in all, exactly what is
            // signalled. A remainder would leave units in the counter; more waits than signals
            // would block a consumer and hang the join.
            for (int i = 0; i < kProducers * kPerProducer / kConsumers; ++i)
            {
                // Tries now and then, waits otherwise.
                if ((i & 7) == 0 && semaphore.Wait(false))
                {
                    ++consumed;
                    continue;
                }
                // Also reached after a failed try, which took nothing, so a pass takes one unit
                // either way.
                semaphore.Wait(true);
                ++consumed;
            }
        });
    for (int p = 0; p < kProducers; ++p)
        threads.emplace_back([&] {
            for (int i = 0; i < kPerProducer; ++i)
                semaphore.Signal();
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(consumed.load(), kProducers * kPerProducer);
    EXPECT_EQ(semaphore.GetCounter(), 0);
    EXPECT_FALSE(semaphore.Wait(false));
}

TEST(MSpinWait, ReturnsAtOnceWhenTheValueDiffers)
{
    std::atomic<int32_t> watched{1}, expected{0};
    EXPECT_EQ(MSpinWait(&watched, &expected).Wait(false), 1);
}

TEST(MSpinWait, ScheduleLengthWhenTheValueNeverChanges)
{
    std::atomic<int32_t> watched{5}, expected{5};
    EXPECT_EQ(MSpinWait(&watched, &expected).Wait(false), 576);
    EXPECT_EQ(MSpinWait(&watched, &expected).Wait(true), 832);
}
