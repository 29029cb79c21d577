// Buttons: posted and immediate clicks, modal results, Enter and default buttons, radio groups,
// the no-background highlight, and the repeater on a fake clock.
#include "ControlsFixture.h"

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
struct ClickCounter : MEventTarget
{
    std::vector<MPoint> points;
    void Hit(MPointEventPayload* p) { points.push_back(p->point); }
};

MButton* Laid(MButton* b)
{
    b->size = MSize{40, 20};
    b->visibleRect = MRect{0, 0, 39, 19};
    return b;
}
} // namespace

TEST(Button, ClickWithoutModalValueIsPostedWithModalValueRunsAtOnceAndEndsTheWindow)
{
    ControlsWindow w;
    MEventQueue::Global().ExecutePendingEvents();
    ClickCounter plain, modal;
    auto* a = Laid(new MButton(w.window, MString("a"), MCaptionRef::FromText("A", 24)));
    auto* b = Laid(MButton::CreateStandard(w.window, MString("b"), MButton::Cancel));
    a->onClick.Connect(&plain, &ClickCounter::Hit);
    b->onClick.Connect(&modal, &ClickCounter::Hit);

    MInputEvent down = Input(MInputEvent::LeftDown, 5, 6), up = Input(MInputEvent::LeftUp, 5, 6);
    EXPECT_EQ(a->OnEvent(down), 1);
    EXPECT_EQ(a->GetVisualState() & MControl::StatePressed, MControl::StatePressed);
    a->OnEvent(up);
    EXPECT_TRUE(plain.points.empty()) << "posted, not yet delivered";
    MExecutePendingEvents();
    ASSERT_EQ(plain.points.size(), 1u);
    EXPECT_EQ(plain.points[0], (MPoint{5, 6}));

    b->OnEvent(down);
    b->OnEvent(up);
    EXPECT_EQ(modal.points.size(), 1u) << "a modal value clicks at once";
    EXPECT_EQ(w.window->modalResult, 2);

    // A release outside the visible part does not click.
    a->OnEvent(down);
    MInputEvent outside = Input(MInputEvent::LeftUp, 50, 6);
    a->OnEvent(outside);
    MExecutePendingEvents();
    EXPECT_EQ(plain.points.size(), 1u);
}

