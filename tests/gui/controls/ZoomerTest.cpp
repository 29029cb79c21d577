// The zoomer: mapping the view onto the scroll bar's integer range, the zoom buttons, the
// lock and scrolling.
#include "ControlsFixture.h"

#include "gui/controls/buttons/MButton.h"
#include "gui/controls/scrolling/MScrollBar.h"
#include "gui/controls/scrolling/MZoomer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace thrumwell::test;

namespace
{
MZoomer* Make(MControl* parent)
{
    // The 15 is the button bits 1, 2, 4 and 8 together, and 0.1 is the shortest length the view
    // may have.
    return new MZoomer(parent, MString("z"), 1, 0.0, 1.0, 15, 0.1);
}
} // namespace

TEST(Zoomer, ViewMapsOntoTheBarsIntegerRange)
{
    ControlsWindow w;
    MZoomer* z = Make(w.window);
    MScrollBar* bar = z->GetScrollBar();
    z->SetView(0.0, 1.0, 0.25, 0.5, false);
    // These numbers fit kUnits = 2^30 - 1: half of it is 536870911.5, rounded up for the page, and
    // a quarter is 268435455.75, rounded down for the position.
    EXPECT_EQ(bar->GetPage(), 536870912);
    EXPECT_EQ(bar->GetPosition(), 268435455);
    EXPECT_TRUE(bar->Is(MControl::Enabled));
    for (uint8_t bit : {1, 2, 4, 8})
        EXPECT_TRUE(z->GetButton(bit)->Is(MControl::Enabled)) << int(bit);

    // With the whole range in view there is nothing to zoom out to, yet the bar itself stays
    // enabled.
    z->SetView(0.0, 1.0, 0.0, 1.0, false);
    EXPECT_EQ(bar->GetPage(), MZoomer::kUnits);
    EXPECT_TRUE(bar->Is(MControl::Enabled));
    EXPECT_FALSE(z->GetButton(MZoomer::ZoomOutButton)->Is(MControl::Enabled));
    EXPECT_FALSE(z->GetButton(MZoomer::ZoomDefaultButton)->Is(MControl::Enabled));

    z->SetView(0.0, 1.0, 0.0, 0.01, false);
    EXPECT_DOUBLE_EQ(z->GetLength(), 0.1) << "raised to the minimum length";
    EXPECT_FALSE(z->GetButton(MZoomer::ZoomInButton)->Is(MControl::Enabled));

    // 10 .. 20: the bar position of start 15 maps back to 15.
    z->minimumLength = 0.1;
    z->SetView(10.0, 20.0, 15.0, 2.0, false);
    EXPECT_EQ(bar->GetPosition(), int32_t(std::floor(5.0 * MZoomer::kUnits / 10.0)));
    // Stepping away and back makes the zoomer work out its start from the bar's integer rather
    // than keep the one it was given. One unit is about 9.3e-9 of this range of 10, so rounding
    // down stays within the 1e-8 tolerance.
    bar->SetPosition(bar->GetPosition() + 1, true);
    bar->SetPosition(bar->GetPosition() - 1, true);
    EXPECT_NEAR(z->GetStart(), 15.0, 1e-8);
}

TEST(Zoomer, ButtonsZoomAroundTheCentreAndTheLockStopsThem)
{
    ControlsWindow w;
    MZoomer* z = Make(w.window);
    z->GetButton(MZoomer::ZoomInButton)->Click(MPoint{});
    // Pending events run before the view is read, so a zoom the click has queued is done by then.
    MExecutePendingEvents();
    // Zooming in multiplies the length by 0.8, and the centre 0.5 stays put: 0.5 - 0.4 = 0.1.
    // Zooming out divides by 0.8 and restores the full view.
    EXPECT_NEAR(z->GetStart(), 0.1, 1e-12);
    EXPECT_NEAR(z->GetLength(), 0.8, 1e-12);
    z->GetButton(MZoomer::ZoomOutButton)->Click(MPoint{});
    MExecutePendingEvents();
    EXPECT_NEAR(z->GetStart(), 0.0, 1e-12);
    EXPECT_NEAR(z->GetLength(), 1.0, 1e-12);

    // ZoomIn at x keeps x in place.
    z->SetView(0.0, 1.0, 0.2, 0.5, false);
    // The left edge is the fixed point here, so the start stays at 0.2 and the length falls from
    // 0.5 to 0.4.
    z->ZoomIn(0.2, false, false);
    EXPECT_NEAR(z->GetStart(), 0.2, 1e-12);
    z->ZoomIn(z->GetStart() + z->GetLength(), false, false);
    // Now the right edge is held at 0.6 while the length shrinks to 0.32, which moves the start to
    // 0.28.
    EXPECT_NEAR(z->GetStart() + z->GetLength(), 0.2 + 0.5 * 0.8, 1e-12);

    // The lock button toggles the shared lock byte; a locked zoomer refuses unforced zooms.
    z->SetView(0.0, 1.0, 0.0, 1.0, false);
    z->GetButton(MZoomer::ZoomLockButton)->Click(MPoint{});
    MExecutePendingEvents();
    EXPECT_TRUE(z->IsLocked());
    EXPECT_FALSE(z->GetButton(MZoomer::ZoomInButton)->Is(MControl::Enabled));
    z->ZoomIn(0.5, false, false);
    EXPECT_DOUBLE_EQ(z->GetLength(), 1.0);
    // The last argument forces the zoom past the lock.
    z->ZoomIn(0.5, false, true);
    EXPECT_DOUBLE_EQ(z->GetLength(), 0.8);
}

TEST(Zoomer, ZoomByEventAndScrollBy)
{
    ControlsWindow w;
    MZoomer* z = Make(w.window);
    Counter in;
    z->onZoomIn.Connect(&in, &Counter::Hit);
    // With this flag ZoomIn raises the event and leaves the view alone; it is cleared below so
    // that the scrolling part runs without it.
    z->zoomerFlags = MZoomer::ZoomByEvent;
    z->ZoomIn(0.5, true, false);
    EXPECT_EQ(in.count, 1);
    EXPECT_DOUBLE_EQ(z->GetLength(), 1.0) << "the owner zooms";
    z->zoomerFlags = 0;

    MScrollBar* bar = z->GetScrollBar();
    // Chosen so that the page is exactly 2^28 units and the scroll step comes out whole.
    const double length = double(1 << 28) / MZoomer::kUnits;
    z->SetView(0.0, 1.0, 0.0, length, false);
    ASSERT_EQ(bar->GetPage(), 1 << 28);
    const int32_t before = bar->GetPosition();
    z->ScrollBy(-3, true);
    // One step is a sixteenth of the page, 2^28 / 16 = 2^24, and a negative count moves towards
    // the end of the range.
    EXPECT_EQ(bar->GetPosition() - before, 3 * (1 << 24));
    EXPECT_GT(z->GetStart(), 0.0);

    // A description makes the bar and all four buttons.
    MXMLItem node;
    ParseXML(node, R"(<zoomer mmin="0" mmax="10" pagesize="5" position="2"/>)");
    auto* d = new MZoomer(w.window, MString("d"));
    d->ReadDescription(node);
    // The description names no orientation, and the bar comes out vertical.
    EXPECT_EQ(d->GetScrollBar()->controlType, MScrollBar::kVertical);
    for (uint8_t bit : {1, 2, 4, 8})
        EXPECT_NE(d->GetButton(bit), nullptr);
    EXPECT_DOUBLE_EQ(d->GetStart(), 2.0);
}
