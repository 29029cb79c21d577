// Filled polygons, poly-lines, graphs and filled circles: the pixel sets of the examples, the
// winding rule, each pixel changed once, far outlines, and the arrays handed back as they came.
#include "CanvasTestSupport.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/raster/MBlendOperators.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/drawer/MShapeKernels.h"
#include "graphics/drawer/MShapeWalks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace
{
// Fills below are told from background only by colour, so this must differ from kCanary, or a
// filled pixel would count as unchanged.
constexpr MColor kInk{200, 100, 50, 255};
using Pixels = std::set<std::pair<int32_t, int32_t>>;

// Reads the whole bitmap and ignores its clip, so paint that lands outside the clip shows up as
// well. `from` must be the colour the canvas was filled with. A pixel painted in that same colour
// can't be seen.
Pixels ChangedPixels(const MBitmap& b, MColor from = kCanary)
{
    Pixels out;
    for (int32_t y = 0; y < b.GetHeight(); ++y)
        for (int32_t x = 0; x < b.GetWidth(); ++x)
            if (!(b.Pixel(x, y) == from))
                out.insert({x, y});
    return out;
}

// Draws on a fresh canvas for each call, so results don't mix. The clip is inclusive, and its
// default is the full 20 x 20 canvas.
Pixels Filled(const std::vector<MPoint>& outline, MPoint offset = {}, MRect clip = {0, 0, 19, 19})
{
    MBitmap b = Canvas(20, 20);
    b.SetClipRect(clip);
    MPointArray points;
    for (const MPoint& p : outline)
        points.Add(p);
    MDrawerToMBitmap(&b).FillPolygon(points, kInk, kCopy, offset);
    return ChangedPixels(b);
}

// Both ends are inclusive: Box(0, 0, 10, 10) holds 11 x 11 pixels. If right < left or bottom < top
// the set is empty.
Pixels Box(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    Pixels out;
    for (int32_t y = top; y <= bottom; ++y)
        for (int32_t x = left; x <= right; ++x)
            out.insert({x, y});
    return out;
}
} // namespace

