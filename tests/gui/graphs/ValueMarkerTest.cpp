// Value markers: the hit zone, plain and fine drags with their limits, the dragging pointer,
// the cursor, the name tag's shape and text colour, and the range selection.
#include "GraphFixture.h"

#include "graphics/drawer/MDrawerToMBitmap.h"
#include "gui/framework/painting/MControlDrawer.h"
#include "gui/graphs/layers/MGraphValueMarker.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace thrumwell::test;

namespace
{
// Counts how often the event it is connected to fires. The payload is ignored, so only the number
// of changes can be checked.
struct ChangeCount : MEventTarget
{
    void Hit(MEventPayload*) { ++count; }
    int32_t count = 0;
};

// The equalizer's frequency marker: log10 of a frequency on a 0..1 axis.
class FrequencyMarker : public MGraphValueMarkerX
{
public:
    // The value is a log10, so a decade covers a third of the axis. 3 (1000 Hz) gives 1 - 0.4337 =
    // 0.5663, and values below 1.301 or above 4.301 stick to 0 or 1.
    double ValueToPosition(double v) const override
    {
        return std::clamp(v / 3 - 0.4336766652213271, 0.0, 1.0);
    }
    // Inverse of ValueToPosition: position 0.5 gives 2.801. Clamping the result makes the ends
    // exact, so the drag test can compare the limits without a tolerance.
    double PositionToValue(double c) const override
    {
        return std::clamp(c * 3 + 1.3010299956639813, 1.3010299956639813, 4.301029995663981);
    }
};

class MarkerTest : public GraphTest
{
protected:
    void SetUp() override
    {
        GraphTest::SetUp();
        MakeEditor(MSize{500, 300});
        // Layout has to follow this call, because Pixel and MidY read the graph area that results
        // from it.
        editor->HideZoomersAndAxes();
        Layout();
    }
    // Turns a fraction of the graph's width into a pixel column and cuts off the remainder: with
    // left 0 and right 499, 0.5 gives 249. Checks that convert back to a fraction therefore need a
    // tolerance.
    int32_t Pixel(double fraction)
    {
        const MRect& g = editor->GetGraphArea();
        return int32_t(g.left + fraction * (g.right - g.left));
    }
    int32_t MidY()
    {
        const MRect& g = editor->GetGraphArea();
        return (g.top + g.bottom) / 2;
    }
};
} // namespace

TEST_F(MarkerTest, WithoutAValueNothingHappens)
{
    MGraphValueMarkerX marker;
    editor->AddGraph(&marker, false);
    EXPECT_EQ(Send(MInputEvent::LeftDown, Pixel(0.5), MidY()), 0);
    EXPECT_EQ(marker.GetCursor(*editor, MPoint{Pixel(0.5), MidY()}, nullptr), -1);
    Paint();
    // Painting comes first, so this shows that drawing a marker without a value leaves no tag
    // behind that could be hit.
    EXPECT_TRUE(marker.tagRect.IsEmpty());
}

TEST_F(MarkerTest, DragsWithinTheHitZoneFollowThePointerAndStopAtTheRange)
{
    double value = 0.5;
    MGraphValueMarkerX marker;
    marker.value = &value;
    ChangeCount changes;
    marker.valueChangedEvent.Connect(&changes, &ChangeCount::Hit);
    editor->AddGraph(&marker, false);
    const int32_t line = int32_t(marker.mapX.ToPixel(0.5));
    // The hit zone ends between 7 and 9 pixels from the line. A refused press returns 0 and the
    // cursor query agrees with -1, so the pointer never promises a drag that will not start.
    EXPECT_EQ(Send(MInputEvent::LeftDown, line + 9, MidY()), 0) << "9 pixels away";
    EXPECT_EQ(marker.GetCursor(*editor, MPoint{line + 9, MidY()}, nullptr), -1);
    EXPECT_EQ(marker.GetCursor(*editor, MPoint{line + 7, MidY()}, nullptr), 12);
    EXPECT_EQ(Send(MInputEvent::LeftDown, line + 7, MidY()), 1) << "7 pixels away";
    // The offset is line minus pointer. Each move adds it to the pointer: line + 47 - 7 = line +
    // 40, so the line does not jump to the pointer on the first move.
    EXPECT_EQ(marker.grabOffset, -7);
    // The line keeps its distance to the pointer.
    Send(MInputEvent::Move, line + 7 + 40, MidY());
    EXPECT_NEAR(marker.mapX.ToPixel(value), line + 40, 1e-6);
    // One move, one event: the press itself has changed nothing.
    EXPECT_EQ(changes.count, 1);
    // Another pointer's release does not end the drag.
    EXPECT_EQ(Send(MInputEvent::LeftUp, 0, 0, 0, 0, 0, 3), 0);
    EXPECT_TRUE(marker.IsDragging());
    Send(MInputEvent::Move, line + 5000, MidY());
    EXPECT_DOUBLE_EQ(value, 1.0) << "clamped to the X range";
    EXPECT_EQ(Send(MInputEvent::LeftUp, 0, 0), 1);
    EXPECT_FALSE(marker.IsDragging());
    EXPECT_EQ(changes.count, 2) << "the release fires nothing";
}

