// Value controls and value editing: the caption of a value and of an interval, the value bar,
// window states, the context menu, list steps, taps on the fake clock, the menus of all values,
// the text entry; and the drag value control driven with injected input.

#include "support/gui/RecordingGUIServices.h"
#include "HeadlessGui.h"

#include "gui/controls/caption/MStaticControls.h"
#include "gui/controls/values/MDragValueControl.h"
#include "gui/controls/values/MValueMenu.h"
#include "gui/framework/popup/MPopupWindow.h"
#include "params/values/MIntegerValues.h"
#include "params/values/MValue.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/framework/MInputEvent.h"

#include <cmath>
#include <string>
#include <vector>

using namespace thrumwell::test;

namespace
{
// A real value with fine steps of 1 over a wide range, so that a number counts fine steps.
MRealValue* CountingValue(double start = 50000)
{
    // The bounds 0 and 100000 make positions and numbers easy to convert: position 0.25 is 25000.
    // Numbers outside the bounds are never expected from a control in these tests, only the bounds
    // themselves.
    auto* v = new MRealValue(MValueBinding<double>::Own(start), 0, 100000);
    v->inc = 1;
    v->format = "{0}";
    return v;
}

// Stands in for a value that takes taps. It keeps the seconds of each tap instead of changing its
// number, so a test can compare the measured time directly.
struct TapValue : MRealValue
{
    TapValue() : MRealValue(MValueBinding<double>::Own(0), 0, 1) {}
    bool SetFromSeconds(double seconds) override
    {
        taps.push_back(seconds);
        return true;
    }
    std::vector<double> taps;
};

const char* const kFiveNames[] = {"A", "B", "C", "D", "E"};

// Counts change events and keeps the gesture values in order of arrival. One object can watch
// several controls in turn, so a test that compares absolute counts clears them first.
struct Events : MEventTarget
{
    int32_t changes = 0;
    std::vector<int64_t> gestures;
    void OnChange(MEventPayload*) { ++changes; }
    void OnGesture(MValueEventPayload* p) { gestures.push_back(p->value); }
    void Watch(MValueControl* c)
    {
        c->changeEvent.Connect(this, &Events::OnChange);
        c->gestureEvent.Connect(this, &Events::OnGesture);
    }
};

// Narrows each character to char, so it is meant for ASCII texts only; it lets gtest compare and
// print them as std::string.
std::string Text(const MString& s)
{
    std::string out;
    for (int32_t i = 0; i < s.Length(); ++i)
        out += char(s[i]);
    return out;
}

class ValueControlTest : public HeadlessGui
{
protected:
    // A drag value control at (20, 20) to (99, 59) of the window.
    MDragValueControl* Knob(MTypedValue* value)
    {
        // The final true hands the value over to the control, so callers create it with new and
        // keep at most a raw pointer for reading. Controls over values on the stack are made with
        // false instead.
        auto* c =
            Place(new MDragValueControl(window, MString("knob"), value, true), MRect{20, 20, 99, 59});
        events.Watch(c);
        return c;
    }
    static double Number(MDragValueControl* c)
    {
        // The cast is unchecked: call this only while the control holds an MRealValue, not a list
        // or an integer value.
        return static_cast<MRealValue*>(c->GetValue())->GetNumber();
    }
    Events events;
};
} // namespace

// --- the drag value control ---

TEST_F(ValueControlTest, DragStepsFollowModifiersSpeedAndDisplayScale)
{
    // The base rate is 16 fine steps a pixel, so 10 pixels give 160. Ctrl divides by 4, half speed
    // by 2, and 192 dpi by 2 because the same distance on screen covers twice the pixels. The
    // factors multiply: 160 / 4 / 2 = 20 in the last row.
    const struct
    {
        uint8_t modifiers;
        bool halfSpeed;
        double dpi;
        double steps;
    } kCases[] = {{0, false, 96, 160},
                  {MInputEvent::Ctrl, false, 96, 40},
                  {0, true, 96, 80},
                  {0, false, 192, 80},
                  {MInputEvent::Ctrl, false, 192, 20}};
    for (const auto& k : kCases)
    {
        system->SetWindowDPI(window, k.dpi);
        Pump();
        MDragValueControl* c = Knob(CountingValue());
        if (k.halfSpeed)
            c->dragState |= MDragValueControl::HalfSpeed;
        // The same Events object watches the control of every row. Without clearing, the second
        // row would compare {0, 3, 0, 3} with {0, 3}.
        events.gestures.clear();
        Press(0, 40, 40, k.modifiers);
        EXPECT_TRUE(c->IsDragging());
        Move(40, 30, k.modifiers); // 10 pixels up
        EXPECT_DOUBLE_EQ(Number(c), 50000 + k.steps) << "dpi " << k.dpi << " modifiers " << int(k.modifiers);
        Release(0, 40, 30, k.modifiers);
        EXPECT_FALSE(c->IsDragging());
        EXPECT_EQ(events.gestures, (std::vector<int64_t>{0, 3})) << "one gesture per drag";
        // The next row places its control on the same rectangle, so this one has to go first.
        delete c;
    }
}

