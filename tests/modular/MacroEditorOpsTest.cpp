/*
 * Checks the arithmetic and parsing behind the macro editor, then the same rules through a real
 * multiparameter. The first two tests call the static functions of MMacroEditorOps directly. The
 * others build an Editor, a rig of eight macros whose first one has a link to target 1, a control,
 * a bank display and a host, all of them simple recorders. A test sets fields on that macro, calls
 * one of its editor operations and reads the outcome from the recorders, so a value has to travel
 * through the link before it shows in the targets. A macro's controls and display are only brought
 * up to date when UpdateControls is called.
 */
#include "modular/macros/MMacroBankDisplay.h"
#include "modular/macros/MMacroEditorHost.h"
#include "modular/macros/MMacroEditorOps.h"
#include "modular/macros/MMacroOrderControl.h"
#include "modular/macros/MMultiParameter.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

TEST(MacroEditorOps, BankDisplayFollowsTheValueAndNeverDividesByZero)
{
    struct Case
    {
        // Chooses which fields count: true uses bankCount, cyclic and value, false uses items and
        // quantized.
        bool banks;
        int32_t bankCount;
        bool cyclic;
        double value;
        int32_t items;
        double quantized;
        int32_t index;
    };
    // Without cycling the value spreads over the gaps between banks: 1/3 * (4-1) = 1, and 1.0
    // gives the last bank, 3. With cycling it spreads over all four, so 1.0 gives 4 and wraps to
    // 0. Items work like the first form: 0.5 * (5-1) = 2.
    const Case cases[] = {
        {true, 4, false, 1.0 / 3, 0, 0, 1}, {true, 4, false, 1.0, 0, 0, 3},
        {true, 4, true, 1.0, 0, 0, 0},  // 4 modulo 4
        {true, 1, false, 0.7, 0, 0, 0}, // one bank: nothing to spread over
        {true, 0, true, 0.7, 0, 0, 0},  // no banks: no modulo by 0
        {false, 0, false, 0, 5, 0.5, 2},    {false, 0, false, 0, 1, 0.5, 0}, // one item
        {false, 0, false, 0, 0, 1.0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            MMacroEditorOps::BankDisplayIndex(c.banks, c.bankCount, c.cyclic, c.value, c.items, c.quantized),
            c.index)
            << c.bankCount << " " << c.value << " " << c.items;

    // The way back from an index to a value: bank 2 of 4 is 2/3 and item 3 of 4 is 3/3. A single
    // bank or item has no gap to divide by and gives 0.
    EXPECT_NEAR(MMacroEditorOps::BankSelectionValue(true, 4, false, 2, 0, 0, 1), 2.0 / 3, 1e-15);
    EXPECT_EQ(MMacroEditorOps::BankSelectionValue(true, 1, false, 0, 0, 0, 1), 0.0);
    EXPECT_EQ(MMacroEditorOps::BankSelectionValue(false, 0, false, 3, 1, 0, 1), 0.0);
    EXPECT_EQ(MMacroEditorOps::BankSelectionValue(false, 0, false, 3, 4, 0, 1), 1.0);

    // Three positions over 0 to 1 lie at 0, 0.5 and 1, and 0.4 is nearest to 0.5. A range from 2
    // to 2 has no width and gives 0 instead of a division by zero.
    EXPECT_EQ(MMacroEditorOps::QuantizedPosition(0.4, 0, 1, 3), 0.5);
    EXPECT_EQ(MMacroEditorOps::QuantizedPosition(0.4, 2, 2, 3), 0.0);
    EXPECT_EQ(MMacroEditorOps::ClickValue(false, 0.7), 0.0);
    EXPECT_EQ(MMacroEditorOps::ClickValue(false, 0.3), 1.0);
    EXPECT_EQ(MMacroEditorOps::ClickValue(true, 0.9), 1.0);
}

TEST(MacroEditorOps, OrderInfoGivesItemsColoursReferencesAndHelp)
{
    std::vector<MMacroOrderItem> items;
    MString help;
    EXPECT_FALSE(MMacroEditorOps::ParseOrderInfo(MString(), items, help));
    // Semicolons separate the entries, '#' starts a colour, and the first '<' starts the help,
    // which keeps that character. The space before '#' stays in the caption.
    ASSERT_TRUE(MMacroEditorOps::ParseOrderInfo(MString("Low #EQ; High #FF0000<b>Order</b>"), items, help));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].caption, MString("Low "));
    EXPECT_EQ(items[0].colour, MString("EQ"));
    EXPECT_EQ(items[1].colour, MString("FF0000"));
    EXPECT_FALSE(items[0].linked);
    EXPECT_EQ(help, MString("<b>Order</b>"));

    // A single '*' makes the whole list linked, so B counts as linked too, with reference 0. The
    // outputs are reused from the parse above: three items and an empty help show that old content
    // is replaced.
    ASSERT_TRUE(MMacroEditorOps::ParseOrderInfo(MString("A*1;B;C*9"), items, help));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(items[0].linked && items[1].linked && items[2].linked);
    EXPECT_EQ(items[0].reference, 1);
    EXPECT_EQ(items[1].reference, 0);
    EXPECT_EQ(items[2].reference, 9); // the caller finds no macro 9 of 8: an empty entry
    EXPECT_EQ(items[1].caption, MString("B"));
    EXPECT_EQ(items[1].hue, (47 ^ 255) % 256);
    EXPECT_TRUE(help.IsEmpty());
}

