// The bitmap blits: each walk's geometry through mode Copy with a source whose pixels name
// their own position, each family's blending against the blit operator per pixel, and the
// promises every kernel keeps (writes inside the clip, reads inside the source).
#include "CanvasTestSupport.h"
#include "graphics/raster/MArcWedge.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/raster/MBlendOperators.h"
#include "graphics/drawer/MBlitKernels.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "kernels/pixels/AlphaBlendSpan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <random>
#include <set>
#include <vector>

namespace
{
constexpr double kPi = std::numbers::pi;

// Pixel (x, y) of the source is (blue x, green y, red 200, opaque): a written target pixel
// tells which source pixel it came from.
MBitmap Labelled(int32_t width, int32_t height)
{
    MBitmap b(MSize{width, height});
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            b.Pixel(x, y) = MColor{uint8_t(x), uint8_t(y), 200, 255};
    return b;
}

// The source column that landed on each target column of a row (-1 where nothing did).
std::vector<int32_t> Columns(const MBitmap& target, int32_t y, int32_t from, int32_t to)
{
    std::vector<int32_t> out;
    for (int32_t x = from; x <= to; ++x)
        out.push_back(target.Pixel(x, y) == kCanary ? -1 : target.Pixel(x, y).b);
    return out;
}

std::vector<int32_t> Rows(const MBitmap& target, int32_t x, int32_t from, int32_t to)
{
    std::vector<int32_t> out;
    for (int32_t y = from; y <= to; ++y)
        out.push_back(target.Pixel(x, y) == kCanary ? -1 : target.Pixel(x, y).g);
    return out;
}

void FillRandom(MBitmap& bitmap, MSize size, uint32_t seed)
{
    bitmap.SetSize(size);
    std::mt19937 random(seed);
    for (int32_t y = 0; y < size.height; ++y)
        for (int32_t x = 0; x < size.width; ++x)
        {
            MColor c = MColor::FromWord(uint32_t(random()));
            if (x % 7 == 0)
                c.a = 0;
            if (x % 5 == 0)
                c.a = 255;
            bitmap.Pixel(x, y) = c;
        }
}
} // namespace

TEST(BlitTest, PatternTiles)
{
    const MBitmap source = Labelled(8, 8);
    MBitmap target = Canvas(40, 40);
    MDrawerToMBitmap drawer(&target);
    // The clip cuts the first tiles off; the phase stays with the unclipped corner.
    drawer.SetClipRect(MRect{13, 0, 39, 39});
    drawer.PatBlt(MRect{10, 10, 29, 29}, &source, MRect{0, 0, 7, 7}, 255, kCopy);
    EXPECT_EQ(target.Pixel(13, 10).b, 3);
    EXPECT_EQ(target.Pixel(18, 10).b, 0);
    EXPECT_EQ(Rows(target, 13, 9, 30),
              (std::vector<int32_t>{-1, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, -1}));
    EXPECT_EQ(target.Pixel(12, 10), kCanary);

    // A 1 x 1 tile paints everything; one column repeats each source row across the row.
    target.Fill(kCanary);
    drawer.SetClipRect(MRect{0, 0, 39, 39});
    drawer.PatBlt(MRect{0, 0, 5, 5}, &source, MRect{2, 3, 2, 3}, 255, kCopy);
    EXPECT_EQ(target.Pixel(5, 5), (MColor{2, 3, 200, 255}));
    drawer.PatBlt(MRect{0, 10, 5, 15}, &source, MRect{4, 1, 4, 3}, 255, kCopy);
    EXPECT_EQ(Columns(target, 11, 0, 6), (std::vector<int32_t>{4, 4, 4, 4, 4, 4, -1}));
    EXPECT_EQ(Rows(target, 5, 10, 15), (std::vector<int32_t>{1, 2, 3, 1, 2, 3}));
    // A destination smaller than the tile shows the tile's top-left part.
    drawer.PatBlt(MRect{20, 20, 21, 21}, &source, MRect{3, 3, 7, 7}, 255, kCopy);
    EXPECT_EQ(target.Pixel(21, 21), (MColor{4, 4, 200, 255}));
}

// AlphaBlend blits run through a vector kernel: every build this processor can run gives the
// operator's pixels, over rows of every length up to a few steps (the tails) and sources in
// runs of transparent, opaque and partial alpha (the skipped and stored steps).
TEST(BlitTest, AlphaBlendSpanBuildsEqualTheOperator)
{
    std::mt19937 random(3);
    for (int32_t build = 0; build <= int32_t(CurrentKernelBuild()); ++build)
        for (const uint8_t globalAlpha : {255, 200, 1, 0})
            for (int32_t count = 0; count <= 40; ++count)
            {
                std::vector<MColor> source(static_cast<size_t>(count)), pixels(source.size());
                for (int32_t i = 0; i < count; ++i)
                {
                    const uint32_t run = uint32_t(i / 8 + count) % 3;
                    source[size_t(i)] = MColor::FromWord(uint32_t(random()));
                    source[size_t(i)].a = uint8_t(run == 0 ? 0 : run == 1 ? 255 : random() % 256);
                    pixels[size_t(i)] = MColor::FromWord(uint32_t(random()));
                }
                std::vector<MColor> expected = pixels;
                for (int32_t i = 0; i < count; ++i)
                    MBlendOperatorFor<MBlendMode::AlphaBlend>::Apply(
                        expected[size_t(i)], source[size_t(i)], MBlend::BlitAlpha(source[size_t(i)], globalAlpha));
                BlendPixelsOver.Build(KernelBuild(build))(reinterpret_cast<uint32_t*>(pixels.data()),
                                                          reinterpret_cast<const uint32_t*>(source.data()), count,
                                                          globalAlpha);
                ASSERT_EQ(pixels, expected)
                    << "build " << build << ", global alpha " << int(globalAlpha) << ", count " << count;
            }
}

