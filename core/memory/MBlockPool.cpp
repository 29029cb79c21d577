#include "core/memory/MBlockPool.h"

#include "core/errors/MException.h"
#include "core/memory/MBuffer.h"
#include "core/memory/MLastingObject.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace
{

// The pool's lock for one short step: taken directly, the cheapest way (blocks are often
// taken and given back one at a time).
class Held
{
public:
    explicit Held(MCriticalSection& lock) : m_lock(lock) { m_lock.Enter(); }
    ~Held() { m_lock.Leave(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    MCriticalSection& m_lock;
};

[[noreturn]] void RaiseOutOfMemory()
{
    throw MException(MString(), "Out of memory.", 0);
}

// The chunk made before this one: the link at the chunk's start.
uint8_t* PreviousChunk(const uint8_t* chunk)
{
    uint8_t* previous;
    std::memcpy(&previous, chunk, sizeof(previous));
    return previous;
}

} // namespace

MBlockPool::MBlockPool(int32_t blockSize, int32_t chunkSize)
{
    if (blockSize < 16)
        blockSize = 16;
    blockSize = (blockSize + 7) & ~7;
    // A chunk keeps eight block sizes in front of its first block (the chunk link lives there).
    if (chunkSize / blockSize < 9)
        throw MException(MString(), "Invalid block pool size.", 2);
    m_blockSize = blockSize;
    m_chunkSize = chunkSize;
}

MBlockPool::~MBlockPool()
{
    uint8_t* chunk = m_chunks;
    while (chunk)
    {
        uint8_t* previous = PreviousChunk(chunk);
        std::free(chunk);
        chunk = previous;
    }
}

void* MBlockPool::Allocate()
{
    Held held(m_lock);
    return TakeOne_Locked();
}

void* MBlockPool::TakeChain(int32_t count)
{
    Held held(m_lock);
    void* first = nullptr;
    void* last = nullptr;
    try
    {
        for (int32_t i = 0; i < count; ++i)
        {
            void* block = TakeOne_Locked();
            SetChainNext(block, first);
            first = block;
            if (!last)
                last = block;
        }
    }
    catch (...)
    {
        // Out of memory part-way: the blocks taken so far go back rather than leak.
        if (first)
            PushChain_Locked(first, last);
        throw;
    }
    return first;
}

void MBlockPool::FreeChain(void* first, void* last)
{
    if (!first)
        return;
    Held held(m_lock);
    PushChain_Locked(first, last);
}

void MBlockPool::PushChain_Locked(void* first, void* last)
{
    // Each block of a chain is a run of one.
    for (void* block = first;;)
    {
        void* next = block == last ? m_freeList : ChainNext(block);
        SetRun(block, next, 1);
        if (block == last)
            break;
        block = next;
    }
    m_freeList = first;
}

void* MBlockPool::TakeOne_Locked()
{
    int32_t count;
    return TakeRun_Locked(1, count);
}

void* MBlockPool::TakeRun(int32_t most, int32_t& count)
{
    Held held(m_lock);
    return TakeRun_Locked(most < 1 ? 1 : most, count);
}

void MBlockPool::FreeRuns(void* first, void* last)
{
    if (!first)
        return;
    Held held(m_lock);
    SetChainNext(last, m_freeList);
    m_freeList = first;
}

void* MBlockPool::TakeRun_Locked(int32_t most, int32_t& count)
{
    if (m_freeList)
    {
        // The front of the newest run; what is left of it stays a run.
        auto* run = static_cast<uint8_t*>(m_freeList);
        void* next = ChainNext(run);
        const int64_t length = RunLength(run);
        count = length > most ? most : int32_t(length);
        if (length > count)
        {
            m_freeList = run + int64_t(count) * m_blockSize;
            SetRun(m_freeList, next, length - count);
        }
        else
            m_freeList = next;
        return run;
    }
    if (!m_next || m_next >= m_end)
    {
        auto* chunk = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(m_chunkSize)));
        if (!chunk)
            RaiseOutOfMemory();
        std::memcpy(chunk, &m_chunks, sizeof(m_chunks));
        m_chunks = chunk;
        m_next = chunk + 8 * m_blockSize;
        m_end = chunk + m_chunkSize - m_blockSize + 1;
    }
    const int64_t room = (m_end - m_next + m_blockSize - 1) / m_blockSize;
    count = room > most ? most : int32_t(room);
    void* block = m_next;
    m_next += int64_t(count) * m_blockSize;
    return block;
}

void MBlockPool::Free(void* block)
{
    FreeChain(block, block);
}

int32_t MBlockPool::GetChunkCount()
{
    Held held(m_lock);
    int32_t count = 0;
    for (uint8_t* chunk = m_chunks; chunk; chunk = PreviousChunk(chunk))
        ++count;
    return count;
}

MBlockPool& MBlockPool::BufferPool()
{
    // Lasting: static settings trees (the resource registry's among them) give their buffer
    // objects back during exit, after a static pool would be gone.
    static constinit MLastingObject<MBlockPool> pool;
    return pool.Get([] { return new MBlockPool(static_cast<int32_t>(sizeof(MBuffer)), 4096); });
}

MBuffer* MBlockPool::AllocateBuffer()
{
    return new (BufferPool().Allocate()) MBuffer();
}

void MBlockPool::FreeBuffer(MBuffer* buffer)
{
    if (!buffer)
        return;
    buffer->~MBuffer();
    BufferPool().Free(buffer);
}
