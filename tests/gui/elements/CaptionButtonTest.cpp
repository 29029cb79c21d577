// Caption-bar button definitions: the bar's order, colours taken from the owner, clicks that
// update the toggle state before the handler runs, and the toggle state in the window state.

#include "ElementsFixture.h"

#include "gui/controls/buttons/MButton.h"
#include "gui/controls/captionbar/MCaptionButton.h"
#include "gui/framework/layout/MLayout.h"
#include "gui/styles/MCaptionData.h"
#include "gui/styles/MTexturedStyle.h"
#include "storage/settings/MXMLItem.h"

using namespace thrumwell::test;

namespace
{

// Records what a handler sees while it runs. The payload's value is the definition's address
// stored as an integer, and the state is read inside the handler, so a toggle that changed only
// afterwards would be logged with its old state.
struct ClickLog : MEventTarget
{
    void OnClick(MValueEventPayload* p)
    {
        auto* d = reinterpret_cast<MCaptionButton*>(intptr_t(p->value));
        senders.push_back(p->sender);
        states.push_back(d->GetState());
    }
    std::vector<void*> senders;
    std::vector<bool> states;
};

// Builds a definition whose caption equals its id and whose toggle state is bound to no outside
// variable. The tests pass the result to a list's Add.
MCaptionButton* Make(const char* id, int8_t order, bool toggle = false)
{
    auto* d = new MCaptionButton(MString::FromCString(id), MCaptionRef(MString::FromCString(id), 24), toggle,
                                 MBoolBinding());
    d->order = order;
    return d;
}

} // namespace

class CaptionButtonTest : public ElementsTest
{
protected:
    void SetUp() override
    {
        ElementsTest::SetUp();
        // The bar is a child of the owner, so switching the owner off also reaches the buttons
        // built on it.
        bar = new MControl(owner, MString("Bar"));
    }
    MControl* bar = nullptr;
};

TEST_F(CaptionButtonTest, TheBarIsOrderedByOrderAndEqualOrdersKeepTheirAttachOrder)
{
    MCaptionButtonList list(owner);
    list.Add(Make("Enable", 10));
    list.Add(Make("A", 0));
    list.Add(Make("Presets", -100));
    list.Add(Make("B", 0));
    list.Add(Make("Copy", -91));
    // Build sorts ascending and stably: -100, -91, 0, 0, 10. A and B share order 0, so A stays
    // first because it was added first.
    std::vector<MButton*> built = list.Build(bar);
    std::vector<std::string> ids;
    for (MButton* b : built)
        ids.push_back(Str(b->GetId()));
    EXPECT_EQ(ids, (std::vector<std::string>{"Presets", "Copy", "A", "B", "Enable"}));
    // A second build reuses the controls.
    EXPECT_EQ(list.Build(bar), (std::vector<MButton*>{built[0], built[1], built[2], built[3], built[4]}));
    // The definitions keep the order in which they were added, so entry 0 is still Enable although
    // its button is placed last. currentControl links a definition to its built button.
    EXPECT_EQ(list.GetDefinitions()[0]->currentControl, built[4]);
}

