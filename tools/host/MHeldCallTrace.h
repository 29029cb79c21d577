#pragma once

// Where the host's GUI thread was held: while a call into the plug-in (a turn's idle) runs
// longer than a bound, a watcher thread takes the stack of the thread that made the call, so
// that a test which finds a held turn can say where it was held (a sync, a round trip, a paint)
// instead of only how long. A few samples 100 ms apart while the call lasts; the longest call's are
// kept. The signal that takes a sample ends a sleep of that thread early (as any signal does).
// A ThreadSanitizer build keeps the lengths only: no stack is sampled in a signal there.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

class MHeldCallTrace
{
public:
    // The calling thread is the one whose calls are traced; a call held past boundMs is sampled.
    explicit MHeldCallTrace(int64_t boundMs);
    ~MHeldCallTrace();
    MHeldCallTrace(const MHeldCallTrace&) = delete;
    MHeldCallTrace& operator=(const MHeldCallTrace&) = delete;

    // Around each call, on the traced thread.
    void Begin();
    void End();
    // The longest held call since the last Clear: its length and its stacks, one frame a line as
    // module+offset (for addr2line); empty when no call was held.
    std::string Report() const;
    void Clear();

    // The stack of a thread of this process as it is now, one frame a line as in Report: for a
    // test that gave up waiting for that thread. The calling thread's own is taken directly.
    // Under ThreadSanitizer a line that says none was taken.
    static std::string StackOf(pthread_t thread);

private:
    struct Call
    {
        int64_t lengthMs = 0;
        std::vector<std::vector<void*>> stacks;
    };
    void Watch();
    const int64_t m_boundMs;
    unsigned long m_thread;
    std::atomic<int64_t> m_began{0}; // ms of the running call's start, 0 none
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex; // the calls below; never taken by the traced thread in a call
    Call m_current, m_longest;
    std::thread m_watcher;
};
