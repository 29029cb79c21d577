// Buttons: posted and immediate clicks, modal results, Enter and default buttons, radio groups,
// the no-background highlight, and the repeater on a fake clock.
#include "ControlsFixture.h"
#include "HeadlessGui.h"

#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/raster/MBlendMode.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/buttons/MRepeaterButton.h"
#include "windowing/headless/MWindowSystemHeadless.h"
#include "windowing/manager/MTimer.h"

#include <gtest/gtest.h>

#include <vector>

using namespace thrumwell::test;

namespace
{
// Exercises push buttons and the repeater button by two routes. Some tests inject pointer and key
// input into a shown headless window, the others hand input records to OnEvent or OnWindowEvent,
// or call Click directly. Clicks end in a ClickCounter, which keeps the point of each delivery, so
// a test can check how many arrived and where. A button without a modal value only posts its
// click, so counts are meaningful after the queue has run; a button with one acts during the
// release.
struct ClickCounter : MEventTarget
{
    std::vector<MPoint> points;
    void Hit(MPointEventPayload* p) { points.push_back(p->point); }
};

// Buttons in a shown window of the headless window system, driven with injected input.
class ButtonInput : public HeadlessGui
{};

// Gives a button the geometry that a layout would otherwise set. Rectangles include their last
// pixel, so a size of 40 by 20 at the origin ends at 39, 19.
MButton* Laid(MButton* b)
{
    b->size = MSize{40, 20};
    b->visibleRect = MRect{0, 0, 39, 19};
    return b;
}
} // namespace

TEST_F(ButtonInput, ClickWithoutModalValueIsPostedWithModalValueRunsAtOnceAndEndsTheWindow)
{
    ClickCounter plain, modal;
    auto* a =
        Place(new MButton(window, MString("a"), MCaptionRef::FromText("A", 24)), MRect{10, 10, 49, 29});
    auto* b =
        Place(MButton::CreateStandard(window, MString("b"), MButton::Cancel), MRect{60, 10, 99, 33});
    a->onClick.Connect(&plain, &ClickCounter::Hit);
    b->onClick.Connect(&modal, &ClickCounter::Hit);

    Press(0, 15, 16);
    EXPECT_EQ(a->GetVisualState() & MControl::StatePressed, MControl::StatePressed);
    // The release is injected step by step, so that the count can be read between the pump, which
    // hands the release to the button, and the run of the queue, which delivers the click.
    system->SetModifiers(0);
    system->InjectButton(window, 0, false, 15, 16);
    system->Pump();
    EXPECT_TRUE(plain.points.empty()) << "posted, not yet delivered";
    MExecutePendingEvents();
    // An assertion that stops the test, because the next line reads the first element.
    ASSERT_EQ(plain.points.size(), 1u);
    EXPECT_EQ(plain.points[0], (MPoint{15, 16}));

    Click(0, 70, 16);
    EXPECT_EQ(modal.points.size(), 1u) << "a modal value clicks at once";
    // 2 is the modal value of Cancel, as the table of standard buttons below also has it.
    EXPECT_EQ(window->modalResult, 2);

    // A release outside the button does not click.
    Press(0, 15, 16);
    // x 150 lies to the right of both buttons, which end at 49 and 99.
    Release(0, 150, 16);
    EXPECT_EQ(plain.points.size(), 1u);
}

TEST(Button, StandardButtonsAndModalValueTexts)
{
    ControlsWindow w;
    // Cancel and Close share the modal value 2, so the window's result alone does not tell them
    // apart. Process has 0 and therefore leaves the window open to a posted click.
    const struct
    {
        int32_t type;
        const char* caption;
        int32_t modal;
    } kStandard[] = {{0, "Ok", 1},  {1, "Cancel", 2}, {2, "Close", 2},
                     {3, "Yes", 3}, {4, "No", 4},     {5, "Process", 0}};
    for (const auto& k : kStandard)
    {
        MButton* b = MButton::CreateStandard(w.window, MString("s"), k.type);
        EXPECT_TRUE(b->GetCaptionRef().GetText() == MString::FromCString(k.caption)) << k.caption;
        EXPECT_EQ(b->modalValue, k.modal) << k.caption;
        EXPECT_GE(b->minimalClientSize.height, 24);
    }
    // Type 6 is one past the table: a button still comes back, with no modal value.
    EXPECT_EQ(MButton::CreateStandard(w.window, MString("x"), 6)->modalValue, 0);

    // The words match in any mix of case. A number is not parsed, so "7" gives 0 and not 7, just
    // as an unknown word or an empty text does.
    const struct
    {
        const char* text;
        int32_t value;
    } kTexts[] = {{"ok", 1}, {"OK", 1},   {"oK", 1}, {"Cancel", 2}, {"yes", 3},
                  {"NO", 4}, {"none", 0}, {"", 0},   {"7", 0},      {"maybe", 0}};
    for (const auto& k : kTexts)
    {
        MXMLItem node;
        ParseXML(node, std::string("<button modalvalue=\"") + k.text + "\"/>");
        // The button lives on the stack and ends with its pass of the loop, before w deletes the
        // window it was built under.
        MButton b(w.window, MString("m"), MCaptionRef{});
        b.ReadDescription(node);
        EXPECT_EQ(b.modalValue, k.value) << k.text;
    }
}

