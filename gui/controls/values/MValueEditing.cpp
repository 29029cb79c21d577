// Value editing: the operations every value control's gestures end in.

#include "gui/controls/values/MValueControl.h"
#include "gui/framework/services/MGUIServices.h"
#include "gui/controls/values/MValueGestures.h"
#include "gui/controls/values/MValueMenu.h"

#include "gui/controls/buttons/MButton.h"
#include "gui/controls/caption/MStaticControls.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/framework/popup/MPopupWindow.h"
#include "params/MParameter.h"
#include "params/values/MIntegerValues.h"
#include "params/values/MValue.h"
#include "platform/MPlatformClock.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/framework/MInputEvent.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
// One tap for the whole process: the press's reading of the 32-bit millisecond clock. A
// separate running mark, so that a press at clock 0 counts as one.
uint32_t g_tapStart = 0;
bool g_tapRunning = false;

// Keeps the low 32 bits of the clock, which is what lets Tap subtract two readings in unsigned
// arithmetic.
uint32_t Clock32()
{
    return uint32_t(uint64_t(MPlatformMilliseconds()));
}

} // namespace

// The numeric value of line picks the row, so the rows have to stay in the order of the HelpLine
// values and line has to lie within the table; nothing checks it here.
void MValueControl::AddHelpLine(MXMLItem& node, HelpLine line)
{
    static const char* const kLines[] = {
        "<control>Click and drag using the left mouse button</control> to change the value.",
        "<control>Right mouse button</control> shows a menu with additional options. Hold "
        "<control>ctrl/cmd</control> "
        "to select the default value.",
        "<control>Mouse wheel</control>, <control>arrow keys</control> and vertical drag using "
        "<control>middle mouse "
        "button</control> or using <control>left mouse button while holding Ctrl</control> modifies the "
        "value more "
        "precisely.",
        "<control>Home key</control> configures the minimal possible value, conversely <control>end "
        "key</control> "
        "setups the maximal one.",
        "<control>Esc or Backspace keys</control> restore the original value when either one is pressed "
        "during "
        "dragging.",
    };
    AddHelpItem(node, kLines[line]);
}

// Polls the keyboard state through the window instead of an event, for callers that have no event
// at hand. Without a window, or with one that is not native, Shift counts as released.
bool MValueControl::ShiftHeldNow() const
{
    MControl* win = GetWindowControl();
    return win && win->IsNative() && (win->GetKeyState() & MInputEvent::Shift);
}

// One notch is a delta of 120. Larger deltas are divided and truncated toward zero (240 gives 2,
// 180 gives 1, -250 gives -2), while a smaller non-zero delta still counts as one full notch of
// its sign, so 30 gives 1. Only a delta of 0 gives 0.
int32_t MValueControl::WheelNotches(int32_t d)
{
    return (d > 119 || d < -119) ? d / 120 : d > 0 ? 1 : d < 0 ? -1 : 0;
}

// Tells whether a key release belongs to the control, so that releases of the keys it acts on are
// not passed on as unused. Escape and Backspace count only during a drag, because that is the only
// time they restore a value.
bool MValueControl::ConsumesKeyUp(int32_t key, bool dragging)
{
    switch (key)
    {
    case MVirtualKey::Home:
    case MVirtualKey::End:
    case MVirtualKey::Left:
    case MVirtualKey::Right:
    case MVirtualKey::Up:
    case MVirtualKey::Down:
        return true;
    case MVirtualKey::Escape:
    case MVirtualKey::Back:
        return dragging;
    default:
        return false;
    }
}

// The result says whether the event was consumed, not whether the selection moved. At either end
// of the range the key is consumed with next equal to selected, so a caller has to compare the
// two. Since next is set before the first test, it is valid on every path, the rejected ones
// included.
bool MValueControl::SelectionKey(const MInputEvent& event, int32_t selected, int32_t count, int32_t& next)
{
    next = selected;
    if (event.key != MVirtualKey::Left && event.key != MVirtualKey::Right)
        return false;
    if (event.type == MInputEvent::KeyUp)
        return true;
    if (event.type != MInputEvent::KeyDown)
        return false;
    if (event.key == MVirtualKey::Right && selected < count - 1)
        next = selected + 1;
    else if (event.key == MVirtualKey::Left && selected > 0)
        next = selected - 1;
    return true;
}