// --- the operations on a multiparameter and its editor controls ---

namespace
{
struct EditorTargets : MLinkTargets
{
    int32_t GetTargetCount() const override { return int32_t(values.size()); }
    double GetTarget(int32_t i) const override { return values[size_t(i)]; }
    // Reports whether the value really changed, not whether the target exists.
    bool SetTarget(int32_t i, double v) override
    {
        const bool changed = values[size_t(i)] != v;
        values[size_t(i)] = v;
        return changed;
    }
    int32_t FindTarget(MString&) override { return -1; }
    std::vector<double> values = std::vector<double>(2, 0.5);
};

struct Control : MParameterView
{
    void Enable(bool on) override { enabled = on; }
    // Returns true only when the visibility changes. The relayout counts checked below go with
    // this: a control that is already visible causes none, hiding it causes one.
    bool SetVisible(bool on) override { return std::exchange(visible, on) != on; }
    void SetChecked(bool) override {}
    // Starts disabled but visible, so the first update has to enable it and has no visibility
    // change to report.
    bool enabled = false, visible = true;
};

struct Display : MMacroBankDisplay
{
    int32_t GetInteger() const override { return index; }
    void SetInteger(int32_t i) override { index = i; }
    // -1 is no valid bank, so a display that was never set cannot pass for bank 0.
    int32_t index = -1;
};

struct Host : MMacroEditorHost
{
    bool ShowsAdvanced() const override { return advanced; }
    bool IsBypassed() const override { return bypassed; }
    void RelayoutEditor() override { ++layouts; }
    void ProcessPendingUpdates() override {}
    void BeginPulse() override { ++pulses; }
    void EndPulse() override {}
    bool advanced = false, bypassed = false;
    int32_t layouts = 0, pulses = 0;
};

struct Editor
{
    // The macros receive the address of the list while it is still empty, and it is filled once
    // all eight exist. Since they keep pointing into this object, it must not be copied or moved.
    Editor()
    {
        for (int32_t i = 0; i < 8; ++i)
            owned.push_back(std::make_unique<MMultiParameter>(&targets, &list, i));
        for (auto& m : owned)
        {
            list.push_back(m.get());
            m->editorHost = &host;
        }
        auto link = std::make_unique<MParameterLink>();
        link->targetIndex = 1;
        macro().AddLink(std::move(link));
        macro().editorControls.push_back(&control);
        macro().bankDisplay = &display;
    }
    MMultiParameter& macro() { return *owned[0]; }
    EditorTargets targets;
    Host host;
    Control control;
    Display display;
    std::vector<MMultiParameter*> list;
    // Declared last and so destroyed first, while the targets, host, controls and list that the
    // macros point to still exist.
    std::vector<std::unique_ptr<MMultiParameter>> owned;
};

struct Order : MMacroOrderControl
{
    void SetItemCount(int32_t n) override { count = n; }
    void AddItem(const MMacroOrderItem& item) override { captions.push_back(item.caption); }
    // Null pointers are recorded as well, so that the position in this list matches the entry.
    void AddLinkedValue(MParameter* p) override { linked.push_back(p); }
    void SetHelp(const MString& h) override { help = h; }
    void UpdateFromValue() override { ++updates; }
    int32_t count = 0, updates = 0;
    std::vector<MString> captions;
    std::vector<MParameter*> linked;
    MString help;
};
} // namespace

