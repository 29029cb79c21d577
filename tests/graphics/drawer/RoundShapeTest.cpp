// Rounded outlines, rounded fills and circle outlines: the plot lists and coverages of the
// worked examples through a recording sink, symmetry and clip invariance, the degenerate
// radii, and every mode's kernel against its point operator.
#include "CanvasTestSupport.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/raster/MBlendOperators.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/drawer/MShapeKernels.h"
#include "graphics/drawer/MShapeWalks.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
using Coverages = std::map<std::pair<int32_t, int32_t>, std::vector<int32_t>>;

// Each plot is appended to the list of its pixel, so a pixel hit twice holds two coverages, and a
// pixel that was not visited has no key at all.
template <typename Walk> Coverages Record(MBitmap& target, Walk walk)
{
    std::vector<Plot> plots;
    walk(target, Recorder{target, plots});
    Coverages out;
    for (const auto& [x, y, c] : plots)
        out[{x, y}].push_back(c);
    return out;
}

// The walk clips to b's own clip rectangle, so a test limits the plots by calling SetClipRect on b
// beforehand.
Coverages CirclePlots(MBitmap& b, MPoint centre, int32_t radius)
{
    return Record(b, [&](MBitmap& t, Recorder r) { WalkCircle(t, centre, radius, r); });
}
Coverages OutlinePlots(MBitmap& b, MRect rect, int32_t radius)
{
    return Record(b, [&](MBitmap& t, Recorder r) { WalkRoundOutline(t, rect, radius, r); });
}
Coverages FillPlots(MBitmap& b, MRect rect, int32_t radius)
{
    return Record(b, [&](MBitmap& t, Recorder r) { WalkFillRound(t, rect, radius, r); });
}

// The coverage of an offset from the centre, which must have been plotted once.
int32_t At(const Coverages& c, int32_t x, int32_t y)
{
    // The result -1 stands for a pixel not plotted and for one plotted more than once, which keeps
    // both apart from a real plot of coverage 0. Callers add the centre themselves, so x and y are
    // canvas pixels.
    const auto it = c.find({x, y});
    if (it == c.end() || it->second.size() != 1)
        return -1;
    return it->second.front();
}

// Offsets (a, b) with the coverage expected at all eight (or, a == b, four) mirror images.
struct Octant
{
    int32_t a, b, coverage;
};
} // namespace

// At step v along an axis the arc stands at s = sqrt(r * r - v * v). The outer pixel gets the
// fraction of s times 255, cut to a whole number, and the inner pixel gets the rest of 255. For
// radius 2 and v = 1, s is 1.732, so (1, 2) gets 186 and (1, 1) gets 69. An exact root, such as s
// = 4 for radius 5 at v = 3, puts 0 on the outer pixel and 255 on the inner one.
TEST(CircleOutline, WorkedRadii)
{
    const std::map<int32_t, std::vector<Octant>> table{
        {1, {{1, 1, 0}}},
        {2, {{1, 2, 186}, {1, 1, 69}}},
        {3, {{1, 3, 211}, {1, 2, 44}, {2, 3, 60}, {2, 2, 195}}},
        {5, {{1, 5, 229}, {1, 4, 26}, {2, 5, 148}, {2, 4, 107}, {3, 5, 0}, {3, 4, 255}, {4, 4, 0}}},
        {10,
         {{1, 10, 242},
          {1, 9, 13},
          {2, 10, 203},
          {2, 9, 52},
          {3, 10, 137},
          {3, 9, 118},
          {4, 10, 42},
          {4, 9, 213},
          {5, 9, 168},
          {5, 8, 87},
          {6, 9, 0},
          {6, 8, 255},
          {7, 8, 36},
          {7, 7, 219}}},
    };
    for (const auto& [radius, octants] : table)
    {
        SCOPED_TRACE(radius);
        // Centre 15 on a 31 x 31 canvas leaves 15 pixels on every side, so the largest radius in
        // the table, 10, is not clipped.
        MBitmap b = Canvas(31, 31);
        const Coverages plots = CirclePlots(b, {15, 15}, radius);
        // Counting the expected pixels also catches stray plots that no table entry names. Radius
        // 2 has the 4 axis points, 8 images of (1, 2) and 4 of (1, 1), so 16 pixels.
        size_t expected = 4; // the axis points
        for (const Octant& o : octants)
            for (const int32_t sx : {-1, 1})
                for (const int32_t sy : {-1, 1})
                {
                    EXPECT_EQ(At(plots, 15 + sx * o.a, 15 + sy * o.b), o.coverage) << o.a << "," << o.b;
                    EXPECT_EQ(At(plots, 15 + sx * o.b, 15 + sy * o.a), o.coverage) << o.b << "," << o.a;
                    // On the diagonal the two checks above look at the same pixel, so it counts
                    // once for each pair of signs.
                    expected += o.a == o.b ? 1 : 2;
                }
        for (const auto& [dx, dy] : {std::pair{0, 1}, {0, -1}, {1, 0}, {-1, 0}})
            EXPECT_EQ(At(plots, 15 + dx * radius, 15 + dy * radius), 255);
        EXPECT_EQ(plots.size(), expected);
        // A negative radius draws nothing, even with its whole box inside the clip.
        EXPECT_TRUE(CirclePlots(b, {15, 15}, -radius).empty());
    }
}

