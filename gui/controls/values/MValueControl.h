#pragma once

// The control bound to one typed value (a parameter's value or a value element of a GUI
// description), optionally to a second one, the top value, which makes it edit an interval.
// The value decides everything about itself (range, steps, default, texts, position); the
// control shows its text as the caption, paints the value bar, keeps both values in the window
// state and offers the editing operations every value control shares: stepping, positions,
// the time tap, the right button, list steps, the menu of all values and the text entry.
//
// Every edit ends the same way: Actualise when the value reports a change, and the change
// event (executed at once) in every case. Code that must tell a host about a gesture (a
// parameter binding) listens to gestureEvent: value 0 when a gesture begins (a drag is
// pressed), 3 when it ends. Edits made outside a gesture (wheel, keys, menus) come with no
// gesture of their own; a listener that needs pairs brackets them itself.
//
// GUI thread only. The caption follows the value lazily: at Actualise, layout, measuring and
// painting. Measuring and painting post the change event of an interval swap instead of
// executing it, so that no handler runs (and writes parameters or deletes controls) mid-paint.

#include "core/events/MEvent.h"
#include "gui/controls/caption/MCaptionControl.h"

#include <cstdint>

class MParameterBase;

class MPopupMenuList;
class MTypedValue;
struct MInputEvent;

class MValueControl : public MCaptionControl
{
public:
    enum ValueFlag : uint8_t
    {
        Horizontal = 0x01, // the value bar grows from left to right (else bottom to top)
        OwnsValue = 0x02,
        OwnsTopValue = 0x04,
        MenuAllowed = 0x08, // the menu of all values
        TextEntryAllowed = 0x10,
        ValueTextBeside = 0x20,    // the style reserves a value-text area beside a tracker's track
        KeepOrder = 0x40,          // bottom and top are not swapped when the bottom lies above
        GroupedMenuAllowed = 0x80, // the grouped form of the menu of all values
        DefaultFlags = 0xB9,
    };
    enum GestureKind : int64_t
    {
        GestureBegin = 0,
        GestureEnd = 3,
    };

    // A value given here is shown at once (the caption is made from it).
    MValueControl(MControl* parent, const MString& id, MTypedValue* value, bool ownsValue,
                  MTypedValue* topValue = nullptr, bool ownsTopValue = false);
    ~MValueControl() override;

    // The caption-control keys, then "value" and "maxvalue" sub-items: a typed value made by
    // the type registry from the sub-item's "type" (an unknown type leaves no value).
    void ReadDescription(MXMLItem& node) override;
    MSize GetContentSize() override;
    void UpdatePosition() override;
    // The style paints knobs and sliders from the value (handed to its knob painter here).
    bool PaintLook(MDrawer& drawer) override;
    void PaintContent(MDrawer& drawer) override;
    void Actualise() override;
    // "Value" and "MaxValue" sub-items (removed again when left empty); loading also takes
    // "selected" as a list value's item index.
    bool SaveState(MXMLItem& node) override;
    void LoadState(MXMLItem& node) override;
    void LoadDefaultState() override;
    int32_t OnEvent(MInputEvent& event) override;

    // Replaces the value (deleting an owned one), then Actualise.
    virtual void SetValue(MTypedValue* value, bool owns);
    // Repaints what a value its owner just set (a meter's level, from the editor's timer)
    // changes on the screen: the whole control here; a look that knows where it shows the
    // value repaints only that part, and nothing while the picture stays the same. True when
    // something is to be painted.
    virtual bool InvalidateValue()
    {
        Invalidate();
        return true;
    }
    void SetTopValue(MTypedValue* value, bool owns);
    MTypedValue* GetValue() const { return m_value; }
    MTypedValue* GetTopValue() const { return m_topValue; }
    // The caption that names the value (empty here; the knob returns its label).
    virtual MCaptionRef GetLabel();
    // The name in the text entry's title: the buddy's caption text, else the label's text.
    virtual MString GetLabelText(bool forTopValue);

    // Keeps the caption in step with the value (and swaps an interval's ends by position).
    void UpdateCaptionFromValue();
    // The value bar in a content rectangle (inclusive): from the origin's position to the
    // value's stepped position, rounded half to even and kept inside the rectangle.
    static MRect GetValueBarRect(const MRect& content, double origin, double position, bool horizontal);
    // "Default value" and, with a help text, "Help"; true when an entry was chosen.
    bool ShowContextMenu();