// Each drag continues from the number the last one left: 50000 - 80 = 49920, then + 48 = 49968,
// then + 8. The control is reused, so the flags are set and cleared between the drags.
TEST_F(ValueControlTest, DragDirectionsAndTheMiddleButton)
{
    MDragValueControl* c = Knob(CountingValue());
    Press(0, 40, 40);
    Move(40, 45); // down: negative
    EXPECT_DOUBLE_EQ(Number(c), 50000 - 80);
    Release(0, 40, 45);

    c->dragState |= MDragValueControl::HorizontalDrag;
    Press(0, 40, 40);
    // The pointer also goes 20 pixels up. If that counted, it would add 320 to the expected 3 * 16
    // = 48.
    Move(43, 20); // right 3, vertical ignored
    EXPECT_DOUBLE_EQ(Number(c), 50000 - 80 + 48);
    Release(0, 43, 20);

    // The middle button drags finely and keeps no speed-up.
    c->dragState &= uint8_t(~MDragValueControl::HorizontalDrag);
    const double before = Number(c);
    Press(2, 40, 40);
    Move(40, 38);
    // Two pixels give 8, so the middle button moves 4 steps a pixel, the rate of a Ctrl drag; the
    // left button would give 32.
    EXPECT_DOUBLE_EQ(Number(c), before + 8);
    Release(2, 40, 38);
    EXPECT_FALSE(c->IsDragging());
}

