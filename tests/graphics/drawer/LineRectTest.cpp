// Lines, rectangle outlines and fills: each walk's exact plot list through a recording sink,
// each family's wiring against the point operator of every mode, the drawer's path state and
// the promises every kernel keeps (nothing outside the clip, far or non-finite ends).
#include "CanvasTestSupport.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/raster/MBlendOperators.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/drawer/MShapeKernels.h"
#include "graphics/drawer/MShapeWalks.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
std::vector<Plot> LinePlots(MBitmap& target, MPoint a, MPoint b)
{
    std::vector<Plot> out;
    WalkLine(target, a, b, Recorder{target, out});
    return out;
}

std::vector<Plot> LineFPlots(MBitmap& target, MPointF a, MPointF b)
{
    std::vector<Plot> out;
    WalkLineF(target, a, b, Recorder{target, out});
    return out;
}

// Pixels that differ from the canary.
std::map<std::pair<int32_t, int32_t>, MColor> Changed(const MBitmap& b)
{
    std::map<std::pair<int32_t, int32_t>, MColor> out;
    for (int32_t y = 0; y < b.GetHeight(); ++y)
        for (int32_t x = 0; x < b.GetWidth(); ++x)
            if (!(b.Pixel(x, y) == kCanary))
                out[{x, y}] = b.Pixel(x, y);
    return out;
}

MPen Pen(MColor colour, int32_t mode)
{
    return MPen{colour, 1, mode};
}
} // namespace

TEST(IntegerLine, PlotListsOfTheExamples)
{
    MBitmap b = Canvas(12, 12);
    const std::vector<Plot> flat{{0, 0, 255}, {1, 0, 191}, {1, 1, 64}, {2, 1, 127},
                                 {2, 0, 128}, {3, 1, 191}, {3, 0, 64}, {4, 1, 255}};
    EXPECT_EQ(LinePlots(b, {0, 0}, {4, 1}), flat);
    EXPECT_EQ(LinePlots(b, {4, 1}, {0, 0}), flat);
    const std::vector<Plot> steep{{0, 0, 255}, {0, 1, 191}, {1, 1, 64}, {1, 2, 127},
                                  {0, 2, 128}, {1, 3, 191}, {0, 3, 64}, {1, 4, 255}};
    EXPECT_EQ(LinePlots(b, {0, 0}, {1, 4}), steep);
    EXPECT_EQ(LinePlots(b, {3, 3}, {3, 3}), (std::vector<Plot>{{3, 3, 255}}));
    const std::vector<Plot> diagonal{{1, 5, 255}, {2, 4, 255}, {3, 3, 255}};
    EXPECT_EQ(LinePlots(b, {3, 3}, {1, 5}), diagonal);

    b.SetClipRect(MRect{2, 2, 7, 7});
    EXPECT_EQ(LinePlots(b, {0, 0}, {9, 3}),
              (std::vector<Plot>{{5, 2, 255}, {6, 3, 127}, {6, 2, 128}, {7, 3, 255}}));
    EXPECT_TRUE(LinePlots(b, {3, 3}, {3, 3}).size() == 1 && LinePlots(b, {0, 0}, {0, 0}).empty());
}

// Ends a million pixels away: clipping and the walk run in 64 bits, so a line through the
// bitmap lands on the pixels a straight line through it would.
TEST(IntegerLine, FarEndPointsDrawTheLineThroughTheBitmap)
{
    MBitmap b = Canvas(16, 16);
    const auto row = LinePlots(b, {-1000000, 7}, {1000000, 7});
    ASSERT_EQ(row.size(), 16u);
    for (int32_t x = 0; x < 16; ++x)
        EXPECT_EQ(row[size_t(x)], Plot(x, 7, 255));
    const auto diagonal = LinePlots(b, {1000000, 1000000}, {-1000000, -1000000});
    ASSERT_EQ(diagonal.size(), 16u);
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(diagonal[size_t(i)], Plot(i, i, 255));
    // A gentle slope across 2 * 10^6 columns: every plot lies within a pixel of the ideal line.
    for (const auto& [x, y, c] : LinePlots(b, {-1000000, -62500}, {1000000, 62500 + 16}))
    {
        const double ideal = -62500.0 + (x + 1000000.0) * (125016.0 / 2000000.0);
        EXPECT_LE(std::abs(y - ideal), 1.0) << x;
    }
}

