#pragma once

// The horizontal slider: a press on the track puts the value where the pointer is and drags it
// along; Ctrl or the middle button drags finely (vertically, in steps). Bound to a top value it
// is an interval tracker: the left button moves the bottom, the right button the top.

#include "gui/controls/values/MKnobGesture.h"
#include "gui/controls/values/MValueControl.h"

class MTexturedStyle;

// The left and middle buttons, the wheel and Ctrl+right go through the one knob handler
// (MKnobGesture); the right-button drag of a top value, Alt taps and keys are the tracker's own.
class MTracker : public MValueControl, private MKnobGesture::Target
{
public:
    enum TrackerDrag : uint8_t
    {
        FineDrag = 0x01,
        PositionDrag = 0x02,
    };
    static constexpr int32_t kType = MControl::TypeTracker;

    MTracker(MControl* parent, const MString& id, MTypedValue* value, bool ownsValue,
             MTypedValue* topValue = nullptr, bool ownsTopValue = false);

    uint8_t GetResizable() override { return 1; }
    // The track lit from the value's position, or between the bottom and the top value.
    bool PaintLook(MDrawer& drawer) override;
    // The value text goes into the style's value-text area of the track when there is one.
    void PaintContent(MDrawer& drawer) override;
    bool GetHelp(MXMLItem& node) override;
    int32_t OnEvent(MInputEvent& event) override;
    int32_t GetCursor(MPoint point, MCursorImage** image) override;
    // The value-text rectangle at the right end of the track, edges included.
    bool IsOnTextArea(MPoint point);
    // The position of an x of the control along the track (the style's travel; not clamped).
    double PositionAt(int32_t x);

    uint8_t trackerDrag = 0;

private:
    // The width the value-text area needs for the widest value text shown so far (padded):
    // it never shrinks, so the track does not change its length with the digits.
    int32_t ValueTextWidth(MTexturedStyle& style);
    void FollowPointer(MPoint p, bool topValue);
    void FineStep(const MInputEvent& event, MPoint p);

    bool KnobDragging() const override { return (trackerDrag & (FineDrag | PositionDrag)) != 0; }
    bool KnobAsksText(const MInputEvent& event, MPoint p) override;
    bool KnobHasText() const override { return (valueFlags & TextEntryAllowed) != 0; }
    // A fine drag steps vertically from the press; any other follows the pointer.
    void KnobDragBegin(const MInputEvent& event, MPoint p, bool fine) override;
    void KnobDragStep(const MInputEvent& event, MPoint p, bool fine) override;
    void KnobDragEnd(const MInputEvent& event, MPoint p) override;
    void KnobEnterText(MPoint) override { EnterValueAsText(false); }
    bool KnobWheel(const MInputEvent& event, MPoint p, bool fine) override;
    bool KnobReset(const MInputEvent& event, MPoint p) override;

    MKnobGesture m_gesture;

    MPoint m_reference;
    double m_savedPosition = 0;
    int32_t m_valueTextWidth = 0;
};