TEST(Button, EnterPressesAndClicksAndADefaultButtonTakesTheWindowsEnter)
{
    ControlsWindow w;
    Counter changes;
    auto* b = Laid(new MButton(w.window, MString("b"), MCaptionRef{}));
    ClickCounter clicks;
    b->onClick.Connect(&clicks, &ClickCounter::Hit);
    // The same two records serve both routes: OnEvent as for a focused button, and OnWindowEvent
    // as for the window's default button.
    MInputEvent keyDown = Input(MInputEvent::KeyDown, 0, 0, 0, MVirtualKey::Return);
    MInputEvent keyUp = Input(MInputEvent::KeyUp, 0, 0, 0, MVirtualKey::Return);
    b->OnEvent(keyDown);
    EXPECT_EQ(b->GetVisualState() & MControl::StatePressed, MControl::StatePressed);
    b->OnEvent(keyUp);
    EXPECT_EQ(b->GetVisualState() & MControl::StatePressed, 0);
    // A key up whose key down this button never saw (it confirmed a box, or went to another
    // window) clicks nothing.
    b->OnEvent(keyUp);
    // The queue runs after the stray release too, so a click wrongly posted by it would raise the
    // count to 2.
    MExecutePendingEvents();
    EXPECT_EQ(clicks.points.size(), 1u);

    MButton* ok = MButton::CreateStandard(w.window, MString("ok"), MButton::Ok);
    ok->SetDefault();
    EXPECT_EQ(ok->GetFontIndex(), 1);
    EXPECT_EQ(ok->OnWindowEvent(keyDown), 1);
    EXPECT_EQ(ok->OnWindowEvent(keyUp), 1);
    // No run of the queue is needed here, since a button with a modal value writes the window's
    // result within the release.
    EXPECT_EQ(w.window->modalResult, 1);
    // Cleared so that a second answer would show; the 1 left from the first press would hide it.
    w.window->modalResult = 0;
    // The stray release is still reported as handled, although it has no effect on the window.
    EXPECT_EQ(ok->OnWindowEvent(keyUp), 1);
    EXPECT_EQ(w.window->modalResult, 0) << "a release without its press answered the window";
    MInputEvent other = Input(MInputEvent::KeyDown, 0, 0, 0, MVirtualKey::Space);
    EXPECT_EQ(ok->OnWindowEvent(other), 0);
}

// Through the window's dispatch: the focused button clicks on Enter's release, and an Enter no
// control takes reaches the window's default button. (A keyboard press re-lays the button out,
// which ends its pressed look at once in a laid-out window.)
TEST_F(ButtonInput, EnterClicksTheFocusedButtonAndReachesTheDefaultButton)
{
    auto* b = Place(new MButton(window, MString("b"), MCaptionRef{}), MRect{10, 10, 49, 29});
    ClickCounter clicks;
    b->onClick.Connect(&clicks, &ClickCounter::Hit);
    b->SetFocus();
    ASSERT_TRUE(b->HasFocus());
    Key(MVirtualKey::Return);
    EXPECT_EQ(clicks.points.size(), 1u);
    // A key up without a key down clicks nothing.
    system->InjectKey(MVirtualKey::Return, false);
    Pump();
    EXPECT_EQ(clicks.points.size(), 1u);

    // Enter that no control takes goes to the window's default button.
    auto* ok =
        Place(MButton::CreateStandard(window, MString("ok"), MButton::Ok), MRect{60, 10, 99, 33});
    // A plain control holds the focus for the next Enter, because it leaves the key untaken. With
    // the focus still on b, that button would take it and the default button would not be reached.
    auto* other = Place(new MControl(window, MString("plain")), MRect{110, 10, 149, 29});
    ok->SetDefault();
    EXPECT_EQ(ok->GetFontIndex(), 1);
    other->SetFocus();
    Key(MVirtualKey::Return);
    EXPECT_EQ(window->modalResult, 1);
    MInputEvent space = Input(MInputEvent::KeyDown, 0, 0, 0, MVirtualKey::Space);
    EXPECT_EQ(ok->OnWindowEvent(space), 0);
}

