#include "core/memory/MBlockPool.h"
#include "core/errors/MException.h"
#include "core/memory/MBuffer.h"
#include "core/memory/MSmallBlockAllocator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

TEST(MBlockPool, CarvesChunksAndReusesFreedBlocksFirst)
{
    // 64-byte blocks in 1024-byte chunks: the first block sits 512 bytes in, so a chunk
    // holds blocks at 512, 576, ..., 960: eight of them.
    MBlockPool pool(64, 1024);
    std::vector<void*> blocks;
    for (int i = 0; i < 8; ++i)
        blocks.push_back(pool.Allocate());
    EXPECT_EQ(pool.GetChunkCount(), 1);
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(static_cast<char*>(blocks[i]) - static_cast<char*>(blocks[i - 1]), 64);
    for (void* b : blocks)
        std::memset(b, 0xAB, 64); // the whole block is ours
    pool.Free(blocks[3]);
    pool.Free(blocks[5]);
    EXPECT_EQ(pool.Allocate(), blocks[5]);
    EXPECT_EQ(pool.Allocate(), blocks[3]);
    EXPECT_EQ(pool.GetChunkCount(), 1);
    void* next = pool.Allocate(); // chunk used up, free list empty: a new chunk
    EXPECT_EQ(pool.GetChunkCount(), 2);
    EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).count(next), 0u);
    pool.Free(nullptr);
}

TEST(MBlockPool, ChainsTakeFreedBlocksFirstAndGoBackWhole)
{
    MBlockPool pool(64, 1024);
    void* freed = pool.Allocate();
    pool.Free(freed);
    void* chain = pool.TakeChain(10); // more than one chunk holds
    std::set<void*> taken;
    void* last = nullptr;
    for (void* block = chain; block; block = MBlockPool::ChainNext(block))
    {
        taken.insert(block);
        last = block;
    }
    EXPECT_EQ(taken.size(), 10u);
    EXPECT_EQ(taken.count(freed), 1u);
    EXPECT_EQ(pool.GetChunkCount(), 2);
    pool.FreeChain(chain, last);
    pool.FreeChain(nullptr, nullptr);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(taken.count(pool.Allocate()), 1u) << i;
    EXPECT_EQ(pool.GetChunkCount(), 2);
}

TEST(MBlockPool, RunsOfNeighboursGoBackWholeAndComeOutFromTheFront)
{
    // 64-byte blocks in 1024-byte chunks: eight blocks a chunk.
    MBlockPool pool(64, 1024);
    int32_t count = 0;
    auto* run = static_cast<char*>(pool.TakeRun(5, count));
    EXPECT_EQ(count, 5);
    std::memset(run, 0xAB, 5 * 64);
    int32_t rest = 0;
    auto* tail = static_cast<char*>(pool.TakeRun(100, rest)); // no more than the chunk holds
    EXPECT_EQ(rest, 3);
    EXPECT_EQ(tail, run + 5 * 64);
    // Two runs given back in one list: the first (3 blocks) and the tail.
    MBlockPool::SetRun(run + 2 * 64, tail, 3);
    MBlockPool::SetRun(tail, nullptr, 3);
    pool.FreeRuns(run + 2 * 64, tail);
    EXPECT_EQ(pool.TakeRun(2, count), run + 2 * 64);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(pool.Allocate(), run + 4 * 64); // the rest of the split run
    EXPECT_EQ(pool.TakeRun(8, count), tail);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(pool.GetChunkCount(), 1);
    pool.FreeRuns(nullptr, nullptr);
    EXPECT_NE(pool.TakeRun(0, count), nullptr); // at least one block
    EXPECT_EQ(count, 1);
    EXPECT_EQ(pool.GetChunkCount(), 2);
}

TEST(MBlockPool, BufferObjectsComeEmpty)
{
    MBuffer* a = MBlockPool::AllocateBuffer();
    MBuffer* b = MBlockPool::AllocateBuffer();
    EXPECT_NE(a, b);
    EXPECT_EQ(a->GetData(), nullptr);
    EXPECT_EQ(a->GetSize(), 0);
    EXPECT_FALSE(a->IsBorrowed());
    MBlockPool::FreeBuffer(a);
    EXPECT_EQ(MBlockPool::AllocateBuffer(), a);
    MBlockPool::FreeBuffer(a);
    MBlockPool::FreeBuffer(b);
}

namespace
{
// A static object made before the buffer pool's first use, so that exit destroys it after
// anything static the pool's first use made; it gives its buffer object back then.
struct LateBufferHolder
{
    MBuffer* buffer = nullptr;
    ~LateBufferHolder()
    {
        // Freed chunks are filled with a pattern (MALLOC_PERTURB_), so a pool gone before us
        // shows as a changed buffer object.
        if (buffer->GetSize() != 0 || buffer->GetData() != nullptr)
            std::_Exit(3);
        MBlockPool::FreeBuffer(buffer);
    }
};
} // namespace

