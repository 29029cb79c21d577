// Check boxes: normalised states (constructor, description and window state), toggling,
// resets, radio groups and the state captions.
#include "ControlsFixture.h"
#include "HeadlessGui.h"

#include "core/errors/MException.h"
#include "gui/controls/buttons/MCheckBox.h"
#include "gui/controls/menus/MPopupMenuList.h"

#include <gtest/gtest.h>

using namespace thrumwell::test;

namespace
{
// Checks how check boxes reach their state: through the constructor, a saved window state, a
// description, a toggle, injected input or a binding to an outside byte. Each route has to end in
// 0, 1 or 2, since GetStateCaption throws for a state it does not know. Change events are counted
// to tell a real change from input that had no effect, and a group is watched for how one box's
// change switches another off.
class CheckBoxInput : public HeadlessGui
{};

MCheckBox* Box(MControl* parent, int32_t value)
{
    // The cast wraps -1 to 255, so the constructor sees a byte, while the window state and the
    // description below carry the number as written.
    auto* box = new MCheckBox(parent, MString("c"), MCaptionRef{}, MBoolBinding::Value(uint8_t(value)));
    box->size = MSize{20, 20};
    box->visibleRect = MRect{0, 0, 19, 19};
    return box;
}
} // namespace

TEST(CheckBox, StatesOutsideTheRangeAreNormalisedEverywhere)
{
    ControlsWindow w;
    // 0 to 2 stay as they are, and the values tested from 3 to 127 become 2. -1, 128 and 255
    // become 1.
    const struct
    {
        int32_t in;
        uint8_t out;
    } kCases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {5, 2}, {127, 2}, {-1, 1}, {128, 1}, {255, 1}};
    for (const auto& k : kCases)
    {
        EXPECT_EQ(Box(w.window, k.in)->GetState(), k.out) << "constructor " << k.in;
        // A window state holding the value must not leave a state every paint refuses.
        MXMLItem state;
        state.SetAttributeInt(MXMLKey(MString("check")), k.in);
        // Starts from 0, so for the nonzero cases the state read afterwards can only come from the
        // load.
        MCheckBox* loaded = Box(w.window, 0);
        loaded->LoadState(state);
        EXPECT_EQ(loaded->GetState(), k.out) << "window state " << k.in;
        EXPECT_NO_THROW(loaded->GetStateCaption(loaded->GetState()));
        MXMLItem node;
        ParseXML(node, "<checkbox check=\"" + std::to_string(k.in) + "\"/>");
        MCheckBox* described = Box(w.window, 0);
        described->ReadDescription(node);
        EXPECT_EQ(described->GetState(), k.out) << "description " << k.in;
    }
    // 3 is the first value past the valid states; the box itself is in a valid state.
    EXPECT_THROW(Box(w.window, 0)->GetStateCaption(3), MException);
}

TEST_F(CheckBoxInput, ClicksEnterThreeStateAndResets)
{
    Counter changes;
    auto* box = Place(new MCheckBox(window, MString("c"), MCaptionRef{}, MBoolBinding::Value(0)),
                      MRect{10, 10, 29, 29});
    box->changeEvent.Connect(&changes, &Counter::Hit);
    Click(0, 15, 15);
    EXPECT_EQ(box->GetState(), 1);
    Key(MVirtualKey::Return);
    EXPECT_EQ(box->GetState(), 0);
    Click(0, 40, 15); // beside the box
    EXPECT_EQ(box->GetState(), 0);
    // One change from the click and one from Enter; the click beside the box adds none.
    EXPECT_EQ(changes.count, 2);

    box->boxFlags |= MCheckBox::ThreeState;
    std::vector<int32_t> seen;
    for (int i = 0; i < 3; ++i)
    {
        box->Toggle();
        seen.push_back(box->GetState());
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 0}));

    // Ctrl+right release resets to the default; at the default nothing is raised.
    box->Toggle();
    // The toggles above raised the event as well, so the count starts again for the reset.
    changes.count = 0;
    Click(1, 15, 15, MInputEvent::Ctrl);
    EXPECT_EQ(box->GetState(), 0);
    EXPECT_EQ(changes.count, 1);
    Click(1, 15, 15, MInputEvent::Ctrl);
    EXPECT_EQ(changes.count, 1);
    box->Toggle();
    // Queued before the click, because the menu it dismisses is only opened by that click.
    Steps({[&] { Shown<MPopupMenuList>()->Dismiss(); }});
    Click(1, 15, 15, MInputEvent::Ctrl | MInputEvent::Shift);
    PlaySteps();
    EXPECT_EQ(box->GetState(), 1) << "only Ctrl alone resets; with Shift too the menu opens";
}

TEST(CheckBox, RadioGroupsKeepTheLastChangedBoxOn)
{
    ControlsWindow w;
    MCheckBoxGroup group;
    MCheckBox* a = Box(w.window, 1);
    MCheckBox* b = Box(w.window, 1);
    MCheckBox* c = Box(w.window, 0);
    group.Add(a);
    EXPECT_EQ(group.GetCurrent(), a);
    group.Add(b);
    EXPECT_EQ(b->GetState(), 0) << "a box that is on joining a group with a current member goes off";
    group.Add(c);

    Counter changes;
    a->changeEvent.Connect(&changes, &Counter::Hit);
    a->Toggle();
    // Toggling takes a from 1 to 0, and the group turns it on again, yet a single change event is
    // counted.
    EXPECT_EQ(a->GetState(), 1) << "the box that changed stays on";
    EXPECT_EQ(changes.count, 1);
    c->Toggle();
    EXPECT_EQ(c->GetState(), 1);
    EXPECT_EQ(a->GetState(), 0);
    EXPECT_EQ(group.GetCurrent(), c);

    // Loading a window state touches no other member.
    MXMLItem state;
    state.SetAttributeInt(MXMLKey(MString("check")), 1);
    a->LoadState(state);
    EXPECT_EQ(a->GetState(), 1);
    // Both a and c are on now: the rule of one box at a time is applied on changes, not on
    // loading.
    EXPECT_EQ(c->GetState(), 1);
}

TEST(CheckBox, OutsideBindingsAreSharedBytes)
{
    ControlsWindow w;
    // 0xFF is outside the range and is rewritten to 1 in the caller's own variable. The toggle
    // then takes that same byte from 1 to 0.
    uint8_t shared = 0xFF;
    auto* box = new MCheckBox(w.window, MString("c"), MCaptionRef{}, MBoolBinding::Outside(&shared));
    EXPECT_EQ(shared, 1) << "normalised in place";
    box->Toggle();
    EXPECT_EQ(shared, 0);
}