// Radius -3 with its centre on the clip's left edge draws nothing, where radius 3 draws its
// right half; with its whole box inside, radius -3 draws nothing either.
TEST(CircleOutline, NegativeRadiusDrawsNothingWhereverTheClipLies)
{
    const MColor white{255, 255, 255, 255};
    // Returns the pixels whose colour no longer equals the canary. A plot that leaves the colour
    // as it was does not show up here, unlike in the recorded plots.
    const auto draw = [&](int32_t radius, const MRect& clip) {
        MBitmap b = Canvas(21, 21);
        MDrawerToMBitmap drawer(&b);
        drawer.SetClipRect(clip);
        drawer.Circle(MPoint{10, 10}, radius, white, kAlphaBlend);
        std::set<std::pair<int32_t, int32_t>> inked;
        for (int32_t y = 0; y < 21; ++y)
            for (int32_t x = 0; x < 21; ++x)
                if (b.Pixel(x, y) != kCanary)
                    inked.insert({x, y});
        return inked;
    };
    // Rectangle edges are inclusive, so edge keeps columns 10 to 20 and its first column runs
    // through the centre.
    const MRect edge{10, 0, 20, 20}, whole{0, 0, 20, 20};
    const auto half = draw(3, edge);
    EXPECT_TRUE(half.count({13, 10}) && half.count({10, 7}) && half.count({10, 13}));
    for (const auto& [x, y] : half)
        EXPECT_GE(x, 10);
    EXPECT_TRUE(draw(-3, edge).empty());
    EXPECT_TRUE(draw(-3, whole).empty());
    // The clipped half must equal the whole circle without its columns left of 10. The centre
    // column belongs to both sets.
    std::set<std::pair<int32_t, int32_t>> right;
    for (const auto& p : draw(3, whole))
        if (p.first >= 10)
            right.insert(p);
    EXPECT_EQ(right, half);
}

// Radius 0 is the centre blended four times and nothing else: no walk from a square root of -1.
TEST(CircleOutline, RadiusZeroBlendsTheCentreFourTimes)
{
    MBitmap b = Canvas(5, 5, MColor{255, 255, 255, 255});
    // One blend at alpha 128 takes a white channel from 255 to 126, and four take it down to 14.
    // The single blend further down pins the first number, so a kernel that plotted the centre
    // once would be told apart.
    const MColor black{0, 0, 0, 128};
    kCircleKernels[size_t(kAlphaBlend)](b, {2, 2}, 0, black);
    EXPECT_EQ(b.Pixel(2, 2), (MColor{14, 14, 14, 255}));
    MBitmap once = Canvas(5, 5, MColor{255, 255, 255, 255});
    MBlendOperatorFor<MBlendMode::AlphaBlend>::Apply(once.Pixel(2, 2), black, 128);
    EXPECT_EQ(once.Pixel(2, 2).b, 126);
    // Counting over the whole canvas shows that no neighbour of the centre was touched.
    int32_t changed = 0;
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 5; ++x)
            changed += b.Pixel(x, y) == MColor{255, 255, 255, 255} ? 0 : 1;
    EXPECT_EQ(changed, 1);
}

