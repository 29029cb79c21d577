// The drawer's painting helpers, gradients, style shapes and the offset drawer, seen through
// a drawer that records the primitives it is asked for.
#include "core/errors/MException.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/drawing/MOffsetDrawer.h"
#include "graphics/drawing/MStyleShape.h"
#include "graphics/drawer/MDrawerToMBitmap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
struct Call
{
    std::string what;
    MRect dest;
    MRect source;
    MColor colour;
    bool operator==(const Call&) const = default;
};

class RecordingDrawer : public MDrawerToMBitmap
{
public:
    using MDrawerToMBitmap::MDrawerToMBitmap;
    using MDrawerToMBitmap::StretchBlt;
    void StretchBlt(MRect d, const MBitmap*, MRect s, uint8_t, int32_t) override
    {
        calls.push_back({"Stretch", d, s, {}});
    }
    void StretchBltH(MRect d, const MBitmap*, MRect s, uint8_t, int32_t) override
    {
        calls.push_back({"H", d, s, {}});
    }
    void StretchBltV(MRect d, const MBitmap*, MRect s, uint8_t, int32_t) override
    {
        calls.push_back({"V", d, s, {}});
    }
    void PatBlt(MRect d, const MBitmap*, MRect s, uint8_t, int32_t) override
    {
        calls.push_back({"Pat", d, s, {}});
    }
    void BitBlt(MRect d, const MBitmap*, MPoint p, uint8_t, int32_t) override
    {
        calls.push_back({"Bit", d, MRect{p.x, p.y, p.x, p.y}, {}});
    }
    void FillRectangle(MRect r, MColor c, int32_t) override { calls.push_back({"Fill", r, {}, c}); }
    void Rectangle(MRect r, MColor c, int32_t) override { calls.push_back({"Rect", r, {}, c}); }
    void FillPolygon(MPointArray& points, MColor c, int32_t, MPoint offset) override
    {
        calls.push_back({"Polygon", MRect{points.GetCount(), 0, offset.x, offset.y}, {}, c});
    }
    void PolyLine(MPointArray& points, const MPen&, MPoint offset) override
    {
        calls.push_back({"PolyLine", MRect{points.GetCount(), 0, offset.x, offset.y}, {}, {}});
    }
    void FillRoundRectangle(MRect r, int32_t, MColor c, int32_t) override
    {
        calls.push_back({"FillRound", r, {}, c});
    }
    void RoundRectangle(MRect r, int32_t, MColor c, int32_t) override
    {
        calls.push_back({"Round", r, {}, c});
    }

    std::vector<Call> calls;
};

std::vector<std::string> Kinds(const std::vector<Call>& calls)
{
    std::vector<std::string> out;
    for (const Call& c : calls)
        out.push_back(c.what);
    return out;
}
} // namespace

TEST(PaintingTest, CentredLayoutAndWidthFitted)
{
    MBitmap target(MSize{50, 50}), bitmap(MSize{10, 20});
    RecordingDrawer drawer(&target);
    drawer.PaintCentered(MPoint{10, 10}, &bitmap, MPoint{5, 4}, 255, 1);
    EXPECT_EQ(drawer.calls.back().dest, (MRect{8, 8, 12, 11}));
    EXPECT_EQ(drawer.calls.back().source, (MRect{0, 0, 9, 19}));

    drawer.calls.clear();
    for (const uint8_t layout : {0, 1, 2, 3, 5, 6, 7})
        drawer.PaintBitmapLayout(MRect{0, 0, 9, 9}, &bitmap, MRect{0, 0, 9, 9}, layout, 255, 1);
    EXPECT_EQ(Kinds(drawer.calls), (std::vector<std::string>{"Stretch", "V", "H", "Pat"}));
    EXPECT_THROW(drawer.PaintBitmapLayout(MRect{0, 0, 9, 9}, &bitmap, MRect{0, 0, 9, 9}, 8, 255, 1),
                 MException);

    // Width 20 over a 10 x 20 bitmap: 40 rows; two trimmed rows take 4 of them.
    drawer.calls.clear();
    drawer.PaintWidthFitted(MRect{0, 0, 19, 59}, &bitmap, 2, MColor{}, 255, 1);
    ASSERT_EQ(drawer.calls.size(), 2u);
    EXPECT_EQ(drawer.calls[0].dest, (MRect{0, 0, 19, 35}));
    EXPECT_EQ(drawer.calls[0].source, (MRect{0, 0, 9, 17}));
    EXPECT_EQ(drawer.calls[1].dest, (MRect{0, 36, 19, 59}));
    EXPECT_EQ(drawer.calls[1].source, (MRect{0, 18, 9, 19}));
    drawer.calls.clear();
    drawer.PaintWidthFitted(MRect{0, 0, 19, 59}, &bitmap, 0, MColor{1, 2, 3, 127}, 128, 1);
    EXPECT_EQ(drawer.calls.back(), (Call{"Fill", MRect{0, 40, 19, 59}, {}, MColor{1, 2, 3, 64}}));
    // A failed decode leaves a 0 x 0 bitmap: nothing to fit, no division by its size.
    drawer.calls.clear();
    const MBitmap empty;
    drawer.PaintWidthFitted(MRect{0, 0, 19, 59}, &empty, 2, MColor{1, 2, 3, 255}, 255, 1);
    drawer.PaintBitmapLayout(MRect{0, 0, 9, 9}, &empty, MRect{0, 0, 9, 9}, 9, 255, 1);
    EXPECT_TRUE(drawer.calls.empty());
}

