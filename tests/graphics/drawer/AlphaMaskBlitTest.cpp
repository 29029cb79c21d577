// The masked blit: geometry once through a recording sink, composition once per mode
// against the mode's point operator, and the drawer's template.
#include "graphics/raster/MAlphaMask.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/raster/MBlendOperators.h"
#include "graphics/drawing/MDrawer.h"
#include "graphics/drawer/MAlphaMaskKernels.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/drawer/MPixelWalks.h"
#include "kernels/pixels/CoverageBlend.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
struct Visit
{
    MPoint target, mask;
    bool operator==(const Visit&) const = default;
};

std::vector<Visit> Record(MBitmap& target, MRect dest, const MAlphaMask& mask, MPoint origin)
{
    std::vector<Visit> visits;
    const MColor* base = target.GetPixels();
    WalkMask(target, dest, mask, origin, [&](MColor* row, const uint8_t* coverage, int32_t count) {
        for (int32_t i = 0; i < count; ++i)
        {
            const ptrdiff_t t = row + i - base, m = coverage + i - mask.GetCoverage();
            visits.push_back(Visit{{int32_t(t % target.GetWidth()), int32_t(t / target.GetWidth())},
                                   {int32_t(m % mask.GetWidth()), int32_t(m / mask.GetWidth())}});
        }
    });
    return visits;
}

void RandomMask(MAlphaMask& mask, MSize size, uint32_t seed)
{
    mask.SetSize(size);
    std::mt19937 random(seed);
    for (int32_t y = 0; y < size.height; ++y)
        for (int32_t x = 0; x < size.width; ++x)
        {
            const uint32_t r = random() % 4; // runs of 0 and 255 as well as partial coverage
            mask.At(x, y) = uint8_t(r == 0 ? 0 : r == 1 ? 255 : random());
        }
}

void RandomBitmap(MBitmap& bitmap, MSize size, uint32_t seed)
{
    bitmap.SetSize(size);
    std::mt19937 random(seed);
    for (int32_t y = 0; y < size.height; ++y)
        for (int32_t x = 0; x < size.width; ++x)
        {
            MColor c = MColor::FromWord(uint32_t(random()));
            if (x % 7 == 0)
                c.a = 0;
            bitmap.Pixel(x, y) = c;
        }
}
} // namespace

TEST(AlphaMaskBlitTest, WalkOrderAndClipping)
{
    MBitmap target(MSize{10, 6});
    MAlphaMask mask;
    mask.SetSize(MSize{4, 3});
    // Rows top to bottom, columns left to right, the mask advancing with the target.
    const std::vector<Visit> plain = Record(target, MRect{2, 1, 3, 2}, mask, MPoint{1, 1});
    EXPECT_EQ(plain,
              (std::vector<Visit>{{{2, 1}, {1, 1}}, {{3, 1}, {2, 1}}, {{2, 2}, {1, 2}}, {{3, 2}, {2, 2}}}));
    // A mask position of (-3, 0) moves the painted left edge right by 3, from mask column 0.
    const std::vector<Visit> shifted = Record(target, MRect{0, 0, 9, 0}, mask, MPoint{-3, 0});
    ASSERT_EQ(shifted.size(), 4u);
    EXPECT_EQ(shifted.front(), (Visit{{3, 0}, {0, 0}}));
    EXPECT_TRUE(Record(target, MRect{0, 0, 9, 5}, mask, MPoint{4, 0}).empty());
    // A destination larger than the mask paints only what the mask covers; the clip trims it.
    target.SetClipRect(MRect{1, 1, 9, 9});
    const std::vector<Visit> clipped = Record(target, MRect{0, 0, 9, 5}, mask, MPoint{0, 0});
    ASSERT_EQ(clipped.size(), 6u);
    EXPECT_EQ(clipped.front(), (Visit{{1, 1}, {1, 1}}));
    EXPECT_EQ(clipped.back(), (Visit{{3, 2}, {3, 2}}));
}

class AlphaMaskBlitModeTest : public testing::TestWithParam<int32_t>
{};

TEST_P(AlphaMaskBlitModeTest, KernelEqualsTheModesOperatorPerPixel)
{
    const auto mode = MBlendMode(GetParam());
    MAlphaMask mask;
    RandomMask(mask, MSize{37, 9}, 7);
    for (const uint8_t colourAlpha : {255, 200, 0})
    {
        MBitmap target, expected;
        RandomBitmap(target, MSize{40, 12}, 11);
        expected.CopyFrom(target);
        const MColor colour{30, 140, 250, colourAlpha};
        MRect dest{2, 1, 38, 9};
        kAlphaMaskKernels[size_t(mode)](target, dest, mask, MPoint{}, &colour);
        // The expected pixels through the table's point operator, pixel by pixel.
        for (int32_t y = dest.top; y <= dest.bottom; ++y)
            for (int32_t x = dest.left; x <= dest.right; ++x)
                kPointOperators[size_t(mode)](colour, expected, x, y, mask.At(x - dest.left, y - dest.top));
        ASSERT_EQ(std::memcmp(target.GetPixels(), expected.GetPixels(), 40 * 12 * 4), 0)
            << "colour alpha " << int(colourAlpha);
    }
}

INSTANTIATE_TEST_SUITE_P(AllModes, AlphaMaskBlitModeTest, testing::Range(1, kBlendModeCount),
                         [](const testing::TestParamInfo<int32_t>& info) {
                             return kBlendModeNames[info.param];
                         });