    // --- value editing; each does nothing without its target value ---
    // n fine steps of the value (or the top value).
    void StepValue(int32_t n, bool topValue = false);
    // x clamped to 0..1 (NaN counts as 1) becomes the position.
    void SetPositionClamped(double x, bool topValue = false);
    // press: the tap starts now; release: the time since the press goes to the value's tap.
    void Tap(bool press, bool topValue = false);
    // The context menu, or with Ctrl alone (or without an event) the defaults of both values.
    bool HandleRightButton(const MInputEvent* event);
    // List values without a top value: d items on, wrapping both ways.
    void StepItem(int32_t d);
    // The grid, group or list menu of all values (with MenuAllowed).
    void ShowValueMenu();
    // Opens the text entry of the value or the top value (with TextEntryAllowed).
    void EnterValueAsText(bool topValue = false);
    // The confirmed text of a text entry: set, validated, change event, Actualise.
    void ApplyEnteredText(const MString& text, bool topValue);
    // The text entry dialogs' confirmations of the value and the top value.
    void OnValueTextEntered(MTextEventPayload* payload);
    void OnTopValueTextEntered(MTextEventPayload* payload);
    // The change event, executed at once (handlers' failures never leave).
    void ExecuteOnChange();
    // A list value's current item: round((n - 1) position), 0 for fewer than two items.
    static int32_t CurrentItem(const MTypedValue& value);
    static bool IsList(const MTypedValue* value);

    // --- gestures ---
    void BeginGesture();
    void EndGesture();
    bool IsInGesture() const { return m_inGesture; }
    MValueEvent gestureEvent;
    // Executed at once after a state (or the default state) was loaded.
    MBareEvent stateLoadedEvent;

    // The opened text entry: the services make the window (owned by the control from then on),
    // which calls ApplyEnteredText when the user confirms.
    MControl* GetTextEntry() const { return m_textEntry; }
    // A bound parameter (MParameterBinding sets it): the text entry of the value shows and
    // reads the parameter's own display text, which the host shows too and which may say more
    // than its value object's ("+12.00 dB" for a macro of 0..1).
    const MParameterBase* textParameter = nullptr;
    MPopupMenuList* GetChoiceList() const { return m_choiceList; }

    uint8_t valueFlags = DefaultFlags;
    bool valueTextColouring = true;
    // 0: no value bar; negative: the style's "ValueButtonAlpha"; else the bar's opacity.
    int16_t valueBarAlpha = 0;
    // Negative: the style's "ValueButtonColorize".
    int16_t valueBarTint = -1;
    uint8_t valueTextAlpha = 255;
    // Style metric indexes of the value text's opacity and colouring (negative: not used).
    int32_t valueTextAlphaMetric = -1;
    int32_t valueTextColouriseMetric = -1;
    // Columns of the grid form of the menu of all values (0: no grid).
    int32_t menuColumns = 0;

protected:
    // The value text alone, into a rectangle of the control (a slider's value-text area).
    void PaintValueTextIn(MDrawer& drawer, const MRect& rect);
    // The usage lines that drag value controls and trackers share, in help order.
    enum HelpLine : int32_t
    {
        HelpDrag,
        HelpRightButton,
        HelpFine,
        HelpHomeEnd,
        HelpRestore,
    };
    // Appends one of the shared usage lines to a help node.
    static void AddHelpLine(MXMLItem& node, HelpLine line);
    // Whether Shift is held now (asked of the window system for a native window).
    bool ShiftHeldNow() const;
    // Notches of a wheel delta: delta / 120 from 120 on, one for any smaller non-zero delta.
    static int32_t WheelNotches(int32_t delta);
    // The release of these keys is consumed: Home, End and the four arrows, and Esc and
    // Backspace while a drag runs.
    static bool ConsumesKeyUp(int32_t key, bool dragging);
    // Left and Right (down or up) on a selection of count positions: true for such a key, with
    // next the position one step on (not past either end) for a key down, else selected.
    static bool SelectionKey(const MInputEvent& event, int32_t selected, int32_t count, int32_t& next);
    // The value (or top value) an operation works on.
    MTypedValue* Target(bool topValue) const { return topValue ? m_topValue : m_value; }
    // Actualise when changed; the change event in every case.
    void Refresh(bool changed);
    // A caption of another size gets room: relayout of a laid-out window.
    void RelayoutAfterChange();

protected:
    // An open entry given shown to show, now that the value's text is now (shown follows).
    void FollowEntry(MControl* entry, MString& shown, const MString& now);

private:
    void UpdateCaption(bool deferChange);
    // The control is the one owner of its menu list and text entry (both top-level windows):
    // a replaced one is deleted, one deleted elsewhere is forgotten.
    template <class T> void ReplaceOwned(T*& slot, T* next);
    void OnOwnedWindowDestroyed(MEventPayload* payload);
    void OnTextEntryClosed(MEventPayload* payload);
    // Both values to their defaults, the change event, Actualise after a change.
    bool ResetValues();
    void ChooseItem(int32_t index);

    MTypedValue* m_value = nullptr;
    MTypedValue* m_topValue = nullptr;
    MPopupMenuList* m_choiceList = nullptr;
    MControl* m_textEntry = nullptr;
    // What the open entry of the value was given to show (the top value's entry: none).
    MString m_entryText;
    bool m_entryOfValue = false;
    bool m_updatingCaption = false;
    bool m_inGesture = false;
};