TEST(PaintingTest, NineSlice)
{
    MBitmap target(MSize{50, 50}), bitmap(MSize{9, 9});
    RecordingDrawer drawer(&target);
    // Corners (10, 10) are cut to 4; a 5 x 5 destination scales them by min(1, 4 / 8).
    const double scale = drawer.PaintNineSlice(MRect{0, 0, 4, 4}, &bitmap, MRect{0, 0, 8, 8}, MPoint{10, 10},
                                               0, 0, 0, 255, 1, 1.0);
    EXPECT_DOUBLE_EQ(scale, 0.5);
    EXPECT_EQ(Kinds(drawer.calls),
              (std::vector<std::string>{"Stretch", "Stretch", "Stretch", "Stretch", "Stretch", "Stretch",
                                        "Stretch", "Stretch", "Stretch"}));
    EXPECT_EQ(drawer.calls[2].dest, (MRect{0, 0, 1, 1}));     // top-left corner, 2 pixels
    EXPECT_EQ(drawer.calls[2].source, (MRect{0, 0, 3, 3}));   // from the 4-pixel source corner
    EXPECT_EQ(drawer.calls.back().dest, (MRect{2, 2, 2, 2})); // the centre
    // Unscaled corners are copied; same extents at scale 1 is one plain blit.
    drawer.calls.clear();
    EXPECT_DOUBLE_EQ(drawer.PaintNineSlice(MRect{0, 0, 19, 19}, &bitmap, MRect{0, 0, 8, 8}, MPoint{3, 3}, 3,
                                           1, 2, 255, 1, 1.0),
                     1.0);
    // Edge layout 1 (HPattern) repeats across, 2 (VPattern) down.
    EXPECT_EQ(Kinds(drawer.calls),
              (std::vector<std::string>{"V", "V", "Bit", "Bit", "Bit", "Bit", "H", "H", "Pat"}));
    EXPECT_EQ(drawer.calls[4].dest, (MRect{17, 0, 19, 2}));
    EXPECT_EQ(drawer.calls[4].source, (MRect{6, 0, 6, 0}));
    drawer.calls.clear();
    drawer.PaintNineSlice(MRect{5, 5, 13, 13}, &bitmap, MRect{0, 0, 8, 8}, MPoint{3, 3}, 0, 0, 0, 255, 1,
                          1.0);
    EXPECT_EQ(drawer.calls, (std::vector<Call>{{"Bit", MRect{5, 5, 13, 13}, MRect{0, 0, 0, 0}, {}}}));
}

// A frame of a strip, nine-sliced with corners over half the frame: the corners are cut to
// the frame, so every part comes from it (the real drawer, whose scaled copies once showed an
// earlier frame's picture for a centre whose source came out reversed).
TEST(PaintingTest, NineSliceCornersFitTheFrame)
{
    const MColor frames[4] = {MColor::FromRGBA(200, 10, 10, 255), MColor::FromRGBA(10, 200, 10, 255),
                              MColor::FromRGBA(10, 10, 200, 255), MColor::FromRGBA(90, 90, 90, 255)};
    MBitmap strip(MSize{20, 80});
    for (int32_t y = 0; y < 80; ++y)
        for (int32_t x = 0; x < 20; ++x)
            strip.Pixel(x, y) = frames[y / 20];
    for (const MRect dest : {MRect{0, 0, 59, 59}, MRect{0, 0, 14, 14}})
    {
        MBitmap target(MSize{60, 60});
        target.Fill(MColor{1, 2, 3, 255});
        MDrawerToMBitmap drawer(&target);
        drawer.PaintNineSlice(dest, &strip, MRect{0, 60, 19, 79}, MPoint{12, 12}, 0, 0, 0, 255, 1, 1.0);
        drawer.PaintNineSlice(dest, &strip, MRect{0, 0, 19, 19}, MPoint{12, 12}, 0, 0, 0, 255, 1, 1.0);
        // Bilinear weights of 8 bits take a few levels off a plain colour.
        for (int32_t y = dest.top; y <= dest.bottom; ++y)
            for (int32_t x = dest.left; x <= dest.right; ++x)
            {
                const MColor p = target.Pixel(x, y);
                ASSERT_TRUE(std::abs(p.r - 200) <= 4 && std::abs(p.g - 10) <= 2 && std::abs(p.b - 10) <= 2)
                    << dest.right << ": " << x << "," << y << " " << int(p.r) << " " << int(p.g) << " " << int(p.b);
            }
    }
    MBitmap canvas(MSize{60, 60});
    RecordingDrawer recorder(&canvas);
    recorder.PaintNineSlice(MRect{0, 0, 59, 59}, &strip, MRect{0, 0, 19, 19}, MPoint{12, 12}, 0, 0, 0, 255, 1,
                            1.0);
    EXPECT_EQ(recorder.calls.back().source, (MRect{9, 9, 10, 10})); // the centre, between 9 px corners
}

