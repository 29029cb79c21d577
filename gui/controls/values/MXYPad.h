#pragma once

// Two values edited at once: the handle's horizontal position is the X value (the value
// control's value), its vertical position the Y value (the top value). With a point count other
// than 4 the points lie on a circle, the handle stays inside it, and every point gets an
// inverse-distance weight from the handle (the macro code mixes by these weights).

#include "gui/controls/values/MKnobGesture.h"
#include "gui/controls/values/MValueControl.h"

#include <vector>

class MFont;

// The mouse gestures go through the one knob handler (MKnobGesture); keys are the pad's own.
class MXYPad : public MValueControl, private MKnobGesture::Target
{
public:
    enum PadFlag : uint8_t
    {
        Dragging = 0x01,
        XLocked = 0x02,
        YLocked = 0x04,
        PaintValueText = 0x08,
        NamesInValueText = 0x10,
        PaintAxisLabels = 0x20,
        LabelsAtEdges = 0x40,
        PaintCornerCaptions = 0x80,
    };
    enum ModeFlag : uint8_t
    {
        AxisArrows = 0x01,
        YGrowsUp = 0x02,
        CircleMode = 0x04,
    };
    static constexpr int32_t kType = MControl::TypeDisplay;

    MXYPad(MControl* parent, const MString& id, const MString& xName, MTypedValue* x, const MString& yName,
           MTypedValue* y, bool ownsX, bool ownsY, int32_t pointCount);

    void PaintContent(MDrawer& drawer) override;
    bool GetHelp(MXMLItem& node) override;
    int32_t OnEvent(MInputEvent& event) override;
    int32_t GetCursor(MPoint point, MCursorImage** image) override;
    virtual MString GetValueName(bool y) const { return y ? m_yName : m_xName; }
    virtual MRect GetPadRect();
    virtual int32_t ScaleLength(int32_t n);
    virtual void PaintGrid(MDrawer& drawer, MColor colour, const MRect& rect);
    // The axes through the axis origin with arrowheads, and the axis names.
    void PaintAxes(MDrawer& drawer, MColor colour, const MRect& pad);
    // Where the axes cross, in pixels of the pad.
    MPoint AxisOrigin(const MRect& pad) const;
    // The rectangles of the painted axis names (X, then Y); their count, 0 when none is painted.
    int32_t GetAxisNameRects(MFont& font, const MRect& pad, MRect names[2]);

    void SetPointCount(int32_t n);
    int32_t GetPointCount() const { return int32_t(m_colours.size()); }
    // The handle in control pixels; (-1, -1) without both values.
    MPoint GetValues();
    // Where point i is drawn, in control pixels: its place on the pad (MXYPadWeights), so the
    // handle over a point gives that point's bank the whole weight.
    MPoint GetPointPosition(int32_t i);
    // A normalized point pulled into the circle of the circle mode.
    static void PullIntoCircle(double& x, double& y);
    // The paint: grid or circle, point lines, handle and value text in the colour.
    void Paint(MDrawer& drawer, MColor colour, bool colouredLines, bool paintAll);

    uint8_t padFlags = PaintValueText | NamesInValueText | PaintAxisLabels;
    uint8_t modeFlags = AxisArrows | YGrowsUp;
    double axisOrigin[2] = {0, 0};
    double exponent = 2.0;
    double* weightingExponent = &exponent;
    std::vector<MCaptionRef> pointCaptions;

private:
    // The half of the pointer: true in the upper/left half (the Y value's).
    bool UpperLeft(MPoint p);
    void WriteXY(double x, double y);

    bool KnobDragging() const override { return (padFlags & Dragging) != 0; }
    bool KnobAsksText(const MInputEvent& event, MPoint p) override;
    bool KnobHasText() const override { return (valueFlags & TextEntryAllowed) != 0; }
    // Alt at the press locks the axis of the half the pointer is not in.
    void KnobDragBegin(const MInputEvent& event, MPoint p, bool fine) override;
    void KnobDragStep(const MInputEvent& event, MPoint p, bool fine) override;
    void KnobDragEnd(const MInputEvent& event, MPoint p) override;
    void KnobEnterText(MPoint p) override { EnterValueAsText(UpperLeft(p)); }
    bool KnobWheel(const MInputEvent& event, MPoint p, bool fine) override;
    // With Alt only the value of the pointer's half.
    bool KnobReset(const MInputEvent& event, MPoint p) override;

    MKnobGesture m_gesture;

    MString m_xName, m_yName;
    std::vector<MColor> m_colours;
    MPoint m_press;
    double m_savedX = 0.5, m_savedY = 0.5;
};
