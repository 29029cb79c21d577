/*
 * Hands out blocks aligned to 32 bytes and keeps returned ones for reuse, on one list per size
 * class and one more for requests above 65536 bytes. Each list has its own lock, so requests of
 * different classes don't wait for each other. Allocate turns to the heap only when its list has
 * no block that fits, and Free puts a block back on the list its class names.
 */
#include "core/memory/MSmallBlockAllocator.h"

#include "core/errors/MException.h"

#include <cstdlib>
#include <cstring>

namespace
{

[[noreturn]] void RaiseOutOfMemory()
{
    throw MException(MString(), "Out of memory.", 0);
}

void* AllocateAligned(int64_t size)
{
    // aligned_alloc wants a multiple of the alignment.
    size_t bytes = (static_cast<size_t>(size) + 31) & ~size_t(31);
    void* data = std::aligned_alloc(32, bytes == 0 ? 32 : bytes);
    if (!data)
        RaiseOutOfMemory();
    return data;
}

} // namespace

// Only blocks on the lists are freed; one still held by a caller is on none of them.
MSmallBlockAllocator::~MSmallBlockAllocator()
{
    ReleaseFreeLists();
}

void MSmallBlockAllocator::ReleaseFreeLists()
{
    for (List& list : m_lists)
    {
        MSmallBlock* block;
        {
            // Detach under the lock, free outside it: the heap is not called with a list held.
            MLockGuard guard(list.lock);
            block = list.blocks.DetachAll();
        }
        while (block)
        {
            MSmallBlock* next = block->next;
            std::free(block->data);
            delete block;
            block = next;
        }
    }
}

int32_t MSmallBlockAllocator::ClassOfSize(int64_t size)
{
    // The request rounded up to 2^m; the class is (m - 7) / 2, so the block sizes are the
    // powers of four from 256 to 65536.
    int32_t m = 0;
    while ((int64_t(1) << m) < size)
        ++m;
    // 300 bytes give m = 9 and class 1, a block of 1024; 256 gives m = 8 and class 0. Sizes up to
    // 32 come out negative and are raised to class 0.
    int32_t sizeClass = (m - 7) / 2;
    return sizeClass < 0 ? 0 : sizeClass;
}

MSmallBlock* MSmallBlockAllocator::NewBlock(int32_t sizeClass, int64_t capacity)
{
    auto* block = new MSmallBlock;
    try
    {
        block->data = AllocateAligned(capacity);
    }
    catch (...)
    {
        delete block;
        throw;
    }
    block->sizeClass = sizeClass;
    block->capacity = static_cast<int32_t>(capacity);
    return block;
}

MSmallBlock* MSmallBlockAllocator::Allocate(int64_t size)
{
    // A block's capacity is kept in 32 bits, so a larger size could not be recorded.
    if (size < 0 || size > INT32_MAX)
        RaiseOutOfMemory();
    if (size <= 65536)
    {
        int32_t sizeClass = ClassOfSize(size);
        List& list = m_lists[sizeClass];
        MLockGuard guard(list.lock);
        // Blocks of one class share one capacity, so the first will do. It still holds the bytes
        // of its last use.
        if (MSmallBlock* block = list.blocks.first)
        {
            list.blocks.Remove(block);
            return block;
        }
        return NewBlock(sizeClass, int64_t(256) << (2 * sizeClass));
    }
    List& list = m_lists[kClasses];
    MLockGuard guard(list.lock);
    if (list.blocks.IsEmpty())
        return NewBlock(kLargeClass, size);
    // The first block that is large enough wins, not the tightest; the largest is tracked in case
    // none is.
    MSmallBlock* chosen = nullptr;
    MSmallBlock* largest = list.blocks.first;
    for (MSmallBlock* block = list.blocks.first; block; block = block->next)
    {
        if (block->capacity >= size)
        {
            chosen = block;
            break;
        }
        if (block->capacity > largest->capacity)
            largest = block;
    }
    if (chosen)
    {
        list.blocks.Remove(chosen);
        return chosen;
    }
    // None is large enough: grow the largest, which wastes the least of what was made.
    void* data = AllocateAligned(size);
    // The new memory is already in hand, so a failed allocation throws with the list and its
    // blocks unchanged. With 70000 and 90000 free and 100000 wanted, the 90000 block grows, and
    // its old bytes fit because its capacity is below size.
    list.blocks.Remove(largest);
    std::memcpy(data, largest->data, static_cast<size_t>(largest->capacity));
    std::free(largest->data);
    largest->data = data;
    largest->capacity = static_cast<int32_t>(size);
    return largest;
}

void MSmallBlockAllocator::Free(MSmallBlock** holder)
{
    if (!holder || !*holder)
        return;
    MSmallBlock* block = *holder;
    // A foreign block never enters a list, so Allocate can't hand it out.
    if (block->sizeClass == kForeignClass)
        return;
    List& list =
        ListOf(block->sizeClass < 0 || block->sizeClass >= kClasses ? kLargeClass : block->sizeClass);
    MLockGuard guard(list.lock);
    list.blocks.PushFront(block);
}

int32_t MSmallBlockAllocator::GetFreeCount(int32_t sizeClass)
{
    List& list = ListOf(sizeClass);
    MLockGuard guard(list.lock);
    // Other threads may change the count as soon as the lock is released.
    return list.blocks.count;
}

MSmallBlockAllocator& MSmallBlockAllocator::Global()
{
    static MSmallBlockAllocator allocator;
    return allocator;
}
