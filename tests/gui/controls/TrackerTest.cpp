// The horizontal tracker with injected input: jumps to the pointer, fine drags, the wheel, the
// interval tracker's right button, resets and the text area of keys and help.

#include "HeadlessGui.h"

#include "gui/controls/values/MTracker.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "params/values/MValue.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/framework/MInputEvent.h"

using namespace thrumwell::test;

namespace
{
// The start value also serves as the default that a reset returns to, even after SetNumber has
// changed the value. With a range of 100000 over a travel of 100 pixels, each pixel is worth 1000.
MRealValue* Counting(double start = 50000)
{
    auto* v = new MRealValue(MValueBinding<double>::Own(start), 0, 100000);
    v->inc = 1;
    return v;
}

class TrackerTest : public HeadlessGui
{
protected:
    // 101 pixels wide at x 10: x 10 is position 0, x 110 position 1 (no style: the whole width).
    MTracker* Make(MTypedValue* value, MTypedValue* top = nullptr)
    {
        return Place(new MTracker(window, MString("t"), value, true, top, top != nullptr),
                     MRect{10, 10, 110, 29});
    }
    // The cast is unchecked, so the trackers here must be given values of type MRealValue, as
    // Counting makes them.
    static double Number(MTypedValue* v) { return static_cast<MRealValue*>(v)->GetNumber(); }
};
} // namespace

TEST_F(TrackerTest, APressJumpsToThePointerAndDragsAlong)
{
    MTracker* t = Make(Counting());
    // (35 - 10) / 100 is a quarter of the travel, hence 25000.
    Press(0, 35, 20);
    EXPECT_DOUBLE_EQ(Number(t->GetValue()), 25000);
    Move(60, 20);
    EXPECT_DOUBLE_EQ(Number(t->GetValue()), 50000);
    Move(300, 20);
    EXPECT_DOUBLE_EQ(Number(t->GetValue()), 100000) << "clamped at the travel's end";
    Move(0, 20);
    EXPECT_DOUBLE_EQ(Number(t->GetValue()), 0);
    // Esc restores the value of the press and the drag goes on.
    Key(MVirtualKey::Escape);
    EXPECT_DOUBLE_EQ(Number(t->GetValue()), 50000);
    Release(0, 0, 20);
    EXPECT_EQ(t->trackerDrag, 0);
}

TEST_F(TrackerTest, FineDragsWheelAndKeys)
{
    MTracker* t = Make(Counting());
    Press(0, 60, 20, MInputEvent::Ctrl);
    EXPECT_DOUBLE_EQ(Number(t->GetValue()), 50000) << "no jump for a fine drag";
    // A fine drag goes by the vertical distance: 10 pixels up add 40, so 4 for each pixel with
    // this step size.
    Move(60, 10, MInputEvent::Ctrl);
    EXPECT_DOUBLE_EQ(Number(t->GetValue()), 50040);
    Release(0, 60, 10, MInputEvent::Ctrl);
    // A notch is a delta of 120 and moves the value by 4, so 240 gives 8 and -360 gives -12. Half
    // a notch, 60, still counts as a whole one, while 0 does nothing.
    const struct
    {
        int32_t delta;
        double change;
    } kWheel[] = {{60, 4}, {240, 8}, {-360, -12}, {0, 0}};
    for (const auto& k : kWheel)
    {
        const double before = Number(t->GetValue());
        Wheel(60, 20, k.delta);
        EXPECT_DOUBLE_EQ(Number(t->GetValue()) - before, k.change) << k.delta;
    }
    // The keys go to the focused control, so the focus comes first. From the end, Left takes off
    // 10.
    t->SetFocus();
    Key(MVirtualKey::End);
    EXPECT_DOUBLE_EQ(Number(t->GetValue()), 100000);
    Key(MVirtualKey::Left);
    EXPECT_DOUBLE_EQ(Number(t->GetValue()), 99990);
}

TEST_F(TrackerTest, RightButtonDragsTheTopOrOpensTheMenu)
{
    MTracker* plain = Make(Counting());
    // 10 differs from the default, so the reset further down can be told from a drag that did
    // nothing.
    static_cast<MRealValue*>(plain->GetValue())->SetNumber(10);
    Press(1, 80, 20);
    Move(90, 20);
    EXPECT_DOUBLE_EQ(Number(plain->GetValue()), 10) << "no top value: no right drag";
    Release(1, 90, 20, MInputEvent::Ctrl);
    EXPECT_DOUBLE_EQ(Number(plain->GetValue()), 50000) << "Ctrl+right: the default";
    bool menuShown = false;
    // The step is queued before the click, because the menu comes up only after it. It dismisses
    // the menu, and menuShown proves that it ran at all.
    Steps({[&] {
        menuShown = true;
        Shown<MPopupMenuList>()->Dismiss();
    }});
    Click(1, 80, 20);
    PlaySteps();
    EXPECT_TRUE(menuShown);
    // The second tracker gets the same rectangle, so the first has to go before the input below
    // can be meant for the new one alone.
    delete plain;

    MTracker* range = Make(Counting(20000), Counting(80000));
    // (100 - 10) / 100 puts the top value at 90000. The right button leaves the lower value alone,
    // so it is still 20000 after the release.
    Press(1, 100, 20);
    EXPECT_DOUBLE_EQ(Number(range->GetTopValue()), 90000);
    Release(1, 100, 20);
    EXPECT_DOUBLE_EQ(Number(range->GetValue()), 20000);
    MXMLItem help(MString("help"));
    range->GetHelp(help);
    EXPECT_EQ(help.GetAttributeText(MXMLKey(MString("controlname")), MString()), MString("Interval tracker"));
    EXPECT_EQ(help.GetSubItemCount(), 8);
}