// A null pointer gives false, since dynamic_cast of null is null.
bool MValueControl::IsList(const MTypedValue* value)
{
    return dynamic_cast<const MListValue*>(value) != nullptr;
}

// Maps the normalized position back to an item index. Items sit at equal distances with the first
// at 0 and the last at 1, so with 5 items a position of 0.5 gives 4 * 0.5 = 2. With fewer than two
// items there is no distance to divide and the answer is 0, also for an empty list. The clamp
// keeps a position slightly outside 0..1 on a real item.
int32_t MValueControl::CurrentItem(const MTypedValue& value)
{
    const int32_t n = value.GetStepCount();
    if (n < 2)
        return 0;
    const double position = value.GetNormalized();
    return std::clamp(int32_t(std::nearbyint((n - 1) * position)), 0, n - 1);
}

// A step of 0 leaves early, so it causes no refresh. Otherwise what StepFine returns is handed to
// Refresh, the same path that positions and taps take.
void MValueControl::StepValue(int32_t n, bool topValue)
{
    MTypedValue* target = Target(topValue);
    if (!target || n == 0)
        return;
    Refresh(target->StepFine(n));
}

void MValueControl::SetPositionClamped(double x, bool topValue)
{
    MTypedValue* target = Target(topValue);
    if (!target)
        return;
    // Not less than 1, NaN included, is 1.
    x = !(x < 1.0) ? 1.0 : x < 0.0 ? 0.0 : x;
    Refresh(target->SetNormalized(x));
}

// A press stores the time and the matching release turns the interval into the value, in seconds:
// 500 ms becomes 0.5. A second press before a release restarts the measurement. The mark is shared
// by all controls, so only one tap can be running at a time.
void MValueControl::Tap(bool press, bool topValue)
{
    MTypedValue* target = Target(topValue);
    if (!target)
        return;
    if (press)
    {
        g_tapStart = Clock32();
        g_tapRunning = true;
        return;
    }
    // A release without a press before it has no interval to measure and leaves the value alone.
    if (!g_tapRunning)
        return;
    // Modulo 2^32: a tap across the clock's wrap is still the short interval it was.
    const uint32_t elapsed = Clock32() - g_tapStart;
    // Cleared before the value is set, so one press yields at most one tapped time.
    g_tapRunning = false;
    Refresh(target->SetFromSeconds(elapsed * 0.001));
}

// The menu opens for a right click unless Ctrl is the only modifier held; Ctrl with Shift still
// opens it. A null event means a plain request to reset, and a control without a main value also
// goes to ResetValues.
bool MValueControl::HandleRightButton(const MInputEvent* event)
{
    if (event && m_value && !MValueGestures::ResetsToDefault(*event))
    {
        ShowContextMenu();
        return true;
    }
    return ResetValues();
}

// Moves through the items of a list and wraps at both ends. Controls with a top value are left
// out, as are values that are not lists.
void MValueControl::StepItem(int32_t d)
{
    if (!m_value || m_topValue || !IsList(m_value))
        return;
    const int32_t n = m_value->GetStepCount();
    if (n < 1)
        return;
    // The first remainder may be negative, so n is added before the second one. With 5 items, item
    // 0 and d = -1: -1 % 5 is -1, plus 5 is 4, the last item. From item 3 with d = 7 the sum 10
    // gives item 0.
    const int32_t i = CurrentItem(*m_value);
    // Wide deltas wrap too; 64-bit so that no delta overflows.
    const int64_t next = ((int64_t(d) + i) % n + n) % n;
    m_value->SetStep(int32_t(next));
    ExecuteOnChange();
    RelayoutAfterChange();
}

// Index counts the value's own items, not the menu's rows. An index outside the list is clamped to
// its ends; a value with no items is left unset, but the change handler and the new layout still
// run.
void MValueControl::ChooseItem(int32_t index)
{
    if (!m_value)
        return;
    const int32_t n = m_value->GetStepCount();
    if (n > 0)
        m_value->SetStep(std::clamp(index, 0, n - 1));
    ExecuteOnChange();
    RelayoutAfterChange();
}

// --- the menu of all values ---