TEST(BlitTest, BitmapBlitClipping)
{
    const MBitmap source = Labelled(10, 10);
    MBitmap target = Canvas(40, 20);
    MDrawerToMBitmap drawer(&target);
    // A negative source position moves the left edge instead.
    drawer.BitBlt(MRect{10, 0, 30, 0}, &source, MPoint{-3, 0}, 255, int32_t(MBlendMode::AlphaBlend));
    EXPECT_EQ(Columns(target, 0, 11, 23), (std::vector<int32_t>{-1, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1}));
    // A destination left of the clip starts that much further into the source.
    drawer.SetClipRect(MRect{5, 0, 39, 19});
    drawer.BitBlt(MRect{0, 2, 39, 2}, &source, MPoint{1, 0}, 255, kCopy);
    EXPECT_EQ(Columns(target, 2, 4, 10), (std::vector<int32_t>{-1, 6, 7, 8, 9, -1, -1}));
    // Copy copies the source alpha and ignores the global alpha; others at alpha 0 draw nothing.
    MBitmap faint = Labelled(4, 1);
    faint.SetAlpha(7);
    drawer.BitBlt(MRect{10, 5, 13, 5}, &faint, MPoint{}, 0, kCopy);
    EXPECT_EQ(target.Pixel(11, 5), (MColor{1, 0, 200, 7}));
    drawer.BitBlt(MRect{10, 6, 13, 6}, &faint, MPoint{}, 0, int32_t(MBlendMode::AlphaBlend));
    EXPECT_EQ(target.Pixel(11, 6), kCanary);
}

TEST(BlitTest, StretchedNearestAndEdges)
{
    const MBitmap source = Labelled(4, 1); // one row: nearest sampling whatever the quality
    MBitmap target = Canvas(20, 3);
    MDrawerToMBitmap drawer(&target);
    drawer.StretchBlt(MRect{0, 0, 6, 0}, &source, MRect{0, 0, 3, 0}, 255, kCopy);
    EXPECT_EQ(Columns(target, 0, 0, 7), (std::vector<int32_t>{0, 0, 1, 2, 2, 2, 3, -1}));
    // A source rectangle past the bitmap shortens the destination instead of squeezing.
    const MBitmap wide = Labelled(100, 2);
    MBitmap big = Canvas(120, 2);
    MDrawerToMBitmap bigDrawer(&big);
    bigDrawer.StretchBlt(MRect{0, 0, 99, 1}, &wide, MRect{0, 0, 199, 1}, 255, kCopy);
    EXPECT_NE(big.Pixel(49, 0), kCanary);
    EXPECT_EQ(big.Pixel(50, 0), kCanary);
    // The clip shortens without moving the picture.
    MBitmap clipped = Canvas(20, 3);
    clipped.SetClipRect(MRect{3, 0, 19, 2});
    MRect dest{0, 0, 6, 0};
    kStretchBltKernels[kCopy](clipped, dest, source, 0, 0, 3, 0, &kCanary, 0);
    EXPECT_EQ(Columns(clipped, 0, 0, 7), (std::vector<int32_t>{-1, -1, -1, 2, 2, 2, 3, -1}));
}

TEST(BlitTest, StretchedPatternRepeatsAndFits)
{
    MBitmap target = Canvas(20, 20);
    MDrawerToMBitmap drawer(&target);
    const MBitmap row = Labelled(4, 1);
    drawer.StretchBltH(MRect{0, 0, 9, 1}, &row, MRect{0, 0, 3, 0}, 255, kCopy);
    EXPECT_EQ(Columns(target, 1, 0, 10), (std::vector<int32_t>{0, 0, 1, 1, 1, 2, 2, 2, 3, 3, -1}));
    drawer.StretchBltH(MRect{0, 3, 4, 3}, &row, MRect{0, 0, 2, 0}, 255, kCopy);
    EXPECT_EQ(Columns(target, 3, 0, 4), (std::vector<int32_t>{0, 0, 1, 2, 2}));

    // Rows repeat from the unclipped top: top 5, rows 2 to 4, clip top 8.
    target.Fill(kCanary);
    const MBitmap source = Labelled(6, 6);
    drawer.SetClipRect(MRect{0, 8, 19, 19});
    drawer.StretchBltH(MRect{0, 5, 5, 14}, &source, MRect{0, 2, 5, 4}, 255, kCopy);
    EXPECT_EQ(Rows(target, 0, 7, 15), (std::vector<int32_t>{-1, 2, 3, 4, 2, 3, 4, 2, -1}));
    // Rows past the bitmap repeat only up to its last row; a negative top repeats from 0.
    drawer.SetClipRect(MRect{0, 0, 19, 19});
    drawer.StretchBltH(MRect{10, 0, 15, 5}, &source, MRect{0, 4, 5, 9}, 255, kCopy);
    EXPECT_EQ(Rows(target, 10, 0, 5), (std::vector<int32_t>{4, 5, 4, 5, 4, 5}));
    // Source left -10 with step 1 starts 10 columns in, at source column 0.
    const MBitmap wide = Labelled(30, 2);
    MBitmap strip = Canvas(40, 2);
    MDrawerToMBitmap stripDrawer(&strip);
    stripDrawer.StretchBltH(MRect{0, 0, 29, 0}, &wide, MRect{-10, 0, 19, 0}, 255, kCopy);
    EXPECT_EQ(Columns(strip, 0, 9, 11), (std::vector<int32_t>{-1, 0, 1}));
}

TEST(BlitTest, VerticalPatternMirrorsHorizontal)
{
    // Transposing source, rectangles and clip turns StretchBltH into StretchBltV.
    const auto transpose = [](const MBitmap& b) {
        MBitmap t(MSize{b.GetHeight(), b.GetWidth()});
        for (int32_t y = 0; y < b.GetHeight(); ++y)
            for (int32_t x = 0; x < b.GetWidth(); ++x)
                t.Pixel(y, x) = b.Pixel(x, y);
        return t;
    };
    const auto flip = [](MRect r) { return MRect{r.top, r.left, r.bottom, r.right}; };
    std::mt19937 random(5);
    const auto coordinate = [&random](int32_t lo, int32_t hi) {
        return lo + int32_t(random() % uint32_t(hi - lo + 1));
    };
    for (int32_t round = 0; round < 200; ++round)
    {
        MBitmap source;
        FillRandom(source, MSize{coordinate(1, 9), coordinate(1, 9)}, uint32_t(round));
        MBitmap h = Canvas(24, 20), v = Canvas(20, 24);
        const MRect clip{coordinate(0, 8), coordinate(0, 8), coordinate(8, 23), coordinate(8, 19)};
        h.SetClipRect(clip);
        v.SetClipRect(flip(clip));
        const MRect dest{coordinate(-5, 20), coordinate(-5, 18), coordinate(-5, 30), coordinate(-5, 25)};
        const MRect from{coordinate(-3, 9), coordinate(-3, 9), coordinate(-3, 12), coordinate(-3, 12)};
        const int32_t mode = coordinate(1, 26);
        const uint8_t alpha = uint8_t(random());
        MDrawerToMBitmap(&h).StretchBltH(dest, &source, from, alpha, mode);
        const MBitmap transposed = transpose(source);
        MDrawerToMBitmap(&v).StretchBltV(flip(dest), &transposed, flip(from), alpha, mode);
        const MBitmap back = transpose(v);
        ASSERT_EQ(std::memcmp(h.GetPixels(), back.GetPixels(), 24 * 20 * 4), 0) << "round " << round;
    }
}

