// The bar-graph layer: which bars are octave bars and their labels, values snapped to steps,
// the bar colours, and the mouse: painting values across bars, fine Ctrl drags, Ctrl+right
// resets, the cursor while pressed.

#include "ElementsFixture.h"

#include "graphics/drawer/MDrawerToMBitmap.h"
#include "gui/graphs/bars/MBarGraphLayer.h"
#include "gui/graphs/editor/MGraphEditor.h"

#include <cmath>
#include <cstdlib>

using namespace thrumwell::test;

namespace
{

// A drawer with the style's colours 1 (white) and 4 (blue), opaque.
struct ColourDrawer : MDrawerToMBitmap
{
    using MDrawerToMBitmap::MDrawerToMBitmap;
    // Every index other than 4 falls back to white, so whatever other colour the layer asks for
    // still shows on a black bitmap.
    MColor GetColor(int32_t index) override
    {
        return index == 4 ? MColor::FromRGBA(0, 0, 255, 255) : MColor::FromRGBA(255, 255, 255, 255);
    }
    MFont* GetFont(int32_t) override { return nullptr; }
};

} // namespace

TEST(BarGraph, OctaveBarsLabelsAndSteps)
{
    // Bar i is an octave bar when i + 1 is a power of two: bars 0, 1, 3, 7 and 15 give 1, 2, 4, 8
    // and 16. The label's number is the exponent, so bar 15 gives 16 = 2^4 and "+4 oct".
    std::vector<int32_t> octaves;
    for (int32_t i = 0; i < 20; ++i)
        if (MBarGraphLayer::IsOctaveBar(i))
            octaves.push_back(i);
    EXPECT_EQ(octaves, (std::vector<int32_t>{0, 1, 3, 7, 15}));
    EXPECT_EQ(Str(MBarGraphLayer::BarLabel(0)), "Fundamental");
    EXPECT_EQ(Str(MBarGraphLayer::BarLabel(1)), "+1 oct");
    EXPECT_EQ(Str(MBarGraphLayer::BarLabel(3)), "+2 oct");
    EXPECT_EQ(Str(MBarGraphLayer::BarLabel(15)), "+4 oct");
    // Bar 2 gives 3, which is no power of two, so its label is empty.
    EXPECT_TRUE(MBarGraphLayer::BarLabel(2).IsEmpty());

    MBarGraphLayer layer;
    layer.minimum = -1.0;
    layer.maximum = 1.0;
    // Without steps the position is a plain fraction of the range: -1 + 0.6 * 2 = 0.2.
    EXPECT_DOUBLE_EQ(layer.PointedValue(0.6), 0.2);
    EXPECT_DOUBLE_EQ(layer.PointedValue(1.5), 1.0); // limited
    layer.steps = 5;                                 // -1, -0.5, 0, 0.5, 1
    struct Case
    {
        double position, value;
    };
    // Five steps make four intervals, so the position times 4 is rounded to a step index: 0.6
    // gives 2.4, step 2, value 0; 0.8125 gives 3.25, step 3, value 0.5; 0.875 gives exactly 3.5
    // and goes to step 4, value 1.
    for (Case c : {Case{0.6, 0.0}, Case{0.7, 0.5}, Case{0.8125, 0.5}, Case{0.875, 1.0}, Case{0.0625, -1.0},
                   Case{0.1875, -0.5}})
        EXPECT_DOUBLE_EQ(layer.PointedValue(c.position), c.value) << c.position; // ties go to the even step
}

TEST(BarGraph, BarColoursGradeAndBlendTowardTheHighlight)
{
    MColor c1, c2;
    MBarGraphLayer::BarColours(MColor::FromRGBA(200, 100, 0, 255), MColor::FromRGBA(0, 0, 255, 255), 220, c1, c2);
    EXPECT_EQ(c1.a, 220);
    EXPECT_EQ(c1.r, 200);
    // The weight scales with the highlight's alpha, here 17920 / 256. Red then becomes 200 * 185 /
    // 256 = 144 and blue 255 * 70 / 256 = 69, both truncated by the integer division.
    const int32_t w = (255 * 70 + 70) / 256; // 70
    EXPECT_EQ(c2.r, (0 * w + 200 * (255 - w)) / 256);
    EXPECT_EQ(c2.b, (255 * w + 0 * (255 - w)) / 256);
    EXPECT_EQ(c2.a, c1.a);
    // A highlight of alpha 2 or less leaves c2 as c1.
    MBarGraphLayer::BarColours(MColor::FromRGBA(200, 100, 0, 255), MColor::FromRGBA(0, 0, 255, 2), 220, c1, c2);
    // With alpha 2 the weight is 210 / 256 = 0, but the mixing formula would still turn red 200
    // into 200 * 255 / 256 = 199. Equal words therefore need the mixing to be skipped, not just
    // run with weight 0.
    EXPECT_EQ(c2.Word(), c1.Word());
}

