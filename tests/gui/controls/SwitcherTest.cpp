// The switcher driven with injected input: wheel notches, arrow buttons and keys, the menu of
// all values on a click on the text, Ctrl+right reset, help and cursor.

#include "HeadlessGui.h"

#include "gui/controls/buttons/MRepeaterButton.h"
#include "gui/controls/values/MSwitcher.h"
#include "gui/styles/MTexturedStyle.h"
#include "params/values/MIntegerValues.h"
#include "params/values/MValue.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/framework/MInputEvent.h"

#include <memory>

using namespace thrumwell::test;

namespace
{
class SwitcherTest : public HeadlessGui
{
protected:
    void SetUp() override
    {
        HeadlessGui::SetUp();
        // The built-in look, for the window's frame and the arrows' layout.
        style = std::make_unique<MTexturedStyle>();
        style->ReadElements(nullptr);
        window->style = style.get();
    }
    void TearDown() override
    {
        windows.clear(); // the switchers go before their style
        style.reset();   // before the GUI module stops the font library
        HeadlessGui::TearDown();
    }
    MSwitcher* Make(MTypedValue* value)
    {
        auto* s = Place(new MSwitcher(window, MString("sw"), value, true), MRect{10, 10, 209, 39});
        // A free child: its own layouts are measured and arranged here; the arrows get a size of
        // their own (the style's icons come with a started GUI module).
        for (MControl* arrow :
             {static_cast<MControl*>(s->GetLeftButton()), static_cast<MControl*>(s->GetRightButton())})
            if (arrow)
                arrow->minimalClientSize = MSize{16, 16};
        s->UpdateMinimalSize();
        s->UpdatePosition();
        window->RepaintNow();
        at = s->windowPosition;
        return s;
    }
    std::unique_ptr<MTexturedStyle> style;
    MPoint at; // the switcher's place in the window
};

MRealValue* CountingSwitch()
{
    auto* v = new MRealValue(MValueBinding<double>::Own(50), 0, 100);
    v->inc = 1;
    v->maxinc = 1;
    return v;
}
} // namespace

TEST_F(SwitcherTest, WheelButtonsAndKeysStepTheValue)
{
    auto* value = CountingSwitch();
    MSwitcher* s = Make(value);
    const struct
    {
        int32_t delta;
        uint8_t modifiers;
        double change;
    } kWheel[] = {{120, 0, 1}, {-480, 0, -4}, {30, 0, 1}, {0, 0, 0}, {120, MInputEvent::Ctrl, 0}};
    for (const auto& k : kWheel)
    {
        const double before = value->GetNumber();
        Wheel(at.x + 20, at.y + 10, k.delta, k.modifiers);
        EXPECT_DOUBLE_EQ(value->GetNumber() - before, k.change) << k.delta;
    }
    // The keys, then the left arrow, which steps down as the Down key does.
    s->SetFocus();
    double before = value->GetNumber();
    Key(MVirtualKey::Down);
    EXPECT_DOUBLE_EQ(value->GetNumber(), before - 1);
    Key(MVirtualKey::Up);
    Key(MVirtualKey::Up);
    EXPECT_DOUBLE_EQ(value->GetNumber(), before + 1);
    MRepeaterButton* left = s->GetLeftButton();
    ASSERT_NE(left, nullptr);
    ASSERT_FALSE(left->visibleRect.IsEmpty());
    before = value->GetNumber();
    Click(0, left->windowPosition.x + 2, left->windowPosition.y + 2);
    EXPECT_DOUBLE_EQ(value->GetNumber(), before - 1);
    EXPECT_EQ(s->GetChoiceList(), nullptr) << "the arrow takes the click, no menu";
    Click(1, at.x + 20, at.y + 10, MInputEvent::Ctrl);
    EXPECT_DOUBLE_EQ(value->GetNumber(), 50) << "Ctrl+right: the default";
    Click(0, at.x + 20, at.y + 10); // the text: the menu of all values
    EXPECT_NE(s->GetChoiceList(), nullptr);
    EXPECT_EQ(s->GetCursor(MPoint{5, 5}, nullptr), MControl::CursorLink);

    MXMLItem help(MString("help"));
    s->GetHelp(help);
    EXPECT_EQ(help.GetSubItemCount(), 3);
    EXPECT_EQ(help.GetAttributeText(MXMLKey(MString("controlname")), MString()), MString("Switcher"));
}

TEST_F(SwitcherTest, WithoutAValueEventsGoOn)
{
    MSwitcher* s = Make(nullptr);
    Wheel(at.x + 20, at.y + 10, 120);
    Click(1, at.x + 20, at.y + 10, MInputEvent::Ctrl);
    EXPECT_EQ(s->GetChoiceList(), nullptr);
    EXPECT_NE(s->GetCursor(MPoint{5, 5}, nullptr), MControl::CursorLink);
}