// The extremes of the coordinate range: nothing wraps (the sanitizer build checks) and every
// plot stays inside the bitmap.
TEST(IntegerLine, ExtremeEndPointsStayInsideTheBitmap)
{
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
    MBitmap b = Canvas(16, 16);
    for (const auto& [from, to] : {std::pair{MPoint{kMin, kMin}, MPoint{kMax, kMax}},
                                   {MPoint{kMin, 3}, MPoint{kMax, 12}},
                                   {MPoint{5, kMin}, MPoint{9, kMax}},
                                   {MPoint{kMax, kMin}, MPoint{kMin, kMax}}})
        for (const auto& [x, y, c] : LinePlots(b, from, to))
            EXPECT_TRUE(x >= 0 && x < 16 && y >= 0 && y < 16);
    MDrawerToMBitmap drawer(&b);
    drawer.FillRectangleGradient(MRect{kMin, 0, kMax, 15}, MColor{0, 0, 0, 255}, MColor{255, 255, 255, 255},
                                 1, kCopy);
    EXPECT_EQ(b.Pixel(0, 0).b, b.Pixel(15, 0).b); // the middle of a 2^32 wide ramp
}

TEST(IntegerLine, PathState)
{
    MBitmap b = Canvas(10, 10, MColor{0, 0, 0, 255});
    MDrawerToMBitmap drawer(&b);
    const MPen white = Pen(MColor{255, 255, 255, 255}, kCopy);
    drawer.LineTo({1, 1}, white); // first call: stores only
    EXPECT_EQ(b.Pixel(1, 1), (MColor{0, 0, 0, 255}));
    EXPECT_EQ(b.m_pathPoint, (MPoint{1, 1}));
    drawer.LineTo({1, 1}, white); // to the current point: nothing
    EXPECT_EQ(b.Pixel(1, 1), (MColor{0, 0, 0, 255}));
    drawer.LineTo({5, 1}, Pen(white.colour, 0)); // mode 0: nothing, point kept
    EXPECT_EQ(b.m_pathPoint, (MPoint{1, 1}));
    drawer.LineTo({1, 4}, white);
    for (int32_t y = 1; y <= 4; ++y)
        EXPECT_EQ(b.Pixel(1, y), white.colour);
    EXPECT_EQ(b.Pixel(5, 1), (MColor{0, 0, 0, 255}));
    EXPECT_EQ(b.m_pathPoint, (MPoint{1, 4}));

    // The counter is shared: after the end of a path a LineToF begins it, and LineTo then
    // draws from the integer point as it was left.
    drawer.LineToF();
    drawer.LineToF(MPointF{8.0, 8.0}, white);
    EXPECT_EQ(b.Pixel(8, 8), (MColor{0, 0, 0, 255}));
    drawer.LineTo({4, 4}, white);
    EXPECT_EQ(b.Pixel(2, 4), white.colour);
    EXPECT_EQ(b.m_pathPointF, (MPointF{8.0, 8.0}));

    // Line draws equal points as one pixel and leaves the path alone.
    drawer.Line(MPoint{7, 2}, MPoint{7, 2}, white);
    EXPECT_EQ(b.Pixel(7, 2), white.colour);
    EXPECT_EQ(b.m_pathPoint, (MPoint{4, 4}));
}

TEST(IntegerLine, InnerVerticesOfAPathBlendTwice)
{
    MBitmap b = Canvas(8, 8, MColor{0, 0, 0, 255});
    MDrawerToMBitmap drawer(&b);
    const MPen half = Pen(MColor{200, 200, 200, 127}, kAlphaBlend);
    drawer.LineTo({0, 2}, half);
    drawer.LineTo({3, 2}, half);
    drawer.LineTo({6, 2}, half);
    EXPECT_EQ(b.Pixel(1, 2).b, 99); // (200 * 127) >> 8
    EXPECT_EQ(b.Pixel(3, 2).b, (99 * 128 + 200 * 127) >> 8);
}