TEST_F(ValueControlTest, SteppedValuesSpreadTheirStepsOverTheDrag)
{
    static const char* const kTen[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    // The divisor from the step count: continuous 1, ten items 100, two items 500, many steps 1.
    {
        // The values are declared before the controls that borrow them, so they are destroyed
        // after them. Only the first two of the ten names are used here.
        MListValue two(kTen, 2, 0);
        MInt32Value many(MValueBinding<int32_t>::Own(0), 0, 600);
        MDragValueControl a(window, MString(), CountingValue(), true);
        MDragValueControl b(window, MString(), &two, false);
        MDragValueControl d(window, MString(), &many, false);
        // A control without a value still needs a divisor of 1, as the divisor must never be zero.
        MDragValueControl none(window, MString(), nullptr, false);
        EXPECT_EQ(a.dragStepDivisor, 1);
        EXPECT_EQ(b.dragStepDivisor, 500);
        EXPECT_EQ(d.dragStepDivisor, 1);
        EXPECT_EQ(none.dragStepDivisor, 1);
    }
    auto* list = new MListValue(kTen, 10, 2);
    MDragValueControl* c = Knob(list);
    EXPECT_EQ(c->dragStepDivisor, 100);
    // Movement is counted in quarter pixels and 100 of them make a step of this list. From y 50 to
    // 26 is 24 * 4 = 96, which is short of a step; y 25 gives exactly 100.
    Press(0, 40, 50);
    Move(40, 26); // 24 pixels: 96 quarter pixels, no step yet
    EXPECT_EQ(list->GetIndex(), 2);
    Move(40, 25); // one more pixel: one step
    EXPECT_EQ(list->GetIndex(), 3);
    Release(0, 40, 25);
}

TEST_F(ValueControlTest, EscRestoresTheStartAndKeepsDragging)
{
    MDragValueControl* c = Knob(CountingValue());
    // With this flag Esc would hide the window if the drag did not take the key first, which the
    // visibility check below relies on.
    window->SetFlag(MControl::CloseOnEscape, true);
    Press(0, 40, 40);
    Move(40, 35);
    ASSERT_NE(Number(c), 50000);
    Key(MVirtualKey::Escape);
    EXPECT_DOUBLE_EQ(Number(c), 50000);
    EXPECT_TRUE(c->IsDragging());
    EXPECT_TRUE(system->FindWindow(window)->visible);
    // y 34 is 6 pixels above the press at 40, so the number is 50000 + 6 * 16 = 50096. Measured
    // from the last move at 35 it would be only 50016.
    Move(40, 34);
    // The pointer was put back: the drag still measures from the press.
    EXPECT_DOUBLE_EQ(Number(c), 50096);
    Release(0, 40, 34);
    // Without a drag, Esc is the window's: it closes.
    Key(MVirtualKey::Back);
    // Backspace leaves both the number and the window alone; only the Esc that follows closes it.
    EXPECT_DOUBLE_EQ(Number(c), 50096);
    Key(MVirtualKey::Escape);
    EXPECT_FALSE(system->FindWindow(window)->visible);
}

TEST_F(ValueControlTest, WheelNotchesAndKeys)
{
    MDragValueControl* c = Knob(CountingValue());
    // One notch is 4 fine steps. 130 counts as a single notch of 120, and -60 still counts as a
    // whole notch down, so a small movement is not lost. A delta of 0 does nothing, and with Shift
    // the wheel leaves the value alone.
    const struct
    {
        int32_t delta;
        uint8_t modifiers;
        double change;
    } kWheel[] = {{130, 0, 4}, {240, 0, 8}, {-60, 0, -4}, {0, 0, 0}, {120, MInputEvent::Shift, 0}};
    for (const auto& k : kWheel)
    {
        // The number carries over from row to row, so the change is measured against the number
        // just before the wheel.
        const double before = Number(c);
        Wheel(40, 40, k.delta, k.modifiers);
        EXPECT_DOUBLE_EQ(Number(c) - before, k.change) << k.delta;
    }
    Click(0, 40, 40); // focus
    // The wheel rows leave 50008 (+4, +8, -4), while the key rows below count from exactly 50000.
    static_cast<MRealValue*>(c->GetValue())->SetNumber(50000);
    // The rows build on each other, so their order matters: a plain arrow moves 10 and Ctrl makes
    // it 1, giving 50010, 50011, 50001 and 50000. End and Home then go to the bounds of the range.
    const struct
    {
        int32_t key;
        uint8_t modifiers;
        double number;
    } kKeys[] = {{MVirtualKey::Up, 0, 50010},   {MVirtualKey::Right, MInputEvent::Ctrl, 50011},
                 {MVirtualKey::Down, 0, 50001}, {MVirtualKey::Left, MInputEvent::Ctrl, 50000},
                 {MVirtualKey::End, 0, 100000}, {MVirtualKey::Home, 0, 0}};
    for (const auto& k : kKeys)
    {
        Key(k.key, k.modifiers);
        EXPECT_DOUBLE_EQ(Number(c), k.number) << k.key;
    }
}

TEST_F(ValueControlTest, AltTapsMeasureOnTheFakeClockAcrossItsWrap)
{
    // The control owns the value; the raw pointer stays usable for reading the taps as long as the
    // control lives.
    auto* tap = new TapValue;
    Knob(tap);
    // The test sets the clock itself here, so the fixture must not put time of its own between the
    // presses.
    separatePresses = false;
    // Times are in milliseconds. A press at time 0 has to count as a real press, not as none. The
    // last row presses 100 ms before 2^32 and releases 400 ms after it, so a 32-bit clock wraps in
    // between and the difference must still be 500 ms.
    const struct
    {
        int64_t press;
        int64_t release;
        double seconds;
    } kCases[] = {
        {1000, 1250, 0.25}, {0, 500, 0.5}, {(int64_t(1) << 32) - 100, (int64_t(1) << 32) + 400, 0.5}};
    for (const auto& k : kCases)
    {
        MWindowSystemHeadless::SetTime(k.press);
        Press(0, 40, 40, MInputEvent::Alt);
        MWindowSystemHeadless::SetTime(k.release);
        Release(0, 40, 40, MInputEvent::Alt);
        // Calling back() on an empty vector is undefined, so the test stops here if no tap
        // arrived.
        ASSERT_FALSE(tap->taps.empty()) << k.press;
        EXPECT_DOUBLE_EQ(tap->taps.back(), k.seconds) << k.press;
    }
    // A release without a press does nothing.
    const size_t count = tap->taps.size();
    Release(0, 40, 40, MInputEvent::Alt);
    EXPECT_EQ(tap->taps.size(), count);
}

TEST_F(ValueControlTest, RightButtonResetsWithCtrlAndOpensTheMenuOtherwise)
{
    MDragValueControl* c = Knob(CountingValue());
    auto* top = CountingValue(70000);
    c->SetTopValue(top, true);
    // Both numbers are moved off their defaults, 50000 and 70000, so that the reset is visible on
    // each of them.
    static_cast<MRealValue*>(c->GetValue())->SetNumber(10);
    top->SetNumber(90000);
    events.changes = 0;
    Click(1, 40, 40, MInputEvent::Ctrl);
    EXPECT_DOUBLE_EQ(Number(c), 50000);
    EXPECT_DOUBLE_EQ(top->GetNumber(), 70000);
    // Two values are reset, but listeners hear of it once.
    EXPECT_EQ(events.changes, 1);

    // Ctrl with Shift is no reset: the context menu opens; choosing "Default value" resets.
    static_cast<MRealValue*>(c->GetValue())->SetNumber(10);
    // The step is queued before the click and played by PlaySteps after it, when there is a menu
    // to find. The reset entry is at index 0.
    Steps({[&] {
        MPopupMenuList* shown = Shown<MPopupMenuList>();
        EXPECT_EQ(shown->GetItems().GetCount(), 1) << "no help text: no Help";
        shown->Choose(0);
    }});
    Click(1, 40, 40, MInputEvent::Ctrl | MInputEvent::Shift);
    PlaySteps();
    EXPECT_DOUBLE_EQ(Number(c), 50000);

    // With a help text the menu offers Help, which asks the module.
    c->SetHelp(MString("Gain of the band."));
    Steps({[&] {
        MPopupMenuList* menu = Shown<MPopupMenuList>();
        EXPECT_EQ(menu->GetItems().GetCount(), 2);
        // Help comes after the default entry, at index 1. A plain right click, without modifiers,
        // opens this menu too.
        menu->Choose(1);
    }});
    Click(1, 40, 40);
    PlaySteps();
    ASSERT_EQ(helpModule->helpFor.size(), 1u);
    EXPECT_EQ(helpModule->helpFor[0], c);
}

TEST_F(ValueControlTest, ClicksStepListItemsAndStepItemWraps)
{
    auto* list = new MListValue(kFiveNames, 5, 0);
    MDragValueControl* c = Knob(list);
    // The target is (from + delta) modulo 5, brought back to 0..4. For 1 - 7 = -6 the C++
    // remainder is -1, which has to become 4. A delta of 100 is a multiple of 5 and ends where it
    // began; -1000000001 leaves a single step back, from 3 to 2.
    const struct
    {
        int32_t from, delta, to;
    } kSteps[] = {{4, 1, 0}, {0, -1, 4}, {1, -7, 4}, {2, 100, 2}, {3, -1000000001, 2}};
    for (const auto& k : kSteps)
    {
        list->SetStep(k.from);
        c->StepItem(k.delta);
        EXPECT_EQ(list->GetIndex(), k.to) << k.from << " " << k.delta;
    }
    // A two-item list toggles with clicks; Ctrl+click does not step, Ctrl+right steps back.
    static const char* const kTwo[] = {"Off", "On"};
    auto* two = new MListValue(kTwo, 2, 0);
    c->SetValue(two, true);
    // Clicks step the list only with this flag set on the control.
    c->dragState |= MDragValueControl::ClickStepsItem;
    Click(0, 40, 40);
    EXPECT_EQ(two->GetIndex(), 1);
    Click(0, 40, 40);
    EXPECT_EQ(two->GetIndex(), 0);
    Click(0, 40, 40, MInputEvent::Ctrl);
    EXPECT_EQ(two->GetIndex(), 0);
    Press(1, 40, 40, MInputEvent::Ctrl);
    // The step back happens on the press, and from index 0 it wraps to 1. The release then resets
    // the value, which is why the index is 0 again further down.
    EXPECT_EQ(two->GetIndex(), 1);
    Release(1, 40, 40, MInputEvent::Ctrl);
    // A top value turns list steps off.
    c->SetTopValue(CountingValue(), true);
    // The list stands at 0, so a step that still worked would show as index 1.
    c->StepItem(1);
    EXPECT_EQ(two->GetIndex(), 0) << "the Ctrl+right release reset it to its default";
}

TEST_F(ValueControlTest, PositionsAreClampedAndNaNCountsAsTheTop)
{
    MDragValueControl* c = Knob(CountingValue());
    // Positions run from 0 to 1 over the range. NaN compares false with everything, so a clamp has
    // to settle it on purpose; here it ends at the upper bound like 1.7 does.
    const struct
    {
        double x, number;
    } kCases[] = {{1.7, 100000}, {-0.2, 0}, {0.25, 25000}, {std::nan(""), 100000}};
    for (const auto& k : kCases)
    {
        c->SetPositionClamped(k.x);
        EXPECT_DOUBLE_EQ(Number(c), k.number) << k.x;
    }
    // Each setter has to return early when there is no value to change; the test passes by not
    // crashing.
    MDragValueControl bare(window, MString(), nullptr, false);
    bare.SetPositionClamped(0.5);
    bare.StepValue(3);
    bare.StepItem(1); // nothing without a value, not even an event
}

TEST_F(ValueControlTest, ShiftClickAndDoubleClickOpenTheTextEntryOrTheMenu)
{
    // The hook below is a lambda without captures, so what it records has to be static. Static
    // data also survives a repeated run in the same process, hence the clear.
    static std::vector<std::string> titles;
    static MControl* made = nullptr;
    titles.clear();
    TestGUIServices().Reset();
    // Replaces the opening of the text entry: it notes the title and the initial text and returns
    // a plain control, which the value control must then report as its text entry.
    TestGUIServices().openValueEntry = [](MValueControl* control, const MString& title, const MString& text,
                                          bool) -> MControl* {
        titles.push_back(Text(title) + "|" + Text(text));
        made = new MControl(MGuiRoot(control->guiModule), MString("entry"));
        return made;
    };
    MDragValueControl* c = Knob(CountingValue());
    Press(0, 40, 40, MInputEvent::Shift);
    EXPECT_FALSE(c->IsDragging()) << "Shift+press starts no drag";
    Release(0, 40, 40, MInputEvent::Shift);
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0], "Enter new value|" + Text(c->GetValue()->GetText()));
    EXPECT_EQ(c->GetTextEntry(), made);

    auto* label =
        Place(new MLabel(window, MString("l"), MCaptionRef::FromText("Gain", 24)), MRect{0, 0, 15, 15});
    // The caption of the buddy is appended to the title of the entry, which becomes "Enter new
    // value : Gain".
    c->SetBuddy(label);
    // A double click: two presses at one place without time between.
    Click(0, 40, 40);
    // The click before this line is still separated from the earlier ones. Only the next click
    // pairs with it, so exactly one more entry opens.
    separatePresses = false;
    Click(0, 40, 40);
    separatePresses = true;
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[1], "Enter new value : Gain|" + Text(c->GetValue()->GetText()));
    c->ApplyEnteredText(MString("123"), false);
    EXPECT_DOUBLE_EQ(Number(c), 123);
    // 1e9 is parsed in full and then limited to the upper bound, 100000, rather than refused.
    c->ApplyEnteredText(MString("1e9"), false);
    EXPECT_DOUBLE_EQ(Number(c), 100000) << "validated into the range";

    // Without text entry a double click starts a drag.
    c->valueFlags &= uint8_t(~MValueControl::TextEntryAllowed);
    Click(0, 40, 40);
    separatePresses = false;
    Press(0, 40, 40);
    EXPECT_TRUE(c->IsDragging());
    Release(0, 40, 40);
    separatePresses = true;
    // The services are shared between tests. Without the reset, the hook would stay in place for
    // the tests that follow.
    TestGUIServices().Reset();
}