TEST(BlitTest, RotatedTurnsAboutTheCentre)
{
    const MBitmap source = Labelled(11, 11);
    MBitmap target = Canvas(11, 11);
    MDrawerToMBitmap drawer(&target);
    // Positive angles turn counter-clockwise: right of the centre shows what was below it.
    drawer.RotatedBlt(MRect{0, 0, 10, 10}, &source, MRect{0, 0, 10, 10}, float(kPi / 2), 255, kCopy);
    EXPECT_EQ(target.Pixel(8, 5), (MColor{5, 8, 200, 255}));
    // At an eighth of a turn the corners leave the source and stay untouched.
    target.Fill(kCanary);
    drawer.RotatedBlt(MRect{0, 0, 10, 10}, &source, MRect{0, 0, 10, 10}, float(kPi / 4), 255, kCopy);
    EXPECT_EQ(target.Pixel(0, 0), kCanary);
    EXPECT_EQ(target.Pixel(10, 10), kCanary);
    EXPECT_NE(target.Pixel(5, 5), kCanary);
    // Angle 0 is the bilinear stretched blit up to the rounding of the positions.
    MBitmap stretched = Canvas(11, 11);
    MBitmap random;
    FillRandom(random, MSize{6, 6}, 3);
    drawer.RotatedBlt(MRect{0, 0, 10, 10}, &random, MRect{0, 0, 5, 5}, 0.0f, 255, kCopy);
    MDrawerToMBitmap(&stretched).StretchBlt(MRect{0, 0, 10, 10}, &random, MRect{0, 0, 5, 5}, 255, kCopy);
    for (int32_t y = 0; y < 11; ++y)
        for (int32_t x = 0; x < 11; ++x)
            EXPECT_NEAR(target.Pixel(x, y).g, stretched.Pixel(x, y).g, 2) << x << "," << y;
    // One pixel wide or high draws nothing.
    target.Fill(kCanary);
    drawer.RotatedBlt(MRect{3, 0, 3, 10}, &source, MRect{0, 0, 10, 10}, 0.0f, 255, kCopy);
    EXPECT_EQ(target.Pixel(3, 5), kCanary);
}

// Angle 0 draws what the stretched blit draws, also where the source starts before the bitmap
// (the stretched blit moves the cut picture by less than a pixel, onto the cut's column).
TEST(BlitTest, RotatedAtAngleZeroIsTheStretchedBlit)
{
    const MBitmap source = Labelled(7, 7);
    for (const MRect& from : {MRect{-3, 0, 9, 6}, MRect{0, 0, 6, 6}, MRect{2, -4, 10, 5}})
    {
        MBitmap turned = Canvas(40, 40), stretched = Canvas(40, 40);
        MDrawerToMBitmap(&turned).RotatedBlt(MRect{10, 10, 29, 29}, &source, from, 0.0f, 255, kCopy);
        MDrawerToMBitmap(&stretched).StretchBlt(MRect{10, 10, 29, 29}, &source, from, 255, kCopy);
        EXPECT_EQ(std::memcmp(turned.GetPixels(), stretched.GetPixels(), 40 * 40 * 4), 0) << from.left;
    }
    MBitmap target = Canvas(40, 40);
    MDrawerToMBitmap(&target).RotatedBlt(MRect{10, 10, 29, 29}, &source, MRect{-3, 0, 9, 6}, 0.0f, 255,
                                         kCopy);
    const std::vector<int32_t> row = Columns(target, 20, 10, 29);
    const auto first = std::find_if(row.begin(), row.end(), [](int32_t c) { return c >= 0; });
    const auto last = std::find_if(row.rbegin(), row.rend(), [](int32_t c) { return c >= 0; });
    EXPECT_EQ(10 + (first - row.begin()), 14);
    EXPECT_EQ(29 - (last - row.rbegin()), 23);
}

// A source reaching past the bitmap draws only its part inside, where the whole rectangle's
// mapping puts it (no edge pixel smeared over the rest); one beside the bitmap draws nothing.
TEST(BlitTest, RotatedDrawsOnlyTheSourceInsideTheBitmap)
{
    const MBitmap source = Labelled(8, 8);
    MBitmap target = Canvas(20, 20);
    MDrawerToMBitmap drawer(&target);
    // Source columns -8..15 onto target columns -8..15 unscaled (a turn too small to move a
    // pixel): only target columns 0..7 show the bitmap, each its own column.
    drawer.RotatedBlt(MRect{-8, 0, 15, 7}, &source, MRect{-8, 0, 15, 7}, 1e-6f, 255, kCopy);
    for (int32_t x = 0; x < 20; ++x)
        for (int32_t y = 0; y < 8; ++y)
            if (x < 8)
                EXPECT_EQ(target.Pixel(x, y), (MColor{uint8_t(x), uint8_t(y), 200, 255})) << x << "," << y;
            else
                EXPECT_EQ(target.Pixel(x, y), kCanary) << x << "," << y;
    const MRect beside[] = {{8, 0, 20, 7}, {-9, -9, -1, 7}, {2000000000, 2000000000, INT32_MAX, INT32_MAX}};
    for (const MRect& from : beside)
    {
        target.Fill(kCanary);
        drawer.RotatedBlt(MRect{0, 0, 19, 19}, &source, from, 0.5f, 255, kCopy);
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 20; ++x)
                ASSERT_EQ(target.Pixel(x, y), kCanary) << from.left << ": " << x << "," << y;
    }
}

