/*
 * Checks that page-backed memory reads as zeros and occupies physical pages only where it is used.
 * Resident asks the kernel about a single page, and the tests combine it with writes, Discard,
 * Touch and a vector using MPageAllocator. Since reading a page can itself bring it into memory,
 * residency is checked before the contents are read.
 */
#include "core/memory/MPageRoom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sys/mman.h>
#include <vector>

namespace
{
// Whether the page holding p is resident.
bool Resident(const void* p)
{
    const size_t page = MPageRoom::PageBytes();
    unsigned char state = 0;
    // mincore accepts only a page-aligned start, so the address is rounded down to its page. A
    // failed call counts as not resident.
    void* start = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(p) / page * page);
    return mincore(start, page, &state) == 0 && (state & 1) != 0;
}
} // namespace

TEST(MPageRoom, ReadsAsZerosAndTakesMemoryOnlyWhereWritten)
{
    const size_t page = MPageRoom::PageBytes();
    MPageRoom empty(0);
    EXPECT_EQ(empty.Data(), nullptr);
    EXPECT_EQ(empty.Size(), 0u);
    MPageRoom room(3 * page + 1);
    ASSERT_NE(room.Data(), nullptr);
    // Sizes are rounded up to whole pages: three pages and one byte become four.
    EXPECT_EQ(room.Size(), 4 * page);
    auto* bytes = static_cast<uint8_t*>(room.Data());
    bytes[page + 7] = 9;
    EXPECT_TRUE(Resident(bytes + page));
    EXPECT_FALSE(Resident(bytes + 2 * page));
    EXPECT_FALSE(Resident(bytes + 3 * page));
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[4 * page - 1], 0);
    // A move hands the pages on; the room moved from owns none.
    MPageRoom moved(std::move(room));
    EXPECT_EQ(room.Data(), nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(moved.Data())[page + 7], 9);
}

TEST(MPageRoom, DiscardZeroesExactlyItsRangeAndGivesItsWholePagesBack)
{
    const size_t page = MPageRoom::PageBytes();
    struct Case
    {
        const char* label;
        size_t offset, bytes;
        std::vector<size_t> released; // pages no longer resident
    };
    // With partial ends, the range runs from page - 3 to 3 * page + 3, so pages 1 and 2 go back
    // whole while pages 0 and 3 only have three bytes zeroed each.
    const std::vector<Case> cases = {
        {"inside one page", page + 10, 100, {}},
        {"one whole page", page, page, {1}},
        {"partial ends around two whole pages", page - 3, 2 * page + 6, {1, 2}},
        {"past the end is clipped", 3 * page + 1, 10 * page, {}},
        {"from past the end: nothing", 5 * page, page, {}},
        {"the whole room", 0, 4 * page, {0, 1, 2, 3}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        MPageRoom room(4 * page);
        auto* bytes = static_cast<uint8_t*>(room.Data());
        // Writing every byte makes all four pages resident and nonzero, so both release and
        // zeroing can be seen.
        for (size_t i = 0; i < room.Size(); ++i)
            bytes[i] = 1;
        room.Discard(c.offset, c.bytes);
        for (size_t p : c.released)
            EXPECT_FALSE(Resident(bytes + p * page)) << p;
        const size_t end = std::min(c.offset + c.bytes, room.Size());
        size_t wrong = 0;
        // Bytes outside the range must still be 1. When the offset lies past the end no index
        // satisfies the condition, so the whole room is expected unchanged.
        for (size_t i = 0; i < room.Size(); ++i)
            wrong += bytes[i] != (i >= c.offset && i < end ? 0 : 1);
        EXPECT_EQ(wrong, 0u);
    }
}

TEST(MPageAllocator, AReserveTakesMemoryOnlyAsItFills)
{
    const size_t page = MPageRoom::PageBytes();
    std::vector<uint32_t, MPageAllocator<uint32_t>> v;
    v.reserve(4 * page / sizeof(uint32_t));
    const uint32_t* start = v.data();
    ASSERT_EQ(reinterpret_cast<uintptr_t>(start) % page, 0u);
    v.push_back(7);
    EXPECT_TRUE(Resident(start));
    EXPECT_FALSE(Resident(start + page / sizeof(uint32_t)));
    EXPECT_FALSE(Resident(start + 3 * page / sizeof(uint32_t)));
    // Past the reserve it grows as any vector does, keeping its contents.
    for (uint32_t i = 1; i < 5 * page / sizeof(uint32_t); ++i)
        v.push_back(i);
    EXPECT_NE(v.data(), start);
    EXPECT_EQ(v[0], 7u);
    EXPECT_EQ(v.back(), 5 * page / sizeof(uint32_t) - 1);
}

TEST(MPageRoom, TouchMakesPagesResidentKeepingWhatTheyHold)
{
    const size_t page = MPageRoom::PageBytes();
    MPageRoom room(4 * page);
    auto* bytes = static_cast<uint8_t*>(room.Data());
    bytes[page + 5] = 3;
    // The range starts 9 bytes into page 1 and is one page long, so it ends inside page 2 and both
    // must become resident.
    room.Touch(bytes + page + 9, page); // the second and third pages
    EXPECT_FALSE(Resident(bytes));
    EXPECT_TRUE(Resident(bytes + page));
    EXPECT_TRUE(Resident(bytes + 2 * page));
    EXPECT_FALSE(Resident(bytes + 3 * page));
    int outside = 0;
    room.Touch(&outside, sizeof(outside));   // not the room's: nothing happens
    room.Touch(bytes + 3 * page, 10 * page); // clipped to the room
    EXPECT_TRUE(Resident(bytes + 3 * page));
    EXPECT_EQ(bytes[page + 5], 3);
    EXPECT_EQ(std::count(bytes + 2 * page, bytes + 4 * page, 0), std::ptrdiff_t(2 * page));
}
