#pragma once

// The value control operated by dragging: a press and an up/down (or left/right) move changes
// the value in steps while the pointer stays where it was pressed. It also takes the wheel, the
// arrows, Home, End, Esc and Backspace (restore the value a drag started from), the right
// button (context menu, or with Ctrl the default), Shift+click or a double click (text entry or
// the menu of all values) and Alt+press and release (a time tap). The base of knobs, value
// buttons, vertical sliders and the editor's image knobs and switches.
//
// A drag is one gesture (gestureEvent): it begins at the press and ends at the release, at a
// right press, when the pointer leaves or the focus goes.

#include "gui/controls/values/MKnobGesture.h"
#include "gui/controls/values/MValueControl.h"

// The mouse gestures go through the one knob handler (MKnobGesture); the click modes, Alt taps
// and keys are this control's own.
class MDragValueControl : public MValueControl, private MKnobGesture::Target
{
public:
    enum DragState : uint8_t
    {
        Dragging = 0x01,
        ClickOpensMenu = 0x02, // a click opens the menu of all values
        ClickStepsItem = 0x04, // a click steps to the next list item (Ctrl+right to the previous)
        HalfSpeed = 0x08,      // a plain drag moves 2 fine steps per unit instead of 4
        HorizontalDrag = 0x10, // left to right increases (else bottom to top)
    };

    // The drag step divisor comes from the value's step count: 1000 / n quarter pixels per step
    // (1 for continuous values and for more than 500 steps).
    MDragValueControl(MControl* parent, const MString& id, MTypedValue* value, bool ownsValue);

    bool GetHelp(MXMLItem& node) override;
    bool HasOwnHelp() const override { return true; }
    int32_t OnEvent(MInputEvent& event) override;
    int32_t GetCursor(MPoint point, MCursorImage** image) override;
    // Whether a click at the point (control coordinates) opens the text entry.
    virtual bool IsOnTextArea(MPoint point);
    // Ends the drag (and its gesture).
    virtual void EndDrag(const MInputEvent* event);
    bool IsDragging() const { return (dragState & Dragging) != 0; }

    // Quarter pixels per step of the value.
    int32_t dragStepDivisor = 1;
    uint8_t dragState = 0;

protected:
    void StartDrag(MPoint point);
    // One pointer move of a drag; fine: Ctrl or a middle-button drag.
    void DragStep(const MInputEvent& event, MPoint point, bool fine);
    // Shift+click or a double click: the menu of all values or the text entry.
    void TextGesture();
    // The display scale of the control's window (1 without a window system).
    double DisplayScale();

private:
    bool KnobDragging() const override { return IsDragging(); }
    bool KnobAsksText(const MInputEvent& event, MPoint p) override;
    bool KnobHasText() const override { return (valueFlags & TextEntryAllowed) != 0; }
    void KnobDragBegin(const MInputEvent&, MPoint p, bool) override { StartDrag(p); }
    void KnobDragStep(const MInputEvent& event, MPoint p, bool fine) override { DragStep(event, p, fine); }
    void KnobDragEnd(const MInputEvent& event, MPoint) override { EndDrag(&event); }
    void KnobEnterText(MPoint) override { TextGesture(); }
    bool KnobWheel(const MInputEvent& event, MPoint p, bool fine) override;
    // Ctrl alone resets; another Ctrl chord opens the context menu.
    bool KnobReset(const MInputEvent& event, MPoint) override
    {
        HandleRightButton(&event);
        return true;
    }

    MKnobGesture m_gesture;
    MPoint m_lastPoint;
    int32_t m_dragRemainder = 0;
    double m_startPosition = 0;
};