class BarGraphMouseTest : public ElementsTest
{
protected:
    void SetUp() override
    {
        ElementsTest::SetUp();
        editor = new MGraphEditor(owner, MString("graph"));
        editor->HideZoomersAndAxes();
        owner->SetClientControl(editor);
        // The layer works on the fixture's own array and count through pointers, so the tests read
        // edits straight from values and can change count later without attaching the layer again.
        layer.values = values;
        layer.count = &count;
        layer.flags = MBarGraphLayer::BarsAlongX;
        editor->AddGraph(&layer, false);
        layer.changeEvent.Connect(&log, &Log::OnChange);
        // The layout has to run before the graph area is read, because the area depends on the
        // sizes it assigns.
        owner->UpdateLayout();
        area = editor->GetGraphArea();
    }
    void TearDown() override
    {
        // The layer is a fixture member that the editor refers to, so it is detached first, before
        // the base class tears down the controls.
        editor->DetachLayer(&layer);
        ElementsTest::TearDown();
    }
    // Window coordinates of bar i's middle at a value fraction.
    MPoint At(int32_t bar, double fraction)
    {
        // The half puts the point in the middle of the bar: bar 2 of 8 lies at 2.5 / 8 = 0.3125 of
        // the width. Rounding to whole pixels is why values painted with the mouse are compared
        // with a tolerance.
        const double x = editor->FractionToPixelX((bar + 0.5) / count);
        const double y = editor->FractionToPixelY(fraction);
        return MPoint{int32_t(std::lround(x)) + editor->windowPosition.x, int32_t(std::lround(y)) + editor->windowPosition.y};
    }
    // Hands the event straight to the layer, without going through the window's own dispatch. The
    // state must list the buttons and modifiers held at that moment.
    int32_t Mouse(int32_t type, MPoint p, uint8_t state)
    {
        MInputEvent e;
        e.type = type;
        e.x = p.x;
        e.y = p.y;
        e.state = state;
        return layer.OnEvent(*editor, e);
    }
    // Collects the bar index that each change event carries. It is declared before the layer, so
    // it is destroyed after it and outlives the connection.
    struct Log : MEventTarget
    {
        std::vector<int64_t> bars;
        void OnChange(MValueEventPayload* p) { bars.push_back(p->value); }
    } log;
    MGraphEditor* editor = nullptr;
    MBarGraphLayer layer;
    double values[8] = {};
    int32_t count = 8;
    MRect area;
};

TEST_F(BarGraphMouseTest, DraggingSetsEveryBarItCrosses)
{
    // The bars need a real width here: over 100 pixels for 8 bars leaves more than 12 each, so the
    // pixel rounding in At cannot slip into a neighbour.
    ASSERT_GT(area.right - area.left, 100);
    EXPECT_EQ(layer.HitBar(*editor, MPoint{area.left - 5, area.top + 5}), -1);
    Mouse(MInputEvent::LeftDown, At(2, 0.75), MInputEvent::LeftButton);
    Mouse(MInputEvent::Move, At(3, 0.25), MInputEvent::LeftButton);
    Mouse(MInputEvent::Move, At(4, 0.5), MInputEvent::LeftButton);
    Mouse(MInputEvent::LeftUp, At(4, 0.5), 0);
    Mouse(MInputEvent::Move, At(6, 0.9), 0); // released: nothing
    EXPECT_NEAR(values[2], 0.75, 0.02);
    EXPECT_NEAR(values[3], 0.25, 0.02);
    EXPECT_NEAR(values[4], 0.5, 0.02);
    EXPECT_EQ(values[6], 0.0);
    // One event per bar: the release at bar 4's unchanged point adds no second entry for it.
    EXPECT_EQ(log.bars, (std::vector<int64_t>{2, 3, 4}));
}

