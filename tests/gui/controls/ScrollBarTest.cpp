// Scroll bars: ranges, steps, the wheel, EnsureVisible, the locator and its drag.
#include "ControlsFixture.h"
#include "HeadlessGui.h"

#include "gui/controls/scrolling/MScrollBar.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace thrumwell::test;

namespace
{
// Adds nothing to HeadlessGui but a suite name. GoogleTest does not allow TEST and TEST_F in one
// suite, so tests that need real input cannot share the name ScrollBar.
class ScrollBarInput : public HeadlessGui
{};
} // namespace

TEST(ScrollBar, SetRangeClampsAndEnables)
{
    ControlsWindow w;
    auto* bar = new MScrollBar(w.window, MString("s"), 0, 0, 100, 0, 10);
    // Both ends belong to the range, so 0 to 100 has 101 units. The page is held between 1 and
    // that count, the position between min and max - page + 1, and the bar is enabled only if the
    // page is smaller than the count. Thus 0 to 100 at 95 with page 10 gives 100 - 10 + 1 = 91. A
    // maximum below the minimum leaves one unit and a disabled bar.
    const struct
    {
        int32_t min, max, pos, page;
        int32_t wantPos, wantPage;
        bool enabled;
    } kCases[] = {
        {0, 9, 5, 20, 0, 10, false}, {0, 100, 95, 10, 91, 10, true}, {0, 9, 0, 10, 0, 10, false},
        {0, 10, 0, 10, 0, 10, true}, {10, 50, 0, 5, 10, 5, true},    {0, 100, 5, 0, 5, 1, true},
        {5, 0, 3, 4, 5, 1, false},
    };
    for (const auto& k : kCases)
    {
        bar->SetRange(k.min, k.max, k.pos, k.page, false);
        EXPECT_EQ(bar->GetPosition(), k.wantPos) << k.min << ".." << k.max << " @" << k.pos;
        EXPECT_EQ(bar->GetPage(), k.wantPage);
        EXPECT_EQ(bar->Is(MControl::Enabled), k.enabled);
    }
    bar->Clear(false);
    EXPECT_FALSE(bar->Is(MControl::Enabled));
}

TEST_F(ScrollBarInput, StepsWheelKeysAndEnsureVisible)
{
    auto* bar = Place(new MScrollBar(window, MString("s"), 0, 0, 1000, 0, 40), MRect{10, 10, 29, 209});
    bar->SetFlag(MControl::TabStop, true);
    // The step is a sixteenth of the page, rounded down: 40 / 16 = 2, and a page of 31 gives 1.
    EXPECT_EQ(bar->GetStep(), 2);
    bar->SetRange(0, 1000, 0, 31, false);
    EXPECT_EQ(bar->GetStep(), 1);

    const struct
    {
        int32_t type; // control type
        int32_t delta;
        // With page 64 the step is 4, and 120 of delta moves one step: 180 gives 6. A smaller turn
        // still moves a whole step, so 30 gives 4 and not 1. Type 16 moves against the sign of the
        // delta, type 15 with it.
        int32_t move;
    } kWheel[] = {{16, 240, -8}, {16, 30, -4}, {16, -30, 4}, {15, 240, 8}, {15, 180, 6}, {16, -120, 4}};
    for (const auto& k : kWheel)
    {
        bar->controlType = k.type;
        // Each case starts again from 500, so the moves do not add up.
        bar->SetRange(0, 1000, 500, 64, false);
        Wheel(20, 100, k.delta);
        EXPECT_EQ(bar->GetPosition() - 500, k.move) << "type " << k.type << " delta " << k.delta;
    }

    bar->SetRange(0, 1000, 500, 64, false);
    Counter changes;
    bar->changeEvent.Connect(&changes, &Counter::Hit);
    const struct
    {
        // The rows form a chain, each starting where the one before ended, so their order matters.
        // Next and Prior move by the page of 64, Down and Left add a step of 4, Up and Right take
        // one off. End stops at 1000 - 64 + 1 = 937.
        int32_t key, pos;
    } kKeys[] = {{MVirtualKey::Next, 564}, {MVirtualKey::Prior, 500}, {MVirtualKey::Left, 504},
                 {MVirtualKey::Down, 508}, {MVirtualKey::Up, 504},    {MVirtualKey::Right, 500},
                 {MVirtualKey::End, 937},  {MVirtualKey::Home, 0}};
    bar->SetFocus();
    for (const auto& k : kKeys)
    {
        Key(k.key);
        EXPECT_EQ(bar->GetPosition(), k.pos) << "key " << k.key;
    }
    EXPECT_EQ(changes.count, 8);

    const struct
    {
        // The bar moves no further than needed to show 50 up to, but not including, 60 in a page
        // of 20. From 0 it stops at 60 - 20 = 40, from 70 it goes back to 50, and from 45 all is
        // already in view.
        int32_t pos, want;
    } kVisible[] = {{0, 40}, {70, 50}, {45, 45}};
    for (const auto& k : kVisible)
    {
        bar->SetRange(0, 1000, k.pos, 20, false);
        bar->EnsureVisible(50, 60, false);
        EXPECT_EQ(bar->GetPosition(), k.want) << "from " << k.pos;
    }
}