TEST_F(ValueControlTest, CursorsAndHelpLines)
{
    MDragValueControl* c = Knob(CountingValue());
    EXPECT_EQ(c->GetCursor(MPoint{1, 1}, nullptr), MControl::CursorArrowUD);
    c->dragState |= MDragValueControl::HorizontalDrag;
    EXPECT_EQ(c->GetCursor(MPoint{1, 1}, nullptr), MControl::CursorArrowLR);
    Press(0, 40, 40);
    // The dragging cursor wins over the arrow of the horizontal direction.
    EXPECT_EQ(c->GetCursor(MPoint{1, 1}, nullptr), MDragValueControl::CursorHollow);
    Release(0, 40, 40);
    c->dragState |= MDragValueControl::ClickOpensMenu;
    // HorizontalDrag is still set here, so opening a menu by click takes precedence over the drag
    // arrows.
    EXPECT_EQ(c->GetCursor(MPoint{1, 1}, nullptr), MControl::CursorLink);
    EXPECT_TRUE(c->HasOwnHelp());

    for (const bool textEntry : {true, false})
    {
        // The cast is needed because the bit operators widen the flags to int. Allowing text entry
        // adds one help line, 7 instead of 6, and the first and last lines stay in place.
        c->valueFlags = uint8_t(textEntry ? c->valueFlags | MValueControl::TextEntryAllowed
                                          : c->valueFlags & ~MValueControl::TextEntryAllowed);
        MXMLItem help(MString("help"));
        c->GetHelp(help);
        std::vector<std::string> lines;
        for (MXMLItem* i = help.GetFirstSubItem(); i; i = i->GetNext())
            lines.push_back(Text(i->GetValue().ToString()));
        ASSERT_EQ(lines.size(), textEntry ? 7u : 6u);
        EXPECT_EQ(lines[0],
                  "<control>Click and drag using the left mouse button</control> to change the value.");
        EXPECT_EQ(lines.back().substr(0, 38), "<control>Alt + press then release</con");
    }
}