TEST(FillPolygon, ExampleOutlines)
{
    // The right column and bottom row belong to the fill, so sides at 0 and 10 cover 11 columns
    // rather than 10.
    EXPECT_EQ(Filled({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), Box(0, 0, 10, 10));
    EXPECT_EQ(Filled({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {5, 5}), Box(5, 5, 15, 15));
    Pixels triangle;
    for (int32_t y = 0; y <= 4; ++y)
        for (int32_t x = 0; x <= 4 - y; ++x)
            triangle.insert({x, y});
    EXPECT_EQ(Filled({{0, 0}, {4, 0}, {0, 4}}), triangle);
    // The same triangle in the opposite direction: the sign of the winding must not matter.
    EXPECT_EQ(Filled({{0, 4}, {4, 0}, {0, 0}}), triangle);
    // A sliver narrower than a pixel still gets one pixel per row. In row 1 the sides cross at
    // 2.25 and 2.5, with no whole column between them, and the left crossing rounded up gives
    // pixel 3. In row 3 they cross at 2.75 and 3.5, which again leaves only 3.
    EXPECT_EQ(Filled({{2, 0}, {4, 4}, {3, 4}}), (Pixels{{2, 0}, {3, 1}, {3, 2}, {3, 3}, {3, 4}, {4, 4}}));
    // The sides x = 0 and x = 10 plus the two diagonals make a left and a right triangle that
    // touch at (5, 5). Row 0 has just its two end pixels and row 5 is full, while the notch above
    // the crossing, such as (5, 0), stays open.
    Pixels bowTie{{0, 0}, {10, 0}};
    for (int32_t x = 0; x <= 10; ++x)
        bowTie.insert({x, 5});
    const Pixels tie = Filled({{0, 0}, {10, 10}, {10, 0}, {0, 10}});
    for (const auto& p : bowTie)
        EXPECT_TRUE(tie.count(p)) << p.first << "," << p.second;
    EXPECT_EQ(tie.count({5, 0}), 0u);
    // Two points enclose no area, yet the side gives one pixel per row at x = y / 2 rounded up:
    // row 3 crosses at 1.5 and sets 2.
    EXPECT_EQ(Filled({{0, 0}, {3, 6}}), (Pixels{{0, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}, {3, 5}, {3, 6}}));
    // An outline lying in one row, or made of one point, has no side that spans rows, so nothing
    // is filled.
    EXPECT_TRUE(Filled({{0, 3}, {5, 3}, {9, 3}}).empty());
    EXPECT_TRUE(Filled({{4, 4}}).empty());
    // Closing the outline explicitly by repeating the first point changes nothing.
    EXPECT_EQ(Filled({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}), Box(0, 0, 10, 10));
    // A five-pointed star fills its centre; a clip cuts the fill to itself.
    EXPECT_TRUE(Filled({{10, 0}, {16, 18}, {1, 7}, {19, 7}, {4, 18}}).count({10, 10}));
    EXPECT_EQ(Filled({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {}, {3, 4, 6, 8}), Box(3, 4, 6, 8));

    MBitmap b = Canvas(20, 20);
    MPointFArray real;
    for (const MPointF p : {MPointF{0.9, 0.9}, {10.9, 0.9}, {10.9, 10.9}, {-0.9, 10.9}})
        real.Add(p);
    // The expected box is that of the points with their fractions dropped: 0.9 counts as 0 and
    // 10.9 as 10. Rounding would move it to 1 to 11.
    MDrawerToMBitmap(&b).FillPolygon(real, kInk, kCopy, MPoint{});
    EXPECT_EQ(ChangedPixels(b), Box(0, 0, 10, 10));
    MDrawerToMBitmap(&b).FillTriangle({0, 0}, {4, 0}, {0, 4}, MColor{}, 0);
    MDrawerToMBitmap(&b).FillTriangle({0, 0}, {4, 0}, {0, 4}, MColor{}, 27);
    EXPECT_EQ(ChangedPixels(b), Box(0, 0, 10, 10));
}

// A loop traced twice in one direction still changes each pixel once in Add and Invert.
TEST(FillPolygon, EachPixelChangesOnce)
{
    for (const MBlendMode mode : {MBlendMode::Add, MBlendMode::Invert})
    {
        MBitmap b = Canvas(20, 20, MColor{10, 10, 10, 255});
        MPointArray twice;
        // The second lap raises the winding number to 2. An even-odd rule would count an even
        // number of crossings and leave the inside open.
        for (int32_t round = 0; round < 2; ++round)
            for (const MPoint p : {MPoint{2, 2}, {12, 3}, {14, 14}, {3, 11}})
                twice.Add(p);
        MDrawerToMBitmap(&b).FillPolygon(twice, MColor{20, 20, 20, 255}, int32_t(mode), MPoint{});
        // A second application would be visible in Add as 50. In Invert it would restore the
        // background: 255 - 10 = 245, then 255 - 245 = 10.
        const uint8_t once = mode == MBlendMode::Add ? 30 : 245; // 10 + ((20 + 1) * 255 >> 8)
        const Pixels changed = ChangedPixels(b, MColor{10, 10, 10, 255});
        // Needed for Invert: pixels changed twice would be back at 10 and drop out of the set, and
        // the loop below would then pass without checking one.
        EXPECT_FALSE(changed.empty());
        for (const auto& [x, y] : changed)
            EXPECT_EQ(b.Pixel(x, y).b, once) << x << "," << y;
    }
}

// Far outlines: y = +-1e9 returns at once (rows outside the clip are not walked) and
// touches nothing outside the clip; x far beyond 16.16 still crosses the rows exactly.
TEST(FillPolygon, FarOutlinesStayInsideTheClipAndReturnQuickly)
{
    MBitmap b = Canvas(20, 20);
    b.SetClipRect(MRect{2, 3, 15, 16});
    MPointFArray tall;
    for (const MPointF p : {MPointF{5, -1e9}, {12, -1e9}, {12, 1e9}, {5, 1e9}})
        tall.Add(p);
    const auto start = std::chrono::steady_clock::now();
    MDrawerToMBitmap(&b).FillPolygon(tall, kInk, kCopy, MPoint{});
    // The outline spans two billion rows, so stepping through them one by one would overrun this
    // limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // Columns come from the outline (5 to 12), rows from the clip (3 to 16).
    EXPECT_EQ(ChangedPixels(b), Box(5, 3, 12, 16));

    // A signed 16.16 value in 32 bits ends just below 32768, so these x values don't fit one.
    EXPECT_EQ(Filled({{-100000, 0}, {100000, 0}, {100000, 19}, {-100000, 19}}), Box(0, 0, 19, 19));
    // A slanted side from far left: the crossing stays exact where 16.16 in 32 bits would wrap.
    const Pixels wedge = Filled({{-200000, 0}, {19, 0}, {19, 19}});
    for (const auto& [x, y] : wedge)
    {
        // Multiplying before dividing gives exactly 19 in row 19, so only (19, 19) may be set
        // there. In row 18 the side is still near x = -10508, so the bound limits nothing on the
        // canvas before the last row.
        const double edge = -200000.0 + (19.0 + 200000.0) * y / 19.0;
        EXPECT_GE(x, std::ceil(edge));
    }
    EXPECT_TRUE(wedge.count({19, 19}));

    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    MBitmap c = Canvas(8, 8);
    MPointFArray broken;
    for (const MPointF p : {MPointF{0, 0}, {kNaN, 5}, {5, 5}})
        broken.Add(p);
    // One NaN coordinate cancels the whole polygon. If just that point were dropped, the other two
    // would still draw a diagonal, as a two-point outline does.
    MDrawerToMBitmap(&c).FillPolygon(broken, kInk, kCopy, MPoint{});
    EXPECT_TRUE(ChangedPixels(c).empty());
}

TEST(PolyLine, ChainsAndCurrentPoints)
{
    MBitmap b = Canvas(40, 40, MColor{0, 0, 0, 255});
    MDrawerToMBitmap drawer(&b);
    const MPen half{MColor{255, 255, 255, 128}, 5, kAlphaBlend};
    MPointArray points;
    for (const MPoint p : {MPoint{0, 0}, {4, 0}, {4, 0}, {4, 4}})
        points.Add(p);
    drawer.PolyLine(points, half, MPoint{10, 20});
    // The current point becomes the last point with the offset added: (4, 4) + (10, 20).
    EXPECT_EQ(b.m_pathPoint, (MPoint{14, 24}));
    // White at alpha 128 over black gives 255 * 128 >> 8 = 127, so this pixel was blended exactly
    // once.
    EXPECT_EQ(b.Pixel(12, 20).b, 127);
    EXPECT_GT(b.Pixel(14, 20).b, 127); // the joint blends twice
    EXPECT_EQ(b.Pixel(14, 22).b, 127);

    const MPen pen{MColor{9, 9, 9, 255}, 1, kCopy};
    MPointArray one;
    one.Add(MPoint{30, 30});
    drawer.PolyLine(one, pen, MPoint{});
    // A single point makes no segment, so it neither draws nor moves the current point.
    EXPECT_EQ(b.m_pathPoint, (MPoint{14, 24}));
    MPointArray same;
    same.Add(MPoint{30, 30});
    same.Add(MPoint{30, 30});
    // Mode 0 also leaves the current point where it was; with a drawing mode the same points move
    // it.
    drawer.PolyLine(same, MPen{pen.colour, 1, 0}, MPoint{});
    EXPECT_EQ(b.m_pathPoint, (MPoint{14, 24}));
    drawer.PolyLine(same, pen, MPoint{});
    EXPECT_EQ(b.m_pathPoint, (MPoint{30, 30}));
    // A zero-length segment moves the current point but paints no pixel.
    EXPECT_EQ(b.Pixel(30, 30), (MColor{0, 0, 0, 255}));

    MPointFArray real;
    for (const MPointF p : {MPointF{1, 30},
                            {1 + 0.5e-10, 30 + 0.5e-10},
                            {5, 30},
                            {std::numeric_limits<double>::infinity(), 30},
                            {5, 34}})
        real.Add(p);
    drawer.PolyLineF(real, pen, MPoint{});
    // The infinite point is skipped and the chain goes on from (5, 30) to (5, 34), which is why
    // (5, 32) is painted below. Unlike the filled polygon, one bad point doesn't cancel the rest.
    EXPECT_EQ(b.m_pathPointF, (MPointF{5, 34}));
    EXPECT_EQ(b.Pixel(3, 30), pen.colour);
    EXPECT_EQ(b.Pixel(5, 32), pen.colour);
    // The horizontal poly-line is the poly-line.
    MBitmap c = Canvas(40, 40, MColor{0, 0, 0, 255});
    MDrawerToMBitmap(&c).PaintHorizontalPolyLine(real, pen, MPoint{});
    MBitmap d = Canvas(40, 40, MColor{0, 0, 0, 255});
    MDrawerToMBitmap(&d).PolyLineF(real, pen, MPoint{});
    EXPECT_EQ(ChangedPixels(c), ChangedPixels(d));
}

TEST(Graphs, FillsAndHandsTheArrayBack)
{
    // The two colours differ so that the pixel read at (4, 5) shows which one fills the inside:
    // color2.
    MGraphColors colours;
    colours.color1 = MColor{0, 0, 0, 255};
    colours.color2 = kInk;
    MBitmap b = Canvas(20, 20);
    MDrawerToMBitmap drawer(&b);
    MPointFArray curve;
    curve.Add(MPointF{2, 3});
    drawer.PaintHorizontalGraph(curve, 10, colours, kCopy, MPoint{});
    // One point spans no width, so there is nothing to fill, and the array must still come back
    // unchanged.
    EXPECT_TRUE(ChangedPixels(b).empty());
    EXPECT_EQ(curve.GetCount(), 1);
    curve.Add(MPointF{6, 3});
    drawer.PaintHorizontalGraph(curve, 10, colours, kCopy, MPoint{});
    // The area runs from the curve at y = 3 down to the base line at y = 10, both included.
    EXPECT_EQ(ChangedPixels(b), Box(2, 3, 6, 10));
    EXPECT_EQ(b.Pixel(4, 5), kInk);
    EXPECT_EQ(curve.GetCount(), 2);
    EXPECT_EQ(curve[1], (MPointF{6, 3}));
    // The array comes back with its points; its capacity is the count up to 32 points (inline),
    // else the power of two above it.
    for (const auto& [points, capacity] : {std::pair{10, 10}, std::pair{31, 31}, std::pair{40, 64}})
    {
        MPointFArray graph;
        // The remainders keep the points on the canvas and above the base line: x within 0 to 19,
        // y within 0 to 6.
        for (int32_t i = 0; i < points; ++i)
            graph.Add(MPointF{double(i % 20), double(i % 7)});
        drawer.PaintHorizontalGraph(graph, 10, colours, kCopy, MPoint{});
        EXPECT_EQ(graph.GetCount(), points);
        EXPECT_EQ(graph.GetCapacity(), capacity) << points;
        // Checks that the tail survived: for 40 points the last is (39 % 20, 39 % 7) = (19, 4).
        EXPECT_EQ(graph[points - 1], (MPointF{double((points - 1) % 20), double((points - 1) % 7)}));
    }

    // Crossing the base line fills both sides.
    MBitmap c = Canvas(20, 20);
    MPointFArray zigzag;
    for (const MPointF p : {MPointF{0, 2}, {10, 18}})
        zigzag.Add(p);
    MDrawerToMBitmap(&c).PaintHorizontalGraph(zigzag, 10, colours, kCopy, MPoint{});
    // The line meets the base line at x = 5. At x = 1 it is at y = 3.6, so (1, 5) lies between it
    // and the base; at x = 9 it is at 16.4, so (9, 15) does too. The halves wind in opposite
    // directions and both must fill.
    EXPECT_TRUE(ChangedPixels(c).count({1, 5}) && ChangedPixels(c).count({9, 15}));

    MBitmap e = Canvas(20, 20);
    MPointFArray upper, lower;
    for (const MPointF p : {MPointF{1, 2}, {5, 4}, {9, 2}})
        upper.Add(p);
    for (const MPointF p : {MPointF{1, 8}, {5, 6}, {9, 8}})
        lower.Add(p);
    MDrawerToMBitmap(&e).PaintHorizontalIntervalGraph(upper, lower, kInk, 0, MPoint{});
    // Mode 0 must leave the canvas untouched, since the next call draws on the same bitmap.
    EXPECT_TRUE(ChangedPixels(e).empty());
    MDrawerToMBitmap(&e).PaintHorizontalIntervalGraph(upper, lower, kInk, kCopy, MPoint{});
    const Pixels band = ChangedPixels(e);
    EXPECT_TRUE(band.count({5, 5}) && band.count({1, 2}) && band.count({9, 8}));
    // At x = 5 the band runs from y = 4 to y = 6, so 3 and 7 lie just outside it.
    EXPECT_FALSE(band.count({5, 3}) || band.count({5, 7}));
    EXPECT_EQ(upper.GetCount(), 3);
}

TEST(FillCircle, RowsAndCoverages)
{
    // Maps each visited pixel, relative to the centre, to its coverage. The position comes from
    // the pixel's address, which relies on rows lying 40 pixels apart in memory. A failed emplace
    // means that the walk visited a pixel twice.
    const auto coverages = [](int32_t radius, MRect clip) {
        MBitmap b = Canvas(40, 40);
        b.SetClipRect(clip);
        std::map<std::pair<int32_t, int32_t>, int32_t> out;
        WalkFillCircle(b, {20, 20}, radius, [&](MColor& p, uint8_t c) {
            const auto i = &p - &b.Pixel(0, 0);
            EXPECT_TRUE(out.emplace(std::pair{int32_t(i % 40) - 20, int32_t(i / 40) - 20}, c).second);
        });
        return out;
    };
    const MRect all{0, 0, 39, 39};
    EXPECT_TRUE(coverages(0, all).empty());
    EXPECT_TRUE(coverages(-3, all).empty());
    const auto r1 = coverages(1, all);
    EXPECT_EQ(r1.size(), 9u);
    // The shaded values here match 255 * (r + 1 - d), rounded, with d the distance from the
    // centre: (-1, -1) has d = 1.414 and 255 * 0.586 gives 149. Up to d = r the coverage is full.
    EXPECT_EQ(r1.at({-1, -1}), 149);
    EXPECT_EQ(r1.at({0, 1}), 255);
    const auto r3 = coverages(3, all);
    const std::vector<int32_t> top{101, 214, 255, 214, 101};
    for (int32_t dx = -2; dx <= 2; ++dx)
        EXPECT_EQ(r3.at({dx, -3}), top[size_t(dx + 2)]);
    EXPECT_EQ(r3.at({3, -2}), 101);
    EXPECT_EQ(r3.at({-3, 1}), 214);
    const auto r5 = coverages(5, all);
    // The last column reached in rows -5 to 5. Faint pixels are left out: (5, -3) is 5.83 from the
    // centre and would get about 43 by the distance formula, but that row ends at 4.
    const int32_t halfWidths[] = {2, 4, 4, 5, 5, 5, 5, 5, 4, 4, 2};
    for (int32_t dy = -5; dy <= 5; ++dy)
        EXPECT_TRUE(r5.count({halfWidths[dy + 5], dy}) && !r5.count({halfWidths[dy + 5] + 1, dy}));
    EXPECT_EQ(r5.at({4, -4}), 88);
    const auto r8 = coverages(8, all);
    EXPECT_EQ(r8.at({5, -7}), 101);
    // Within a row only the end pixel is shaded, so (4, -7) is full although its distance, 8.06,
    // would give 239.
    EXPECT_EQ(r8.at({4, -7}), 255);
    // The first and last rows inside the clip are shaded pixel by pixel, as the disc's own top row
    // is. Row 13 is dy = -7, so the same pixel now gets its distance value, 239.
    EXPECT_EQ(coverages(8, MRect{0, 13, 39, 39}).at({4, -7}), 239);
    EXPECT_EQ(coverages(8, MRect{0, 0, 39, 27}).at({4, 7}), 239);
    EXPECT_EQ(coverages(8, MRect{0, 22, 39, 39}).at({8, 2}), 192);
    // A clip cutting a row gives the pixel at its edge that row's end coverage.
    EXPECT_EQ(coverages(8, MRect{22, 0, 39, 39}).at({2, 0}), 255);
    // A clip whose bottom is above its top is empty and must yield no pixels.
    EXPECT_TRUE(coverages(8, MRect{0, 5, 39, 4}).empty());

    MBitmap b = Canvas(5, 5, MColor{255, 255, 255, 255});
    MDrawerToMBitmap(&b).FillCircle({2, 2}, 1, MColor{0, 0, 0, 255}, kAlphaBlend);
    // Corner coverage 149 over white: 255 * (255 - 149) >> 8 = 105.
    EXPECT_EQ(b.Pixel(1, 1), (MColor{105, 105, 105, 255}));
    EXPECT_EQ(b.Pixel(2, 1), (MColor{0, 0, 0, 255}));
}

// Every mode: the polygon and disc kernels apply the mode's point operator to each pixel of
// the walk, and a sentinel border outside the clip stays untouched.
TEST(PolygonKernels, EveryModeAppliesItsPointOperatorInsideTheClip)
{
    MBitmap base(MSize{16, 14});
    // Colour and alpha vary by position, so a kernel that blends with the wrong pixel or ignores
    // the target's alpha is likely to show.
    for (int32_t y = 0; y < 14; ++y)
        for (int32_t x = 0; x < 16; ++x)
            base.Pixel(x, y) = MColor{uint8_t(x * 15), uint8_t(y * 18), uint8_t(x * y * 3), uint8_t(y * 19)};
    // Leaves a border two pixels wide on every side. Both shapes reach past it, the star to y = -4
    // and x = 19, so the clip really cuts them.
    base.SetClipRect(MRect{2, 2, 13, 11});
    const std::pair<int64_t, int64_t> star[] = {{8, -4}, {14, 16}, {-3, 5}, {19, 5}, {1, 16}};
    ForEveryModeAndOpacity(base, MRect{2, 2, 13, 11}, [&](int32_t mode, MColor colour, auto check) {
        // The first callback runs the kernel. The second replays the walk for the same shape and
        // hands its pixels to the sink. This compares blending; the shapes themselves are pinned
        // by the tests above.
        check([&](MBitmap& t) { kFillPolygonKernels[size_t(mode)](t, star, 5, colour); },
              [&](MBitmap& t, auto sink) {
                  // BuildEdges must fill `edges` before WalkEdges reads it; `active` is passed in
                  // empty.
                  std::vector<MPolygonEdge> edges, active;
                  BuildEdges(
                      5, [&](size_t i) { return star[i]; }, edges);
                  WalkEdges(t, edges, active, sink);
              });
        check(
            [&](MBitmap& t) {
                kFillCircleKernels[size_t(mode)](t, {7, 6}, 7, colour);
            },
            [&](MBitmap& t, auto sink) {
                WalkFillCircle(t, {7, 6}, 7, sink);
            });
    });
}

// Anti-aliasing sanity: a disc's coverage adds up to the area of the circle through the middle
// of its soft rim, pi (r + 1/2)^2, and it is mirror symmetric about both axes (rows only get
// their end pixels shaded, so it is not symmetric about the diagonals).
TEST(FillCircle, CoverageAddsUpToTheArea)
{
    for (const int32_t radius : {3, 10, 20, 57})
    {
        // Large enough for the biggest disc, which spans 65 - 57 = 8 to 122. A clipped disc would
        // lose area and shade its cut rows differently.
        MBitmap b = Canvas(130, 130);
        std::map<std::pair<int32_t, int32_t>, int32_t> cov;
        double total = 0.0;
        WalkFillCircle(b, {65, 65}, radius, [&](MColor& p, uint8_t c) {
            const auto i = &p - &b.Pixel(0, 0);
            cov[{int32_t(i % 130) - 65, int32_t(i / 130) - 65}] = c;
            total += c / 255.0;
        });
        const double area = M_PI * (radius + 0.5) * (radius + 0.5);
        EXPECT_NEAR(total, area, area * 0.02) << radius;
        for (const auto& [p, c] : cov)
        {
            // A missing mirror pixel makes at() throw, which fails the test just as an unequal
            // coverage does.
            EXPECT_EQ(cov.at({-p.first, p.second}), c);
            EXPECT_EQ(cov.at({p.first, -p.second}), c);
        }
    }
}