TEST(CircleOutline, LargeRadiusAndClipping)
{
    // Radius 4096: single precision puts the first outer points one pixel out, at coverage 0.
    MBitmap big = Canvas(8200, 8, MColor{0, 0, 0, 0});
    big.SetClipRect(MRect{0, 0, 8199, 7});
    // The centre lies above the canvas, and the lowest point of the circle is at -4093 + 4096 = 3.
    // The axis pixel is therefore (4099, 3), and column 4100 is the first step beside it.
    const Coverages plots = CirclePlots(big, {4099, -4093}, 4096);
    EXPECT_EQ(At(plots, 4100, 4), 0);
    EXPECT_EQ(At(plots, 4100, 3), 255);
    EXPECT_EQ(At(plots, 4099, 3), 255);

    // Clip invariance: a clipped circle plots exactly the unclipped plots inside the clip.
    MBitmap b = Canvas(30, 30);
    const Coverages whole = CirclePlots(b, {12, 14}, 9);
    b.SetClipRect(MRect{3, 8, 17, 20});
    // Radius 9 around (12, 14) spans columns 3 to 21 and rows 5 to 23, so this clip cuts the
    // right, top and bottom and just meets the left edge. Comparing the maps checks coverages and
    // repeated plots as well as positions.
    Coverages inside;
    for (const auto& [p, c] : whole)
        if (p.first >= 3 && p.first <= 17 && p.second >= 8 && p.second <= 20)
            inside[p] = c;
    EXPECT_EQ(CirclePlots(b, {12, 14}, 9), inside);
    // A box touching the clip from outside reaches only its edge column; one further, nothing.
    b.SetClipRect(MRect{0, 0, 10, 29});
    // The left edge of the box is 15 - 5 = 10, the last column of the clip. With the centre at 16
    // it moves to 11 and the box misses the clip.
    for (const auto& [p, c] : CirclePlots(b, {15, 14}, 5))
        EXPECT_EQ(p.first, 10);
    EXPECT_TRUE(CirclePlots(b, {16, 14}, 5).empty());
}

TEST(RoundOutline, WorkedValuesAndDegenerateRadii)
{
    MBitmap b = Canvas(16, 16, MColor{0, 0, 0, 0});
    // (0, 0, 8, 7) with radius 5 is cut to 3.
    const Coverages r3 = OutlinePlots(b, {0, 0, 8, 7}, 5);
    // The radius 3 is half of the shorter span, 7, rounded down. It puts the bottom-right corner
    // centre at (8 - 3, 7 - 3) = (5, 4), so (6, 7) is offset (1, 3) and has the same 211 as in the
    // circle of radius 3.
    EXPECT_EQ(At(r3, 6, 7), 211);
    EXPECT_EQ(At(r3, 6, 6), 44);
    EXPECT_EQ(At(r3, 7, 7), 60);
    EXPECT_EQ(At(r3, 7, 6), 195);
    // The corner of the box lies outside the arc and must not be visited at all, which is stricter
    // than a visit with coverage 0.
    EXPECT_EQ(r3.count({0, 0}), 0u);
    for (const auto& [p, c] : r3)
        EXPECT_EQ(c.size(), 1u) << p.first << "," << p.second;
    // r = 4 and 5: the octants of the worked values, at the bottom-right corner.
    const Coverages r4 = OutlinePlots(b, {0, 0, 12, 12}, 4);
    // The corner centre is (12 - 4, 12 - 4) = (8, 8). At v = 1 the root of 15 is 3.873, and 0.873
    // * 255 cut to a whole number is 222.
    EXPECT_EQ(At(r4, 9, 12), 222);  // v = 1: (cx1 + 1, cy1 + 4)
    EXPECT_EQ(At(r4, 10, 12), 118); // v = 2, and its inner pixel
    EXPECT_EQ(At(r4, 10, 11), 137);
    EXPECT_EQ(At(r4, 11, 11), 164); // v = 3 closes with u = 3
    const Coverages r5 = OutlinePlots(b, {0, 0, 12, 12}, 5);
    EXPECT_EQ(At(r5, 10, 12), 0); // v = 3: s = 4 exactly
    EXPECT_EQ(At(r5, 10, 11), 255);
    // Radius 1: corners at coverage 0. Radius 0 and negative: square corners plotted twice.
    const Coverages r1 = OutlinePlots(b, {1, 1, 6, 5}, 1);
    // A result of 0 and not -1 means that the corner pixel is visited once, with no coverage. In a
    // copying mode that visit still changes the pixel, as the last check of this test shows.
    EXPECT_EQ(At(r1, 1, 1), 0);
    EXPECT_EQ(At(r1, 6, 5), 0);
    EXPECT_EQ(At(r1, 3, 1), 255);
    for (const int32_t radius : {0, -7})
    {
        const Coverages r0 = OutlinePlots(b, {1, 1, 6, 5}, radius);
        // A square corner belongs to a horizontal and a vertical edge, and each of them plots it.
        // The map counts distinct pixels, so the 6 x 5 border has 2 * 6 + 2 * 3 = 18 entries.
        EXPECT_EQ(r0.at({1, 1}).size(), 2u);
        EXPECT_EQ(r0.at({6, 5}).size(), 2u);
        EXPECT_EQ(r0.at({3, 1}).size(), 1u);
        EXPECT_EQ(r0.size(), 18u);
    }
    // With a box of one pixel all four edges fall on the same place, hence four plots.
    EXPECT_EQ(OutlinePlots(b, {4, 4, 4, 4}, 3).at({4, 4}).size(), 4u);

    MDrawerToMBitmap drawer(&b);
    // The corners are given in swapped order and must draw the same shape as {1, 1, 6, 5}. The
    // copy writes the colour with alpha 0 on the rounded corner and with alpha 255 on the edge
    // pixel beside it.
    drawer.RoundRectangle(MRect{6, 5, 1, 1}, 1, MColor{10, 20, 30, 255}, kCopy);
    EXPECT_EQ(b.Pixel(1, 1), (MColor{10, 20, 30, 0}));
    EXPECT_EQ(b.Pixel(2, 1), (MColor{10, 20, 30, 255}));
}