TEST(BlitTest, RotatedSamplesNarrowSourcesNearest)
{
    // A one-pixel-wide source has no second column to filter with: every written pixel is
    // exactly one of the source's pixels (a filtered read would mix in the next row).
    const MBitmap source = Labelled(1, 5);
    MBitmap target = Canvas(9, 9);
    MDrawerToMBitmap(&target).RotatedBlt(MRect{0, 0, 8, 8}, &source, MRect{0, 0, 0, 4}, 0.3f, 255, kCopy);
    int32_t written = 0;
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 9; ++x)
            if (const MColor p = target.Pixel(x, y); p != kCanary)
            {
                ++written;
                EXPECT_EQ(p, (MColor{0, p.g, 200, 255}));
                EXPECT_LE(p.g, 4);
            }
    EXPECT_GT(written, 0);
}

namespace
{
// Whether the arc blit over (0..100)^2 (centre (50, 50)) touches the pixel with the range.
bool ArcTouches(MPoint p, double lo, double hi)
{
    const MBitmap source = Labelled(101, 101);
    MBitmap target = Canvas(101, 101);
    MDrawerToMBitmap(&target).StretchBltArc(MRect{0, 0, 100, 100}, &source, MRect{0, 0, 100, 100}, lo, hi,
                                            255, kCopy);
    return target.Pixel(p.x, p.y) != kCanary;
}
} // namespace

TEST(BlitTest, ArcAngles)
{
    struct Case
    {
        MPoint pixel;
        double angle;
    };
    // Down 2 pi, left pi / 2, up pi, right 3 pi / 2, the centre counting as right.
    const Case cases[] = {{{50, 90}, 2 * kPi},
                          {{10, 50}, kPi / 2},
                          {{50, 10}, kPi},
                          {{90, 50}, 3 * kPi / 2},
                          {{50, 50}, 3 * kPi / 2}};
    for (const Case& c : cases)
    {
        EXPECT_TRUE(ArcTouches(c.pixel, c.angle - 1e-9, c.angle + 1e-9)) << c.angle;
        EXPECT_FALSE(ArcTouches(c.pixel, c.angle + 1e-3, c.angle + 1)) << c.angle;
    }
    EXPECT_FALSE(ArcTouches(MPoint{50, 90}, 0, 6.28));

    // Destination 0..99 over 0..pi draws exactly columns 0..49; the angles' order is free.
    const MBitmap source = Labelled(100, 100);
    MBitmap a = Canvas(100, 100), b = Canvas(100, 100);
    MDrawerToMBitmap(&a).StretchBltArc(MRect{0, 0, 99, 99}, &source, MRect{0, 0, 99, 99}, 0, kPi, 255, kCopy);
    MDrawerToMBitmap(&b).StretchBltArc(MRect{0, 0, 99, 99}, &source, MRect{0, 0, 99, 99}, kPi, 0, 255, kCopy);
    EXPECT_EQ(std::memcmp(a.GetPixels(), b.GetPixels(), 100 * 100 * 4), 0);
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 100; ++x)
            ASSERT_EQ(a.Pixel(x, y) != kCanary, x <= 49) << x << "," << y;

    // Clipping keeps the wedge where the whole rectangle puts it.
    MBitmap c = Canvas(100, 100);
    c.SetClipRect(MRect{30, 20, 99, 99});
    MDrawerToMBitmap(&c).StretchBltArc(MRect{0, 0, 99, 99}, &source, MRect{0, 0, 99, 99}, 0, kPi, 255, kCopy);
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 100; ++x)
            ASSERT_EQ(c.Pixel(x, y), x >= 30 && y >= 20 ? a.Pixel(x, y) : kCanary) << x << "," << y;
}

// An odd-sized arc puts its centre on a pixel, so the four axis rays run through pixel centres:
// a bound that is exactly the ray's angle (as callers compute it from pi) must include it.
TEST(BlitTest, ArcBoundsOnTheAxesIncludeTheirRays)
{
    MBitmap white(MSize{21, 21});
    white.Fill(MColor{255, 255, 255, 255});
    const auto drawn = [&white](double lo, double hi) {
        MBitmap target = Canvas(21, 21);
        MDrawerToMBitmap(&target).StretchBltArc(MRect{0, 0, 20, 20}, &white, MRect{0, 0, 20, 20}, lo, hi, 255,
                                                kCopy);
        return target;
    };
    // 0 to pi: the left half and the column straight up, not straight down nor the centre.
    const MBitmap half = drawn(0, kPi);
    for (int32_t y = 0; y < 21; ++y)
        for (int32_t x = 0; x < 21; ++x)
            ASSERT_EQ(half.Pixel(x, y) != kCanary, x < 10 || (x == 10 && y < 10)) << x << "," << y;

    struct Ray
    {
        double angle;
        MPoint step; // from the centre along the ray
    };
    const Ray rays[] = {{kPi / 2, {-1, 0}}, {kPi, {0, -1}}, {3 * kPi / 2, {1, 0}}, {2 * kPi, {0, 1}}};
    for (const Ray& ray : rays)
        for (const bool upper : {true, false})
        {
            const MBitmap t = upper ? drawn(ray.angle - 0.1, ray.angle) : drawn(ray.angle, ray.angle + 0.1);
            for (int32_t k = 1; k <= 10; ++k)
            {
                EXPECT_NE(t.Pixel(10 + k * ray.step.x, 10 + k * ray.step.y), kCanary)
                    << ray.angle << (upper ? " as upper bound" : " as lower bound") << ", step " << k;
                // The opposite ray lies outside every such narrow range.
                EXPECT_EQ(t.Pixel(10 - k * ray.step.x, 10 - k * ray.step.y), kCanary) << ray.angle;
            }
        }
    // A range of one angle draws exactly its ray.
    const MBitmap up = drawn(kPi, kPi);
    for (int32_t y = 0; y < 21; ++y)
        for (int32_t x = 0; x < 21; ++x)
            ASSERT_EQ(up.Pixel(x, y) != kCanary, x == 10 && y < 10) << x << "," << y;
}