// --- the value control ---

TEST_F(ValueControlTest, IntervalCaptionsSwapOnceUnlessOrderIsKept)
{
    auto* bottom = CountingValue(20000);
    auto* top = CountingValue(80000);
    auto* c = new MValueControl(window, MString("range"), bottom, true, top, true);
    events.Watch(c);
    // The lambda reads both values when it is called, so it follows the swaps made below.
    const auto joined = [&] { return Text(bottom->GetText()) + " .. " + Text(top->GetText()); };
    EXPECT_EQ(Text(c->GetCaptionRef().GetText()), joined());
    bottom->SetNumber(90000);
    top->SetNumber(80000);
    // Bottom 90000 is above top 80000, so the two numbers are exchanged. The count is 1 without
    // running the event queue, so this call notifies directly, unlike the measuring further down.
    c->Actualise();
    EXPECT_DOUBLE_EQ(bottom->GetNumber(), 80000);
    EXPECT_DOUBLE_EQ(top->GetNumber(), 90000);
    EXPECT_EQ(Text(c->GetCaptionRef().GetText()), joined());
    EXPECT_EQ(events.changes, 1);
    // The interval is already in order, so nothing is swapped and no second event is sent.
    c->Actualise();
    EXPECT_EQ(events.changes, 1);

    c->valueFlags |= MValueControl::KeepOrder;
    bottom->SetNumber(95000);
    // With KeepOrder, 95000 stays below the caption's separator's left side even though the top is
    // 90000, and no event is sent.
    c->Actualise();
    EXPECT_DOUBLE_EQ(bottom->GetNumber(), 95000);
    EXPECT_EQ(Text(c->GetCaptionRef().GetText()), joined());
    EXPECT_EQ(events.changes, 1);
    EXPECT_EQ(c->GetCaptionRef().Get()->m_textLayoutFlags, 25);

    // Measuring posts the swap's change event: no handler runs inside a measure or a paint.
    c->valueFlags &= uint8_t(~MValueControl::KeepOrder);
    struct Reentering : MEventTarget
    {
        MValueControl* control;
        int32_t runs = 0;
        void OnChange(MEventPayload*)
        {
            ++runs;
            control->Actualise(); // re-entry from a handler changes nothing more
        }
    } handler;
    handler.control = c;
    c->changeEvent.Connect(&handler, &Reentering::OnChange);
    // KeepOrder is off again, so measuring swaps 95000 and 90000. The handler must not have run
    // yet, because it could change the control in the middle of a layout.
    c->GetContentSize();
    EXPECT_EQ(handler.runs, 0);
    EXPECT_DOUBLE_EQ(bottom->GetNumber(), 90000);
    EXPECT_EQ(Text(c->GetCaptionRef().GetText()), joined());
    MEventQueue::Global().ExecutePendingEvents();
    // The handler calls Actualise again, but the numbers are in order by then, so it posts nothing
    // and the count stays at 1.
    EXPECT_EQ(handler.runs, 1);

    // A control deleted before the posted event is delivered takes it with it.
    bottom->SetNumber(99000);
    // 99000 is above the top of 95000, so this swaps and posts once more. The deletion comes
    // before the queue runs, and a count of 2 would mean the event reached a handler on behalf of
    // a dead control.
    c->GetContentSize();
    delete c;
    MEventQueue::Global().ExecutePendingEvents();
    EXPECT_EQ(handler.runs, 1);
}