TEST_F(ButtonInput, CtrlAltPressIsIgnoredUnlessShiftIsHeldToo)
{
    auto* b = Place(new MButton(window, MString("b"), MCaptionRef{}), MRect{10, 10, 49, 29});
    Press(0, 11, 11, MInputEvent::Ctrl | MInputEvent::Alt);
    EXPECT_EQ(b->buttonFlags & MButton::PressedByMouse, 0);
    Release(0, 11, 11, MInputEvent::Ctrl | MInputEvent::Alt);
    // The same point with Shift added presses the button, so Ctrl and Alt being down is not enough
    // by itself to refuse a press.
    Press(0, 11, 11, MInputEvent::Ctrl | MInputEvent::Alt | MInputEvent::Shift);
    EXPECT_NE(b->buttonFlags & MButton::PressedByMouse, 0);
    Release(0, 11, 11, MInputEvent::Ctrl | MInputEvent::Alt | MInputEvent::Shift);
}

TEST(Button, SwitchesRadioGroupsAndUnswitchableButtons)
{
    ControlsWindow w;
    // One integer is shared by the three buttons and holds the radio value of the selected one. It
    // starts at 0, which makes the first member the one that is on.
    int32_t group = 0;
    MButton* members[3];
    for (int32_t i = 0; i < 3; ++i)
    {
        members[i] = Laid(new MButton(w.window, MString("r"), MCaptionRef{}));
        members[i]->buttonFlags |= MButton::Switchable;
        members[i]->SetRadioGroupValue(&group);
        members[i]->SetRadioValue(i);
    }
    members[2]->Click(MPoint{});
    EXPECT_EQ(group, 2);
    EXPECT_TRUE(members[2]->IsOn());
    EXPECT_FALSE(members[0]->IsOn());
    members[2]->Click(MPoint{});
    EXPECT_EQ(group, 2) << "clicking the selected button again keeps it";
    members[2]->buttonFlags |= MButton::Unswitchable;
    members[2]->Click(MPoint{});
    // -1 matches none of the members' values 0 to 2, so the group is left with no member on.
    EXPECT_EQ(group, -1) << "an unswitchable button goes to its unswitched value";
    // SetSwitched(false) in a group does not look at the argument: it selects.
    members[1]->SetSwitched(false);
    EXPECT_EQ(group, 1);

    // Window state: the radio member that is on says so; loading it selects again.
    MXMLItem state;
    // Member 1 was selected just above, so it saves 1 here.
    members[1]->SaveState(state);
    EXPECT_EQ(state.FindValue(MXMLKey(MString("switched")))->ToInt(), 1);
    // Moves the selection away first; otherwise the load would have nothing to change and the
    // check would pass without it.
    group = 0;
    members[1]->LoadState(state);
    EXPECT_EQ(group, 1);

    // A switch outside a group toggles, unless its toggle bit is cleared.
    auto* s = Laid(new MButton(w.window, MString("s"), MCaptionRef{}));
    s->buttonFlags |= MButton::Switchable;
    s->Click(MPoint{});
    EXPECT_TRUE(s->IsOn());
    // The complement is an int, so it is cast back to a byte before masking. Only the toggle bit
    // goes; Switchable stays set.
    s->buttonFlags &= uint8_t(~MButton::ToggleOnClick);
    s->Click(MPoint{});
    EXPECT_TRUE(s->IsOn());
    MXMLItem saved;
    s->SaveState(saved);
    EXPECT_EQ(saved.FindValue(MXMLKey(MString("switched")))->ToInt(), 1);
    // Runs whatever the clicks posted while the buttons still exist, so that none of it is left
    // for a later test.
    MExecutePendingEvents();
}

