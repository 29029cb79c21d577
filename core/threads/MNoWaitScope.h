#pragma once

// Marks the calling thread, while a scope lives, as one that must never wait for a lock: the
// audio thread inside a block, and the host calls that may come from it. Code shared with
// threads that may wait (a parameter setter that the editor, the host and the audio thread
// all call) asks Active() and takes its non-waiting road there: it tries the lock and, when
// the lock is busy, leaves the work for the next thread that holds it. Scopes nest.

#include <cstdint>

class MNoWaitScope
{
public:
    MNoWaitScope() { ++t_depth; }
    ~MNoWaitScope() { --t_depth; }
    MNoWaitScope(const MNoWaitScope&) = delete;
    MNoWaitScope& operator=(const MNoWaitScope&) = delete;

    static bool Active() { return t_depth > 0; }

private:
    [[gnu::tls_model("initial-exec")]] static inline thread_local int32_t t_depth = 0;
};