TEST(FloatLine, PlotListsOfTheExamples)
{
    MBitmap b = Canvas(12, 12);
    EXPECT_EQ(LineFPlots(b, {1.25, 3.0}, {2.25, 3.0}),
              (std::vector<Plot>{{2, 3, 63}, {1, 3, 192}, {3, 3, 63}, {2, 3, 192}}));
    const auto half = LineFPlots(b, {2.0, 3.5}, {6.0, 3.5});
    for (const auto& [x, y, c] : half)
        EXPECT_EQ(c, y == 3 ? 128 : 127);
    EXPECT_EQ(half.size(), 10u);
    // (0, 0) to (3, 4): five samples, the last short of the end point.
    const auto slanted = LineFPlots(b, {0.0, 0.0}, {3.0, 4.0});
    EXPECT_EQ(slanted.front(), Plot(0, 0, 255));
    int32_t origin = 0;
    for (const auto& [x, y, c] : slanted)
        if (x == 0 && y == 0)
            origin += c;
    EXPECT_EQ(origin, 255 + 20);
    for (const auto& [x, y, c] : slanted) // no sample of its own at the end point
        EXPECT_FALSE(x == 3 && y == 4 && c > 128);
    EXPECT_EQ(LineFPlots(b, {5.0, 5.0}, {5.0, 5.0}), (std::vector<Plot>{{5, 5, 255}}));
    // Reversed and steep segments are walked from the same end.
    EXPECT_EQ(LineFPlots(b, {6.0, 3.0}, {2.0, 3.0}), LineFPlots(b, {2.0, 3.0}, {6.0, 3.0}));
    EXPECT_EQ(LineFPlots(b, {5.0, 4.0}, {5.0, 1.0}),
              (std::vector<Plot>{{5, 1, 255}, {5, 2, 255}, {5, 3, 255}, {5, 4, 255}}));
    EXPECT_EQ(LineFPlots(b, {5.3, 9.7}, {5.305, 1.2}), LineFPlots(b, {5.305, 1.2}, {5.3, 9.7}));

    b.SetClipRect(MRect{3, 0, 5, 11});
    EXPECT_EQ(LineFPlots(b, {2.0, 3.0}, {6.0, 3.0}),
              (std::vector<Plot>{{3, 3, 255}, {4, 3, 255}, {5, 3, 255}}));
    b.SetClipRect(MRect{3, 0, 3, 11}); // one column: no float line at all
    EXPECT_TRUE(LineFPlots(b, {3.0, 1.0}, {3.0, 6.0}).empty());
}

// Non-finite ends would never meet the walk's end test: they draw nothing and return.
TEST(FloatLine, NonFiniteEndsDrawNothing)
{
    constexpr double kInf = std::numeric_limits<double>::infinity(),
                     kNaN = std::numeric_limits<double>::quiet_NaN();
    MBitmap b = Canvas(12, 12);
    for (const MPointF far : {MPointF{kInf, 3.0}, MPointF{-kInf, 3.0}, MPointF{2.0, kNaN},
                              MPointF{kNaN, kNaN}, MPointF{1e308, -1e308}})
    {
        EXPECT_TRUE(LineFPlots(b, {1.0, 1.0}, far).empty() || far.x == 1e308);
        EXPECT_TRUE(LineFPlots(b, far, {1.0, 1.0}).empty() || far.x == 1e308);
    }
    MDrawerToMBitmap drawer(&b);
    const MPen pen = Pen(MColor{9, 9, 9, 255}, kCopy);
    EXPECT_EQ(b.m_pathPointF, (MPointF{0.0, 0.0}));
    drawer.LineToF(MPointF{2.0, 2.0}, pen);
    drawer.LineToF(MPointF{kNaN, 2.0}, pen); // ignored: the path goes on from (2, 2)
    EXPECT_EQ(b.m_pathPointF, (MPointF{2.0, 2.0}));
    drawer.LineToF(MPointF{4.0, 2.0}, pen);
    EXPECT_EQ(b.Pixel(3, 2), pen.colour);
    drawer.Line(MPointF{kInf, 1.0}, MPointF{1.0, 1.0}, pen);
    EXPECT_EQ(b.Pixel(1, 1), kCanary);
}

TEST(FloatLine, PathState)
{
    MBitmap b = Canvas(10, 10);
    MDrawerToMBitmap drawer(&b);
    const MPen pen = Pen(MColor{9, 9, 9, 255}, kCopy);
    drawer.LineToF(MPointF{1.0, 1.0}, pen);
    EXPECT_TRUE(Changed(b).empty());
    drawer.LineToF(MPointF{1.0 + 1e-11, 1.0}, pen); // within 1e-10: nothing, point kept
    EXPECT_EQ(b.m_pathPointF, (MPointF{1.0, 1.0}));
    drawer.LineToF(MPointF{5.0, 1.0}, Pen(pen.colour, 27)); // no such mode: nothing, point kept
    EXPECT_TRUE(Changed(b).empty());
    drawer.LineToF(MPointF{1.0, 4.0}, pen);
    EXPECT_EQ(Changed(b).size(), 4u);
    EXPECT_EQ(b.m_pathPointF, (MPointF{1.0, 4.0}));
}

