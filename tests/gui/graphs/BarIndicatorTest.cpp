// The bar indicator: which pixels a bar covers, its segment patterns, the zone colours of the
// sources and the bars it refuses to draw.
#include "GraphFixture.h"

#include "graphics/drawer/MDrawerToMBitmap.h"
#include "gui/framework/painting/MControlDrawer.h"
#include "gui/graphs/bars/MBarIndicator.h"

#include <gtest/gtest.h>

#include <vector>

using namespace thrumwell::test;

namespace
{
// One recorded fill. For a gradient, colour is the start colour; the end colour is not kept.
struct FillCall
{
    MRect rect;
    MColor colour;
    bool gradient;
};

// Records the fills of a bar instead of drawing them.
class FillRecorder : public MDrawerToMBitmap
{
public:
    using MDrawerToMBitmap::MDrawerToMBitmap;
    void FillRectangle(MRect r, MColor c, int32_t) override { fills.push_back({r, c, false}); }
    void FillRectangleGradient(MRect r, MColor start, MColor, int32_t, int32_t) override
    {
        fills.push_back({r, start, true});
    }
    // No style metrics: the plain alpha rules apply.
    int32_t GetMetric(int32_t) override { return 0; }
    // Index 1 has red 200 and every other index is black, so the red channel alone tells the zones
    // apart.
    MColor GetColor(int32_t index) override
    {
        return index == 1 ? MColor::FromRGBA(200, 100, 50, 255) : MColor::FromRGBA(0, 0, 0, 255);
    }
    // Unscaled, so that the expected pixel numbers do not depend on a display scale.
    int32_t ScaleY(int32_t n) override { return n; }
    std::vector<FillCall> fills;
};

class BarTest : public GraphTest
{
protected:
    MBarIndicator* Make(MSize size)
    {
        MakeEditor(MSize{300, 200});
        auto* bar = new MBarIndicator(window, MString("meter"));
        bar->size = size;
        // Set by hand to match the size, with inclusive edges: a width of 101 gives 0 to 100, so a
        // share of the bar reads directly as a pixel.
        bar->clientRect = MRect{0, 0, size.width - 1, size.height - 1};
        return bar;
    }
    std::vector<FillCall> Bar(MBarIndicator* bar, double from, double to)
    {
        // The bitmap only satisfies the base class. Fills are recorded with the coordinates they
        // were called with, so its 4 by 4 pixels do not limit them.
        MBitmap bitmap(MSize{4, 4});
        FillRecorder drawer(&bitmap);
        bar->PaintBar(drawer, from, to, MColor::FromRGBA(100, 150, 200, 255));
        return drawer.fills;
    }
};
} // namespace

TEST_F(BarTest, ContinuousBarsCoverTheirShareOfTheClientArea)
{
    MBarIndicator* bar = Make(MSize{101, 10});
    bar->segmentSize = 1;
    auto fills = Bar(bar, 0.25, 0.75);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].rect, (MRect{25, 0, 75, 9}));
    EXPECT_EQ(fills[0].colour.a, 200) << "the plain alpha of continuous bars";

    // Three refusals: a bar of almost no length, one that starts beyond the maximum and one that
    // ends at the minimum.
    for (auto [from, to] : {std::pair{0.5, 0.5 + 1e-7}, std::pair{1.01, 2.0}, std::pair{-1.0, 0.0}})
        EXPECT_TRUE(Bar(bar, from, to).empty()) << from << " " << to;
    bar->maximum = 1e9;
    bar->minimum = 0.0;
    // A huge range alone is no reason to refuse; the next check changes only the length in pixels.
    EXPECT_FALSE(Bar(bar, 0.0, 1e9).empty());
    bar->size = MSize{20000, 10};
    bar->clientRect = MRect{0, 0, 19999, 9};
    EXPECT_TRUE(Bar(bar, 0.0, 1e9).empty()) << "longer than 9999 pixels";
}

