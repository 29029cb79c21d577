/*
 * Looks up four counting functions by name in the running process during static initialisation and
 * forwards to them, so nothing here links against the counter library. When they are absent, Begin
 * and Pause do nothing and End returns zeros.
 */
#include "MHostCounter.h"

#include <dlfcn.h>

namespace
{
struct Counts
{
    // The looked-up end function fills this through a pointer, so field order and types must match
    // what it writes.
    int64_t allocations, frees, waits;
};

// Looked up once, before any thread counts (dlsym may allocate).
struct Entries
{
    void (*begin)() = nullptr;
    void (*end)(Counts*) = nullptr;
    int (*pause)() = nullptr;
    void (*resume)(int) = nullptr;
    Entries()
    {
        begin = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "ThrumwellCounterBegin"));
        end = reinterpret_cast<void (*)(Counts*)>(dlsym(RTLD_DEFAULT, "ThrumwellCounterEnd"));
        pause = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, "ThrumwellCounterPause"));
        resume = reinterpret_cast<void (*)(int)>(dlsym(RTLD_DEFAULT, "ThrumwellCounterResume"));
        // All four or none: one missing name clears the rest, so a test of any single pointer
        // answers for the whole set.
        if (!begin || !end || !pause || !resume)
            begin = nullptr, end = nullptr, pause = nullptr, resume = nullptr;
    }
};
const Entries g_entries;
} // namespace

bool MHostCounter::Available()
{
    return g_entries.begin != nullptr;
}

void MHostCounter::Begin()
{
    if (g_entries.begin)
        g_entries.begin();
}

MHostCounts MHostCounter::End()
{
    MHostCounts result;
    if (!g_entries.end)
        return result;
    Counts counts{};
    g_entries.end(&counts);
    result.allocations = counts.allocations;
    result.frees = counts.frees;
    result.waits = counts.waits;
    return result;
}

MHostCounter::Pause::Pause()
{
    if (g_entries.pause)
        m_was = g_entries.pause();
}

MHostCounter::Pause::~Pause()
{
    if (g_entries.resume)
        g_entries.resume(m_was);
}
