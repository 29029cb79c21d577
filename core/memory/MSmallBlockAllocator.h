#pragma once

// Scratch blocks for signal processing: 32-byte aligned blocks in five size classes (256,
// 1024, 4096, 16384 and 65536 bytes) and larger blocks of the exact size asked for. Every
// block ever made is kept for the next request, last returned first served, so a processing
// call that takes and returns scratch blocks allocates only on its first calls.

#include "core/containers/MIntrusiveList.h"
#include "core/threads/MLock.h"

#include <cstdint>

struct MSmallBlock : MListLinks<MSmallBlock>
{
    void* data = nullptr;  // 32-byte aligned
    int32_t sizeClass = 0; // 0 to 4, -1 for a large block
    int32_t capacity = 0;  // bytes
};

class MSmallBlockAllocator
{
public:
    static constexpr int32_t kClasses = 5;
    static constexpr int32_t kLargeClass = -1;
    // A block of this class is never taken back by Free.
    static constexpr int32_t kForeignClass = 2147483647;

    MSmallBlockAllocator() = default;
    ~MSmallBlockAllocator();
    MSmallBlockAllocator(const MSmallBlockAllocator&) = delete;
    MSmallBlockAllocator& operator=(const MSmallBlockAllocator&) = delete;

    // A block of at least size bytes; the caller keeps it while it works and gives it back.
    // Throws "Out of memory." (also for a negative size).
    MSmallBlock* Allocate(int64_t size);
    // Gives back *holder (nothing when it is null); the holder is not cleared.
    void Free(MSmallBlock** holder);

    int32_t GetFreeCount(int32_t sizeClass);
    // Returns every cached block of the six lists to the heap, each list under its own lock
    // (when the last module goes). Blocks that callers still hold are not touched and may be
    // given back later as usual.
    void ReleaseFreeLists();
    // The class of a request up to 65536 bytes.
    static int32_t ClassOfSize(int64_t size);

    static MSmallBlockAllocator& Global();

private:
    struct List
    {
        MIntrusiveList<MSmallBlock> blocks;
        int32_t mode = 0;
        void* object = nullptr;
        MCriticalSection lock;
    };

    List& ListOf(int32_t sizeClass) { return sizeClass < 0 ? m_lists[kClasses] : m_lists[sizeClass]; }
    static MSmallBlock* NewBlock(int32_t sizeClass, int64_t capacity);

    List m_lists[kClasses + 1]; // the five classes, then the large blocks
};
