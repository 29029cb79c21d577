#include "plugin/frame/MBlockGate.h"

#include "core/threads/MSpinWait.h"

#if defined(__linux__)
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace
{
bool RegisterFences()
{
#if defined(__linux__) && defined(__NR_membarrier)
    const long commands = syscall(__NR_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
    if (commands < 0 || !(commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED))
        return false;
    return syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
#else
    return false;
#endif
}

// Every running thread of the process passes a full fence before this returns.
bool FenceEveryThread()
{
#if defined(__linux__) && defined(__NR_membarrier)
    return syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0;
#else
    return false;
#endif
}
// Set on a thread once it ran a block: such a thread never makes the fence's system call.
// Initial-exec: no allocation on a new audio thread's first access (see MGetCurrentThreadId).
[[gnu::tls_model("initial-exec")]] thread_local bool tRunsBlocks = false;
} // namespace

bool MBlockGate::CanLean()
{
    static const bool registered = RegisterFences();
    return registered;
}

bool MBlockGate::EnterBlockFully()
{
    // The id before the flag (a release store in both roads): seeing the flag, the id is the
    // block's.
    const uint64_t thread = ThreadIdentity();
    if (m_blockThread.load(std::memory_order_relaxed) != thread)
    {
        // Only when the host moves the blocks to another thread (a thread-local write may be
        // a library call in a shared object).
        m_blockThread.store(thread, std::memory_order_relaxed);
        tRunsBlocks = true;
    }
    if ((m_mode.load(std::memory_order_relaxed) & kModeMask) != kFair)
    {
        m_inBlock.store(1, std::memory_order_release);
        // A compiler barrier only: the writer's fence stands in for this side's.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        const uint64_t writers = m_writers.load(std::memory_order_acquire);
        if ((writers & (kHolderMask | kPin)) == 0)
        {
            m_enteredWriters = writers;
            return true;
        }
        m_inBlock.store(0, std::memory_order_release);
        if (!(writers & kPin))
            return false;
        // A writer pinned the gate: back to the locked road, in the same stretch.
        m_mode.store(m_mode.load(std::memory_order_relaxed) & ~uint32_t(kModeMask));
        m_writers.fetch_and(~kPin);
        m_arrivalsSeen = uint32_t(writers >> 32);
        m_quietBlocks = 0;
    }
    // Sequentially consistent store and load: a writer's count and this flag cannot both be
    // missed (see the header).
    m_inBlock.store(1);
    return EnterFair(m_writers.load());
}

bool MBlockGate::EnterFair(uint64_t writers)
{
    if ((writers & kHolderMask) != 0)
    {
        m_inBlock.store(0, std::memory_order_release);
        m_quietBlocks = 0;
        return false;
    }
    // A pin that came after the gate was fair again (its writer fenced anyway).
    if (writers & kPin)
        m_writers.fetch_and(~kPin);
    m_enteredWriters = writers & ~kPin;
    const uint32_t arrivals = uint32_t(writers >> 32);
    if (arrivals != m_arrivalsSeen)
    {
        m_arrivalsSeen = arrivals;
        m_quietBlocks = 0;
    }
    else if (++m_quietBlocks >= kQuietBlocksToLean && CanLean())
    {
        m_quietBlocks = 0;
        m_mode.store((m_mode.load(std::memory_order_relaxed) & ~uint32_t(kModeMask)) + kStretch + kLeaning);
        // A writer that still saw the gate fair counted itself before the store above: this
        // load sees its count, and the plain loads of the leaning blocks see no less.
        m_arrivalsSeen = uint32_t(m_writers.load() >> 32);
    }
    return true;
}

bool MBlockGate::InsideBlock() const
{
    return m_inBlock.load(std::memory_order_acquire) != 0 &&
           m_blockThread.load(std::memory_order_relaxed) == ThreadIdentity();
}

bool MBlockGate::WriterEnter(bool wait)
{
    m_writers.fetch_add(kArrival + 1);
    const uint32_t mode = m_mode.load();
    if ((mode & kModeMask) == kLeaning)
    {
        // Pin, then fence: a block that starts later sees the pin and goes back to the locked
        // road; one that started earlier shows in inBlock now.
        m_writers.fetch_or(kPin);
        if (!wait && tRunsBlocks)
        {
            // The audio thread never runs the fence (a system call): its try (a host value
            // inside the host's process call) fails and queues; the block that follows takes
            // the pin and the locked road, so the value still lands in that block.
            WriterLeave();
            return false;
        }
        if (FenceEveryThread())
        {
            uint32_t expected = mode;
            m_mode.compare_exchange_strong(expected, (mode & ~uint32_t(kModeMask)) | kFenced);
        }
        else
        {
            // Cannot happen once registered; without the fence only the block's answer to the
            // pin (the locked road again) makes inBlock safe to read.
            while ((m_mode.load() & kModeMask) != kFair)
            {
                if (!wait)
                {
                    WriterLeave();
                    return false;
                }
                MYieldProcessor();
            }
        }
    }
    while (m_inBlock.load() != 0)
    {
        if (!wait)
        {
            WriterLeave();
            return false;
        }
        MYieldProcessor();
    }
    return true;
}

bool MGatedLock::Acquire(bool wait, int32_t mode, bool patient)
{
    if (m_gate.InsideBlock())
    {
        // No writer holds the lock while the block runs: the lock is free for its thread. What
        // it writes under the lock is no writer's arrival: the steady mark goes instead.
        if (!m_inner->Acquire(wait, mode, patient))
            return false;
        m_gate.ForgetSteady();
        ++m_insideBlock;
        return true;
    }
    if (!m_gate.WriterEnter(wait))
        return false;
    if (m_inner->Acquire(wait, mode, patient))
        return true;
    m_gate.WriterLeave();
    return false;
}

void MGatedLock::Release(int32_t mode)
{
    // Other threads never read the count: InsideBlock is false for them.
    const bool inside = m_gate.InsideBlock() && m_insideBlock > 0;
    m_inner->Release(mode);
    if (inside)
        --m_insideBlock;
    else
        m_gate.WriterLeave();
}