namespace
{
bool EqualNoCase(const MString& a, const MString& b)
{
    return a.Length() == b.Length() && CompareNoCase(a, b) == 0;
}

// Takes its argument by value, so the trimming works on a copy and the caller's text stays as it
// is.
MString Trimmed(MString text)
{
    text.TrimLeft();
    text.TrimRight();
    return text;
}

// The text up to the first space; the whole text without one or when it starts with one.
MString FirstWord(const MString& text)
{
    const int32_t space = text.Find(MTextRef(" "), 0);
    return space <= 0 ? text : text.Mid(0, space);
}

// Knows ASCII only: an accented or non-Latin capital gives false, and Make then keeps the full
// button text.
bool IsUpperOrDigit(char16_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
} // namespace

// Works in passes. All texts are read first, because a single " # " anywhere changes how every
// item is split; then the entries are built, and only then is the kind of menu chosen from the
// entries that were kept. Entries and groups refer to each other by position in plan.entries,
// while e.index holds the item of the value. The two differ as soon as an empty item has been
// dropped.
MValueMenuPlan MValueMenuPlan::Make(const MTypedValue& value, int32_t gridColumns, bool grouping)
{
    MValueMenuPlan plan;
    // A negative step count becomes 0 here, before it is converted to an unsigned size for the
    // vector.
    const int32_t n = std::max(value.GetStepCount(), int32_t(0));
    plan.current = MValueControl::CurrentItem(value);
    std::vector<MString> texts(static_cast<size_t>(n));
    for (int32_t j = 0; j < n; ++j)
    {
        texts[size_t(j)] = value.GetStepText(j);
        plan.groupedByHash = plan.groupedByHash || texts[size_t(j)].FindNoCase(MTextRef(" # "), 0) >= 0;
    }
    if (gridColumns != 0)
    {
        plan.kind = Grid;
        plan.columns = gridColumns;
    }
    for (int32_t j = 0; j < n; ++j)
    {
        const MString& text = texts[size_t(j)];
        // Unnamed items are left out of the menu, but only when no item uses " # "; a hash menu
        // keeps them with an empty group name.
        if (!plan.groupedByHash && text.IsEmpty())
            continue;
        MValueMenuEntry e;
        e.index = j;
        e.text = text;
        if (plan.groupedByHash)
        {
            // For "Filter # Low" the mark is found at 6, so the group is "Filter" and the button
            // shows "Low", which begins at 6 + 3. An item without the mark gets an empty group and
            // keeps its whole text on the button.
            const int32_t at = text.FindNoCase(MTextRef(" # "), 0);
            e.group = at >= 0 ? Trimmed(text.Mid(0, at)) : MString();
            e.buttonText = at >= 0 ? Trimmed(text.Mid(at + 3, text.Length())) : text;
        }
        else
        {
            e.group = FirstWord(text);
            e.buttonText = text;
        }
        plan.entries.push_back(std::move(e));
    }
    // A grid shows the full texts in rows, so it needs no groups and takes precedence over the two
    // other kinds.
    if (plan.kind == Grid)
        return plan;

    const int32_t kept = int32_t(plan.entries.size());
    bool runOfFive = false;
    // Looks for five neighbouring entries with the same group name. Only direct neighbours count:
    // the run restarts at 1 whenever the name changes or is empty, so equal names scattered over
    // the list do not make a group menu.
    for (int32_t k = 0, run = 0; k < kept && !runOfFive; ++k)
    {
        const MString& g = plan.entries[size_t(k)].group;
        run = (k > 0 && !g.IsEmpty() && EqualNoCase(g, plan.entries[size_t(k - 1)].group)) ? run + 1 : 1;
        runOfFive = !g.IsEmpty() && run >= 5;
    }
    // Hash names are enough for groups by themselves; shared first words also need at least 20
    // entries. Without permission to group, both end as a plain list.
    if (!grouping || !(plan.groupedByHash || (kept >= 20 && runOfFive)))
    {
        plan.kind = List;
        // One column for each full 32 entries: 70 entries give 2 and 33 give 1. Up to 32 the
        // setting stays 0.
        plan.columns = kept > 32 ? kept / 32 : 0;
        return plan;
    }

    plan.kind = Groups;
    // Group names used for shortening button texts; labels may be shown empty.
    std::vector<MString> names;
    for (int32_t k = 0; k < kept; ++k)
    {
        const MValueMenuEntry& e = plan.entries[size_t(k)];
        // Compares with the entry before, not with the label of the open group, since that label
        // may already have been emptied.
        const bool differs = k == 0 || !EqualNoCase(e.group, plan.entries[size_t(k - 1)].group);
        bool starts = k == 0;
        if (k > 0 && differs)
        {
            // With hash names each change of name opens a group. With first words, a lone item
            // joins the group before it if that group still has just one entry. For Sine, Saw,
            // Square A, Square B: Sine opens a group, Saw joins it and the group loses its name,
            // then Square opens its own because the next entry shares the word.
            const bool nextEqual =
                k + 1 < kept && !e.group.IsEmpty() && EqualNoCase(e.group, plan.entries[size_t(k + 1)].group);
            starts = plan.groupedByHash || plan.groups.back().entries.size() > 1 || nextEqual;
        }
        if (starts)
        {
            MValueMenuGroup group;
            group.label = e.group;
            // Grouped by first words, a single item shows no group name (the last one does).
            if (!plan.groupedByHash && k + 1 < kept &&
                !EqualNoCase(plan.entries[size_t(k + 1)].group, e.group))
                group.label = MString();
            plan.groups.push_back(std::move(group));
            names.push_back(e.group);
        }
        else if (differs)
        {
            // Gathers following single items under no name.
            plan.groups.back().label = MString();
            names.back() = MString();
        }
        plan.groups.back().entries.push_back(k);
    }
    // Drops the group name from button texts when a capital or digit follows the space. In the
    // group "Square", "Square A" has length 8 > 6 + 1 and an 'A' at position 7, so the button
    // shows "A"; "Low pass" keeps its full text because of the small p. The length test comes
    // first, so position len + 1 exists when it is read. An emptied name shortens nothing.
    if (!plan.groupedByHash)
        for (size_t g = 0; g < plan.groups.size(); ++g)
            for (int32_t k : plan.groups[g].entries)
            {
                MValueMenuEntry& e = plan.entries[size_t(k)];
                const MString& name = names[g];
                const int32_t len = name.Length();
                if (len > 0 && e.text.Length() > len + 1 && EqualNoCase(e.text.Mid(0, len), name) &&
                    IsUpperOrDigit(e.text[len + 1]))
                    e.buttonText = e.text.Mid(len + 1, e.text.Length());
            }
    return plan;
}

namespace
{
MControl* Spacer(MControl* parent)
{
    auto* spacer = new MControl(parent, MString());
    spacer->controlType = MControl::TypeEmpty;
    spacer->minimalClientSize = MSize{8, 8};
    spacer->layoutRatioX = spacer->layoutRatioY = 0;
    return spacer;
}

// The item index is offset by 100 in modalValue, which sets item results apart from smaller popup
// results: item 3 reports 103, and ShowValueMenu subtracts the 100 again. Both places have to use
// the same offset.
MButton* ItemButton(MControl* parent, const MValueMenuEntry& e, const MString& text)
{
    auto* button = new MButton(parent, MString::FromInteger(e.index, 10, 0, ' '), MCaptionRef(text, 24));
    button->controlType = MControl::TypeNoBackground;
    button->modalValue = e.index + 100;
    return button;
}
} // namespace

// Builds the window that the plan describes. The list form reports its choice through its owner,
// the two button forms through the callback given to ShowAtCursor.
void MValueControl::ShowValueMenu()
{
    if (!(valueFlags & MenuAllowed) || !m_value)
        return;
    const MValueMenuPlan plan =
        MValueMenuPlan::Make(*m_value, menuColumns, (valueFlags & GroupedMenuAllowed) != 0);
    if (plan.kind == MValueMenuPlan::List)
    {
        auto* list = new MValueChoiceList(this, MString());
        // The list belongs to m_choiceList from here on and takes the place of the one from an
        // earlier opening.
        ReplaceOwned(m_choiceList, static_cast<MPopupMenuList*>(list));
        for (const MValueMenuEntry& e : plan.entries)
            list->AddItem(new MListItem(e.text, -1, e.index, e.index == plan.current));
        list->columns = plan.columns;
        if (plan.columns > 1)
            list->columnCount = plan.columns;
        list->Show();
        // Modeless: the chosen item comes back as the menu-closed record (placing the menu at
        // the pointer forgets any owner, so it is set after).
        list->owner = this;
        return;
    }

    MString id = GetId();
    id.Append(MTextRef("Menu"));
    auto* popup = new MPopupWindow(this, id);
    if (plan.kind == MValueMenuPlan::Grid)
    {
        MSideLayout* row = nullptr;
        int32_t inRow = 0;
        for (const MValueMenuEntry& e : plan.entries)
        {
            // Opens a row at the first entry and whenever the current one is full, so 10 entries
            // in 4 columns give rows of 4, 4 and 2.
            if (!row || inRow == plan.columns)
            {
                row = MSideLayout::AddTo(popup, MSideLayout::Top);
                inRow = 0;
            }
            row->Add(ItemButton(popup, e, e.text));
            ++inRow;
        }
    }
    else
    {
        for (size_t g = 0; g < plan.groups.size(); ++g)
        {
            if (g > 0)
                MSideLayout::AddTo(popup, MSideLayout::Left)->Add(Spacer(popup));
            MSideLayout* column = MSideLayout::AddTo(popup, MSideLayout::Left);
            auto* label = new MStatic(popup, MString(), MCaptionRef(plan.groups[g].label, 24), false);
            label->SetFont(5);
            label->layoutPlacement = 0;
            label->layoutBorderX = 10;
            label->layoutRatioX = label->layoutRatioY = 0;
            column->Add(label);
            column->Add(Spacer(popup));
            for (int32_t k : plan.groups[g].entries)
            {
                const MValueMenuEntry& e = plan.entries[size_t(k)];
                MButton* button = ItemButton(popup, e, e.buttonText);
                button->minimalClientSize.height = 20;
                column->Add(button);
            }
        }
    }
    // The popup can outlive this control. The callback captures the watch and tests it before
    // touching this, and results below 100 do not stand for an item.
    const MControlWatch self = Watch();
    popup->ShowAtCursor([this, self](int32_t result) {
        if (self && result >= 100)
            ChooseItem(result - 100);
    });
}

// --- text entry ---

void MValueControl::EnterValueAsText(bool topValue)
{
    // Nothing opens without a target or without TextEntryAllowed, whatever gesture asked for it.
    MTypedValue* target = Target(topValue);
    if (!target || !(valueFlags & TextEntryAllowed))
        return;
    MString title = MString::FromCString(topValue ? "Enter new maximum value" : "Enter new value");
    const MString name = GetLabelText(topValue);
    if (!name.IsEmpty())
    {
        title.Append(MTextRef(" : "));
        title.Append(name);
    }
    // The previous dialog stays until the new one is built.
    const MString text = textParameter && !topValue ? textParameter->GetValueText() : target->GetText();
    // When no entry can be opened the method leaves before ReplaceOwned, so the earlier dialog and
    // the stored text remain as they were.
    MControl* entry = GetServices().OpenValueEntry(this, title, text, topValue);
    if (!entry)
        return;
    ReplaceOwned(m_textEntry, entry);
    m_entryText = text;
    m_entryOfValue = !topValue;
    entry->closedEvent.Connect(this, &MValueControl::OnTextEntryClosed);
    if (!topValue)
        target->OpenEditWindow(entry);
}

void MValueControl::OnValueTextEntered(MTextEventPayload* payload)
{
    if (payload)
        ApplyEnteredText(payload->text, false);
}

void MValueControl::OnTopValueTextEntered(MTextEventPayload* payload)
{
    if (payload)
        ApplyEnteredText(payload->text, true);
}

// Shared end of both text handlers. With a textParameter the main value goes through its
// conversion, and a result that is not finite is ignored; the top value always parses its own
// text.
void MValueControl::ApplyEnteredText(const MString& text, bool topValue)
{
    MTypedValue* target = Target(topValue);
    if (!target)
        return;
    if (textParameter && !topValue)
    {
        const double x = textParameter->TextToNormalized(text);
        if (std::isfinite(x))
            target->SetNormalized(std::clamp(x, 0.0, 1.0));
    }
    else
        target->SetText(text);
    // Clamped before ExecuteOnChange, so that handlers see the value within its limits. This and
    // the notification run even when the text was ignored.
    target->Clamp();
    ExecuteOnChange();
    Actualise();
}