// AlphaBlend runs through a vector kernel: every build this processor can run gives the
// operator's pixels, over rows of every length up to a few steps (so the tails are covered) and
// coverage in runs of 0, of 255 and of partial values (so the skipped and stored steps are too).
TEST(AlphaMaskBlitTest, AlphaBlendKernelBuildsEqualTheOperator)
{
    std::mt19937 random(5);
    for (int32_t build = 0; build <= int32_t(CurrentKernelBuild()); ++build)
        for (const uint8_t colourAlpha : {255, 200, 1, 0})
            for (int32_t count = 0; count <= 40; ++count)
            {
                std::vector<uint8_t> coverage(static_cast<size_t>(count));
                for (int32_t i = 0; i < count; ++i)
                {
                    const uint32_t run = uint32_t(i / 8 + count) % 3;
                    coverage[size_t(i)] = uint8_t(run == 0 ? 0 : run == 1 ? 255 : random() % 256);
                }
                std::vector<MColor> pixels(static_cast<size_t>(count)), expected;
                for (MColor& p : pixels)
                    p = MColor::FromWord(uint32_t(random()));
                expected = pixels;
                const MColor colour{30, 140, 250, colourAlpha};
                for (int32_t i = 0; i < count; ++i)
                    MBlendOperatorFor<MBlendMode::AlphaBlend>::Apply(
                        expected[size_t(i)], colour, MBlend::PointAlpha(colour, coverage[size_t(i)]));
                BlendColourByCoverage.Build(KernelBuild(build))(reinterpret_cast<uint32_t*>(pixels.data()),
                                                                coverage.data(), count, colour.Word());
                ASSERT_EQ(pixels, expected)
                    << "build " << build << ", colour alpha " << int(colourAlpha) << ", count " << count;
            }
}

TEST(AlphaMaskBlitTest, DrawerTemplate)
{
    MBitmap target(MSize{6, 4});
    target.Fill(MColor{1, 2, 3, 4});
    MAlphaMask mask;
    mask.SetSize(MSize{6, 4});
    mask.Fill(0);
    MDrawerToMBitmap drawer(&target);
    const MColor colour{50, 60, 70, 0};
    for (const int32_t mode : {0, 27, -1})
    {
        drawer.AlphaMask(MRect{0, 0, 5, 3}, &mask, MPoint{}, MColor{50, 60, 70, 255}, mode);
        EXPECT_EQ(target.Pixel(3, 3), (MColor{1, 2, 3, 4}));
    }
    // Copy writes the whole clipped rectangle, the colour with alpha 0 where coverage is 0.
    drawer.SetClipRect(MRect{-5, -5, 2, 100});
    EXPECT_EQ(drawer.GetClipRect(), (MRect{0, 0, 2, 3}));
    drawer.AlphaMask(MRect{0, 0, 5, 3}, &mask, MPoint{}, colour, int32_t(MBlendMode::Copy));
    EXPECT_EQ(target.Pixel(2, 3), (MColor{50, 60, 70, 0}));
    EXPECT_EQ(target.Pixel(3, 3), (MColor{1, 2, 3, 4}));
    drawer.SetClipRect(MRect{0, 0, -1, -1});
    target.Fill(MColor{1, 2, 3, 4});
    drawer.AlphaMask(MRect{0, 0, 5, 3}, &mask, MPoint{}, colour, int32_t(MBlendMode::Copy));
    EXPECT_EQ(target.Pixel(0, 0), (MColor{1, 2, 3, 4}));
}

namespace
{
// A drawer that records what it is asked, for the base's forwarding bodies and clip guards.
class ClipOnlyDrawer : public MDrawerToMBitmap
{
public:
    using MDrawerToMBitmap::MDrawerToMBitmap;
    void StretchBlt(MRect dest, const MBitmap*, MRect, uint8_t, int32_t) override { stretched = dest; }
    using MDrawerToMBitmap::StretchBlt;
    MRect stretched;
};
} // namespace

TEST(DrawerTest, BaseBodiesAndClipGuards)
{
    MBitmap target(MSize{20, 20});
    ClipOnlyDrawer drawer(&target);
    drawer.StretchBlt(MRectF{0.5, 0.5, 9.5, 9.5}, nullptr, MRect{}, 255, 1);
    EXPECT_EQ(drawer.stretched, (MRect{0, 0, 10, 10}));

    drawer.SetClipRect(MRect{2, 2, 10, 10});
    {
        MClipGuard guard(drawer, MRect{12, 12, 15, 15}, true);
        EXPECT_TRUE(guard.IsEmpty());
        EXPECT_EQ(drawer.GetClipRect(), (MRect{2, 2, 10, 10}));
    }
    {
        MClipGuard guard(drawer, MRect{0, 0, 5, 5}, true);
        EXPECT_EQ(drawer.GetClipRect(), (MRect{2, 2, 5, 5}));
        guard.Set(MRect{4, 4, 20, 20}, true); // against the saved clip, not the installed one
        EXPECT_EQ(drawer.GetClipRect(), (MRect{4, 4, 10, 10}));
    }
    EXPECT_EQ(drawer.GetClipRect(), (MRect{2, 2, 10, 10}));

    EXPECT_EQ(MDrawer::TextShadowAlpha(255, 255, 11), 255);
    EXPECT_EQ(MDrawer::TextShadowAlpha(255, 1, 11), 1);
    EXPECT_EQ(MDrawer::TextShadowAlpha(254, 1, 11), 0);
    EXPECT_EQ(MDrawer::TextShadowAlpha(1, 128, 11), 1);
    EXPECT_EQ(MDrawer::TextShadowAlpha(255, 255, 10), 0);
}
