#pragma once

// Fixed-size block pools for objects made and destroyed in large numbers (the buffer objects
// of variants, the item and attribute nodes of settings trees). Blocks are 8-byte aligned. Blocks are carved
// from chunks that are given back only when the pool is destroyed; freed blocks are reused first.
//
// Freed memory is kept as runs of neighbouring blocks (the first block of a run holds the next
// run and the run's length), so a whole tree given back in the order it was built comes back
// as long runs, and the next tree is built in memory that is walked forwards, not chased
// through one link per block.

#include "core/threads/MLock.h"

#include <cstdint>
#include <cstring>

class MBuffer;

class MBlockPool
{
public:
    // blockSize at least 16 (a free block holds the run link and length), rounded up to 8;
    // chunkSize large enough for the chunk's header room and one block.
    MBlockPool(int32_t blockSize, int32_t chunkSize);
    ~MBlockPool();
    MBlockPool(const MBlockPool&) = delete;
    MBlockPool& operator=(const MBlockPool&) = delete;

    // A block of the pool's size, contents undefined; throws "Out of memory.".
    void* Allocate();
    // Gives a block back; null does nothing.
    void Free(void* block);

    // Many blocks at once under one lock, so that building or tearing down a large structure
    // does not lock per block. A chain links its blocks through their first 8 bytes
    // (ChainNext, SetChainNext); the last link is null. TakeChain hands out count blocks;
    // FreeChain gives back first..last.
    void* TakeChain(int32_t count);
    void FreeChain(void* first, void* last);
    static void* ChainNext(const void* block)
    {
        void* next;
        std::memcpy(&next, block, sizeof(next));
        return next;
    }
    static void SetChainNext(void* block, void* next) { std::memcpy(block, &next, sizeof(next)); }

    // Neighbouring blocks at once: TakeRun hands out up to most (at least 1) blocks that follow
    // each other at GetBlockSize() steps and sets count; FreeRuns gives back a list of runs
    // made with SetRun (first..last linked through their run links).
    void* TakeRun(int32_t most, int32_t& count);
    void FreeRuns(void* first, void* last);
    static void SetRun(void* block, void* next, int64_t count)
    {
        SetChainNext(block, next);
        std::memcpy(static_cast<char*>(block) + sizeof(void*), &count, sizeof(count));
    }

    int32_t GetBlockSize() const { return m_blockSize; }
    int32_t GetChunkSize() const { return m_chunkSize; }
    int32_t GetChunkCount();

    // The process-wide pool of buffer objects (4096-byte chunks).
    static MBlockPool& BufferPool();
    // A buffer object from that pool, set to no data, size 0, not borrowed; give it back
    // with FreeBuffer.
    static MBuffer* AllocateBuffer();
    static void FreeBuffer(MBuffer* buffer);

private:
    void* TakeOne_Locked();
    void* TakeRun_Locked(int32_t most, int32_t& count);
    void PushChain_Locked(void* first, void* last);
    static int64_t RunLength(const void* block)
    {
        int64_t count;
        std::memcpy(&count, static_cast<const char*>(block) + sizeof(void*), sizeof(count));
        return count;
    }

    int32_t m_blockSize;
    int32_t m_chunkSize;
    uint8_t* m_chunks = nullptr; // newest chunk; its first 8 bytes point to the one before
    uint8_t* m_next = nullptr;   // next never-used block of the newest chunk
    uint8_t* m_end = nullptr;    // m_next must stay below this
    void* m_freeList = nullptr;  // most recently freed run (see SetRun)
    MCriticalSection m_lock;
};