TEST(ScrollBar, DescriptionWithoutVerticalMakesAVerticalBar)
{
    ControlsWindow w;
    // Built with type 1, so the type checked after reading comes from the description, which does
    // not say vertical.
    auto* bar = new MScrollBar(w.window, MString("s"), 1, 0, 100, 0, 10);
    MXMLItem node;
    ParseXML(node, R"(<scrollbar mmin="5" mmax="50" pagesize="7" position="9"/>)");
    bar->ReadDescription(node);
    EXPECT_EQ(bar->controlType, MScrollBar::kVertical);
    EXPECT_EQ(bar->layoutRatioX, 0);
    EXPECT_EQ(bar->GetMinimum(), 5);
    EXPECT_EQ(bar->GetMaximum(), 50);
    EXPECT_EQ(bar->GetPage(), 7);
    EXPECT_EQ(bar->GetPosition(), 9);

    MXMLItem state;
    bar->SaveState(state);
    // Starts at position 0 with page 10, so the 9 and 7 checked below can only come from the saved
    // state.
    auto* other = new MScrollBar(w.window, MString("t"), 0, 0, 100, 0, 10);
    other->LoadState(state);
    EXPECT_EQ(other->GetPosition(), 9);
    EXPECT_EQ(other->GetPage(), 7);
}

TEST(ScrollBar, LocatorGrowsToItsMinimumInsideTheTrack)
{
    ControlsWindow w;
    auto* bar = new MScrollBar(w.window, MString("s"), 1, 0, 999, 0, 10);
    bar->size = MSize{121, 12};
    // T = 121 - 20 - 1 = 100; the page covers 1 pixel, the minimum is 20.
    bar->UpdateLocator(10, 20);
    EXPECT_EQ(bar->GetLocatorStart(), 10) << "at the start it grows only toward the end";
    EXPECT_EQ(bar->GetLocatorEnd(), 29);
    // 990 is the last valid position, 999 - 10 + 1.
    bar->SetPosition(990, false);
    bar->UpdateLocator(10, 20);
    EXPECT_EQ(bar->GetLocatorEnd(), 110) << "at the end it grows only toward the start";
    EXPECT_EQ(bar->GetLocatorStart(), 91);
    bar->SetRange(0, 99, 25, 50, false);
    bar->UpdateLocator(10, 20);
    // Now 100 units lie on 100 pixels. Position 25 starts at 10 + 25 = 35, and the page of 50 is
    // above the minimum of 20, so the locator is not enlarged.
    EXPECT_EQ(bar->GetLocatorStart(), 35);
    EXPECT_EQ(bar->GetLocatorEnd(), 85);
}

TEST(ScrollBar, DragFollowsThePointerAndIsRefusedWithoutATrack)
{
    ControlsWindow w;
    auto* bar = new MScrollBar(w.window, MString("s"), 1, 10, 109, 10, 10);
    bar->size = MSize{120, 12};
    // The locator has to be computed before its start is read, or the press might miss it and
    // start no drag.
    bar->UpdateLocator(10, 4);
    const int32_t grab = bar->GetLocatorStart() + 1;
    MInputEvent press = Input(MInputEvent::LeftDown, grab, 5);
    bar->OnEvent(press);
    ASSERT_TRUE(bar->IsDragging());
    // The overshoots must clamp to 10 and to 109 - 10 + 1 = 100. The last move still lands
    // exactly, which shows that the position follows from where the locator was grabbed and not
    // from the previous move.
    for (int32_t x : {grab + 20, grab + 500, grab - 500, grab + 50})
    {
        MInputEvent move = Input(MInputEvent::Move, x, 5);
        EXPECT_EQ(bar->OnEvent(move), 1);
        EXPECT_GE(bar->GetPosition(), 10);
        EXPECT_LE(bar->GetPosition(), 100);
    }
    // 50 pixels of a 100-pixel track over 100 units: 50 units past the minimum.
    EXPECT_EQ(bar->GetPosition(), 10 + 50);
    MInputEvent release = Input(MInputEvent::LeftUp, grab + 50, 5);
    bar->OnEvent(release);
    EXPECT_FALSE(bar->IsDragging());
    MInputEvent stray = Input(MInputEvent::Move, 3, 5);
    EXPECT_EQ(bar->OnEvent(stray), 0) << "a move without the capture is not the bar's";

    // A bar shrunk to no more than its arrows while the locator is held: the drag must not
    // divide by zero or less.
    for (int32_t length : {20, 19, 8})
    {
        bar->size = MSize{120, 12};
        bar->SetRange(10, 109, 40, 10, false);
        bar->UpdateLocator(10, 4);
        MInputEvent p = Input(MInputEvent::LeftDown, bar->GetLocatorStart(), 5);
        bar->HandleMouse(10, p);
        ASSERT_TRUE(bar->IsDragging());
        bar->size = MSize{length, 12};
        MInputEvent m = Input(MInputEvent::Move, length - 1, 5);
        bar->HandleMouse(10, m);
        EXPECT_EQ(bar->GetPosition(), 40) << "length " << length;
        // Ends the drag, so that the next length begins with a new press.
        MInputEvent r = Input(MInputEvent::LeftUp, 0, 5);
        bar->HandleMouse(10, r);
    }
}
