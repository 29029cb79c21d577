#pragma once

// Spinning without sleeping: the waiting schedule shared by the reader-writer lock and by
// threads that wait for a value another thread changes (a worker task's state).

#include <atomic>
#include <cstdint>

// One processor pause instruction; tells the core that this is a spin loop.
void MProcessorPause();
// Gives the processor to another ready thread.
void MYieldProcessor();
// The calling thread's system id; never 0.
uint64_t MGetCurrentThreadId();

// The schedule: up to 64 checks without pause, 256 after one pause each, 256 after four
// pauses each, then either one yield (not patient) or 256 checks after sixteen pauses each
// (patient). Returns true as soon as check returns true, false when the schedule ran out.
// checksDone, when given, receives the number of checks made.
bool MSpinSchedule(bool patient, bool (*check)(void* context), void* context, int32_t* checksDone = nullptr);

class MSpinWait
{
public:
    MSpinWait(const std::atomic<int32_t>* watched, const std::atomic<int32_t>* expected)
        : m_watched(watched), m_expected(expected)
    {}

    // Returns when a check finds the watched value different from the expected one, or when
    // the schedule ends without such a check; the caller tests its condition and calls again.
    // The result is the number of checks made.
    int32_t Wait(bool patient);

private:
    const std::atomic<int32_t>* m_watched;
    const std::atomic<int32_t>* m_expected;
};