TEST(Button, StandardButtonsAndModalValueTexts)
{
    ControlsWindow w;
    const struct
    {
        int32_t type;
        const char* caption;
        int32_t modal;
    } kStandard[] = {{0, "Ok", 1}, {1, "Cancel", 2}, {2, "Close", 2}, {3, "Yes", 3}, {4, "No", 4}, {5, "Process", 0}};
    for (const auto& k : kStandard)
    {
        MButton* b = MButton::CreateStandard(w.window, MString("s"), k.type);
        EXPECT_TRUE(b->GetCaptionRef().GetText() == MString::FromCString(k.caption)) << k.caption;
        EXPECT_EQ(b->modalValue, k.modal) << k.caption;
        EXPECT_GE(b->minimalClientSize.height, 24);
    }
    EXPECT_EQ(MButton::CreateStandard(w.window, MString("x"), 6)->modalValue, 0);

    const struct
    {
        const char* text;
        int32_t value;
    } kTexts[] = {{"ok", 1}, {"OK", 1}, {"oK", 1}, {"Cancel", 2}, {"yes", 3}, {"NO", 4},
                  {"none", 0}, {"", 0}, {"7", 0}, {"maybe", 0}};
    for (const auto& k : kTexts)
    {
        MXMLItem node;
        ParseXML(node, std::string("<button modalvalue=\"") + k.text + "\"/>");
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
    MInputEvent keyDown = Input(MInputEvent::KeyDown, 0, 0, 0, MVirtualKey::Return);
    MInputEvent keyUp = Input(MInputEvent::KeyUp, 0, 0, 0, MVirtualKey::Return);
    b->OnEvent(keyDown);
    EXPECT_EQ(b->GetVisualState() & MControl::StatePressed, MControl::StatePressed);
    b->OnEvent(keyUp);
    EXPECT_EQ(b->GetVisualState() & MControl::StatePressed, 0);
    // A key up without a key down still clicks.
    b->OnEvent(keyUp);
    MExecutePendingEvents();
    EXPECT_EQ(clicks.points.size(), 2u);

    MButton* ok = MButton::CreateStandard(w.window, MString("ok"), MButton::Ok);
    ok->SetDefault();
    EXPECT_EQ(ok->GetFontIndex(), 1);
    EXPECT_EQ(ok->OnWindowEvent(keyDown), 1);
    EXPECT_EQ(ok->OnWindowEvent(keyUp), 1);
    EXPECT_EQ(w.window->modalResult, 1);
    MInputEvent other = Input(MInputEvent::KeyDown, 0, 0, 0, MVirtualKey::Space);
    EXPECT_EQ(ok->OnWindowEvent(other), 0);
}

TEST(Button, CtrlAltPressIsIgnoredUnlessShiftIsHeldToo)
{
    ControlsWindow w;
    auto* b = Laid(new MButton(w.window, MString("b"), MCaptionRef{}));
    MInputEvent ctrlAlt = Input(MInputEvent::LeftDown, 1, 1, MInputEvent::Ctrl | MInputEvent::Alt);
    EXPECT_EQ(b->OnEvent(ctrlAlt), 1);
    EXPECT_EQ(b->buttonFlags & MButton::PressedByMouse, 0);
    MInputEvent all = Input(MInputEvent::LeftDown, 1, 1, MInputEvent::Ctrl | MInputEvent::Alt | MInputEvent::Shift);
    b->OnEvent(all);
    EXPECT_NE(b->buttonFlags & MButton::PressedByMouse, 0);
}

TEST(Button, SwitchesRadioGroupsAndUnswitchableButtons)
{
    ControlsWindow w;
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
    EXPECT_EQ(group, -1) << "an unswitchable button goes to its unswitched value";
    // SetSwitched(false) in a group does not look at the argument: it selects.
    members[1]->SetSwitched(false);
    EXPECT_EQ(group, 1);

    // Window state: the radio member that is on says so; loading it selects again.
    MXMLItem state;
    members[1]->SaveState(state);
    EXPECT_EQ(state.FindValue(MXMLKey(MString("switched")))->ToInt(), 1);
    group = 0;
    members[1]->LoadState(state);
    EXPECT_EQ(group, 1);

    // A switch outside a group toggles, unless its toggle bit is cleared.
    auto* s = Laid(new MButton(w.window, MString("s"), MCaptionRef{}));
    s->buttonFlags |= MButton::Switchable;
    s->Click(MPoint{});
    EXPECT_TRUE(s->IsOn());
    s->buttonFlags &= uint8_t(~MButton::ToggleOnClick);
    s->Click(MPoint{});
    EXPECT_TRUE(s->IsOn());
    MXMLItem saved;
    s->SaveState(saved);
    EXPECT_EQ(saved.FindValue(MXMLKey(MString("switched")))->ToInt(), 1);
    MExecutePendingEvents();
}

TEST(Button, NoBackgroundHighlightAlphas)
{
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
    EXPECT_EQ(drawer.filled.a, (((255 + 1) * 30 / 256) + 1) * 255 / 256); // 30/256 of colour 1
    EXPECT_EQ(drawer.filled.g, 80);

    b->buttonFlags |= MButton::PressedByMouse;
    b->PaintLook(drawer);
    ASSERT_EQ(drawer.fills, 2);
    const int32_t a = (255 + 1) * 255 / 256;
    EXPECT_EQ(drawer.filled.a, (((a * 230 + 230) / 256) + 1) * 255 / 256); // about 230/256
    EXPECT_EQ(drawer.filled.r, 127) << "the contrast colour of colour 1";
    EXPECT_EQ(drawer.filled.g, 255);
    EXPECT_TRUE(b->backgroundHighlight) << "pressed level 255: the highlight flag follows the press";
}

TEST(RepeaterButton, ClicksOnThePressThenAfter500And950Milliseconds)
{
    MWindowSystemHeadless::UseFakeClock(0);
    {
        ControlsWindow w;
        auto* r = new MRepeaterButton(w.window, MString("r"), MCaptionRef{});
        Laid(r);
        ClickCounter clicks;
        r->onClick.Connect(&clicks, &ClickCounter::Hit);
        std::vector<int64_t> times;
        auto run = [&](int64_t from, int64_t to)
        {
            for (int64_t t = from; t <= to; ++t)
            {
                MWindowSystemHeadless::SetTime(t);
                MTimer::DispatchAll();
                const size_t before = clicks.points.size();
                MExecutePendingEvents();
                for (size_t i = before; i < clicks.points.size(); ++i)
                    times.push_back(t);
            }
        };
        MInputEvent down = Input(MInputEvent::LeftDown, 3, 3), up = Input(MInputEvent::LeftUp, 3, 3);
        r->OnEvent(down);
        run(0, 1000);
        r->OnEvent(up);
        run(1001, 2000);
        EXPECT_EQ(times, (std::vector<int64_t>{0, 500, 950}));
        EXPECT_EQ(clicks.points.back(), (MPoint{0, 0})) << "no native window: the point (0, 0)";

        // A short press gives one click; the release does not click.
        times.clear();
        clicks.points.clear();
        r->OnEvent(down);
        run(2001, 2300);
        r->OnEvent(up);
        run(2301, 3500);
        EXPECT_EQ(times.size(), 1u);
        // Re-laying out while held stops the repetition.
        r->OnEvent(down);
        r->UpdatePosition();
        EXPECT_FALSE(r->IsRunning());
        EXPECT_EQ(r->GetVisualState() & MControl::StatePressed, 0);
        MExecutePendingEvents();
    }
    MWindowSystemHeadless::UseSystemClock();
}