TEST_F(BarTest, SegmentPatterns)
{
    MBarIndicator* bar = Make(MSize{8, 41});
    bar->segmentSize = 4;
    auto vertical = Bar(bar, 0.0, 1.0);
    // Groups of three rows every 4 pixels from the top: shaded, plain, shaded.
    ASSERT_GE(vertical.size(), 6u);
    // The first group takes rows -2, -1 and 0, so it begins above the client area. The next begins
    // at 2, one segment size of 4 further on.
    EXPECT_EQ(vertical[0].rect.top, -2);
    EXPECT_EQ(vertical[1].rect.top, -1);
    EXPECT_EQ(vertical[2].rect.top, 0);
    EXPECT_EQ(vertical[1].colour.r, 100);
    EXPECT_NE(vertical[0].colour.r, 100);
    EXPECT_EQ(vertical[3].rect.top, 2);

    bar->orientation = 1;
    auto horizontal = Bar(bar, 0.0, 1.0);
    ASSERT_FALSE(horizontal.empty());
    EXPECT_TRUE(horizontal[0].gradient);
    EXPECT_EQ(horizontal[0].rect.right - horizontal[0].rect.left + 1, 3) << "3 pixels and a gap";

    bar->segmentSize = 2;
    bar->orientation = 0;
    auto lines = Bar(bar, 0.0, 1.0);
    ASSERT_GE(lines.size(), 2u);
    // With a segment size of 2 each segment is a single row, followed by a row left free.
    EXPECT_EQ(lines[0].rect.top, lines[0].rect.bottom);
    EXPECT_EQ(lines[1].rect.top - lines[0].rect.top, 2);
    EXPECT_EQ(lines[0].colour.r, 100) << "plain colour";
}

TEST_F(BarTest, SourcesPaintTheirZonesAndTheTrackComesFirst)
{
    MBarIndicator* bar = Make(MSize{101, 10});
    bar->segmentSize = 1;
    MBarSourceDual dual;
    double level = 0.8;
    // The source keeps a pointer to level, so the assignments below take effect at the next
    // PaintContent().
    dual.toValue = &level;
    bar->sources.push_back(&dual);
    MBitmap bitmap(MSize{4, 4});
    FillRecorder drawer(&bitmap);
    bar->PaintContent(drawer);
    ASSERT_EQ(drawer.fills.size(), 3u);
    EXPECT_EQ(drawer.fills[0].rect, (MRect{0, 0, 100, 9})) << "the track";
    // Worked out in integers: 256 / 8 + 1 = 33, and 33 * 200 / 256 = 25.
    EXPECT_EQ(drawer.fills[0].colour.a, ((255 + 1) / 8 + 1) * 200 / 256);
    EXPECT_EQ(drawer.fills[1].rect, (MRect{0, 0, 50, 9}));
    EXPECT_EQ(drawer.fills[1].colour.r, 200) << "zone 1: colour 1";
    // The zones meet at the middle, and pixel 50 belongs to both fills. The level 0.8 ends at
    // pixel 80.
    EXPECT_EQ(drawer.fills[2].rect, (MRect{50, 0, 80, 9}));
    EXPECT_EQ(drawer.fills[2].colour.r, 0) << "zone 2: colour 2";

    level = 0.4;
    drawer.fills.clear();
    bar->PaintContent(drawer);
    // At 0.4 the level stays below the middle, so zone 2 has nothing to paint.
    ASSERT_EQ(drawer.fills.size(), 2u);
    EXPECT_EQ(drawer.fills[1].rect, (MRect{0, 0, 40, 9}));

    dual.enabled = false;
    drawer.fills.clear();
    bar->PaintContent(drawer);
    EXPECT_EQ(drawer.fills.size(), 1u) << "disabled sources are neither updated nor painted";
    // The list holds a plain pointer to the local dual, which is destroyed before the bar's
    // fixture is.
    bar->sources.clear();
}

TEST_F(BarTest, ShadedSegmentsOfBlackAreGrey)
{
    MBarIndicator* bar = Make(MSize{40, 8});
    bar->segmentSize = 5;
    MBitmap bitmap(MSize{4, 4});
    FillRecorder drawer(&bitmap);
    // The gradient's end colour is the shade; record it through a source of black.
    struct EndRecorder : FillRecorder
    {
        using FillRecorder::FillRecorder;
        void FillRectangleGradient(MRect, MColor, MColor end, int32_t, int32_t) override { ends.push_back(end); }
        std::vector<MColor> ends;
    } ends(&bitmap);
    bar->PaintBar(ends, 0.0, 1.0, MColor::FromRGBA(0, 0, 0, 255));
    ASSERT_FALSE(ends.ends.empty());
    // Darkening cannot make black visible as a segment, so its shade is a grey of 32.
    EXPECT_EQ(ends.ends[0], MColor::FromRGBA(32, 32, 32, 255));
    bar->PaintBar(ends, 0.0, 1.0, MColor::FromRGBA(200, 100, 0, 255));
    // The list keeps growing over both calls, hence back(). Here each channel shrinks by the same
    // share, 200 to 168 and 100 to 84, and 0 stays 0.
    EXPECT_EQ(ends.ends.back(), MColor::FromRGBA(168, 84, 0, 255));
}
