#include "core/threads/MTableLock.h"
#include "core/threads/MTryLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Holds lock in mode on a thread of its own until the scope ends.
class HeldOnThread
{
public:
    HeldOnThread(MTableLock& lock, int32_t mode) : m_thread([this, &lock, mode] {
        MLockGuard guard(lock, true, mode);
        m_held = true;
        while (!m_done)
            std::this_thread::yield();
    })
    {
        while (!m_held)
            std::this_thread::yield();
    }
    ~HeldOnThread()
    {
        m_done = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_held{false}, m_done{false};
    std::thread m_thread;
};
} // namespace

// Readers meet readers without a wait and make a tried exclusive hold fail rather than wait;
// an exclusive holder keeps readers out until it leaves, re-enters and reads what it holds.
TEST(MTableLock, ReadersShareAndExcludeOnlyAnExclusiveHolder)
{
    MTableLock lock;
    {
        const HeldOnThread reader(lock, MLockGuard::Shared);
        MTryLock shared(lock, MLockGuard::Shared);
        EXPECT_TRUE(shared.Held());
        MTryLock exclusive(lock, MLockGuard::Exclusive);
        EXPECT_FALSE(exclusive.Held());
    }
    EXPECT_EQ(lock.GetReaderCount(), 0);
    {
        MTryLock exclusive(lock, MLockGuard::Exclusive);
        ASSERT_TRUE(exclusive.Held());
        MTryLock again(lock, MLockGuard::Exclusive);
        MTryLock inside(lock, MLockGuard::Shared);
        EXPECT_TRUE(again.Held());
        EXPECT_TRUE(inside.Held());
        bool otherRead = true;
        std::thread([&] { otherRead = MTryLock(lock, MLockGuard::Shared).Held(); }).join();
        EXPECT_FALSE(otherRead);
    }
    EXPECT_EQ(lock.GetReaderCount(), 0);
    bool readAfter = false;
    std::thread([&] { readAfter = MTryLock(lock, MLockGuard::Shared).Held(); }).join();
    EXPECT_TRUE(readAfter);
}

// A waiting reader and a waiting writer both get through, many times over, and never meet.
TEST(MTableLock, WaitingReadersAndWritersNeverOverlap)
{
    MTableLock lock;
    std::atomic<int32_t> readers{0}, writers{0}, overlaps{0};
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int32_t i = 0; i < 2000; ++i)
        {
            MLockGuard guard(lock, true, MLockGuard::Exclusive);
            writers.fetch_add(1);
            if (readers.load() != 0)
                overlaps.fetch_add(1);
            writers.fetch_sub(1);
        }
        stop = true;
    });
    const auto read = [&] {
        int64_t count = 0;
        while (!stop || count < 100)
        {
            MLockGuard guard(lock, true, MLockGuard::Shared);
            readers.fetch_add(1);
            if (writers.load() != 0)
                overlaps.fetch_add(1);
            readers.fetch_sub(1);
            ++count;
        }
    };
    std::thread a(read), b(read);
    writer.join();
    a.join();
    b.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(lock.GetReaderCount(), 0);
}
