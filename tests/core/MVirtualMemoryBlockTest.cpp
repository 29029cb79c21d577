/*
 * Reserves a block of address space, then commits and gives back whole pages of it with Resize
 * while the block stays at its address. Sizes are passed in bytes and count as pages, and the
 * caller supplies the old size on each call. The last tests cover the text of the system's last
 * error and the processor count.
 */
#include "core/memory/MVirtualMemoryBlock.h"
#include "core/errors/MException.h"

#include "TextTestUtil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>

TEST(MVirtualMemoryBlock, NothingForEmptyCapacities)
{
    EXPECT_EQ(MVirtualMemoryBlock::Allocate(0), nullptr);
    EXPECT_EQ(MVirtualMemoryBlock::Allocate(-5), nullptr);
    MVirtualMemoryBlock::Free(nullptr);
}

TEST(MVirtualMemoryBlock, CommitsAndDecommitsWholePagesWithoutMoving)
{
    const int64_t page = MVirtualMemoryBlock::GetPageSize();
    EXPECT_EQ(MVirtualMemoryBlock::RoundToPages(1), page);
    EXPECT_EQ(MVirtualMemoryBlock::RoundToPages(page + 1), 2 * page);
    auto* p = static_cast<unsigned char*>(MVirtualMemoryBlock::Allocate(16 * page));
    ASSERT_NE(p, nullptr);
    MVirtualMemoryBlock::Resize(p, 0, page + 1); // two pages
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[2 * page - 1], 0);
    p[0] = 1;
    p[2 * page - 1] = 2;
    // Only the two sizes passed in count: 100 and page - 4 both round to one page, so the second
    // page stays committed with its 2.
    MVirtualMemoryBlock::Resize(p, 100, page - 4); // same pages: nothing happens
    EXPECT_EQ(p[2 * page - 1], 2);
    MVirtualMemoryBlock::Resize(p, 2 * page, 1); // the second page goes
    EXPECT_EQ(p[0], 1);
    // The old size of 1 byte still means one page, so page 0 keeps its content and only the pages
    // after it are committed anew.
    MVirtualMemoryBlock::Resize(p, 1, 16 * page); // back again, zeroed
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[2 * page - 1], 0);
    p[16 * page - 1] = 3;
    MVirtualMemoryBlock::Free(p);
}

TEST(MVirtualMemoryBlock, GrowingPastTheReservationThrows)
{
    const int64_t page = MVirtualMemoryBlock::GetPageSize();
    void* p = MVirtualMemoryBlock::Allocate(2 * page);
    ASSERT_NE(p, nullptr);
    try
    {
        // A third page does not fit the two reserved, and the block may not move.
        MVirtualMemoryBlock::Resize(p, 0, 3 * page);
        ADD_FAILURE();
    }
    catch (const MException& e)
    {
        std::string text = thrumwell::test::Readable(e.GetMessage());
        EXPECT_EQ(text.rfind("Error reallocating virtual memory: ", 0), 0u) << text;
        // The prefix is 35 characters long, so a longer text proves that a system description
        // follows it.
        EXPECT_GT(text.size(), 35u);
        EXPECT_EQ(e.GetCode(), 0);
    }
    MVirtualMemoryBlock::Free(p);
}

TEST(GetSystemErrorText, TextOfTheLastErrorOrTheFallback)
{
    int fd = open("/nonexistent-folder-of-thrumwell/file", O_RDONLY);
    ASSERT_EQ(fd, -1);
    EXPECT_EQ(thrumwell::test::Readable(GetSystemErrorText()), "No such file or directory");
    // A number that stands for no system error leads to the fallback text.
    errno = 123456;
    EXPECT_EQ(thrumwell::test::Readable(GetSystemErrorText()), "No error description available.");
}

TEST(GetHardwareConcurrency, CountsThisMachine)
{
    EXPECT_GE(GetHardwareConcurrency(), 1u);
}
