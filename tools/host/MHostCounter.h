#pragma once

// The host's side of the preloaded counter (tools/counter): what a plug-in allocates and how
// often it waits inside the calls a thread counts. Present only when the counter library was
// preloaded into the process (LD_PRELOAD); without it nothing is counted.

#include <cstdint>

struct MHostCounts
{
    int64_t allocations = 0;
    int64_t frees = 0;
    int64_t waits = 0;
    bool Any() const { return allocations != 0 || frees != 0 || waits != 0; }
};

namespace MHostCounter
{
bool Available();
// Counting on and off for the calling thread; End gives what was counted since Begin.
void Begin();
MHostCounts End();
// Counting off on this thread while it lives: the host's own code inside a counted call.
class Pause
{
public:
    Pause();
    ~Pause();
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;

private:
    int m_was = 0;
};
// The file name of the counter library, which the build puts beside the host program.
constexpr const char* kLibraryName = "libthrumwell-counter.so";
} // namespace MHostCounter
