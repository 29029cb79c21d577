/*
 * Does the untyped storage work behind the array templates, moving elements as raw bytes between
 * inline room and heap. The capacity alone tells where elements live: 1 to inlineRoom means inside
 * the array object, more means a heap block. Pointer and capacity must therefore change together.
 */
#include "core/containers/MArray.h"

#include "core/errors/MException.h"

#include <bit>
#include <cstdlib>

namespace
{
constexpr size_t kAlignment = 32;

size_t AlignedSize(size_t bytes)
{
    // Rounds up to a multiple of the alignment, as aligned_alloc expects: 33 bytes become 64.
    return (bytes + kAlignment - 1) & ~(kAlignment - 1);
}

size_t BlockBytes(int32_t n, size_t elementSize)
{
    return size_t(n) * elementSize;
}
} // namespace

void* MArrayAllocate(size_t bytes, bool aligned)
{
    // malloc(0) may return null, which the check below would take for a failure.
    if (bytes == 0)
        bytes = 1;
    void* block = aligned ? std::aligned_alloc(kAlignment, AlignedSize(bytes)) : std::malloc(bytes);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void* MArrayReallocate(void* block, size_t oldBytes, size_t newBytes, bool aligned)
{
    if (!block)
        return MArrayAllocate(newBytes, aligned);
    if (newBytes == 0)
        newBytes = 1;
    if (!aligned)
    {
        void* grown = std::realloc(block, newBytes);
        if (!grown)
            throw std::bad_alloc();
        return grown;
    }
    // realloc would lose the alignment: move into a fresh aligned block.
    void* fresh = MArrayAllocate(newBytes, true);
    std::memcpy(fresh, block, oldBytes < newBytes ? oldBytes : newBytes);
    std::free(block);
    return fresh;
}

void MArrayRelease(void* block, bool)
{
    // aligned_alloc blocks are released by free() as well.
    std::free(block);
}

void MArrayRaiseIndexOutOfRange()
{
    throw MException("", "Index out of range.", 0);
}

int32_t MArrayPreferredCapacity(int32_t n, int32_t inlineRoom)
{
    if (n <= 0)
        return 0;
    if (n <= inlineRoom || n <= 2)
        return n;
    // Beyond 2^30 the next power of two is 2^31, which an int32_t cannot hold.
    if (n > (int32_t(1) << 30))
        throw std::bad_alloc();
    return int32_t(std::bit_ceil(uint32_t(n)));
}

bool MArraySetCapacityRaw(void*& data, int32_t& capacity, int32_t n, int32_t inlineRoom, size_t elementSize,
                          void* room, bool aligned)
{
    void* old = data;
    if (n <= 0)
    {
        if (capacity > inlineRoom && data)
            MArrayRelease(data, aligned);
        data = nullptr;
        capacity = 0;
        return false;
    }
    if (n <= inlineRoom)
    {
        if (capacity > inlineRoom)
        {
            // The heap block holds more than inlineRoom elements, so reading n is in bounds;
            // elements past n are dropped without being destroyed.
            std::memcpy(room, data, BlockBytes(n, elementSize));
            MArrayRelease(data, aligned);
        }
        data = room;
        capacity = n;
        // A null old pointer means there was no storage before, so no element has moved.
        return data != old && old != nullptr;
    }
    if (capacity >= 1 && capacity <= inlineRoom)
    {
        void* block = MArrayAllocate(BlockBytes(n, elementSize), aligned);
        // The element count is unknown here, so the whole old capacity is copied.
        std::memcpy(block, room, BlockBytes(capacity, elementSize));
        data = block;
        capacity = n;
        return true;
    }
    // Here data is either null with capacity 0, which allocates afresh, or a heap block.
    void* block =
        MArrayReallocate(data, BlockBytes(capacity, elementSize), BlockBytes(n, elementSize), aligned);
    data = block;
    capacity = n;
    return block != old && old != nullptr;
}