TEST(PaintingTest, FittedBitmapsAndMasks)
{
    MBitmap target(MSize{200, 200}), bitmap(MSize{100, 50});
    RecordingDrawer drawer(&target);
    // Extent (99, 49) into (49, 49), centred: extent (49, 24) placed 13 rows down.
    EXPECT_EQ(drawer.DrawBitmapFitted(MRect{10, 10, 59, 59}, &bitmap, MRect{0, 0, 99, 49}, 0, 255, 1,
                                      MPoint{-1, 0}),
              (MRect{10, 23, 59, 47}));
    EXPECT_EQ(drawer.calls.back().what, "Stretch");
    // Room enough and the source's extent: a plain blit, aligned right and bottom.
    EXPECT_EQ(drawer.DrawBitmapFitted(MRect{0, 0, 150, 150}, &bitmap, MRect{0, 0, 99, 49},
                                      MDrawer::FitRight | MDrawer::FitBottom, 255, 1, MPoint{-1, 0}),
              (MRect{51, 101, 150, 150}));
    EXPECT_EQ(drawer.calls.back().what, "Bit");
    EXPECT_EQ(
        drawer.DrawBitmapFitted(MRect{0, 0, 0, 150}, &bitmap, MRect{0, 0, 99, 49}, 0, 255, 1, MPoint{-1, 0}),
        MRect{});
}

TEST(PaintingTest, Gradients)
{
    MBitmap target(MSize{20, 20});
    RecordingDrawer drawer(&target);
    const MColor start{0, 0, 0, 255}, end{200, 100, 50, 255};
    drawer.FillGradient(MRect{2, 0, 3, 5}, start, end, 1, 1);
    ASSERT_EQ(drawer.calls.size(), 2u);
    EXPECT_EQ(drawer.calls[0], (Call{"Fill", MRect{2, 0, 2, 5}, {}, start}));
    EXPECT_EQ(drawer.calls[1], (Call{"Fill", MRect{3, 0, 3, 5}, {}, end}));
    drawer.calls.clear();
    drawer.FillGradient(MRect{0, 4, 9, 4}, start, end, 2, 1);
    EXPECT_EQ(drawer.calls, (std::vector<Call>{{"Fill", MRect{0, 4, 9, 4}, {}, start}}));
    // Rows within the clip only, weights from the whole rectangle.
    drawer.calls.clear();
    drawer.SetClipRect(MRect{0, 5, 19, 19});
    drawer.FillGradient(MRect{0, 0, 9, 10}, start, end, 2, 1);
    ASSERT_EQ(drawer.calls.size(), 6u);
    // t = 127: every channel mixed, alpha too (255 * 128 + 255 * 127) >> 8.
    EXPECT_EQ(drawer.calls[0].colour, (MColor{99, 49, 24, 254}));
    // The software drawer's gradient is this body over its own fills.
    drawer.calls.clear();
    drawer.SetClipRect(MRect{0, 0, 19, 19});
    drawer.FillGradientByType(MRect{0, 0, 9, 9}, start, end, MStyleShape::VerticalDoubleInverted, 1);
    ASSERT_EQ(drawer.calls.size(), 10u);
    EXPECT_EQ(drawer.calls[0], (Call{"Fill", MRect{0, 0, 9, 0}, {}, end}));
    EXPECT_EQ(drawer.calls[4], (Call{"Fill", MRect{0, 4, 9, 4}, {}, start}));
    EXPECT_EQ(drawer.calls[5], (Call{"Fill", MRect{0, 5, 9, 5}, {}, start}));
    EXPECT_EQ(drawer.calls[9], (Call{"Fill", MRect{0, 9, 9, 9}, {}, end}));
    drawer.calls.clear();
    drawer.FillGradientByType(MRect{0, 0, 9, 9}, start, end, 8, 1);
    EXPECT_TRUE(drawer.calls.empty());
}