TEST_F(MarkerTest, CtrlMakesFineStepsAndTheEqualizerMarkerStaysInTheAudioRange)
{
    double value = std::log10(1000.0);
    FrequencyMarker marker;
    marker.value = &value;
    editor->AddGraph(&marker, false);
    // mapX works on axis positions, not values, so the logarithm goes through ValueToPosition
    // first.
    const int32_t line = int32_t(marker.mapX.ToPixel(marker.ValueToPosition(value)));
    ASSERT_EQ(Send(MInputEvent::LeftDown, line, MidY(), MInputEvent::Ctrl), 1);
    const double before = marker.ValueToPosition(value);
    Send(MInputEvent::Move, line + 100, MidY(), MInputEvent::Ctrl);
    // 100 pixels with Ctrl shift the marker by 0.02 of the axis, 0.0002 per pixel. In a 500 pixel
    // editor a plain drag of that length would cover a fifth or more.
    EXPECT_NEAR(marker.ValueToPosition(value) - before, 0.02, 1e-9);
    EXPECT_EQ(marker.anchor.x, line) << "the pointer is put back onto the anchor";
    // The same coordinates count as another 100 pixels, because the distance is measured from the
    // restored anchor and not from the last pointer position.
    Send(MInputEvent::Move, line + 100, MidY(), MInputEvent::Ctrl);
    EXPECT_NEAR(marker.ValueToPosition(value) - before, 0.04, 1e-9) << "so fine drags never run out of screen";
    // Ctrl is released in mid-drag: the same drag goes on at full speed and runs into the lower
    // limit.
    Send(MInputEvent::Move, line - 4000, MidY());
    EXPECT_DOUBLE_EQ(value, 1.3010299956639813);
    Send(MInputEvent::Move, line + 4000, MidY());
    EXPECT_DOUBLE_EQ(value, 4.301029995663981);
    Send(MInputEvent::LeftUp, 0, 0);
}

TEST_F(MarkerTest, HorizontalMarkerAndItsNameTag)
{
    double level = 0.5;
    MGraphValueMarkerY marker;
    marker.value = &level;
    marker.name = MString("Threshold");
    marker.ownColor = MColor::FromRGBA(250, 240, 100, 255); // light: black text
    editor->AddGraph(&marker, false);
    // On black, every bright pixel near the tag must come from the marker.
    MBitmap picture = Paint(MColor::FromRGBA(0, 0, 0));
    // A copy, so the coordinates below stay those of this picture when the drag moves the marker.
    const MRect tag = marker.tagRect;
    ASSERT_FALSE(tag.IsEmpty());
    const MRect& g = editor->GetGraphArea();
    EXPECT_EQ(tag.left, g.left) << "tag position 0: at the start of the line";
    // The pentagon points right, beyond the box, at the line's height.
    const int32_t half = (tag.bottom - tag.top + 1) / 2, mid = (tag.top + tag.bottom) / 2;
    EXPECT_GT(picture.Pixel(tag.right + half / 2, mid).r, 200);
    EXPECT_LT(picture.Pixel(tag.right + half / 2, tag.top).r, 60);
    // Where a glyph crosses the middle row depends on the font, so one dark pixel anywhere in the
    // box is enough.
    bool dark = false;
    for (int32_t x = tag.left; x <= tag.right; ++x)
        dark |= picture.Pixel(x, mid).r < 80;
    EXPECT_TRUE(dark) << "black text on the light tag";
    // The tag is a handle too, and moving up raises the value.
    const int32_t line = int32_t(marker.mapY.ToPixel(level));
    ASSERT_EQ(Send(MInputEvent::LeftDown, tag.left + 2, tag.top + 1), 1);
    // Pixel rows count downwards, so 20 less is up.
    Send(MInputEvent::Move, tag.left + 2, tag.top + 1 - 20);
    EXPECT_GT(level, 0.5);
    // The point is far from line and tag, yet the drag in progress keeps its cursor. A horizontal
    // line uses 11 where the vertical one uses 12.
    EXPECT_EQ(marker.GetCursor(*editor, MPoint{0, 0}, nullptr), 11);
    Send(MInputEvent::LeftUp, 0, 0);
    (void)line;
}

TEST_F(MarkerTest, RangeSelectionStartsAtTheClickAndFollowsTheDrag)
{
    MGraphRangeSelection selection;
    editor->AddGraph(&selection, false);
    EXPECT_EQ(Send(MInputEvent::LeftDown, Pixel(0.25), MidY()), 0) << "selecting is off by default";
    selection.selectionOptions = MGraphRangeSelection::SelectWithMouse;
    selection.ownColor = MColor::FromRGBA(255, 255, 255, 255);
    ASSERT_EQ(Send(MInputEvent::LeftDown, Pixel(0.25), MidY()), 1);
    // The press puts both ends on the same value, and even this empty range has to be visible, as
    // the count of lit columns below shows.
    EXPECT_DOUBLE_EQ(*selection.startValue, *selection.endValue);
    MBitmap click = Paint(MColor::FromRGBA(0, 0, 0));
    int32_t lit = 0;
    for (int32_t x = 0; x < click.GetWidth(); ++x)
        lit += click.Pixel(x, MidY()).r > 100 ? 1 : 0;
    EXPECT_EQ(lit, 1) << "a one-pixel band";
    Send(MInputEvent::Move, Pixel(0.75), MidY());
    Send(MInputEvent::LeftUp, Pixel(0.75), MidY());
    // Only the end follows the pointer. The tolerance of 0.01 is about 5 pixels here and absorbs
    // the rounding in Pixel.
    EXPECT_NEAR(*selection.startValue, 0.25, 0.01);
    EXPECT_NEAR(*selection.endValue, 0.75, 0.01);
    EXPECT_FALSE(selection.IsDragging());
}