// The runs a row is drawn in are exactly the pixels that pass the per-pixel test, for odd and
// even rectangles, far-off centres, rows above, on and below the centre, and every kind of range.
TEST(BlitTest, ArcWedgeRunsAreThePixelsOfThePerPixelTest)
{
    std::mt19937 random(118);
    const auto between = [&random](int32_t lo, int32_t hi) {
        return lo + int32_t(random() % uint32_t(hi - lo + 1));
    };
    const double bounds[] = {-1.0, 0.0, kPi / 2, kPi, 3 * kPi / 2, 2 * kPi, 7.0, std::nan("")};
    for (int32_t round = 0; round < 400; ++round)
    {
        const int32_t left = between(-60, 40), top = between(-60, 40);
        const MRect dest{left, top, left + between(0, 70), top + between(0, 70)};
        const double a = round % 3 == 0 ? bounds[random() % 8] : double(between(-700, 7000)) / 1000.0;
        const double b = round % 5 == 0 ? bounds[random() % 8] : double(between(-700, 7000)) / 1000.0;
        const MArcWedge wedge(dest, a, b);
        for (int32_t y = -70; y <= 120; y += 1 + round % 3)
        {
            const int32_t from = between(-80, 40), to = from + between(-2, 120);
            int32_t runs[4];
            const int32_t n = wedge.Runs(y, from, to, runs);
            std::vector<bool> drawn(size_t(std::max(0, to - from + 1)), false);
            for (int32_t k = 0; k < n; ++k)
                for (int32_t x = runs[2 * k]; x <= runs[2 * k + 1]; ++x)
                {
                    ASSERT_TRUE(x >= from && x <= to);
                    ASSERT_FALSE(drawn[size_t(x - from)]) << "runs overlap";
                    drawn[size_t(x - from)] = true;
                }
            for (int32_t x = from; x <= to; ++x)
                ASSERT_EQ(drawn[size_t(x - from)], wedge.Contains(x, y))
                    << "round " << round << ": " << x << "," << y << " angles " << a << ", " << b;
        }
    }
}

TEST(BlitTest, StretchedEdgesOnlyComeDown)
{
    // A one-column destination right of the clip: its right edge must not be raised back
    // past the clip when the source rectangle runs past the bitmap.
    const MBitmap source = Labelled(5, 10);
    MBitmap target = Canvas(100, 20);
    MDrawerToMBitmap drawer(&target);
    drawer.SetClipRect(MRect{0, 0, 49, 19});
    drawer.StretchBltArc(MRect{150, 0, 150, 9}, &source, MRect{0, 0, 10, 9}, 0, 7, 255, kCopy);
    drawer.StretchBlt(MRect{150, 0, 150, 9}, &source, MRect{0, 0, 10, 9}, 255, kCopy);
    for (int32_t y = 0; y < 20; ++y)
        EXPECT_EQ(Columns(target, y, 0, 99), std::vector<int32_t>(100, -1)) << y;
    // Moving a negative source start onto column 0 shifts the mapping: the last column's
    // position would be 10 on a 10-wide source, so the destination ends a column early.
    const MBitmap row = Labelled(10, 1);
    drawer.StretchBltArc(MRect{0, 0, 6, 0}, &row, MRect{-1, 0, 9, 0}, 0, 7, 255, kCopy);
    EXPECT_EQ(Columns(target, 0, 0, 7), (std::vector<int32_t>{0, 1, 3, 5, 6, 8, -1, -1}));
}

// Source rectangles millions of pixels off the bitmap push the destination's start past 2^31:
// the empty span must stay empty, not become one column at the edge of the int range.
TEST(BlitTest, FarOffSourceRectanglesDrawNothing)
{
    const MBitmap source = Labelled(7, 7);
    MBitmap target = Canvas(40, 30);
    MDrawerToMBitmap drawer(&target);
    const MRect dest{0, 0, 9999, 9};
    const MRect farLeft{-3000000, 0, -2999990, 6}, farUp{0, -3000000, 6, -2999990};
    const MRect farRight{3000000, 0, 3000010, 6}, farDown{0, 3000000, 6, 3000010};
    const MRect tall{0, 0, 9, 9999};
    for (const int32_t mode : {kCopy, int32_t(MBlendMode::AlphaBlend)})
    {
        for (const MRect& from : {farLeft, farRight})
        {
            drawer.StretchBltH(dest, &source, from, 255, mode);
            drawer.StretchBlt(dest, &source, from, 255, mode);
            drawer.StretchBltArc(dest, &source, from, 0, 7, 255, mode);
        }
        for (const MRect& from : {farUp, farDown})
        {
            drawer.StretchBltV(tall, &source, from, 255, mode);
            drawer.StretchBlt(tall, &source, from, 255, mode);
            drawer.StretchBltArc(tall, &source, from, 0, 7, 255, mode);
        }
    }
    for (int32_t y = 0; y < 30; ++y)
        ASSERT_EQ(Columns(target, y, 0, 39), std::vector<int32_t>(40, -1)) << y;
}

// A source rectangle with no pixel inside the bitmap draws nothing in any stretched family,
// at any scale: one column off the edge (a zero step, which cuts nothing), six columns whose
// far-off edges round to one float, a minified source just off the edge (whose truncated
// start would land on column 0).
TEST(BlitTest, SourcesWithNoPixelInsideTheBitmapDrawNothing)
{
    const MBitmap source = Labelled(7, 7);
    const MRect whole{0, 0, 39, 29}, small{0, 0, 6, 6};
    struct Case
    {
        const char* name;
        MRect dest, from;
    };
    const Case cases[] = {
        {"one column left", whole, {-5, 0, -5, 6}},
        {"one column right", whole, {9, 0, 9, 6}},
        {"one row above", whole, {0, -5, 6, -5}},
        {"one row below", whole, {0, 7, 6, 7}},
        {"six columns at the least int", whole, {INT32_MIN, 0, INT32_MIN + 5, 6}},
        {"six rows at the least int", whole, {0, INT32_MIN, 6, INT32_MIN + 5}},
        {"minified just left", small, {-14, 0, -1, 6}},
        {"minified just above", small, {0, -14, 6, -1}},
        {"minified just right", small, {7, 0, 20, 6}},
        {"wholly left", whole, {-20, 0, -8, 6}},
    };
    for (const Case& c : cases)
        for (const int32_t mode : {kCopy, int32_t(MBlendMode::AlphaBlend)})
        {
            MBitmap target = Canvas(40, 30);
            MDrawerToMBitmap drawer(&target);
            drawer.StretchBlt(c.dest, &source, c.from, 255, mode);
            drawer.StretchBltArc(c.dest, &source, c.from, 0, 7, 255, mode);
            // The fitted direction of a stretched pattern is the one that lies off the bitmap.
            if (c.from.top >= 0 && c.from.bottom < 7)
                drawer.StretchBltH(c.dest, &source, c.from, 255, mode);
            if (c.from.left >= 0 && c.from.right < 7)
                drawer.StretchBltV(c.dest, &source, c.from, 255, mode);
            for (const int32_t quality : {0, 2})
            {
                MRect r = c.dest;
                const MColor colour{255, 255, 255, 255};
                kStretchBltKernels[size_t(mode)](target, r, source, float(c.from.left), float(c.from.top),
                                                 float(c.from.right), float(c.from.bottom), &colour, quality);
            }
            int32_t written = 0;
            for (int32_t y = 0; y < 30; ++y)
                for (int32_t x = 0; x < 40; ++x)
                    written += target.Pixel(x, y) == kCanary ? 0 : 1;
            EXPECT_EQ(written, 0) << c.name << " mode " << mode;
        }
}