TEST(RoundFill, HalfWidthsGridAndCorners)
{
    // h(k) for s = 1..8 shows as the leftmost drawn column of each corner row.
    const std::vector<std::vector<int32_t>> h{{1, 1},
                                              {2, 2, 2},
                                              {3, 3, 3, 2},
                                              {4, 4, 4, 4, 2},
                                              {5, 5, 5, 5, 4, 3},
                                              {6, 6, 6, 6, 5, 4, 3},
                                              {7, 7, 7, 7, 7, 6, 5, 3},
                                              {8, 8, 8, 8, 8, 7, 6, 5, 3}};
    for (int32_t s = 1; s <= 8; ++s)
    {
        MBitmap b = Canvas(40, 40);
        const int32_t size = 2 * s + 5;
        const Coverages plots = FillPlots(b, {0, 0, size - 1, size - 1}, s);
        // Here k counts rows downwards from the lower corner centre, whose column is s, so the
        // half width is s - first. For s = 3 the side is 11, and row 10 at k = 3 starts in column
        // 1, which gives 3 - 1 = 2.
        for (int32_t k = 0; k <= s; ++k)
        {
            const int32_t y = size - 1 - s + k; // lower corner rows, then the bottom row
            int32_t first = 0;
            while (!plots.count({first, y}))
                ++first;
            EXPECT_EQ(s - first, h[size_t(s - 1)][size_t(k)]) << "s " << s << " k " << k;
        }
        // A pixel visited twice would be blended twice, so the fill may plot each one only once.
        for (const auto& [p, c] : plots)
            EXPECT_EQ(c.size(), 1u);
    }

    MBitmap b = Canvas(12, 10);
    const Coverages grid = FillPlots(b, {0, 0, 9, 7}, 3);
    const int32_t I = 255, _ = -1;
    const int32_t expected[8][10] = {
        {_, 101, 214, I, I, I, 255, 214, 101, _}, {101, I, I, I, I, I, I, I, I, 101},
        {214, I, I, I, I, I, I, I, I, 214},       {I, I, I, I, I, I, I, I, I, I},
        {255, I, I, I, I, I, I, I, I, 255},       {214, I, I, I, I, I, I, I, I, 214},
        {101, I, I, I, I, I, I, I, I, 101},       {_, 101, 214, I, I, I, 255, 214, 101, _},
    };
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 10; ++x)
            EXPECT_EQ(At(grid, x, y), expected[y][x]) << x << "," << y;

    const Coverages small = FillPlots(b, {0, 0, 2, 2}, 1);
    // By the same arithmetic a diagonal neighbour at radius 1 is 1.414 away, and 0.586 * 255 gives
    // 149. The outline puts coverage 0 on such a corner.
    for (const auto& [x, y] : {std::pair{0, 0}, {2, 0}, {0, 2}, {2, 2}})
        EXPECT_EQ(At(small, x, y), 149);
    EXPECT_EQ(At(small, 1, 1), 255);

    // A clipped fill visits exactly the unclipped fill's pixels inside the clip.
    b.SetClipRect(MRect{2, 1, 7, 5});
    Coverages inside;
    for (const auto& [p, c] : grid)
        if (p.first >= 2 && p.first <= 7 && p.second >= 1 && p.second <= 5)
            inside[p] = c;
    EXPECT_EQ(FillPlots(b, {0, 0, 9, 7}, 3), inside);
}