TEST(Button, NoBackgroundHighlightAlphas)
{
    // Records the last fill and the number of fills instead of painting. GetColor gives the same
    // colour for every index, so the expected values follow from that one colour.
    struct Drawer : MDrawerToMBitmap
    {
        using MDrawerToMBitmap::MDrawerToMBitmap;
        MColor filled;
        int32_t fills = 0;
        MColor GetColor(int32_t) override { return MColor::FromRGBA(40, 80, 20, 255); }
        void FillRectangle(MRect, MColor c, int32_t) override
        {
            filled = c;
            ++fills;
        }
    };
    ControlsWindow w;
    auto* b = Laid(new MButton(w.window, MString("b"), MCaptionRef{}));
    b->SetShowBackground(false);
    MBitmap target(MSize{40, 20});
    Drawer drawer(&target);
    b->PaintLook(drawer);
    EXPECT_EQ(drawer.fills, 0) << "nothing at rest";

    b->SetFlag(MControl::Hovered, true);
    b->PaintLook(drawer);
    ASSERT_EQ(drawer.fills, 1);
    // Traced: 256 * 30 / 256 is 30, plus 1 is 31, and 31 * 255 / 256 is cut to 30. The steps are
    // kept in integers because each division drops its remainder.
    EXPECT_EQ(drawer.filled.a, (((255 + 1) * 30 / 256) + 1) * 255 / 256); // 30/256 of colour 1
    EXPECT_EQ(drawer.filled.g, 80);

    b->buttonFlags |= MButton::PressedByMouse;
    b->PaintLook(drawer);
    ASSERT_EQ(drawer.fills, 2);
    // This comes to 255. The next line then gives 255 * 230 + 230 = 58880, divided by 256 is 230,
    // plus 1 is 231, and 231 * 255 / 256 is cut to 230.
    const int32_t a = (255 + 1) * 255 / 256;
    EXPECT_EQ(drawer.filled.a, (((a * 230 + 230) / 256) + 1) * 255 / 256); // about 230/256
    // The largest channel, 80, is raised to 255 and the others by the same factor: 40 * 255 / 80
    // is 127.5, cut to 127.
    EXPECT_EQ(drawer.filled.r, 127) << "the contrast colour of colour 1";
    EXPECT_EQ(drawer.filled.g, 255);
    EXPECT_TRUE(b->backgroundHighlight) << "pressed level 255: the highlight flag follows the press";
}

TEST_F(ButtonInput, RepeaterClicksOnThePressThenAfter500And950Milliseconds)
{
    auto* r = Place(new MRepeaterButton(window, MString("r"), MCaptionRef{}), MRect{10, 10, 33, 33});
    ClickCounter clicks;
    r->onClick.Connect(&clicks, &ClickCounter::Hit);
    std::vector<int64_t> times;
    int64_t start = 0;
    // Steps the fake clock a millisecond at a time, noting when clicks arrive.
    auto run = [&](int64_t milliseconds) {
        // Steps of one millisecond give each click its own time. A single large advance would
        // deliver them together and lose the moments at which they came.
        for (int64_t i = 0; i < milliseconds; ++i)
        {
            const size_t before = clicks.points.size();
            system->Advance(1);
            MExecutePendingEvents();
            for (size_t k = before; k < clicks.points.size(); ++k)
                times.push_back(MWindowSystemHeadless::FakeNow() - start);
        }
    };
    Press(0, 15, 15);
    // Read after the press, so the recorded times count from the moment the button went down.
    start = MWindowSystemHeadless::FakeNow();
    EXPECT_EQ(clicks.points.size(), 1u) << "the press clicks";
    run(1000);
    Release(0, 15, 15);
    // The second run, with the button up, shows that the release ended the repetition: any later
    // click would add a third time to the list.
    run(1000);
    EXPECT_EQ(times, (std::vector<int64_t>{500, 950}));
    EXPECT_EQ(clicks.points.back(), (MPoint{15, 15})) << "at the pointer";

    // A short press gives one click; the release does not click.
    clicks.points.clear();
    times.clear();
    Press(0, 15, 15);
    start = MWindowSystemHeadless::FakeNow();
    // 300 milliseconds end before the first repeat at 500, so only the click of the press itself
    // has come.
    run(300);
    Release(0, 15, 15);
    // Goes past both 500 and 950 milliseconds from the press, so a timer left running would show
    // as a further click.
    run(1200);
    EXPECT_EQ(clicks.points.size(), 1u);
    // Re-laying out while held stops the repetition.
    Press(0, 15, 15);
    r->UpdatePosition();
    EXPECT_FALSE(r->IsRunning());
    EXPECT_EQ(r->GetVisualState() & MControl::StatePressed, 0);
    Release(0, 15, 15);
}