class BlitModeTest : public testing::TestWithParam<int32_t>
{};

TEST_P(BlitModeTest, EveryFamilyBlendsWithTheModesBlitOperator)
{
    const int32_t mode = GetParam();
    MBitmap source;
    FillRandom(source, MSize{23, 9}, 17);
    for (const uint8_t alpha : {255, 160, 0})
    {
        MBitmap start;
        FillRandom(start, MSize{30, 12}, 29);
        // The reference: the table's blit operator pixel by pixel (Copy of the plain blit
        // copies the source whole).
        MBitmap expected;
        expected.CopyFrom(start);
        const MRect dest{3, 2, 25, 10};
        for (int32_t y = dest.top; y <= dest.bottom; ++y)
            for (int32_t x = dest.left; x <= dest.right; ++x)
            {
                MColor s = source.Pixel(x - dest.left, y - dest.top);
                if (mode == kCopy)
                    expected.Pixel(x, y) = s;
                else
                    kBlitOperators[size_t(mode)](MColor{255, 255, 255, alpha}, expected, x, y, s);
            }
        const auto check = [&](const char* family, const std::function<void(MDrawerToMBitmap&)>& draw) {
            MBitmap target;
            target.CopyFrom(start);
            MDrawerToMBitmap drawer(&target);
            draw(drawer);
            for (int32_t y = 0; y < 12; ++y)
                for (int32_t x = 0; x < 30; ++x)
                {
                    MColor want = expected.Pixel(x, y);
                    // Outside the plain blit, Copy writes the effective alpha.
                    if (mode == kCopy && std::string(family) != "BitBlt" && x >= dest.left &&
                        x <= dest.right && y >= dest.top && y <= dest.bottom)
                        want.a = uint8_t(MBlend::BlitAlpha(want, alpha));
                    ASSERT_EQ(target.Pixel(x, y), want)
                        << family << " alpha " << int(alpha) << " at " << x << "," << y;
                }
        };
        const MRect whole{0, 0, 22, 8};
        check("BitBlt", [&](MDrawerToMBitmap& d) { d.BitBlt(dest, &source, MPoint{}, alpha, mode); });
        check("PatBlt", [&](MDrawerToMBitmap& d) { d.PatBlt(dest, &source, whole, alpha, mode); });
        check("StretchBltH", [&](MDrawerToMBitmap& d) { d.StretchBltH(dest, &source, whole, alpha, mode); });
        check("StretchBltV", [&](MDrawerToMBitmap& d) { d.StretchBltV(dest, &source, whole, alpha, mode); });
        check("StretchBltArc",
              [&](MDrawerToMBitmap& d) { d.StretchBltArc(dest, &source, whole, 0, 7, alpha, mode); });
        // The same scale through the kernels, nearest and bilinear, lands on whole pixels.
        for (const int32_t quality : {0, 1, 2})
            check("StretchBlt", [&](MDrawerToMBitmap& d) {
                MRect r = dest;
                const MColor colour{255, 255, 255, alpha};
                kStretchBltKernels[size_t(mode)](*d.GetTarget(), r, source, 0, 0, 22, 8, &colour, quality);
            });
    }
}

INSTANTIATE_TEST_SUITE_P(AllModes, BlitModeTest, testing::Range(1, kBlendModeCount),
                         [](const testing::TestParamInfo<int32_t>& info) {
                             return kBlendModeNames[info.param];
                         });

TEST(BlitTest, NothingForOtherModesOrEmptySources)
{
    const MBitmap source = Labelled(6, 6);
    const MBitmap empty;
    MBitmap target = Canvas(8, 8);
    MDrawerToMBitmap drawer(&target);
    const MRect dest{0, 0, 7, 7}, from{0, 0, 5, 5};
    for (const int32_t mode : {0, 27, -1, kCopy})
        for (const MBitmap* bitmap : {&source, &empty})
        {
            if (mode == kCopy && bitmap == &source)
                continue;
            drawer.PatBlt(dest, bitmap, from, 255, mode);
            if (bitmap == &source)
                drawer.BitBlt(dest, bitmap, MPoint{}, 255, mode);
            drawer.StretchBlt(dest, bitmap, from, 255, mode);
            drawer.StretchBltH(dest, bitmap, from, 255, mode);
            drawer.StretchBltV(dest, bitmap, from, 255, mode);
            drawer.RotatedBlt(dest, bitmap, from, 0.5f, 255, mode);
            drawer.StretchBltArc(dest, bitmap, from, 0, 7, 255, mode);
        }
    for (int32_t y = 0; y < 8; ++y)
        EXPECT_EQ(Columns(target, y, 0, 7), std::vector<int32_t>(8, -1));
}

