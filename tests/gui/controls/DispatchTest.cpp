// Buttons, check boxes, scroll bars and progress bars on the window's input dispatch, driven
// with injected input: what a control does not handle reaches the framework's handlers (Tab
// moves the focus on), the check box's context menu, and the cursors the window shows.

#include "HeadlessGui.h"

#include "gui/controls/buttons/MButton.h"
#include "gui/controls/buttons/MCheckBox.h"
#include "gui/controls/progress/MProgressBar.h"
#include "gui/controls/scrolling/MScrollBar.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "windowing/framework/MInputEvent.h"

using namespace thrumwell::test;

namespace
{
// Sends injected clicks, wheel turns and keys through a shown window, to see which ones a control
// takes and which go on to the framework. Tab serves as the probe: if the focus moves to the next
// control, the focused one left the key alone. Menus are handled by steps that are queued before
// the click that opens them and are played afterwards.
struct Clicks : MEventTarget
{
    int32_t count = 0;
    void OnClick(MPointEventPayload*) { ++count; }
    void OnChange(MEventPayload*) { ++count; }
};

class DispatchTest : public HeadlessGui
{
protected:
    // Moves the pointer before reading the cursor kind kept by the window system, so the call also
    // changes what lies under the pointer.
    int32_t CursorAt(int32_t x, int32_t y)
    {
        Move(x, y);
        return system->FindWindow(window)->cursorKind;
    }
};
} // namespace

TEST_F(DispatchTest, ButtonsClickThroughTheDispatchAndPassTabOn)
{
    auto* a =
        Place(new MButton(window, MString("a"), MCaptionRef::FromText("A", 25)), MRect{10, 10, 69, 29});
    auto* b =
        Place(new MButton(window, MString("b"), MCaptionRef::FromText("B", 25)), MRect{10, 40, 69, 59});
    Clicks clicks;
    a->onClick.Connect(&clicks, &Clicks::OnClick);
    Click(0, 20, 20);
    EXPECT_EQ(clicks.count, 1);
    EXPECT_TRUE(a->HasFocus());
    Key(MVirtualKey::Tab);
    EXPECT_TRUE(b->HasFocus()) << "the button leaves Tab to the framework";
    // The point 20, 45 lies inside b, which spans 10 to 69 across and 40 to 59 down.
    EXPECT_EQ(CursorAt(20, 45), MControl::CursorLink);
}

TEST_F(DispatchTest, CheckBoxTogglesResetsAndOffersItsMenu)
{
    auto* box =
        Place(new MCheckBox(window, MString("c"), MCaptionRef::FromText("Check", 24), MBoolBinding{}),
              MRect{10, 10, 109, 29});
    auto* next =
        Place(new MButton(window, MString("n"), MCaptionRef::FromText("N", 25)), MRect{10, 40, 69, 59});
    Clicks changes;
    box->changeEvent.Connect(&changes, &Clicks::OnChange);
    Click(0, 15, 15);
    EXPECT_EQ(box->GetState(), 1);
    Click(1, 15, 15, MInputEvent::Ctrl);
    EXPECT_EQ(box->GetState(), 0) << "Ctrl+right resets to the default";
    EXPECT_EQ(changes.count, 2);

    // A plain right click opens "Default value" (and "Help" only with a help text).
    Click(0, 15, 15);
    ASSERT_EQ(box->GetState(), 1);
    Steps({[&] {
        MPopupMenuList* menu = Shown<MPopupMenuList>();
        // One entry means that "Help" is absent, as no help text has been set yet.
        EXPECT_EQ(menu->GetItems().GetCount(), 1);
        menu->Choose(0);
    }});
    Click(1, 15, 15);
    PlaySteps();
    EXPECT_EQ(box->GetState(), 0);
    box->SetHelp(MString("Turns the filter on."));
    Steps({[&] {
        MPopupMenuList* menu = Shown<MPopupMenuList>();
        EXPECT_EQ(menu->GetItems().GetCount(), 2);
        // With a help text there are two entries: index 0 resets the box and index 1 asks for
        // help.
        menu->Choose(1);
    }});
    Click(1, 15, 15);
    PlaySteps();
    ASSERT_EQ(helpModule->helpFor.size(), 1u);
    EXPECT_EQ(helpModule->helpFor[0], box);
    Steps({[&] { Shown<MPopupMenuList>()->Dismiss(); }});
    // Turns the box on again, so that a reset wrongly done on closing the menu would show as 0.
    Click(0, 15, 15);
    Click(1, 15, 15);
    PlaySteps();
    EXPECT_EQ(box->GetState(), 1) << "closed without a choice: nothing";

    EXPECT_EQ(CursorAt(15, 15), MControl::CursorLink);
    Key(MVirtualKey::Return);
    EXPECT_EQ(box->GetState(), 0);
    Key(MVirtualKey::Tab);
    EXPECT_TRUE(next->HasFocus());
}

TEST_F(DispatchTest, ScrollBarTakesTheWheelAndLeavesOtherKeysToTheFramework)
{
    auto* bar = Place(new MScrollBar(window, MString("s"), 0, 0, 100, 0, 10), MRect{10, 10, 29, 209});
    auto* next =
        Place(new MButton(window, MString("n"), MCaptionRef::FromText("N", 25)), MRect{50, 10, 99, 29});
    // The pointer is over the bar, which spans 10 to 29 and 10 to 209. The negative delta moves
    // the position up from its minimum of 0.
    Wheel(20, 100, -120);
    EXPECT_GT(bar->GetPosition(), 0);
    Click(0, 20, 100);
    // Focus is given explicitly, so the Tab check does not depend on what the click did to it.
    bar->SetFocus();
    Key(MVirtualKey::Tab);
    EXPECT_TRUE(next->HasFocus());
}

TEST_F(DispatchTest, ProgressBarShowsItsParentsCursor)
{
    Place(new MProgressBar(window, MString("p")), MRect{10, 10, 209, 29});
    auto* button =
        Place(new MButton(window, MString("b"), MCaptionRef::FromText("B", 25)), MRect{10, 40, 69, 59});
    (void)button;
    // 50, 20 is on the progress bar and 300, 200 is clear of both controls. Each call moves the
    // pointer before it reads, so the order in which the two arguments are evaluated does not
    // matter.
    EXPECT_EQ(CursorAt(50, 20), CursorAt(300, 200)) << "the window's cursor";
}
