#include "core/memory/MBlockPool.h"

#include "core/errors/MException.h"
#include "core/memory/MBuffer.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace
{

[[noreturn]] void RaiseOutOfMemory()
{
    throw MException(MString(), "Out of memory.", 0);
}

} // namespace

MBlockPool::MBlockPool(int32_t blockSize, int32_t chunkSize)
{
    if (blockSize < 8)
        blockSize = 8;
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
        uint8_t* previous;
        std::memcpy(&previous, chunk, sizeof(previous));
        std::free(chunk);
        chunk = previous;
    }
}

void* MBlockPool::Allocate()
{
    MLockGuard guard(m_lock);
    return TakeOne_Locked();
}

void* MBlockPool::TakeChain(int32_t count)
{
    MLockGuard guard(m_lock);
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
    MLockGuard guard(m_lock);
    PushChain_Locked(first, last);
}

void MBlockPool::PushChain_Locked(void* first, void* last)
{
    SetChainNext(last, m_freeList);
    m_freeList = first;
}

void* MBlockPool::TakeOne_Locked()
{
    if (m_freeList)
    {
        void* block = m_freeList;
        m_freeList = ChainNext(block);
        return block;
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
    void* block = m_next;
    m_next += m_blockSize;
    return block;
}

void MBlockPool::Free(void* block)
{
    FreeChain(block, block);
}

int32_t MBlockPool::GetChunkCount()
{
    MLockGuard guard(m_lock);
    int32_t count = 0;
    for (uint8_t* chunk = m_chunks; chunk;)
    {
        ++count;
        std::memcpy(&chunk, chunk, sizeof(chunk));
    }
    return count;
}

MBlockPool& MBlockPool::BufferPool()
{
    // Never destroyed: static settings trees (the resource registry's among them) give their
    // buffer objects back during exit, after a static pool would be gone.
    static MBlockPool* pool = new MBlockPool(static_cast<int32_t>(sizeof(MBuffer)), 4096);
    return *pool;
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