// Every family in every mode over random rectangles, clips and sources (one-pixel sources,
// rectangles reaching past either bitmap, reversed rectangles): no write outside the clip
// (the canary border stays), and under the address sanitizer no read outside the source.
TEST(BlitTest, FuzzWritesStayInsideTheClip)
{
    std::mt19937 random(2024);
    const auto between = [&random](int32_t lo, int32_t hi) {
        return lo + int32_t(random() % uint32_t(hi - lo + 1));
    };
    const auto rect = [&](int32_t lo, int32_t hi) {
        return MRect{between(lo, hi), between(lo, hi), between(lo, hi), between(lo, hi)};
    };
    for (int32_t mode = 0; mode <= kBlendModeCount; ++mode)
        for (int32_t round = 0; round < 40; ++round)
        {
            MBitmap source;
            FillRandom(source, MSize{between(1, 7), between(1, 7)}, uint32_t(random()));
            MBitmap target = Canvas(30, 24);
            MDrawerToMBitmap drawer(&target);
            drawer.SetClipRect(MRect{between(-2, 12), between(-2, 10), between(10, 32), between(8, 26)});
            const MRect clip = drawer.GetClipRect();
            const MRect dest = round % 5 == 0 ? rect(-2000, 2000) : rect(-10, 40);
            const MRect from = round % 7 == 0 ? rect(-1000, 1000) : rect(-4, 10);
            const uint8_t alpha = uint8_t(random());
            const double a1 = (double(random() % 1000) - 100) / 120.0,
                         a2 = (double(random() % 1000) - 100) / 120.0;
            drawer.PatBlt(dest, &source, from, alpha, mode);
            drawer.BitBlt(dest, &source, MPoint{from.left, from.top}, alpha, mode);
            drawer.StretchBlt(dest, &source, from, alpha, mode);
            drawer.StretchBltH(dest, &source, from, alpha, mode);
            drawer.StretchBltV(dest, &source, from, alpha, mode);
            drawer.RotatedBlt(dest, &source, from, float(a1), alpha, mode);
            drawer.StretchBltArc(dest, &source, from, a1, a2, alpha, mode);
            for (const int32_t quality : {0, 2})
                if (IsDrawingBlendMode(mode))
                {
                    MRect r = dest;
                    const MColor colour{255, 255, 255, alpha};
                    kStretchBltKernels[size_t(mode)](target, r, source, float(from.left), float(from.top),
                                                     float(from.right), float(from.bottom), &colour, quality);
                }
            for (int32_t y = 0; y < 24; ++y)
                for (int32_t x = 0; x < 30; ++x)
                {
                    const bool inside =
                        x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom;
                    ASSERT_TRUE(inside || target.Pixel(x, y) == kCanary)
                        << "mode " << mode << " round " << round;
                }
        }
}

// The drawer walks an unchanging image's first stretched blit at a size, resamples it once
// at the second and blits the copy after: every blit from the copy must give exactly the
// pixels of the unclipped stretched walk inside the clip, for every mode, alpha, clip and
// scale (1:1 included), so that a partial repaint matches the whole paint around it; and a
// changed image must be resampled anew.
TEST(ScaledCopies, RepeatedStretchedBlitsMatchTheStretchedWalkExactly)
{
    std::mt19937 rng(100);
    MBitmap source(MSize{37, 23});
    for (int32_t y = 0; y < 23; ++y)
        for (int32_t x = 0; x < 37; ++x)
            source.Pixel(x, y) = MColor::FromRGBA(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng()));
    struct Case
    {
        MRect dest, sourceRect, clip;
        uint8_t alpha;
    } cases[] = {
        {{3, 4, 60, 40}, {0, 0, 36, 22}, {0, 0, 79, 59}, 255},    // enlarged
        {{5, 5, 20, 14}, {2, 1, 30, 20}, {0, 0, 79, 59}, 200},    // reduced, global alpha
        {{-10, -6, 70, 50}, {0, 0, 36, 22}, {8, 9, 41, 33}, 255}, // clipped on every side
        {{10, 10, 46, 32}, {0, 0, 36, 22}, {0, 0, 79, 59}, 128},  // 1:1
        {{0, 0, 79, 59}, {4, 3, 11, 9}, {0, 0, 79, 59}, 255},     // a frame of a strip
        {{2, 1, 77, 58}, {4, 3, 11, 9}, {31, 20, 38, 27}, 255},   // a partial repaint inside it
    };
    for (int32_t mode = 1; mode < kBlendModeCount; ++mode)
        for (const Case& c : cases)
        {
            MBitmap background(MSize{80, 60});
            for (int32_t y = 0; y < 60; ++y)
                for (int32_t x = 0; x < 80; ++x)
                    background.Pixel(x, y) = MColor::FromRGBA(uint8_t(x * 3), uint8_t(y * 4), uint8_t(x ^ y), 255);
            // The whole walk, on a canvas where nothing cuts the destination's left or top
            // (the positions depend only on the distance from the destination's edge).
            constexpr int32_t kMargin = 16;
            MBitmap whole(MSize{80 + kMargin, 60 + kMargin});
            for (int32_t y = 0; y < 60; ++y)
                for (int32_t x = 0; x < 80; ++x)
                    whole.Pixel(x + kMargin, y + kMargin) = background.Pixel(x, y);
            MRect d = MOffsetRect(c.dest, kMargin, kMargin);
            const MColor colour = MColor::FromRGBA(0, 0, 0, c.alpha);
            kStretchBltKernels[size_t(mode)](whole, d, source, float(c.sourceRect.left), float(c.sourceRect.top),
                                             float(c.sourceRect.right), float(c.sourceRect.bottom), &colour, 1);
            MBitmap expected(background);
            for (int32_t y = c.clip.top; y <= c.clip.bottom; ++y)
                for (int32_t x = c.clip.left; x <= c.clip.right; ++x)
                    expected.Pixel(x, y) = whole.Pixel(x + kMargin, y + kMargin);
            // The first request walks the clipped blit itself.
            MBitmap walked(background);
            walked.SetClipRect(c.clip);
            MRect w = c.dest;
            kStretchBltKernels[size_t(mode)](walked, w, source, float(c.sourceRect.left), float(c.sourceRect.top),
                                             float(c.sourceRect.right), float(c.sourceRect.bottom), &colour, 1);
            const MBitmap image(source); // copies of its own
            for (int round = 0; round < 3; ++round)
            {
                MBitmap drawn(background);
                drawn.SetClipRect(c.clip);
                MDrawerToMBitmap drawer(&drawn);
                drawer.StretchBlt(c.dest, &image, c.sourceRect, c.alpha, mode);
                ASSERT_EQ(std::memcmp(drawn.GetPixels(), (round == 0 ? walked : expected).GetPixels(),
                                      80 * 60 * sizeof(MColor)),
                          0)
                    << "mode " << mode << " round " << round << " dest " << c.dest.left << "," << c.dest.top;
            }
        }
    // A change of the image's pixels is seen at the next blit.
    MBitmap target(MSize{80, 60}), expected(MSize{80, 60});
    MDrawerToMBitmap drawer(&target);
    for (int round = 0; round < 3; ++round)
        drawer.StretchBlt(MRect{0, 0, 79, 59}, &source, MRect{0, 0, 36, 22}, 255, int32_t(MBlendMode::Copy));
    source.Fill(MColor::FromRGBA(10, 200, 30, 255));
    drawer.StretchBlt(MRect{0, 0, 79, 59}, &source, MRect{0, 0, 36, 22}, 255, int32_t(MBlendMode::Copy));
    MRect d{0, 0, 79, 59};
    const MColor opaque = MColor::FromRGBA(0, 0, 0, 255);
    kStretchBltKernels[size_t(MBlendMode::Copy)](expected, d, source, 0, 0, 36, 22, &opaque, 1);
    EXPECT_EQ(std::memcmp(target.GetPixels(), expected.GetPixels(), 80 * 60 * sizeof(MColor)), 0);
}

