#pragma once

// The audio thread's way into a plug-in's processing and state locks in one step.
//
// Trying two locks and releasing them costs four atomic read-modify-writes a block. The gate
// costs one: the block announces itself (inBlock, a sequentially consistent store: the locked
// exchange) and then looks for lock holders (writers); every other acquisition of the
// plug-in's locks goes through MGatedLock, which counts itself a writer and then looks for a
// running block. Whichever of the two comes second sees the other: a block that finds a writer
// takes the busy road (it never waits); a writer that finds a block waits for its end (it is
// never on the audio thread) or, when only trying, fails.
//
// The block's own thread may take the gated locks inside the block (a plug-in step that takes
// StateLock): no writer holds them then, so such an acquisition goes straight to the lock.
// Locks that are not the plug-in's own gated pair (a test's counting lock) are tried as before.

#include "core/threads/MLock.h"
#include "core/threads/MSpinWait.h"

#include <atomic>
#include <cstdint>
#include <memory>

class MBlockGate
{
public:
    // Audio thread, at the block start: false (and nothing held) when a lock holder is active.
    bool EnterBlock()
    {
        // The id before the flag: seeing the flag, the id is the block's.
        ClaimBlockThread();
        m_inBlock.store(1);
        if (m_writers.load() == 0) [[likely]]
            return true;
        m_inBlock.store(0, std::memory_order_release);
        return false;
    }
    void LeaveBlock() { m_inBlock.store(0, std::memory_order_release); }

    // MGatedLock's side.
    bool WriterEnter(bool wait);
    void WriterLeave() { m_writers.fetch_sub(1, std::memory_order_release); }
    // A lock holder is there, or one waiting for the running block's end: the next block
    // takes the busy road.
    bool HasWriters() const { return m_writers.load(std::memory_order_acquire) != 0; }
    // The host's process call, before it reads the block's values: the thread inside it is the
    // audio thread from the block's first value on, whichever thread ran the last block (hosts
    // run an instance's blocks on several threads in turn).
    void ClaimBlockThread()
    {
        const uint64_t thread = ThreadIdentity();
        // Only when the host moves the blocks to another thread.
        if (m_blockThread.load(std::memory_order_relaxed) != thread) [[unlikely]]
            m_blockThread.store(thread, std::memory_order_relaxed);
    }
    // True on the thread of the last process call (in a block or between two): the host's
    // audio thread, whose calls between blocks come in the blocks' order.
    bool OnBlockThread() const { return m_blockThread.load(std::memory_order_relaxed) == ThreadIdentity(); }
    // A block runs now, on whatever thread.
    bool BlockRunning() const { return m_inBlock.load(std::memory_order_acquire) != 0; }
    // True on the thread that is inside a block of this gate.
    bool InsideBlock() const
    {
        return m_inBlock.load(std::memory_order_acquire) != 0 &&
               m_blockThread.load(std::memory_order_relaxed) == ThreadIdentity();
    }

private:
    // Tells threads apart: the thread's control block, one register read where there is one.
    static uint64_t ThreadIdentity()
    {
#if defined(__GNUC__) && defined(__x86_64__)
        return reinterpret_cast<uint64_t>(__builtin_thread_pointer());
#else
        return MGetCurrentThreadId();
#endif
    }

    std::atomic<int32_t> m_inBlock{0};
    std::atomic<uint32_t> m_writers{0};
    std::atomic<uint64_t> m_blockThread{0};
};

// A plug-in lock behind the gate: any lock (critical section, reader-writer lock) wrapped.
class MGatedLock : public MLock
{
public:
    MGatedLock(MBlockGate& gate, std::unique_ptr<MLock> inner) : m_gate(gate), m_inner(std::move(inner)) {}

    bool Acquire(bool wait, int32_t mode, bool patient) override;
    void Release(int32_t mode) override;

private:
    MBlockGate& m_gate;
    std::unique_ptr<MLock> m_inner;
    // Acquisitions by the block's own thread inside the block (only that thread counts).
    int32_t m_insideBlock = 0;
};
