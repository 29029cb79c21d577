#pragma once

// The audio thread's way into a plug-in's processing and state locks in one step.
//
// Trying two locks and releasing them costs four atomic read-modify-writes a block. The gate
// costs one at most: the block announces itself (inBlock) and then looks for lock holders
// (writers); every other acquisition of the plug-in's locks goes through MGatedLock, which
// counts itself a writer and then looks for a running block. Whichever of the two comes second
// sees the other: a block that finds a writer takes the busy road (it never waits); a writer
// that finds a block waits for its end (it is never on the audio thread) or, when only trying,
// fails.
//
// BIASED BLOCKS. The two sides need a full fence each between their announcement and their
// look at the other; on the audio thread that is the locked exchange. After a stretch of blocks
// with no writer the gate leans towards the blocks: they announce themselves with a plain store
// and a compiler barrier only, and the first writer that comes pays for both sides. It pins the
// gate (a bit in the writers word that every later block sees), then runs membarrier (the
// process's threads each pass a full fence), and only then looks for a running block. A block
// that finds the pin takes the locked road again until the next quiet stretch. Every writer
// that finds the gate leaning runs the fence itself, except a try on a thread that has run
// blocks: the audio thread never makes the system call, its try fails (the host value queues)
// and the block that follows takes the pin. Where the kernel lacks membarrier the gate
// never leans.
//
// THE STEADY MARK. The writer count only grows, so a block that enters with the count an earlier
// block marked (MarkSteady) knows that no writer took the locks since: whatever is written only
// under them is as that block found it. Code that writes such state without the locks counts
// itself a writer afterwards (NoteWriter); a block that takes any other road, or takes a gated
// lock itself, forgets the mark.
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
    // Blocks with no writer arrival after which blocks enter without a locked instruction.
    static constexpr int32_t kQuietBlocksToLean = 64;

    // Audio thread, at the block start: false (and nothing held) when a lock holder is active.
    // Inline for the usual block (its thread as before, the gate leaning, no writer): a plain
    // store and a load; anything else goes the full way, which starts over.
    bool EnterBlock()
    {
        if (EnterLeaning([this](uint64_t writers) {
                if ((writers & (kHolderMask | kPin)) != 0)
                    return false;
                m_enteredWriters = writers;
                return true;
            })) [[likely]]
            return true;
        return EnterBlockFully();
    }
    void LeaveBlock() { m_inBlock.store(0, std::memory_order_release); }

    // Audio thread: enters (true) only when the gate leans and the writer count is the one the
    // last MarkSteady kept; false, having entered nothing, otherwise.
    bool EnterSteadyBlock()
    {
        // The mark has no holder and no pin: equal, the gate is free as well.
        return EnterLeaning([this](uint64_t writers) { return writers == m_steadyWriters; });
    }
    // Audio thread, inside a block entered by EnterBlock: keeps the count it entered with.
    void MarkSteady() { m_steadyWriters = m_enteredWriters; }
    // Audio thread: the next EnterSteadyBlock fails until a block marks again.
    void ForgetSteady() { m_steadyWriters = kNoMark; }
    bool IsMarkedSteady() const { return m_steadyWriters != kNoMark; }
    // Any thread, after writing state the steady mark covers without taking the locks.
    void NoteWriter() { m_writers.fetch_add(kArrival); }

    // MGatedLock's side.
    bool WriterEnter(bool wait);
    void WriterLeave() { m_writers.fetch_sub(1, std::memory_order_release); }
    // True on the thread that is inside a block of this gate.
    bool InsideBlock() const;
    // Whether blocks enter with plain stores now (the writers pay the fence).
    bool IsLeaning() const { return (m_mode.load() & kModeMask) != kFair; }
    // Whether this process can lean (membarrier is there).
    static bool CanLean();

private:
    // m_mode: the state in the low bits, the number of the leaning stretch above them (so a
    // writer's late step cannot mark a later stretch as fenced).
    enum : uint32_t
    {
        kFair = 0,    // blocks use the locked exchange
        kLeaning = 1, // blocks use plain stores; a writer must pin and fence
        kFenced = 2,  // pinned and fenced: writers look at inBlock directly
        kModeMask = 3,
        kStretch = 4,
    };
    // m_writers: holders in the low bits, the pin, arrivals counted in the high half.
    static constexpr uint64_t kHolderMask = 0x7fffffffu;
    static constexpr uint64_t kPin = 0x80000000u;
    static constexpr uint64_t kArrival = uint64_t(1) << 32;
    // Every holder bit set: no count a block enters with.
    static constexpr uint64_t kNoMark = kHolderMask;

    // The block announces itself with a plain store on a leaning gate, from its own thread, and
    // stays (true) when accept takes the writers word; otherwise it withdraws (false), as it does
    // when the gate does not lean.
    template <typename Accept> [[gnu::always_inline]] bool EnterLeaning(Accept accept)
    {
        if (m_blockThread.load(std::memory_order_relaxed) == ThreadIdentity() &&
            (m_mode.load(std::memory_order_relaxed) & kModeMask) != kFair) [[likely]]
        {
            m_inBlock.store(1, std::memory_order_release);
            // A compiler barrier only: the writer's fence stands in for this side's.
            std::atomic_signal_fence(std::memory_order_seq_cst);
            if (accept(m_writers.load(std::memory_order_acquire))) [[likely]]
                return true;
            m_inBlock.store(0, std::memory_order_release);
        }
        return false;
    }
    bool EnterBlockFully();
    bool EnterFair(uint64_t writers);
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
    std::atomic<uint32_t> m_mode{kFair};
    std::atomic<uint64_t> m_writers{0};
    std::atomic<uint64_t> m_blockThread{0};
    // The audio thread's own: the arrivals it last saw and the quiet blocks since.
    uint32_t m_arrivalsSeen = 0;
    int32_t m_quietBlocks = 0;
    // The count the current block entered with, and the one the steady mark keeps.
    uint64_t m_enteredWriters = 0;
    uint64_t m_steadyWriters = kNoMark;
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
