#pragma once
// The lock of a cascade block. It is only ever tried, so the audio thread never waits: a
// busy lock makes the kernel filter from the weights it has. Zero is unlocked, so a
// zero-filled block holds an unlocked lock. The operations are compiled once at the baseline
// (every build calls them out of line, so no inline code is shared between builds).

#include <atomic>
#include <cstdint>

class IirTryLock
{
public:
    bool TryLockExclusive();
    void UnlockExclusive();

private:
    std::atomic<uint32_t> m_state{0};
};
static_assert(sizeof(IirTryLock) == 4);