TEST(RoundShapes, EveryModeAppliesItsPointOperator)
{
    MBitmap base(MSize{16, 14});
    // The channels vary with the position so that the blends meet many different pixels and
    // alphas. The product wraps at 256: x = 15 and y = 13 give 585, stored as 73.
    for (int32_t y = 0; y < 14; ++y)
        for (int32_t x = 0; x < 16; ++x)
            base.Pixel(x, y) = MColor{uint8_t(x * 15), uint8_t(y * 18), uint8_t(x * y * 3), uint8_t(y * 19)};
    base.SetClipRect(MRect{1, 1, 14, 12});
    // Column 0 of this rectangle lies outside the clip, and so does the top row of the circle
    // below, 6 - 6 = 0. The comparison therefore covers clipped shapes too.
    const MRect rect{0, 1, 12, 11};
    ForEveryModeAndOpacity(base, MRect{1, 1, 14, 12}, [&](int32_t mode, MColor colour, auto check) {
        // Each check pairs a kernel with a recording walk of the same shape. A changed rectangle,
        // centre or radius has to be changed in both.
        check([&](MBitmap& t) { kRoundRectangleKernels[size_t(mode)](t, rect, 4, colour); },
              [&](MBitmap& t, Recorder r) { WalkRoundOutline(t, rect, 4, r); });
        check([&](MBitmap& t) { kFillRoundRectangleKernels[size_t(mode)](t, rect, 4, colour); },
              [&](MBitmap& t, Recorder r) { WalkFillRound(t, rect, 4, r); });
        check(
            [&](MBitmap& t) {
                kCircleKernels[size_t(mode)](t, {7, 6}, 6, colour);
            },
            [&](MBitmap& t, Recorder r) {
                WalkCircle(t, {7, 6}, 6, r);
            });
    });
}