// A stretched blit whose walk draws nothing (a reversed source) must draw nothing through the
// copies either: not the picture of a copy whose block it took over (eight earlier sizes fill
// the image's room), nor the unwritten block of a new one.
TEST(ScaledCopies, ABlitThatDrawsNothingShowsNoEarlierCopy)
{
    for (const int32_t mode : {kAlphaBlend, kCopy})
    {
        MBitmap source;
        FillRandom(source, MSize{7, 7}, 31);
        for (int32_t y = 0; y < 7; ++y)
            for (int32_t x = 0; x < 7; ++x)
                source.Pixel(x, y).a = 255;
        MBitmap target = Canvas(40, 30);
        MDrawerToMBitmap drawer(&target);
        const MRect whole{0, 0, 6, 6};
        // Each asked twice: the second request makes the copy.
        for (int32_t i = 0; i < 16; ++i)
            drawer.StretchBlt(MRect{0, 0, 39 - i / 2, 29 - i / 2}, &source, whole, 255, kAlphaBlend);
        const MBitmap before(target);
        for (int round = 0; round < 2; ++round)
            drawer.StretchBlt(MRect{0, 0, 39, 29}, &source, MRect{5, 0, 1, 6}, 255, mode);
        EXPECT_EQ(std::memcmp(target.GetPixels(), before.GetPixels(), 40 * 30 * sizeof(MColor)), 0)
            << "mode " << mode;
        // An image with no copy to take over.
        MBitmap fresh = Canvas(40, 30);
        MBitmap other;
        FillRandom(other, MSize{7, 7}, 32);
        for (int round = 0; round < 2; ++round)
            MDrawerToMBitmap(&fresh).StretchBlt(MRect{0, 0, 39, 29}, &other, MRect{5, 0, 1, 6}, 255, mode);
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x)
                ASSERT_EQ(fresh.Pixel(x, y), kCanary) << "mode " << mode << " at " << x << "," << y;
    }
}

namespace
{
// A source whose pixels are written without counting up its version (Scramble): a blit served
// from a scaled copy still shows the pixels the copy was made from. Draw blits it stretched
// onto a black 120 x 90 canvas and returns the canvas.
struct ScrambledSource
{
    explicit ScrambledSource(uint32_t seed) : rng(seed) { Scramble(); }
    void Scramble()
    {
        for (int32_t y = 0; y < 23; ++y)
            for (int32_t x = 0; x < 37; ++x)
                source.Pixel(x, y) = MColor::FromRGBA(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 255);
    }
    std::vector<MColor> Draw(MRect dest, MRect from)
    {
        MBitmap target(MSize{120, 90});
        target.Fill(MColor::FromRGBA(0, 0, 0, 255));
        MDrawerToMBitmap drawer(&target);
        drawer.StretchBlt(dest, &source, from, 255, int32_t(MBlendMode::AlphaBlend));
        return std::vector<MColor>(target.GetPixels(), target.GetPixels() + 120 * 90);
    }
    std::mt19937 rng;
    MBitmap source{MSize{37, 23}};
};
} // namespace

// The copy of a stretched blit is made on its second request at a size: the first paint at a
// new size (each step of a resize drag) walks once, and the repaints after it draw from the
// copy, also when the image's copies of earlier sizes fill its room. Seen here by writing the
// source's pixels without counting up its version: a blit served from a copy still shows the
// pixels the copy was made from. An image with more parts in use at one scale than it keeps
// copies keeps copies of those its paints ask for again.
TEST(ScaledCopies, TheSecondRequestAtASizeMakesTheCopy)
{
    ScrambledSource image(5);
    const auto scramble = [&] { image.Scramble(); };
    const auto draw = [&](MRect dest, MRect from) { return image.Draw(dest, from); };
    // Twelve sizes of the whole image, as a drag and its repaints make them: more than an image
    // keeps copies.
    for (int32_t step = 0; step < 12; ++step)
    {
        const MRect dest{0, 0, 40 + 4 * step, 25 + 3 * step}, whole{0, 0, 36, 22};
        const std::vector<MColor> first = draw(dest, whole);
        scramble();
        const std::vector<MColor> second = draw(dest, whole);
        EXPECT_NE(second, first) << "size " << step << ": the first request walks";
        scramble();
        EXPECT_EQ(draw(dest, whole), second) << "size " << step << ": the second made the copy";
    }
    // Ten frames of a strip at one scale, each asked for twice in turn: each keeps its copy
    // until a frame asked for later needs the room.
    for (int32_t frame = 0; frame < 10; ++frame)
    {
        const MRect dest{0, 0, 59, 29}, part{frame * 3, 0, frame * 3 + 5, 2};
        draw(dest, part);
        const std::vector<MColor> copied = draw(dest, part);
        scramble();
        EXPECT_EQ(draw(dest, part), copied) << "frame " << frame;
    }
}

// An image keeps the copies of three scales (the window's zoom and the two before it): a
// fourth scale's copy is made in the block of the stalest scale's, whose next request walks
// again, while the copies of the scales used since stay.
TEST(ScaledCopies, ANewScaleTakesTheStalestOfThreeScalesCopy)
{
    ScrambledSource image(9);
    const auto scramble = [&] { image.Scramble(); };
    const auto draw = [&](int32_t scale) {
        return image.Draw(MRect{0, 0, 40 + 20 * scale, 25 + 15 * scale}, MRect{0, 0, 36, 22});
    };
    std::vector<std::vector<MColor>> copied;
    for (int32_t scale = 0; scale < 4; ++scale)
    {
        draw(scale);
        copied.push_back(draw(scale)); // the second request made the copy
    }
    scramble(); // unseen by the copies: a blit from one shows the pixels it was made from
    EXPECT_EQ(draw(1), copied[1]) << "kept";
    EXPECT_EQ(draw(2), copied[2]) << "kept";
    EXPECT_EQ(draw(3), copied[3]) << "kept";
    EXPECT_NE(draw(0), copied[0]) << "the stalest scale's copy made room: the request walks";
}