// Every family, every mode: the kernel changes each plotted pixel as the mode's point
// operator does with the walk's coverage, and nothing else.
TEST(ShapeKernels, EveryModeAppliesItsPointOperator)
{
    MBitmap base(MSize{14, 12});
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 14; ++x)
            base.Pixel(x, y) = MColor{uint8_t(x * 17), uint8_t(y * 21), uint8_t(x * y * 3), uint8_t(y * 20)};
    base.SetClipRect(MRect{1, 1, 12, 10});
    const MRect rect{0, 2, 9, 8};
    ForEveryModeAndOpacity(base, MRect{1, 1, 12, 10}, [&](int32_t mode, MColor colour, auto check) {
        check(
            [&](MBitmap& t) {
                kLineKernels[size_t(mode)](t, {-3, 0}, {13, 11}, &colour);
            },
            [&](MBitmap& t, Recorder r) {
                WalkLine(t, {-3, 0}, {13, 11}, r);
            });
        check(
            [&](MBitmap& t) {
                kLineFKernels[size_t(mode)](t, {0.5, 9.25}, {12.7, 2.1}, &colour);
            },
            [&](MBitmap& t, Recorder r) {
                WalkLineF(t, {0.5, 9.25}, {12.7, 2.1}, r);
            });
        check([&](MBitmap& t) { kRectangleKernels[size_t(mode)](t, rect, colour); },
              [&](MBitmap& t, Recorder r) { WalkOutline(t, rect, r); });
        // Copy and an opaque AlphaBlend fill the bitmap's bulk way (alpha written too).
        if (mode != kCopy && !(mode == kAlphaBlend && colour.a == 255))
            check([&](MBitmap& t) { kFillRectangleKernels[size_t(mode)](t, rect, colour); },
                  [&](MBitmap& t, Recorder r) { WalkFill(t, rect, r); });
    });
}

TEST(RectangleOutline, VisitsEachEdgePixelAsTheTableSays)
{
    struct Case
    {
        MRect rect;
        MRect clip;
        size_t pixels;
        size_t visits;
    };
    const Case cases[] = {
        {{1, 1, 5, 4}, {0, 0, 9, 9}, 14, 14}, {{2, 3, 6, 3}, {0, 0, 9, 9}, 5, 10},
        {{2, 3, 6, 4}, {0, 0, 9, 9}, 10, 10}, {{2, 3, 6, 5}, {0, 0, 9, 9}, 12, 12},
        {{4, 1, 4, 5}, {0, 0, 9, 9}, 5, 8},   {{4, 4, 4, 4}, {0, 0, 9, 9}, 1, 2},
        {{0, 0, 9, 9}, {1, 1, 8, 8}, 0, 0},   {{0, 2, 7, 5}, {1, 1, 6, 6}, 12, 12},
    };
    for (const Case& c : cases)
    {
        MBitmap b = Canvas(10, 10);
        b.SetClipRect(c.clip);
        std::vector<Plot> plots;
        WalkOutline(b, c.rect, Recorder{b, plots});
        std::map<std::pair<int32_t, int32_t>, int32_t> seen;
        for (const auto& [x, y, cov] : plots)
        {
            EXPECT_EQ(cov, 255);
            EXPECT_TRUE(InsideClip(c.clip, x, y));
            ++seen[{x, y}];
        }
        EXPECT_EQ(seen.size(), c.pixels) << c.rect.left << "," << c.rect.top;
        EXPECT_EQ(plots.size(), c.visits) << c.rect.left << "," << c.rect.top;
    }
}

TEST(RectangleOutline, DrawerNormalisesAndSkipsUnknownModes)
{
    MBitmap a = Canvas(8, 8), b = Canvas(8, 8), c = Canvas(8, 8);
    MDrawerToMBitmap(&a).Rectangle(MRect{5, 4, 1, 1}, MColor{9, 9, 9, 255}, kCopy);
    MDrawerToMBitmap(&b).Rectangle(MRect{1, 1, 5, 4}, MColor{9, 9, 9, 255}, kCopy);
    EXPECT_EQ(Changed(a), Changed(b));
    EXPECT_EQ(Changed(a).size(), 14u);
    MDrawerToMBitmap(&c).Rectangle(MRect{1, 1, 5, 4}, MColor{9, 9, 9, 255}, 0);
    MDrawerToMBitmap(&c).Rectangle(MRect{1, 1, 5, 4}, MColor{9, 9, 9, 255}, 27);
    EXPECT_TRUE(Changed(c).empty());
    // AlphaBlend at alpha 255 keeps the target's alpha in an outline.
    MDrawerToMBitmap(&c).Rectangle(MRect{1, 1, 5, 4}, MColor{9, 9, 9, 255}, kAlphaBlend);
    EXPECT_EQ(c.Pixel(1, 1), (MColor{9, 9, 9, 4}));
}