TEST_F(CaptionButtonTest, DefaultsColoursSpacersAndTheOwnersSwitch)
{
    owner->colorize = 0xFF112233;
    MCaptionButtonList list(owner);
    // Add sets the definition's owner and gives it the owner's colour, so the owner's colour has
    // to be set before this call.
    MCaptionButton* plain = list.Add(Make("Plain", 0));
    MCaptionButton* own = Make("Own", 0);
    // Set before Add, so the definition already has a colour of its own and Add leaves it alone.
    own->colour = 0x80445566;
    list.Add(own);
    own->options2 |= MCaptionButton::Opt2SpacerAfter | MCaptionButton::Opt2FullOpacity;
    plain->options2 |= MCaptionButton::Opt2SpacerAfter; // the first placed gets none
    // Both option bytes are read after the spacer bit was switched on, so the expected options2
    // value includes that bit.
    EXPECT_EQ(plain->options, 0xD3);
    EXPECT_EQ(plain->options2, 0x05);
    EXPECT_EQ(plain->colour, 0xFF112233u);
    EXPECT_EQ(own->colour, 0x80445566u);
    EXPECT_EQ(plain->owner, owner);

    std::vector<MButton*> built = list.Build(bar);
    EXPECT_EQ(bar->GetChildren().size(), 3u); // two buttons and the spacer after the second
    // 180 is the caption's alpha by default; Opt2FullOpacity raises it to 255 for the second
    // button.
    EXPECT_EQ(built[0]->captionAlpha, 180);
    EXPECT_EQ(built[1]->captionAlpha, 255);
    EXPECT_EQ(built[0]->colorize, 0xFF112233u);
    // Building again has to replace the earlier spacer; a fourth child would mean that one more is
    // added on each build.
    list.Build(bar);
    EXPECT_EQ(bar->GetChildren().size(), 3u); // rebuilt, not piled up

    // Switched off, the owner disables buttons that follow its switch; a cleared option keeps one usable.
    owner->Enable(false);
    // The complement is computed as an int, so the cast brings it back to the width of options.
    // The change takes effect at the next Build.
    own->options &= uint8_t(~MCaptionButton::OptFollowsOwnerSwitch);
    built = list.Build(bar);
    EXPECT_FALSE(built[0]->IsEnabledInTree() && built[0]->Is(MControl::Enabled));
    // Checks the button's own flag and not the whole tree, because the owner above it is still
    // switched off.
    EXPECT_TRUE(built[1]->Is(MControl::Enabled));
}

TEST_F(CaptionButtonTest, AClickUpdatesTheToggleBeforeTheHandlerAndTheStateIsSaved)
{
    // Declared before the list that is bound to it, so it still exists when the list is destroyed.
    uint8_t outside = 0;
    MCaptionButtonList list(owner);
    MCaptionButton* lock = list.Add(
        new MCaptionButton(MString("LockSides"), MCaptionRef(MString("Lock sides"), 24), true, MBoolBinding::Outside(&outside)));
    MCaptionButton* plain = list.Add(Make("Random", 0));
    ClickLog log;
    lock->clickEvent.Connect(&log, &ClickLog::OnClick);
    plain->clickEvent.Connect(&log, &ClickLog::OnClick);
    std::vector<MButton*> built = list.Build(bar);

    // Deliver runs after each click so that the handler has logged that click's state before the
    // next one changes it.
    built[0]->Click(MPoint{});
    Deliver();
    built[0]->Click(MPoint{});
    Deliver();
    built[1]->Click(MPoint{});
    Deliver();
    // The lock goes on and then off again, and Random is no toggle, so its click reports false.
    EXPECT_EQ(log.states, (std::vector<bool>{true, false, false}));
    // The sender is the owner, not the clicked button; handlers tell buttons apart by the
    // payload's value.
    EXPECT_EQ(log.senders, (std::vector<void*>{owner, owner, owner}));

    // The third click on the lock switches it on again, which gives the saved state a value other
    // than zero.
    built[0]->Click(MPoint{});
    Deliver();
    EXPECT_EQ(outside, 1); // the bound bool follows
    MXMLItem node(MString("state"));
    list.SaveState(node);
    ASSERT_NE(node.FindValue(MXMLKey(MString("LockSides"))), nullptr);
    EXPECT_EQ(node.FindValue(MXMLKey(MString("LockSides")))->ToInt(), 1);
    EXPECT_EQ(node.FindValue(MXMLKey(MString("Random"))), nullptr); // not a toggle

    // Cleared behind the list's back, so a 1 afterwards can only come from LoadState writing
    // through the binding.
    outside = 0;
    list.LoadState(node);
    EXPECT_EQ(outside, 1);
    MXMLItem empty(MString("state"));
    list.LoadState(empty); // no attribute: the state stays
    EXPECT_EQ(outside, 1);
}

