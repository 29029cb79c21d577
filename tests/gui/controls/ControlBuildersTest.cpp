// Controls built in code: labelled controls and knobs in a container's layout, caption-bar
// buttons, the colourise switches and the change event of a collapsible panel.

#include "HeadlessFixture.h"

#include "gui/controls/caption/MStaticControls.h"
#include "gui/controls/captionbar/MCaptionButton.h"
#include "gui/controls/values/MKnobs.h"
#include "gui/framework/layout/MGridLayouts.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "support/TextAndStreams.h"

#include <gtest/gtest.h>

using namespace thrumwell::test;

namespace
{
MString T(const char* text)
{
    return MString::FromCString(text);
}
} // namespace

// A container without a layout gets a two-column grid: label and control side by side, a knob
// over both columns; the label follows its control's enabled and visible state.
TEST_F(HeadlessTest, LabelledControlsAndKnobsFillATwoColumnGrid)
{
    MControl* win = MakeWindow("Builders", MSize{300, 200});
    auto* gain = new MKnob(win, T("Gain"), nullptr, false);
    MControl* label = MControl::AddLabeledControl(win, T("Gain"), gain);
    ASSERT_EQ(win->GetLayouts().size(), 1u);
    auto* grid = dynamic_cast<MGridLayout*>(win->GetLayouts().front().get());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetColumnCount(), 2);
    EXPECT_EQ(Str(label->GetId()), "GainLabel");
    EXPECT_EQ(label->layoutRatioX, 0);
    EXPECT_EQ(label->layoutRatioY, 0);
    EXPECT_EQ(gain->layoutRatioX, 100);
    EXPECT_EQ(grid->GetControls(), (std::vector<MControl*>{label, gain}));
    gain->Enable(false);
    EXPECT_FALSE(label->Is(MControl::Enabled));
    gain->SetVisible(false);
    EXPECT_FALSE(label->Is(MControl::Visible));

    MKnob* drive = MControl::AddKnob(win, T("Drive"), T("DriveKnob"), nullptr, false);
    EXPECT_EQ(win->GetLayouts().size(), 1u); // the last layout is used
    EXPECT_EQ(grid->GetControls().back(), drive);
    EXPECT_EQ(drive->hspan, 2);
    EXPECT_EQ(Str(drive->GetLabel().GetText()), "Drive");
    EXPECT_EQ(Str(drive->GetId()), "DriveKnob");

    // Without a layout the knob is refused and nothing is left behind.
    auto* bare = new MControl(win, T("Bare"));
    EXPECT_THROW(MControl::AddKnobToLastLayout(bare, T("Mix"), T("Mix"), nullptr, false), MException);
    EXPECT_TRUE(bare->GetChildren().empty());
    MSideLayout* row = MSideLayout::AddTo(bare, MSideLayout::Top);
    MKnob* mix = MControl::AddKnobToLastLayout(bare, T("Mix"), T("Mix"), nullptr, false);
    EXPECT_EQ(row->GetControls(), (std::vector<MControl*>{mix}));
    EXPECT_EQ(Str(mix->GetLabel().GetText()), "Mix");
}

// A caption button belongs to the control it is added to: the control's caption-button list
// holds it, a colourless one takes the control's colourise colour, and the list goes with the
// control.
TEST_F(HeadlessTest, CaptionButtonsAddedToAControlAreItsOwn)
{
    MControl* win = MakeWindow("Caption", MSize{300, 200});
    auto* panel = new MPanel(win, T("Panel"), true);
    panel->colorize = 0xFF102030u;
    auto* plain = panel->AddCaptionButton(
        new MCaptionButton(T("Plain"), MCaptionRef(T("Plain"), 24), true, MBoolBinding()));
    auto* tinted = new MCaptionButton(T("Tinted"), MCaptionRef(T("Tinted"), 24), false, MBoolBinding());
    tinted->colour = 0x80FF0000u;
    panel->AddCaptionButton(tinted);
    MCaptionButtonList* list = MCaptionButtonList::ForOwner(panel);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetDefinitions().size(), 2u);
    EXPECT_EQ(list->GetDefinitions()[0].get(), plain);
    EXPECT_EQ(plain->owner, panel);
    EXPECT_EQ(plain->colour, 0xFF102030u);
    EXPECT_EQ(tinted->colour, 0x80FF0000u);
    delete panel;
    EXPECT_EQ(MCaptionButtonList::ForOwner(panel), nullptr);
}

// The colourise colour a look uses loses its alpha while its group's switch is off.
TEST_F(HeadlessTest, TheColouriseSwitchesSilenceTheirGroup)
{
    MControl* win = MakeWindow("Colours", MSize{100, 100});
    struct Case
    {
        int32_t type;
        bool containers, controls;
        uint32_t expected;
    };
    const Case cases[] = {
        {MControl::TypePanel, true, true, 0xFF00FF00u},   {MControl::TypePanel, false, true, 0x0000FF00u},
        {MControl::TypeEditor, false, true, 0x0000FF00u}, {MControl::TypeEditor, true, false, 0xFF00FF00u},
        {MControl::TypeStatic, true, false, 0x0000FF00u}, {MControl::TypeKnob, false, true, 0xFF00FF00u},
    };
    auto* c = new MControl(win, T("C"));
    c->colorize = 0xFF00FF00u;
    for (const Case& k : cases)
    {
        c->controlType = k.type;
        MControl::colorizeContainers = k.containers;
        MControl::colorizeControls = k.controls;
        EXPECT_EQ(c->GetColorizeColor(), k.expected) << k.type << k.containers << k.controls;
    }
    MControl::colorizeContainers = MControl::colorizeControls = true;
}

// Collapsing or expanding a panel posts its change event: the handlers run from the queue.
TEST_F(HeadlessTest, ACollapsiblePanelPostsItsChange)
{
    MControl* win = MakeWindow("Collapse", MSize{200, 200});
    auto* panel = new MPanel(win, T("Panel"), true);
    panel->SetFlag(MControl::Collapsable, true);
    struct Counter : MEventTarget
    {
        std::vector<void*> senders;
        void OnChange(MEventPayload* payload) { senders.push_back(payload->sender); }
    } counter;
    panel->changeEvent.Connect(&counter, &Counter::OnChange);
    panel->SetCollapsed(true);
    EXPECT_TRUE(counter.senders.empty());
    MEventQueue::Global().ExecutePendingEvents();
    panel->SetCollapsed(false);
    MEventQueue::Global().ExecutePendingEvents();
    EXPECT_EQ(counter.senders, (std::vector<void*>{panel, panel}));
}