TEST(FilledRectangle, BulkAndBlendedFills)
{
    MBitmap b = Canvas(10, 10, MColor{100, 100, 100, 0});
    b.SetClipRect(MRect{1, 1, 6, 6});
    MDrawerToMBitmap drawer(&b);
    drawer.FillRectangle(MRect{9, 10, -2, -3}, MColor{200, 0, 50, 255}, kAlphaBlend);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x)
        {
            const bool inside = x >= 1 && x <= 6 && y >= 1 && y <= 6;
            EXPECT_EQ(b.Pixel(x, y), (inside ? MColor{200, 0, 50, 255} : MColor{100, 100, 100, 0})) << x << y;
        }
    // Alpha 254 mixes and leaves the alpha byte; Copy with alpha 0 writes all four bytes.
    drawer.FillRectangle(MRect{1, 1, 1, 1}, MColor{0, 0, 0, 254}, kAlphaBlend);
    EXPECT_EQ(b.Pixel(1, 1), (MColor{0, 0, 0, 255}));
    drawer.FillRectangle(MRect{2, 2, 2, 2}, MColor{7, 8, 9, 0}, kCopy);
    EXPECT_EQ(b.Pixel(2, 2), (MColor{7, 8, 9, 0}));
    // Overlay and Average take over a transparent target pixel.
    b.Pixel(3, 3) = MColor{1, 1, 1, 0};
    drawer.FillRectangle(MRect{3, 3, 3, 3}, MColor{50, 60, 70, 0}, int32_t(MBlendMode::Average));
    EXPECT_EQ(b.Pixel(3, 3), (MColor{50, 60, 70, 0}));
}

TEST(FilledRectangle, Gradients)
{
    MBitmap b = Canvas(8, 4, MColor{0, 0, 0, 0});
    MDrawerToMBitmap drawer(&b);
    drawer.FillRectangleGradient(MRect{2, 0, 0, 0}, MColor{0, 0, 0, 255}, MColor{255, 0, 0, 255}, 1, kCopy);
    EXPECT_EQ(b.Pixel(0, 0).b, 0);
    EXPECT_EQ(b.Pixel(1, 0).b, (255 * 127) >> 8);
    EXPECT_EQ(b.Pixel(2, 0).b, 255);
    // Equal colours: the inner strips come out one level low, alpha 254.
    const MColor grey{80, 80, 80, 255};
    drawer.FillRectangleGradient(MRect{0, 0, 7, 3}, grey, grey, 2, kCopy);
    EXPECT_EQ(b.Pixel(4, 0), grey);
    EXPECT_EQ(b.Pixel(4, 1), (MColor{79, 79, 79, 254}));
    EXPECT_EQ(b.Pixel(4, 3), grey);
    // Clipped strips keep the colours of the whole gradient.
    MBitmap c = Canvas(8, 1, MColor{0, 0, 0, 0});
    c.SetClipRect(MRect{4, 0, 7, 0});
    MDrawerToMBitmap(&c).FillRectangleGradient(MRect{0, 0, 7, 0}, MColor{0, 0, 0, 255},
                                               MColor{255, 0, 0, 255}, 1, kCopy);
    EXPECT_EQ(c.Pixel(3, 0), (MColor{0, 0, 0, 0}));
    EXPECT_EQ(c.Pixel(4, 0).b, (255 * (4 * 255 / 7)) >> 8);
}

// Anti-aliasing sanity: a float line spreads about one pixel of coverage over each column it
// crosses (bilinear weights add up to 255 across the line), wherever it lies between rows.
TEST(FloatLine, CoveragePerColumnIsAboutOnePixel)
{
    for (const double y : {3.0, 3.1, 3.5, 3.77})
    {
        MBitmap b = Canvas(20, 10);
        std::map<int32_t, int32_t> column;
        for (const auto& [x, py, c] : LineFPlots(b, {2.5, y}, {15.5, y}))
            column[x] += c;
        for (int32_t x = 4; x <= 14; ++x)
            EXPECT_NEAR(column[x], 255, 4) << y << " " << x; // halves of the two samples beside it
    }
}