TEST_F(ValueControlTest, ValueBarRectangle)
{
    // The bar spans origin to position in either order: on 10..110, 0.5 is 60 and 0.25 is 35, so
    // it runs from 35 to 60. The vertical bar grows from the bottom: 0.5 * 9 = 4.5 rounds to 4, so
    // its top is 9 - 4 = 5. A position of 7 is limited to 1.
    const struct
    {
        double origin, position;
        bool horizontal;
        MRect bar;
    } kCases[] = {{0.5, 0.25, true, {35, 0, 60, 9}},
                  {0.0, 1.0, true, {10, 0, 110, 9}},
                  {0.0, 0.125, true, {10, 0, 22, 9}}, // 12.5 rounds half to even
                  {0.0, 0.5, false, {10, 5, 110, 9}},
                  {0.0, 7.0, true, {10, 0, 110, 9}}};
    for (const auto& k : kCases)
    {
        const MRect r =
            MValueControl::GetValueBarRect(MRect{10, 0, 110, 9}, k.origin, k.position, k.horizontal);
        EXPECT_EQ(r, k.bar) << k.origin << " " << k.position;
    }
}

TEST_F(ValueControlTest, WindowStateKeepsValueAndTopValue)
{
    auto* c = new MValueControl(window, MString("range"), CountingValue(), true, CountingValue(60000), true);
    // Deletes the control on every way out, including a failed ASSERT, which returns from the test
    // early.
    std::unique_ptr<MValueControl> owner(c);
    MXMLItem node(MString("range"));
    EXPECT_TRUE(c->SaveState(node));
    EXPECT_EQ(node.FindSubItem(MTextRef("Value")), nullptr) << "at its default: no Value";

    static_cast<MRealValue*>(c->GetValue())->SetNumber(1234);
    static_cast<MRealValue*>(c->GetTopValue())->SetNumber(4321);
    MXMLItem saved(MString("range"));
    c->SaveState(saved);
    ASSERT_NE(saved.FindSubItem(MTextRef("Value")), nullptr);
    ASSERT_NE(saved.FindSubItem(MTextRef("MaxValue")), nullptr);

    Events loaded;
    c->stateLoadedEvent.Connect(&loaded, &Events::OnChange);
    // Going back to the defaults first proves that the numbers checked below come from the saved
    // node and were not just left over.
    c->LoadDefaultState();
    EXPECT_DOUBLE_EQ(static_cast<MRealValue*>(c->GetValue())->GetNumber(), 50000);
    c->LoadState(saved);
    EXPECT_DOUBLE_EQ(static_cast<MRealValue*>(c->GetValue())->GetNumber(), 1234);
    EXPECT_DOUBLE_EQ(static_cast<MRealValue*>(c->GetTopValue())->GetNumber(), 4321);
    MXMLItem empty(MString("range"));
    c->LoadState(empty);
    EXPECT_DOUBLE_EQ(static_cast<MRealValue*>(c->GetValue())->GetNumber(), 50000) << "absent: the default";
    // The event came once for the default state, once for the saved one and once for the empty
    // one.
    EXPECT_EQ(loaded.changes, 3);

    // "selected" picks a list item and leaves the top value alone (at the top, so that no
    // interval swap follows).
    static_cast<MRealValue*>(c->GetTopValue())->SetNumber(100000);
    c->SetValue(new MListValue(kFiveNames, 5, 0), true);
    MXMLItem selected(MString("range"));
    selected.SetAttributeInt(MXMLKey(MString("selected")), 2);
    c->LoadState(selected);
    EXPECT_EQ(static_cast<MListValue*>(c->GetValue())->GetIndex(), 2);
    EXPECT_DOUBLE_EQ(static_cast<MRealValue*>(c->GetTopValue())->GetNumber(), 100000);
    selected.SetAttributeInt(MXMLKey(MString("selected")), 99);
    c->LoadState(selected);
    EXPECT_EQ(static_cast<MListValue*>(c->GetValue())->GetIndex(), 4) << "clamped to the items";
}

