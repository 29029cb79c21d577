#include "graphics/raster/MBitmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace
{
MColor Rgb(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
{
    return MColor::FromRGBA(r, g, b, a);
}
} // namespace

TEST(BitmapTest, SetSize)
{
    MBitmap b(MSize{3, 2});
    EXPECT_EQ(b.Pixel(2, 1), Rgb(255, 255, 255, 255)); // fresh pixels are opaque white
    EXPECT_EQ(b.GetClip(), (MRect{0, 0, 2, 1}));
    b.Pixel(1, 1) = Rgb(1, 2, 3, 4);
    b.SetClipRect(MRect{0, 0, 0, 0});
    b.ClearChanged();
    b.SetSize(MSize{3, 2});
    EXPECT_EQ(b.Pixel(1, 1), Rgb(1, 2, 3, 4));
    EXPECT_EQ(b.GetClip(), (MRect{0, 0, 0, 0}));
    EXPECT_TRUE(b.IsChanged());
    b.SetSize(MSize{0, 5});
    EXPECT_EQ(b.GetWidth(), 0);
    EXPECT_EQ(b.GetPixels(), nullptr);
    EXPECT_TRUE(b.GetClip().IsEmpty());
}

// Blocks of a page or more start on a page (two bitmaps of one width then copy rows between
// them at full speed in every process); smaller ones on a cache line.
TEST(BitmapTest, PixelBlocksAreAligned)
{
    for (const MSize size : {MSize{1, 1}, MSize{3, 5}, MSize{1024, 1}, MSize{1200, 960}, MSize{37, 41}})
    {
        MBitmap b(size);
        const auto address = reinterpret_cast<uintptr_t>(b.GetPixels());
        EXPECT_EQ(address % (size_t(size.width) * size_t(size.height) * 4 >= 4096 ? 4096 : 64), 0u)
            << size.width << " x " << size.height;
    }
}

// A resize drag: the block is kept while it holds the size, a new one holds a quarter more,
// and the system bitmap of the old size goes.
TEST(BitmapTest, SetSizeReusingBlock)
{
    MBitmap b;
    b.SetSizeReusingBlock(MSize{100, 80});
    const MColor* block = b.GetPixels();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(b.GetClip(), (MRect{0, 0, 99, 79}));
    b.Fill(Rgb(0, 0, 0));
    b.CreateSystemBitmap();
    ASSERT_NE(b.GetSystemBitmap(), nullptr);
    b.ClearChanged();
    b.SetSizeReusingBlock(MSize{110, 90}); // 9,900 pixels: inside 10,000 of headroom
    EXPECT_EQ(b.GetPixels(), block);
    EXPECT_EQ(b.GetWidth(), 110);
    EXPECT_EQ(b.GetClip(), (MRect{0, 0, 109, 89}));
    EXPECT_EQ(b.GetSystemBitmap(), nullptr);
    EXPECT_TRUE(b.IsChanged());
    b.Pixel(109, 89) = Rgb(1, 2, 3);
    b.SetSizeReusingBlock(MSize{80, 70}); // 5,600 of 10,000
    EXPECT_EQ(b.GetPixels(), block);
    b.SetSizeReusingBlock(MSize{20, 20}); // under half: a block of its own
    EXPECT_EQ(b.GetWidth(), 20);
    b.SetSizeReusingBlock(MSize{101, 100}); // beyond the block: a new one
    EXPECT_EQ(b.GetHeight(), 100);
    b.Pixel(100, 99) = Rgb(1, 2, 3);
    b.SetSizeReusingBlock(MSize{0, 3});
    EXPECT_EQ(b.GetPixels(), nullptr);
    EXPECT_EQ(b.GetWidth(), 0);
    b.SetSizePaletted(MSize{4, 4});
    b.SetSizeReusingBlock(MSize{4, 4});
    EXPECT_FALSE(b.IsPaletted());
    ASSERT_NE(b.GetPixels(), nullptr);
    MBitmap other(MSize{2, 2});
    other.Swap(b); // the capacity goes with the block
    other.SetSizeReusingBlock(MSize{4, 5});
    b.SetSizeReusingBlock(MSize{2, 2});
    EXPECT_EQ(other.GetWidth(), 4);
}

namespace
{
// How many of the pages of [data, data + bytes) are resident (data on a page).
size_t ResidentPages(const void* data, size_t bytes)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> pages((bytes + page - 1) / page);
    if (mincore(const_cast<void*>(data), bytes, pages.data()) != 0)
        return 0; // unmapped
    size_t resident = 0;
    for (unsigned char p : pages)
        resident += p & 1;
    return resident;
}
} // namespace

