#pragma once

// Value markers: layers that show one number of their owner as a line across the graph area
// (vertical for a value on the X axis, horizontal for one on the Y axis) and let the user drag
// it, with an optional name tag that also serves as a handle. The marker writes into the owner's
// double while it is dragged and fires its change event after every change. The range selection
// of the same family fills the band between two values picked by dragging.

#include "gui/framework/graph/MGraphLayer.h"

#include "gui/graphs/layers/MGraphAxisMapping.h"

#include <cstdint>

class MGraphEditor;

class MGraphValueMarker : public MGraphLayer
{
public:
    enum Option : uint8_t
    {
        ThickLine = 0x01,
    };

    MGraphValueMarker();
    ~MGraphValueMarker() override;

    void UpdateView(MGraphEditor& editor) override;

    virtual double ValueToPosition(double v) const { return v; }
    virtual double PositionToValue(double c) const { return c; }
    virtual MString FormatValue(MGraphEditor& editor, double v);

    // The name tag on the line (vertical: a line at x from top to bottom).
    void PaintName(MGraphEditor& editor, MDrawer& drawer, MRect line, bool vertical);
    bool IsDragging() const { return dragPointer >= 0; }

    double xMin = 0.0, xMax = 1.0, yMin = 0.0, yMax = 1.0;
    MGraphAxisMapping mapX, mapY;
    double inverseSpanX = 1.0, inverseSpanY = 1.0;
    double limitXMin = 0.0, limitXMax = 1.0, limitYMin = 0.0, limitYMax = 1.0;
    MRect tagRect{0, 0, -1, -1};
    int32_t dragPointer = -1;
    double* value = nullptr;
    MBareEvent valueChangedEvent;
    bool showHint = true;
    double tagPosition = 0.0; // 0 at the start of the line, 1 at its end
    uint8_t tagSide = 0;
    uint8_t markerOptions = 0;
    MPoint anchor;
    int32_t grabOffset = 0;

protected:
    // Shared by both orientations: vertical is the X marker.
    void PaintLine(MGraphEditor& editor, MDrawer& drawer, bool vertical);
    int32_t HandleEvent(MGraphEditor& editor, MInputEvent& event, bool vertical);
    int32_t CursorAt(MGraphEditor& editor, MPoint point, bool vertical);
    void FireChange(MGraphEditor& editor);
};

// A vertical line: the value lies on the X axis.
class MGraphValueMarkerX : public MGraphValueMarker
{
public:
    MString FormatValue(MGraphEditor& editor, double v) override;
    void Paint(MGraphEditor& editor, MDrawer& drawer) override { PaintLine(editor, drawer, true); }
    int32_t OnEvent(MGraphEditor& editor, MInputEvent& event) override { return HandleEvent(editor, event, true); }
    int32_t GetCursor(MGraphEditor& editor, MPoint point, MCursorImage**) override
    {
        return CursorAt(editor, point, true);
    }
};

// A horizontal line: the value lies on the Y axis.
class MGraphValueMarkerY : public MGraphValueMarker
{
public:
    void Paint(MGraphEditor& editor, MDrawer& drawer) override { PaintLine(editor, drawer, false); }
    int32_t OnEvent(MGraphEditor& editor, MInputEvent& event) override { return HandleEvent(editor, event, false); }
    int32_t GetCursor(MGraphEditor& editor, MPoint point, MCursorImage**) override
    {
        return CursorAt(editor, point, false);
    }
};

// The band between two values on the X axis, selected by dragging when enabled.
class MGraphRangeSelection : public MGraphValueMarker
{
public:
    enum SelectionOption : uint8_t
    {
        SelectWithMouse = 0x01,
    };

    MGraphRangeSelection();
    void Paint(MGraphEditor& editor, MDrawer& drawer) override;
    int32_t OnEvent(MGraphEditor& editor, MInputEvent& event) override;
    int32_t GetCursor(MGraphEditor&, MPoint, MCursorImage**) override { return -1; }

    double startStorage = 0.0;
    double* startValue = &startStorage;
    uint8_t startValid = 1;
    double endStorage = 0.0;
    double* endValue = &endStorage;
    uint8_t endValid = 1;
    uint8_t selectionOptions = 0;
};
