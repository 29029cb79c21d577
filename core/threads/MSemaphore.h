#pragma once

// Counting semaphores for the worker pool. MSemaphore waits on a system semaphore every time;
// MCountedSemaphore keeps a counter in front of it so that waits and signals that do not
// have to sleep or wake anyone make no system call.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// The system semaphore: a count between 0 and a maximum. Releasing past the maximum is
// refused and leaves the count unchanged.
class MSystemSemaphore
{
public:
    MSystemSemaphore(int32_t initial, int32_t maximum);
    MSystemSemaphore(const MSystemSemaphore&) = delete;
    MSystemSemaphore& operator=(const MSystemSemaphore&) = delete;

    // Waits without time limit (wait true) or not at all; returns whether a unit was taken.
    bool Wait(bool wait);
    // Adds one unit; false when the count is at its maximum.
    bool Release();
    int32_t GetCount();

private:
    std::mutex m_mutex;
    std::condition_variable m_available;
    int32_t m_count;
    int32_t m_maximum;
};

class MSemaphore
{
public:
    static constexpr int32_t kMaximumCount = 65535;

    explicit MSemaphore(int32_t initial = 0, int32_t maximum = kMaximumCount);
    virtual ~MSemaphore();
    MSemaphore(const MSemaphore&) = delete;
    MSemaphore& operator=(const MSemaphore&) = delete;

    // Blocks until a unit is available (wait true) or only tries; returns whether it got one.
    virtual bool Wait(bool wait);
    // Adds one unit; a signal at the maximum count is lost, as with the system semaphore.
    virtual void Signal();

protected:
    MSystemSemaphore m_system;
};

class MCountedSemaphore : public MSemaphore
{
public:
    MCountedSemaphore() = default;

    bool Wait(bool wait) override;
    void Signal() override;

    // Units available (positive) or sleeping waiters (negative).
    int32_t GetCounter() const { return m_counter.load(std::memory_order_acquire); }

private:
    std::atomic<int32_t> m_counter{0};
};