TEST(PaintingTest, StyleShapes)
{
    MBitmap target(MSize{40, 40});
    RecordingDrawer drawer(&target);
    MStyleShape shape;
    shape.rect = MRect{0, 0, 19, 19};
    shape.fill = shape.fill2 = MColor{1, 1, 1, 255};
    shape.outline = MColor{2, 2, 2, 255};
    shape.lineWidth = 1;
    // Round with corner size 0 is Normal: fill inside the outline, then a one-pixel rectangle.
    shape.cornerType = MStyleShape::Round;
    drawer.PaintShape(shape);
    EXPECT_EQ(Kinds(drawer.calls), (std::vector<std::string>{"Fill", "Rect"}));
    EXPECT_EQ(drawer.calls[0].dest, (MRect{1, 1, 18, 18}));
    drawer.calls.clear();
    shape.cornerSize = 4;
    drawer.PaintShape(shape);
    EXPECT_EQ(Kinds(drawer.calls), (std::vector<std::string>{"FillRound", "Round"}));
    // Triangle with a line width not below the corner size: only the fill.
    drawer.calls.clear();
    shape.cornerType = MStyleShape::Triangle;
    shape.lineWidth = 4;
    drawer.PaintShape(shape);
    EXPECT_EQ(Kinds(drawer.calls), (std::vector<std::string>{"Fill"}));
    // Below it: the octagon filled and outlined (first point repeated) for thin lines.
    drawer.calls.clear();
    shape.lineWidth = 1;
    drawer.PaintShape(shape);
    EXPECT_EQ(drawer.calls, (std::vector<Call>{{"Polygon", MRect{8, 0, 0, 0}, {}, shape.fill},
                                               {"PolyLine", MRect{9, 0, 0, 0}, {}, {}}}));
    // Side lines only; a thick Normal outline in four strips.
    drawer.calls.clear();
    shape.cornerType = MStyleShape::RoundLeftRightLine;
    shape.lineWidth = 3;
    shape.fill.a = 0;
    drawer.PaintShape(shape);
    EXPECT_EQ(drawer.calls, (std::vector<Call>{{"Fill", MRect{0, 3, 2, 16}, {}, shape.outline},
                                               {"Fill", MRect{17, 3, 19, 16}, {}, shape.outline}}));
    drawer.calls.clear();
    shape.cornerType = MStyleShape::Normal;
    drawer.PaintShape(shape);
    EXPECT_EQ(drawer.calls.size(), 4u);
    EXPECT_EQ(drawer.calls[2].dest, (MRect{3, 0, 16, 2}));
}

TEST(PaintingTest, OffsetDrawerForwardsMoved)
{
    MBitmap target(MSize{100, 100});
    RecordingDrawer inner(&target);
    MOffsetDrawer offset(&inner, MPoint{-10, -20});
    EXPECT_EQ(offset.GetClipRect(), (MRect{10, 20, 109, 119}));
    offset.SetClipRect(MRect{10, 20, 109, 119});
    EXPECT_EQ(inner.GetClipRect(), (MRect{0, 0, 99, 99}));
    EXPECT_EQ(MOffsetDrawer(&inner, MPoint{-10, 0}).GetWidth(), 110);
    EXPECT_EQ(MOffsetDrawer(&inner, MPoint{-10, 0}, MSize{7, 8}).GetHeight(), 8);

    MOffsetDrawer shifted(&inner, MPoint{5, 5});
    MOffsetDrawer nested(&shifted, MPoint{1, 1});
    MPointArray points;
    points.Add(MPoint{3, 4});
    shifted.PolyLine(points, MPen{}, MPoint{1, 2});
    EXPECT_EQ(inner.calls.back().dest, (MRect{1, 0, 6, 7}));
    EXPECT_EQ(points[0], (MPoint{3, 4}));
    nested.FillRectangle(MRect{0, 0, 2, 2}, MColor{}, 1);
    EXPECT_EQ(inner.calls.back().dest, (MRect{6, 6, 8, 8}));
    nested.StretchBltV(MRect{0, 0, 2, 2}, nullptr, MRect{1, 1, 3, 3}, 255, 1);
    EXPECT_EQ(inner.calls.back(), (Call{"V", MRect{6, 6, 8, 8}, MRect{1, 1, 3, 3}, {}}));
    // BitBltRect keeps the base body: through the wrapper's own BitBlt, moved once.
    nested.BitBltRect(MRect{0, 0, 2, 2}, nullptr, MPoint{4, 4}, 255, 1);
    EXPECT_EQ(inner.calls.back(), (Call{"Bit", MRect{6, 6, 8, 8}, MRect{4, 4, 4, 4}, {}}));
}