TEST(MBlockPool, BufferObjectsOutliveStaticsDestroyedAtExit)
{
    // A fresh process (threadsafe style re-runs only this test), where the pool is first used
    // after the holder exists.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("MALLOC_PERTURB_", "165", 1);
    EXPECT_EXIT(
        {
            static LateBufferHolder holder;
            holder.buffer = MBlockPool::AllocateBuffer();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    unsetenv("MALLOC_PERTURB_");
}

TEST(MBlockPool, RejectsChunksTooSmallForABlock)
{
    EXPECT_THROW(MBlockPool(256, 1024), MException);
}

TEST(MSmallBlockAllocator, SizeClasses)
{
    struct Case
    {
        int64_t request;
        int32_t sizeClass;
        int32_t capacity;
    };
    const Case cases[] = {{0, 0, 256},       {1, 0, 256},       {256, 0, 256},     {257, 1, 1024},
                          {1024, 1, 1024},   {1025, 2, 4096},   {16384, 3, 16384}, {16385, 4, 65536},
                          {65536, 4, 65536}, {65537, -1, 65537}};
    MSmallBlockAllocator allocator;
    for (const Case& c : cases)
    {
        MSmallBlock* block = allocator.Allocate(c.request);
        EXPECT_EQ(block->sizeClass, c.sizeClass) << c.request;
        EXPECT_EQ(block->capacity, c.capacity) << c.request;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block->data) % 32, 0u);
        std::memset(block->data, 1, size_t(block->capacity));
        allocator.Free(&block);
        EXPECT_NE(block, nullptr); // the holder is not cleared
    }
    EXPECT_THROW(allocator.Allocate(-1), MException);
}

TEST(MSmallBlockAllocator, ReturnedBlocksServeTheNextRequestLastInFirstOut)
{
    MSmallBlockAllocator allocator;
    MSmallBlock* a = allocator.Allocate(300);
    MSmallBlock* b = allocator.Allocate(1000);
    allocator.Free(&a);
    allocator.Free(&b);
    EXPECT_EQ(allocator.GetFreeCount(1), 2);
    EXPECT_EQ(allocator.Allocate(700), b);
    EXPECT_EQ(allocator.Allocate(1024), a);
    allocator.Free(&a);
    allocator.Free(&b);
    MSmallBlock* none = nullptr;
    allocator.Free(&none);
    MSmallBlock foreign;
    foreign.sizeClass = MSmallBlockAllocator::kForeignClass;
    MSmallBlock* holder = &foreign;
    allocator.Free(&holder); // left alone
    EXPECT_EQ(allocator.GetFreeCount(1), 2);
}

TEST(MSmallBlockAllocator, LargeBlocksAreReusedOrGrown)
{
    MSmallBlockAllocator allocator;
    MSmallBlock* small = allocator.Allocate(100000);
    MSmallBlock* big = allocator.Allocate(200000);
    allocator.Free(&small);
    allocator.Free(&big); // the head
    MSmallBlock* got = allocator.Allocate(150000);
    EXPECT_EQ(got, big);
    allocator.Free(&got);
    static_cast<unsigned char*>(big->data)[199999] = 7;
    got = allocator.Allocate(300000); // none fits: the largest grows
    EXPECT_EQ(got, big);
    EXPECT_EQ(got->capacity, 300000);
    EXPECT_EQ(static_cast<unsigned char*>(got->data)[199999], 7);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(got->data) % 32, 0u);
    std::memset(got->data, 0, 300000);
    EXPECT_EQ(allocator.GetFreeCount(MSmallBlockAllocator::kLargeClass), 1);
    EXPECT_EQ(allocator.Allocate(50000 + 65536), small);
    allocator.Free(&got);
    allocator.Free(&small);
}

TEST(MSmallBlockAllocator, ReleaseFreeListsEmptiesEveryList)
{
    MSmallBlockAllocator allocator;
    MSmallBlock* blocks[] = {allocator.Allocate(10),    allocator.Allocate(10),    allocator.Allocate(2000),
                             allocator.Allocate(65536), allocator.Allocate(70000), allocator.Allocate(90000)};
    MSmallBlock* held = allocator.Allocate(3000);
    for (MSmallBlock*& block : blocks)
        allocator.Free(&block);
    EXPECT_EQ(allocator.GetFreeCount(0), 2);
    EXPECT_EQ(allocator.GetFreeCount(MSmallBlockAllocator::kLargeClass), 2);
    allocator.ReleaseFreeLists();
    for (int32_t sizeClass = -1; sizeClass < MSmallBlockAllocator::kClasses; ++sizeClass)
        EXPECT_EQ(allocator.GetFreeCount(sizeClass), 0) << sizeClass;
    // Lists are usable afterwards; a block held across the release comes back normally.
    allocator.Free(&held);
    EXPECT_EQ(allocator.GetFreeCount(2), 1);
    EXPECT_EQ(allocator.Allocate(4096), held);
    MSmallBlock* fresh = allocator.Allocate(10);
    std::memset(fresh->data, 0, 256);
    allocator.Free(&fresh);
    allocator.Free(&held);
    allocator.ReleaseFreeLists();
    allocator.ReleaseFreeLists(); // nothing left: nothing happens
}