// Window-sized blocks are pages of their own: a freed one is kept for the next block of about
// its size (so a resize's new buffers fault in no fresh pages), a few at most, and the rest go
// back to the system; a block used for a smaller size gives back the pages past it.
TEST(BitmapTest, LargeBlocksArePagesOfTheirOwnKeptBoundedAndGivenBack)
{
    MBitmap::ReleaseSpareBlocks();
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const MSize window{800, 640}; // 2 MB
    const size_t bytes = size_t(window.width) * size_t(window.height) * sizeof(MColor);
    const MColor* block = nullptr;
    {
        MBitmap b(window);
        block = b.GetPixels();
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % page, 0u);
        EXPECT_EQ(ResidentPages(block, bytes), bytes / page) << "written: resident";
        // A smaller size in the same block: the pages past it go back.
        b.SetSizeReusingBlock(MSize{800, 400});
        EXPECT_EQ(b.GetPixels(), block);
        EXPECT_EQ(ResidentPages(block, bytes), (size_t(800) * 400 * sizeof(MColor) + page - 1) / page);
        b.SetSizeReusingBlock(window);
        b.Fill(MColor::FromRGBA(1, 2, 3, 255));
    }
    EXPECT_EQ(MBitmap::SpareBlockBytes(), bytes) << "the freed block is kept, resident";
    EXPECT_EQ(ResidentPages(block, bytes), bytes / page);
    {
        // A slightly smaller block of the next size takes it; its unused pages go back.
        MBitmap next(MSize{790, 630});
        EXPECT_EQ(next.GetPixels(), block);
        EXPECT_EQ(MBitmap::SpareBlockBytes(), 0u);
        EXPECT_LE(ResidentPages(block, bytes), (size_t(790) * 630 * sizeof(MColor) + page - 1) / page);
    }
    {
        MBitmap small(MSize{300, 300}); // under half the kept block: a block of its own
        EXPECT_NE(small.GetPixels(), block);
    }
    // Freed blocks beyond the bound go back to the system at once.
    {
        std::vector<std::unique_ptr<MBitmap>> many;
        for (int i = 0; i < 12; ++i)
            many.push_back(std::make_unique<MBitmap>(MSize{1024, 1024})); // 4 MB each
    }
    EXPECT_LE(MBitmap::SpareBlockBytes(), size_t(12) << 20);
    MBitmap::ReleaseSpareBlocks();
    EXPECT_EQ(MBitmap::SpareBlockBytes(), 0u);
    EXPECT_EQ(ResidentPages(block, bytes), 0u) << "given back to the system";
    // Small blocks stay on the heap.
    MBitmap icon(MSize{32, 32});
    EXPECT_EQ(MBitmap::SpareBlockBytes(), 0u);
}

TEST(BitmapTest, SizesBeyondThePixelCapFailAndLeaveTheBitmapFreed)
{
    MBitmap b(MSize{2, 2});
    EXPECT_THROW(b.SetSize(MSize{70000, 70000}), std::bad_alloc); // 4.9e9 pixels: 32-bit products wrap
    EXPECT_EQ(b.GetWidth(), 0);
    EXPECT_EQ(b.GetPixels(), nullptr);
}

