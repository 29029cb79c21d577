#pragma once

// Counts heap allocations (malloc, calloc, realloc and every operator new, which goes through
// malloc), lock waits (a mutex or reader-writer lock found taken by another thread) and waits
// for the disk (fsync, fdatasync, syncfs) made by the current thread while a counter is alive,
// also in a library the test executable loads.

#include <cstdint>

namespace thrumwell::test
{
// False in sanitizer builds, whose allocator and locks cannot be interposed here.
bool AllocationCountingAvailable();

class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    int64_t Allocations() const;
    int64_t Frees() const;
    int64_t Waits() const;
    int64_t Syncs() const;
    // The largest single block asked for while this counter was alive.
    uint64_t LargestBlock() const;

private:
    int64_t m_allocationsAtStart;
    int64_t m_freesAtStart;
    int64_t m_waitsAtStart;
    int64_t m_syncsAtStart;
    uint64_t m_largestBefore;
    bool m_wasActive;
};
} // namespace thrumwell::test