// The owner's own state saving (window state files, presets) carries its toggles beside its
// children's states, and a state without the key keeps the toggle.
TEST_F(CaptionButtonTest, TheOwnersStateKeepsItsToggles)
{
    // Installed before the owner saves or loads, because from here on the test calls the owner and
    // never the list's own SaveState or LoadState.
    MCaptionButtonList::InstallStyleHook();
    uint8_t outside = 1;
    MCaptionButtonList list(owner);
    list.Add(new MCaptionButton(MString("LockSides"), MCaptionRef(MString("Lock sides"), 24), true,
                                MBoolBinding::Outside(&outside)));
    list.Add(Make("Random", 0));
    MXMLItem node(MString("state"));
    EXPECT_TRUE(owner->SaveState(node));
    ASSERT_NE(node.FindValue(MXMLKey(MString("LockSides"))), nullptr);
    EXPECT_EQ(node.FindValue(MXMLKey(MString("LockSides")))->ToInt(), 1);
    EXPECT_EQ(node.FindValue(MXMLKey(MString("Random"))), nullptr);

    outside = 0;
    owner->LoadState(node);
    EXPECT_EQ(outside, 1);
    MXMLItem empty(MString("state"));
    owner->LoadState(empty);
    EXPECT_EQ(outside, 1);

    // Presets take another entry point than window states, so the round trip is repeated through
    // SavePreset and LoadPreset.
    MXMLItem preset(MString("preset"));
    ASSERT_TRUE(owner->SavePreset(preset));
    outside = 0;
    ASSERT_TRUE(owner->LoadPreset(preset));
    EXPECT_EQ(outside, 1);
}

TEST_F(CaptionButtonTest, TheStylesCaptionBarShowsTheOwnersButtonsBeforeTheBuiltInOnes)
{
    // The window keeps a plain pointer to the style, so the style is created first and must
    // outlive the window.
    auto style = std::make_unique<MTexturedStyle>();
    style->ReadElements(nullptr);
    auto window = std::make_unique<MControl>(root.get(), MString("Window"));
    window->style = style.get();
    window->controlType = 2;
    window->SetCaption(MString("Settings"), 2);
    window->size = MSize{400, 200};
    window->captionFlags = 0x01; // the close button only
    MCaptionButtonList list(window.get());
    list.Add(Make("Copy", -91));
    list.Add(Make("Presets", -100));
    // Clearing the flag marks the measured size as stale, so UpdateLayout works the caption out
    // again with the buttons added since. The test itself never calls Build.
    window->SetFlag(MControl::MinimalSizeValid, false);
    window->UpdateLayout();
    MCaptionData* data = MTexturedStyle::GetCaptionData(window.get());
    ASSERT_NE(data, nullptr);
    std::vector<std::string> ids;
    // Hidden controls and those without an id, such as spacers, are left out, so the order is
    // compared between named buttons.
    for (MControl* c : data->panel->GetLayouts().front()->GetControls())
        if (c->Is(MControl::Visible) && !c->GetId().IsEmpty())
            ids.push_back(Str(c->GetId()));
    // Guards the iterator arithmetic below: end() - 3 needs at least three entries.
    ASSERT_GE(ids.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(ids.end() - 3, ids.end()), (std::vector<std::string>{"Presets", "Copy", "Close"}));
    EXPECT_EQ(MCaptionButtonList::ForOwner(window.get()), &list);
    // Built again, the bar keeps one control per definition.
    window->SetFlag(MControl::MinimalSizeValid, false);
    window->UpdateLayout();
    // Counts the panel's children and not its layout, so a stale button left behind by the first
    // build would be found even if it were no longer placed.
    int32_t presets = 0;
    for (MControl* c : data->panel->GetChildren())
        presets += c->GetId() == MString("Presets") ? 1 : 0;
    EXPECT_EQ(presets, 1);
    // Destroys the window while the list and the style still exist. Leaving it to the end of the
    // scope would destroy the list first, as it was declared later.
    window.reset();
}