// --- menus of all values ---

namespace
{
// A list value over texts the test owns.
struct Items
{
    // The pointers lead into these strings, so the texts must not change after construction, and a
    // copied Items would still point into its source.
    std::vector<std::string> texts;
    std::vector<const char*> pointers;
    explicit Items(std::vector<std::string> t) : texts(std::move(t))
    {
        for (const std::string& s : texts)
            pointers.push_back(s.c_str());
    }
    MListValue* Make(int32_t index = 0) const
    {
        return new MListValue(pointers.data(), int32_t(pointers.size()), index);
    }
};

// Numbered(2, "Item") gives "Item0" and "Item1". The stem brings its own space if the numbers are
// to be separate words, which decides whether a menu can group them.
Items Numbered(int32_t n, const char* stem)
{
    std::vector<std::string> t;
    for (int32_t i = 0; i < n; ++i)
        t.push_back(std::string(stem) + std::to_string(i));
    return Items(t);
}

// Writes each group as one line, its label, a colon and the button texts, such as "Noise: White
// Pink". A group without a name starts with the colon. The entries of a group are indices into the
// entries of the plan.
std::vector<std::string> Labels(const MValueMenuPlan& plan)
{
    std::vector<std::string> out;
    for (const MValueMenuGroup& g : plan.groups)
    {
        std::string line = Text(g.label) + ":";
        for (int32_t k : g.entries)
            line += " " + Text(plan.entries[size_t(k)].buttonText);
        out.push_back(line);
    }
    return out;
}
} // namespace