TEST(MacroEditor, ClicksToggleSwitchesFireTriggersAndPulseTheRandomizer)
{
    Editor e;
    MMultiParameter& m = e.macro();
    m.Mode = MMultiParameter::Switch;
    m.SetValue(0.7);
    m.OnButtonClick();
    // A switch goes to the opposite end from the half it is in: 0.7 falls to 0 and 0.3 rises to 1.
    // The linked target follows.
    EXPECT_EQ(m.GetValue(), 0.0);
    EXPECT_EQ(e.targets.values[1], 0.0);
    m.SetValue(0.3);
    m.OnButtonClick();
    EXPECT_EQ(m.GetValue(), 1.0);
    EXPECT_EQ(e.targets.values[1], 1.0);

    m.Mode = MMultiParameter::Trigger;
    // Clicked twice because a toggle would return to 0 the second time, while a trigger gives 1 on
    // each click.
    for (int i = 0; i < 2; ++i)
    {
        m.OnButtonClick();
        EXPECT_EQ(m.GetValue(), 1.0);
    }
    EXPECT_EQ(e.host.pulses, 0);

    // A randomizer without speed draws once per click and rests at 0.
    m.Randomizer = true;
    // The macro is back at 0 after each click, so the drawn number can only be seen in the linked
    // target.
    std::vector<double> drawn;
    for (int i = 0; i < 2; ++i)
    {
        m.OnButtonClick();
        EXPECT_EQ(m.GetValue(), 0.0);
        drawn.push_back(e.targets.values[1]);
    }
    EXPECT_EQ(e.host.pulses, 2);
    EXPECT_NE(drawn[0], drawn[1]);
}

TEST(MacroEditor, BankDisplayShowsAndSelectsBanks)
{
    Editor e;
    MMultiParameter& m = e.macro();
    m.Mode = MMultiParameter::Banks;
    m.BankCount = 4;
    // Makes the links' bank values fit the new count; bank 2 is written further down.
    m.ResizeBanks();
    m.SetValue(1.0 / 3);
    m.UpdateControls();
    EXPECT_EQ(e.display.index, 1);
    m.SetValue(1);
    m.UpdateControls();
    EXPECT_EQ(e.display.index, 3);
    m.CyclicMode = true;
    m.UpdateControls();
    EXPECT_EQ(e.display.index, 0);

    m.CyclicMode = false;
    // A value that differs from the macro's own 2/3, so the target shows that the bank's stored
    // value was sent and not the macro's position.
    m.GetLink(0)->bankValues[2] = 0.125;
    e.display.index = 2;
    m.OnBankSelected();
    EXPECT_NEAR(m.GetValue(), 2.0 / 3, 1e-15);
    EXPECT_EQ(e.targets.values[1], 0.125);
}

TEST(MacroEditor, ControlsFollowEnableAdvancedBypassAndTheControllingMacro)
{
    Editor e;
    MMultiParameter& m = e.macro();
    m.UpdateControls();
    EXPECT_TRUE(e.control.enabled && e.control.visible);
    EXPECT_EQ(e.host.layouts, 0);

    m.GUIAdvanced = true;
    m.UpdateControls();
    EXPECT_FALSE(e.control.enabled || e.control.visible);
    EXPECT_EQ(e.host.layouts, 1);
    e.host.advanced = true;
    // Advanced controls are now shown, so the control returns, but the controlling macro at 0.3
    // keeps it disabled. Visibility and enabling are decided separately.
    m.controlling = e.list[1];
    e.list[1]->SetValue(0.3);
    m.UpdateControls();
    EXPECT_TRUE(e.control.visible);
    EXPECT_FALSE(e.control.enabled);

    m.hideOnBypass = true;
    e.host.bypassed = true;
    m.UpdateControls();
    EXPECT_FALSE(e.control.visible);
    // Only the pointers are dropped; the control and the display belong to the rig.
    m.ClearEditorObjects();
    EXPECT_TRUE(m.editorControls.empty());
    EXPECT_EQ(m.bankDisplay, nullptr);
}

TEST(MacroEditor, OrderControlLinksOnlyExistingMacros)
{
    Editor e;
    Order order;
    EXPECT_FALSE(e.macro().BuildOrderControl(order));
    // References count from 1, so *1 means the first macro. B has none and 9 exceeds the eight
    // macros; both still get an entry, with a null link.
    e.macro().Info = MString("A*1;B;C*9<help");
    ASSERT_TRUE(e.macro().BuildOrderControl(order));
    EXPECT_EQ(order.count, 3);
    ASSERT_EQ(order.linked.size(), 3u);
    EXPECT_EQ(order.linked[0], &e.list[0]->Value);
    EXPECT_EQ(order.linked[1], nullptr);
    EXPECT_EQ(order.linked[2], nullptr);
    EXPECT_EQ(order.captions[2], MString("C"));
    EXPECT_EQ(order.help, MString("<help"));
    EXPECT_EQ(order.updates, 1);
}