TEST(BitmapTest, WholeBitmapOperations)
{
    MBitmap b(MSize{3, 2});
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            b.Pixel(x, y) = Rgb(uint8_t(x), uint8_t(y), 7, 200);
    MBitmap turned(b);
    turned.RotateClockwise();
    ASSERT_EQ(turned.GetWidth(), 2);
    ASSERT_EQ(turned.GetHeight(), 3);
    EXPECT_EQ(turned.Pixel(1, 0), b.Pixel(0, 0)); // top-right is the old top-left
    EXPECT_EQ(turned.Pixel(0, 0), b.Pixel(0, 1));
    EXPECT_EQ(turned.Pixel(0, 2), b.Pixel(2, 1));

    MBitmap flipped(b);
    flipped.FlipVertical();
    EXPECT_EQ(flipped.Pixel(2, 0), b.Pixel(2, 1));

    b.Invert();
    EXPECT_EQ(b.Pixel(1, 0), Rgb(254, 255, 248, 200));
    b.SetAlpha(9);
    EXPECT_EQ(b.Pixel(2, 1).a, 9);
}

TEST(BitmapTest, PalettedFillAndConversion)
{
    MBitmap b;
    b.SetSizePaletted(MSize{2, 2});
    ASSERT_TRUE(b.IsPaletted());
    for (int i = 0; i < 4; ++i)
        b.GetIndices()[i] = uint8_t(i * 10);
    b.Fill(Rgb(5, 6, 7));
    EXPECT_EQ(b.GetIndices()[3], 30); // indices untouched
    b.GetPalette()[30] = Rgb(1, 1, 1);
    b.ConvertToRGB();
    ASSERT_FALSE(b.IsPaletted());
    EXPECT_EQ(b.Pixel(1, 1), Rgb(1, 1, 1));
    EXPECT_EQ(b.Pixel(0, 0), Rgb(5, 6, 7));
}

TEST(BitmapTest, BleedTransparentColors)
{
    MBitmap none(MSize{3, 3});
    none.Fill(MColor{});
    none.BleedTransparentColors();
    EXPECT_EQ(none.Pixel(1, 1), Rgb(255, 0, 0, 0));

    // Row 0: transparent, opaque blue, half green; the transparent pixel takes blue (the first
    // neighbour with the largest alpha); the far row is reached through the seeds.
    MBitmap b(MSize{3, 4});
    b.Fill(MColor{});
    b.Pixel(1, 0) = Rgb(0, 0, 255);
    b.Pixel(0, 1) = Rgb(0, 255, 0, 128);
    b.BleedTransparentColors();
    EXPECT_EQ(b.Pixel(0, 0), Rgb(0, 0, 255, 0));
    EXPECT_EQ(b.Pixel(2, 3).a, 0);
    EXPECT_NE(b.Pixel(2, 3), Rgb(255, 0, 0, 0));
}

TEST(BitmapTest, CopyRectFillRectAndOverlaySpan)
{
    MBitmap source(MSize{4, 4});
    source.Fill(Rgb(9, 8, 7, 6));
    MBitmap target(MSize{5, 5});
    MRect dest{-1, 3, 10, 10};
    target.CopyRect(dest, source, MPoint{0, 0});
    EXPECT_EQ(dest, (MRect{0, 3, 2, 4})); // the origin moved right with the clipped left edge
    EXPECT_EQ(target.Pixel(0, 3), Rgb(9, 8, 7, 6));
    EXPECT_EQ(target.Pixel(4, 3), Rgb(255, 255, 255));

    MRect fill{3, -2, 9, 0};
    target.FillRect(fill, Rgb(1, 2, 3));
    EXPECT_EQ(fill, (MRect{3, 0, 4, 0}));
    EXPECT_EQ(target.Pixel(4, 0), Rgb(1, 2, 3));

    MBitmap a(MSize{1, 4}), b(MSize{1, 4});
    a.Pixel(0, 1) = Rgb(0, 0, 0, 0);
    b.Pixel(0, 1) = Rgb(0, 0, 0, 0);
    a.VerticalSpanOverlay(0, 3, 1, Rgb(10, 20, 30, 100));
    b.VerticalSpanOverlay(0, 1, 3, Rgb(10, 20, 30, 100));
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(a.Pixel(0, y), b.Pixel(0, y));
    EXPECT_EQ(a.Pixel(0, 1), Rgb(10, 20, 30, 100)); // alpha 0 takes the colour
    EXPECT_EQ(a.Pixel(0, 0), Rgb(255, 255, 255));   // outside the span
}