TEST_F(ValueControlTest, MenuPlansPickGridGroupsOrAListWithColumns)
{
    {
        const Items items = Numbered(45, "Item");
        std::unique_ptr<MListValue> v(items.Make());
        // The second argument is the number of columns, where 0 leaves the choice to the plan; the
        // third allows grouping. These names have no space, so they share no first word and stay a
        // plain list.
        const MValueMenuPlan plan = MValueMenuPlan::Make(*v, 0, true);
        EXPECT_EQ(plan.kind, MValueMenuPlan::List);
        EXPECT_EQ(plan.columns, 1);
    }
    {
        const Items items = Numbered(65, "Item");
        std::unique_ptr<MListValue> v(items.Make());
        EXPECT_EQ(MValueMenuPlan::Make(*v, 0, true).columns, 2);
        // An explicit number of columns gives a grid, even for a list this long.
        EXPECT_EQ(MValueMenuPlan::Make(*v, 4, true).kind, MValueMenuPlan::Grid);
    }
    {
        // The text before "#" names the group and the text after it labels the button. "Sine" has
        // no such mark and goes into a group without a name.
        const Items items({"Noise # White", "Noise # Pink", "Sine"});
        std::unique_ptr<MListValue> v(items.Make());
        const MValueMenuPlan plan = MValueMenuPlan::Make(*v, 0, true);
        EXPECT_EQ(plan.kind, MValueMenuPlan::Groups);
        EXPECT_EQ(Labels(plan), (std::vector<std::string>{"Noise: White Pink", ": Sine"}));
        EXPECT_EQ(MValueMenuPlan::Make(*v, 0, false).kind, MValueMenuPlan::List) << "grouping not allowed";
    }
    {
        // 20 items with a run of five first words: groups by first word, prefixes cut before a
        // capital or a digit, single items gathered under no name.
        std::vector<std::string> t = {"Saw Up",   "Saw Down", "Saw 2",  "Saw up",
                                      "Saw Wide", "Sine",     "Square", "Tri"};
        for (int32_t i = 0; i < 12; ++i)
            t.push_back("Pad " + std::to_string(i));
        const Items items(t);
        std::unique_ptr<MListValue> v(items.Make());
        const MValueMenuPlan plan = MValueMenuPlan::Make(*v, 0, true);
        ASSERT_EQ(plan.kind, MValueMenuPlan::Groups);
        const std::vector<std::string> labels = Labels(plan);
        ASSERT_GE(labels.size(), 3u);
        // "Up", "Down" and "Wide" lose the prefix because a capital follows it, and "2" because a
        // digit does. "Saw up" keeps its full text, which also keeps it apart from "Up".
        EXPECT_EQ(labels[0], "Saw: Up Down 2 Saw up Wide");
        EXPECT_EQ(labels[1], ": Sine Square");
        EXPECT_EQ(labels[2], ": Tri");
        EXPECT_EQ(labels[3].substr(0, 9), "Pad: 0 1 ");
    }
    {
        // Without grouping a 200-item list is a list.
        const Items items = Numbered(200, "Saw ");
        std::unique_ptr<MListValue> v(items.Make());
        EXPECT_EQ(MValueMenuPlan::Make(*v, 0, false).kind, MValueMenuPlan::List);
        EXPECT_EQ(MValueMenuPlan::Make(*v, 0, true).kind, MValueMenuPlan::Groups);
    }
}

TEST_F(ValueControlTest, ListMenuIsOwnedByTheControlAndChoosesAnItem)
{
    const Items items = Numbered(10, "Mode ");
    MDragValueControl* c = Knob(items.Make(3));
    c->ShowValueMenu();
    auto* list = dynamic_cast<MValueChoiceList*>(c->GetChoiceList());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetItems().GetCount(), 10);
    // A second menu replaces the first; the control is its one owner.
    c->ShowValueMenu();
    // The pointer is fetched again because the first list was replaced and must not be used any
    // more.
    list = dynamic_cast<MValueChoiceList*>(c->GetChoiceList());
    ASSERT_NE(list, nullptr);
    events.changes = 0;
    list->Choose(7);
    // The row number is the item index here, and choosing it sends a single change event.
    EXPECT_EQ(static_cast<MListValue*>(c->GetValue())->GetIndex(), 7);
    EXPECT_EQ(events.changes, 1);
    // Deleted elsewhere, the control forgets it; the control's end deletes a live one once.
    delete list;
    // The list tells its control when it is destroyed; a stale pointer here would lead to a second
    // deletion when the control ends.
    EXPECT_EQ(c->GetChoiceList(), nullptr);
    c->ShowValueMenu();
    delete c;
}

TEST_F(ValueControlTest, GridAndGroupMenusRunModallyWithButtons)
{
    const Items items({"Noise # White", "Noise # Pink", "Sine"});
    MDragValueControl* c = Knob(items.Make(0));
    Steps({[&] {
        MPopupWindow* popup = Shown<MPopupWindow>();
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(Text(popup->GetId()), "knobMenu");
        // Two groups with a spacer layout between: three side layouts.
        EXPECT_EQ(popup->GetLayouts().size(), 3u);
        // Results from 100 up stand for items: 102 chooses item 2, "Sine".
        popup->EndModal(102);
    }});
    c->ShowValueMenu();
    PlaySteps();
    EXPECT_EQ(static_cast<MListValue*>(c->GetValue())->GetIndex(), 2);

    // A set number of columns takes precedence over the groups that the "#" in the texts would
    // otherwise give.
    c->menuColumns = 2;
    Steps({[&] {
        MPopupWindow* p = Shown<MPopupWindow>();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetLayouts().size(), 2u) << "three buttons two by two";
        // A result below 100 is no item, so 2 must not be read as item index 2 and the value stays
        // as it was.
        p->EndModal(2); // closed without a choice
    }});
    c->ShowValueMenu();
    PlaySteps();
    EXPECT_EQ(static_cast<MListValue*>(c->GetValue())->GetIndex(), 2);
}