TEST_F(BarGraphMouseTest, CtrlDragsFinelyAndCtrlRightClickResets)
{
    values[5] = 0.5;
    layer.defaultValue = 0.1;
    MPoint p = At(5, 0.9);
    // The press is at 0.9 while the bar stands at 0.5, which separates a relative drag from a
    // plain one that would jump to the pointer.
    Mouse(MInputEvent::LeftDown, p, MInputEvent::LeftButton | MInputEvent::Ctrl);
    EXPECT_DOUBLE_EQ(values[5], 0.5); // the press alone moves nothing
    MCursorImage* image = nullptr;
    EXPECT_EQ(layer.GetCursor(*editor, MPoint{}, &image), 13); // "hollow"
    p.y -= 10; // ten pixels up
    Mouse(MInputEvent::Move, p, MInputEvent::LeftButton | MInputEvent::Ctrl);
    // Each pixel is worth 0.001 here, so ten pixels add 0.01 to the starting 0.5. The tolerance
    // can be tiny because the change comes from whole pixel distances.
    EXPECT_NEAR(values[5], 0.51, 1e-12);
    p.x += 200; // across other bars: still the dragged one, and no value-axis movement
    Mouse(MInputEvent::Move, p, MInputEvent::LeftButton | MInputEvent::Ctrl);
    EXPECT_NEAR(values[5], 0.51, 1e-12);
    // The move alone is worth -1, which would take 0.51 to -0.49 without the limit.
    p.y += 1000; // far down: limited to the minimum
    Mouse(MInputEvent::Move, p, MInputEvent::LeftButton | MInputEvent::Ctrl);
    EXPECT_EQ(values[5], 0.0);
    Mouse(MInputEvent::LeftUp, p, MInputEvent::Ctrl);
    EXPECT_EQ(layer.GetCursor(*editor, MPoint{}, &image), -1);

    // The value becomes the default of 0.1 and not the 0.5 under the pointer.
    Mouse(MInputEvent::RightDown, At(5, 0.5), MInputEvent::RightButton | MInputEvent::Ctrl);
    EXPECT_DOUBLE_EQ(values[5], 0.1);
    EXPECT_EQ(layer.GetCursor(*editor, MPoint{}, &image), 13);
    Mouse(MInputEvent::RightUp, At(5, 0.5), 0);
    Mouse(MInputEvent::LeftDown, At(1, 0.5), MInputEvent::LeftButton);
    EXPECT_EQ(layer.GetCursor(*editor, MPoint{}, &image), 6); // "pen"
}

TEST_F(BarGraphMouseTest, OctaveBarsGetABandAndBarsRiseToTheirValues)
{
    values[0] = 1.0;
    values[2] = 0.5;
    MBitmap target(owner->size);
    target.Fill(MColor::FromRGBA(0, 0, 0, 255));
    ColourDrawer drawer(&target);
    drawer.SetClipRect(MRect{0, 0, owner->size.width - 1, owner->size.height - 1});
    layer.Paint(*editor, drawer);
    if (const char* dump = std::getenv("THRUMWELL_DUMP_PNG"))
        target.SavePNG(MString::FromCString(dump));
    // Reads the painted colour in the middle column of a bar. At gives window coordinates, which
    // fit the bitmap because it has the owner's size.
    auto pixel = [&](int32_t bar, double fraction) { return target.Pixel(At(bar, fraction).x, At(bar, fraction).y).Word(); };
    // Above bar 2's value: the background; above bar 1's (an octave bar at 0): its band.
    EXPECT_NE(pixel(1, 0.8), pixel(2, 0.8));
    EXPECT_NE(pixel(2, 0.25), pixel(2, 0.8)); // bar 2 is drawn up to 0.5
    EXPECT_EQ(pixel(2, 0.8), pixel(4, 0.8));
    EXPECT_EQ(pixel(2, 0.8), MColor::FromRGBA(0, 0, 0, 255).Word());

    // No count, or under a pixel per bar: nothing is drawn.
    MBitmap empty(owner->size);
    empty.Fill(MColor::FromRGBA(0, 0, 0, 255));
    ColourDrawer second(&empty);
    second.SetClipRect(MRect{0, 0, owner->size.width - 1, owner->size.height - 1});
    // The layer sees the new count through its pointer. The array still has 8 values, so painting
    // has to stop on the bar width before it reads past them.
    count = 100000;
    layer.Paint(*editor, second);
    layer.count = nullptr;
    layer.Paint(*editor, second);
    // At still uses the count of 100000, so this samples the left edge of the graph. Bar 0 has the
    // value 1, so anything drawn there would cover the point at 0.2.
    EXPECT_EQ(empty.Pixel(At(0, 0.2).x, At(0, 0.2).y).Word(), MColor::FromRGBA(0, 0, 0, 255).Word());
}