// The worked pixels of every mode group, through the rounded fill's interior (effective alpha
// = the colour's alpha) or, where marked, the radius-0 circle (its centre blended four times).
TEST(RoundShapes, ModeExamples)
{
    using M = MBlendMode;
    struct Case
    {
        M mode;
        MColor colour, before, after;
        bool circle = false;
    };
    const MColor white{255, 255, 255, 255}, black{0, 0, 0, 255}, grey{128, 128, 128, 255};
    // The channels are ordered blue, green, red, alpha, so blue has its 255 in first place.
    const MColor blue{255, 0, 0, 255}, red{0, 0, 255, 255}, warm{200, 100, 50, 255};
    const MColor p1{10, 100, 200, 255}, p2{40, 80, 200, 255}, p3{10, 20, 40, 255};
    // Circle rows apply the operator four times: Add with 50 takes 10 to 10 + 4 * 50 = 210, and
    // four Inverts restore the pixel. Overlay adds the alphas up to a limit of 255, so 100 + 128
    // is 228 but 200 + 128 stays at 255. Subtract takes the colour from the pixel, Difference
    // takes the pixel from the colour, and both stop at 0: Difference turns 100 over 150 into 0
    // and 150 over 100 into 50.
    const Case cases[] = {
        {M::Combine, white, p1, {20, 200, 255, 255}},
        {M::Combine, black, p1, {0, 0, 144, 255}},
        {M::Combine, grey, p1, p1},
        {M::Combine, {255, 255, 255, 128}, p1, {14, 149, 226, 255}},
        {M::Combine, white, p1, {160, 255, 255, 255}, true},
        {M::Modulate, grey, p1, {5, 50, 100, 255}},
        {M::Modulate, {255, 255, 255, 128}, p1, {9, 99, 199, 255}},
        {M::Screen, grey, p1, {133, 178, 228, 255}},
        {M::Screen, {128, 128, 128, 128}, p1, {71, 138, 213, 255}},
        {M::Overlay, {50, 100, 200, 128}, {10, 20, 30, 0}, {50, 100, 200, 128}},
        {M::Overlay, {50, 100, 200, 128}, {10, 20, 30, 100}, {29, 59, 114, 228}},
        {M::Overlay, {50, 100, 200, 128}, {10, 20, 30, 200}, {29, 59, 114, 255}},
        {M::Overlay, {255, 255, 255, 64}, {10, 100, 200, 0}, {252, 252, 252, 255}, true},
        {M::ModulateScreen, warm, {64, 128, 192, 255}, {90, 113, 162, 255}},
        {M::ScreenModulate, warm, {64, 128, 192, 255}, {172, 113, 77, 255}},
        {M::ModulateScreen, warm, {0, 128, 255, 255}, {0, 113, 255, 255}},
        {M::ScreenModulate, warm, {0, 128, 255, 255}, {200, 113, 50, 255}},
        {M::ModulateScreen, {200, 100, 50, 128}, {0, 128, 255, 255}, {0, 120, 254, 255}},
        {M::ScreenModulate, {200, 100, 50, 128}, {0, 128, 255, 255}, {100, 120, 151, 255}},
        {M::Color, red, p2, {40, 40, 200, 255}},
        {M::Color, blue, p2, {200, 42, 40, 255}},
        {M::ColorWithSaturation, blue, p2, {200, 2, 0, 255}},
        {M::ColorMulSaturation, blue, p2, {200, 42, 40, 255}},
        {M::ColorMulSaturation, {255, 0, 0, 128}, p2, {119, 60, 119, 255}},
        {M::CopyS, blue, p2, {0, 47, 200, 255}},
        {M::CopyV, blue, p2, {51, 99, 255, 255}},
        {M::Invert, blue, p3, {245, 235, 215, 255}},
        {M::Invert, blue, p3, p3, true},
        {M::Add, {100, 0, 50, 255}, {200, 10, 10, 255}, {255, 10, 60, 255}},
        {M::Add, {50, 50, 50, 255}, {10, 10, 10, 255}, {210, 210, 210, 255}, true},
        {M::Subtract, {100, 100, 255, 255}, {200, 10, 200, 255}, {100, 0, 0, 255}},
        {M::Difference, {100, 150, 255, 255}, {150, 100, 0, 255}, {0, 50, 255, 255}},
        {M::Lighten, white, p3, {63, 127, 255, 255}},
        {M::Lighten, {255, 255, 255, 127}, p3, {41, 83, 167, 255}},
        {M::Darken, {200, 200, 200, 255}, {50, 100, 150, 255}, {31, 63, 95, 255}},
    };
    for (const Case& c : cases)
    {
        // Both shapes reduce to the middle pixel of this 3 x 3 canvas, so the canary in the corner
        // shows whether anything was drawn outside it.
        MBitmap b = Canvas(3, 3);
        b.Pixel(1, 1) = c.before;
        MDrawerToMBitmap drawer(&b);
        if (c.circle)
            drawer.Circle({1, 1}, 0, c.colour, int32_t(c.mode));
        else
            drawer.FillRoundRectangle(MRect{1, 1, 1, 1}, 3, c.colour, int32_t(c.mode));
        EXPECT_EQ(b.Pixel(1, 1), c.after) << "mode " << int32_t(c.mode) << (c.circle ? " circle" : "");
        EXPECT_EQ(b.Pixel(0, 0), kCanary);
    }
}
